/*
 * Runs cancellable tasks on global queues and limits how many asynchronous operations execute at
 * once. A task is one shared state, holding a cancel flag and handlers, that its context and
 * handles point to. Operations announce flag changes to observers; the queue moves them from
 * waiting to running under its lock, watches for their finish, and then fills the freed slot.
 * Callbacks run after the state locks are released because they may call back in; count delivery
 * holds a separate lock, recursive for that reason.
 */
#include "core/asyncoperation.h"

#include "core/errors.h"

#include <QMap>

#include <algorithm>
#include <vector>

namespace varnolt {

namespace detail {

struct TaskState {
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    QMap<quint64, std::function<void()>> handlers;
    quint64 nextHandler = 0;

    void cancel()
    {
        QMap<quint64, std::function<void()>> toRun;
        {
            std::lock_guard guard(lock);
            // The flag flips under the same lock that `onCancel` takes to register. A handler is
            // therefore either in the map that is swapped out here or sees the flag and runs at
            // once; none falls between. A second cancel returns without running anything.
            if (cancelled.exchange(true))
                return;
            toRun.swap(handlers);
        }
        // Handlers run in order of registration and outside the lock, so one of them may drop its
        // token or register another handler without a deadlock.
        for (const auto &handler : std::as_const(toRun))
            handler();
    }
};

} // namespace detail

namespace {

const QString kIsExecuting = QStringLiteral("isExecuting");
const QString kIsFinished = QStringLiteral("isFinished");

} // namespace

// ---- Tasks ----

bool TaskContext::isCancelled() const
{
    // A context without a state counts as not cancelled.
    return m_state && m_state->cancelled.load();
}

std::expected<void, Error> TaskContext::checkCancellation() const
{
    if (isCancelled())
        return std::unexpected(makeError<TaskCancelledError>());
    return {};
}

Cancellable TaskContext::onCancel(std::function<void()> handler) const
{
    if (!m_state || !handler)
        return {};
    // Ids start at 1, so 0 means that the handler was not stored.
    quint64 id = 0;
    {
        std::lock_guard guard(m_state->lock);
        if (!m_state->cancelled.load()) {
            id = ++m_state->nextHandler;
            m_state->handlers.insert(id, std::move(handler));
        }
    }
    // The handler was moved from only if it was stored, so it is still callable on this path.
    if (id == 0) {
        handler();
        return {};
    }
    // The weak reference keeps a forgotten token from holding the task state. Removing an id that
    // a cancel has already swapped out does nothing, so such a handler may still run.
    return Cancellable([weak = std::weak_ptr(m_state), id] {
        if (auto state = weak.lock()) {
            std::lock_guard guard(state->lock);
            state->handlers.remove(id);
        }
    });
}

void TaskHandle::cancel() const
{
    if (m_state)
        m_state->cancel();
}

bool TaskHandle::isCancelled() const
{
    return m_state && m_state->cancelled.load();
}

TaskHandle runTask(std::optional<QoS> priority, TaskWork operation, std::function<void(const Error &)> onError)
{
    auto state = std::make_shared<detail::TaskState>();
    // Copies of a `std::function` share this flag through the pointer, so the single report holds
    // across every copy of `done`. A success uses it up too: an error passed after a success is
    // dropped.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    TaskCompletion done = [reported, onError = std::move(onError)](std::expected<void, Error> result) {
        // Work that ends twice reports once.
        if (reported->exchange(true) || result || !onError)
            return;
        mainQueue().post([onError, error = result.error()] { onError(error); });
    };
    globalQueue(priority.value_or(QoS::defaultQoS))
        .post([state, operation = std::move(operation), done = std::move(done)] {
            operation(TaskContext(state), done);
        });
    return TaskHandle(state);
}

// ---- AsyncOperation ----

bool AsyncOperation::isExecuting() const
{
    std::shared_lock guard(m_lock);
    return m_isExecuting;
}

