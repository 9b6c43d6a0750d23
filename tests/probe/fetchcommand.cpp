#include "platform/net/httptransport.h"
#include "probecommands.h"

#include <QMutex>
#include <QWaitCondition>

#include <cstdio>

namespace varnolt::probe {

namespace {

// What the handlers of the one request saw; they run on the transport's threads.
struct Fetch {
    QMutex mutex;
    QWaitCondition changed;
    int status = 0;
    QByteArray body;
    bool ended = false;
    std::optional<net::HttpFailure> failure;
};

} // namespace

// One GET through the program's transport. With --leave-running the command returns as soon
// as the first bytes of the body arrived, so the request is still running when the
// application object goes away; how it ended is printed to stderr at that moment.
int runFetch(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    const QUrl url(args.option(QStringLiteral("url")));
    if (!url.isValid() || url.host().isEmpty()) {
        err << "--url needs an http or https address\n";
        return 2;
    }
    const bool leaveRunning = args.flag(QStringLiteral("leave-running"));
    auto fetch = std::make_shared<Fetch>();
    net::HttpRequest request;
    request.url = url;
    net::HttpStreamHandlers handlers;
    handlers.onResponse = [fetch](const net::HttpResponseHead &head) {
        QMutexLocker lock(&fetch->mutex);
        fetch->status = head.statusCode;
        fetch->changed.wakeAll();
    };
    handlers.onData = [fetch](QByteArray block) {
        QMutexLocker lock(&fetch->mutex);
        fetch->body += block;
        fetch->changed.wakeAll();
    };
    handlers.onEnd = [fetch, leaveRunning](std::optional<net::HttpFailure> failure) {
        if (leaveRunning) {
            // The application is going away: stdout's stream may be gone, so print directly.
            std::fprintf(stderr, "end %d\n", failure ? failure->code : 0);
            std::fflush(stderr);
        }
        QMutexLocker lock(&fetch->mutex);
        fetch->ended = true;
        fetch->failure = std::move(failure);
        fetch->changed.wakeAll();
    };
    net::sharedHttpTransport().open(request, std::move(handlers));

    QMutexLocker lock(&fetch->mutex);
    while (!fetch->ended && !(leaveRunning && !fetch->body.isEmpty()))
        fetch->changed.wait(&fetch->mutex);
    if (leaveRunning && !fetch->ended) {
        out << "running\n";
        return 0;
    }
    if (fetch->failure) {
        err << fetch->failure->description << " (" << fetch->failure->code << ")\n";
        return 1;
    }
    out << fetch->status << '\n' << QString::fromUtf8(fetch->body);
    return 0;
}

} // namespace varnolt::probe
