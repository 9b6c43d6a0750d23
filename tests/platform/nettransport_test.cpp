#include "platform/net/httptransport.h"
#include "platform/runtime/queue.h"
#include "support/fakehttpserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDeadlineTimer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

using namespace varnolt;
using namespace varnolt::net;
using namespace varnolt::test;
using namespace std::chrono_literals;

namespace {

// What the handlers of one stream saw, in order, waited for from the test's thread.
struct StreamLog : std::enable_shared_from_this<StreamLog> {
    QMutex mutex;
    QWaitCondition changed;
    QStringList order;
    std::optional<HttpResponseHead> head;
    QList<QByteArray> blocks;
    int ends = 0;
    std::optional<HttpFailure> failure;
    bool handlerOnMainThread = false;

    HttpStreamHandlers handlers()
    {
        // The handlers hold the log, so a late call never outlives it.
        auto self = shared_from_this();
        return {[self](const HttpResponseHead &h) { self->note(QStringLiteral("head"), [&] { self->head = h; }); },
                [self](QByteArray block) { self->note(QStringLiteral("data"), [&] { self->blocks.append(block); }); },
                [self](std::optional<HttpFailure> f) {
                    self->note(QStringLiteral("end"), [&] {
                        ++self->ends;
                        self->failure = f;
                    });
                }};
    }
    void note(const QString &what, const std::function<void()> &record)
    {
        QMutexLocker lock(&mutex);
        handlerOnMainThread = handlerOnMainThread || isMainThread();
        order.append(what);
        record();
        changed.wakeAll();
    }
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QMutexLocker lock(&mutex);
        while (!condition()) {
            if (!changed.wait(&mutex, deadline))
                return condition();
        }
        return true;
    }
    bool waitForEnd(int timeoutMs = 5000) { return waitFor([this] { return ends > 0; }, timeoutMs); }
    QByteArray body()
    {
        QMutexLocker lock(&mutex);
        return blocks.join();
    }
};

HttpResult sendAndWait(HttpRequest request)
{
    struct Waiter {
        QMutex mutex;
        QWaitCondition done;
        std::optional<HttpResult> result;
    };
    auto waiter = std::make_shared<Waiter>();
    sharedHttpTransport().send(std::move(request), [waiter](HttpResult answer) {
        QMutexLocker lock(&waiter->mutex);
        waiter->result = std::move(answer);
        waiter->done.wakeAll();
    });
    QMutexLocker lock(&waiter->mutex);
    while (!waiter->result) {
        if (!waiter->done.wait(&waiter->mutex, 10000)) {
            ADD_FAILURE() << "no answer";
            return std::unexpected(HttpFailure{});
        }
    }
    return *waiter->result;
}

HttpRequest get(const QUrl &url, std::chrono::milliseconds idle = 5000ms)
{
    HttpRequest request;
    request.url = url;
    request.idleTimeout = idle;
    return request;
}

QByteArray eventBody(int events)
{
    QByteArray body;
    for (int i = 0; i < events; ++i)
        body += "data: {\"n\":" + QByteArray::number(i) + "}\n\n";
    return body;
}

} // namespace

// Qt reports 401 and 500 as reply errors; the transport hands over status and body alike.
TEST(HttpTransport, AnswersOfEveryStatus)
{
    FakeHttpServer server;
    for (int status : {200, 401, 500}) {
        SCOPED_TRACE(status);
        const QByteArray body = R"({"status":)" + QByteArray::number(status) + "}";
        server.route("POST", QStringLiteral("/status"), FakeHttpScript::json(status, body));
        HttpRequest request = get(server.url(QStringLiteral("/status")));
        request.method = "POST";
        request.headers = {{"Content-Type", "application/json"}, {"X-Probe", "1"}};
        request.body = "{}";
        const HttpResult result = sendAndWait(request);
        ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();
        EXPECT_EQ(result->head.statusCode, status);
        EXPECT_EQ(result->head.header("content-type"), QByteArray("application/json"));
        EXPECT_EQ(result->body, body);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].body, QByteArray("{}"));
    EXPECT_EQ(requests[0].header("x-probe"), QByteArray("1"));
}