// Both announcements are made without `m_lock`, so an observer can read the flags from its
// callback. They are sent even when the stored value stays the same.
void AsyncOperation::setExecuting(bool executing)
{
    announce(kIsExecuting, Change::willChange);
    {
        std::unique_lock guard(m_lock);
        m_isExecuting = executing;
    }
    announce(kIsExecuting, Change::didChange);
}

bool AsyncOperation::isFinished() const
{
    std::shared_lock guard(m_lock);
    return m_isFinished;
}

void AsyncOperation::setFinished(bool finished)
{
    announce(kIsFinished, Change::willChange);
    {
        std::unique_lock guard(m_lock);
        m_isFinished = finished;
    }
    announce(kIsFinished, Change::didChange);
}

// Just the flag changes here; `start()` and the overrides of `main()` act on it.
void AsyncOperation::cancel()
{
    m_cancelled.store(true);
}

void AsyncOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    // This also announces a change of the finished flag, with the value false. Observers must read
    // the flag and not take the announcement itself as the end.
    setFinished(false);
    setExecuting(true);
    main();
}

void AsyncOperation::finish()
{
    // Executing is cleared first, so whoever reacts to the finished flag, such as the queue, sees
    // an operation that no longer executes.
    setExecuting(false);
    setFinished(true);
}

void AsyncOperation::main()
{
    fatalError(QStringLiteral("Subclasses must implement `main` without overriding super."));
}

Cancellable AsyncOperation::observe(Observer observer)
{
    std::lock_guard guard(m_observerLock);
    const quint64 id = ++m_nextObserverId;
    m_observers.append({id, std::make_shared<Observer>(std::move(observer))});
    // `weak_from_this()` is empty for an operation not owned by a `std::shared_ptr`, and the token
    // would then remove nothing.
    return Cancellable([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) {
            std::lock_guard guard(self->m_observerLock);
            self->m_observers.removeIf([id](const auto &entry) { return entry.first == id; });
        }
    });
}

void AsyncOperation::announce(const QString &key, Change change)
{
    // A snapshot lets observers add or remove observers while it is being walked. One removed
    // meanwhile may still get this announcement.
    QList<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard guard(m_observerLock);
        for (const auto &entry : std::as_const(m_observers))
            observers.append(entry.second);
    }
    for (const auto &observer : std::as_const(observers))
        (*observer)(key, change);
}

// ---- AsyncBlockOperation ----

void AsyncBlockOperation::main()
{
    // Cancelled between start() and here: finish so that the operation frees its queue slot.
    if (isCancelled()) {
        finish();
        return;
    }
    // The slot stays taken until the closure, or work it started, calls `finish()`.
    m_closure(*this);
}

// ---- AsyncThrowBlockOperation ----

void AsyncThrowBlockOperation::main()
{
    if (isCancelled()) {
        finish();
        return;
    }
    auto self = std::static_pointer_cast<AsyncThrowBlockOperation>(shared_from_this());
    // The error handler keeps the operation too, so that a failure always reaches the error
    // closure (which finishes the operation) instead of being dropped.
    TaskHandle handle = runTask(
        std::nullopt,
        [self](const TaskContext &context, TaskCompletion done) {
            // `done` keeps the operation alive until the work has ended.
            self->m_closure(self, context, [self, done](std::expected<void, Error> result) { done(std::move(result)); });
        },
        [self](const Error &error) {
            if (self->m_errorClosure)
                self->m_errorClosure(self, error);
        });
    {
        std::lock_guard guard(m_taskLock);
        m_task = handle;
    }
    // A cancel that came while the task was being started found no task to cancel.
    if (isCancelled())
        handle.cancel();
}

