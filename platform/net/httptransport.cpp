#include "platform/net/httptransport.h"

#include "platform/runtime/queue.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace varnolt::net {

QByteArray HttpResponseHead::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The system's proxies for everything but loopback: a local server or a test server must be
// reached directly even when http_proxy names a proxy.
class LoopbackBypassProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// Qt reports 4xx and 5xx answers as reply errors although status and body arrived.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

bool systemReportsOffline()
{
    static std::once_flag loaded;
    std::call_once(loaded, [] { QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability); });
    const auto *information = QNetworkInformation::instance();
    return information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

QString hostAndPort(const QUrl &url)
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("%1:%2").arg(url.host()).arg(port);
}

HttpFailure cancelledFailure()
{
    return {urlerror::cancelled, QStringLiteral("The request was cancelled.")};
}

class QtHttpTransport;

// One request from start to end. Reply and network state are touched on the network thread
// only; handlers run on the request's own lane; the mutex orders deliveries against the end.
class Exchange final : public HttpTask, public std::enable_shared_from_this<Exchange> {
public:
    Exchange(QtHttpTransport &transport, HttpRequest request, HttpStreamHandlers handlers, std::shared_ptr<Queue> lane,
             qsizetype bodyLimit)
        : m_transport(transport), m_request(std::move(request)), m_handlers(std::move(handlers)),
          m_lane(std::move(lane)), m_bodyLimit(bodyLimit)
    {
    }

    void cancel() override;
    /// Starts on a manager of its own, made a child of `context`.
    void start(QObject *context);
    void abortReply();

private:
    void readHead();
    void readBody();
    void finished();
    HttpFailure failureOf(QNetworkReply::NetworkError error) const;
    bool isShortOfContentLength() const;
    void deliver(std::function<void(HttpStreamHandlers &)> job);
    void end(std::optional<HttpFailure> failure, bool abortConnection = false);
    void release();

    QtHttpTransport &m_transport;
    const HttpRequest m_request;
    HttpStreamHandlers m_handlers; // lane only
    std::shared_ptr<Queue> m_lane;
    const qsizetype m_bodyLimit;

    QMutex m_mutex;
    bool m_ended = false;
    std::atomic<bool> m_abortedByUs = false;

    // Network thread only.
    QNetworkReply *m_reply = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    bool m_headRead = false;
    qsizetype m_received = 0;
};

class QtHttpTransport final : public HttpTransport {
public:
    QtHttpTransport()
    {
        // Our own pool: callers may block global-queue workers while they wait for a stream,
        // and the stream's blocks must still arrive.
        m_deliveryPool.setMaxThreadCount(qMax(16, 2 * QThread::idealThreadCount()));
        m_deliveryPool.setExpiryTimeout(30000);
    }

    std::shared_ptr<HttpTask> send(HttpRequest request, std::function<void(HttpResult)> completion) override
    {
        auto answer = std::make_shared<HttpResponse>();
        HttpStreamHandlers handlers;
        handlers.onResponse = [answer](const HttpResponseHead &head) { answer->head = head; };
        handlers.onData = [answer](QByteArray block) { answer->body.append(block); };
        handlers.onEnd = [answer, completion = std::move(completion)](std::optional<HttpFailure> failure) {
            if (failure)
                completion(std::unexpected(std::move(*failure)));
            else
                completion(std::move(*answer));
        };
        return begin(std::move(request), std::move(handlers), maxBodySize);
    }

    std::shared_ptr<HttpTask> open(HttpRequest request, HttpStreamHandlers handlers) override
    {
        return begin(std::move(request), std::move(handlers), -1);
    }

    /// Runs `fn` on the network thread; false when the transport is stopped.
    bool runOnNetworkThread(std::function<void()> fn)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_context)
            return false;
        return QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
    }

    void forget(Exchange *exchange)
    {
        QMutexLocker lock(&m_mutex);
        m_live.erase(exchange);
    }

    static void stopShared();