TEST(HttpTransport, StreamArrivesInOrderAcrossSplitWrites)
{
    FakeHttpServer server;
    const QByteArray body = eventBody(20);
    FakeHttpScript script = FakeHttpScript::eventStream(body);
    script.splitAt = {1, 7, 30, 31, 100, 101, 150};
    script.pauseMs = 15;
    server.route("GET", QStringLiteral("/events"), script);

    auto log = std::make_shared<StreamLog>();
    sharedHttpTransport().open(get(server.url(QStringLiteral("/events"))), log->handlers());
    ASSERT_TRUE(log->waitForEnd());
    EXPECT_FALSE(log->failure.has_value());
    EXPECT_EQ(log->body(), body);
    EXPECT_GT(log->blocks.size(), 3);
    ASSERT_TRUE(log->head.has_value());
    EXPECT_EQ(log->head->statusCode, 200);
    EXPECT_EQ(log->order.first(), QStringLiteral("head"));
    EXPECT_EQ(log->order.last(), QStringLiteral("end"));
    EXPECT_EQ(log->order.count(QStringLiteral("end")), 1);
    EXPECT_FALSE(log->handlerOnMainThread);
}

// The limit is idle time: silence fails, a trickle that lasts longer than the limit does not.
TEST(HttpTransport, IdleTimeoutCountsSilenceOnly)
{
    FakeHttpServer server;
    FakeHttpScript silent;
    silent.neverAnswer = true;
    server.route("GET", QStringLiteral("/silent"), silent);
    FakeHttpScript trickle = FakeHttpScript::eventStream(eventBody(8));
    for (int i = 1; i < 8; ++i)
        trickle.splitAt.append(i * 10);
    trickle.pauseMs = 100;
    server.route("GET", QStringLiteral("/trickle"), trickle);

    auto silentLog = std::make_shared<StreamLog>();
    sharedHttpTransport().open(get(server.url(QStringLiteral("/silent")), 300ms), silentLog->handlers());
    ASSERT_TRUE(silentLog->waitForEnd());
    ASSERT_TRUE(silentLog->failure.has_value());
    EXPECT_EQ(silentLog->failure->code, urlerror::timedOut);

    QElapsedTimer clock;
    clock.start();
    auto trickleLog = std::make_shared<StreamLog>();
    sharedHttpTransport().open(get(server.url(QStringLiteral("/trickle")), 400ms), trickleLog->handlers());
    ASSERT_TRUE(trickleLog->waitForEnd());
    EXPECT_FALSE(trickleLog->failure.has_value()) << trickleLog->failure->description.toStdString();
    EXPECT_GT(clock.elapsed(), 600);
    EXPECT_EQ(trickleLog->body(), eventBody(8));
}

TEST(HttpTransport, CancelMidStreamEndsOnceAndClosesTheConnection)
{
    FakeHttpServer server;
    // The chunked body never ends: the server holds the connection open.
    FakeHttpScript held = FakeHttpScript::eventStream(eventBody(3));
    held.holdOpen = true;
    server.route("GET", QStringLiteral("/held"), held);

    auto log = std::make_shared<StreamLog>();
    auto task = sharedHttpTransport().open(get(server.url(QStringLiteral("/held"))), log->handlers());
    ASSERT_TRUE(log->waitFor([&] { return !log->blocks.isEmpty(); }));
    task->cancel();
    task->cancel();
    ASSERT_TRUE(log->waitForEnd());
    ASSERT_TRUE(log->failure.has_value());
    EXPECT_EQ(log->failure->code, urlerror::cancelled);
    EXPECT_TRUE(server.waitForClosedConnections(1));
    QThread::msleep(100); // after the end that was waited for: a second one would show here
    QMutexLocker lock(&log->mutex);
    EXPECT_EQ(log->ends, 1);
    EXPECT_EQ(log->order.last(), QStringLiteral("end"));
}

// A one-answer request waiting on a server that never answers: cancelling it must close the
// connection, or the server goes on holding it.
TEST(HttpTransport, CancelledSendClosesTheConnection)
{
    FakeHttpServer server;
    FakeHttpScript silent;
    silent.neverAnswer = true;
    server.route("POST", QStringLiteral("/silent"), silent);

    struct Completions {
        QMutex mutex;
        QWaitCondition changed;
        QList<HttpResult> results;
    };
    auto seen = std::make_shared<Completions>();
    HttpRequest request = get(server.url(QStringLiteral("/silent")));
    request.method = "POST";
    request.body = "{}";
    auto task = sharedHttpTransport().send(request, [seen](HttpResult result) {
        QMutexLocker lock(&seen->mutex);
        seen->results.append(std::move(result));
        seen->changed.wakeAll();
    });
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    EXPECT_TRUE(server.waitForClosedConnections(1, 2000));
    {
        QMutexLocker lock(&seen->mutex);
        QDeadlineTimer deadline(10000);
        while (seen->results.isEmpty() && seen->changed.wait(&seen->mutex, deadline)) {
        }
    }
    QThread::msleep(100); // a second completion would show here
    QMutexLocker lock(&seen->mutex);
    ASSERT_EQ(seen->results.size(), 1);
    ASSERT_FALSE(seen->results.first().has_value());
    EXPECT_EQ(seen->results.first().error().code, urlerror::cancelled);
}

