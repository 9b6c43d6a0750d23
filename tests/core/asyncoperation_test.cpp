/*
 * Tests the operations, the queue that runs them and the tasks beneath them, with attention to
 * which thread a callback arrives on and in what order. Work runs on workers, while failures are
 * handed to an error closure on the main thread, so the tests pump the main event loop with
 * runUntil instead of simply blocking. An operation leaves its queue when it is finished, not when
 * its body returns, and several bodies here stay unfinished on purpose to hold a slot. Gate does
 * this for the throwing kind and counts how many bodies run at once.
 */
#include "core/asyncoperation.h"
#include "core/errors.h"

#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

using namespace varnolt;
using namespace Qt::StringLiterals;
using varnolt::test::drainMainQueue;
using varnolt::test::runUntil;

namespace {

// A type of its own, so that errorAs can tell the test's failure from an error raised by the code
// under test.
class TestFailure final : public AppError {
public:
    QString message() const override { return QStringLiteral("test failure"); }
};

// Work held open by the test: each started batch parks its completion here until released.
struct Gate {
    // Guards the parked list; the counters are atomic and are read without it.
    std::mutex lock;
    QList<std::function<void()>> parked;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> started{0};

    AsyncThrowBlockOperation::Closure closure()
    {
        return [this](const std::shared_ptr<AsyncThrowBlockOperation> &operation, const TaskContext &,
                      TaskCompletion done) {
            const int now = ++running;
            ++started;
            int seen = maxRunning.load();
            // Raises the recorded maximum without a lock. A failed exchange reloads seen, so the
            // loop ends once this value is stored or another worker has stored one at least as
            // high. With now at 2 and seen at 1, it stores 2.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            std::lock_guard guard(lock);
            parked.append([this, operation, done] {
                // Counted down before finish, because finishing frees the slot and the next body
                // may start at once. In the other order a queue limited to 2 could appear to run
                // 3.
                --running;
                operation->finish();
                done({});
            });
        };
    }
    int parkedCount()
    {
        std::lock_guard guard(lock);
        return int(parked.size());
    }
    // Takes the oldest parked completion; one must be there, so callers wait on parkedCount first.
    void releaseOne()
    {
        std::function<void()> next;
        {
            std::lock_guard guard(lock);
            next = parked.takeFirst();
        }
        // Called with the lock released: finishing lets the queue start another operation, whose
        // closure takes the same lock, and std::mutex cannot be locked twice by one thread.
        next();
    }
};

// Finishes the operation after a failure. Without that it would stay in its queue and keep its
// slot. The list of messages is optional.
AsyncThrowBlockOperation::ErrorClosure finishingErrorClosure(QStringList *errors = nullptr)
{
    return [errors](const std::shared_ptr<AsyncThrowBlockOperation> &operation, const Error &error) {
        if (errors)
            errors->append(error->message());
        operation->finish();
    };
}

} // namespace

TEST(AsyncOperation, StartAndFinishAnnounceTheFlagsInOrder)
{
    // The body leaves the operation unfinished, so it stays executing until the test calls finish
    // itself.
    auto operation = AsyncBlockOperation::make([](AsyncBlockOperation &) {});
    QStringList announced;
    Cancellable token = operation->observe([&](const QString &key, AsyncOperation::Change change) {
        announced.append((change == AsyncOperation::Change::willChange ? u"will "_s : u"did "_s) + key);
    });

    operation->start();
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    operation->finish();
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_TRUE(operation->isFinished());

    // start announces isFinished and then isExecuting, and finish announces isExecuting and then
    // isFinished. That gives eight entries: two calls, two flags, and a will and a did for each.
    // The first pair appears although the flag stays false.
    EXPECT_EQ(announced, (QStringList{u"will isFinished"_s, u"did isFinished"_s, u"will isExecuting"_s,
                                      u"did isExecuting"_s, u"will isExecuting"_s, u"did isExecuting"_s,
                                      u"will isFinished"_s, u"did isFinished"_s}));
}

