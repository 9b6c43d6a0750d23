#pragma once

#include "platform/runtime/cancellable.h"
#include "platform/runtime/debouncer.h"
#include "platform/runtime/queue.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

namespace varnolt {

/// A value whose changes are broadcast. `subscribe` delivers the current value at once, then
/// every `set`, repeats included. Subscribers see a new value before `value()` returns it,
/// so a subscriber may compare the incoming value with the one still stored. Thread-safe.
template <typename T>
class Published {
public:
    using Handler = std::function<void(const T &)>;

    explicit Published(T initial = T{}) : m_core(std::make_shared<Core>(std::move(initial))) {}
    Published(const Published &) = delete;
    Published &operator=(const Published &) = delete;

    T value() const
    {
        QMutexLocker lock(&m_core->mutex);
        return m_core->value;
    }
    /// Delivers `v` to every subscriber, then stores it.
    void set(T v)
    {
        std::vector<std::shared_ptr<Subscriber>> subscribers;
        {
            QMutexLocker lock(&m_core->mutex);
            subscribers = m_core->subscribers;
        }
        for (const auto &s : subscribers)
            s->deliver(v);
        QMutexLocker lock(&m_core->mutex);
        m_core->value = std::move(v);
    }
    Published &operator=(T v)
    {
        set(std::move(v));
        return *this;
    }

    /// Without a queue the handler runs on the setting thread, inline; with one it is posted.
    [[nodiscard]] Cancellable subscribe(Handler handler, Queue *queue = nullptr)
    {
        auto s = std::make_shared<Subscriber>(std::move(handler), queue);
        T current;
        {
            QMutexLocker lock(&m_core->mutex);
            m_core->subscribers.push_back(s);
            current = m_core->value;
        }
        s->deliver(current);
        return makeToken(s);
    }

    /// Delivers only the last value of each burst, `ms` after it, on `queue`.
    [[nodiscard]] Cancellable subscribeDebounced(int ms, Queue &queue, Handler handler)
    {
        auto debouncer = std::make_shared<Debouncer>(ms, queue);
        auto s = std::make_shared<Subscriber>(
            [debouncer, handler = std::move(handler)](const T &v) {
                debouncer->call([handler, v] { handler(v); });
            },
            nullptr);
        s->keepAlive = debouncer;
        T current;
        {
            QMutexLocker lock(&m_core->mutex);
            m_core->subscribers.push_back(s);
            current = m_core->value;
        }
        s->deliver(current);
        return makeToken(s);
    }

private:
    struct Subscriber {
        Subscriber(Handler h, Queue *q) : handler(std::move(h)), queue(q) {}
        void deliver(const T &v)
        {
            if (!alive->load())
                return;
            if (!queue) {
                handler(v);
                return;
            }
            queue->post([handler = handler, alive = alive, v] {
                if (alive->load())
                    handler(v);
            });
        }
        Handler handler;
        Queue *queue;
        std::shared_ptr<std::atomic_bool> alive = std::make_shared<std::atomic_bool>(true);
        std::shared_ptr<void> keepAlive;
    };
    struct Core {
        explicit Core(T v) : value(std::move(v)) {}
        QMutex mutex;
        T value;
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };

    Cancellable makeToken(const std::shared_ptr<Subscriber> &s)
    {
        std::weak_ptr<Core> weakCore = m_core;
        std::weak_ptr<Subscriber> weakSub = s;
        return Cancellable([weakCore, weakSub] {
            auto sub = weakSub.lock();
            if (sub)
                sub->alive->store(false);
            if (auto core = weakCore.lock()) {
                QMutexLocker lock(&core->mutex);
                std::erase_if(core->subscribers, [&](const auto &x) { return x == sub; });
            }
        });
    }

    std::shared_ptr<Core> m_core;
};

} // namespace varnolt
