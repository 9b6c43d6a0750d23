/*
 * Keeps a list of weakly held boxes per interface type and calls the boxed objects one by one on
 * the posting thread. The header's templates turn typed calls into a type index, a box and void
 * pointers, so nothing here knows an interface. Registration and removal edit the lists under the
 * registry lock; a delivery copies one list under that lock, then walks the copy holding only the
 * delivery lock.
 */
#include "core/eventbus.h"

#include "platform/runtime/queue.h"

#include <algorithm>

namespace varnolt {

QObject *EventBus::checkedQObject(QObject *object)
{
    // Nothing else can tell when a plain object goes away: a broken build, not a user error.
    if (!object)
        fatalError(QStringLiteral("EventBus: a subscriber passed by pointer must be a QObject"));
    return object;
}

void EventBus::insert(std::type_index type, Box box)
{
    std::lock_guard locker(m_registryLock);
    auto &boxes = m_subscribed[type];
    // A dead box is no match even when its identity is equal, because a new object can be given
    // the address of a destroyed one. This must run before the move below empties `box`.
    const bool present = std::any_of(boxes.begin(), boxes.end(), [&](const Box &existing) {
        return existing.isAlive() && existing.identity == box.identity;
    });
    if (!present)
        boxes.push_back(std::move(box));
    std::erase_if(boxes, [](const Box &existing) { return !existing.isAlive(); });
}

void EventBus::erase(std::type_index type, const void *identity)
{
    std::lock_guard locker(m_registryLock);
    const auto found = m_subscribed.find(type);
    if (found == m_subscribed.end())
        return;
    auto &boxes = found->second;
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box &existing) {
        return existing.isAlive() && existing.identity == identity;
    });
    if (it == boxes.end())
        return;
    boxes.erase(it);
    std::erase_if(boxes, [](const Box &existing) { return !existing.isAlive(); });
    // Editing the vector leaves the map iterator valid, so it can still be used to drop the
    // emptied entry.
    if (boxes.empty())
        m_subscribed.erase(found);
}

void EventBus::deliver(std::type_index type, const std::function<void(void *)> &call)
{
    std::lock_guard delivery(m_deliveryLock);
    std::vector<Box> snapshot;
    {
        std::lock_guard locker(m_registryLock);
        const auto found = m_subscribed.find(type);
        if (found == m_subscribed.end())
            return;
        snapshot = found->second;
    }
    for (const Box &box : snapshot) {
        if (box.isQObject) {
            // QObject subscribers live on the posting thread, so the check holds for the call.
            if (box.qobject.isNull())
                continue;
            call(box.typed);
        } else {
            // The strong reference keeps the object alive until its call returns, even if the
            // handler or another thread releases the last other owner meanwhile.
            const std::shared_ptr<const void> strong = box.shared.lock();
            if (!strong)
                continue;
            call(box.typed);
        }
    }
}

int EventBus::countBoxes(std::type_index type) const
{
    std::lock_guard locker(m_registryLock);
    const auto found = m_subscribed.find(type);
    return found == m_subscribed.end() ? 0 : int(found->second.size());
}

} // namespace varnolt