TEST(AsyncOperation, CancelledBeforeStartFinishesWithoutRunning)
{
    bool ran = false;
    auto block = AsyncBlockOperation::make([&](AsyncBlockOperation &) { ran = true; });
    bool threwRan = false;
    auto throwing = AsyncThrowBlockOperation::make(
        [&](const auto &, const TaskContext &, TaskCompletion done) {
            threwRan = true;
            done({});
        },
        finishingErrorClosure());

    for (AsyncOperationPtr operation : {AsyncOperationPtr(block), AsyncOperationPtr(throwing)}) {
        QStringList announced;
        Cancellable token = operation->observe([&](const QString &key, AsyncOperation::Change change) {
            if (change == AsyncOperation::Change::didChange)
                announced.append(key);
        });
        operation->cancel();
        // A cancelled operation must still reach the finished state when started, since that is
        // what lets a queue drop it.
        operation->start();
        EXPECT_TRUE(operation->isFinished());
        EXPECT_FALSE(operation->isExecuting());
        EXPECT_TRUE(announced.contains(u"isFinished"_s));
    }
    EXPECT_FALSE(ran);
    EXPECT_FALSE(threwRan);
    // The body was skipped, so no task was made and the handle stays invalid.
    EXPECT_FALSE(throwing->task().isValid());
}

TEST(AsyncThrowBlockOperation, FailureReachesTheErrorClosureOnTheMainThread)
{
    struct Case {
        const char *name;
        bool fail;
    };
    for (const Case &c : {Case{"fails", true}, Case{"succeeds", false}}) {
        SCOPED_TRACE(c.name);
        // Atomic because the worker writes it while the test polls it; the two error variables are
        // expected to be written on the main thread.
        std::atomic<bool> workDone{false};
        bool errorOnMain = false;
        int errors = 0;
        auto operation = AsyncThrowBlockOperation::make(
            [&, fail = c.fail](const std::shared_ptr<AsyncThrowBlockOperation> &op, const TaskContext &, TaskCompletion done) {
                if (fail) {
                    done(std::unexpected(makeError<TestFailure>()));
                } else {
                    // On success the body finishes the operation itself, while on failure that is
                    // left to the error closure.
                    op->finish();
                    done({});
                }
                workDone = true;
            },
            [&](const std::shared_ptr<AsyncThrowBlockOperation> &op, const Error &error) {
                ++errors;
                errorOnMain = isMainThread() && errorAs<TestFailure>(error);
                op->finish();
            });
        OperationQueue queue(1);
        queue.addOperation(operation);
        ASSERT_TRUE(runUntil([&] { return workDone && queue.operationCount() == 0; }));
        // Lets error closures still waiting on the main queue run before the count is read, so
        // that an unwanted one in the success case would be seen.
        ASSERT_TRUE(drainMainQueue());
        EXPECT_EQ(errors, c.fail ? 1 : 0);
        EXPECT_EQ(errorOnMain, c.fail);
    }
}

TEST(AsyncThrowBlockOperation, ErrorArrivesEvenAfterTheQueueReleasedTheOperation)
{
    std::atomic<bool> released{false};
    std::weak_ptr<AsyncThrowBlockOperation> weak;
    bool gotError = false;
    {
        // The queue and the local pointer both go at the end of this scope, perhaps before the
        // work has ended, so the operation must be kept alive by other means until its error is
        // delivered.
        OperationQueue queue(1);
        auto operation = AsyncThrowBlockOperation::make(
            [&](const std::shared_ptr<AsyncThrowBlockOperation> &op, const TaskContext &, TaskCompletion done) {
                // Finished first: the queue lets go of the operation before the failure is handed on.
                op->finish();
                done(std::unexpected(makeError<TestFailure>()));
                released = true;
            },
            [&](const std::shared_ptr<AsyncThrowBlockOperation> &op, const Error &) {
                gotError = op != nullptr && isMainThread();
            });
        weak = operation;
        queue.addOperation(operation);
    }
    ASSERT_TRUE(runUntil([&] { return released.load(); }));
    ASSERT_TRUE(runUntil([&] { return gotError; }));
    // Once the error is delivered nothing may hold the operation any longer; a remaining cycle of
    // references would keep this from expiring.
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }));
}

