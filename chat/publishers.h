#pragma once

#include "chat/chatclient.h"
#include "platform/runtime/cancellable.h"

#include <atomic>
#include <mutex>
#include <vector>

// The publisher form of every operation: the request starts when the publisher is made, and
// any number of subscribers watch it. Deliveries happen on the thread the operation calls back
// on; ending a subscription stops delivery to it only, the request runs on.
namespace varnolt::chat {

using FinishHandler = std::function<void(std::optional<Error>)>;

namespace detail {

// The subscribers of one publisher; each delivery goes to those present at that moment.
template <typename Handler>
class SubscriberList {
public:
    struct Subscriber {
        std::shared_ptr<std::atomic<bool>> active;
        Handler onValue;
        FinishHandler onFinish;
    };

    Cancellable add(std::unique_lock<std::mutex> &, Subscriber subscriber)
    {
        auto active = subscriber.active;
        m_subscribers.push_back(std::move(subscriber));
        return Cancellable([active] { active->store(false); });
    }
    std::vector<Subscriber> present() const { return m_subscribers; }
    void clear() { m_subscribers.clear(); }

private:
    std::vector<Subscriber> m_subscribers;
};

} // namespace detail

/// Starts its request when made, keeps the one outcome and gives it to every subscriber, later
/// ones included: a value and a plain finish, or a failed finish.
template <typename T>
class OneShotPublisher {
public:
    using ValueHandler = std::function<void(const T &)>;

    /// `start` sends the request with the completion it is given.
    template <typename Start>
    explicit OneShotPublisher(Start start) : m_state(std::make_shared<State>())
    {
        start([state = m_state](Result<T> outcome) { state->settle(std::move(outcome)); });
    }

    /// A subscriber to a settled publisher gets the outcome at once, on its own thread.
    Cancellable subscribe(ValueHandler onValue, FinishHandler onFinish = {}) const
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->outcome)
            return m_state->subscribers.add(lock, {std::make_shared<std::atomic<bool>>(true), std::move(onValue), std::move(onFinish)});
        const Result<T> outcome = *m_state->outcome;
        lock.unlock();
        deliver(outcome, onValue, onFinish);
        return {};
    }

private:
    struct State {
        std::mutex mutex;
        std::optional<Result<T>> outcome;
        detail::SubscriberList<ValueHandler> subscribers;

        void settle(Result<T> result)
        {
            std::unique_lock lock(mutex);
            if (outcome)
                return;
            outcome = std::move(result);
            const auto present = subscribers.present();
            subscribers.clear();
            const Result<T> settled = *outcome;
            lock.unlock();
            for (const auto &subscriber : present) {
                if (subscriber.active->load())
                    deliver(settled, subscriber.onValue, subscriber.onFinish);
            }
        }
    };

    static void deliver(const Result<T> &outcome, const ValueHandler &onValue, const FinishHandler &onFinish)
    {
        if (outcome && onValue)
            onValue(*outcome);
        if (onFinish)
            onFinish(outcome ? std::nullopt : std::optional<Error>(outcome.error()));
    }

    std::shared_ptr<State> m_state;
};

/// Passes each result (a chunk or a failure) to the subscribers present at that moment, keeps
/// none, and finishes once; a later subscriber gets only the finish.
template <typename T>
class ResultSubject {
public:
    using ValueHandler = std::function<void(const Result<T> &)>;

    ResultSubject() : m_state(std::make_shared<State>()) {}

    Cancellable subscribe(ValueHandler onValue, FinishHandler onFinish = {}) const
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->finished)
            return m_state->subscribers.add(lock, {std::make_shared<std::atomic<bool>>(true), std::move(onValue), std::move(onFinish)});
        const auto error = m_state->error;
        lock.unlock();
        if (onFinish)
            onFinish(error);
        return {};
    }

    void send(const Result<T> &value) const
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->finished)
            return;
        const auto present = m_state->subscribers.present();
        lock.unlock();
        for (const auto &subscriber : present) {
            if (subscriber.active->load() && subscriber.onValue)
                subscriber.onValue(value);
        }
    }

    void finish(std::optional<Error> error) const
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->finished)
            return;
        m_state->finished = true;
        m_state->error = error;
        const auto present = m_state->subscribers.present();
        m_state->subscribers.clear();
        lock.unlock();
        for (const auto &subscriber : present) {
            if (subscriber.active->load() && subscriber.onFinish)
                subscriber.onFinish(error);
        }
    }

private:
    struct State {
        std::mutex mutex;
        bool finished = false;
        std::optional<Error> error;
        detail::SubscriberList<ValueHandler> subscribers;
    };
    std::shared_ptr<State> m_state;
};

#define VARNOLT_PUBLISHER_FORM(Name, Query, Answer)                                                            \
    inline OneShotPublisher<Answer> Name##Publisher(ChatClientProtocol &client, const Query &query)             \
    {                                                                                                          \
        return OneShotPublisher<Answer>([&](auto done) { client.Name(query, std::move(done)); });              \
    }

VARNOLT_PUBLISHER_FORM(completions, CompletionsQuery, CompletionsResult)
VARNOLT_PUBLISHER_FORM(images, ImagesQuery, ImagesResult)
VARNOLT_PUBLISHER_FORM(embeddings, EmbeddingsQuery, EmbeddingsResult)
VARNOLT_PUBLISHER_FORM(chats, ChatQuery, ChatResult)
VARNOLT_PUBLISHER_FORM(edits, EditsQuery, EditsResult)
VARNOLT_PUBLISHER_FORM(model, ModelQuery, ModelResult)
VARNOLT_PUBLISHER_FORM(moderations, ModerationsQuery, ModerationsResult)
VARNOLT_PUBLISHER_FORM(audioTranscriptions, AudioTranscriptionQuery, AudioTranscriptionResult)
VARNOLT_PUBLISHER_FORM(audioTranslations, AudioTranslationQuery, AudioTranslationResult)

#undef VARNOLT_PUBLISHER_FORM

inline OneShotPublisher<ModelsResult> modelsPublisher(ChatClientProtocol &client)
{
    return OneShotPublisher<ModelsResult>([&](auto done) { client.models(std::move(done)); });
}

/// The streamed chat's chunks and failed parts, finishing with the transport's end.
inline ResultSubject<ChatStreamResult> chatsStreamPublisher(ChatClientProtocol &client, const ChatQuery &query)
{
    ResultSubject<ChatStreamResult> subject;
    client.chatsStream(
        query, [subject](Result<ChatStreamResult> chunk) { subject.send(chunk); },
        [subject](std::optional<Error> error) { subject.finish(std::move(error)); });
    return subject;
}

inline ResultSubject<CompletionsResult> completionsStreamPublisher(ChatClientProtocol &client, const CompletionsQuery &query)
{
    ResultSubject<CompletionsResult> subject;
    client.completionsStream(
        query, [subject](Result<CompletionsResult> chunk) { subject.send(chunk); },
        [subject](std::optional<Error> error) { subject.finish(std::move(error)); });
    return subject;
}

} // namespace varnolt::chat
