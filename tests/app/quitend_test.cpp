// The end of a quit waits for the window's state and the database's close, each on a thread of
// its own, up to its bound; hurried (Quit Without Them, a second signal), it no longer waits for
// the settings but still for the database, so that the process never leaves it half closed.
#include "app/quitend.h"

#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// A write that takes as long as the test says, and tells when it has run.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool done = false;

    std::function<void()> work()
    {
        return [this] {
            std::unique_lock lock(mutex);
            // Let go after a while should nothing open it, so that no thread is left behind.
            changed.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
            done = true;
            changed.notify_all();
        };
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    void waitDone()
    {
        release();
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return done; });
    }
};

} // namespace

TEST(QuitEndTest, WaitsForBothWritesWithinTheBoundAndOnlyTheDatabaseOnceHurried)
{
    enum class Hurry { never, beforeStart, whileWaiting };
    struct Case {
        const char *name;
        bool settingsHeld;
        int databaseMs; ///< how long the database takes to close: 0 at once, -1 beyond the bound
        Hurry hurry;
        bool endsAtBound;      ///< else as soon as what it waits for is done
        bool waitsForDatabase; ///< the database's close is done when it ends
    };
    const Case cases[] = {
        {"both-quick", false, 0, Hurry::never, false, true},
        {"settings-held", true, 0, Hurry::never, true, true},
        {"settings-held-quit-without-them", true, 0, Hurry::beforeStart, false, true},
        {"settings-held-second-signal", true, 0, Hurry::whileWaiting, false, true},
        {"database-slow-second-signal", true, 400, Hurry::whileWaiting, false, true},
        {"database-held-second-signal", false, -1, Hurry::whileWaiting, true, false},
    };
    constexpr int kBoundMs = 1500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = std::make_shared<Gate>();
        auto database = std::make_shared<Gate>();
        if (!c.settingsHeld)
            settings->release();
        if (c.databaseMs == 0)
            database->release();
        else if (c.databaseMs > 0)
            QTimer::singleShot(c.databaseMs, [database] { database->release(); });
        QuitEnd end({settings->work(), database->work()}, kBoundMs);
        bool ended = false;
        QObject::connect(&end, &QuitEnd::ended, [&] { ended = true; });
        QElapsedTimer clock;
        clock.start();
        if (c.hurry == Hurry::beforeStart)
            end.hurry();
        end.start();
        if (c.hurry == Hurry::whileWaiting) {
            runFor(100);
            EXPECT_FALSE(ended) << "ended before its writes";
            end.hurry();
        }
        ASSERT_TRUE(runUntil([&] { return ended; }, 10000));
        const qint64 took = clock.elapsed();
        // Qt's coarse timers may fire up to a twentieth early.
        if (c.endsAtBound)
            EXPECT_GE(took, kBoundMs * 9 / 10);
        else
            EXPECT_LT(took, kBoundMs) << "waited for what it need not";
        EXPECT_EQ(database->isDone(), c.waitsForDatabase);
        EXPECT_EQ(end.leftWritesRunning(), c.settingsHeld || !c.waitsForDatabase);
        // A write that ends after its owner reports into nothing.
        settings->waitDone();
        database->waitDone();
        runFor(20);
    }
}
