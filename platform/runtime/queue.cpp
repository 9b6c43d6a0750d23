#include "platform/runtime/queue.h"

#include "platform/runtime/handoff.h"
#include "platform/runtime/threadjobs.h"

#include <atomic>

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace varnolt {

namespace {

thread_local const Queue *tCurrentQueue = nullptr;

// Marks the running thread as working for `queue` while `fn` runs (queues nest when a job
// of one queue runs inline work of another, so the previous mark is restored).
void runMarked(const Queue *queue, const std::function<void()> &fn)
{
    const Queue *previous = tCurrentQueue;
    tCurrentQueue = queue;
    fn();
    tCurrentQueue = previous;
}

// Jobs travel to other threads inside Qt's event queue or thread pool, under Qt's own locks. Each
// is carried by an object of ours that is marked released once it is whole, just before Qt takes
// it, and acquired before anything of it is read on the other side (handoff.h, ThreadJobs). A
// functor handed to Qt directly would be wrapped by Qt after the mark, out of its reach.

// The main thread's jobs wait in a list of ours. Each post wakes the main thread once through a
// queued call that Qt builds itself (nothing of it written by our code, where the application's
// event filters would read it before any mark), and each wake-up runs the oldest job, so jobs keep
// their place among the other posted events.
class MainJobs final : public QObject {
    Q_OBJECT

public:
    void post(std::function<void()> job)
    {
        // The wake-up is posted under the lock: wake-ups then come in the order of their jobs, so
        // the posted events delivered so far have run every job posted before them (a flush at
        // quit relies on it). Posted unlocked, another thread's job could take this wake-up.
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        QMetaObject::invokeMethod(this, "runOne", Qt::QueuedConnection);
    }

private Q_SLOTS:
    void runOne()
    {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

MainJobs *&mainJobs()
{
    static MainJobs *jobs = nullptr; // lives for the whole run
    return jobs;
}

void makeMainJobs()
{
    if (!mainJobs())
        mainJobs() = new MainJobs;
}

// A job for a thread pool; the pool deletes it once run.
class JobRunnable final : public QRunnable {
public:
    static void start(QThreadPool &pool, std::function<void()> job)
    {
        auto *runnable = new JobRunnable(std::move(job));
        handOffRelease(runnable);
        pool.start(runnable);
    }
    // Also when a pool deletes it unrun: the job's captures are destroyed then.
    ~JobRunnable() override { handOffAcquire(this); }
    void run() override
    {
        handOffAcquire(this);
        m_job();
    }

private:
    explicit JobRunnable(std::function<void()> job) : m_job(std::move(job)) { setAutoDelete(true); }
    std::function<void()> m_job;
};

class MainQueue final : public Queue {
public:
    void post(std::function<void()> fn) override
    {
        auto *app = QCoreApplication::instance();
        if (!app) {
            // After the event loop's application is gone the program is ending (a delayed job
            // firing during exit): nothing can run the job any more. Before one ever existed
            // it is a broken build.
            if (m_sawApplication.load())
                return;
            fatalError(QStringLiteral("mainQueue used without a QCoreApplication"));
        }
        m_sawApplication.store(true);
        target(*app).post([this, fn = std::move(fn)] { runMarked(this, fn); });
    }
    bool isCurrent() const override { return isMainThread(); }
    QString label() const override { return QStringLiteral("main"); }

private:
    static MainJobs &target(QCoreApplication &app)
    {
        // Made on the main thread as the application starts (below), before any thread can post.
        if (MainJobs *made = mainJobs())
            return *made;
        static MainJobs *late = [&app] {
            auto *object = new MainJobs; // lives for the whole run
            object->moveToThread(app.thread());
            return object;
        }();
        return *late;
    }

    std::atomic<bool> m_sawApplication{false};
};

class PoolQueue final : public Queue, public std::enable_shared_from_this<PoolQueue> {
public:
    PoolQueue(QString label, QThreadPool *pool) : m_label(std::move(label)), m_pool(pool) {}
    void post(std::function<void()> fn) override
    {
        // Each job keeps the queue alive: a job may post again after the queue's owner is gone.
        JobRunnable::start(*m_pool, [self = shared_from_this(), fn = std::move(fn)] { runMarked(self.get(), fn); });
    }
    bool isCurrent() const override { return tCurrentQueue == this; }
    QString label() const override { return m_label; }

private:
    QString m_label;
    QThreadPool *m_pool;
};

// One job at a time: jobs wait in a list and a single drain task on the pool runs them.
class SerialQueue final : public Queue, public std::enable_shared_from_this<SerialQueue> {
public:
    SerialQueue(QString label, QThreadPool *pool) : m_label(std::move(label)), m_pool(pool) {}
    void post(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        if (m_draining)
            return;
        m_draining = true;
        // The drain task keeps the queue alive until its list is empty.
        JobRunnable::start(*m_pool, [self = shared_from_this()] { self->drain(); });
    }
    bool isCurrent() const override { return tCurrentQueue == this; }
    QString label() const override { return m_label; }

private:
    void drain()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(m_mutex);
                if (m_jobs.empty()) {
                    m_draining = false;
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            runMarked(this, job);
        }
    }

    QString m_label;
    QThreadPool *m_pool;
    std::mutex m_mutex; // ours, not Qt's, so that ThreadSanitizer sees it
    std::deque<std::function<void()>> m_jobs;
    bool m_draining = false;
};

QThreadPool *poolFor(QoS qos)
{
    // Each class gets its own pool so a flood of background work cannot take every thread
    // from the user-initiated class.
    static std::array<QThreadPool *, 5> pools = [] {
        std::array<QThreadPool *, 5> made{};
        for (auto &pool : made) {
            pool = new QThreadPool;
            pool->setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
            pool->setExpiryTimeout(30000);
        }
        return made;
    }();
    return pools[static_cast<size_t>(qos)];
}

// Timers live on one thread of their own with an event loop, so that any thread (a pool
// worker has no event loop) can schedule delayed work.
class TimerThread {
public:
    static TimerThread &instance()
    {
        static TimerThread *timer = new TimerThread; // lives for the whole run
        return *timer;
    }
    void schedule(int ms, std::function<void()> fn)
    {
        ThreadJobs *context = m_context;
        m_context->post([context, ms, fn = std::move(fn)]() mutable {
            QTimer::singleShot(ms, context, std::move(fn));
        });
    }

private:
    TimerThread()
    {
        m_thread.setObjectName(QStringLiteral("varnolt.timers"));
        m_context = new ThreadJobs;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        // A thread still running when the process exits races the libraries' own teardown
        // (heap corruption in Qt's statics): it is stopped before they go.
        std::atexit([] {
            QThread &thread = instance().m_thread;
            thread.quit();
            thread.wait();
        });
    }
    QThread m_thread;
    ThreadJobs *m_context = nullptr;
};

} // namespace

void Queue::postAfter(int ms, std::function<void()> fn)
{
    if (ms <= 0) {
        post(std::move(fn));
        return;
    }
    TimerThread::instance().schedule(ms, [this, fn = std::move(fn)]() mutable { post(std::move(fn)); });
}

// Runs in the application's constructor, on the main thread.
Q_COREAPP_STARTUP_FUNCTION(makeMainJobs)

Queue &mainQueue()
{
    static MainQueue queue;
    return queue;
}

Queue &globalQueue(QoS qos)
{
    // Made once and never released (lives for the whole run).
    static std::array<std::shared_ptr<PoolQueue> *, 5> queues = [] {
        static const char *names[] = {"global.userInteractive", "global.userInitiated", "global.default",
                                      "global.utility", "global.background"};
        std::array<std::shared_ptr<PoolQueue> *, 5> made{};
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = new std::shared_ptr<PoolQueue>(
                std::make_shared<PoolQueue>(QString::fromLatin1(names[i]), poolFor(static_cast<QoS>(i))));
        return made;
    }();
    return **queues[static_cast<size_t>(qos)];
}

std::shared_ptr<Queue> makeConcurrentQueue(const QString &label, QoS qos)
{
    return std::make_shared<PoolQueue>(label, poolFor(qos));
}

std::shared_ptr<Queue> makeConcurrentQueue(const QString &label, QThreadPool &pool)
{
    return std::make_shared<PoolQueue>(label, &pool);
}

std::shared_ptr<Queue> makeSerialQueue(const QString &label, QoS qos)
{
    return std::make_shared<SerialQueue>(label, poolFor(qos));
}

std::shared_ptr<Queue> makeSerialQueue(const QString &label, QThreadPool &pool)
{
    return std::make_shared<SerialQueue>(label, &pool);
}

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void fatalError(const QString &message)
{
    std::fprintf(stderr, "Fatal error: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace varnolt

#include "queue.moc"
