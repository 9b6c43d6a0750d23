#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varnolt {

/// A state store with one reducer and subscribers that may select a part of the state.
/// Creating it reduces an initial action with no state, so the state exists as soon as the store
/// does. A subscriber gets the current state before `subscribe` returns, and nothing after
/// `unsubscribe`. Main thread only.
template <typename State>
class Store {
public:
    using Reducer = std::function<State(const std::any &action, const std::optional<State> &state)>;

    /// The action reduced at creation.
    struct InitAction {};

    explicit Store(Reducer reducer, bool skipRepeats = true)
        : m_reducer(std::move(reducer)), m_skipRepeats(skipRepeats), m_state(m_reducer(InitAction{}, std::nullopt))
    {
    }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    const State &state() const { return m_state; }

    /// The whole state to `onNewState`, now and after every change. A subscriber already
    /// subscribed is replaced.
    void subscribe(const void *subscriber, std::function<void(const State &)> onNewState)
    {
        subscribe<State>(subscriber, [](const State &s) { return s; }, std::move(onNewState));
    }

    /// The part `select` picks, now and after every change of that part.
    template <typename Selected>
    void subscribe(const void *subscriber, std::function<Selected(const State &)> select,
                   std::function<void(const Selected &)> onNewState)
    {
        unsubscribe(subscriber);
        auto entry = std::make_shared<Entry>();
        entry->subscriber = subscriber;
        entry->deliver = [select = std::move(select), onNewState = std::move(onNewState),
                          last = std::optional<Selected>(), skip = m_skipRepeats](const State &state) mutable {
            Selected selected = select(state);
            if constexpr (requires { selected == selected; }) {
                if (skip && last && *last == selected)
                    return;
            }
            last = selected;
            onNewState(selected);
        };
        m_entries.push_back(entry);
        entry->deliver(m_state);
    }

    void unsubscribe(const void *subscriber)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((*it)->subscriber == subscriber) {
                (*it)->active = false;
                m_entries.erase(it);
                return;
            }
        }
    }

    bool isSubscribed(const void *subscriber) const
    {
        for (const auto &e : m_entries)
            if (e->subscriber == subscriber)
                return true;
        return false;
    }

    /// Reduces `action` and delivers the new state to each subscriber still subscribed.
    void dispatch(const std::any &action)
    {
        State next = m_reducer(action, m_state);
        if constexpr (requires { next == next; }) {
            if (m_skipRepeats && next == m_state)
                return;
        }
        m_state = std::move(next);
        // A subscriber may unsubscribe itself or others while being told.
        const auto entries = m_entries;
        for (const auto &e : entries)
            if (e->active)
                e->deliver(m_state);
    }

private:
    struct Entry {
        const void *subscriber = nullptr;
        bool active = true;
        std::function<void(const State &)> deliver;
    };

    Reducer m_reducer;
    bool m_skipRepeats;
    State m_state;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace varnolt
