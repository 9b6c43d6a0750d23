/*
 * Runs ChatClient against a scripted FakeHttpServer and checks the requests it sends, the chunks
 * it hands on and how a stream or single answer ends. A test routes a script to the chat path,
 * starts a call, then waits on a std::future that the client's callbacks or a reading task fulfil.
 * Streams are taken in both forms: through callbacks, and through a ChatStream that readInTask
 * drains off the main thread into a Reading. Assertions on results run in the test body after the
 * wait, so shared values are read once the stream has ended. A new route for the same method and
 * path takes the place of the former script, which lets one server serve many cases in turn.
 */
#include "chat/chatclient.h"
#include "core/asyncoperation.h"
#include "core/errors.h"
#include "support/fakehttpserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <cmath>
#include <future>

using namespace varnolt;
using namespace varnolt::chat;
using namespace varnolt::test;

namespace {

// Path the client reaches when its host is the bare server URL, since it puts "/v1" in front of
// the endpoint itself. A host with a prefix needs its own route, as in StreamRequestOnTheWire.
const QString chatPath = QStringLiteral("/v1/chat/completions");

// A file that does not open is recorded as a failure without stopping the test. The caller then
// gets empty bytes, so its own checks on chunks and text fail too.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VARNOLT_FIXTURES "/chat/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Sets just the model and two messages and leaves the optional fields unset. Tests that compare
// the exact keys of the sent body rely on this.
ChatQuery translationQuery()
{
    ChatQuery query;
    query.model = QStringLiteral("gpt-4o-mini");
    query.messages = {{Chat::Role::system, QStringLiteral("Translate to French."), {}, {}},
                      {Chat::Role::user, QStringLiteral("[\"Hello world\"]"), {}, {}}};
    return query;
}

// The time-out is in seconds. Its default of 5 is below the 10 s that most waits here allow, so a
// stalled request shows up as the client's own error before the test gives up.
ChatClient::Configuration configurationFor(const FakeHttpServer &server, double timeout = 5)
{
    return {QStringLiteral("sk-test"), std::nullopt, server.url().toString(), timeout};
}

// Builds one server-sent event; the blank line at its end is what closes the event. The JSON must
// be compact, because indented output would spread over further lines that lack the "data: "
// prefix.
QByteArray chunkEvent(const QString &content)
{
    QJsonObject delta{{QStringLiteral("content"), content}};
    QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}};
    QJsonObject chunk{{QStringLiteral("model"), QStringLiteral("m")}, {QStringLiteral("choices"), QJsonArray{choice}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// What a task read from a stream.
struct Reading {
    // One entry for each choice, empty where a delta has no content, so its size can differ from
    // `chunks`.
    QStringList contents;
    int chunks = 0;
    // Stays empty when the stream came to a normal end, which includes the end brought about by
    // cancelling the task.
    std::optional<Error> error;
    bool readOnMainThread = false;
};

// Reads `stream` to its end in a task on a global queue, as the translation engine does.
// `beforeEach` runs before each read with the number of chunks read so far.
std::future<Reading> readInTask(std::shared_ptr<ChatStream<ChatStreamResult>> shared, TaskHandle *handle = nullptr,
                                std::function<void(int)> beforeEach = {})
{
    // A std::promise can only be moved. Holding it by shared pointer keeps the lambda copyable and
    // lets the promise outlive this function, which returns while the task may still be running.
    auto promise = std::make_shared<std::promise<Reading>>();
    auto future = promise->get_future();
    TaskHandle task = runTask(
        QoS::userInitiated,
        [promise, shared, beforeEach](const TaskContext &context, TaskCompletion done) {
            Reading reading;
            reading.readOnMainThread = isMainThread();
            for (;;) {
                // Also runs before the read that finds the end: a stream of 3 chunks calls it with
                // 0, 1, 2 and 3.
                if (beforeEach)
                    beforeEach(reading.chunks);
                // The outcome has two levels. A failed result is the stream's error, while a good
                // result holding an empty optional is its normal end. The order of the two checks
                // matters, as the optional may be looked at only when the result is good.
                auto next = shared->next(context);
                if (!next) {
                    reading.error = next.error();
                    break;
                }
                if (!*next)
                    break;
                ++reading.chunks;
                for (const auto &choice : (*next)->choices)
                    reading.contents.append(choice.delta.content.value_or(QString()));
            }
            // Reached from both exits of the loop, so the waiting test gets a Reading whether the
            // stream ended or failed. It is published before the task reports itself done.
            promise->set_value(reading);
            done({});
        },
        {});
    // Filled in after the task was started, so the task may already be reading by then.
    // `beforeEach` must not count on the handle being set.
    if (handle)
        *handle = task;
    return future;
}

// For tests that need no further access to the stream: ownership moves into the task. A test that
// wants to query the stream while it is read passes a shared pointer to the other overload.
std::future<Reading> readInTask(ChatStream<ChatStreamResult> stream, TaskHandle *handle = nullptr,
                                std::function<void(int)> beforeEach = {})
{
    return readInTask(std::make_shared<ChatStream<ChatStreamResult>>(std::move(stream)), handle, std::move(beforeEach));
}

Reading waitFor(std::future<Reading> &future, int timeoutMs = 10000)
{
    // On a time-out the future is left without calling get(), which would block for good. Dropping
    // it is harmless, as a future that comes from a promise does not wait in its destructor. After
    // a good wait get() empties the future, so each future can be waited for once.
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        ADD_FAILURE() << "the stream did not end";
        return {};
    }
    return future.get();
}

} // namespace

