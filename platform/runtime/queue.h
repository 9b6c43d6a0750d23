#pragma once

#include <QString>

class QThreadPool;

#include <functional>
#include <memory>

namespace varnolt {

/// Quality of service of a global queue; higher classes get a pool of their own so that
/// background work never starves user-initiated work.
enum class QoS { userInteractive, userInitiated, defaultQoS, utility, background };

/// Somewhere work can be posted: the main thread, a pool of worker threads or a serial lane.
class Queue {
public:
    virtual ~Queue() = default;
    /// Runs `fn` on this queue as soon as it can; never runs it inline.
    virtual void post(std::function<void()> fn) = 0;
    /// Runs `fn` on this queue after `ms` milliseconds. The timer holds the queue itself, so a
    /// queue made with makeSerialQueue / makeConcurrentQueue must outlive the delay.
    void postAfter(int ms, std::function<void()> fn);
    /// True when the calling thread is currently running work of this queue.
    virtual bool isCurrent() const = 0;
    virtual QString label() const = 0;
};

/// The thread of the Qt event loop. Requires a QCoreApplication.
Queue &mainQueue();
/// Shared concurrent queues, one per quality of service.
Queue &globalQueue(QoS qos = QoS::defaultQoS);
/// A queue whose jobs may run side by side on the pool of `qos`.
std::shared_ptr<Queue> makeConcurrentQueue(const QString &label, QoS qos = QoS::defaultQoS);
/// A queue whose jobs may run side by side on a pool of the caller's, which must outlive the
/// queue's work.
std::shared_ptr<Queue> makeConcurrentQueue(const QString &label, QThreadPool &pool);
/// A queue that runs one job at a time, in the order posted.
std::shared_ptr<Queue> makeSerialQueue(const QString &label, QoS qos = QoS::defaultQoS);
/// A serial queue on a pool of the caller's, which must outlive the queue's work.
std::shared_ptr<Queue> makeSerialQueue(const QString &label, QThreadPool &pool);

bool isMainThread();

/// Prints `message` and stops the program: for failures that mean a broken build.
[[noreturn]] void fatalError(const QString &message);

} // namespace varnolt
