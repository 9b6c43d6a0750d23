#include "platform/runtime/debouncer.h"

#include "platform/runtime/queue.h"

namespace varnolt {

Debouncer::Debouncer(int delayMs, Queue &queue) : m_delayMs(delayMs), m_queue(queue) {}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::call(std::function<void()> fn)
{
    bool arm;
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->pending = std::move(fn);
        m_state->due = QDeadlineTimer(m_delayMs, Qt::PreciseTimer);
        arm = !std::exchange(m_state->armed, true);
    }
    // One timer at a time: a call while one runs only moves the time it is due, so a burst of
    // edits costs one timer, not one each (timers live on another thread).
    if (arm)
        schedule(m_state, m_queue, m_delayMs);
}

void Debouncer::schedule(const std::shared_ptr<State> &state, Queue &queue, int ms)
{
    // A weak state lets a timer outlive the debouncer harmlessly.
    std::weak_ptr<State> weak = state;
    queue.postAfter(ms, [weak, &queue] {
        auto state = weak.lock();
        if (!state)
            return;
        std::function<void()> work;
        {
            QMutexLocker lock(&state->mutex);
            if (!state->pending) {
                state->armed = false; // cancelled or flushed since
                return;
            }
            // Called again since the timer was set: wait for the rest of the new delay.
            const qint64 leftNs = state->due.remainingTimeNSecs();
            if (leftNs > 0) {
                lock.unlock();
                schedule(state, queue, int((leftNs + 999'999) / 1'000'000));
                return;
            }
            work = std::exchange(state->pending, {});
            state->armed = false;
        }
        work();
    });
}

void Debouncer::cancel()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->pending = {};
}

bool Debouncer::flush()
{
    std::function<void()> work;
    {
        QMutexLocker lock(&m_state->mutex);
        work = std::exchange(m_state->pending, {});
    }
    if (!work)
        return false;
    work();
    return true;
}

bool Debouncer::isPending() const
{
    QMutexLocker lock(&m_state->mutex);
    return static_cast<bool>(m_state->pending);
}

} // namespace varnolt
