#pragma once

#include <QObject>

#include <functional>

namespace varnolt {

/// An object of one thread's event loop that runs jobs posted to it from any thread, in the order
/// posted and after the events posted there before them. Each job travels in a carrier of ours
/// that is marked handed over (handoff.h), so ThreadSanitizer sees what the poster wrote before
/// as ordered before the job: post through this, never a functor given to Qt across threads.
/// Made on the calling thread and moved with moveToThread() like any object; objects of its
/// thread may be its children. Delete it on its own thread (a job may delete it).
class ThreadJobs final : public QObject {
public:
    using QObject::QObject;

    /// Runs `job` on this object's thread as soon as its event loop gets to it.
    void post(std::function<void()> job);
    /// Runs `job` on this object's thread and returns once it has run (inline when called there).
    /// The thread's event loop must be running.
    void postAndWait(std::function<void()> job);

protected:
    bool event(QEvent *event) override;
};

} // namespace varnolt
