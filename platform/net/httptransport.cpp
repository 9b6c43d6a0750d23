/*
 * Performs HTTP and HTTPS requests by writing HTTP/1.1 onto a Qt socket and parsing the answer by
 * hand. The transport object starts one network thread at the first request and creates an
 * Exchange for each request, which owns that request's socket, idle timer and parser state on that
 * thread. Parsed heads and body blocks are posted to the request's serial lane, where the caller's
 * handlers run in order and onEnd comes last. An Exchange ends once, through end(), whether by
 * completion, failure or cancellation, and the first of these to take its mutex decides the
 * outcome. Redirects and error statuses are handed over as ordinary answers.
 */
#include "platform/net/httptransport.h"

#include "platform/runtime/queue.h"
#include "platform/runtime/threadjobs.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInformation>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace varnolt::net {

// Names compare without regard to case and the first match wins when a header is repeated. An
// absent header and one with an empty value both give an empty array.
QByteArray HttpResponseHead::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

// A head longer than this is not an HTTP answer we can use.
constexpr qsizetype kMaxHeadSize = 256 * 1024;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The system's proxy for everything but loopback: a local server or a test server must be
// reached directly even when http_proxy names a proxy.
QNetworkProxy proxyFor(const QUrl &url)
{
    if (isLoopbackHost(url.host()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    // The system lists proxies in order of preference, so the first of a kind the socket code can
    // use is taken and other kinds are skipped. If none fits, the connection is direct.
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy
            || proxy.type() == QNetworkProxy::NoProxy)
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// The backend is loaded once per process. Without one, instance() is null and the answer is false,
// so a failed lookup is then reported as an unknown host rather than as being offline.
bool networkInformationReportsOffline()
{
    static std::once_flag loaded;
    std::call_once(loaded, [] { QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability); });
    const auto *information = QNetworkInformation::instance();
    return information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

// Any scheme but https gives 80; start() has turned away everything except http and https before a
// request is written.
int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

QString hostAndPort(const QUrl &url)
{
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(defaultPort(url)));
}

HttpFailure cancelledFailure()
{
    return {urlerror::cancelled, QStringLiteral("The request was cancelled.")};
}

HttpFailure connectionLost(const QUrl &url)
{
    return {urlerror::networkConnectionLost, QStringLiteral("The network connection to %1 was lost.").arg(hostAndPort(url))};
}

HttpFailure badResponse(const QUrl &url, const QString &why)
{
    return {urlerror::badServerResponse, QStringLiteral("The server %1 sent a bad answer: %2").arg(hostAndPort(url), why)};
}

// A line break inside a method or header would end its line early and let the rest be read as
// further headers, so such text must not reach requestBytes().
bool isHeaderSafe(QByteArrayView text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

QByteArray lowered(QByteArrayView text)
{
    return text.toByteArray().toLower();
}

class QtHttpTransport;

// One request from start to end, on a socket of its own: HTTP/1.1 is read here, so that the
// framing of the answer decides whether a body arrived whole. Socket, parser and timer are
// touched on the network thread only; handlers run on the request's own lane; the mutex orders
// deliveries against the end.
class Exchange final : public HttpTask, public std::enable_shared_from_this<Exchange> {
public:
    // A negative bodyLimit means no limit; deliverBody() and headComplete() both test for that
    // before comparing.
    Exchange(QtHttpTransport &transport, HttpRequest request, HttpStreamHandlers handlers, std::shared_ptr<Queue> lane,
             qsizetype bodyLimit)
        : m_transport(transport), m_request(std::move(request)), m_handlers(std::move(handlers)),
          m_lane(std::move(lane)), m_bodyLimit(bodyLimit)
    {
    }

    void cancel() override;
    /// Connects on a socket made a child of `context`.
    void start(QObject *context);
    // Network thread only, since it touches the socket and the parser stage.
    void closeConnection();

private:
    // Usual path: statusLine, headers, then body, or for chunks a cycle of chunkSize, chunkData
    // and chunkDataEnd that leaves through trailers. The stage done is final: parsing, failing and
    // the timer all check for it.
    enum class Stage { statusLine, headers, body, chunkSize, chunkData, chunkDataEnd, trailers, done };
    // How the end of the body is recognised. Set by headComplete(); connectionClosed() relies on
    // it to tell a finished body from a cut one.
    enum class Framing { none, contentLength, chunked, closeDelimited };

    QByteArray requestBytes(bool absoluteForm, const QNetworkProxy &proxy) const;
    void touch();
    void readSocket();
    void parse();
    void parseBuffered();
    bool takeLine(QByteArray &line);
    QByteArrayView takeBytes(qint64 most);
    bool headComplete();
    void deliverBody(QByteArray &block);
    void complete();
    void fail(HttpFailure failure);
    void socketError(QAbstractSocket::SocketError error);
    void connectionClosed();
    HttpFailure failureOf(QAbstractSocket::SocketError error) const;
    void deliver(std::function<void(HttpStreamHandlers &)> job);
    void end(std::optional<HttpFailure> failure);
    void release();

    QtHttpTransport &m_transport;
    const HttpRequest m_request;
    HttpStreamHandlers m_handlers; // lane only
    std::shared_ptr<Queue> m_lane;
    const qsizetype m_bodyLimit;

    // Guards m_ended, and is held while posting to the lane so that no delivery can be queued
    // behind the end.
    QMutex m_mutex;
    bool m_ended = false;

    // Network thread only.
    QTcpSocket *m_socket = nullptr;
    QTimer *m_idle = nullptr;
    // Filled by the sslErrors handler and read by failureOf(), because the certificate details and
    // the socket error arrive in separate signals.
    QString m_tlsErrors;
    QByteArray m_in;
    qsizetype m_pos = 0;     // bytes of m_in consumed
    qsizetype m_scanned = 0; // bytes of m_in already searched for a line end
    // Counts status lines, headers and trailers together over the whole exchange. It is not reset
    // after an interim answer, so an endless run of "100 Continue" also meets kMaxHeadSize.
    qsizetype m_headSize = 0;
    Stage m_stage = Stage::statusLine;
    Framing m_framing = Framing::none;
    qint64 m_remaining = 0; // of the body or of the current chunk
    qint64 m_received = 0;
    HttpResponseHead m_head;
};

// Owns the network thread, the delivery pool and the register of running requests. m_mutex guards
// the thread, the context and the register; it must not be held while calling Exchange::cancel(),
// which comes back through forget() and takes it again.
class QtHttpTransport final : public HttpTransport {
public:
    explicit QtHttpTransport(HttpTransportOptions options, bool stopsWithApplication = false)
        : m_options(std::move(options)), m_stopsWithApplication(stopsWithApplication)
    {
        if (!m_options.systemReportsOffline)
            m_options.systemReportsOffline = networkInformationReportsOffline;
        // Our own pool: callers may block global-queue workers while they wait for a stream,
        // and the stream's blocks must still arrive.
        m_deliveryPool.setMaxThreadCount(qMax(16, 2 * QThread::idealThreadCount()));
        // Idle delivery threads go after 30 seconds, so a burst of requests does not keep its
        // threads for good.
        m_deliveryPool.setExpiryTimeout(30000);
    }

    ~QtHttpTransport() override { stop(); }

    // Built on the streaming path: the three handlers share one HttpResponse, which needs no lock
    // because they run one after another on the request's lane. On failure the part of the body
    // gathered so far is dropped and only the failure is passed on. A status such as 404 counts as
    // an answer, not a failure.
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
        // The limit of -1 turns size checks off: blocks are handed on as they come rather than
        // gathered here.
        return begin(std::move(request), std::move(handlers), -1);
    }

    /// Runs `fn` on the network thread; false when the transport is stopped.
    bool runOnNetworkThread(std::function<void()> fn)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_context)
            return false;
        m_context->post(std::move(fn));
        return true;
    }

    // Called from Exchange::end(), on whichever thread ended the request. The pointer serves only
    // as a key and is not followed.
    void forget(Exchange *exchange)
    {
        QMutexLocker lock(&m_mutex);
        m_live.erase(exchange);
    }

    bool systemReportsOffline() const { return m_options.systemReportsOffline(); }

    static void stopShared();

    // Running requests end as cancelled; then the network thread goes, its sockets with it.
    void stop()
    {
        // The requests are gathered under the lock but cancelled after it is released, because
        // cancel() ends in forget(), which locks the same non-recursive mutex. The strong
        // references keep them alive in between.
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
        ThreadJobs *context;
        {
            QMutexLocker lock(&m_mutex);
            // Clearing both pointers makes runOnNetworkThread() refuse further work, and a second
            // stop() returns at its first check. A later request would start a new thread.
            context = std::exchange(m_context, nullptr);
            thread = std::exchange(m_thread, nullptr);
        }
        // The closes posted above run first; deleting the context takes any socket still open
        // with it.
        context->postAndWait([context] { delete context; });
        // The thread may quit only after the context is gone, since the deletion above needs its
        // event loop to run.
        thread->quit();
        thread->wait();
        delete thread;
        // Lets queued onEnd calls finish, but waits at most five seconds, so a handler that blocks
        // cannot hold this call for longer.
        m_deliveryPool.waitForDone(5000);
    }