TEST(ChatClient, HostSettings)
{
    struct Row {
        const char *host;
        const char *endpoint; ///< empty: refused
    };
    const Row rows[] = {
        {"", "https://api.openai.com/v1/chat/completions"},
        {"api.example.com", "https://api.example.com/v1/chat/completions"},
        {"localhost:8080", "https://localhost:8080/v1/chat/completions"},
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434/v1/chat/completions"},
        {"https://host/v1", "https://host/v1/chat/completions"},
        {"https://host/openai/v1/", "https://host/openai/v1/chat/completions"},
        {"https://host:8443/prefix/", "https://host:8443/prefix/v1/chat/completions"},
        {"https://user:pw@host", ""},
        {"https://host/?key=1", ""},
        {"https://host/#x", ""},
        {"ftp://host", ""},
        {"https://", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.host);
        // Constructing a client with a refused host must work; the refusal appears when an
        // endpoint URL is asked for.
        const ChatClient client(ChatClient::Configuration{QStringLiteral("k"), std::nullopt, QString::fromUtf8(row.host), 60});
        const auto url = client.endpointURL(chatPath);
        const auto refused = validateChatHost(QString::fromUtf8(row.host));
        // Looks at the first character: an empty string starts with its terminator, which marks
        // the row as refused. validateChatHost and endpointURL have to agree on each row.
        if (*row.endpoint) {
            ASSERT_TRUE(url.has_value()) << url.error()->message().toStdString();
            EXPECT_EQ(url->toString(), QString::fromUtf8(row.endpoint));
            EXPECT_FALSE(refused.has_value());
        } else {
            EXPECT_FALSE(url.has_value());
            ASSERT_TRUE(refused.has_value());
            // The refusal has to quote the host as it was typed, so that a user can see which
            // setting is meant.
            EXPECT_TRUE(refused->contains(QString::fromUtf8(row.host))) << refused->toStdString();
        }
    }
    const ChatClient byToken(QStringLiteral("t"));
    EXPECT_EQ(byToken.timeoutInterval(), 60);
    EXPECT_FALSE(byToken.organizationIdentifier().has_value());
    // Slashes inside a model name must stay path separators and not turn into "%2F".
    EXPECT_EQ(byToken.endpointURL(QStringLiteral("/v1/models/openai/gpt-3.5-turbo"))->toString(),
              QStringLiteral("https://api.openai.com/v1/models/openai/gpt-3.5-turbo"));
}

