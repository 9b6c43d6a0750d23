#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace varnolt {

/// A value guarded by a mutex that copies of the holder share. Reads copy the value under the
/// lock; writes take it too.
template <typename T>
class Atomic {
public:
    Atomic() : m_lock(std::make_shared<std::mutex>()) {}
    explicit Atomic(T value) : m_value(std::move(value)), m_lock(std::make_shared<std::mutex>()) {}
    Atomic(const Atomic &other) : m_lock(other.m_lock)
    {
        std::lock_guard guard(*m_lock);
        m_value = other.m_value;
    }
    Atomic &operator=(const Atomic &other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }

    T get() const
    {
        std::lock_guard guard(*m_lock);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard guard(*m_lock);
        m_value = std::move(value);
    }
    /// Runs `change` on the value while holding the lock; returns what it returns.
    template <typename F>
    auto mutate(F &&change)
    {
        std::lock_guard guard(*m_lock);
        return std::forward<F>(change)(m_value);
    }

private:
    T m_value{};
    std::shared_ptr<std::mutex> m_lock;
};

} // namespace varnolt