private:
    std::shared_ptr<HttpTask> begin(HttpRequest request, HttpStreamHandlers handlers, qsizetype bodyLimit)
    {
        auto lane = makeSerialQueue(QStringLiteral("net.delivery"), m_deliveryPool);
        auto exchange = std::make_shared<Exchange>(*this, std::move(request), std::move(handlers), std::move(lane),
                                                   bodyLimit);
        // Starting, registering and posting happen under one lock, so stop() cannot clear the
        // context between them. The posted job holds the exchange strongly until start() runs;
        // after that the socket's connections do.
        QMutexLocker lock(&m_mutex);
        startLocked();
        m_live.emplace(exchange.get(), exchange);
        m_context->post([exchange, context = m_context] { exchange->start(context); });
        return exchange;
    }

    // The caller holds m_mutex. The thread is made on first use, so a transport that sends nothing
    // costs no thread.
    void startLocked()
    {
        if (m_thread)
            return;
        if (m_stopsWithApplication) {
            if (!QCoreApplication::instance())
                fatalError(QStringLiteral("the HTTP transport needs a QCoreApplication"));
            // Runs while the QCoreApplication is being destroyed, which is earlier than static
            // destruction; by then Qt's sockets and event loops could no longer be shut down in
            // order.
            qAddPostRoutine(&QtHttpTransport::stopShared);
        }
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("net"));
        m_thread->start();
        m_context = new ThreadJobs;
        // Jobs posted to the context run on the network thread, and sockets created there as its
        // children therefore belong to that thread too.
        m_context->moveToThread(m_thread);
    }

    HttpTransportOptions m_options;
    bool m_stopsWithApplication = false;
    QMutex m_mutex;
    QThread *m_thread = nullptr;
    ThreadJobs *m_context = nullptr; // lives on the network thread, parent of the requests' sockets
    QThreadPool m_deliveryPool;
    // Weak references, so the register itself does not keep a finished request in memory; it
    // exists so that stop() can find the running ones.
    std::unordered_map<Exchange *, std::weak_ptr<Exchange>> m_live;
};

