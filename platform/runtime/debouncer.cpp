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
    quint64 generation;
    {
        QMutexLocker lock(&m_state->mutex);
        generation = ++m_state->generation;
        m_state->pending = std::move(fn);
    }
    // A weak state lets a timer outlive the debouncer harmlessly.
    std::weak_ptr<State> weak = m_state;
    m_queue.postAfter(m_delayMs, [weak, generation] {
        auto state = weak.lock();
        if (!state)
            return;
        std::function<void()> work;
        {
            QMutexLocker lock(&state->mutex);
            if (state->generation != generation || !state->pending)
                return; // restarted or cancelled since
            work = std::exchange(state->pending, {});
        }
        work();
    });
}

void Debouncer::cancel()
{
    QMutexLocker lock(&m_state->mutex);
    ++m_state->generation;
    m_state->pending = {};
}

bool Debouncer::flush()
{
    std::function<void()> work;
    {
        QMutexLocker lock(&m_state->mutex);
        ++m_state->generation;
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