TEST(ChatClient, StreamRequestOnTheWire)
{
    FakeHttpServer server;
    server.route("POST", QStringLiteral("/proxy/v1/chat/completions"), FakeHttpScript::eventStream(fixture(QStringLiteral("openai.txt"))));
    struct Row {
        QString token;
        std::optional<QString> organization;
    };
    // The second row has an empty token, for which the header is still sent as "Bearer " with
    // nothing after it.
    const Row rows[] = {{QStringLiteral("sk-1"), std::nullopt}, {QString(), QStringLiteral("org-7")}};
    int sent = 0;
    for (const Row &row : rows) {
        ChatClient client(ChatClient::Configuration{row.token, row.organization,
                                                    server.url(QStringLiteral("/proxy/v1/")).toString(), 5});
        const ChatQuery query = translationQuery();
        auto future = readInTask(client.chatsStream(query));
        const Reading reading = waitFor(future);
        EXPECT_FALSE(reading.error.has_value());
        // The client must ask for streaming in the body it sends while the caller's query keeps
        // `stream` false; the body is checked below.
        EXPECT_FALSE(query.stream);
        // The server's record grows over both rows, so the count to wait for is 1 and then 2, and
        // last() is the request of the current row.
        ASSERT_TRUE(server.waitForRequests(++sent));
        const FakeHttpRequest request = server.requests().last();
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.path, QStringLiteral("/proxy/v1/chat/completions"));
        EXPECT_EQ(request.header("authorization"), "Bearer " + row.token.toUtf8());
        // header() gives an empty optional for a header that was not sent. The first row therefore
        // demands that the header is absent, not merely blank.
        EXPECT_EQ(request.header("openai-organization"),
                  row.organization ? std::optional(row.organization->toUtf8()) : std::nullopt);
        EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // QJsonObject lists its keys in sorted order, so this compares the full set and fails if
        // an unset optional field is written.
        EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("stream")}));
        EXPECT_EQ(body.value(QStringLiteral("stream")), QJsonValue(true));
        EXPECT_EQ(body.value(QStringLiteral("messages")).toArray().size(), 2);
    }
}

// Streams in the shapes the services document, cut at awkward places.
TEST(ChatClient, StreamFixtures)
{
    struct Row {
        const char *file;
        int chunks;
        const char *text;
        // Empty when no chunk of the stream is expected to carry usage.
        std::optional<qint64> totalTokens;
    };
    const Row rows[] = {
        {"openai.txt", 6, "[\"Bonjour le monde\"]", std::nullopt},
        {"openrouter.txt", 4, "[\"Hallo Welt\"]", 25},
        {"azure.txt", 5, "[\"Hola mundo\"]", std::nullopt},
        {"local.txt", 3, "[\"Ciao mondo\"]", std::nullopt},
        {"usage.txt", 4, "[\"Hej\"]", 12},
    };
    FakeHttpServer server;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        FakeHttpScript script = FakeHttpScript::eventStream(fixture(QString::fromUtf8(row.file)));
        // Neighbouring offsets such as 50 and 51, or 333 and 334, leave pieces of a single byte.
        // The parser has to join events across such cuts, and the pause keeps the pieces apart in
        // time.
        script.splitAt = {3, 50, 51, 200, 333, 334, 700};
        script.pauseMs = 5;
        server.route("POST", chatPath, script);
        ChatClient client(configurationFor(server));
        std::optional<qint64> totalTokens;
        // The callbacks can run on another thread than the test, so the totals they share with it
        // are guarded.
        QMutex mutex;
        QStringList texts;
        int chunks = 0;
        // A second set_value would throw, so this also demands that the end is reported no more
        // than once.
        std::promise<std::optional<Error>> ended;
        // The returned session is not kept, so the stream has to run to its end without the caller
        // holding on to it.
        client.chatsStream(
            translationQuery(),
            [&](Result<ChatStreamResult> chunk) {
                // Inside a lambda a failed ASSERT leaves just the lambda. The failure is recorded
                // and the test still waits for the end.
                ASSERT_TRUE(chunk.has_value()) << chunk.error()->message().toStdString();
                QMutexLocker lock(&mutex);
                ++chunks;
                if (chunk->usage)
                    totalTokens = chunk->usage->totalTokens;
                for (const auto &choice : chunk->choices)
                    texts.append(choice.delta.content.value_or(QString()));
            },
            [&](std::optional<Error> error) { ended.set_value(error); });
        auto end = ended.get_future();
        ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(end.get().has_value());
        QMutexLocker lock(&mutex);
        EXPECT_EQ(chunks, row.chunks);
        EXPECT_EQ(texts.join(QString()), QString::fromUtf8(row.text));
        EXPECT_EQ(totalTokens, row.totalTokens);
        // Checked without polling, so the client must have let go of the session by the time it
        // reports the end.
        EXPECT_TRUE(client.streamingSessions().isEmpty());
    }
}

