/*
 * Keeps a list of observers under one mutex and hands each notification to those registered under
 * exactly its name. Posting copies the matching entries under the lock, then calls filters and
 * handlers from the copies. A token ends its observation by clearing a flag shared with those
 * copies and erasing the entry.
 */
#include "platform/runtime/notificationcenter.h"

#include "platform/runtime/queue.h"

#include <atomic>

namespace varnolt {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter *center = new NotificationCenter; // lives for the whole run
    return *center;
}

Cancellable NotificationCenter::addObserver(const QString &name, Handler handler, Queue *queue,
                                            ObjectFilter filter)
{
    auto alive = std::make_shared<std::atomic_bool>(true);
    quint64 id;
    {
        QMutexLocker lock(&m_mutex);
        id = m_nextId++;
        m_observers.push_back({id, name, std::move(handler), queue, std::move(filter), alive});
    }
    // The token holds a bare `this`, so the center must outlive it. A handler already past its
    // flag check still finishes.
    return Cancellable([this, id, alive] {
        // Deliveries already posted to a queue check the flag and are dropped.
        alive->store(false);
        QMutexLocker lock(&m_mutex);
        std::erase_if(m_observers, [id](const Observer &o) { return o.id == id; });
    });
}

void NotificationCenter::post(const QString &name, std::any object, QVariantMap userInfo)
{
    std::vector<Observer> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &o : m_observers)
            if (o.name == name)
                targets.push_back(o);
    }
    // Handlers run outside the lock so they may post or add and remove observers.
    auto note = std::make_shared<Notification>(Notification{name, std::move(object), std::move(userInfo)});
    for (auto &o : targets) {
        // Filters run on the posting thread, even for an observer with a queue.
        if (o.filter && !o.filter(note->object))
            continue;
        if (o.queue) {
            // The job shares `note`, which keeps the object and userInfo alive after post()
            // returns.
            o.queue->post([handler = o.handler, alive = o.alive, note] {
                if (alive->load())
                    handler(*note);
            });
        } else if (o.alive->load()) {
            o.handler(*note);
        }
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    // Filters are not consulted here.
    return static_cast<int>(std::count_if(m_observers.begin(), m_observers.end(),
                                          [&](const Observer &o) { return o.name == name; }));
}

} // namespace varnolt