private:
    std::shared_ptr<HttpTask> begin(HttpRequest request, HttpStreamHandlers handlers, qsizetype bodyLimit)
    {
        auto lane = makeSerialQueue(QStringLiteral("net.delivery"), m_deliveryPool);
        auto exchange = std::make_shared<Exchange>(*this, std::move(request), std::move(handlers), std::move(lane),
                                                   bodyLimit);
        QMutexLocker lock(&m_mutex);
        startLocked();
        m_live.emplace(exchange.get(), exchange);
        QMetaObject::invokeMethod(m_context, [exchange, context = m_context] { exchange->start(context); },
                                  Qt::QueuedConnection);
        return exchange;
    }

    void startLocked()
    {
        if (m_thread)
            return;
        if (!QCoreApplication::instance())
            fatalError(QStringLiteral("the HTTP transport needs a QCoreApplication"));
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("net"));
        m_thread->start();
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        qAddPostRoutine(&QtHttpTransport::stopShared);
    }

    // Running requests end as cancelled; then the network thread goes, its replies with it.
    void stop()
    {
        std::vector<std::shared_ptr<Exchange>> running;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_thread)
                return;
            for (auto &[raw, weak] : m_live) {
                if (auto exchange = weak.lock())
                    running.push_back(std::move(exchange));
            }
        }
        for (const auto &exchange : running)
            exchange->cancel();
        QThread *thread;
        QObject *context;
        {
            QMutexLocker lock(&m_mutex);
            context = std::exchange(m_context, nullptr);
            thread = std::exchange(m_thread, nullptr);
        }
        // The aborts posted above run first; deleting the context takes the managers and any
        // reply still open with them.
        QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete thread;
        m_deliveryPool.waitForDone(5000);
    }

    QMutex m_mutex;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on the network thread, parent of the requests' managers
    QThreadPool m_deliveryPool;
    std::unordered_map<Exchange *, std::weak_ptr<Exchange>> m_live;
};

QtHttpTransport &sharedQtTransport()
{
    static QtHttpTransport transport;
    return transport;
}

void QtHttpTransport::stopShared()
{
    sharedQtTransport().stop();
}

void Exchange::start(QObject *context)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_ended)
            return;
    }
    QNetworkRequest request(m_request.url);
    // Without content coding the received bytes can be checked against Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto &[name, value] : m_request.headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(int(m_request.idleTimeout.count()));
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    // Every request runs on a manager, and so a connection, of its own: Qt 6.4 keeps an aborted
    // reply's connection open and only deleting its manager closes it. Which request will be
    // cancelled is unknown when it starts, and a shared manager cannot be deleted without its
    // other requests; losing connection reuse costs little beside answers that take seconds.
    m_manager = new QNetworkAccessManager(context);
    m_manager->setProxyFactory(new LoopbackBypassProxyFactory);
    m_reply = m_manager->sendCustomRequest(request, m_request.method, m_request.body);
    auto self = shared_from_this();
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [self] { self->readHead(); });
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [self] { self->readBody(); });
    QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [self] { self->finished(); });
    // TLS errors are never ignored: the reply then fails with a handshake error.
}