void AsyncThrowBlockOperation::cancel()
{
    // The flag is set before the handle is read, while `main()` stores the handle before it reads
    // the flag. Whichever thread comes second sees the other's write, so the task is cancelled in
    // both orders. Cancelling it twice is harmless.
    AsyncOperation::cancel();
    TaskHandle handle;
    {
        std::lock_guard guard(m_taskLock);
        handle = m_task;
    }
    // The handle stays valid after the end, but executing is then false, so a late cancel leaves
    // the task alone.
    if (isExecuting() && handle.isValid())
        handle.cancel();
}

TaskHandle AsyncThrowBlockOperation::task() const
{
    std::lock_guard guard(m_taskLock);
    return m_task;
}

// ---- OperationQueue ----

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    QoS qos = QoS::defaultQoS;
    // Guards the limit, both lists, the finish observers and the change sequence. The two observer
    // locks below are taken without it.
    mutable std::mutex lock;
    int maxCount = 1;
    std::deque<AsyncOperationPtr> waiting;
    // Not an implicitly shared list: a copy handed out would share its storage, and Qt decides
    // whether to change shared storage in place from an unordered read of its count, so a worker
    // removing a finished operation could rewrite what another thread is still reading.
    std::vector<AsyncOperationPtr> running;
    // The raw pointer is just a key; the entry in `running` keeps the operation alive for as long
    // as the key is here.
    QMap<AsyncOperation *, std::shared_ptr<Cancellable>> finishObservers;

    // Count announcements: each change gets a sequence number under `lock`; delivery drops a
    // count older than one already delivered.
    quint64 changeSequence = 0;
    // Held during delivery so that threads announce one at a time. An observer that adds an
    // operation announces again on the same thread, which a plain mutex would block.
    std::recursive_mutex deliveryLock;
    quint64 deliveredSequence = 0;
    QMap<quint64, std::function<void(int)>> countObservers;
    quint64 nextObserverId = 0;
    std::mutex observerLock;

    int countLocked() const { return int(waiting.size()) + int(running.size()); }

    void announceCount(quint64 sequence, int count)
    {
        std::lock_guard delivery(deliveryLock);
        // Suppose one thread took sequence 5 and another 6, and 6 gets here first: 5 is then
        // dropped, and observers keep the newer count.
        if (sequence <= deliveredSequence)
            return;
        deliveredSequence = sequence;
        QList<std::function<void(int)>> observers;
        {
            std::lock_guard guard(observerLock);
            observers = countObservers.values();
        }
        for (const auto &observer : std::as_const(observers))
            observer(count);
    }

    void add(const AsyncOperationPtr &operation)
    {
        quint64 sequence = 0;
        int count = 0;
        {
            std::lock_guard guard(lock);
            waiting.push_back(operation);
            // Sequence and count are taken under one lock, so a higher sequence goes with the
            // later count.
            sequence = ++changeSequence;
            count = countLocked();
        }
        announceCount(sequence, count);
        startWaiting();
    }

    void startWaiting()
    {
        QList<AsyncOperationPtr> toStart;
        {
            std::lock_guard guard(lock);
            // Taking the slot and leaving the waiting list happen in one locked step, so two
            // threads cannot fill the same slot. With a limit of 2, one running and three waiting,
            // exactly one operation moves.
            while (!waiting.empty() && int(running.size()) < maxCount) {
                AsyncOperationPtr operation = waiting.front();
                waiting.pop_front();
                running.push_back(operation);
                toStart.append(operation);
            }
        }
        for (const auto &operation : std::as_const(toStart)) {
            // The operation stores this observer and the queue state stores the operation, so
            // strong references would form a cycle that keeps both alive.
            std::weak_ptr<State> weakState = weak_from_this();
            std::weak_ptr<AsyncOperation> weakOperation = operation;
            auto token = std::make_shared<Cancellable>(operation->observe([weakState, weakOperation](const QString &key, AsyncOperation::Change change) {
                if (change != AsyncOperation::Change::didChange || key != kIsFinished)
                    return;
                auto state = weakState.lock();
                auto finished = weakOperation.lock();
                // `start()` announces the finished flag as false, so the value is checked before
                // the operation is removed.
                if (state && finished && finished->isFinished())
                    state->remove(finished.get());
            }));
            {
                std::lock_guard guard(lock);
                // The token is stored before the operation is posted; a very quick finish would
                // otherwise find no token to end.
                finishObservers.insert(operation.get(), token);
            }
            // The posted closure owns the operation, so it still starts if the queue is destroyed
            // before a worker picks it up.
            globalQueue(qos).post([operation] { operation->start(); });
        }
    }

    void remove(AsyncOperation *operation)
    {
        quint64 sequence = 0;
        int count = 0;
        AsyncOperationPtr keepAlive;
        std::shared_ptr<Cancellable> token;
        {
            std::lock_guard guard(lock);
            const auto it = std::find_if(running.begin(), running.end(),
                                         [operation](const AsyncOperationPtr &entry) { return entry.get() == operation; });
            // A repeated `finish()` ends here, without a second count or another freed slot.
            if (it == running.end())
                return;
            // This runs inside the operation's own announcement, so the operation must outlive its
            // removal from the list.
            keepAlive = *it;
            running.erase(it);
            token = finishObservers.take(operation);
            sequence = ++changeSequence;
            count = countLocked();
        }
        // Announcements run on copies of the observer list, so ending the observation from
        // inside one is safe.
        if (token)
            token->cancel();
        announceCount(sequence, count);
        startWaiting();
    }
};

