#include "platform/fs/socketfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnolt::fs {

namespace {

// Whether somebody listens on the socket at `native`; none when that cannot be told. Only a
// refused connection means nobody does: a listener whose queue is full (or that has run out of
// descriptors) makes a non-blocking connect wait, and is alive all the same.
std::optional<bool> listenedOn(const QByteArray &native)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    if (result == 0 || error == EAGAIN || error == EINPROGRESS)
        return true;
    if (error == ECONNREFUSED)
        return false;
    return std::nullopt;
}

} // namespace

bool isPrivateFolder(const QString &folder)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(folder);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

SocketFile socketFileAt(const QString &path)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT ? SocketFile::absent : SocketFile::other;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return SocketFile::other;
    // What cannot be told is taken for alive: a socket in use is never taken over.
    return listenedOn(native).value_or(true) ? SocketFile::live : SocketFile::stale;
}

QString freeSocketPath(const QString &path)
{
    switch (socketFileAt(path)) {
    case SocketFile::absent:
        return {};
    case SocketFile::live:
        return QStringLiteral("%1 is in use by a running program").arg(path);
    case SocketFile::other:
        return QStringLiteral("%1 exists and is not a socket left behind by an ended run").arg(path);
    case SocketFile::stale:
        break;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return QStringLiteral("cannot remove the old socket %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace varnolt::fs
