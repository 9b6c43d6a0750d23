/*
 * Translates a batch through Baidu by cutting each text into lines, sending those that are not
 * blank in one request, and weaving the answers back between the blank lines and the original
 * breaks. Answers are matched to lines by position alone, so cutting and rebuilding must use the
 * same order and the same test for what is sent. Where no request can or need be made, the result
 * is delivered before translate returns.
 */
#include "translation/baidutranslateengine.h"

#include "translation/translatetargets.h"
#include "translation/webnetwork.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varnolt {

namespace {

Error translateFailure(const TranslateRequest &request, TranslateErrorCode code, bool shouldToast = false)
{
    return makeError<TranslateError>(request.scope, std::move(code), request.to, shouldToast, true);
}

// Baidu's error answer, {"error_code", "error_msg"}, often sent with status 200; its code may be
// a number or a text.
std::optional<Error> serviceError(const QJsonObject &answer, const TranslateRequest &request)
{
    // No error code means this is not an error answer; the caller then reports a decoding failure.
    if (!answer.contains(u"error_code"))
        return std::nullopt;
    const QJsonValue value = answer.value(u"error_code");
    // Brought to text so that 52001 and "52001" compare alike. A value that is neither a number
    // nor a text becomes "0" and ends in the general failure below.
    const QString code = value.isString() ? value.toString() : QString::number(value.toInteger());
    if (code == u"52001")
        return translateFailure(request, TranslateErrorCode::Case::timeout);
    if (code == u"58001")
        return translateFailure(request, TranslateErrorCode::Case::unsupportedLanguage, true);
    const QString message = answer.value(u"error_msg").toString();
    // A message "busy" with code 7 reads "busy (7)". Both values go into one arg call, so a "%2"
    // inside the service's message is not taken for a placeholder.
    return translateFailure(request, TranslateErrorCode::fail(QStringLiteral("%1 (%2)").arg(message, code)));
}

} // namespace

BaiduTranslateEngine::BaiduTranslateEngine() : BaiduTranslateEngine(Dependencies{}) {}

BaiduTranslateEngine::BaiduTranslateEngine(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    // Filled in here so that translate can call it without a check; calling an empty std::function
    // throws. It is called for each request, so the settings are read afresh.
    if (!m_deps.addresses)
        m_deps.addresses = &TranslateServiceAddresses::fromSettings;
}

// Joining lines and breaks in turn gives the text back exactly. "a\r\n\nb" yields the lines "a",
// "" and "b" with the breaks "\r\n" and "\n"; an empty text yields one empty line and no break.
BaiduTranslateEngine::Lines BaiduTranslateEngine::splitLines(const QString &text)
{
    Lines out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        out.lines.append(text.mid(start, i - start));
        const bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        out.breaks.append(text.mid(i, crlf ? 2 : 1));
        // Without this step the LF of a CRLF would count as a second break and add an empty line.
        if (crlf)
            ++i;
        start = i + 1;
    }
    out.lines.append(text.mid(start));
    return out;
}

bool BaiduTranslateEngine::isSent(const QString &line)
{
    return !line.trimmed().isEmpty();
}

void BaiduTranslateEngine::translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done)
{
    // Every text goes as its lines, so that a break inside a text cannot shift the answers.
    QList<Lines> texts;
    QStringList sent;
    for (const TranslateContent &content : request.contents) {
        texts.append(splitLines(content.content));
        for (const QString &line : texts.last().lines) {
            if (isSent(line))
                sent.append(line);
        }
    }
    Keychain &keys = m_deps.keychain ? *m_deps.keychain : keychain();
    std::optional<BaiDuTranslateRequest> baidu =
        BaiDuTranslateRequest::make(request, sent, keys.get(Keys::baiduAppId).value_or(QString()),
                                    keys.get(Keys::baiduAppSecret).value_or(QString()));
    if (!baidu) {
        done(std::unexpected(translateFailure(request, TranslateErrorCode::Case::unsupportedLanguage, true)));
        return;
    }
    // Expects exactly one answer per sent line. The position runs on across texts: "a\n\nb" and
    // "c" send a, b, c, and the answers A, B, C give "A\n\nB" and "C".
    auto respond = [request, texts, done](const QStringList &answers) {
        TranslateResponse response;
        response.id = request.id;
        response.scope = request.scope;
        response.to = request.to;
        response.index = request.index;
        qsizetype next = 0;
        for (const Lines &text : texts) {
            QString translation;
            for (qsizetype i = 0; i < text.lines.size(); ++i) {
                translation += isSent(text.lines[i]) ? answers[next++] : text.lines[i];
                if (i < text.breaks.size())
                    translation += text.breaks[i];
            }
            response.translations.append(translation);
        }
        done(response);
    };
    // A batch of blank texts comes back unchanged without a request. Cancellation is checked here
    // because the network call that is otherwise given the context is not reached.
    if (sent.isEmpty()) {
        if (context.isCancelled())
            done(std::unexpected(makeError<BookError>(BookError::cancel())));
        else
            respond({});
        return;
    }

    Result<net::RequestTarget> target =
        TranslateDataService::requestTarget(TranslateDataService::BaiduTranslate{std::move(*baidu)}, m_deps.addresses());
    if (!target) {
        done(std::unexpected(makeError<BookError>(classifyRequestFailure(*errorAs<RequestError>(target.error())))));
        return;
    }
    target->idleTimeout = m_deps.idleTimeout;
    net::HttpTransport &transport = m_deps.transport ? *m_deps.transport : net::sharedHttpTransport();
    // The callback holds copies of the request and the cut texts, so it does not depend on the
    // caller's references once translate has returned.
    WebNetwork(transport).request(*target, context, [request, lineCount = sent.size(), respond, done](net::RequestResult result) {
        if (!result) {
            done(std::unexpected(makeError<BookError>(bookError(result.error()))));
            return;
        }
        // A body that is not JSON gives an empty object, which fails the shape check below, so
        // parse errors need no branch of their own.
        const QJsonDocument document = QJsonDocument::fromJson(result->body);
        const QJsonObject answer = document.object();
        const QJsonValue results = answer.value(u"trans_result");
        if (!answer.value(u"from").isString() || !answer.value(u"to").isString() || !results.isArray()) {
            if (const std::optional<Error> error = serviceError(answer, request))
                done(std::unexpected(*error));
            else
                done(std::unexpected(makeError<BookError>(BookError::decode())));
            return;
        }
        QStringList answers;
        for (const QJsonValue &element : results.toArray()) {
            if (!element[u"src"].isString() || !element[u"dst"].isString()) {
                done(std::unexpected(makeError<BookError>(BookError::decode())));
                return;
            }
            // One element may carry several lines, so answers are counted by line: "A\nB" and "C"
            // make three.
            answers.append(element[u"dst"].toString().split(u'\n'));
        }
        // Guards the indexing in respond: a missing answer would read past the end, an extra one
        // would shift the lines after it.
        if (answers.size() != lineCount) {
            done(std::unexpected(translateFailure(request, TranslateErrorCode::Case::translationsNotEqualOrigin)));
            return;
        }
        respond(answers);
    });
}

} // namespace varnolt
