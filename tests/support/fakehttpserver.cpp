/*
 * Runs a small scriptable HTTP/1.1 server, optionally over TLS, on a thread of its own. Bytes from
 * a socket collect in a buffer until a full request is there; the request is recorded, matched by
 * method and path to a script or responder, and answered in pieces that can be paused, cut short
 * or left hanging. Tests set routes and read records from their own thread, so those share one
 * mutex, and a condition variable wakes them when a request arrives or a connection closes.
 * Sockets are touched only on the server thread, which is why setup and teardown are posted to it.
 */
#include "support/fakehttpserver.h"

#include "platform/runtime/threadjobs.h"
#include "support/handover.h"

#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace varnolt::test {

FakeHttpScript FakeHttpScript::json(int status, QByteArray body)
{
    FakeHttpScript script;
    script.status = status;
    script.headers = {{"Content-Type", "application/json"}};
    script.body = std::move(body);
    return script;
}

FakeHttpScript FakeHttpScript::eventStream(QByteArray body, int status)
{
    FakeHttpScript script;
    script.status = status;
    script.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    script.body = std::move(body);
    // Chunked framing announces no total length, so the client learns the end of the stream only
    // from the closing zero chunk.
    script.framing = Framing::chunked;
    return script;
}

// The first match wins when a header is repeated. An absent header gives nullopt, while one sent
// without a value gives an empty array.
std::optional<QByteArray> FakeHttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

namespace {

// A key and a certificate for 127.0.0.1 made with OpenSSL for this run, as PEM.
std::pair<QByteArray, QByteArray> makeSelfSignedCertificate()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from an hour ago until 24 hours from now, so a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    // Using the subject as issuer is what makes the certificate self-signed; the name is copied,
    // so `name` still belongs to the certificate.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients check an IP address against the subject alternative names, so the common name alone
    // would not make the host match.
    if (X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(certificate, san, -1);
        // X509_add_ext stores a copy, so this one still has to be freed here.
        X509_EXTENSION_free(san);
    }
    // Signed last, because the signature covers every field set above; a later change would
    // invalidate it.
    X509_sign(certificate, key, EVP_sha256());

    auto toPem = [](auto write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        // `data` points into memory owned by the BIO, so the bytes are copied into `pem` before
        // the BIO is freed.
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, size);
        BIO_free(bio);
        return pem;
    };
    QByteArray keyPem = toPem([&](BIO *bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    QByteArray certificatePem = toPem([&](BIO *bio) { PEM_write_bio_X509(bio, certificate); });
    // The certificate holds its own reference to the key, so both are released separately.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return {keyPem, certificatePem};
}

QByteArray reasonPhrase(int status)
{
    static const QMap<int, QByteArray> phrases{{200, "OK"},
                                               {400, "Bad Request"},
                                               {401, "Unauthorized"},
                                               {404, "Not Found"},
                                               {429, "Too Many Requests"},
                                               {500, "Internal Server Error"},
                                               {502, "Bad Gateway"},
                                               {503, "Service Unavailable"}};
    // A status outside the table still needs some phrase on the status line, so it gets "Status".
    return phrases.value(status, "Status");
}

} // namespace

// The listening server and all the connection state, living on `m_thread`. Routes, responders,
// recorded requests and the closed count are shared with the test's thread under `m_mutex`; the
// buffers and sockets are not locked, so they must be used on the server thread alone.
class FakeHttpServer::Private : public QTcpServer {
public:
    explicit Private(Tls tls) : m_tls(tls) {}

