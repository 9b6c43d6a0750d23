#pragma once

#include "core/error.h"

#include <QHash>
#include <QThreadPool>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace varnolt {

class Queue;

/// Runs file writes in the background, one at a time and in the order asked for each file on
/// disk, so that an older snapshot of a file can never overwrite a newer one. Paths are
/// compared after resolving symbolic links, so a link and its target share one lane.
/// Each file's writes run on the same one of a few threads of the queue's own: a write frees
/// the document the write before made, so memory it needs is at hand, warm, in that thread's
/// allocator, instead of being taken from the system anew by whichever thread runs it.
/// `enqueue`, `isIdle` and `whenIdle` are called on the main thread; `waitForAll` too.
class FileWriteQueue {
public:
    using WriteResult = std::expected<void, Error>;
    using Write = std::function<WriteResult()>;
    using Done = std::function<void(const WriteResult &)>;

    FileWriteQueue();
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue &) = delete;
    FileWriteQueue &operator=(const FileWriteQueue &) = delete;

    /// Queues `write` for the file at `path`; `done` runs on the main queue once it finished.
    void enqueue(const QString &path, Write write, Done done);
    /// True when no write of any of `paths` is queued or running.
    bool isIdle(const QStringList &paths) const;
    /// True when no write at all is queued or running.
    bool isIdle() const;
    /// Runs `fn` on the main thread as soon as no write of `paths` is queued or running
    /// (at once when that is already so).
    void whenIdle(const QStringList &paths, std::function<void()> fn);
    /// Blocks until every queued write has finished. For quitting: `done` callbacks of those
    /// writes still arrive on the main queue afterwards.
    void waitForAll();

    /// The key writes of `path` are serialised under.
    static QString laneKey(const QString &path);

private:
    struct Counters {
        // The standard ones, not Qt's: a Qt wait releases the mutex inside Qt, out of the
        // thread sanitizer's sight.
        mutable std::mutex mutex;
        std::condition_variable idle;
        QHash<QString, int> inFlight;
        int total = 0;
        // How many waiters wait: a write that ends while none does posts nothing for them.
        qsizetype waiters = 0;
    };
    struct Waiter {
        QStringList keys;
        std::function<void()> fn;
    };
    void runReadyWaiters();
    // Whether no write of the lanes `keys` is queued or running; the counters' mutex is held.
    bool isIdleLocked(const QStringList &keys) const;

    std::shared_ptr<Counters> m_counters = std::make_shared<Counters>();
    // The writer threads, one per pool (declared before the lanes on them: destroyed after,
    // once every write queued has run).
    std::vector<std::unique_ptr<QThreadPool>> m_threads;
    QHash<QString, std::shared_ptr<Queue>> m_lanes; // main thread only
    std::vector<Waiter> m_waiters;                  // main thread only (its size also in the counters)
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnolt
