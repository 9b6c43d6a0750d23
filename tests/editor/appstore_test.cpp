/*
 * Checks how a store delivers state to its subscribers, first with a small counter state and then
 * with the app-wide store that hands out the view model. A subscriber is identified by an address,
 * gets the current state while subscribing and later hears only of changes. The app-wide store is
 * shared between tests, so its test resets it first and clears its factory at the end.
 */
#include "editor/appstore.h"

#include "editorfixture.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;

namespace {

struct Counter {
    int value = 0;
    // Lets a state be compared with the one before it, so that a repeat can be recognised.
    friend bool operator==(const Counter &, const Counter &) = default;
};

Store<Counter> makeCounterStore()
{
    // The first run may have no state and then starts from zero. An action that is not an int
    // leaves the count as it was.
    return Store<Counter>([](const std::any &action, const std::optional<Counter> &state) {
        Counter next = state.value_or(Counter{});
        if (action.type() == typeid(int))
            next.value += std::any_cast<int>(action);
        return next;
    });
}

} // namespace

TEST(Store, DeliversAtSubscribeAndNothingAfterUnsubscribe)
{
    auto store = makeCounterStore();
    int subscriber = 0;
    QList<int> seen;
    store.subscribe(&subscriber, [&](const Counter &c) { seen.append(c.value); });
    EXPECT_EQ(seen, QList<int>{0}); // before subscribe returned

    store.dispatch(2);
    store.dispatch(0); // a repeated state is skipped
    EXPECT_EQ(seen, (QList<int>{0, 2}));

    store.unsubscribe(&subscriber);
    store.dispatch(5);
    EXPECT_EQ(seen, (QList<int>{0, 2}));
}

TEST(Store, SelectingSubscriberHearsOnlyChangesOfItsPart)
{
    auto store = makeCounterStore();
    int subscriber = 0;
    QList<bool> seen;
    store.subscribe<bool>(
        &subscriber, [](const Counter &c) { return c.value >= 10; }, [&](const bool &big) { seen.append(big); });
    // The counts are 3, 11 and 12, so the selected part turns true once, at 11, and the other two
    // dispatches deliver nothing.
    store.dispatch(3);
    store.dispatch(8);
    store.dispatch(1);
    EXPECT_EQ(seen, (QList<bool>{false, true}));
}

TEST(AppStore, EverySubscriberGetsTheOneViewModel)
{
    EditorFixture fixture;
    auto made = std::make_shared<int>(0);
    resetAppStoreForTesting();
    setAppStoreViewModelFactory([&fixture, made] {
        ++*made;
        return std::make_shared<LocalizeViewModel>(fixture.dependencies());
    });

    // Only the addresses of a and b matter, as subscriber identities.
    int a = 0, b = 0;
    ModuleLocalPtr first, second;
    subscribeModuleLocal(&a, [&](const ModuleLocalPtr &m) { first = m; });
    subscribeModuleLocal(&b, [&](const ModuleLocalPtr &m) { second = m; });
    // A view shown again subscribes again and must get the same state.
    unsubscribeAppStore(&a);
    ModuleLocalPtr again;
    subscribeModuleLocal(&a, [&](const ModuleLocalPtr &m) { again = m; });

    ASSERT_TRUE(first);
    // Three subscriptions, one of them repeated, ran the factory once.
    EXPECT_EQ(*made, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(first->publisher);
    EXPECT_FALSE(first->isActive.value());
    unsubscribeAppStore(&a);
    unsubscribeAppStore(&b);
    // The factory holds a reference to the local fixture, so it must not outlive this test.
    setAppStoreViewModelFactory({});
}