    // Everything below runs on the server thread, except the guarded records.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket;
        if (m_tls == Tls::selfSigned) {
            // Parented to the server so that the destructor can find and delete the sockets still
            // open.
            auto *tlsSocket = new QSslSocket(this);
            tlsSocket->setSocketDescriptor(descriptor);
            tlsSocket->setLocalCertificate(m_certificate);
            tlsSocket->setPrivateKey(m_key);
            // Certificate and key have to be set before the handshake starts. From then on
            // readyRead delivers decrypted bytes, so both socket kinds share the handlers below.
            tlsSocket->startServerEncryption();
            socket = tlsSocket;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        // Turns off the coalescing of small writes, which could otherwise merge the separate
        // pieces of a body.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Answering may close the socket, and its buffer with it, so work on a copy.
            QByteArray buffer = m_buffers.take(socket) + socket->readAll();
            readRequests(socket, buffer);
            // An incomplete request waits here for the next readyRead. If answering closed the
            // socket, its disconnected handler has already run, and inserting now would leave an
            // entry under a dead pointer.
            if (socket->state() == QAbstractSocket::ConnectedState && !buffer.isEmpty())
                m_buffers.insert(socket, buffer);
        });
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_buffers.remove(socket);
            // Deletion is deferred because the socket is still emitting this signal.
            socket->deleteLater();
            std::lock_guard lock(m_mutex);
            ++m_closed;
            m_changed.notify_all();
        });
    }

    // Takes as many complete requests as `buffer` holds, removing each one, and leaves an
    // incomplete rest for the caller to keep. Several requests may arrive in one read, hence the
    // loop.
    void readRequests(QTcpSocket *socket, QByteArray &buffer)
    {
        // Sockets whose script ended the exchange read nothing more.
        if (socket->property("done").toBool()) {
            buffer.clear();
            return;
        }
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            FakeHttpRequest request;
            const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
            // QList::value gives an empty array for a missing part, so a short request line yields
            // an empty method or path instead of an out-of-range access.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            const QByteArray target = requestLine.value(1);
            const qsizetype question = target.indexOf('?');
            // The path is decoded but the query stays as sent: "/a%20b?x=%20" gives path "/a b"
            // and query "x=%20".
            request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
            request.query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Values are kept as sent after the colon's blanks, trailing blanks included,
                // so a test can see exactly what a client wrote.
                QByteArray line = lines[i];
                if (line.endsWith('\r'))
                    line.chop(1);
                const qsizetype colon = line.indexOf(':');
                // Skips lines with no colon or with an empty name.
                if (colon <= 0)
                    continue;
                QByteArray value = line.mid(colon + 1);
                while (value.startsWith(' ') || value.startsWith('\t'))
                    value.remove(0, 1);
                request.headers.append({line.left(colon).trimmed(), value});
                if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                    contentLength = line.mid(colon + 1).trimmed().toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n". With the head ending at 60 and a length of 20,
            // 84 bytes are needed. Until then the buffer is untouched, and the head is parsed
            // afresh on the next read.
            if (buffer.size() < headEnd + 4 + contentLength)
                return;
            request.body = buffer.mid(headEnd + 4, contentLength);
            buffer.remove(0, headEnd + 4 + contentLength);

            FakeHttpScript script;
            Responder responder;
            {
                // Recording and route lookup happen under one lock. The request is visible to
                // waiting tests before its answer is written, so a wake-up from waitForRequests
                // does not mean that the client has been answered.
                std::lock_guard lock(m_mutex);
                m_requests.append(request);
                m_changed.notify_all();
                const auto found = m_routes.constFind({request.method, request.path});
                script = found != m_routes.cend() ? *found : FakeHttpScript::json(404, R"({"error":"no route"})");
                responder = m_responders.value({request.method, request.path});
            }
            // Called without the lock, so a responder may read the records or change routes
            // without deadlocking. When both exist for a key, the responder's script replaces the
            // fixed one.
            if (responder)
                script = responder(request);
            if (!answer(socket, script)) {
                // The mark makes later reads on this socket drop their bytes, so nothing sent
                // after a held, cut or unanswered exchange is recorded.
                socket->setProperty("done", true);
                buffer.clear();
                return;
            }
        }
    }

    // Writes the script's answer; false when the connection takes no further request.
    bool answer(QTcpSocket *socket, const FakeHttpScript &script)
    {
        // Nothing is written and the socket stays open, so the client waits until it gives up.
        if (script.neverAnswer)
            return false;
        using Framing = FakeHttpScript::Framing;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(script.status) + ' ' + reasonPhrase(script.status) + "\r\n";
        for (const auto &[name, value] : script.headers)
            head += name + ": " + value + "\r\n";
        switch (script.framing) {
        case Framing::contentLength:
            // The full body size is announced even when the script cuts the body, which lets the
            // client notice that bytes are missing.
            head += "Content-Length: " + QByteArray::number(script.body.size()) + "\r\n";
            break;
        case Framing::chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case Framing::closeDelimited:
            head += "Connection: close\r\n";
            break;
        }
        head += "\r\n";

        const QByteArray &body = script.body;
        QList<qsizetype> cuts;
        // Turns split points into piece ends. For a body of 10 and splits {7, 3, 3, 12}, 12 is
        // dropped, sorting and deduplicating leave 3 and 7, and the body size is added: the pieces
        // are 0-3, 3-7 and 7-10.
        for (qsizetype at : script.splitAt) {
            if (at > 0 && at < body.size())
                cuts.append(at);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        cuts.append(body.size());

        // A cut stops the body after `cutAt` bytes of content; in chunked framing it lands
        // inside the chunk that holds that byte, as when a server dies mid-write.
        const bool cut = script.cutAt.has_value();
        QList<QByteArray> pieces;
        qsizetype from = 0;
        for (qsizetype to : cuts) {
            QByteArray piece = body.mid(from, to - from);
            const qsizetype pieceStart = from;
            from = to;
            // An empty body gives one empty piece. Written as a chunk it would have size zero,
            // which marks the end of a chunked body.
            if (piece.isEmpty())
                continue;
            // How much of this piece survives the cut. With pieces ending at 3, 7 and 10 and a cut
            // at 5, the first keeps all 3 bytes and the second keeps 5 - 3 = 2 of its 4.
            const qsizetype keep = cut ? qBound<qsizetype>(0, *script.cutAt - pieceStart, piece.size()) : piece.size();
            // The hexadecimal size names the whole piece even when only part follows. For "defg"
            // with 2 bytes kept, "4\r\nde" goes out without the closing line break, so the client
            // sees an unfinished chunk.
            if (script.framing == Framing::chunked)
                piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece.left(keep) + (keep == piece.size() ? "\r\n" : "");
            else
                piece = piece.left(keep);
            pieces.append(piece);
            // Compared with the original length, since `piece` may now include its chunk framing.
            if (keep < to - pieceStart)
                break;
        }
        QByteArray tail;
        // The zero chunk tells the client that the body is complete, so it is left out when the
        // body is cut or the stream is held open.
        if (script.framing == Framing::chunked && !cut && !script.holdOpen)
            tail = "0\r\n\r\n";
        // Closing is how a close-delimited body ends; holding it open therefore leaves the client
        // waiting for more.
        const bool closeAfter = cut || (script.framing == Framing::closeDelimited && !script.holdOpen);

        socket->write(head);
        // Flushed before the body, so a client can see the status and headers while a paused body
        // is still to come.
        socket->flush();
        writePieces(socket, std::move(pieces), script.pauseMs, std::move(tail), closeAfter, cut);
        return !closeAfter && !script.holdOpen;
    }

    // Progress of one answer, shared by the timer callbacks that outlive the call which started
    // it.
    struct Writing {
        QList<QByteArray> pieces;
        qsizetype next = 0;
        int pauseMs = 0;
        QByteArray tail;
        bool closeAfter = false;
        bool cut = false;
    };

    void writePieces(QTcpSocket *socket, QList<QByteArray> pieces, int pauseMs, QByteArray tail, bool closeAfter, bool cut)
    {
        auto writing = std::make_shared<Writing>(Writing{std::move(pieces), 0, pauseMs, std::move(tail), closeAfter, cut});
        writeNext(socket, writing);
    }

    // Without a pause every piece goes out now; with one, a timer writes the next.
    void writeNext(QTcpSocket *socket, const std::shared_ptr<Writing> &writing)
    {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (writing->next < writing->pieces.size()) {
            if (writing->pauseMs > 0) {
                // The socket is the timer's context object, so deleting the socket also cancels
                // the pending write. A pause comes before every piece, the first included.
                QTimer::singleShot(writing->pauseMs, socket, [this, socket, writing] {
                    if (socket->state() != QAbstractSocket::ConnectedState)
                        return;
                    socket->write(writing->pieces[writing->next++]);
                    socket->flush();
                    writeNext(socket, writing);
                });
                return;
            }
            socket->write(writing->pieces[writing->next++]);
        }
        // Reached only after the last piece, with no further pause, so the closing chunk follows
        // the content directly.
        if (!writing->tail.isEmpty())
            socket->write(writing->tail);
        socket->flush();
        if (!writing->closeAfter)
            return;
        // A cut resets the connection a moment after its last bytes, as a server that dies
        // mid-write. (Qt 6.4 can take a plain close after a partial chunk for a normal end.)
        if (writing->cut)
            QTimer::singleShot(50, socket, [socket] { socket->abort(); });
        else
            socket->disconnectFromHost();
    }

    Tls m_tls;
    QSslCertificate m_certificate;
    QSslKey m_key;

    // Ours, not Qt's: a Qt wait releases its mutex inside Qt, where the thread sanitizer cannot see it.
    mutable std::mutex m_mutex;
    // Signals both new requests and closed connections. Waiters with different conditions share
    // it, so changes use notify_all.
    mutable std::condition_variable m_changed;
    QMap<std::pair<QByteArray, QString>, FakeHttpScript> m_routes;
    QMap<std::pair<QByteArray, QString>, Responder> m_responders;
    QList<FakeHttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers; // server thread only
    int m_closed = 0;
    // Written once on the server thread before the constructor returns, so later reads take no
    // lock.
    quint16 m_port = 0;
    QThread m_thread;
    ThreadJobs *m_jobs = new ThreadJobs(this); // runs the main thread's calls on the server thread
};

