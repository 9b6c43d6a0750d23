#include "support/eventloop.h"

#include "platform/runtime/queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <atomic>
#include <memory>

namespace varnolt::test {

bool runUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        // Waits for events (timers, posted work) instead of sleeping.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

void runFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
}

bool drainMainQueue(int timeoutMs)
{
    // The main queue runs its jobs in order: once a marker posted now has run, so has every job before it.
    auto marker = std::make_shared<std::atomic<bool>>(false);
    mainQueue().post([marker] { marker->store(true); });
    return runUntil([&] { return marker->load(); }, timeoutMs);
}

} // namespace varnolt::test
