#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace varnolt {

/// The end of a quit, once the project files are written: the window's state committed to the
/// settings and the database closed, each on a thread of its own, so that a disk that holds a
/// sync holds neither the window's thread nor the process. They are waited for up to `boundMs`;
/// once hurried (the user chose to quit without waiting for the disk, or a second signal came)
/// only the database's close is waited for, within the same bound, so that it is never left half
/// closed by the process going. Main thread.
class QuitEnd final : public QObject {
    Q_OBJECT

public:
    struct Work {
        /// Commits the window's state; empty when there is nothing to commit. Any thread.
        std::function<void()> commitSettings;
        /// Closes the database. Any thread.
        std::function<void()> closeDatabase;
    };

    QuitEnd(Work work, int boundMs, QObject *parent = nullptr);
    ~QuitEnd() override;

    void start();
    /// The settings' commit is no longer waited for.
    void hurry();

    bool hasEnded() const { return m_ended; }
    /// Ended with a write still on its thread, which the process must not wait for.
    bool leftWritesRunning() const;

Q_SIGNALS:
    void ended();

private:
    struct Shared;
    void runAside(std::function<void()> work, std::atomic<bool> Shared::*done);
    void check();
    void end();

    Work m_work;
    std::shared_ptr<Shared> m_shared;
    QTimer m_bound;
    bool m_hurried = false;
    bool m_ended = false;
};

} // namespace varnolt
