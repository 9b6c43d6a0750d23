/*
 * Exercises a bus that delivers a call to the subscribers registered under an interface type,
 * without keeping them alive. Tests register recorders, post through postValue, which calls
 * received() on each subscriber reached, and then read what the recorders stored. The number of
 * boxes, the bus's registration entries, shows when entries of released subscribers are cleared:
 * adding or a successful removal does it, posting does not. Later tests cover posts and
 * registrations made from inside a handler or from another thread.
 */
#include "core/eventbus.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <thread>

using namespace varnolt;

namespace {

// The interface type itself is the key for registering and posting, so subscribers under
// StateSubscriber are not reached by a post for this one.
struct ResultSubscriber {
    virtual ~ResultSubscriber() = default;
    virtual void received(int value) = 0;
};

struct StateSubscriber {
    virtual ~StateSubscriber() = default;
    virtual void changed() = 0;
};

// Implements both interfaces so that one object can be registered under two types and show which
// of them a post reached.
struct Recorder : ResultSubscriber, StateSubscriber {
    QList<int> values;
    int stateChanges = 0;
    std::function<void(int)> onReceive;
    void received(int value) override
    {
        // Stored before the hook runs, so the value is already recorded when onReceive posts again
        // or changes the registrations. An empty hook is skipped because calling an empty
        // std::function throws.
        values.append(value);
        if (onReceive)
            onReceive(value);
    }
    void changed() override { ++stateChanges; }
};

// For the overload of add() that takes a raw QObject pointer, where no shared_ptr tells the bus
// that the subscriber is gone.
class ViewRecorder : public QObject, public ResultSubscriber {
public:
    QList<int> values;
    void received(int value) override { values.append(value); }
};

// Delivery is synchronous: the value has reached the recorders when this returns, which is why
// tests can check them on the next line.
void postValue(EventBus &bus, int value)
{
    bus.post<ResultSubscriber>([value](ResultSubscriber &s) { s.received(value); });
}

} // namespace

TEST(EventBus, DeliversToLiveSubscribersOnly)
{
    EventBus bus;
    auto kept = std::make_shared<Recorder>();
    auto dropped = std::make_shared<Recorder>();
    // Observes the recorder without owning it, so that after the reset below only a reference held
    // by the bus could keep it from expiring.
    std::weak_ptr<Recorder> droppedWatch = dropped;
    bus.add<ResultSubscriber>(kept);
    bus.add<ResultSubscriber>(dropped);
    dropped.reset();
    ASSERT_TRUE(droppedWatch.expired()) << "the bus must not keep a subscriber alive";

    postValue(bus, 1);
    EXPECT_EQ(kept->values, QList<int>{1});
    // Posting never prunes; the released box goes at the next registration under the type.
    EXPECT_EQ(bus.boxCount<ResultSubscriber>(), 2);
    bus.add<ResultSubscriber>(std::make_shared<Recorder>());
    // Still 2, but not the same two: the add cleared the dropped recorder's box and then added its
    // own, 2 - 1 + 1. The new recorder was a temporary and is already gone, yet its box stays
    // until something prunes again.
    EXPECT_EQ(bus.boxCount<ResultSubscriber>(), 2);
}

TEST(EventBus, QObjectSubscriberIsWatchedNotOwned)
{
    EventBus bus;
    auto *view = new ViewRecorder;
    bus.add<ResultSubscriber>(view);
    postValue(bus, 7);
    EXPECT_EQ(view->values, QList<int>{7});
    delete view;
    postValue(bus, 8); // must not touch the deleted view
    // The view is deleted but its box remains, since the post that skipped it does not prune.
    EXPECT_EQ(bus.boxCount<ResultSubscriber>(), 1);
}

TEST(EventBus, RegistrationIsPerTypeAndOnce)
{
    EventBus bus;
    auto recorder = std::make_shared<Recorder>();
    bus.add<ResultSubscriber>(recorder);
    bus.add<ResultSubscriber>(recorder);
    bus.add<StateSubscriber>(recorder);

    postValue(bus, 1);
    bus.post<StateSubscriber>([](StateSubscriber &s) { s.changed(); });
    // The recorder was added twice under this type, yet one post gives one value, so the repeated
    // add had no effect.
    EXPECT_EQ(recorder->values, QList<int>{1});
    EXPECT_EQ(recorder->stateChanges, 1);

    // Nobody under a type: nothing is called and nothing is created.
    EventBus empty;
    postValue(empty, 1);
    EXPECT_EQ(empty.boxCount<ResultSubscriber>(), 0);
}

