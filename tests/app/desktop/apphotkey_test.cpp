#include "app/apphotkey.h"
#include "stubhotkey.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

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
    QTimer::singleShot(950, Qt::PreciseTimer, [&] { key->release(); });
    test::runFor(1300);

    ASSERT_EQ(downs.size(), 1);
    ASSERT_EQ(ups.size(), 1);
    EXPECT_FALSE(hotKey.isLongPressPending());
    const QList<qint64> expected{400, 600, 700, 800, 900};
    ASSERT_EQ(steps.size(), expected.size()) << "steps at " << QStringList([&] {
        QStringList t;
        for (qint64 s : steps)
            t << QString::number(s);
        return t;
    }()).join(u',').toStdString();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Timers never fire early; a loaded machine may make them a little late.
        EXPECT_GE(steps[i], expected[i] - 2) << i;
        EXPECT_LE(steps[i], expected[i] + 40) << i;
        EXPECT_LT(steps[i], ups.first());
    }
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
    test::runFor(100);
    key->release();
    test::runFor(500);
    EXPECT_EQ(calls, QStringList({QStringLiteral("down1"), QStringLiteral("down2"), QStringLiteral("up")}));
}

} // namespace
} // namespace varnolt