// How the engine's stream ends, by what the service sends.
TEST(ChatClient, StreamEnds)
{
    FakeHttpServer server;
    ChatClient client(configurationFor(server));

    // There is no "[DONE]" here: the end of the response alone must count as a normal end.
    server.route("POST", chatPath, FakeHttpScript::eventStream(chunkEvent(QStringLiteral("a")) + chunkEvent(QStringLiteral("b"))
                                                               + chunkEvent(QStringLiteral("c"))));
    auto three = readInTask(client.chatsStream(translationQuery()));
    Reading reading = waitFor(three);
    EXPECT_EQ(reading.contents, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(reading.error.has_value());
    EXPECT_FALSE(reading.readOnMainThread);

    // An error object sent as an event ends the stream with the service's own message. The chunk
    // after it must not be delivered, hence the count of 0.
    server.route("POST", chatPath,
                 FakeHttpScript::eventStream("data: {\"error\":{\"message\":\"Rate limit reached\",\"type\":\"requests\"}}\n\n"
                                             + chunkEvent(QStringLiteral("late"))));
    auto errorFirst = readInTask(client.chatsStream(translationQuery()));
    reading = waitFor(errorFirst);
    EXPECT_EQ(reading.chunks, 0);
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_EQ((*reading.error)->message(), QStringLiteral("Rate limit reached"));
    EXPECT_NE(errorAs<APIErrorResponse>(*reading.error), nullptr);

    // Chunks that came before the undecodable one are still handed over, and the error takes its
    // place in the sequence. Its path names the exact value, here the unknown role in the first
    // choice.
    server.route("POST", chatPath,
                 FakeHttpScript::eventStream(chunkEvent(QStringLiteral("a")) + chunkEvent(QStringLiteral("b"))
                                             + "data: {\"model\":\"m\",\"choices\":[{\"index\":0,\"delta\":{\"role\":\"robot\"}}]}\n\n"
                                             + chunkEvent(QStringLiteral("never"))));
    auto undecodable = readInTask(client.chatsStream(translationQuery()));
    reading = waitFor(undecodable);
    EXPECT_EQ(reading.contents, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(reading.error.has_value());
    ASSERT_NE(errorAs<JsonDecodingError>(*reading.error), nullptr);
    EXPECT_EQ(errorAs<JsonDecodingError>(*reading.error)->path(), QStringLiteral("choices[0].delta.role"));

    server.route("POST", chatPath,
                 FakeHttpScript::json(401, R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})"));
    auto unauthorized = readInTask(client.chatsStream(translationQuery()));
    reading = waitFor(unauthorized);
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_EQ((*reading.error)->message(), QStringLiteral("Incorrect API key provided"));

    // The body is not JSON, so no message can be taken from it and the status has to appear in the
    // error instead.
    FakeHttpScript gateway;
    gateway.status = 502;
    gateway.headers = {{"Content-Type", "text/html"}};
    gateway.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    server.route("POST", chatPath, gateway);
    auto badGateway = readInTask(client.chatsStream(translationQuery()));
    reading = waitFor(badGateway);
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_TRUE((*reading.error)->message().contains(QStringLiteral("502"))) << (*reading.error)->message().toStdString();

    // A server that holds the connection after "[DONE]" must not turn the end into a time-out.
    FakeHttpScript held = FakeHttpScript::eventStream(chunkEvent(QStringLiteral("x")) + "data: [DONE]\n\n");
    held.holdOpen = true;
    server.route("POST", chatPath, held);
    // The bound of 3000 ms lies below the client's time-out of 5 s, so passing it shows that
    // "[DONE]" itself ended the stream.
    QElapsedTimer clock;
    clock.start();
    auto done = readInTask(client.chatsStream(translationQuery()));
    reading = waitFor(done);
    EXPECT_EQ(reading.contents, QStringList{QStringLiteral("x")});
    EXPECT_FALSE(reading.error.has_value());
    EXPECT_LT(clock.elapsed(), 3000);

    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the event cannot be read as text and must
    // fail before any JSON is looked at.
    server.route("POST", chatPath, FakeHttpScript::eventStream("data: \xFF\xFE\n\n" + chunkEvent(QStringLiteral("x"))));
    auto notText = readInTask(client.chatsStream(translationQuery()));
    reading = waitFor(notText);
    ASSERT_TRUE(reading.error.has_value());
    ASSERT_NE(errorAs<StreamingError>(*reading.error), nullptr);
    EXPECT_EQ(errorAs<StreamingError>(*reading.error)->kind(), StreamingError::Case::unknownContent);

    // A service that answers a stream request with one plain JSON object.
    server.route("POST", chatPath, FakeHttpScript::json(200, R"({"error":{"message":"streaming is not supported"}})"));
    auto plain = readInTask(client.chatsStream(translationQuery()));
    reading = waitFor(plain);
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_EQ((*reading.error)->message(), QStringLiteral("streaming is not supported"));

    // A separate client, because the time-out is part of the configuration. The 0.3 s keeps this
    // case short.
    ChatClient impatient(configurationFor(server, 0.3));
    FakeHttpScript silent;
    silent.neverAnswer = true;
    server.route("POST", chatPath, silent);
    auto silence = readInTask(impatient.chatsStream(translationQuery()));
    reading = waitFor(silence);
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_TRUE(isTimeout(*reading.error));
}

TEST(ChatClient, QueryThatCannotBeEncodedFailsUnsent)
{
    FakeHttpServer server;
    ChatClient client(configurationFor(server));
    ChatQuery query = translationQuery();
    // JSON has no form for NaN, so encoding fails before a request exists.
    query.temperature = std::nan("");

    std::optional<Error> completed;
    const QThread *completedOn = nullptr;
    bool resulted = false;
    // The completion is expected on this thread and before the call returns. That is why plain
    // variables serve here without a promise or a lock.
    auto session = client.chatsStream(
        query, [&](Result<ChatStreamResult>) { resulted = true; },
        [&](std::optional<Error> error) {
            completed = error;
            completedOn = QThread::currentThread();
        });
    EXPECT_EQ(session, nullptr);
    ASSERT_TRUE(completed.has_value());
    EXPECT_NE(errorAs<JsonEncodingError>(*completed), nullptr);
    EXPECT_EQ(completedOn, QThread::currentThread());
    EXPECT_FALSE(resulted);

    // This form has no callback to report to, so the encoding error is kept for the first read of
    // the stream.
    auto stream = client.chatsStream(query);
    auto future = readInTask(std::move(stream));
    const Reading reading = waitFor(future, 2000);
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_NE(errorAs<JsonEncodingError>(*reading.error), nullptr);
    // Covers both forms above: neither may have reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(client.streamingSessions().isEmpty());
}

// The engine stops a batch by cancelling its task: the wait ends as a normal end, the request
// is aborted and the client lets go of the session.
TEST(ChatClient, CancellingTheReadingTaskAbortsTheRequest)
{
    FakeHttpServer server;
    FakeHttpScript held = FakeHttpScript::eventStream(chunkEvent(QStringLiteral("first")));
    held.holdOpen = true;
    server.route("POST", chatPath, held);
    ChatClient client(configurationFor(server));

    auto stream = std::make_shared<ChatStream<ChatStreamResult>>(client.chatsStream(translationQuery()));
    // The session is listed as soon as the stream is made, before anything reads from it.
    ASSERT_EQ(client.streamingSessions().size(), 1);
    // Held weakly, so that the test does not itself keep the session alive and can see it go.
    std::weak_ptr<StreamingSessionBase> session = client.streamingSessions().first();
    TaskHandle task;
    std::atomic<int> read = 0;
    auto future = readInTask(stream, &task, [&](int chunks) { read = chunks; });
    // Cancelled while the reader waits for a second chunk that never comes.
    QElapsedTimer clock;
    clock.start();
    // A count of 1 shows that the first chunk was handled, but it is set just before the second
    // read starts. hasWaitingReader closes that gap, so the cancellation meets a reader that is
    // really blocked.
    while (!(read == 1 && stream->hasWaitingReader()) && clock.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_TRUE(read == 1 && stream->hasWaitingReader());
    task.cancel();
    const Reading reading = waitFor(future);
    EXPECT_EQ(reading.contents, QStringList{QStringLiteral("first")});
    EXPECT_FALSE(reading.error.has_value());
    EXPECT_TRUE(server.waitForClosedConnections(1));
    clock.restart();
    // Gives up the test's share of the stream. The task's share may go a little later on its own
    // thread, so the checks below poll for up to 5 s.
    stream.reset();
    while ((!client.streamingSessions().isEmpty() || !session.expired()) && clock.elapsed() < 5000)
        QThread::msleep(5);
    EXPECT_TRUE(client.streamingSessions().isEmpty());
    EXPECT_TRUE(session.expired());
}

TEST(ChatClient, ManyChunksToASlowConsumerArriveInOrder)
{
    constexpr int count = 10000;
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += chunkEvent(QString::number(i));
    body += "data: [DONE]\n\n";
    FakeHttpServer server;
    server.route("POST", chatPath, FakeHttpScript::eventStream(body));
    ChatClient client(configurationFor(server));
    // The consumer sleeps before reads 0, 1000 and so on up to 10000, which is 11 times 20 ms or
    // 220 ms in all. Chunks that arrive meanwhile must be kept in order and none dropped.
    auto future = readInTask(client.chatsStream(translationQuery()), nullptr, [](int read) {
        if (read % 1000 == 0)
            QThread::msleep(20);
    });
    const Reading reading = waitFor(future, 30000);
    EXPECT_FALSE(reading.error.has_value());
    // Stops here on a wrong size, since the loop below indexes up to `count`.
    ASSERT_EQ(reading.contents.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(reading.contents[i], QString::number(i));
}

TEST(ChatClient, SingleAnswers)
{
    struct Row {
        const char *name;
        FakeHttpScript script;
        bool succeeds;
        const char *message; ///< a part of the failure's message
    };
    const QByteArray answer =
        R"({"id":"chatcmpl-1","object":"chat.completion","created":1718000000,"model":"gpt-4o-mini",)"
        R"("choices":[{"index":0,"message":{"role":"assistant","content":"Bonjour"},"finish_reason":"stop"}],)"
        R"("usage":{"prompt_tokens":9,"completion_tokens":1,"total_tokens":10}})";
    // The status outranks the body: a complete answer sent with 500 still fails. With 200 the body
    // decides, so an error object or an empty body fails too. {"id":"x"} has its "id" and fails at
    // the next required key, "object", which the message must name.
    const Row rows[] = {
        {"200 answer", FakeHttpScript::json(200, answer), true, ""},
        {"500 with an answer-shaped body", FakeHttpScript::json(500, answer), false, "500"},
        {"500 with a detail", FakeHttpScript::json(500, R"({"detail":"model is loading"})"), false, "model is loading"},
        {"empty 200", FakeHttpScript::json(200, ""), false, "without any data"},
        {"200 error object", FakeHttpScript::json(200, R"({"error":{"message":"quota"}})"), false, "quota"},
        {"200 not an answer", FakeHttpScript::json(200, R"({"id":"x"})"), false, "object"},
    };
    FakeHttpServer server;
    ChatClient client(configurationFor(server));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.route("POST", chatPath, row.script);
        // Carries the thread check along with the result, because isMainThread has to be asked
        // inside the callback.
        std::promise<std::pair<Result<ChatResult>, bool>> done;
        client.chats(translationQuery(),
                     [&](Result<ChatResult> result) { done.set_value({std::move(result), isMainThread()}); });
        auto future = done.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto [result, onMain] = future.get();
        EXPECT_FALSE(onMain);
        EXPECT_EQ(result.has_value(), row.succeeds);
        if (result) {
            EXPECT_EQ(result->choices.first().message.content, QStringLiteral("Bonjour"));
            EXPECT_EQ(result->usage->totalTokens, 10);
        } else {
            EXPECT_TRUE(result.error()->message().contains(QString::fromUtf8(row.message)))
                << result.error()->message().toStdString();
        }
    }
    // A single answer sends "stream" as an explicit false and does not leave the key out.
    const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
    EXPECT_EQ(body.value(QStringLiteral("stream")), QJsonValue(false));
}
