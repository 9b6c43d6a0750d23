#pragma once

#include "core/error.h"
#include "platform/runtime/cancellable.h"
#include "platform/runtime/queue.h"

#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace varnolt {

namespace detail {
struct TaskState;
}

/// What running asynchronous work sees of its task: whether it was cancelled, and a way to hear of
/// it at once (to abort a network request, say). Copies refer to the same task.
class TaskContext {
public:
    bool isCancelled() const;
    /// A `TaskCancelledError` (core/errors.h) when the task was cancelled, otherwise success.
    std::expected<void, Error> checkCancellation() const;
    /// Runs `handler` once when the task is cancelled, on the cancelling thread; at once when it
    /// already is. The handler is dropped when the returned token goes away.
    Cancellable onCancel(std::function<void()> handler) const;

    explicit TaskContext(std::shared_ptr<detail::TaskState> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<detail::TaskState> m_state;
};

/// The handle of a started task; serves only to cancel it. Empty by default.
class TaskHandle {
public:
    TaskHandle() = default;
    /// Cancellation is cooperative: the work sees it at its next check.
    void cancel() const;
    bool isCancelled() const;
    bool isValid() const { return static_cast<bool>(m_state); }

    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<detail::TaskState> m_state;
};

/// How asynchronous work ends: success, or the error it failed with. Called once, from any thread;
/// later calls are ignored.
using TaskCompletion = std::function<void(std::expected<void, Error>)>;
/// Asynchronous work that may fail: it starts on a global queue and ends by calling `done`.
using TaskWork = std::function<void(const TaskContext &context, TaskCompletion done)>;

/// Starts `operation` on the global queue of `priority` (default quality when none) and returns
/// its handle at once. When the work fails, `onError` gets the error on the main queue; success
/// calls nothing.
TaskHandle runTask(std::optional<QoS> priority, TaskWork operation, std::function<void(const Error &)> onError);

/// An operation that stays executing after `main()` returns, until its work calls `finish()`.
/// Held by `std::shared_ptr`; each change of the "isExecuting" and "isFinished" flags is announced
/// to observers before and after it is stored.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    enum class Change { willChange, didChange };
    /// Gets the key ("isExecuting" or "isFinished") and whether the change is about to happen or
    /// has happened; runs on the writing thread, outside the operation's lock.
    using Observer = std::function<void(const QString &key, Change change)>;

    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation &) = delete;
    AsyncOperation &operator=(const AsyncOperation &) = delete;

    bool isAsynchronous() const { return true; }
    bool isExecuting() const;
    void setExecuting(bool executing);
    bool isFinished() const;
    void setFinished(bool finished);
    bool isCancelled() const { return m_cancelled.load(); }

    /// Marks the operation cancelled; its work decides how to stop.
    virtual void cancel();
    /// A cancelled operation finishes at once without running; otherwise it becomes executing and
    /// runs `main()` on the calling thread.
    void start();
    /// Ends the operation: not executing, then finished.
    void finish();

    Cancellable observe(Observer observer);

protected:
    /// Every concrete operation overrides this.
    virtual void main();

private:
    void announce(const QString &key, Change change);

    mutable std::shared_mutex m_lock;
    bool m_isExecuting = false;
    bool m_isFinished = false;
    std::atomic<bool> m_cancelled{false};

    std::mutex m_observerLock;
    QList<std::pair<quint64, std::shared_ptr<Observer>>> m_observers;
    quint64 m_nextObserverId = 0;

    friend class OperationQueue;
    std::atomic<bool> m_enqueued{false};
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

/// Runs a plain closure, synchronously inside `main()`, unless the operation was cancelled. The
/// closure ends the operation with `finish()` when its work is done.
class AsyncBlockOperation final : public AsyncOperation {
public:
    using Closure = std::function<void(AsyncBlockOperation &operation)>;
    explicit AsyncBlockOperation(Closure closure) : m_closure(std::move(closure)) {}
    static std::shared_ptr<AsyncBlockOperation> make(Closure closure)
    {
        return std::make_shared<AsyncBlockOperation>(std::move(closure));
    }

protected:
    void main() override;

private:
    Closure m_closure;
};

/// Runs asynchronous work that may fail as a task. The work gets the operation (kept alive until
/// the work ends), and a failure reaches `errorClosure` on the main queue. Cancelling the executing
/// operation cancels the task. Both the work and the error closure end the operation with
/// `finish()`.
class AsyncThrowBlockOperation final : public AsyncOperation {
public:
    using Closure = std::function<void(const std::shared_ptr<AsyncThrowBlockOperation> &operation,
                                       const TaskContext &context, TaskCompletion done)>;
    using ErrorClosure = std::function<void(const std::shared_ptr<AsyncThrowBlockOperation> &operation,
                                            const Error &error)>;

    AsyncThrowBlockOperation(Closure closure, ErrorClosure errorClosure)
        : m_closure(std::move(closure)), m_errorClosure(std::move(errorClosure))
    {
    }
    static std::shared_ptr<AsyncThrowBlockOperation> make(Closure closure, ErrorClosure errorClosure)
    {
        return std::make_shared<AsyncThrowBlockOperation>(std::move(closure), std::move(errorClosure));
    }

    void cancel() override;
    /// The running task, empty until `main()` starts it.
    TaskHandle task() const;

protected:
    void main() override;

private:
    Closure m_closure;
    ErrorClosure m_errorClosure;
    mutable std::mutex m_taskLock;
    TaskHandle m_task;
};

/// Starts added operations in the order added, at most `maxConcurrentOperationCount` at a time,
/// each on a global queue of the queue's quality. An operation leaves the queue when it is finished.
class OperationQueue {
public:
    explicit OperationQueue(int maxConcurrentOperationCount = 1, QoS qos = QoS::defaultQoS);
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    /// Adds an operation; one that is already in a queue is ignored.
    void addOperation(const AsyncOperationPtr &operation);
    /// Cancels every operation in the queue: waiting ones finish when their turn comes, without
    /// running; executing ones stop as their work sees fit.
    void cancelAllOperations();
    /// Operations waiting or executing.
    int operationCount() const;
    QList<AsyncOperationPtr> operations() const;

    /// Gets every new operation count, on the thread that changed it; never an older count after a
    /// newer one.
    Cancellable observeOperationCount(std::function<void(int count)> observer);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace varnolt
