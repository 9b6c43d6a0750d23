#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnolt::test {

using FakeHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// How the fake server answers one route. The head is written at once; the body follows in
/// pieces cut at `splitAt`, each written after `pauseMs`.
struct FakeHttpScript {
    enum class Framing {
        contentLength,  ///< "Content-Length" of the whole body
        chunked,        ///< "Transfer-Encoding: chunked", one chunk per piece
        closeDelimited, ///< neither: the body ends when the server closes the connection
    };

    int status = 200;
    FakeHeaders headers;
    QByteArray body;
    Framing framing = Framing::contentLength;
    QList<qsizetype> splitAt; ///< body offsets at which a write ends (any order; out of range ignored)
    int pauseMs = 0;          ///< pause before each piece of the body
    /// Reset the connection a moment after this many body bytes, leaving the framing unfinished
    /// (a chunked body stops inside its chunk).
    std::optional<qsizetype> cutAt;
    /// After the pieces, neither end a chunked or close-delimited body nor close: the
    /// connection stays open, answering nothing more, until the client closes it.
    bool holdOpen = false;
    bool neverAnswer = false; ///< read the request and write nothing, ever

    /// A JSON answer with Content-Length.
    static FakeHttpScript json(int status, QByteArray body);
    /// A "text/event-stream" answer, chunked.
    static FakeHttpScript eventStream(QByteArray body, int status = 200);
};

/// One request as the server read it.
struct FakeHttpRequest {
    QByteArray method;
    QString path;  ///< decoded path, without the query
    QString query; ///< the query text after "?", as sent
    FakeHeaders headers; ///< values as sent after the colon and its blanks
    QByteArray body;

    /// The first value of header `name` (any case); nothing when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

/// A scriptable HTTP/1.1 server on 127.0.0.1 at an ephemeral port, serving on a thread of its
/// own so a test may block while it answers. Routes are matched by method and path; an
/// unknown route gets 404. Every request is recorded. Connections are kept alive between
/// requests unless a script ends them. With `Tls::selfSigned` it speaks HTTPS with a
/// certificate made for the run, which a verifying client must refuse.
class FakeHttpServer {
public:
    enum class Tls { off, selfSigned };

    explicit FakeHttpServer(Tls tls = Tls::off);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    /// Answers `method` `path` with `script` from now on, replacing an earlier script.
    void route(const QByteArray &method, const QString &path, FakeHttpScript script);
    /// Chooses the script of each request to `method` `path` from the request itself; called on
    /// the server's thread, one request at a time.
    using Responder = std::function<FakeHttpScript(const FakeHttpRequest &request)>;
    void route(const QByteArray &method, const QString &path, Responder responder);

    quint16 port() const;
    /// "http://127.0.0.1:<port>" (or https) followed by `path`.
    QUrl url(const QString &path = {}) const;

    /// The requests read so far, in order.
    QList<FakeHttpRequest> requests() const;
    /// Blocks until `count` requests were read; false after `timeoutMs`.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    /// Connections that were closed, by either side, so far.
    int closedConnections() const;
    /// Blocks until `count` connections were closed; false after `timeoutMs`.
    bool waitForClosedConnections(int count, int timeoutMs = 5000) const;

    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace varnolt::test
