#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace varnolt {

/// An in-process publish and subscribe hub keyed by subscriber interface type. Subscribers are
/// held weakly: registering never keeps an object alive, and a destroyed object is skipped.
///
/// A subscriber is either held by a `std::shared_ptr`, or is a QObject that lives on the posting
/// thread (a view); both are watched without being owned.
///
/// Deliveries hold a recursive lock, so posts from different threads never interleave and a
/// handler may post again on the same thread. Each post delivers to the subscribers registered
/// when it began: registrations and removals made meanwhile (from a handler or another thread)
/// take effect for later posts.
class EventBus {
public:
    EventBus() = default;
    EventBus(const EventBus &) = delete;
    EventBus &operator=(const EventBus &) = delete;

    /// Registers `subscriber` under interface `T`; an object already there is not added twice.
    template <typename T>
    void add(const std::shared_ptr<T> &subscriber)
    {
        if (subscriber)
            insert(typeid(T), Box::fromShared(subscriber, static_cast<void *>(subscriber.get()), identity(subscriber.get())));
    }
    /// Registers a QObject subscriber under interface `T`; `subscriber` must be a QObject.
    template <typename T>
    void add(T *subscriber)
    {
        if (subscriber)
            insert(typeid(T), Box::fromQObject(asQObject(subscriber), static_cast<void *>(subscriber), identity(subscriber)));
    }

    template <typename T>
    void remove(const std::shared_ptr<T> &subscriber)
    {
        if (subscriber)
            erase(typeid(T), identity(subscriber.get()));
    }
    template <typename T>
    void remove(T *subscriber)
    {
        if (subscriber)
            erase(typeid(T), identity(subscriber));
    }

    /// Calls `closure` with every live subscriber of `T`, synchronously on this thread.
    template <typename T, typename F>
    void post(F &&closure)
    {
        deliver(typeid(T), [&closure](void *object) { closure(*static_cast<T *>(object)); });
    }

    /// The boxes held under `T`, released ones included (they go at the next add or remove).
    template <typename T>
    int boxCount() const
    {
        return countBoxes(typeid(T));
    }

private:
    struct Box {
        std::weak_ptr<const void> shared;
        QPointer<QObject> qobject;
        bool isQObject = false;
        void *typed = nullptr;           ///< the object as the registered interface type
        const void *identity = nullptr;  ///< the most-derived object, for "same object"

        template <typename T>
        static Box fromShared(const std::shared_ptr<T> &object, void *typed, const void *identity)
        {
            Box box;
            box.shared = std::static_pointer_cast<const void>(object);
            box.typed = typed;
            box.identity = identity;
            return box;
        }
        static Box fromQObject(QObject *object, void *typed, const void *identity)
        {
            Box box;
            box.qobject = object;
            box.isQObject = true;
            box.typed = typed;
            box.identity = identity;
            return box;
        }
        bool isAlive() const { return isQObject ? !qobject.isNull() : !shared.expired(); }
    };

    template <typename T>
    static const void *identity(T *object)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return dynamic_cast<const void *>(object);
        else
            return object;
    }
    template <typename T>
    static QObject *asQObject(T *object)
    {
        if constexpr (std::is_base_of_v<QObject, T>)
            return object;
        else if constexpr (std::is_polymorphic_v<T>)
            return checkedQObject(dynamic_cast<QObject *>(object));
        else
            return checkedQObject(nullptr);
    }
    static QObject *checkedQObject(QObject *object);

    void insert(std::type_index type, Box box);
    void erase(std::type_index type, const void *identity);
    void deliver(std::type_index type, const std::function<void(void *)> &call);
    int countBoxes(std::type_index type) const;

    std::recursive_mutex m_deliveryLock;
    // Guards the registry only, never a delivery, so a handler may register or remove freely.
    mutable std::mutex m_registryLock;
    std::unordered_map<std::type_index, std::vector<Box>> m_subscribed;
};

/// An owner of a bus that publishers and subscribers reach it through.
class EventBusIdentifiable {
public:
    virtual ~EventBusIdentifiable() = default;
    virtual std::shared_ptr<EventBus> eventBus() const = 0;
};

} // namespace varnolt
