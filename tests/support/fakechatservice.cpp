/*
 * Answers chat completion requests on the fake HTTP server by parsing each request body into a
 * call and passing it to the current answer function. That function returns a script, which the
 * server plays back as a stream or an error. The answer runs on the server's thread while a test
 * may replace it from another, so a mutex guards it. Past calls are not stored here but parsed
 * again from the server's own record.
 */
#include "support/fakechatservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace varnolt::test {

QByteArray chatEventStream(const QStringList &deltas)
{
    QByteArray body;
    for (const QString &delta : deltas) {
        const QJsonObject chunk{
            {QStringLiteral("id"), QStringLiteral("chatcmpl-1")},
            {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
            {QStringLiteral("created"), 1700000000},
            {QStringLiteral("model"), QStringLiteral("gpt-4")},
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                    {QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), delta}}},
                                    {QStringLiteral("finish_reason"), QJsonValue::Null}}}},
        };
        // Compact JSON has no line breaks, so the chunk fits on one "data:" line; the blank line
        // after it ends the event.
        body += "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
    }
    return body + "data: [DONE]\n\n";
}

FakeChatService::FakeChatService() : m_answer(translated())
{
    m_server.route("POST", path.toString(), FakeHttpServer::Responder([this](const FakeHttpRequest &request) {
                       Answer answer;
                       {
                           // The function is copied under the lock and called after it is
                           // released, so a slow answer does not block a test that sets the next
                           // one.
                           QMutexLocker lock(&m_mutex);
                           answer = m_answer;
                       }
                       return answer(parse(request.body));
                   }));
}

void FakeChatService::answer(Answer answer)
{
    QMutexLocker lock(&m_mutex);
    m_answer = std::move(answer);
}

QList<FakeChatService::Call> FakeChatService::calls() const
{
    QList<Call> out;
    for (const FakeHttpRequest &request : m_server.requests()) {
        // Matched by path alone, so a request with another method on this path is listed too.
        if (request.path == path)
            out.append(parse(request.body));
    }
    return out;
}

// Malformed JSON or missing fields give empty strings and lists rather than an error, because the
// Qt JSON lookups fall back to empty values.
FakeChatService::Call FakeChatService::parse(const QByteArray &body)
{
    Call call;
    const QJsonArray messages = QJsonDocument::fromJson(body).object().value(u"messages").toArray();
    for (const QJsonValue &message : messages) {
        const QString role = message[u"role"].toString();
        const QString content = message[u"content"].toString();
        if (role == u"system") {
            // Anchored to the end of the prompt. "Translate from English to French:" captures
            // "Translate from English" and "French"; the last word of the first capture gives
            // "English". Without a match both names stay empty.
            static const QRegularExpression names(QStringLiteral("([^\\n.]+) to ([^\\n:]+):\\s*$"));
            if (const QRegularExpressionMatch match = names.match(content); match.hasMatch()) {
                call.sourceName = match.captured(1).trimmed().split(u' ').last();
                call.targetName = match.captured(2).trimmed();
            }
        } else if (role == u"user") {
            // The user message is itself a JSON array held in a string, so it is parsed a second
            // time. Both lists grow together, which keeps scene i beside content i.
            for (const QJsonValue &item : QJsonDocument::fromJson(content.toUtf8()).array()) {
                call.scenes.append(item[u"scene"].toString());
                call.contents.append(item[u"content"].toString());
            }
        }
    }
    return call;
}

FakeHttpScript FakeChatService::answerWith(const QStringList &translations, int pauseMs)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(translations)).toJson(QJsonDocument::Compact));
    // The whole array travels as one delta, so it is the HTTP body, not the event, that gets split
    // below.
    FakeHttpScript script = FakeHttpScript::eventStream(chatEventStream({array}));
    if (pauseMs > 0) {
        script.pauseMs = pauseMs;
        // A body of 400 bytes is split at 200, inside the event text. The server pauses before
        // both halves, so the answer takes about twice `pauseMs`.
        script.splitAt = {script.body.size() / 2};
    }
    return script;
}

// One output per content, in the same order: "Save" for target "French" becomes "[French] Save".
FakeHttpScript FakeChatService::translated(const Call &call, int pauseMs)
{
    QStringList out;
    for (const QString &text : call.contents)
        out.append(u'[' + call.targetName + QStringLiteral("] ") + text);
    return answerWith(out, pauseMs);
}

FakeChatService::Answer FakeChatService::translated(int pauseMs)
{
    return [pauseMs](const Call &call) { return translated(call, pauseMs); };
}

FakeChatService::Answer FakeChatService::fixed(QStringList translations)
{
    return [translations](const Call &) { return answerWith(translations); };
}

FakeChatService::Answer FakeChatService::status(int status, QString message)
{
    return [status, message](const Call &) {
        const QJsonObject error{{QStringLiteral("error"),
                                 QJsonObject{{QStringLiteral("message"), message},
                                             {QStringLiteral("type"), QStringLiteral("invalid_request_error")}}}};
        return FakeHttpScript::json(status, QJsonDocument(error).toJson(QJsonDocument::Compact));
    };
}

FakeChatService::Answer FakeChatService::silent()
{
    return [](const Call &) {
        FakeHttpScript script = FakeHttpScript::eventStream({});
        // With an empty body and the connection held open, the server sends neither a chunk nor
        // the closing zero chunk.
        script.holdOpen = true;
        return script;
    };
}

} // namespace varnolt::test
