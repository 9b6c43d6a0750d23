#pragma once

#include "platform/net/httptransport.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace varnolt::net {

/// The fields of a URL-encoded form, in order.
using FormFields = QList<std::pair<QString, QString>>;

/// Which answers count as answers; the others fail the request.
enum class StatusValidation {
    any,          ///< every status
    successCodes, ///< 200 to 299
};

/// One remote operation: where it goes, what it carries and which answers it accepts.
struct RequestTarget {
    QUrl url;
    QByteArray method = "POST";
    HttpHeaders headers;
    /// None, a JSON object (written compactly) or a URL form (percent-encoded).
    std::variant<std::monostate, QJsonObject, FormFields> body;
    StatusValidation validation = StatusValidation::any;
    /// Whether the client's interceptor adapts it and may send it again after a failure.
    bool intercepted = true;
    std::chrono::milliseconds idleTimeout{60000};
};

/// "name=value&..." with everything but unreserved characters percent-encoded ("+" and "&"
/// included), over the UTF-8 text.
QByteArray encodeForm(const FormFields &fields);
/// The fields of an encoded form ("+" read as a blank); for servers and tests.
FormFields decodeForm(const QByteArray &form);
/// The HTTP request of a target.
HttpRequest httpRequest(const RequestTarget &target);

/// Why a typed request gave no answer.
struct RequestFailure {
    enum class Kind {
        transport,   ///< the transfer failed: `transport` says how
        status,      ///< the answer's status was refused: `response` holds it
        cancelled,   ///< cancelled through its call
        retryFailed, ///< the interceptor refused to send it again: `reason` says why
    };
    Kind kind = Kind::transport;
    HttpFailure transport;
    std::optional<HttpResponse> response;
    QString reason;
};

using RequestResult = std::expected<HttpResponse, RequestFailure>;

/// What an interceptor says after a failed attempt.
struct RetryDecision {
    bool retry = false;
    /// Set when the request fails for a reason of the interceptor's own.
    std::optional<QString> error;

    static RetryDecision again() { return {true, std::nullopt}; }
    static RetryDecision no() { return {}; }
    static RetryDecision failWith(QString reason) { return {false, std::move(reason)}; }
};

/// Adapts the intercepted requests of a client and decides whether a failed one is sent again.
/// Both steps answer through their completion, from any thread, and must not block a thread
/// while they wait.
class RequestInterceptor {
public:
    virtual ~RequestInterceptor() = default;
    virtual void adapt(HttpRequest request, std::function<void(HttpRequest)> done) = 0;
    /// `sent` is the request of the failed attempt as adapted; `attempt` counts from 1.
    virtual void retry(const HttpRequest &sent, const RequestFailure &failure, int attempt,
                       std::function<void(RetryDecision)> done) = 0;
};

/// A running typed request.
class RequestCall {
public:
    virtual ~RequestCall() = default;
    /// Ends the request, wherever it is (sending, adapting, waiting to retry): its completion
    /// gets `cancelled` and the connection is closed. Does nothing once it ended.
    virtual void cancel() = 0;
};

/// Sends targets over a transport, through an interceptor when it has one.
class RequestClient {
public:
    explicit RequestClient(HttpTransport &transport, std::shared_ptr<RequestInterceptor> interceptor = {});

    /// `completion` gets the accepted answer or the failure exactly once, on a thread of the
    /// transport or of the interceptor.
    std::shared_ptr<RequestCall> request(RequestTarget target, std::function<void(RequestResult)> completion);

private:
    HttpTransport &m_transport;
    std::shared_ptr<RequestInterceptor> m_interceptor;
};

} // namespace varnolt::net
