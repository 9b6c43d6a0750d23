#include "platform/desktop/quitsignals.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace varnolt {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the owner's pipe; -1 while none owns the signals.
std::atomic<int> g_writeFd{-1};
// The status a signal ends the process with; -1 while signals go to the pipe.
std::atomic<int> g_exitStatus{-1};

void onQuitSignal(int signal)
{
    // Only async-signal-safe calls here; errno is the interrupted code's.
    if (const int status = g_exitStatus.load(); status >= 0)
        ::_exit(status);
    const int savedErrno = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe drops the byte: the signals already in it ask for the same thing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    int none = -1;
    if (!g_writeFd.compare_exchange_strong(none, m_fds[1])) {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    if (g_exitStatus.load() < 0) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (const int signal : kSignals)
            ::sigaction(signal, &fallback, nullptr);
    }
    g_writeFd.store(-1);
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void QuitSignals::exitOnSignal(int status)
{
    if (m_notifier)
        g_exitStatus.store(status < 0 ? 0 : status);
}

void QuitSignals::readPipe()
{
    QList<int> arrived;
    unsigned char numbers[64];
    for (;;) {
        const ssize_t count = ::read(m_fds[0], numbers, sizeof numbers);
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            arrived.append(int(numbers[i]));
    }
    // A receiver may end this object.
    QPointer<QuitSignals> self(this);
    for (const int signal : std::as_const(arrived)) {
        if (!self)
            return;
        emit received(signal);
    }
}

} // namespace varnolt
