#include "platform/runtime/threadjobs.h"

#include "platform/runtime/handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace varnolt {

namespace {

// Marked released once whole, just before Qt takes it, and acquired before anything of it is read
// on the other side: when it is run, and also when Qt deletes it undelivered (its receiver went,
// or its thread ended), since the job's captures are destroyed then.
class JobEvent final : public QEvent {
public:
    explicit JobEvent(std::function<void()> job) : QEvent(kind()), m_job(std::move(job)) {}
    ~JobEvent() override { handOffAcquire(this); }
    static Type kind()
    {
        static const Type type = Type(QEvent::registerEventType());
        return type;
    }
    void run() const { m_job(); }

private:
    std::function<void()> m_job;
};

} // namespace

void ThreadJobs::post(std::function<void()> job)
{
    auto *event = new JobEvent(std::move(job));
    handOffRelease(event);
    QCoreApplication::postEvent(this, event);
}

void ThreadJobs::postAndWait(std::function<void()> job)
{
    if (QThread::currentThread() == thread()) {
        job();
        return;
    }
    // Our own lock, not Qt's semaphore of a blocking queued call, so the sanitizer sees the
    // job's writes ordered before the caller goes on.
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    post([done, job = std::move(job)] {
        job();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    });
    std::unique_lock lock(done->mutex);
    done->changed.wait(lock, [&] { return done->done; });
}

bool ThreadJobs::event(QEvent *event)
{
    // First, before the event's own fields are read.
    handOffAcquire(event);
    if (event->type() != JobEvent::kind())
        return QObject::event(event);
    // The job may delete this object: nothing of it is touched afterwards.
    static_cast<JobEvent *>(event)->run();
    return true;
}

} // namespace varnolt