QtHttpTransport &sharedQtTransport()
{
    static QtHttpTransport transport({}, true);
    return transport;
}

void QtHttpTransport::stopShared()
{
    sharedQtTransport().stop();
}

QByteArray Exchange::requestBytes(bool absoluteForm, const QNetworkProxy &proxy) const
{
    const QUrl &url = m_request.url;
    QByteArray target;
    if (absoluteForm) {
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A colon in the host means an IPv6 address, which needs brackets to keep it apart from the
    // port: "::1" with port 8080 becomes "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != defaultPort(url))
        host += ':' + QByteArray::number(url.port());

    QByteArray out = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool hasUserAgent = false;
    for (const auto &[name, value] : m_request.headers) {
        const QByteArray key = lowered(name);
        // The framing and the connection are ours to decide, and bodies are read as sent.
        if (key == "host" || key == "content-length" || key == "transfer-encoding" || key == "connection"
            || key == "accept-encoding")
            continue;
        hasUserAgent = hasUserAgent || key == "user-agent";
        out += name + ": " + value + "\r\n";
    }
    if (!hasUserAgent)
        out += "User-Agent: Varnolt\r\n";
    out += "Accept-Encoding: identity\r\n";
    // Needed only when this code speaks to the proxy itself. For a tunnel the socket was given the
    // proxy with its credentials and deals with it alone.
    if (absoluteForm && !proxy.user().isEmpty())
        out += "Proxy-Authorization: Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
    const QByteArray method = m_request.method.toUpper();
    // An empty POST, PUT or PATCH still says "Content-Length: 0", so the server knows that no body
    // follows. An empty GET sends no length.
    if (!m_request.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
        out += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    // One connection per request: a cancelled request closes its own connection and no other.
    out += "Connection: close\r\n\r\n";
    out += m_request.body;
    return out;
}

// Runs on the network thread. Every check that can refuse the request comes before a socket
// exists, so those paths call end() alone and have no connection to close.
void Exchange::start(QObject *context)
{
    {
        QMutexLocker lock(&m_mutex);
        // Cancelled before its turn came. A cancel() arriving after this check is covered as well:
        // it posts closeConnection(), which runs on this thread once start() has returned.
        if (m_ended)
            return;
    }
    const QUrl &url = m_request.url;
    const bool https = url.scheme() == QLatin1String("https");
    if ((!https && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        end(HttpFailure{urlerror::unsupportedURL, QStringLiteral("The address %1 is not supported.").arg(url.toString())});
        return;
    }
    if (!isHeaderSafe(m_request.method) || m_request.method.contains(' ')) {
        end(HttpFailure{urlerror::unknown, QStringLiteral("The request method is not valid.")});
        return;
    }
    for (const auto &[name, value] : m_request.headers) {
        // A colon in a name would shift the border between name and value.
        if (!isHeaderSafe(name) || !isHeaderSafe(value) || name.contains(':')) {
            end(HttpFailure{urlerror::unknown, QStringLiteral("The request header %1 is not valid.").arg(QString::fromLatin1(name))});
            return;
        }
    }

    // Plain HTTP through an HTTP proxy is asked of the proxy itself; everything else tunnels.
    const QNetworkProxy proxy = proxyFor(url);
    const bool absoluteForm = !https && proxy.type() == QNetworkProxy::HttpProxy;
    QSslSocket *tls = nullptr;
    if (https) {
        tls = new QSslSocket(context);
        tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket = tls;
    } else {
        m_socket = new QTcpSocket(context);
    }
    // In absolute form the socket connects to the proxy as if it were the server, so its own proxy
    // setting has to be off; otherwise it would try to go through a proxy to reach the proxy.
    m_socket->setProxy(absoluteForm ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    m_idle = new QTimer(m_socket);
    m_idle->setSingleShot(true);
    // The count is used as milliseconds and raised to at least 1, so a timeout of zero or less
    // fails almost at once instead of giving the timer an invalid interval.
    m_idle->setInterval(int(qMax<qint64>(1, m_request.idleTimeout.count())));

    // The connections below hold this reference, which keeps the request running even if the
    // caller drops its HttpTask. release() breaks the cycle by disconnecting and deleting the
    // socket.
    auto self = shared_from_this();
    const QByteArray bytes = requestBytes(absoluteForm, proxy);
    auto write = [self, bytes] {
        self->m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        self->m_socket->write(bytes);
        self->touch();
    };
    QObject::connect(m_idle, &QTimer::timeout, m_socket, [self] {
        self->fail({urlerror::timedOut, QStringLiteral("The request to %1 timed out.").arg(hostAndPort(self->m_request.url))});
    });
    QObject::connect(m_socket, &QIODevice::readyRead, m_socket, [self] { self->readSocket(); });
    QObject::connect(m_socket, &QIODevice::bytesWritten, m_socket, [self] { self->touch(); });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_socket,
                     [self](QAbstractSocket::SocketError error) { self->socketError(error); });
    QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket, [self] { self->connectionClosed(); });
    if (tls) {
        // TLS errors are never ignored: the handshake then fails and so does the request.
        QObject::connect(tls, &QSslSocket::sslErrors, tls, [self](const QList<QSslError> &errors) {
            QStringList texts;
            for (const QSslError &error : errors)
                texts.append(error.errorString());
            self->m_tlsErrors = texts.join(QStringLiteral("; "));
        });
        // For https the request is written after the handshake, not on connected, so nothing of it
        // leaves unencrypted.
        QObject::connect(tls, &QSslSocket::encrypted, tls, write);
        tls->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        QObject::connect(m_socket, &QAbstractSocket::connected, m_socket, write);
        if (absoluteForm)
            m_socket->connectToHost(proxy.hostName(), proxy.port());
        else
            m_socket->connectToHost(url.host(), quint16(url.port(80)));
    }
    // Starts the clock before the first byte, so name lookup, connecting and the handshake are
    // under the same timeout.
    touch();
}

// Starting a running single-shot timer restarts it, so the timeout measures silence and not total
// duration. Reads and completed writes both count as progress, and a slow but steady transfer can
// go on indefinitely.
void Exchange::touch()
{
    if (m_idle && m_stage != Stage::done)
        m_idle->start();
}

void Exchange::readSocket()
{
    if (!m_socket || m_stage == Stage::done)
        return;
    m_in.append(m_socket->readAll());
    touch();
    parse();
}

// Gives the next line without its "\n" or "\r\n", or false if no full line is there yet. The
// search resumes at m_scanned, so a long line arriving in pieces is not searched from its start
// each time. With "HTTP/1.1 200 OK\r\nA" the first call finds the line end at 16 and sets m_pos to
// 17; the second finds none and sets m_scanned to 18.
bool Exchange::takeLine(QByteArray &line)
{
    const qsizetype at = m_in.indexOf('\n', qMax(m_pos, m_scanned));
    if (at < 0) {
        m_scanned = m_in.size();
        return false;
    }
    line = m_in.sliced(m_pos, at - m_pos);
    if (line.endsWith('\r'))
        line.chop(1);
    m_pos = at + 1;
    return true;
}

// Takes what is buffered, up to `most`. The result points into m_in and holds only until that
// buffer changes, so callers copy it at once.
QByteArrayView Exchange::takeBytes(qint64 most)
{
    const qsizetype take = qsizetype(qMin<qint64>(m_in.size() - m_pos, most));
    const QByteArrayView bytes = QByteArrayView(m_in).sliced(m_pos, take);
    m_pos += take;
    return bytes;
}

void Exchange::parse()
{
    parseBuffered();
    // Consumed bytes go once per read, not once per line, so many small chunks stay linear.
    m_in.remove(0, m_pos);
    // Both offsets move with the removed bytes. If 17 of 18 bytes were consumed and all were
    // searched, one byte is left and m_scanned becomes 1.
    m_scanned = qMax<qsizetype>(0, m_scanned - m_pos);
    m_pos = 0;
}

// Runs until the input is used up or the request ends. Each round first fetches a line if the
// stage needs one, then acts on the stage. Chunk data collects in `block`, so
// "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n" arriving in one read gives a single onData with "abcde".
void Exchange::parseBuffered()
{
    QByteArray block;
    while (m_stage != Stage::done) {
        QByteArray line;
        switch (m_stage) {
        case Stage::statusLine:
        case Stage::headers:
        case Stage::chunkSize:
        case Stage::chunkDataEnd:
        case Stage::trailers: {
            const qsizetype before = m_pos;
            if (!takeLine(line)) {
                // Bounds a line that never ends, chunk size lines included; without this the
                // buffer could grow for as long as the server sends.
                if (m_in.size() - m_pos > kMaxHeadSize)
                    return fail(badResponse(m_request.url, QStringLiteral("a line is too long")));
                // The input ends inside a line, but chunks completed earlier in this read are
                // handed on now instead of waiting for more data.
                deliverBody(block);
                return;
            }
            if (m_stage == Stage::statusLine || m_stage == Stage::headers || m_stage == Stage::trailers) {
                m_headSize += m_pos - before;
                if (m_headSize > kMaxHeadSize)
                    return fail(badResponse(m_request.url, QStringLiteral("the head is too long")));
            }
            break;
        }
        default:
            break;
        }

        switch (m_stage) {
        case Stage::statusLine: {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            // value(1) is empty when the line has no second word, and the conversion then fails,
            // so a short line needs no check of its own. The reason phrase is not used.
            const int status = parts.value(1).toInt(&ok);
            if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
                return fail(badResponse(m_request.url, QStringLiteral("no status line")));
            // Drops the headers of a preceding interim answer, which must not mix with those of
            // the final one.
            m_head = {};
            m_head.statusCode = status;
            m_stage = Stage::headers;
            break;
        }
        case Stage::headers:
            if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                // Splits at the first colon, so a value may contain others. A line without a
                // colon, or starting with one, is skipped.
                if (colon > 0)
                    m_head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                break;
            }
            // False means that the request has already ended, by failure or because the answer has
            // no body.
            if (!headComplete())
                return;
            break;
        case Stage::body: {
            // Without a length everything buffered is taken. With one, bytes beyond the announced
            // length are left unread in the buffer.
            const QByteArrayView bytes = takeBytes(m_framing == Framing::contentLength ? m_remaining : m_in.size());
            block.append(bytes);
            if (m_framing == Framing::contentLength) {
                m_remaining -= bytes.size();
                if (m_remaining == 0) {
                    deliverBody(block);
                    // Harmless if deliverBody() has just failed on the size limit: end() keeps the
                    // first outcome, and the connection is already released.
                    complete();
                    return;
                }
            }
            deliverBody(block);
            return;
        }
        case Stage::chunkSize: {
            QByteArray size = line;
            // Extensions after the semicolon are ignored: "1A;name=x" is read as hexadecimal 1A, a
            // chunk of 26 bytes. A size too large for 64 bits fails the conversion.
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                size.truncate(semicolon);
            size = size.trimmed();
            bool ok = false;
            const qint64 length = size.toLongLong(&ok, 16);
            if (!ok || length < 0 || size.isEmpty())
                return fail(badResponse(m_request.url, QStringLiteral("a chunk size is not valid")));
            m_remaining = length;
            m_stage = length == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            const QByteArrayView bytes = takeBytes(m_remaining);
            block.append(bytes);
            m_remaining -= bytes.size();
            if (m_remaining > 0) {
                deliverBody(block);
                return;
            }
            m_stage = Stage::chunkDataEnd;
            break;
        }
        case Stage::chunkDataEnd:
            // The chunk's data must be followed directly by a line end. Anything else means that
            // size and data disagree, and the next size could no longer be found.
            if (!line.isEmpty())
                return fail(badResponse(m_request.url, QStringLiteral("a chunk does not end where its size says")));
            m_stage = Stage::chunkSize;
            break;
        case Stage::trailers:
            // Trailer fields are read past and not passed on; the empty line after them ends the
            // answer.
            if (line.isEmpty()) {
                deliverBody(block);
                complete();
                return;
            }
            break;
        case Stage::done:
            break;
        }
        if (m_stage == Stage::done)
            return;
    }
}

// Chooses how the body ends, then reports the head. The order matters: a status or method without
// a body comes first, and chunked coding wins over a Content-Length. Returns true while there is
// more to parse.
bool Exchange::headComplete()
{
    // An interim answer ("100 Continue") is followed by the real one.
    if (m_head.statusCode < 200 && m_head.statusCode != 101) {
        m_stage = Stage::statusLine;
        return true;
    }
    const QByteArray coding = lowered(m_head.header("Transfer-Encoding"));
    const QByteArray lengthText = m_head.header("Content-Length").trimmed();
    // Such answers may carry a Content-Length for a body that is not sent; waiting for it would
    // end in a timeout or a lost connection.
    const bool noBody = m_request.method.toUpper() == "HEAD" || m_head.statusCode == 204 || m_head.statusCode == 304;
    if (noBody) {
        m_framing = Framing::none;
    } else if (!coding.isEmpty() && coding != "identity") {
        if (!coding.trimmed().endsWith("chunked")) {
            fail(badResponse(m_request.url, QStringLiteral("the transfer coding %1 is not supported").arg(QString::fromLatin1(coding))));
            return false;
        }
        m_framing = Framing::chunked;
    } else if (!lengthText.isEmpty()) {
        bool ok = false;
        m_remaining = lengthText.toLongLong(&ok);
        if (!ok || m_remaining < 0) {
            fail(badResponse(m_request.url, QStringLiteral("the Content-Length is not valid")));
            return false;
        }
        // Refuses a body announced as too large before onResponse or any data is delivered. Bodies
        // without a length are measured in deliverBody() as they arrive.
        if (m_bodyLimit >= 0 && m_remaining > m_bodyLimit) {
            fail({urlerror::dataLengthExceedsMaximum,
                  QStringLiteral("The answer of %1 exceeds %2 MiB.").arg(hostAndPort(m_request.url)).arg(m_bodyLimit / (1024 * 1024))});
            return false;
        }
        m_framing = m_remaining == 0 ? Framing::none : Framing::contentLength;
    } else {
        // Neither length nor chunks: the body ends when the server closes the connection.
        m_framing = Framing::closeDelimited;
    }
    // The head is copied into the job, because m_head belongs to the network thread and the
    // handler runs on the lane.
    deliver([head = m_head](HttpStreamHandlers &handlers) {
        if (handlers.onResponse)
            handlers.onResponse(head);
    });
    if (m_framing == Framing::none) {
        complete();
        return false;
    }
    m_stage = m_framing == Framing::chunked ? Stage::chunkSize : Stage::body;
    return true;
}

void Exchange::deliverBody(QByteArray &block)
{
    if (block.isEmpty())
        return;
    m_received += block.size();
    // The block that crosses the limit is not delivered; blocks before it may already have been.
    if (m_bodyLimit >= 0 && m_received > m_bodyLimit) {
        fail({urlerror::dataLengthExceedsMaximum,
              QStringLiteral("The answer of %1 exceeds %2 MiB.").arg(hostAndPort(m_request.url)).arg(m_bodyLimit / (1024 * 1024))});
        return;
    }
    deliver([block = std::exchange(block, {})](HttpStreamHandlers &handlers) mutable {
        if (handlers.onData)
            handlers.onData(std::move(block));
    });
}

// The stage is set first, so later socket signals find the request finished. If cancel() got to
// end() before this, the caller sees the cancellation although the answer was whole.
void Exchange::complete()
{
    m_stage = Stage::done;
    end(std::nullopt);
    closeConnection();
}

// The first failure counts. A socket often reports an error and then its disconnection, and the
// second report stops at this check.
void Exchange::fail(HttpFailure failure)
{
    if (m_stage == Stage::done)
        return;
    m_stage = Stage::done;
    end(std::move(failure));
    closeConnection();
}

void Exchange::socketError(QAbstractSocket::SocketError error)
{
    // Qt reports a close by the server as an error, yet for a close-delimited body it is the
    // normal end, so connectionClosed() judges it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return connectionClosed();
    fail(failureOf(error));
}

// The end of a body is decided here and in the parser: only a close-delimited body may end
// with the connection; any other body, or an answer without its head, was cut.
void Exchange::connectionClosed()
{
    if (!m_socket || m_stage == Stage::done)
        return;
    // Bytes that arrived just before the close may still sit in the socket; they are parsed first
    // and may complete the answer.
    if (m_socket->bytesAvailable() > 0)
        readSocket();
    if (m_stage == Stage::done)
        return;
    if (m_stage == Stage::body && m_framing == Framing::closeDelimited)
        return complete();
    fail(connectionLost(m_request.url));
}

// Turns the socket's error into a transport code and a text. A failed lookup or network error is
// reported as offline only if the system says so. It must run before release(), while the socket
// can still give its error text.
HttpFailure Exchange::failureOf(QAbstractSocket::SocketError error) const
{
    const QUrl &url = m_request.url;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return {urlerror::cannotConnectToHost, QStringLiteral("Could not connect to the server %1.").arg(hostAndPort(url))};
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        if (m_transport.systemReportsOffline())
            return {urlerror::notConnectedToInternet, QStringLiteral("The Internet connection appears to be offline.")};
        return {urlerror::cannotFindHost, QStringLiteral("A server with the name %1 could not be found.").arg(url.host())};
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return {urlerror::timedOut, QStringLiteral("The request to %1 timed out.").arg(hostAndPort(url))};
    case QAbstractSocket::NetworkError:
        if (m_transport.systemReportsOffline())
            return {urlerror::notConnectedToInternet, QStringLiteral("The Internet connection appears to be offline.")};
        return connectionLost(url);
    case QAbstractSocket::ProxyConnectionClosedError:
        return connectionLost(url);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return {urlerror::secureConnectionFailed,
                QStringLiteral("A secure connection to %1 could not be made: %2")
                    .arg(hostAndPort(url), m_tlsErrors.isEmpty() && m_socket ? m_socket->errorString() : m_tlsErrors)};
    default:
        return {urlerror::unknown, m_socket ? m_socket->errorString() : QStringLiteral("The request failed.")};
    }
}

