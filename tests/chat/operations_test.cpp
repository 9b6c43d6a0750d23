/*
 * Runs one table of API operations through ChatClientProtocol on three clients, all pointed at the
 * same fake HTTP server, and compares what each put on the wire. operations builds the table,
 * runAndWait starts one entry and blocks until its callback, and the test then inspects the newest
 * recorded request. Answers do not matter: no route is scripted, and the callbacks drop their
 * outcome. The order of the table does, because the stream checks pick entries by position.
 */
#include "chat/chatclient.h"
#include "support/fakehttpserver.h"
#include "support/rsatestkey.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <future>

using namespace varnolt;
using namespace varnolt::chat;
using namespace varnolt::test;

namespace {

using Done = std::function<void()>;

// One operation of the protocol, run with small queries; `done` runs at its end.
struct Operation {
    QByteArray method;
    QString plainPath; ///< the plain client's path; the others derive theirs
    // Listed in alphabetical order, because QJsonObject::keys() returns sorted keys and the test
    // compares the two lists directly.
    QStringList bodyKeys; ///< JSON members; empty: no JSON body
    bool multipart = false;
    std::function<void(ChatClientProtocol &, Done)> run;
};

// Adapts done to a callback that takes a Result of type R. Success and failure both count as the
// end, since only the request is under test.
template <typename R>
std::function<void(Result<R>)> ending(Done done)
{
    return [done](Result<R>) { done(); };
}

// Entries that capture by [=] hold their own copies of the queries and of sound, so the table does
// not need the arguments to stay alive. Positions 0 and 1 are the single and stream forms of
// completions, 4 and 5 those of chats; the test relies on these positions.
QList<Operation> operations(const CompletionsQuery &completions, const ChatQuery &chat)
{
    const QString model = QStringLiteral("model"), prompt = QStringLiteral("prompt"), stream = QStringLiteral("stream"),
                  input = QStringLiteral("input");
    const QByteArray sound("ID3", 3);
    // Stream calls report their end as an optional Error rather than a Result, so ending does not
    // fit them.
    auto streamEnd = [](Done done) { return [done](std::optional<Error>) { done(); }; };
    return {
        {"POST", QStringLiteral("/v1/completions"), {model, prompt, stream}, false,
         [=](ChatClientProtocol &c, Done d) { c.completions(completions, ending<CompletionsResult>(d)); }},
        {"POST", QStringLiteral("/v1/completions"), {model, prompt, stream}, false,
         [=](ChatClientProtocol &c, Done d) { c.completionsStream(completions, [](auto) {}, streamEnd(d)); }},
        {"POST", QStringLiteral("/v1/images/generations"), {prompt}, false,
         [](ChatClientProtocol &c, Done d) {
             // The two unset fields are left out of the JSON, which is why prompt is the only key
             // expected.
             c.images({QStringLiteral("a cat"), std::nullopt, std::nullopt}, ending<ImagesResult>(d));
         }},
        {"POST", QStringLiteral("/v1/embeddings"), {input, model}, false,
         [](ChatClientProtocol &c, Done d) { c.embeddings({QStringLiteral("m"), QStringLiteral("x")}, ending<EmbeddingsResult>(d)); }},
        {"POST", QStringLiteral("/v1/chat/completions"), {QStringLiteral("messages"), model, stream}, false,
         [=](ChatClientProtocol &c, Done d) { c.chats(chat, ending<ChatResult>(d)); }},
        {"POST", QStringLiteral("/v1/chat/completions"), {QStringLiteral("messages"), model, stream}, false,
         [=](ChatClientProtocol &c, Done d) { c.chatsStream(chat, [](auto) {}, streamEnd(d)); }},
        {"POST", QStringLiteral("/v1/edits"), {QStringLiteral("instruction"), model}, false,
         [](ChatClientProtocol &c, Done d) {
             c.edits({QStringLiteral("m"), std::nullopt, QStringLiteral("i"), std::nullopt, std::nullopt, std::nullopt},
                     ending<EditsResult>(d));
         }},
        {"GET", QStringLiteral("/v1/models/gpt-4"), {}, false,
         [](ChatClientProtocol &c, Done d) { c.model({QStringLiteral("gpt-4")}, ending<ModelResult>(d)); }},
        {"GET", QStringLiteral("/v1/models"), {}, false, [](ChatClientProtocol &c, Done d) { c.models(ending<ModelsResult>(d)); }},
        {"POST", QStringLiteral("/v1/moderations"), {input}, false,
         [](ChatClientProtocol &c, Done d) { c.moderations({QStringLiteral("x"), std::nullopt}, ending<ModerationsResult>(d)); }},
        {"POST", QStringLiteral("/v1/audio/transcriptions"), {}, true,
         [=](ChatClientProtocol &c, Done d) {
             c.audioTranscriptions(AudioTranscriptionQuery(sound, QStringLiteral("a.mp3"), QStringLiteral("whisper-1")),
                                   ending<AudioTranscriptionResult>(d));
         }},
        {"POST", QStringLiteral("/v1/audio/translations"), {}, true,
         [=](ChatClientProtocol &c, Done d) {
             c.audioTranslations(AudioTranslationQuery(sound, QStringLiteral("a.mp3"), QStringLiteral("whisper-1")),
                                 ending<AudioTranslationResult>(d));
         }},
    };
}

void runAndWait(const Operation &operation, ChatClientProtocol &client)
{
    // Shared with the callback, so an operation that ends after the ten seconds are over still
    // finds a live promise. The callback may run only once, as a second set_value would throw.
    auto ended = std::make_shared<std::promise<void>>();
    operation.run(client, [ended] { ended->set_value(); });
    EXPECT_EQ(ended->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

} // namespace

// Method, path and query, content type, credentials and body of every operation on each client.
TEST(ChatClientOperations, EveryOperationOnEveryClient)
{
    FakeHttpServer server;
    const RsaTestKey key;
    CompletionsQuery completions;
    completions.model = QStringLiteral("m");
    completions.prompt = QStringLiteral("p");
    ChatQuery chat;
    chat.model = QStringLiteral("m");
    chat.messages = {{Chat::Role::user, QStringLiteral("hi"), {}, {}}};

    ChatClient plain(ChatClient::Configuration{QStringLiteral("sk"), std::nullopt, server.url().toString(), 5});
    AzureOpenAI azure(AzureOpenAI::Configuration{QStringLiteral("az"), QStringLiteral("r"), QStringLiteral("dep"),
                                                 QStringLiteral("2024-02-01"), 5, server.url().toString()});
    BuildInAI proxy(BuildInAI::Configuration{server.url().toString(), 5, BuildInServer::default_, key.publicPem(), QString()});
    const struct {
        const char *name;
        ChatClientProtocol *client;
    } clients[] = {{"plain", &plain}, {"azure", &azure}, {"proxy", &proxy}};

    const QList<Operation> table = operations(completions, chat);
    // Counts requests across all clients, not per client: with twelve operations, the second
    // client starts at request 13.
    qsizetype seen = 0;
    for (const auto &[name, client] : clients) {
        for (const Operation &operation : table) {
            SCOPED_TRACE(std::string(name) + " " + operation.plainPath.toStdString());
            runAndWait(operation, *client);
            const auto requests = server.requests();
            // Each operation must cause exactly one request. This also makes last() the request of
            // the operation just run.
            ASSERT_EQ(requests.size(), ++seen);
            const FakeHttpRequest &request = requests.last();
            EXPECT_EQ(request.method, operation.method);
            const bool isAzure = client == &azure;
            QString path = operation.plainPath;
            // The deployment prefix replaces the three characters of /v1, except for models, where
            // it goes in front: /v1/edits becomes /openai/deployments/dep/edits, but /v1/models
            // becomes /openai/deployments/dep/v1/models.
            if (isAzure)
                path = u"/openai/deployments/dep"_qs + (path.startsWith(u"/v1/models"_qs) ? path : path.mid(3));
            EXPECT_EQ(request.path, path);
            EXPECT_EQ(request.query, isAzure ? u"api-version=2024-02-01"_qs : QString());

            const QByteArray type = request.header("content-type").value_or(QByteArray());
            if (operation.multipart) {
                ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
                // The prefix checked above is 30 characters long, so what follows is the boundary.
                // Without that ASSERT, this could cut into an unrelated header value.
                const QByteArray boundary = type.mid(30);
                EXPECT_TRUE(request.body.startsWith("--" + boundary + "\r\n"));
                EXPECT_TRUE(request.body.endsWith("--" + boundary + "--\r\n"));
            } else {
                // GET requests carry the JSON content type too, though their body is empty.
                EXPECT_EQ(type, QByteArray("application/json"));
                EXPECT_EQ(request.body.isEmpty(), operation.bodyKeys.isEmpty());
                if (!request.body.isEmpty()) {
                    EXPECT_EQ(QJsonDocument::fromJson(request.body).object().keys(), operation.bodyKeys);
                }
            }

            const auto authorization = request.header("authorization");
            if (client == &plain) {
                EXPECT_EQ(authorization, QByteArray("Bearer sk"));
            } else if (isAzure) {
                EXPECT_FALSE(authorization);
                EXPECT_EQ(request.header("api-key"), QByteArray("az"));
            } else {
                ASSERT_TRUE(authorization);
                // Skips seven characters, the length of "Bearer ". The rest is checked by opening
                // it with the key whose public half the client was given, not by comparing it with
                // a fixed text.
                EXPECT_TRUE(key.open(QString::fromLatin1(authorization->mid(7))));
                EXPECT_EQ(request.header("x-title"), QByteArray("Varnolt"));
            }
        }
        // The stream operations send "stream": true; the single ones keep the caller's false.
        const auto requests = server.requests().mid(seen - table.size());
        // The list now holds only this client's requests, so an index is a table position. After
        // the second client, seen is 24 and the cut starts at 12.
        EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object().value(u"stream"_qs), QJsonValue(false));
        EXPECT_EQ(QJsonDocument::fromJson(requests[1].body).object().value(u"stream"_qs), QJsonValue(true));
        EXPECT_EQ(QJsonDocument::fromJson(requests[4].body).object().value(u"stream"_qs), QJsonValue(false));
        EXPECT_EQ(QJsonDocument::fromJson(requests[5].body).object().value(u"stream"_qs), QJsonValue(true));
    }
    EXPECT_FALSE(completions.stream);
    EXPECT_FALSE(chat.stream);
}
