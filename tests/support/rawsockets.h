#pragma once

// Local sockets made with the system calls themselves, for what Qt's classes do not make: one
// left behind by a process that ended, and a listener that never accepts.

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnolt::test {

/// A socket bound at `path`, listening with a queue of `backlog`, never accepting; the file
/// stays when it is closed, as a crashed process leaves it.
class RawListener {
public:
    explicit RawListener(const QString &path, int backlog = 1)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_fd, backlog) != 0)
            close();
    }
    ~RawListener()
    {
        close();
        for (int fd : m_clients)
            ::close(fd);
    }
    RawListener(const RawListener &) = delete;
    RawListener &operator=(const RawListener &) = delete;

    bool isListening() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    /// Connects clients until the queue is full and one more would have to wait; true when it is.
    bool fillQueue(const QString &path)
    {
        const sockaddr_un address = addressOf(path);
        for (int i = 0; i < 1024; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                const bool full = errno == EAGAIN;
                ::close(fd);
                return full;
            }
            m_clients.push_back(fd);
        }
        return false;
    }

    static sockaddr_un addressOf(const QString &path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
        return address;
    }

private:
    int m_fd = -1;
    std::vector<int> m_clients;
};

/// Connects `count` clients to the listener at `path` that say nothing, running `wait` whenever
/// the listener's queue is full (its owner accepts on the caller's thread); fewer when a
/// connection fails otherwise (errno tells why).
inline std::vector<int> connectIdleClients(const QString &path, int count, const std::function<void()> &wait)
{
    const sockaddr_un address = RawListener::addressOf(path);
    std::vector<int> idle;
    while (idle.size() < size_t(count)) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            idle.push_back(fd);
            continue;
        }
        const int why = errno;
        ::close(fd);
        errno = why;
        if (why != EAGAIN)
            break;
        wait();
    }
    return idle;
}

/// How many of the clients `fds` the other end has closed.
inline int closedByPeer(const std::vector<int> &fds)
{
    int closed = 0;
    for (int fd : fds) {
        pollfd watch{fd, POLLIN, 0};
        char byte = 0;
        if (::poll(&watch, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            ++closed;
    }
    return closed;
}

/// Leaves a socket file at `path` that nobody listens on; true when it is there.
inline bool makeStaleSocket(const QString &path)
{
    RawListener listener(path);
    return listener.isListening();
}

} // namespace varnolt::test