// How a body that stops early ends depends on its framing: the transport reads the framing
// itself, so a Content-Length or chunked body cut anywhere is a lost connection.
TEST(HttpTransport, CutBodies)
{
    using Framing = FakeHttpScript::Framing;
    struct Row {
        const char *name;
        Framing framing;
        std::optional<qsizetype> cutAt;
        QList<qsizetype> splitAt;
        std::optional<int> code;
    };
    const Row rows[] = {
        {"content length", Framing::contentLength, 25, {}, urlerror::networkConnectionLost},
        {"chunked, inside a chunk", Framing::chunked, 25, {}, urlerror::networkConnectionLost},
        {"chunked, inside a later chunk", Framing::chunked, 45, {20, 40, 60}, urlerror::networkConnectionLost},
        {"chunked, no bytes of the body", Framing::chunked, 0, {}, urlerror::networkConnectionLost},
        {"chunked, whole", Framing::chunked, std::nullopt, {20, 40, 60}, std::nullopt},
        // Nothing tells a cut close-delimited body from a whole one.
        {"close delimited", Framing::closeDelimited, 25, {}, std::nullopt},
    };
    FakeHttpServer server;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row a few times: a cut must not depend on how the last bytes and the reset
        // happen to arrive together.
        for (int attempt = 0; attempt < 5; ++attempt) {
            FakeHttpScript script = FakeHttpScript::eventStream(eventBody(4));
            script.framing = row.framing;
            script.cutAt = row.cutAt;
            script.splitAt = row.splitAt;
            server.route("GET", QStringLiteral("/cut"), script);
            auto log = std::make_shared<StreamLog>();
            sharedHttpTransport().open(get(server.url(QStringLiteral("/cut"))), log->handlers());
            ASSERT_TRUE(log->waitForEnd());
            EXPECT_EQ(log->failure ? std::optional<int>(log->failure->code) : std::nullopt, row.code)
                << log->body().toStdString();
            if (!row.code) {
                EXPECT_EQ(log->body(), row.cutAt ? eventBody(4).left(*row.cutAt) : eventBody(4));
            }
        }
    }
}

// A server that closes without a word, or answers with no HTTP at all.
TEST(HttpTransport, AnswersThatAreNotHttp)
{
    FakeHttpServer server;
    FakeHttpScript cut = FakeHttpScript::json(200, "{}");
    cut.cutAt = 0;
    cut.framing = FakeHttpScript::Framing::contentLength;
    server.route("GET", QStringLiteral("/empty"), cut);
    const HttpResult lost = sendAndWait(get(server.url(QStringLiteral("/empty"))));
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().code, urlerror::networkConnectionLost);

    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
        QTcpSocket *socket = raw.nextPendingConnection();
        socket->write("SSH-2.0-OpenSSH\r\n");
        socket->disconnectFromHost();
    });
    struct Waiter {
        QMutex mutex;
        std::optional<HttpResult> result;
    };
    auto waiter = std::make_shared<Waiter>();
    sharedHttpTransport().send(get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(raw.serverPort()))),
                               [waiter](HttpResult result) {
                                   QMutexLocker lock(&waiter->mutex);
                                   waiter->result = std::move(result);
                               });
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QMutexLocker lock(&waiter->mutex);
        if (waiter->result || clock.elapsed() > 5000)
            break;
    }
    QMutexLocker lock(&waiter->mutex);
    ASSERT_TRUE(waiter->result.has_value());
    ASSERT_FALSE(waiter->result->has_value());
    EXPECT_EQ(waiter->result->error().code, urlerror::badServerResponse);
}

// An unknown host is -1003, or -1009 while the system reports itself offline.
TEST(HttpTransport, UnknownHostWhileOffline)
{
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline);
        HttpTransportOptions options;
        options.systemReportsOffline = [offline] { return offline; };
        const std::unique_ptr<HttpTransport> transport = makeHttpTransport(options);
        auto log = std::make_shared<StreamLog>();
        transport->open(get(QUrl(QStringLiteral("http://no-such-host.invalid/x"))), log->handlers());
        ASSERT_TRUE(log->waitForEnd(10000));
        ASSERT_TRUE(log->failure.has_value());
        EXPECT_EQ(log->failure->code, offline ? urlerror::notConnectedToInternet : urlerror::cannotFindHost)
            << log->failure->description.toStdString();
    }
}

