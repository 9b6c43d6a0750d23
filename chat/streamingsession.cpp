/*
 * Runs one streamed request and turns the answer's bytes into JSON objects for decodeObject. The
 * response head decides how the body is read: as an error answer, as events, or undecided until
 * the first byte that is not white space. Event bytes go through the parser to takeEvent and
 * decodeChunk, while error answers and whole JSON answers are held until receiveEnd. Once "[DONE]"
 * sets m_markerSeen, later data is dropped and the end counts as normal. Only the task and the
 * cancel request are guarded by the mutex.
 */
#include "chat/streamingsession.h"

#include "core/errors.h"

#include <QDebug>
#include <QJsonDocument>

#include <algorithm>

namespace varnolt::chat {

using namespace Qt::StringLiterals;

namespace {

// Console lines quote at most this much of what the service sent.
constexpr qsizetype consoleQuoteLimit = 500;
// An error answer is read whole, up to this size.
constexpr qsizetype errorBodyLimit = 1024 * 1024;

// Text of exactly 500 UTF-16 units is returned whole; 501 units give the first 500 and an
// ellipsis.
QString consoleQuote(const QString &text)
{
    return text.size() > consoleQuoteLimit ? text.left(consoleQuoteLimit) + u"…"_s : text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The service's own text in a body that is not an error object.
std::optional<QString> serviceText(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // The keys are tried in this order, and a value that is empty or not a string is passed over:
    // {"error":"","message":"busy"} gives "busy".
    for (const auto key : {"error"_L1, "message"_L1, "detail"_L1}) {
        const QJsonValue value = object.value(key);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

} // namespace

QString StreamingError::message() const
{
    return m_case == Case::unknownContent ? u"The stream held content that is not UTF-8 text."_s
                                          : u"The stream held no content."_s;
}

Error errorOfStatus(int status, const QByteArray &body)
{
    // A body that decodes as the service's error record becomes the error itself. The status
    // number is used only in the fallback below.
    if (auto serviceError = decodeJson<APIErrorResponse>(QByteArrayView(body)))
        return makeError<APIErrorResponse>(std::move(*serviceError));
    return makeError<ChatClientError>(ChatClientError::httpStatus(status, serviceText(body)));
}

void detail::logUndecodableObject(const QJsonObject &object)
{
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    qWarning().noquote() << u"发生异常"_s << consoleQuote(text);
}

StreamingSessionBase::StreamingSessionBase(net::HttpRequest urlRequest)
    : m_request(std::move(urlRequest)),
      m_parser([this](net::SseEvent event) { takeEvent(event); },
               [this](const net::SseError &) {
                   // After "[DONE]" the answer is already complete, so bad bytes behind it are not
                   // reported.
                   if (!m_markerSeen)
                       reportProcessingError(makeError<StreamingError>(StreamingError::Case::unknownContent));
               })
{
}

StreamingSessionBase::~StreamingSessionBase() = default;

// The session must already be owned by a shared_ptr, since shared_from_this throws otherwise.
void StreamingSessionBase::start(net::HttpTransport &transport)
{
    // The handlers keep the session alive until the request has ended.
    auto self = shared_from_this();
    net::HttpStreamHandlers handlers{
        [self](const net::HttpResponseHead &head) { self->receiveHead(head); },
        [self](QByteArray block) { self->receiveData(block); },
        [self](std::optional<net::HttpFailure> failure) { self->receiveEnd(std::move(failure)); },
    };
    auto task = transport.open(m_request, std::move(handlers));
    bool cancelNow;
    {
        // cancel() may run before open() has returned, when m_task is still null. It then leaves
        // only the flag, which is read here under the same lock that stores the task, so the
        // request is not lost.
        QMutexLocker lock(&m_taskMutex);
        m_task = task;
        cancelNow = m_cancelRequested;
    }
    if (cancelNow)
        task->cancel();
}

void StreamingSessionBase::cancel()
{
    std::shared_ptr<net::HttpTask> task;
    {
        QMutexLocker lock(&m_taskMutex);
        m_cancelRequested = true;
        task = m_task;
    }
    // The task is cancelled outside the lock, so a handler that runs during the call and reaches
    // cancel() again doesn't block on the mutex.
    if (task)
        task->cancel();
}

void StreamingSessionBase::receiveHead(const net::HttpResponseHead &head)
{
    m_status = head.statusCode;
    // The status is tested before the content type, so a 500 answer labelled as an event stream is
    // still held as an error body. The prefix match below also accepts a type with parameters,
    // such as "text/event-stream; charset=utf-8".
    if (m_status < 200 || m_status > 299)
        m_body = Body::errorAnswer;
    else if (head.header("content-type").trimmed().toLower().startsWith("text/event-stream"))
        m_body = Body::events;
    else
        m_body = Body::undecided;
}

void StreamingSessionBase::receiveData(const QByteArray &block)
{
    if (m_markerSeen)
        return;
    switch (m_body) {
    case Body::events:
        m_parser.feed(block);
        return;
    case Body::errorAnswer:
    case Body::wholeJson: {
        const qsizetype limit = m_body == Body::errorAnswer ? errorBodyLimit : net::HttpTransport::maxBodySize;
        // Only what still fits is kept: with 10 bytes left, a block of 100 adds its first 10. The
        // rest is dropped without ending the request.
        if (m_held.size() < limit)
            m_held.append(block.left(limit - m_held.size()));
        return;
    }
    case Body::undecided: {
        // Without the event-stream type, a body that starts with "{" is one JSON answer;
        // anything else is still read as events.
        m_held.append(block);
        // A body of white space alone decides nothing yet, so its bytes stay held until a later
        // block brings another character.
        const auto first = std::find_if_not(m_held.cbegin(), m_held.cend(), isSpace);
        if (first == m_held.cend())
            return;
        m_body = *first == '{' ? Body::wholeJson : Body::events;
        // The exchange empties m_held as its bytes go to the parser, so receiveEnd can't feed them
        // a second time.
        if (m_body == Body::events)
            m_parser.feed(std::exchange(m_held, {}));
        return;
    }
    }
}

// Each path through here calls reportComplete exactly once.
void StreamingSessionBase::receiveEnd(std::optional<net::HttpFailure> failure)
{
    if (m_markerSeen) {
        // We closed the connection ourselves after "[DONE]": a normal end.
        reportComplete(std::nullopt);
        return;
    }
    const bool cancelled = failure && failure->code == net::urlerror::cancelled;
    switch (m_body) {
    case Body::errorAnswer:
        // An error status outranks a connection that broke while its body was arriving. A
        // cancelled request goes on to report the cancellation instead.
        if (!cancelled) {
            reportComplete(errorOfStatus(m_status, m_held));
            return;
        }
        break;
    case Body::wholeJson:
        if (!failure)
            decodeChunk(QString::fromUtf8(m_held).trimmed(), nullptr);
        break;
    case Body::undecided:
    case Body::events:
        // The parser is flushed only after a clean end, so an event cut off by a failure is not
        // delivered as if it were whole.
        if (!failure) {
            if (!m_held.isEmpty())
                m_parser.feed(std::exchange(m_held, {}));
            m_parser.finish();
        }
        break;
    }
    // The flush above can itself deliver "[DONE]", so the flag is tested again.
    if (m_markerSeen) {
        reportComplete(std::nullopt);
        return;
    }
    reportComplete(failure ? std::optional<Error>(platformError(*failure)) : std::nullopt);
}

void StreamingSessionBase::takeEvent(const net::SseEvent &event)
{
    // One block can hold events behind "[DONE]", and the parser may still hand them over.
    if (m_markerSeen)
        return;
    const QString data = event.data.trimmed();
    if (data == streamingCompletionMarker) {
        finishAtMarker();
        return;
    }
    if (data.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument whole = QJsonDocument::fromJson(data.toUtf8(), &error);
    // Data that parses as a whole is one chunk, even when its JSON spans several lines. Data on a
    // single line can't be split, so it goes on even if it is broken, and decodeChunk logs it.
    if (error.error == QJsonParseError::NoError || !data.contains(QLatin1Char('\n'))) {
        decodeChunk(data, error.error == QJsonParseError::NoError ? &whole : nullptr);
        return;
    }
    // Some services put one JSON chunk on each data line of one event.
    const QStringList lines = data.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The lines are all parsed before one is decoded. If a line is broken, the event is logged as
    // a single bad chunk and none of its lines is delivered.
    QList<QJsonDocument> parsed;
    for (const QString &line : lines) {
        const QString part = line.trimmed();
        if (part == streamingCompletionMarker)
            break;
        QJsonParseError lineError;
        parsed.append(QJsonDocument::fromJson(part.toUtf8(), &lineError));
        if (lineError.error != QJsonParseError::NoError) {
            decodeChunk(data, nullptr);
            return;
        }
    }
    for (qsizetype i = 0; i < parsed.size(); ++i)
        decodeChunk(lines[i].trimmed(), &parsed[i]);
    // Fewer documents than lines means the loop stopped at "[DONE]": two chunks and the marker
    // give 2 against 3. The chunks before it are decoded first, because decodeChunk ignores input
    // once the flag is set.
    if (parsed.size() < lines.size())
        finishAtMarker();
}

void StreamingSessionBase::decodeChunk(const QString &part, const QJsonDocument *parsed)
{
    if (m_markerSeen || part.isEmpty() || part == streamingCompletionMarker)
        return;
    const QJsonDocument document = parsed ? *parsed : QJsonDocument::fromJson(part.toUtf8());
    // Valid JSON of another kind, such as an array, is also logged and skipped, and the stream
    // goes on.
    if (!document.isObject()) {
        qWarning().noquote() << u"非JSON:"_s << consoleQuote(part);
        return;
    }
    decodeObject(document.object());
}

// "[DONE]" ends the stream at once: the connection is released even when the server would
// hold it open, and the end that follows is a normal one.
void StreamingSessionBase::finishAtMarker()
{
    // The flag is set before cancelling, so an end reported from within cancel() already counts as
    // normal.
    m_markerSeen = true;
    cancel();
}

} // namespace varnolt::chat
