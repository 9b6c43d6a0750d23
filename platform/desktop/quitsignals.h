#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace varnolt {

/// The signals that ask a process to end (SIGTERM from a logout, a shutdown or `kill`; SIGINT
/// from Ctrl+C in a terminal; SIGHUP when the terminal goes), turned into a Qt signal on the
/// thread that made this object, through its event loop: the handler only writes the signal's
/// number into a pipe, so nothing runs inside it but that write. While the object lives it owns
/// these signals' dispositions; when it goes they are the system's defaults again, unless the
/// process was told to end on them (`exitOnSignal`). One at a time.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

    /// Whether the handlers are in place (false when the pipe could not be made, or another
    /// object already owns the signals).
    bool isListening() const { return m_notifier != nullptr; }
    /// From now on such a signal ends the process at once with `status`, for the rest of the
    /// process, also after this object goes: the program has written what it had and only tears
    /// down, which a signal must neither interrupt with the default action nor wait for.
    void exitOnSignal(int status);

Q_SIGNALS:
    /// `signal` arrived (SIGTERM, SIGINT or SIGHUP), once per delivery.
    void received(int signal);

private:
    void readPipe();

    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace varnolt
