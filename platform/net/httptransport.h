#pragma once

#include "platform/net/httperror.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnolt::net {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// What to send.
struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    /// How long the transfer may go without sending or receiving a byte; never a limit on the
    /// whole transfer.
    std::chrono::milliseconds idleTimeout{60000};
};

/// The status line and headers of an answer.
struct HttpResponseHead {
    int statusCode = 0;
    HttpHeaders headers;

    /// The first value of the header `name`, matched without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

/// A whole answer, whatever its status.
struct HttpResponse {
    HttpResponseHead head;
    QByteArray body;
};

using HttpResult = std::expected<HttpResponse, HttpFailure>;

/// The handlers of a streamed answer. They run one at a time, in this order: `onResponse` once
/// (when a head arrived), `onData` per block in order, then `onEnd` exactly once, with the
/// failure or nothing after a normal end. Nothing follows `onEnd`.
struct HttpStreamHandlers {
    std::function<void(const HttpResponseHead &)> onResponse;
    std::function<void(QByteArray)> onData;
    std::function<void(std::optional<HttpFailure>)> onEnd;
};

/// A running request.
class HttpTask {
public:
    virtual ~HttpTask() = default;
    /// Ends the request: its one end (or completion) arrives as `urlerror::cancelled`, nothing
    /// after it, and the connection is closed. Does nothing once the request has ended.
    virtual void cancel() = 0;
};

/// Sends HTTP requests. Handlers and completions run on delivery threads of the transport's
/// own (never the main thread, the network thread or the global queues), one at a time per
/// request, so a caller may block a worker of its own while it waits for a stream.
/// An answer with any status is an answer; only a transfer that fails is a failure.
class HttpTransport {
public:
    /// Largest body `send` accepts; a larger one fails with `urlerror::dataLengthExceedsMaximum`.
    static constexpr qsizetype maxBodySize = 64 * 1024 * 1024;

    virtual ~HttpTransport() = default;
    /// Sends `request`; `completion` receives the whole answer or the failure, exactly once.
    virtual std::shared_ptr<HttpTask> send(HttpRequest request, std::function<void(HttpResult)> completion) = 0;
    /// Sends `request` and hands the answer over as it arrives.
    virtual std::shared_ptr<HttpTask> open(HttpRequest request, HttpStreamHandlers handlers) = 0;
};

/// What a transport asks of the system, replaceable for tests.
struct HttpTransportOptions {
    /// Whether the system reports itself offline; consulted when a host name cannot be
    /// resolved. None: the system's network information.
    std::function<bool()> systemReportsOffline;
};

/// A transport speaking HTTP/1.1 over its own sockets on one network thread, started on first
/// use. Destroying it ends its running requests as cancelled and closes their connections.
/// TLS certificates are always verified; loopback addresses never go through a proxy.
std::unique_ptr<HttpTransport> makeHttpTransport(HttpTransportOptions options = {});

/// The program's transport, stopped when the application object goes away (running requests
/// end as cancelled).
HttpTransport &sharedHttpTransport();

} // namespace varnolt::net