FakeHttpServer::FakeHttpServer(Tls tls) : d(std::make_unique<Private>(tls))
{
    if (tls == Tls::selfSigned) {
        // Key and certificate are in place before listening starts, since the first connection may
        // need them at once.
        const auto [keyPem, certificatePem] = makeSelfSignedCertificate();
        d->m_key = QSslKey(keyPem, QSsl::Ec);
        d->m_certificate = QSslCertificate(certificatePem);
    }
    d->m_thread.setObjectName(QStringLiteral("fakehttpserver"));
    d->m_thread.start();
    d->moveToThread(&d->m_thread);
    // Listening has to start on the thread that will handle the socket events. Port 0 lets the
    // system choose a free port, which is read back for url(). Waiting here means the port is
    // known once construction ends.
    d->m_jobs->postAndWait([this] {
        d->listen(QHostAddress::LocalHost, 0);
        d->m_port = d->serverPort();
    });
}

FakeHttpServer::~FakeHttpServer()
{
    // Sockets are children of the server; they go on its own thread.
    d->m_jobs->postAndWait([this] {
        d->close();
        for (QTcpSocket *socket : d->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
            // Disconnecting the signals first keeps the disconnected handler from running during
            // deletion, where it would schedule a second deletion and raise the closed count.
            socket->disconnect();
            delete socket;
        }
        d->m_buffers.clear();
        // Only an object's current thread may move it away. Left without a thread, the server can
        // be destroyed by the caller once the server thread has ended.
        d->moveToThread(nullptr);
    });
    d->m_thread.quit();
    // The QThread is a member of the private object and must have finished before that object is
    // destroyed.
    d->m_thread.wait();
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, FakeHttpScript script)
{
    std::lock_guard lock(d->m_mutex);
    // A responder takes precedence over a script, so an older one for the same key has to go for
    // this script to be used.
    d->m_responders.remove({method, path});
    d->m_routes.insert({method, path}, std::move(script));
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, Responder responder)
{
    std::lock_guard lock(d->m_mutex);
    d->m_responders.insert({method, path}, std::move(responder));
}

quint16 FakeHttpServer::port() const
{
    return d->m_port;
}

QUrl FakeHttpServer::url(const QString &path) const
{
    const QString scheme = d->m_tls == Tls::selfSigned ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(d->m_port).arg(path));
}

QList<FakeHttpRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(d->m_mutex);
    return ownCopy(d->m_requests);
}

// Counts from the server's start, not from the call, so it returns at once when enough requests
// are already recorded. The wait releases the mutex so the server thread can add more; false means
// the time ran out first.
bool FakeHttpServer::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(d->m_mutex);
    return d->m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return d->m_requests.size() >= count; });
}

// Counts connections closed by either side, since both end in the socket's disconnected signal.
int FakeHttpServer::closedConnections() const
{
    std::lock_guard lock(d->m_mutex);
    return d->m_closed;
}

bool FakeHttpServer::waitForClosedConnections(int count, int timeoutMs) const
{
    std::unique_lock lock(d->m_mutex);
    return d->m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->m_closed >= count; });
}

} // namespace varnolt::test