TEST(EventBus, RemoveDropsOnlyTheGivenSubscriber)
{
    EventBus bus;
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    auto gone = std::make_shared<Recorder>();
    bus.add<ResultSubscriber>(a);
    bus.add<ResultSubscriber>(gone);
    gone.reset();

    // Removing a stranger changes nothing, not even the released box.
    bus.remove<ResultSubscriber>(b);
    EXPECT_EQ(bus.boxCount<ResultSubscriber>(), 2);

    bus.remove<ResultSubscriber>(a);
    // Falls from 2 to 0 with a single removal: taking out a registered subscriber also clears the
    // box of the released one, whereas removing a stranger did not.
    EXPECT_EQ(bus.boxCount<ResultSubscriber>(), 0);
    postValue(bus, 3);
    EXPECT_TRUE(a->values.isEmpty());
}

TEST(EventBus, PostFromInsideAHandlerCompletesBeforeTheOuterGoesOn)
{
    EventBus bus;
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    QList<QString> order;
    first->onReceive = [&](int value) {
        order.append(QStringLiteral("first %1").arg(value));
        // Posts again for the value 1 only; without this condition each nested post would start
        // another and the recursion would not end.
        if (value == 1)
            postValue(bus, 2);
    };
    second->onReceive = [&](int value) { order.append(QStringLiteral("second %1").arg(value)); };
    bus.add<ResultSubscriber>(first);
    bus.add<ResultSubscriber>(second);

    postValue(bus, 1);
    // Whichever subscriber the bus visits first, the nested post runs to its end inside it.
    const QList<QString> firstFirst{QStringLiteral("first 1"), QStringLiteral("first 2"),
                                    QStringLiteral("second 2"), QStringLiteral("second 1")};
    // The second subscriber handles 1 first. Then the first handles 1 and posts 2, which visits
    // both in the same order before the outer post returns.
    const QList<QString> secondFirst{QStringLiteral("second 1"), QStringLiteral("first 1"),
                                     QStringLiteral("second 2"), QStringLiteral("first 2")};
    EXPECT_TRUE(order == firstFirst || order == secondFirst) << order.join(u", ").toStdString();
}

TEST(EventBus, ChangesDuringAPostTakeEffectForTheNextPost)
{
    EventBus bus;
    auto late = std::make_shared<Recorder>();
    auto removed = std::make_shared<Recorder>();
    auto handler = std::make_shared<Recorder>();
    handler->onReceive = [&](int value) {
        // Limits the changes to the first post, so the second one shows their effect without
        // registering or removing again.
        if (value == 1) {
            bus.add<ResultSubscriber>(late);
            bus.remove<ResultSubscriber>(removed);
        }
    };
    bus.add<ResultSubscriber>(handler);
    bus.add<ResultSubscriber>(removed);

    postValue(bus, 1);
    EXPECT_TRUE(late->values.isEmpty());
    EXPECT_EQ(removed->values, QList<int>{1}) << "a removal does not stop the post already running";

    postValue(bus, 2);
    EXPECT_EQ(late->values, QList<int>{2});
    EXPECT_EQ(removed->values, QList<int>{1});
}

// Checks that a post reaches a steady subscriber exactly once even while another thread keeps
// changing the registrations under the same type.
TEST(EventBus, RegistrationOnAnotherThreadWhilePostsRun)
{
    EventBus bus;
    auto steady = std::make_shared<Recorder>();
    bus.add<ResultSubscriber>(steady);
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (int i = 0; i < 2000; ++i) {
            auto transient = std::make_shared<Recorder>();
            bus.add<ResultSubscriber>(transient);
            // Odd rounds remove the recorder explicitly; even rounds let it expire at the end of
            // the round, leaving a released box for a later add to prune. Both paths thus run
            // against the posts.
            if (i % 2)
                bus.remove<ResultSubscriber>(transient);
        }
        done = true;
    });
    int posts = 0;
    // The number of posts depends on timing and may even be 0, so the final check compares with
    // the counted posts instead of a fixed number.
    while (!done) {
        postValue(bus, posts);
        ++posts;
    }
    // Has to come before the bus and the flag go out of scope, as the thread uses both by
    // reference; destroying a thread that is still joinable would also end the program.
    churn.join();
    EXPECT_EQ(steady->values.size(), posts);
}
