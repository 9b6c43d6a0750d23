#include "platform/desktop/singleinstance.h"

#include "platform/fs/socketfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace varnolt {

namespace {

const QString kReopen = QStringLiteral("reopen");
const QString kUrlPrefix = QStringLiteral("url ");

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name))
{
    // The socket file itself is made readable and writable by the user only.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance()
{
    // The server deletes its sockets once this object's fields are gone: nothing may call back.
    for (QLocalSocket *socket : std::as_const(m_connections))
        socket->disconnect(this);
}

QString SingleInstance::socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return fs::isPrivateFolder(runtime) ? runtime : QString();
    // No runtime folder (as under CI): one of our own, refused when someone else made it first.
    const QString folder = QDir::temp().filePath(QStringLiteral("varnolt-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return fs::isPrivateFolder(folder) ? folder : QString();
}

QString SingleInstance::socketPath() const
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(m_name);
}

bool SingleInstance::forward(const QString &message, int timeoutMs) const
{
    const QString path = socketPath();
    if (path.isEmpty() || !isKnownMessage(message))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has the message, so a launch never exits before its
    // message arrived.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

std::expected<void, QString> SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("no private runtime folder"));
    // Only a socket nobody answers on is replaced: it was left by a process that ended without
    // cleaning up. A busy instance still answers, and a file that is not ours stays.
    if (const QString taken = fs::freeSocketPath(path); !taken.isEmpty())
        return std::unexpected(taken);
    if (!m_server.listen(path))
        return std::unexpected(QStringLiteral("cannot listen on %1: %2").arg(path, m_server.errorString()));
    return {};
}

SingleInstance::ClaimResult SingleInstance::claim(const QString &message, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return {Claim::alone, QStringLiteral("no private runtime folder")};
    // Twice at most: a launch that started at the same moment may take the name in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fs::socketFileAt(path) == fs::SocketFile::live) {
            if (forward(message, timeoutMs))
                return {Claim::forwarded, {}};
            return {Claim::unanswered, QStringLiteral("the running Varnolt did not answer on %1").arg(path)};
        }
        auto listening = listen();
        if (listening)
            return {Claim::listening, {}};
        if (fs::socketFileAt(path) != fs::SocketFile::live)
            return {Claim::alone, listening.error()};
    }
    return {Claim::unanswered, QStringLiteral("the running Varnolt did not answer on %1").arg(path)};
}

QString SingleInstance::messageForArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (argument.startsWith(QStringLiteral("varnolt:"), Qt::CaseInsensitive))
            return kUrlPrefix + argument;
    return kReopen;
}

QString SingleInstance::refusal(const QString &message)
{
    if (message == kReopen)
        return {};
    if (!message.startsWith(kUrlPrefix))
        return QStringLiteral("it is not a message of this program");
    if (message.size() == kUrlPrefix.size())
        return QStringLiteral("it is empty");
    // One message is one line.
    if (message.contains(u'\n') || message.contains(u'\r'))
        return QStringLiteral("it holds a line break");
    if (message.toUtf8().size() + 1 > kMaxMessageBytes)
        return QStringLiteral("it is longer than %1 bytes").arg(kMaxMessageBytes - kUrlPrefix.size() - 1);
    return {};
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // A launch writes its message as soon as it is connected, so the oldest connection of a
        // full channel is an idle one.
        while (m_connections.size() >= kMaxConnections)
            dropConnection(m_connections.first());
        m_connections.append(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { m_connections.removeOne(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, socket] {
            // A message may be waiting behind a busy event loop: read it before giving up.
            readMessage(socket);
            if (m_connections.contains(socket))
                dropConnection(socket);
        });
        idle->start(kIdleTimeoutMs);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    if (!m_connections.contains(socket))
        return;
    // One line per connection, as long as refusal() lets a launch send (line end included);
    // whatever is longer is dropped whole.
    const qsizetype lineEnd = socket->peek(kMaxMessageBytes).indexOf('\n');
    if (lineEnd < 0) {
        if (socket->bytesAvailable() >= kMaxMessageBytes)
            dropConnection(socket);
        return;
    }
    const QString message = QString::fromUtf8(socket->read(lineEnd + 1).chopped(1));
    const bool known = isKnownMessage(message);
    // Answered: the connection no longer holds a place, and closes once the answer is out.
    m_connections.removeOne(socket);
    socket->disconnect(this);
    socket->write(known ? "ok\n" : "unknown\n");
    socket->disconnectFromServer();
    if (known)
        emit messageReceived(message);
}

void SingleInstance::dropConnection(QLocalSocket *socket)
{
    m_connections.removeOne(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace varnolt