TEST(RunTask, SuccessNeverCallsOnError)
{
    std::atomic<bool> ended{false};
    bool called = false;
    TaskHandle handle = runTask(
        QoS::userInitiated,
        [&](const TaskContext &, TaskCompletion done) {
            done({});
            // A second end is ignored.
            done(std::unexpected(makeError<TestFailure>()));
            // Set after both calls to done, so an error closure wrongly queued by the second would
            // run in the drain below.
            ended = true;
        },
        [&](const Error &) { called = true; });
    ASSERT_TRUE(runUntil([&] { return ended.load(); }));
    ASSERT_TRUE(drainMainQueue());
    EXPECT_FALSE(called);
    EXPECT_TRUE(handle.isValid());
}

TEST(OperationQueue, RunsAtMostTheMaximumAtOnceInOrder)
{
    Gate gate;
    OperationQueue queue(2, QoS::userInitiated);
    // The observer can be called from this thread as operations are added and from workers as they
    // finish, so the list needs a lock.
    std::mutex countsLock;
    QList<int> counts;
    Cancellable observation = queue.observeOperationCount([&](int count) {
        std::lock_guard guard(countsLock);
        counts.append(count);
    });
    const auto seenCounts = [&] {
        std::lock_guard guard(countsLock);
        return counts;
    };
    for (int i = 0; i < 5; ++i)
        queue.addOperation(AsyncThrowBlockOperation::make(gate.closure(), finishingErrorClosure()));
    // Waiting operations count as well as running ones: five here, with at most two started.
    EXPECT_EQ(queue.operationCount(), 5);

    for (int released = 0; released < 5; ++released) {
        // Before the first release two are parked and two started. After three releases the last
        // two are parked and all five have started; after four, one is parked and the number
        // started stays at 5.
        ASSERT_TRUE(runUntil([&] { return gate.parkedCount() == std::min(2, 5 - released); }));
        EXPECT_EQ(gate.started.load(), std::min(5, released + 2));
        gate.releaseOne();
    }
    // The last announcement may come just after the count itself drops.
    ASSERT_TRUE(runUntil([&] { return seenCounts().size() == 10 && seenCounts().last() == 0; }));
    EXPECT_EQ(gate.maxRunning.load(), 2);
    // Nothing can finish until the gate releases it, so the count climbs to 5 before it begins to
    // fall, which makes the sequence predictable.
    EXPECT_EQ(seenCounts(), (QList<int>{1, 2, 3, 4, 5, 4, 3, 2, 1, 0}));
}

TEST(OperationQueue, OperationCancelledBeforeItStartsFinishesWithoutRunningAndFreesItsSlot)
{
    Gate gate;
    OperationQueue queue(1);
    // Holds the single slot, so the two operations added after it are still waiting when they are
    // cancelled.
    queue.addOperation(AsyncThrowBlockOperation::make(gate.closure(), finishingErrorClosure()));
    bool blockRan = false;
    auto waitingBlock = AsyncBlockOperation::make([&](AsyncBlockOperation &op) {
        blockRan = true;
        op.finish();
    });
    auto waitingThrow = AsyncThrowBlockOperation::make(gate.closure(), finishingErrorClosure());
    queue.addOperation(waitingBlock);
    queue.addOperation(waitingThrow);
    ASSERT_TRUE(runUntil([&] { return gate.parkedCount() == 1; }));

    waitingBlock->cancel();
    waitingThrow->cancel();
    gate.releaseOne();
    // The count reaches zero only if the cancelled operations are finished too, although neither
    // body runs.
    ASSERT_TRUE(runUntil([&] { return queue.operationCount() == 0; }));
    EXPECT_FALSE(blockRan);
    // The one start is that of the first operation; waitingThrow uses the same gate and would have
    // raised it to 2.
    EXPECT_EQ(gate.started.load(), 1);
    EXPECT_TRUE(waitingBlock->isFinished());
    EXPECT_TRUE(waitingThrow->isFinished());

    // The slot is free for the next one.
    std::atomic<bool> ran{false};
    queue.addOperation(AsyncBlockOperation::make([&](AsyncBlockOperation &op) {
        ran = true;
        op.finish();
    }));
    ASSERT_TRUE(runUntil([&] { return ran.load() && queue.operationCount() == 0; }));
}

