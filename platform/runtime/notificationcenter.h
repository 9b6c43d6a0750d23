#pragma once

#include "platform/runtime/cancellable.h"

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace varnolt {

class Queue;

struct Notification {
    QString name;
    std::any object;      ///< what the poster passes along (a file's Language, a sender, ...)
    QVariantMap userInfo;
};

/// Broadcasts named notifications to observers, each on the queue it asked for.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;
    /// Decides whether a notification's object is one the observer wants.
    using ObjectFilter = std::function<bool(const std::any &)>;

    static NotificationCenter &defaultCenter();

    /// Observes `name`. With a queue the handler runs there (posted); without one it runs
    /// synchronously on the posting thread. The observer lives until the token ends.
    [[nodiscard]] Cancellable addObserver(const QString &name, Handler handler, Queue *queue = nullptr,
                                          ObjectFilter filter = {});
    void post(const QString &name, std::any object = {}, QVariantMap userInfo = {});

    /// A filter that accepts notifications whose object is the pointer `sender`.
    template <typename T>
    static ObjectFilter objectIs(const T *sender)
    {
        return [sender](const std::any &object) {
            if (auto p = std::any_cast<const T *>(&object))
                return *p == sender;
            if (auto p = std::any_cast<T *>(&object))
                return *p == sender;
            return false;
        };
    }

    int observerCount(const QString &name) const;

private:
    struct Observer {
        quint64 id;
        QString name;
        Handler handler;
        Queue *queue;
        ObjectFilter filter;
        std::shared_ptr<std::atomic_bool> alive;
    };
    mutable QMutex m_mutex;
    std::vector<Observer> m_observers;
    quint64 m_nextId = 1;
};

} // namespace varnolt
