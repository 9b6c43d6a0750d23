#pragma once

#include "chat/chatmodels.h"
#include "core/error.h"
#include "platform/net/httptransport.h"
#include "platform/net/sseparser.h"

#include <QJsonObject>
#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

namespace varnolt::chat {

/// A stream that could not be read as text.
class StreamingError final : public AppError {
public:
    enum class Case {
        unknownContent, ///< a line of the stream is not UTF-8
        emptyContent,   ///< declared for callers; nothing produces it
    };
    explicit StreamingError(Case kind) : m_case(kind) {}
    Case kind() const { return m_case; }
    QString message() const override;

private:
    Case m_case;
};

/// The error an answer with a status outside 2xx stands for: the service's error object, or a
/// `ChatClientError` with the status and the service's own text when the body has one.
Error errorOfStatus(int status, const QByteArray &body);

/// Runs one streamed request: cuts the server-sent events into parts, decodes each part and
/// reports chunks, failed parts and the one end. Everything after the start runs on the
/// transport's delivery thread of this request, one call at a time.
class StreamingSessionBase : public std::enable_shared_from_this<StreamingSessionBase> {
public:
    inline static const QString streamingCompletionMarker = QStringLiteral("[DONE]");

    explicit StreamingSessionBase(net::HttpRequest urlRequest);
    virtual ~StreamingSessionBase();
    StreamingSessionBase(const StreamingSessionBase &) = delete;
    StreamingSessionBase &operator=(const StreamingSessionBase &) = delete;

    const net::HttpRequest &urlRequest() const { return m_request; }
    /// Sends the request; called once.
    void start(net::HttpTransport &transport);
    /// Aborts the request; the end then arrives as cancelled. Does nothing after the end.
    void cancel();

protected:
    virtual void decodeObject(const QJsonObject &object) = 0;
    virtual void reportProcessingError(Error error) = 0;
    virtual void reportComplete(std::optional<Error> error) = 0;

private:
    enum class Body { undecided, events, wholeJson, errorAnswer };

    void receiveHead(const net::HttpResponseHead &head);
    void receiveData(const QByteArray &block);
    void receiveEnd(std::optional<net::HttpFailure> failure);
    void takeEvent(const net::SseEvent &event);
    void decodeChunk(const QString &part, const QJsonDocument *parsed);
    void finishAtMarker();

    const net::HttpRequest m_request;
    QMutex m_taskMutex;
    std::shared_ptr<net::HttpTask> m_task;
    bool m_cancelRequested = false;

    // Delivery thread only.
    net::SseParser m_parser;
    Body m_body = Body::undecided;
    int m_status = 0;
    QByteArray m_held; ///< a body read whole (an error answer, a JSON answer) or its undecided start
    bool m_markerSeen = false;
};

namespace detail {
/// The console line of a JSON object that is neither a chunk nor an error object.
void logUndecodableObject(const QJsonObject &object);
} // namespace detail

/// A streaming session whose chunks are `ResultType` records.
template <typename ResultType>
class StreamingSession final : public StreamingSessionBase {
public:
    using StreamingSessionBase::StreamingSessionBase;

    std::function<void(StreamingSession &, ResultType)> onReceiveContent;
    std::function<void(StreamingSession &, Error)> onProcessingError;
    std::function<void(StreamingSession &, std::optional<Error>)> onComplete;

protected:
    void decodeObject(const QJsonObject &object) override
    {
        auto chunk = decodeJson<ResultType>(QJsonValue(object));
        if (chunk) {
            if (onReceiveContent)
                onReceiveContent(*this, std::move(*chunk));
            return;
        }
        if (auto serviceError = decodeJson<APIErrorResponse>(QJsonValue(object))) {
            reportProcessingError(makeError<APIErrorResponse>(std::move(*serviceError)));
            return;
        }
        detail::logUndecodableObject(object);
        reportProcessingError(chunk.error());
    }
    void reportProcessingError(Error error) override
    {
        if (onProcessingError)
            onProcessingError(*this, std::move(error));
    }
    void reportComplete(std::optional<Error> error) override
    {
        // The callbacks go with the end, and with them whatever they hold.
        auto complete = std::exchange(onComplete, {});
        onReceiveContent = {};
        onProcessingError = {};
        if (complete)
            complete(*this, std::move(error));
    }
};

} // namespace varnolt::chat
