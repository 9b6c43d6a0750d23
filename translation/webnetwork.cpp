/*
 * Sends one typed request so that it can be cancelled at any moment, and translates its failures
 * into the program's error types. The cancel handler and the sending code meet in a shared,
 * mutex-guarded state, and whichever comes second sees what the first one did. requestError()
 * wraps a failure by kind, and bookError() classifies the result for the engines.
 */
#include "translation/webnetwork.h"

#include <QMutex>

namespace varnolt {

Error requestError(const net::RequestFailure &failure)
{
    using Kind = net::RequestFailure::Kind;
    switch (failure.kind) {
    case Kind::transport:
        return makeError<RequestError>(
            RequestError::Case::underlying,
            makeError<HttpClientError>(HttpClientError::Case::sessionTaskFailed, platformError(failure.transport)));
    case Kind::status: {
        // A status failure that carries no response is reported with status 0.
        const int status = failure.response ? failure.response->head.statusCode : 0;
        return makeError<RequestError>(RequestError::Case::statusCode, Error{}, status);
    }
    case Kind::cancelled:
        return makeError<RequestError>(RequestError::Case::underlying,
                                       makeError<HttpClientError>(HttpClientError::Case::explicitlyCancelled));
    case Kind::retryFailed:
        return makeError<RequestError>(
            RequestError::Case::underlying,
            makeError<HttpClientError>(HttpClientError::Case::other,
                                       makeError<PlatformError>(URLErrorCode::unknown, failure.reason)));
    }
    return makeError<RequestError>(RequestError::Case::underlying);
}

BookError bookError(const net::RequestFailure &failure)
{
    const Error error = requestError(failure);
    // The dereference relies on requestError() returning a RequestError on every path, including
    // its final fallback. Keep that true when adding a kind.
    return classifyRequestFailure(*errorAs<RequestError>(error));
}

net::RequestFailure cancelledRequest()
{
    net::RequestFailure failure;
    failure.kind = net::RequestFailure::Kind::cancelled;
    failure.transport = {net::urlerror::cancelled, QStringLiteral("The request was cancelled.")};
    return failure;
}

WebNetwork::WebNetwork(net::HttpTransport &transport, std::shared_ptr<net::RequestInterceptor> interceptor)
    : m_client(transport, std::move(interceptor))
{
}

void WebNetwork::request(const net::RequestTarget &target, const TaskContext &context,
                         std::function<void(net::RequestResult)> done)
{
    // The cancel handler is in place before anything is sent, and the call is kept under the
    // same lock: a cancel at any moment reaches the request.
    struct State {
        QMutex mutex;
        bool cancelled = false;
        std::shared_ptr<net::RequestCall> call;
        Cancellable token;
    };
    auto state = std::make_shared<State>();
    // The handler holds the state weakly, so a cancel that comes after the request is finished and
    // its state released does nothing.
    Cancellable token = context.onCancel([weak = std::weak_ptr<State>(state)] {
        const auto running = weak.lock();
        if (!running)
            return;
        std::shared_ptr<net::RequestCall> call;
        {
            QMutexLocker lock(&running->mutex);
            running->cancelled = true;
            call = running->call;
        }
        if (call)
            call->cancel();
    });
    {
        QMutexLocker lock(&state->mutex);
        state->token = std::move(token);
        // Covers a cancel that came before sending: `done` is called right here, before request()
        // returns, and nothing is sent.
        if (state->cancelled) {
            lock.unlock();
            done(std::unexpected(cancelledRequest()));
            return;
        }
    }
    auto call = m_client.request(target, [state, done = std::move(done)](net::RequestResult result) { done(std::move(result)); });
    QMutexLocker lock(&state->mutex);
    state->call = call;
    // A cancel between the check above and this point found no call to stop and only set the flag,
    // so the call is cancelled here. The lock is released first so that cancel() runs outside it.
    if (state->cancelled) {
        lock.unlock();
        call->cancel();
    }
}

} // namespace varnolt
