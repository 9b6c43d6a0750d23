/*
 * Checks the blocking forms of the chat calls, which are made inside a task and return their
 * result instead of passing it to a callback. inTask runs such a call on a worker and hands back a
 * future, and get waits for that future on the test's thread. The tests compare errors with those
 * of the callback form, cancel a waiting call, and read a stream up to an error sent in the middle
 * of it.
 */
#include "chat/waitingforms.h"
#include "support/fakehttpserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

using namespace varnolt;
using namespace varnolt::chat;
using namespace varnolt::test;

namespace {

// Runs `body` in a task on a worker and gives its value; `handle` lets the test cancel it.
template <typename T>
std::future<T> inTask(std::function<T(const TaskContext &)> body, TaskHandle *handle = nullptr)
{
    // Held by shared pointer because this function returns while the task may still be running,
    // and the body needs the promise to the end.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    TaskHandle task = runTask(
        QoS::userInitiated,
        [promise, body](const TaskContext &context, TaskCompletion done) {
            promise->set_value(body(context));
            done({});
        },
        {});
    // Filled in after runTask returns, when the body may already be at work, so a caller that
    // cancels must first wait for a sign that the call is under way.
    if (handle)
        *handle = task;
    return future;
}

template <typename T>
T get(std::future<T> &future)
{
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
}

ChatClient::Configuration at(const QUrl &url)
{
    return {QStringLiteral("sk"), std::nullopt, url.toString(), 5};
}

ChatQuery smallQuery()
{
    ChatQuery query;
    query.model = QStringLiteral("m");
    query.messages = {{Chat::Role::user, QStringLiteral("hi"), {}, {}}};
    return query;
}

} // namespace

TEST(WaitingForms, AnswersAndErrorsUnchanged)
{
    QUrl closed;
    {
        // The server is destroyed at the end of this scope, which leaves an address with nobody
        // listening and so a refused connection.
        FakeHttpServer gone;
        closed = gone.url();
    }
    ChatClient nobody(at(closed));
    auto refused = inTask<Result<ModelsResult>>([&](const TaskContext &context) { return models(nobody, context); });
    const auto transport = get(refused);
    ASSERT_FALSE(transport);
    // The same error the callback form gives.
    std::promise<Error> direct;
    nobody.models([&](Result<ModelsResult> r) { direct.set_value(r.error()); });
    const Error expected = direct.get_future().get();
    // Dereferencing first compares the dynamic types of the two errors, not the type of the
    // pointer that holds them.
    EXPECT_EQ(typeid(*transport.error()), typeid(*expected));
    EXPECT_EQ(platformErrorCode(transport.error()), platformErrorCode(expected));
    EXPECT_TRUE(platformErrorCode(transport.error()).has_value());

    FakeHttpServer server;
    server.route("POST", QStringLiteral("/v1/chat/completions"),
                 FakeHttpScript::json(429, R"({"error":{"message":"Rate limit reached","type":"requests"}})"));
    ChatClient client(at(server.url()));
    auto limited = inTask<Result<ChatResult>>([&](const TaskContext &context) { return chats(client, smallQuery(), context); });
    const auto answer = get(limited);
    ASSERT_FALSE(answer);
    ASSERT_TRUE(errorAs<APIErrorResponse>(answer.error()));
    EXPECT_EQ(answer.error()->message(), QStringLiteral("Rate limit reached"));

    ChatQuery notFinite = smallQuery();
    // JSON has no form for NaN, so encoding fails before a request is made. The count below
    // therefore stays at 1, the request that was answered with 429.
    notFinite.temperature = std::nan("");
    auto unencodable = inTask<Result<ChatResult>>([&](const TaskContext &context) { return chats(client, notFinite, context); });
    const auto encoding = get(unencodable);
    ASSERT_FALSE(encoding);
    EXPECT_TRUE(errorAs<JsonEncodingError>(encoding.error()));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(WaitingForms, CancellingTheTaskEndsTheWaitAndTheRequest)
{
    FakeHttpServer server;
    FakeHttpScript held;
    held.neverAnswer = true;
    server.route("GET", QStringLiteral("/v1/models"), held);
    ChatClient client(at(server.url()));
    TaskHandle handle;
    auto waiting = inTask<Result<ModelsResult>>([&](const TaskContext &context) { return models(client, context); }, &handle);
    // The request must have arrived before the cancel; otherwise there might be no connection
    // whose closing could be seen.
    ASSERT_TRUE(server.waitForRequests(1));
    handle.cancel();
    // The wait ends at once, not at the five-second idle timeout.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    const auto result = waiting.get();
    ASSERT_FALSE(result);
    EXPECT_TRUE(errorAs<TaskCancelledError>(result.error()));
    // The request ends too: the server sees its connection close.
    EXPECT_TRUE(server.waitForClosedConnections(1, 2000));
}

TEST(WaitingForms, CompletionsStreamEndsWithTheErrorObject)
{
    FakeHttpServer server;
    const QByteArray chunk = R"({"id":"a","object":"text_completion","created":1,"model":"m","choices":[{"text":"t","index":0}]})";
    server.route("POST", QStringLiteral("/v1/completions"),
                 FakeHttpScript::eventStream("data: " + chunk + "\n\ndata: " + chunk
                                             + "\n\ndata: {\"error\":{\"message\":\"overloaded\"}}\n\ndata: [DONE]\n\n"));
    ChatClient client(at(server.url()));
    CompletionsQuery query;
    query.model = QStringLiteral("m");
    query.prompt = QStringLiteral("p");
    auto stream = std::make_shared<ChatStream<CompletionsResult>>(completionsStream(client, query));
    auto read = inTask<std::pair<int, QString>>([stream](const TaskContext &context) {
        int elements = 0;
        for (;;) {
            auto next = stream->next(context);
            if (!next)
                return std::pair(elements, next.error()->message());
            if (!*next)
                return std::pair(elements, QString());
            ++elements;
        }
    });
    // Two chunks are counted, then the error object ends the stream with its message, ahead of the
    // [DONE] that follows it.
    EXPECT_EQ(get(read), std::pair(2, QStringLiteral("overloaded")));
}