// The check and the post share one lock, so a job goes in before the end or not at all. Jobs
// already queued are not withdrawn by a cancel: an onData may still run after cancel() returns,
// but ahead of onEnd.
void Exchange::deliver(std::function<void(HttpStreamHandlers &)> job)
{
    QMutexLocker lock(&m_mutex);
    if (m_ended)
        return;
    m_lane->post([self = shared_from_this(), job = std::move(job)] { job(self->m_handlers); });
}

// The single way out for each request; later calls return without effect. Moving the handlers out
// on the lane keeps them untouched by any other thread, and onEnd is the last to run.
void Exchange::end(std::optional<HttpFailure> failure)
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
    // Called after m_mutex is released, so the request's lock and the transport's are not held
    // together here.
    m_transport.forget(this);
}

// Can be called from any thread and more than once. It reports the end straight away and leaves
// the socket to the network thread, so onEnd does not wait for the connection to close.
void Exchange::cancel()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_ended)
            return;
    }
    end(cancelledFailure());
    m_transport.runOnNetworkThread([self = shared_from_this()] { self->closeConnection(); });
}

void Exchange::closeConnection()
{
    m_stage = Stage::done;
    release();
}

// Does nothing on a second call, since m_socket is already null. The signals are cut before
// abort(), which would otherwise announce a disconnection, and deleteLater() is used because this
// often runs inside one of the socket's own signals.
void Exchange::release()
{
    if (auto *socket = std::exchange(m_socket, nullptr)) {
        socket->disconnect();
        if (m_idle)
            m_idle->stop();
        m_idle = nullptr; // a child of the socket
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace

// Each call gives a separate transport with its own thread and pool. The caller owns it, and
// destroying it cancels what is still running.
std::unique_ptr<HttpTransport> makeHttpTransport(HttpTransportOptions options)
{
    return std::make_unique<QtHttpTransport>(std::move(options));
}

// One instance for the process, made on first use with default options and stopped together with
// the application.
HttpTransport &sharedHttpTransport()
{
    return sharedQtTransport();
}

} // namespace varnolt::net
