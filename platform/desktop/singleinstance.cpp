#include "platform/desktop/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace varnolt {

namespace {

const QString kReopen = QStringLiteral("reopen");
const QString kUrlPrefix = QStringLiteral("url ");

// A folder only its owner, the current user, can enter or list.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name))
{
    // The socket file itself is made readable and writable by the user only.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return isPrivateFolder(runtime) ? runtime : QString();
    // No runtime folder (as under CI): one of our own, refused when someone else made it first.
    const QString folder = QDir::temp().filePath(QStringLiteral("varnolt-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(folder) ? folder : QString();
}

QString SingleInstance::socketPath() const
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(m_name);
}

bool SingleInstance::forward(const QString &message, int timeoutMs) const
{
    const QString path = socketPath();
    const QByteArray line = message.toUtf8() + '\n';
    if (path.isEmpty() || !isKnownMessage(message) || line.size() > kMaxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has the message, so a launch never exits before its
    // message arrived.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // Listening replaces the socket file: first make sure nobody answers on it. A file nobody
    // answers on was left by a process that ended without cleaning up.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

QString SingleInstance::messageForArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (argument.startsWith(QStringLiteral("varnolt:"), Qt::CaseInsensitive))
            return kUrlPrefix + argument;
    return kReopen;
}

bool SingleInstance::isKnownMessage(const QString &message)
{
    if (message == kReopen)
        return true;
    return message.startsWith(kUrlPrefix) && message.size() > kUrlPrefix.size() && !message.contains(u'\n');
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One line per connection; whatever is longer than a message can be is dropped whole.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kMaxMessageBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessageBytes);
            if (!line.endsWith('\n')) {
                socket->abort();
                return;
            }
            const QString message = QString::fromUtf8(line.chopped(1));
            const bool known = isKnownMessage(message);
            socket->write(known ? "ok\n" : "unknown\n");
            socket->disconnectFromServer();
            if (known)
                emit messageReceived(message);
        });
    }
}

} // namespace varnolt