TEST(OperationQueue, CancelWhileRunningCancelsTheTaskAndTheErrorReachesTheMainQueue)
{
    OperationQueue queue(1);
    std::atomic<bool> started{false};
    // Kept outside the body, which returns at once, so that the registration is still held when
    // the cancel comes.
    Cancellable cancelHook;
    QStringList errors;
    bool cancelledError = false;
    auto running = AsyncThrowBlockOperation::make(
        [&](const std::shared_ptr<AsyncThrowBlockOperation> &, const TaskContext &context, TaskCompletion done) {
            // Ends only when cancelled, as a network request would.
            cancelHook = context.onCancel([done, context] { done(context.checkCancellation()); });
            started = true;
        },
        [&](const std::shared_ptr<AsyncThrowBlockOperation> &op, const Error &error) {
            cancelledError = isMainThread() && isCancelled(error);
            errors.append(error->message());
            op->finish();
        });
    bool waitingRan = false;
    queue.addOperation(running);
    // This body never calls finish, so if it did run, the queue would not empty.
    queue.addOperation(AsyncBlockOperation::make([&](AsyncBlockOperation &) { waitingRan = true; }));
    ASSERT_TRUE(runUntil([&] { return started.load(); }));
    EXPECT_TRUE(running->isExecuting());

    queue.cancelAllOperations();
    // The task handle may be stored just after the work began; a cancel in between still reaches it.
    ASSERT_TRUE(runUntil([&] { return running->task().isCancelled(); }));
    ASSERT_TRUE(runUntil([&] { return queue.operationCount() == 0; }));
    // One message, from the running operation; the waiting one has no error closure and ends
    // quietly.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(cancelledError);
    EXPECT_FALSE(waitingRan);
}

// The list handed out must not share storage with the queue's own lists, which workers change
// as operations finish (the thread sanitizer shows a shared one).
TEST(OperationQueue, ListingOperationsWhileWorkersRemoveFinishedOnes)
{
    OperationQueue queue(4, QoS::userInitiated);
    std::atomic<int> ran{0};
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 4; ++i) {
            queue.addOperation(AsyncBlockOperation::make([&](AsyncBlockOperation &op) {
                // Atomic because up to four bodies run at the same time, and raised before finish
                // so that an empty list means the round's work is counted.
                ++ran;
                op.finish();
            }));
        }
        // A tight loop, so that lists are taken while the workers remove.
        const QDeadlineTimer deadline(10000);
        for (;;) {
            const QList<AsyncOperationPtr> all = queue.operations();
            for (const AsyncOperationPtr &operation : all)
                ASSERT_TRUE(operation);
            if (all.isEmpty())
                break;
            // Gives each round ten seconds, so a stuck operation fails the test instead of looping
            // without end.
            ASSERT_FALSE(deadline.hasExpired());
        }
    }
    queue.cancelAllOperations();
    // A round ends when the list is empty, so all 300 * 4 = 1200 bodies have run before the cancel
    // above, which finds nothing left to stop.
    EXPECT_EQ(ran.load(), rounds * 4);
}

TEST(OperationQueue, AnOperationIsAddedOnce)
{
    OperationQueue queue(1);
    Gate gate;
    auto operation = AsyncThrowBlockOperation::make(gate.closure(), finishingErrorClosure());
    queue.addOperation(operation);
    // Adding the same operation again is ignored: the count stays at 1, and a single release
    // empties the queue.
    queue.addOperation(operation);
    EXPECT_EQ(queue.operationCount(), 1);
    ASSERT_TRUE(runUntil([&] { return gate.parkedCount() == 1; }));
    gate.releaseOne();
    ASSERT_TRUE(runUntil([&] { return queue.operationCount() == 0; }));
}
