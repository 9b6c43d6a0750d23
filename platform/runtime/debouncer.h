#pragma once

#include <QDeadlineTimer>
#include <QMutex>

#include <functional>
#include <memory>

namespace varnolt {

class Queue;

/// A restartable one-shot timer on a queue: each call replaces the pending work and restarts
/// the delay, so only the last call of a burst runs, `delayMs` after it.
class Debouncer {
public:
    Debouncer(int delayMs, Queue &queue);
    ~Debouncer(); ///< drops pending work

    void call(std::function<void()> fn);
    /// Drops pending work.
    void cancel();
    /// Runs pending work now on the calling thread; returns whether there was any.
    bool flush();
    bool isPending() const;
    int delay() const { return m_delayMs; }

private:
    struct State {
        QMutex mutex;
        std::function<void()> pending;
        QDeadlineTimer due;  ///< when the pending work runs
        bool armed = false;  ///< a timer is set
    };
    static void schedule(const std::shared_ptr<State> &state, Queue &queue, int ms);

    int m_delayMs;
    Queue &m_queue;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace varnolt
