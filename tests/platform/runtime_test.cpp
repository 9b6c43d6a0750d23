#include "platform/runtime/debouncer.h"
#include "platform/runtime/memory.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/published.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/threadjobs.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace varnolt;
using varnolt::test::runUntil;

TEST(Published, SubscriberSeesNewValueBeforeItIsStored)
{
    Published<int> value(1);
    std::vector<std::pair<int, int>> seen; // (delivered, stored at delivery time)
    auto token = value.subscribe([&](const int &v) { seen.emplace_back(v, value.value()); });
    value.set(2);
    value.set(2); // repeats are delivered too
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(1, 1)); // current value at once
    EXPECT_EQ(seen[1], std::make_pair(2, 1)); // the old value is still stored
    EXPECT_EQ(seen[2], std::make_pair(2, 2));
    EXPECT_EQ(value.value(), 2);
}

TEST(Published, CancelledSubscriberHearsNothingMore)
{
    Published<QString> value;
    int calls = 0;
    auto token = value.subscribe([&](const QString &) { ++calls; });
    token.cancel();
    value.set(QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
}

TEST(Published, DeliversOnTheRequestedQueue)
{
    Published<int> value(0);
    std::atomic<bool> onMain{false};
    std::atomic<int> last{-1};
    auto token = value.subscribe(
        [&](const int &v) {
            onMain = isMainThread();
            last = v;
        },
        &mainQueue());
    std::thread setter([&] { value.set(7); });
    setter.join();
    ASSERT_TRUE(runUntil([&] { return last == 7; }));
    EXPECT_TRUE(onMain);
}

TEST(Published, DebouncedSubscriberGetsTheLastOfABurst)
{
    Published<int> value(0);
    std::vector<int> seen;
    auto token = value.subscribeDebounced(30, mainQueue(), [&](const int &v) { seen.push_back(v); });
    for (int i = 1; i <= 10; ++i)
        value.set(i);
    ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
    varnolt::test::runFor(80);
    EXPECT_EQ(seen, std::vector<int>{10});
}

TEST(NotificationCenter, DeliversOnTheObserversQueueAndStopsAfterRemoval)
{
    NotificationCenter center;
    auto serial = makeSerialQueue(QStringLiteral("test.serial"));
    std::atomic<int> count{0};
    std::atomic<bool> onQueue{false};
    QString receivedInfo;
    auto token = center.addObserver(
        QStringLiteral("Notification.Test"),
        [&](const Notification &n) {
            onQueue = serial->isCurrent();
            receivedInfo = n.userInfo.value(QStringLiteral("uuid")).toString();
            ++count;
        },
        serial.get());
    center.post(QStringLiteral("Notification.Test"), {}, {{QStringLiteral("uuid"), QStringLiteral("A")}});
    center.post(QStringLiteral("Notification.Other"));
    ASSERT_TRUE(runUntil([&] { return count == 1; }));
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(receivedInfo, QStringLiteral("A"));

    token.cancel();
    EXPECT_EQ(center.observerCount(QStringLiteral("Notification.Test")), 0);
    center.post(QStringLiteral("Notification.Test"));
    varnolt::test::runFor(20);
    EXPECT_EQ(count, 1);
}

TEST(NotificationCenter, ObjectFilterAndHandlersThatPost)
{
    NotificationCenter center;
    int sender = 0, other = 0;
    int filtered = 0, chained = 0;
    auto a = center.addObserver(QStringLiteral("A"), [&](const Notification &) { ++filtered; }, nullptr,
                                NotificationCenter::objectIs(&sender));
    // A handler may post and add observers without deadlocking the centre.
    Cancellable late;
    auto b = center.addObserver(QStringLiteral("A"), [&](const Notification &) {
        late = center.addObserver(QStringLiteral("B"), [&](const Notification &) { ++chained; });
        center.post(QStringLiteral("B"));
    });
    center.post(QStringLiteral("A"), &sender);
    center.post(QStringLiteral("A"), &other);
    EXPECT_EQ(filtered, 1);
    EXPECT_GE(chained, 1);
}

TEST(Debouncer, TenCallsFireOnceWithTheLastWork)
{
    Debouncer debouncer(40, globalQueue(QoS::userInitiated));
    std::atomic<int> fired{0};
    std::atomic<int> lastValue{0};
    for (int i = 1; i <= 10; ++i)
        debouncer.call([&, i] {
            ++fired;
            lastValue = i;
        });
    ASSERT_TRUE(runUntil([&] { return fired > 0; }));
    varnolt::test::runFor(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(lastValue, 10);
}

TEST(Debouncer, FlushRunsPendingWorkNowAndCancelDropsIt)
{
    Debouncer debouncer(10000, mainQueue());
    int ran = 0;
    debouncer.call([&] { ++ran; });
    EXPECT_TRUE(debouncer.isPending());
    EXPECT_TRUE(debouncer.flush());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(debouncer.flush());

    debouncer.call([&] { ++ran; });
    debouncer.cancel();
    EXPECT_FALSE(debouncer.isPending());
    EXPECT_FALSE(debouncer.flush());
    EXPECT_EQ(ran, 1);
}

// A call made while the delay of an earlier one runs moves the work to a full delay after
// itself, also after a cancel; the work runs once.
TEST(Debouncer, WorkRunsAFullDelayAfterTheLastCall)
{
    for (const bool cancelFirst : {false, true}) {
        SCOPED_TRACE(cancelFirst);
        Debouncer debouncer(150, mainQueue());
        int fired = 0;
        QElapsedTimer sinceLast;
        qint64 ranAfter = -1;
        debouncer.call([&] { ++fired; });
        varnolt::test::runFor(100);
        if (cancelFirst)
            debouncer.cancel();
        sinceLast.start();
        debouncer.call([&] {
            ++fired;
            ranAfter = sinceLast.elapsed();
        });
        ASSERT_TRUE(runUntil([&] { return fired > 0; }));
        varnolt::test::runFor(200);
        EXPECT_EQ(fired, 1);
        EXPECT_GE(ranAfter, 150);
    }
}

TEST(Queues, SerialQueueRunsJobsOneAtATimeInOrder)
{
    auto serial = makeSerialQueue(QStringLiteral("test.order"));
    std::vector<int> order;
    std::atomic<int> running{0}, maxRunning{0}, done{0};
    for (int i = 0; i < 50; ++i) {
        serial->post([&, i] {
            maxRunning = std::max(maxRunning.load(), ++running);
            order.push_back(i);
            --running;
            ++done;
        });
    }
    ASSERT_TRUE(runUntil([&] { return done == 50; }));
    EXPECT_EQ(maxRunning, 1);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(Queues, PostAfterRunsOnTheTargetQueue)
{
    std::atomic<bool> ranOnMain{false}, done{false};
    globalQueue().post([&] {
        mainQueue().postAfter(10, [&] {
            ranOnMain = isMainThread();
            done = true;
        });
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(isMainThread());
}

// Jobs posted from other threads run on the object's thread in the order posted; a waiting post
// returns once its job has run there, and runs at once when posted from that thread.
TEST(ThreadJobs, RunsJobsInOrderOnItsThreadAndWaitsForThem)
{
    QThread thread;
    thread.start();
    auto *jobs = new ThreadJobs;
    jobs->moveToThread(&thread);

    QList<int> order; // the object's thread only, until the last waiting post returns
    std::atomic<bool> allOnItsThread{true};
    auto post = [&](int i) {
        jobs->post([&, i] {
            allOnItsThread = allOnItsThread && QThread::currentThread() == &thread;
            order.append(i);
        });
    };
    std::unique_ptr<QThread> poster(QThread::create([&] {
        for (int i = 0; i < 50; ++i)
            post(i);
    }));
    poster->start();
    ASSERT_TRUE(poster->wait(5000));
    QThread *ranOn = nullptr;
    jobs->postAndWait([&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, &thread);
    QList<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.append(i);
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(allOnItsThread);

    bool inline_ = false;
    jobs->postAndWait([&] { jobs->postAndWait([&] { inline_ = true; }); });
    EXPECT_TRUE(inline_) << "a waiting post from the object's own thread runs at once";

    // A job may delete the object that runs it.
    jobs->postAndWait([jobs] { delete jobs; });
    thread.quit();
    ASSERT_TRUE(thread.wait(5000));
}

// A job whose object goes before running it is dropped, its captures released.
TEST(ThreadJobs, AJobNeverRunIsReleased)
{
    QThread thread;
    thread.start();
    auto *jobs = new ThreadJobs;
    jobs->moveToThread(&thread);
    auto held = std::make_shared<int>(1);
    std::atomic<bool> ran{false};
    jobs->postAndWait([&, jobs, held] {
        // Posted from its own thread while it runs this job: nothing runs it before the delete.
        jobs->post([&ran, held] { ran = true; });
        delete jobs;
    });
    thread.quit();
    ASSERT_TRUE(thread.wait(5000));
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1);
}

// A buffer's memory is filled again only when nothing else can see it, and only by a request of
// about its size.
TEST(RecycledBuffer, OnlyMemoryNobodyHoldsIsFilledAgain)
{
    constexpr qsizetype size = 16 * 1024 * 1024;
    dropRecycledBuffer();

    // Still held elsewhere: left alone, and its bytes stay what they are.
    QByteArray held(size, 'a');
    const QByteArray holder = held;
    recycleBuffer(std::move(held));
    EXPECT_EQ(recycledBufferBytes(), 0);
    QByteArray filled = bufferToFill(size);
    EXPECT_NE(filled.constData(), holder.constData());
    filled.append(QByteArray(size, 'b'));
    EXPECT_EQ(holder, QByteArray(size, 'a'));

    // A small buffer is the allocator's to reuse.
    recycleBuffer(QByteArray(1024, 'c'));
    EXPECT_EQ(recycledBufferBytes(), 0);

    struct Case {
        const char *name;
        qsizetype asked;
        bool taken;
        bool inPlace;
    };
    const Case cases[] = {
        {"the same size", size, true, true},
        {"a little less", size - 4096, true, true},
        {"a little more than it holds", size + 4096, true, false},
        {"half", size / 2, true, true},
        {"far less", size / 3, false, false},
        {"far more", size * 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray alone(size, 'd');
        const char *memory = alone.constData();
        recycleBuffer(std::move(alone));
        ASSERT_GE(recycledBufferBytes(), size);
        QByteArray next = bufferToFill(c.asked);
        EXPECT_TRUE(next.isEmpty());
        EXPECT_GE(next.capacity(), c.asked);
        if (c.inPlace || !c.taken) {
            EXPECT_EQ(next.constData() == memory, c.taken);
        }
        EXPECT_EQ(recycledBufferBytes() == 0, c.taken);
        // Filled to the size asked without moving.
        const char *at = next.constData();
        next.append(QByteArray(c.asked, 'e'));
        EXPECT_EQ(next.constData(), at);
        EXPECT_EQ(next, QByteArray(c.asked, 'e'));
        dropRecycledBuffer();
    }
    EXPECT_EQ(recycledBufferBytes(), 0);
}

namespace {

// A clock and a timer of a test's own: each job runs when the test says, at the time its timer
// chose (`early` of its delay before the time asked for; a negative share, late).
struct FakeTimer {
    double early = 0;
    qint64 now = 0;
    std::vector<std::pair<qint64, std::function<void()>>> jobs;

    BufferRecycler::Clock clock()
    {
        return [this] { return now; };
    }
    BufferRecycler::Timer timer()
    {
        return [this](qint64 ms, std::function<void()> job) {
            jobs.emplace_back(now + ms - qint64(double(ms) * early), std::move(job));
        };
    }
    // Runs the job due first; false when none is set.
    bool runNext()
    {
        if (jobs.empty())
            return false;
        auto next = std::min_element(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        auto [at, job] = std::move(*next);
        jobs.erase(next);
        now = std::max(now, at);
        job();
        return true;
    }
};

} // namespace

// The kept buffer is given back once it has been kept its time without use, however early or
// late its timer runs the checks (a coarse timer fires up to 5 % early): never before that time,
// and never left held after it. A save in between starts the time again; a buffer taken by the
// next save ends the checks, and the one kept after it gets checks of its own.
TEST(RecycledBuffer, IsGivenBackWhenItsTimeIsOutHoweverEarlyTheChecksFire)
{
    constexpr qsizetype size = 16 * 1024 * 1024;
    constexpr qint64 keep = 10'000;
    struct Case {
        const char *name;
        double early;
    };
    const Case cases[] = {{"on time", 0}, {"5 % early", 0.05}, {"half early", 0.5}, {"10 % late", -0.1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimer fake;
        fake.early = c.early;
        BufferRecycler recycler(keep, fake.clock(), fake.timer());
        // Runs every check set; the buffer is held until `givenBackAt` (none: nothing is held).
        auto runChecks = [&](std::optional<qint64> givenBackAt) {
            int checks = 0;
            while (fake.runNext()) {
                ASSERT_LT(++checks, 100) << "the checks never end";
                EXPECT_EQ(recycler.keptBytes() == 0, !givenBackAt || fake.now >= *givenBackAt) << "at " << fake.now;
            }
            EXPECT_EQ(recycler.keptBytes(), 0) << "still held at " << fake.now;
            if (givenBackAt) {
                EXPECT_LE(fake.now, *givenBackAt + keep / 10) << "given back late";
            }
        };

        recycler.recycle(QByteArray(size, 'a'));
        ASSERT_EQ(recycler.keptBytes(), size);
        runChecks(keep);

        // Another save 6 s later keeps the next buffer: its time counts from then.
        fake.now += 1000;
        const qint64 first = fake.now;
        recycler.recycle(QByteArray(size, 'b'));
        fake.now += 6000;
        recycler.recycle(QByteArray(size, 'c'));
        EXPECT_EQ(fake.jobs.size(), 1u) << "one check at a time";
        runChecks(first + 6000 + keep);

        // Taken by the next save: nothing is left to give back, and the checks end; that
        // save's bytes, kept after it, get a check of their own.
        recycler.recycle(QByteArray(size, 'd'));
        QByteArray filled = recycler.bufferToFill(size);
        EXPECT_EQ(recycler.keptBytes(), 0);
        runChecks(std::nullopt);
        filled.append(QByteArray(size, 'e'));
        recycler.recycle(std::move(filled));
        EXPECT_EQ(fake.jobs.size(), 1u);
        runChecks(fake.now + keep);
    }
}

// A save's bytes before may still be shared when it ends (at a file's first save, the bytes it
// was read as, which its document keeps): they are kept all the same, never filled, and after
// the pause both they and the memory the save freed are given back, once and not before,
// whether the other holder let go during the pause or holds on past it.
TEST(RecycledBuffer, SharedBytesAreGivenBackAfterThePauseAsAloneOnes)
{
    constexpr qsizetype size = 16 * 1024 * 1024;
    constexpr qint64 keep = 10'000;
    const struct {
        const char *name;
        bool shared;
        bool letGo; ///< the other holder lets go during the pause
    } cases[] = {{"alone", false, false}, {"shared, let go", true, true}, {"shared past the pause", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimer fake;
        int released = 0;
        BufferRecycler recycler(keep, fake.clock(), fake.timer(), [&] { ++released; });
        QByteArray bytes(size, 'a');
        const char *memory = bytes.constData();
        QByteArray other = c.shared ? bytes : QByteArray();
        recycler.recycle(std::move(bytes));
        ASSERT_EQ(fake.jobs.size(), 1u) << "no pause was started";
        EXPECT_EQ(recycler.keptBytes(), c.shared ? 0 : size);
        if (c.shared) {
            // Still seen by its holder: never written over.
            QByteArray filled = recycler.bufferToFill(size);
            EXPECT_NE(filled.constData(), memory);
            filled.append(QByteArray(size, 'b'));
            EXPECT_EQ(other, QByteArray(size, 'a'));
        }
        if (c.letGo)
            other = QByteArray();
        fake.now += keep / 2;
        while (fake.runNext()) {
            EXPECT_EQ(released, fake.now >= keep ? 1 : 0) << "at " << fake.now;
        }
        EXPECT_EQ(released, 1);
        EXPECT_EQ(recycler.keptBytes(), 0);
        if (!other.isNull()) {
            EXPECT_TRUE(other.isDetached()) << "the kept reference outlived the pause";
        }
    }
}

namespace {

// What the allocator check program prints, started as the program is.
QList<double> allocatorCheck()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ALLOCATOR_CHECK), {});
    if (!program.waitForFinished(30000) || program.exitCode() != 0)
        return {};
    QList<double> figures;
    for (const QByteArray &figure : program.readAllStandardOutput().simplified().split(' '))
        figures.append(figure.toDouble());
    return figures;
}

bool ownAllocator()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace

// Memory a large save freed goes back to the system when the save hands over its buffer, not
// only after the pause the buffer is kept for: saves a few seconds apart would hold it.
TEST(RecycledBuffer, WhatALargeSaveFreedGoesBackAtOnce)
{
    if (ownAllocator())
        GTEST_SKIP() << "the sanitizer's allocator gives memory back by its own rules";
    const QList<double> held = allocatorCheck();
    ASSERT_EQ(held.size(), 2);
    // About 40 MiB freed stays with the allocator until given back; the kept buffer is 5 MiB.
    EXPECT_GE(held[0], 30) << "the freed memory was given back before the save: the check shows nothing";
    EXPECT_LE(held[1], 15) << "still held two seconds after the save";
}

// The program starts itself again only where huge pages go to memory that asks for them and the
// user did not choose the allocator's setting; it ends up with the environment it was given and
// its own arguments.
TEST(HugePageHeap, StartsAgainOnlyWhereItHelpsAndKeepsTheEnvironment)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator takes no such setting";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator takes no such setting";
#endif
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char *name;
        const char *setting; // null: no such file
        const char *tunables; // null: not set
        std::vector<const char *> lines;
    };
    const Case cases[] = {
        {"asked for, nothing set", "always [madvise] never\n", nullptr,
         {"start (none) (none)", "start - glibc.malloc.hugetlb=1", "after (none) (none)"}},
        {"asked for, another setting kept", "always [madvise] never\n", "glibc.malloc.arena_max=2",
         {"start (none) glibc.malloc.arena_max=2",
          "start +glibc.malloc.arena_max=2 glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1",
          "after (none) glibc.malloc.arena_max=2"}},
        {"the user's own choice", "always [madvise] never\n", "glibc.malloc.hugetlb=0",
         {"start (none) glibc.malloc.hugetlb=0", "after (none) glibc.malloc.hugetlb=0"}},
        {"given to all memory", "[always] madvise never\n", nullptr, {"start (none) (none)", "after (none) (none)"}},
        {"given to none", "always madvise [never]\n", nullptr, {"start (none) (none)", "after (none) (none)"}},
        {"no such pages", nullptr, nullptr, {"start (none) (none)", "after (none) (none)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString setting = folder.filePath(QStringLiteral("enabled"));
        QFile::remove(setting);
        if (c.setting) {
            QFile file(setting);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.setting);
        }
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VARNOLT_GIVEN_TUNABLES"));
        environment.remove(QStringLiteral("GLIBC_TUNABLES"));
        if (c.tunables)
            environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(c.tunables));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(HUGE_PAGE_START), {setting, QStringLiteral("two words"), QStringLiteral("--x=\"y\"")});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), 0);
        QStringList expected;
        for (const char *line : c.lines)
            expected << QString::fromUtf8(line);
        expected << QStringLiteral("argument two words") << QStringLiteral("argument --x=\"y\"");
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), expected);
    }
}
