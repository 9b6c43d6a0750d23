#include "editor/filewritequeue.h"

#include "platform/fs/files.h"
#include "platform/runtime/queue.h"

#include <QSet>

namespace varnolt {

namespace {

// Few enough to cost nothing while idle, enough for saves of several files at once.
constexpr int kWriterThreads = 4;

} // namespace

FileWriteQueue::FileWriteQueue()
{
    for (int t = 0; t < kWriterThreads; ++t) {
        auto pool = std::make_unique<QThreadPool>();
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1); // the thread, and what its allocator holds, stays
        m_threads.push_back(std::move(pool));
    }
}

FileWriteQueue::~FileWriteQueue()
{
    *m_alive = false;
}

QString FileWriteQueue::laneKey(const QString &path)
{
    return fs::resolved(path);
}

void FileWriteQueue::enqueue(const QString &path, Write write, Done done)
{
    const QString key = laneKey(path);
    auto &lane = m_lanes[key];
    if (!lane)
        lane = makeSerialQueue(QStringLiteral("write ") + key, *m_threads[qHash(key) % m_threads.size()]);
    {
        std::unique_lock lock(m_counters->mutex);
        ++m_counters->inFlight[key];
        ++m_counters->total;
    }
    lane->post([counters = m_counters, key, write = std::move(write), done = std::move(done),
                alive = std::weak_ptr<bool>(m_alive), self = this]() {
        WriteResult result = write();
        // The result is posted before the write counts as finished: waitForAll() may return as
        // soon as it does, and what it returns to must find the result waiting on the main
        // queue, or a failure at quit would go unreported.
        mainQueue().post([result, done] {
            if (done)
                done(result);
        });
        bool waited = false;
        {
            std::unique_lock lock(counters->mutex);
            if (--counters->inFlight[key] == 0)
                counters->inFlight.remove(key);
            --counters->total;
            waited = counters->waiters > 0;
            counters->idle.notify_all();
        }
        // Waiters are looked at once the lane is idle, after the result above was delivered.
        if (waited) {
            mainQueue().post([alive, self] {
                if (auto a = alive.lock(); a && *a)
                    self->runReadyWaiters();
            });
        }
    });
}

bool FileWriteQueue::isIdle(const QStringList &paths) const
{
    QStringList keys;
    keys.reserve(paths.size());
    for (const QString &path : paths)
        keys.append(laneKey(path));
    std::unique_lock lock(m_counters->mutex);
    return isIdleLocked(keys);
}

bool FileWriteQueue::isIdleLocked(const QStringList &keys) const
{
    for (const QString &key : keys) {
        if (m_counters->inFlight.contains(key))
            return false;
    }
    return true;
}

bool FileWriteQueue::isIdle() const
{
    std::unique_lock lock(m_counters->mutex);
    return m_counters->total == 0;
}

void FileWriteQueue::whenIdle(const QStringList &paths, std::function<void()> fn)
{
    // With no write at all the paths need no lane: finding one resolves the path on disk, which
    // for a large group would keep its first read waiting.
    if (isIdle()) {
        fn();
        return;
    }
    QStringList keys;
    keys.reserve(paths.size());
    for (const QString &path : paths)
        keys.append(laneKey(path));
    {
        // Counted in the same step as the look: a write that ends after it sees the waiter.
        std::unique_lock lock(m_counters->mutex);
        if (!isIdleLocked(keys)) {
            m_waiters.push_back({std::move(keys), std::move(fn)});
            m_counters->waiters = qsizetype(m_waiters.size());
            return;
        }
    }
    fn();
}

void FileWriteQueue::runReadyWaiters()
{
    // A waiter may queue new writes or waiters while it runs, so take the ready ones out first.
    std::vector<std::function<void()>> ready;
    {
        std::unique_lock lock(m_counters->mutex);
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if (isIdleLocked(it->keys)) {
                ready.push_back(std::move(it->fn));
                it = m_waiters.erase(it);
            } else {
                ++it;
            }
        }
        m_counters->waiters = qsizetype(m_waiters.size());
    }
    for (auto &fn : ready)
        fn();
}

void FileWriteQueue::waitForAll()
{
    std::unique_lock lock(m_counters->mutex);
    while (m_counters->total > 0)
        m_counters->idle.wait(lock);
}

} // namespace varnolt
