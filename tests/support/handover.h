#pragma once

#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace varnolt::test {

/// A value put by another thread (a completion) and waited for on the test's thread. Built on the
/// standard library's locks: a Qt wait releases its mutex inside Qt, where the thread sanitizer
/// cannot see it.
template <typename T>
class Handover {
public:
    /// Stores `value` (replacing an earlier one) and wakes the waiter.
    void put(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
        ++m_puts;
        m_changed.notify_all();
    }
    /// The value once one was put, or nothing when none came within `timeoutMs`.
    std::optional<T> wait(int timeoutMs = 5000) const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_value.has_value(); });
        return m_value;
    }
    /// How many times a value was put.
    int puts() const
    {
        std::lock_guard lock(m_mutex);
        return m_puts;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::optional<T> m_value;
    int m_puts = 0;
};

/// A copy of `list` with storage of its own, for a list another thread goes on changing: a plain
/// copy shares the storage, and Qt lets the changing side rewrite shared storage in place after an
/// unordered read of its count, racing with the reader of the copy. Call it under the lock.
template <typename T>
QList<T> ownCopy(const QList<T> &list)
{
    QList<T> copy;
    copy.reserve(list.size());
    for (const T &item : list)
        copy.append(item);
    return copy;
}

} // namespace varnolt::test
