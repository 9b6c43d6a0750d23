/*
 * Turns the client's callback calls into functions that return a `Result`. One template starts the
 * request, passes it a callback that stores the answer in shared state, and blocks on a condition
 * variable until that answer or a cancellation arrives. A macro builds the typed wrappers on it,
 * while the model list, which takes no query, is written out. The streamed form does not wait here
 * and returns the client's sequence directly.
 */
#pragma once

#include "chat/chatclient.h"
#include "core/asyncoperation.h"
#include "core/errors.h"
#include "platform/runtime/queue.h"

#include <condition_variable>
#include <mutex>

// The waiting form of every operation: the calling task waits on its worker thread for the one
// answer. Cancelling the task ends the wait at once and aborts the request.
namespace varnolt::chat {

namespace detail {

template <typename R, typename Start>
Result<R> waitForAnswer(const TaskContext &context, Start start)
{
    if (isMainThread())
        return std::unexpected(makeError<SystemError>(QStringLiteral("A chat answer was awaited on the main thread, which must never wait.")));
    if (context.isCancelled())
        return std::unexpected(makeError<TaskCancelledError>());
    // Shared ownership matters because a cancelled wait returns before the request has ended, and
    // a late answer still locks this mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Result<R>> answer;
        bool cancelled = false;
    };
    auto state = std::make_shared<State>();
    std::shared_ptr<net::HttpTask> request = start([state](Result<R> answer) {
        std::lock_guard lock(state->mutex);
        if (!state->answer)
            state->answer = std::move(answer);
        state->changed.notify_all();
    });
    // If the task was cancelled while the request was starting, this handler runs right here on
    // the waiting thread, so the mutex must not be held yet. The token has to stay in scope until
    // the wait is over.
    Cancellable onCancel = context.onCancel([state, request] {
        {
            std::lock_guard lock(state->mutex);
            state->cancelled = true;
            state->changed.notify_all();
        }
        // Called with the mutex released, because a request that answers from inside `cancel()`
        // would lock it again.
        if (request)
            request->cancel();
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->answer.has_value() || state->cancelled; });
    // Cancellation wins when both have arrived, and the answer is dropped.
    if (state->cancelled)
        return std::unexpected(makeError<TaskCancelledError>());
    return std::move(*state->answer);
}

} // namespace detail

#define VARNOLT_WAITING_FORM(Name, Query, Answer)                                                                      \
    inline Result<Answer> Name(ChatClientProtocol &client, const Query &query, const TaskContext &context)              \
    {                                                                                                                  \
        return detail::waitForAnswer<Answer>(context, [&](auto done) { return client.Name(query, std::move(done)); }); \
    }

VARNOLT_WAITING_FORM(completions, CompletionsQuery, CompletionsResult)
VARNOLT_WAITING_FORM(images, ImagesQuery, ImagesResult)
VARNOLT_WAITING_FORM(embeddings, EmbeddingsQuery, EmbeddingsResult)
VARNOLT_WAITING_FORM(chats, ChatQuery, ChatResult)
VARNOLT_WAITING_FORM(edits, EditsQuery, EditsResult)
VARNOLT_WAITING_FORM(model, ModelQuery, ModelResult)
VARNOLT_WAITING_FORM(moderations, ModerationsQuery, ModerationsResult)
VARNOLT_WAITING_FORM(audioTranscriptions, AudioTranscriptionQuery, AudioTranscriptionResult)
VARNOLT_WAITING_FORM(audioTranslations, AudioTranslationQuery, AudioTranslationResult)

#undef VARNOLT_WAITING_FORM

inline Result<ModelsResult> models(ChatClientProtocol &client, const TaskContext &context)
{
    return detail::waitForAnswer<ModelsResult>(context, [&](auto done) { return client.models(std::move(done)); });
}

/// The streamed completion as a sequence the task reads.
inline ChatStream<CompletionsResult> completionsStream(ChatClientProtocol &client, const CompletionsQuery &query)
{
    return client.completionsStream(query);
}

} // namespace varnolt::chat
