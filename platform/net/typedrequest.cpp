/*
 * Turns a request target into an HTTP request, sends it through a transport and passes its
 * completion one result at most. An attempt goes from `attempt` through the interceptor's `adapt`,
 * if there is one, to `send`, then `answered`. There an accepted status finishes the call, while a
 * failure goes to the interceptor, which may start another attempt. `cancel` competes with this
 * path for `m_ended`, and whichever sets it first delivers the result.
 */
#include "platform/net/typedrequest.h"

#include <QJsonDocument>
#include <QMutex>
#include <QUrl>

namespace varnolt::net {

// Names and values are percent-encoded, so a bare `&` or `=` in the output is always a separator:
// the field ("a b", "1&2") becomes `a%20b=1%262`.
QByteArray encodeForm(const FormFields &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    return out;
}

FormFields decodeForm(const QByteArray &form)
{
    FormFields fields;
    // Splitting an empty array yields one empty piece, which would decode to a field with an empty
    // name.
    if (form.isEmpty())
        return fields;
    for (QByteArray pair : form.split('&')) {
        // Plus signs become spaces before percent-decoding, so an encoded plus survives: `a+b%2Bc`
        // gives "a b+c".
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        // Only the first `=` separates, so `a=b=c` is "a" with "b=c"; a piece without one is a
        // name with an empty value.
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

HttpRequest httpRequest(const RequestTarget &target)
{
    HttpRequest request;
    request.url = target.url;
    request.method = target.method;
    request.headers = target.headers;
    request.idleTimeout = target.idleTimeout;
    // A target holding neither JSON nor form fields leaves the body empty. Neither kind adds a
    // header here.
    if (const auto *json = std::get_if<QJsonObject>(&target.body))
        request.body = QJsonDocument(*json).toJson(QJsonDocument::Compact);
    else if (const auto *form = std::get_if<FormFields>(&target.body))
        request.body = encodeForm(*form);
    return request;
}

namespace {

bool accepted(StatusValidation validation, int status)
{
    // Unless any status is allowed, 204 passes and 304 does not.
    return validation == StatusValidation::any || (status >= 200 && status <= 299);
}

// One typed request through its attempts. The mutex orders the steps, which arrive on the
// transport's and the interceptor's threads, against a cancel from the caller's.
class Call final : public RequestCall, public std::enable_shared_from_this<Call> {
public:
    Call(HttpTransport &transport, std::shared_ptr<RequestInterceptor> interceptor, RequestTarget target,
         std::function<void(RequestResult)> completion)
        : m_transport(transport), m_interceptor(std::move(interceptor)), m_target(std::move(target)),
          m_completion(std::move(completion))
    {
        // A null interceptor is the one sign, for both adapting and retrying, that the call goes
        // straight through.
        if (!m_target.intercepted)
            m_interceptor.reset();
    }

    void attempt()
    {
        ++m_attempts;
        // Each attempt is rebuilt from the target, so changes made by an earlier `adapt` do not
        // pile up.
        HttpRequest request = httpRequest(m_target);
        if (!m_interceptor)
            return send(std::move(request));
        m_interceptor->adapt(std::move(request), [self = shared_from_this()](HttpRequest adapted) {
            self->send(std::move(adapted));
        });
    }

    void cancel() override
    {
        std::shared_ptr<HttpTask> task;
        {
            QMutexLocker lock(&m_mutex);
            if (m_ended)
                return;
            m_ended = true;
            task = std::exchange(m_task, nullptr);
        }
        // Cancelled outside the lock, because `answered` takes the same mutex; it finds `m_ended`
        // set and drops the transport's own cancelled result.
        if (task)
            task->cancel();
        RequestFailure failure;
        failure.kind = RequestFailure::Kind::cancelled;
        failure.transport = {urlerror::cancelled, QStringLiteral("The request was cancelled.")};
        std::exchange(m_completion, nullptr)(std::unexpected(std::move(failure)));
    }

private:
    void send(HttpRequest request)
    {
        QMutexLocker lock(&m_mutex);
        // A cancel during `adapt` or a retry decision has no task to stop; this check keeps the
        // next attempt from being sent.
        if (m_ended)
            return;
        // The task is kept before a completion can arrive: the lock is held until it is.
        m_task = m_transport.send(request, [self = shared_from_this(), request](HttpResult result) {
            self->answered(request, std::move(result));
        });
    }

    void answered(const HttpRequest &sent, HttpResult result)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_ended)
                return;
            m_task.reset();
        }
        if (result && accepted(m_target.validation, result->head.statusCode))
            return finish(std::move(*result));
        RequestFailure failure;
        if (result) {
            failure.kind = RequestFailure::Kind::status;
            failure.response = std::move(*result);
        } else {
            failure.kind = RequestFailure::Kind::transport;
            failure.transport = result.error();
        }
        if (!m_interceptor)
            return finish(std::unexpected(std::move(failure)));
        // The count includes the attempt that just failed, so the first failure passes 1. No limit
        // is applied here; the interceptor decides when to stop.
        m_interceptor->retry(sent, failure, m_attempts,
                             [self = shared_from_this(), failure](RetryDecision decision) mutable {
                                 if (decision.retry)
                                     return self->attempt();
                                 // Without an error the original failure is reported as it was.
                                 // With one, only the kind and reason change, and the response or
                                 // transport error stays attached.
                                 if (decision.error) {
                                     failure.kind = RequestFailure::Kind::retryFailed;
                                     failure.reason = *decision.error;
                                 }
                                 self->finish(std::unexpected(std::move(failure)));
                             });
    }

    void finish(RequestResult result)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_ended)
                return;
            m_ended = true;
        }
        // Run without the lock, so the completion may itself call `cancel`, which then just
        // returns.
        std::exchange(m_completion, nullptr)(std::move(result));
    }

    // Held by reference, so the transport must outlive the call, including any later retry.
    HttpTransport &m_transport;
    std::shared_ptr<RequestInterceptor> m_interceptor;
    const RequestTarget m_target;
    std::function<void(RequestResult)> m_completion; // taken by whoever ends the call
    QMutex m_mutex;
    bool m_ended = false;
    std::shared_ptr<HttpTask> m_task;
    int m_attempts = 0; // touched by one step at a time
};

} // namespace

RequestClient::RequestClient(HttpTransport &transport, std::shared_ptr<RequestInterceptor> interceptor)
    : m_transport(transport), m_interceptor(std::move(interceptor))
{
}

std::shared_ptr<RequestCall> RequestClient::request(RequestTarget target, std::function<void(RequestResult)> completion)
{
    auto call = std::make_shared<Call>(m_transport, m_interceptor, std::move(target), std::move(completion));
    // Started only once a shared pointer owns the call, since `shared_from_this` needs one. The
    // callbacks hold their own references, so dropping the returned pointer does not cancel the
    // request.
    call->attempt();
    return call;
}

} // namespace varnolt::net