void Exchange::readHead()
{
    if (m_headRead || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_headRead = true;
    HttpResponseHead head;
    head.statusCode = status.toInt();
    for (const auto &pair : m_reply->rawHeaderPairs())
        head.headers.append({pair.first, pair.second});
    deliver([head = std::move(head)](HttpStreamHandlers &handlers) {
        if (handlers.onResponse)
            handlers.onResponse(head);
    });
}

void Exchange::readBody()
{
    if (!m_reply || !m_reply->isOpen())
        return;
    readHead();
    QByteArray block = m_reply->readAll();
    if (block.isEmpty())
        return;
    m_received += block.size();
    if (m_bodyLimit >= 0 && m_received > m_bodyLimit) {
        end(HttpFailure{urlerror::dataLengthExceedsMaximum,
                        QStringLiteral("The answer of %1 exceeds %2 MiB.")
                            .arg(hostAndPort(m_request.url))
                            .arg(m_bodyLimit / (1024 * 1024))},
            true);
        return;
    }
    deliver([block = std::move(block)](HttpStreamHandlers &handlers) mutable {
        if (handlers.onData)
            handlers.onData(std::move(block));
    });
}

void Exchange::finished()
{
    if (!m_reply)
        return;
    readBody();
    const auto error = m_reply->error();
    const bool hasStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // The end is decided here. A body with neither Content-Length nor chunked framing ends when
    // the server closes the connection, so one cut short ends like a whole one. A cut
    // Content-Length or chunked body reports RemoteHostClosedError, but Qt 6.4 finishes a reply
    // whose connection closed while it read as complete when the close came with the last
    // bytes; the length is checked here, a chunked body's missing last chunk cannot be seen.
    if (error == QNetworkReply::NoError || (hasStatus && isHttpStatusError(error))) {
        if (isShortOfContentLength())
            end(HttpFailure{urlerror::networkConnectionLost,
                            QStringLiteral("The network connection to %1 was lost.").arg(hostAndPort(m_request.url))});
        else
            end(std::nullopt);
    } else {
        end(failureOf(error));
    }
    release();
}

bool Exchange::isShortOfContentLength() const
{
    // Bodies are asked for without content coding, so the length counts the bytes we got.
    const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity")
        return false;
    bool ok = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && m_received < length && m_request.method != "HEAD";
}

HttpFailure Exchange::failureOf(QNetworkReply::NetworkError error) const
{
    const QUrl &url = m_request.url;
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        // Qt 6.4 reports an idle timeout exactly like abort(); only we know which it was.
        if (m_abortedByUs)
            return cancelledFailure();
        return {urlerror::timedOut, QStringLiteral("The request to %1 timed out.").arg(hostAndPort(url))};
    case QNetworkReply::TimeoutError:
        return {urlerror::timedOut, QStringLiteral("The request to %1 timed out.").arg(hostAndPort(url))};
    case QNetworkReply::ConnectionRefusedError:
        return {urlerror::cannotConnectToHost, QStringLiteral("Could not connect to the server %1.").arg(hostAndPort(url))};
    case QNetworkReply::HostNotFoundError:
        if (systemReportsOffline())
            return {urlerror::notConnectedToInternet, QStringLiteral("The Internet connection appears to be offline.")};
        return {urlerror::cannotFindHost, QStringLiteral("A server with the name %1 could not be found.").arg(url.host())};
    case QNetworkReply::RemoteHostClosedError:
        return {urlerror::networkConnectionLost,
                QStringLiteral("The network connection to %1 was lost.").arg(hostAndPort(url))};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return {urlerror::notConnectedToInternet, QStringLiteral("The Internet connection appears to be offline.")};
    case QNetworkReply::SslHandshakeFailedError:
        return {urlerror::secureConnectionFailed,
                QStringLiteral("A secure connection to %1 could not be made: %2")
                    .arg(hostAndPort(url), m_reply ? m_reply->errorString() : QString())};
    default:
        return {urlerror::unknown, m_reply ? m_reply->errorString() : QStringLiteral("The request failed.")};
    }
}

void Exchange::deliver(std::function<void(HttpStreamHandlers &)> job)
{
    QMutexLocker lock(&m_mutex);
    if (m_ended)
        return;
    m_lane->post([self = shared_from_this(), job = std::move(job)] { job(self->m_handlers); });
}

void Exchange::end(std::optional<HttpFailure> failure, bool abortConnection)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_ended)
            return;
        m_ended = true;
        // The handlers are released with the end, so whatever they hold goes with the request.
        m_lane->post([self = shared_from_this(), failure = std::move(failure)] {
            auto handlers = std::exchange(self->m_handlers, {});
            if (handlers.onEnd)
                handlers.onEnd(failure);
        });
    }
    m_transport.forget(this);
    if (abortConnection) {
        m_abortedByUs = true;
        if (m_reply)
            m_reply->abort();
    }
}

void Exchange::cancel()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_ended)
            return;
    }
    m_abortedByUs = true;
    end(cancelledFailure());
    m_transport.runOnNetworkThread([self = shared_from_this()] { self->abortReply(); });
}

void Exchange::abortReply()
{
    if (m_reply)
        m_reply->abort(); // emits finished, which releases the reply
}

void Exchange::release()
{
    if (auto *reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect();
        reply->deleteLater();
    }
    if (auto *manager = std::exchange(m_manager, nullptr))
        manager->deleteLater();
}

} // namespace

HttpTransport &sharedHttpTransport()
{
    return sharedQtTransport();
}

} // namespace varnolt::net
