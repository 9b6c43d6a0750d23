#pragma once

#include "core/asyncoperation.h"
#include "core/errors.h"
#include "platform/net/typedrequest.h"
#include "translation/translatetargets.h"

#include <functional>
#include <memory>

namespace varnolt {

/// A failed typed request as the request layer's error.
Error requestError(const net::RequestFailure &failure);
/// The `BookError` a failed typed request gives the engines: timeout, networkUnreachable,
/// cancel or failed.
BookError bookError(const net::RequestFailure &failure);

/// The network object of one engine call: a client of its own over the transport, through the
/// interceptor when it has one.
class WebNetwork {
public:
    explicit WebNetwork(net::HttpTransport &transport, std::shared_ptr<net::RequestInterceptor> interceptor = {});

    /// Sends `target`; `done` gets the accepted answer or the failure exactly once, on a thread
    /// of the transport. Cancelling `context` ends the request wherever it is, also right after
    /// sending; a context cancelled already sends nothing.
    void request(const net::RequestTarget &target, const TaskContext &context, std::function<void(net::RequestResult)> done);

private:
    net::RequestClient m_client;
};

/// A failure of the program's own for a call that sent nothing.
net::RequestFailure cancelledRequest();

} // namespace varnolt
