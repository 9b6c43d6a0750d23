#include "app/apphotkey.h"
#include "stubhotkey.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace varnolt {
namespace {

TEST(AppHotKey, LongPressStepsHalveDownToTheMinimumAndStopAtKeyUp)
{
    auto stub = std::make_unique<test::StubHotKey>();
    test::StubHotKey *key = stub.get();
    AppHotKey hotKey(std::move(stub));
    EXPECT_FALSE(hotKey.isPaused);

    QElapsedTimer clock;
    QList<qint64> downs, ups, steps;
    hotKey.keyDownObservers.push_back([&] { downs.append(clock.elapsed()); });
    hotKey.keyUpObservers.push_back([&] { ups.append(clock.elapsed()); });
    hotKey.longPressObservers.push_back([&] { steps.append(clock.elapsed()); });

    clock.start();
    key->press();
    // Released once the fifth step came: a loaded machine makes every step late, so a release at
    // a fixed time could come before it.
    const QList<qint64> expected{400, 600, 700, 800, 900};
    ASSERT_TRUE(test::runUntil([&] { return steps.size() == expected.size(); }, 10000));
    key->release();
    ASSERT_TRUE(test::runUntil([&] { return !ups.isEmpty(); }, 10000));
    // Past the moment the next step would have come.
    test::runFor(300);

    ASSERT_EQ(downs.size(), 1);
    ASSERT_EQ(ups.size(), 1);
    EXPECT_FALSE(hotKey.isLongPressPending());
    ASSERT_EQ(steps.size(), expected.size()) << "steps at " << QStringList([&] {
        QStringList t;
        for (qint64 s : steps)
            t << QString::number(s);
        return t;
    }()).join(u',').toStdString();
    // Timers never fire early, but a loaded machine may make each late, and each step is timed
    // from the one before: an interval is at least its own length and shorter than twice it (the
    // length it had before halving).
    EXPECT_GE(steps[0], expected[0] - 2);
    EXPECT_LT(steps[0], 2 * expected[0] - 2);
    for (qsizetype i = 1; i < steps.size(); ++i) {
        const qint64 interval = steps[i] - steps[i - 1];
        const qint64 length = expected[i] - expected[i - 1];
        EXPECT_GE(interval, length - 2) << i;
        EXPECT_LT(interval, 2 * length - 2) << i;
    }
    EXPECT_LE(steps.last(), ups.first());
}

TEST(AppHotKey, EveryObserverRunsInOrderAndAShortPressHasNoLongPress)
{
    auto stub = std::make_unique<test::StubHotKey>();
    test::StubHotKey *key = stub.get();
    AppHotKey hotKey(std::move(stub));
    QStringList calls;
    hotKey.keyDownObservers.push_back([&] { calls << QStringLiteral("down1"); });
    hotKey.keyDownObservers.push_back([&] { calls << QStringLiteral("down2"); });
    hotKey.keyUpObservers.push_back([&] { calls << QStringLiteral("up"); });
    hotKey.longPressObservers.push_back([&] { calls << QStringLiteral("long"); });

    key->press();
    ASSERT_TRUE(test::runUntil([&] { return calls.size() == 2; }));
    key->release();
    ASSERT_TRUE(test::runUntil([&] { return calls.contains(QStringLiteral("up")); }));
    // Past the moment the first long-press step would have come.
    test::runFor(500);
    EXPECT_EQ(calls, QStringList({QStringLiteral("down1"), QStringLiteral("down2"), QStringLiteral("up")}));
}

} // namespace
} // namespace varnolt
