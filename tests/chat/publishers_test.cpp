/*
 * Checks what subscribers receive from the publishers over a ChatClient: one-shot publishers keep
 * their outcome, while stream subjects pass parts on only to those subscribed at the time. A fake
 * HTTP server plays scripted event streams, whose pauses and cuts decide what has arrived when a
 * subscriber joins. Log gathers a subject's parts and its end as strings, and the tests compare
 * that list once wait returns.
 */
#include "chat/publishers.h"
#include "support/fakehttpserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

using namespace varnolt;
using namespace varnolt::chat;
using namespace varnolt::test;

namespace {

const QString chatPath = QStringLiteral("/v1/chat/completions");

// One server-sent event: a data line closed by a blank line. content goes into the JSON unescaped,
// so it must hold no quotes, backslashes or control characters.
QByteArray chunk(const QString &content)
{
    return R"(data: {"model":"m","choices":[{"index":0,"delta":{"content":")" + content.toUtf8() + "\"}}]}\n\n";
}

ChatQuery smallQuery()
{
    ChatQuery query;
    query.model = QStringLiteral("m");
    query.messages = {{Chat::Role::user, QStringLiteral("hi"), {}, {}}};
    return query;
}

// What one subscriber of a subject saw: "a", "!" for a failure, then "end" or "end: message".
struct Log {
    std::mutex mutex;
    QStringList seen;
    // Can be set and waited for only once, so each subscription needs a Log of its own.
    std::promise<void> finished;

    // The callbacks keep this, so the Log has to outlive the subscription.
    Cancellable watch(const ResultSubject<ChatStreamResult> &subject)
    {
        return subject.subscribe(
            [this](const Result<ChatStreamResult> &value) {
                std::lock_guard lock(mutex);
                seen.append(value ? value->choices.value(0).delta.content.value_or(QString()) : QStringLiteral("!"));
            },
            [this](std::optional<Error> error) {
                {
                    std::lock_guard lock(mutex);
                    seen.append(error ? QStringLiteral("end: failed") : QStringLiteral("end"));
                }
                // Signalled after the end is in seen and the lock is released, so wait finds the
                // full list and does not wake to a held mutex.
                finished.set_value();
            });
    }
    QStringList wait()
    {
        EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        std::lock_guard lock(mutex);
        return seen;
    }
};

ChatClient::Configuration at(const FakeHttpServer &server)
{
    return {QStringLiteral("sk"), std::nullopt, server.url().toString(), 5};
}

} // namespace

TEST(Publishers, OneShotKeepsItsOutcomeForLateSubscribers)
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/v1/models"), FakeHttpScript::json(200, R"({"data":[],"object":"list"})"));
    ChatClient client(at(server));
    const auto publisher = modelsPublisher(client);
    std::promise<void> first;
    Cancellable early = publisher.subscribe({}, [&](std::optional<Error>) { first.set_value(); });
    ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    QStringList late;
    publisher.subscribe([&](const ModelsResult &result) { late.append(result.object); },
                        [&](std::optional<Error> error) { late.append(error ? QStringLiteral("failed") : QStringLiteral("end")); });
    // Read without waiting: both callbacks must have run inside subscribe, served from the held
    // outcome.
    EXPECT_EQ(late, (QStringList{QStringLiteral("list"), QStringLiteral("end")}));
    EXPECT_EQ(server.requests().size(), 1);

    // A build failure is held the same way, and nothing is sent.
    ChatQuery notFinite = smallQuery();
    // JSON has no form for NaN, so encoding fails before there is a request to send.
    notFinite.temperature = std::nan("");
    std::optional<Error> held;
    chatsPublisher(client, notFinite).subscribe([](const ChatResult &) { ADD_FAILURE(); },
                                                [&](std::optional<Error> error) { held = error; });
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(errorAs<JsonEncodingError>(*held));
    ResultSubject<ChatStreamResult> failed = chatsStreamPublisher(client, notFinite);
    Log log;
    Cancellable watching = log.watch(failed);
    EXPECT_EQ(log.wait(), QStringList{QStringLiteral("end: failed")});
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(Publishers, SubjectReachesOnlyThePresent)
{
    FakeHttpServer server;
    FakeHttpScript script = FakeHttpScript::eventStream(chunk(QStringLiteral("a")) + chunk(QStringLiteral("b")) + chunk(QStringLiteral("c"))
                                                        + chunk(QStringLiteral("d")) + "data: [DONE]\n\n");
    const qsizetype size = chunk(QStringLiteral("a")).size();
    // Chunks with a single ASCII letter are equally long, so these offsets fall on the event ends
    // and split the body into a, b, c, d and [DONE].
    script.splitAt = {size, 2 * size, 3 * size, 4 * size};
    script.pauseMs = 150;
    server.route("POST", chatPath, script);
    ChatClient client(at(server));
    const auto subject = chatsStreamPublisher(client, smallQuery());
    std::promise<void> twoSeen;
    int count = 0;
    Cancellable early = subject.subscribe([&](const Result<ChatStreamResult> &) {
        // Set at exactly 2, because setting it again for the third part would throw. The pause
        // that follows gives late time to subscribe before c arrives.
        if (++count == 2)
            twoSeen.set_value();
    });
    ASSERT_EQ(twoSeen.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Log late;
    Cancellable watching = late.watch(subject);
    EXPECT_EQ(late.wait(), (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("end")}));
    // The subject is over by now, so a newcomer gets its end but none of the four parts.
    Log after;
    Cancellable afterwards = after.watch(subject);
    EXPECT_EQ(after.wait(), QStringList{QStringLiteral("end")});
}

TEST(Publishers, SubjectCarriesFailedPartsAndTheTransportsEnd)
{
    FakeHttpServer server;
    ChatClient client(at(server));
    Log log;
    // The subject is watched before the first chunk can arrive: the server answers after a pause.
    FakeHttpScript slow = FakeHttpScript::eventStream(chunk(QStringLiteral("a")) + "data: {\"error\":{\"message\":\"bad\"}}\n\n"
                                                      + chunk(QStringLiteral("b")) + "data: [DONE]\n\n");
    slow.pauseMs = 200;
    server.route("POST", chatPath, slow);
    const auto subject = chatsStreamPublisher(client, smallQuery());
    Cancellable watching = log.watch(subject);
    // The error event arrives as a failed value in its place and does not end the stream: b and a
    // plain end still follow.
    EXPECT_EQ(log.wait(), (QStringList{QStringLiteral("a"), QStringLiteral("!"), QStringLiteral("b"), QStringLiteral("end")}));

    FakeHttpScript cut = FakeHttpScript::eventStream(chunk(QStringLiteral("a")) + chunk(QStringLiteral("b")));
    cut.pauseMs = 200;
    // Cut right behind the first event, so neither b nor [DONE] is sent and the end has to come
    // from the broken connection.
    cut.cutAt = chunk(QStringLiteral("a")).size();
    server.route("POST", chatPath, cut);
    Log cutLog;
    const auto cutSubject = chatsStreamPublisher(client, smallQuery());
    Cancellable watchingCut = cutLog.watch(cutSubject);
    EXPECT_EQ(cutLog.wait().last(), QStringLiteral("end: failed"));
}