OperationQueue::OperationQueue(int maxConcurrentOperationCount, QoS qos) : m_state(std::make_shared<State>())
{
    m_state->qos = qos;
    // Zero and negative limits become 1, since with no slot at all nothing would ever start.
    m_state->maxCount = std::max(1, maxConcurrentOperationCount);
}

// Operations already started keep the state alive through their observers' weak references only;
// started ones run to their end, waiting ones are dropped with the queue.
OperationQueue::~OperationQueue() = default;

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->maxCount = std::max(1, count);
    }
    // A raised limit starts waiting operations now. A lowered one stops nothing: going from 4 to 2
    // with four running, the next start comes after three have finished.
    m_state->startWaiting();
}

void OperationQueue::addOperation(const AsyncOperationPtr &operation)
{
    // The mark is not cleared when an operation leaves, so an operation can be added once in its
    // life, to one queue.
    if (!operation || operation->m_enqueued.exchange(true))
        return;
    m_state->add(operation);
}

void OperationQueue::cancelAllOperations()
{
    // Waiting operations first: a running one that ends as soon as it is cancelled frees its slot,
    // and the next waiting one must not start as if nothing had been cancelled.
    const QList<AsyncOperationPtr> all = operations();
    // Works on a copy without the queue lock, because cancelling may finish an operation on this
    // thread and lead into `remove()`, which takes that lock.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        (*it)->cancel();
}

int OperationQueue::operationCount() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->countLocked();
}

QList<AsyncOperationPtr> OperationQueue::operations() const
{
    std::lock_guard guard(m_state->lock);
    QList<AsyncOperationPtr> all;
    all.reserve(m_state->countLocked());
    // Running operations come first; `cancelAllOperations()` relies on this order when it walks
    // the list backwards.
    for (const auto &operation : m_state->running)
        all.append(operation);
    for (const auto &operation : m_state->waiting)
        all.append(operation);
    return all;
}

Cancellable OperationQueue::observeOperationCount(std::function<void(int)> observer)
{
    std::lock_guard guard(m_state->observerLock);
    const quint64 id = ++m_state->nextObserverId;
    // The observer is not called with the current count; it first hears of the next change.
    m_state->countObservers.insert(id, std::move(observer));
    return Cancellable([weak = std::weak_ptr(m_state), id] {
        if (auto state = weak.lock()) {
            std::lock_guard guard(state->observerLock);
            state->countObservers.remove(id);
        }
    });
}

} // namespace varnolt
