#pragma once

#include "core/asyncoperation.h"
#include "core/error.h"
#include "platform/runtime/queue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace varnolt::chat {

/// The elements of a streamed answer as a sequence a task reads one at a time. The buffer is
/// unbounded; the first finish wins and everything after it is dropped. Stopping early (a
/// failure chunk, `cancel()`, dropping the stream, cancelling the reading task) aborts the
/// request, so a stream nobody reads does not run on.
template <typename T>
class ChatStream {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<T> buffer;
        bool finished = false;
        std::optional<Error> error;
        bool errorTaken = false;
        bool readerGone = false;      ///< the reading task was cancelled or the stream dropped
        bool abortWanted = false;     ///< the request should stop; abort may not be known yet
        int waiting = 0;              ///< readers inside the wait of `next()`
        std::function<void()> abort;  ///< stops the request; set once it runs

        // Calls abort outside the lock, at most once.
        void requestAbort(std::unique_lock<std::mutex> &lock)
        {
            abortWanted = true;
            auto fn = std::exchange(abort, {});
            lock.unlock();
            if (fn)
                fn();
        }
    };

public:
    /// The producer side, copied into the request's callbacks; accepts calls from any thread.
    class Producer {
    public:
        /// A success appends its element; a failure finishes the stream with its error.
        void yield(Result<T> result) const
        {
            std::unique_lock lock(m_state->mutex);
            if (m_state->finished)
                return;
            if (result) {
                m_state->buffer.push_back(std::move(*result));
                m_state->changed.notify_all();
                return;
            }
            m_state->finished = true;
            m_state->error = std::move(result.error());
            m_state->changed.notify_all();
            m_state->requestAbort(lock);
        }
        void finish(std::optional<Error> error = std::nullopt) const
        {
            std::unique_lock lock(m_state->mutex);
            if (m_state->finished)
                return;
            m_state->finished = true;
            m_state->error = std::move(error);
            m_state->changed.notify_all();
        }

    private:
        friend class ChatStream;
        explicit Producer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    ChatStream() : m_state(std::make_shared<State>()) {}
    ~ChatStream() { cancel(); }
    ChatStream(ChatStream &&) noexcept = default;
    ChatStream &operator=(ChatStream &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ChatStream(const ChatStream &) = delete;
    ChatStream &operator=(const ChatStream &) = delete;

    Producer producer() const { return Producer(m_state); }

    /// Gives the way to stop the request; runs it at once when the stream already stopped.
    void setAbort(std::function<void()> abort)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->abort = std::move(abort);
        if (m_state->abortWanted)
            m_state->requestAbort(lock);
    }

    /// The next element; nothing at a normal end; the stream's error once, then nothing. Waits
    /// on a worker thread, never on the main thread (which gets an error at once). When the
    /// reading task is cancelled the wait ends as a normal end and the request is aborted.
    Result<std::optional<T>> next(const TaskContext &context)
    {
        if (!m_state)
            return std::optional<T>();
        if (isMainThread())
            return std::unexpected(makeError<SystemError>(
                QStringLiteral("A chat stream was read on the main thread, which must never wait.")));
        auto state = m_state;
        Cancellable onCancel = context.onCancel([state] {
            std::unique_lock lock(state->mutex);
            state->readerGone = true;
            state->changed.notify_all();
            state->requestAbort(lock);
        });
        std::unique_lock lock(state->mutex);
        ++state->waiting;
        state->changed.wait(lock, [&] { return !state->buffer.empty() || state->finished || state->readerGone; });
        --state->waiting;
        if (!state->buffer.empty()) {
            T element = std::move(state->buffer.front());
            state->buffer.pop_front();
            return std::optional<T>(std::move(element));
        }
        if (state->readerGone)
            return std::optional<T>();
        if (state->error && !state->errorTaken) {
            state->errorTaken = true;
            return std::unexpected(*state->error);
        }
        return std::optional<T>();
    }

    /// Whether a reader waits in `next()` for an element now.
    bool hasWaitingReader() const
    {
        if (!m_state)
            return false;
        std::lock_guard lock(m_state->mutex);
        return m_state->waiting > 0;
    }

    /// Stops reading and aborts the request; later reads end at once.
    void cancel()
    {
        if (!m_state)
            return;
        std::unique_lock lock(m_state->mutex);
        m_state->buffer.clear();
        m_state->readerGone = true;
        m_state->changed.notify_all();
        m_state->requestAbort(lock);
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace varnolt::chat