// A transport that goes away (the program's goes with the application object) ends its
// running requests as cancelled and closes their connections.
TEST(HttpTransport, StoppingEndsRunningRequestsAsCancelled)
{
    FakeHttpServer server;
    FakeHttpScript held = FakeHttpScript::eventStream(eventBody(2));
    held.holdOpen = true;
    server.route("GET", QStringLiteral("/held"), held);
    FakeHttpScript silent;
    silent.neverAnswer = true;
    server.route("GET", QStringLiteral("/silent"), silent);

    std::unique_ptr<HttpTransport> transport = makeHttpTransport();
    auto streaming = std::make_shared<StreamLog>();
    auto waiting = std::make_shared<StreamLog>();
    transport->open(get(server.url(QStringLiteral("/held"))), streaming->handlers());
    transport->open(get(server.url(QStringLiteral("/silent"))), waiting->handlers());
    ASSERT_TRUE(streaming->waitFor([&] { return !streaming->blocks.isEmpty(); }));
    ASSERT_TRUE(server.waitForRequests(2));
    transport.reset();
    for (const auto &log : {streaming, waiting}) {
        QMutexLocker lock(&log->mutex);
        EXPECT_EQ(log->ends, 1);
        ASSERT_TRUE(log->failure.has_value());
        EXPECT_EQ(log->failure->code, urlerror::cancelled);
    }
    EXPECT_TRUE(server.waitForClosedConnections(2));
}

TEST(HttpTransport, ClosedPortIsRefusedNamingHostAndPort)
{
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const HttpResult result = sendAndWait(get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, urlerror::cannotConnectToHost);
    EXPECT_TRUE(result.error().description.contains(QStringLiteral("127.0.0.1:%1").arg(port)))
        << result.error().description.toStdString();
}

TEST(HttpTransport, SelfSignedCertificateIsRefused)
{
    FakeHttpServer server(FakeHttpServer::Tls::selfSigned);
    server.route("GET", QStringLiteral("/"), FakeHttpScript::json(200, "{}"));
    const HttpResult result = sendAndWait(get(server.url(QStringLiteral("/"))));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, urlerror::secureConnectionFailed) << result.error().description.toStdString();
}

TEST(HttpTransport, LoopbackBypassesTheProxy)
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/direct"), FakeHttpScript::json(200, "{\"ok\":true}"));
    const QByteArray old = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:9");
    const HttpResult result = sendAndWait(get(server.url(QStringLiteral("/direct"))));
    if (old.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", old);
    ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();
    EXPECT_EQ(result->body, QByteArray("{\"ok\":true}"));
}

// Any other host goes through the system's proxy: plain HTTP is asked of the proxy itself.
TEST(HttpTransport, OtherHostsGoThroughTheProxy)
{
    FakeHttpServer proxy;
    proxy.route("GET", QStringLiteral("http://translate.example/v1"), FakeHttpScript::json(200, "{\"via\":\"proxy\"}"));
    const QByteArray old = qgetenv("http_proxy");
    qputenv("http_proxy", proxy.url().toString().toLatin1());
    const HttpResult result = sendAndWait(get(QUrl(QStringLiteral("http://translate.example/v1?q=a%20b"))));
    if (old.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", old);
    ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();
    EXPECT_EQ(result->body, QByteArray("{\"via\":\"proxy\"}"));
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests().first().query, QStringLiteral("q=a%20b"));
    EXPECT_EQ(proxy.requests().first().header("host"), QByteArray("translate.example"));
}

TEST(HttpTransport, OneAnswerOver64MiBFails)
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/huge"), FakeHttpScript::json(200, QByteArray(HttpTransport::maxBodySize + 1, 'x')));
    const HttpResult result = sendAndWait(get(server.url(QStringLiteral("/huge"))));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, urlerror::dataLengthExceedsMaximum);
}

// Callers wait for streams on workers of the global queues; the blocks are delivered on the
// transport's own threads, so even more waiting workers than the pool has threads all finish.
TEST(HttpTransport, StreamsAwaitedOnMoreWorkersThanThePoolHas)
{
    FakeHttpServer server;
    FakeHttpScript script = FakeHttpScript::eventStream(eventBody(5));
    script.splitAt = {10, 20, 30};
    script.pauseMs = 20;
    server.route("GET", QStringLiteral("/s"), script);

    const int workers = 2 * QThread::idealThreadCount() + 4;
    std::atomic<int> finished = 0;
    for (int i = 0; i < workers; ++i) {
        globalQueue(QoS::userInitiated).post([&] {
            auto log = std::make_shared<StreamLog>();
            sharedHttpTransport().open(get(server.url(QStringLiteral("/s"))), log->handlers());
            if (log->waitForEnd(10000) && !log->failure && log->body() == eventBody(5))
                ++finished;
        });
    }
    QElapsedTimer clock;
    clock.start();
    while (finished < workers && clock.elapsed() < 15000)
        QThread::msleep(10);
    EXPECT_EQ(finished.load(), workers);
}
