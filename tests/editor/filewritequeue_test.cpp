#include "editor/filewritequeue.h"

#include "tests/support/eventloop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <semaphore>

using namespace varnolt;

namespace {

// A write that runs until the test lets it end.
struct HeldWrite {
    std::binary_semaphore started{0};
    std::binary_semaphore release{0};

    FileWriteQueue::Write write()
    {
        return [this]() -> FileWriteQueue::WriteResult {
            started.release();
            release.acquire();
            return {};
        };
    }
};

} // namespace

// A waiter runs once every write of its files has ended and reported, whether it came before
// the writes ended or after, and never for writes of other files.
TEST(FileWriteQueue, WaitersRunWhenTheirFilesAreIdle)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.strings"));
    const QString b = dir.filePath(QStringLiteral("b.strings"));
    FileWriteQueue queue;

    bool atOnce = false;
    queue.whenIdle({a}, [&] { atOnce = true; });
    EXPECT_TRUE(atOnce) << "nothing to wait for";

    HeldWrite held;
    QStringList events;
    queue.enqueue(a, held.write(), [&](const FileWriteQueue::WriteResult &) { events << QStringLiteral("a done"); });
    held.started.acquire();
    queue.whenIdle({a}, [&] { events << QStringLiteral("a idle"); });
    EXPECT_FALSE(queue.isIdle({a}));
    // Another file's write (which may share the thread) ends meanwhile or later: the waiter
    // for `a` waits for `a` alone.
    queue.enqueue(b, [] { return FileWriteQueue::WriteResult{}; },
                  [&](const FileWriteQueue::WriteResult &) { events << QStringLiteral("b done"); });
    test::runFor(20);
    EXPECT_FALSE(events.contains(QStringLiteral("a idle")));

    held.release.release();
    ASSERT_TRUE(test::runUntil([&] { return events.contains(QStringLiteral("a idle")) && events.contains(QStringLiteral("b done")); }));
    EXPECT_LT(events.indexOf(QStringLiteral("a done")), events.indexOf(QStringLiteral("a idle")));
    // A result is posted before its write counts as finished: "b done" may come a moment earlier.
    EXPECT_TRUE(test::runUntil([&] { return queue.isIdle(); }));

    // Many rounds of a waiter made while the write may be ending: none is lost.
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> ran{false};
        queue.enqueue(a, [] { return FileWriteQueue::WriteResult{}; }, nullptr);
        queue.whenIdle({a, b}, [&] { ran = true; });
        ASSERT_TRUE(test::runUntil([&] { return ran.load(); }, 2000)) << round;
    }
}

// Writes through a link and to its target share one lane: they never run at once.
TEST(FileWriteQueue, ALinkAndItsTargetShareOneLane)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.strings"));
    const QString link = dir.filePath(QStringLiteral("link.strings"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(FileWriteQueue::laneKey(link), FileWriteQueue::laneKey(target));

    FileWriteQueue queue;
    HeldWrite first;
    std::atomic<bool> secondRan{false};
    queue.enqueue(link, first.write(), nullptr);
    queue.enqueue(target, [&] { secondRan = true; return FileWriteQueue::WriteResult{}; }, nullptr);
    first.started.acquire();
    test::runFor(20);
    EXPECT_FALSE(secondRan.load());
    EXPECT_FALSE(queue.isIdle({target}));
    first.release.release();
    queue.waitForAll();
    EXPECT_TRUE(secondRan.load());
}
