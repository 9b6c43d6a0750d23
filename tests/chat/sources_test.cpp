/*
 * Drives the chat clients against a fake HTTP server on this machine and checks what they send and
 * what they hand back. The small helpers turn a callback call into a blocking one: a promise is
 * filled by the client's callback while the test waits up to ten seconds for it. Azure is checked
 * for its address, headers and stream shape. The built-in proxy client is checked for its
 * encrypted token, which a test key opens again so that the record inside can be read. Requests
 * recorded by the server are the main evidence, so a test that expects nothing to be sent counts
 * them.
 */
#include "chat/chatclient.h"
#include "core/asyncoperation.h"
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

const QByteArray chatAnswer = R"({"id":"c","object":"chat.completion","created":1,"model":"m",)"
                              R"("choices":[{"index":0,"message":{"role":"assistant","content":"hi"},"finish_reason":"stop"}]})";

ChatQuery smallQuery()
{
    ChatQuery query;
    query.model = QStringLiteral("m");
    query.messages = {{Chat::Role::user, QStringLiteral("hello"), {}, {}}};
    return query;
}

// Takes the future from the promise, which the standard permits once, so a promise can be passed
// here a single time. The timeout check is an EXPECT because a gtest ASSERT needs a function that
// returns void.
template <typename T>
T waitFor(std::promise<T> &promise)
{
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
}

// Runs one chat and gives its error message, or "" on success.
QString oneChat(ChatClientProtocol &client)
{
    std::promise<QString> done;
    // The callback writes through a reference to a promise on this stack frame; the wait below
    // keeps the frame in place until the value is set. A second call would make set_value throw,
    // so the callback must come once.
    client.chats(smallQuery(), [&](Result<ChatResult> r) { done.set_value(r ? QString() : r.error()->message()); });
    return waitFor(done);
}

// Reads a streamed chat to its end; gives the contents, or the error.
QString streamedChat(ChatClientProtocol &client)
{
    std::promise<QString> done;
    // Shared between the chunk callback and the end callback, each of which holds its own pointer
    // to it. Chunks add to it in order of arrival, failed chunks add nothing, and an error at the
    // end replaces whatever was gathered.
    auto text = std::make_shared<QString>();
    client.chatsStream(
        smallQuery(),
        [text](Result<ChatStreamResult> chunk) {
            if (chunk)
                for (const auto &choice : chunk->choices)
                    *text += choice.delta.content.value_or(QString());
        },
        [&, text](std::optional<Error> error) { done.set_value(error ? (*error)->message() : *text); });
    return waitFor(done);
}

// The values are positional: key, resource, deployment, API version, timeout, endpoint. The
// endpoint given here takes the place of the host built from the resource name, which is how
// requests reach the fake server.
AzureOpenAI::Configuration azureFor(const FakeHttpServer &server)
{
    return {QStringLiteral("az-key"), QStringLiteral("res"), QStringLiteral("dep"), QStringLiteral("2024-02-01"), 5,
            server.url().toString()};
}

} // namespace

TEST(AISources, DefaultsAndServers)
{
    EXPECT_EQ(AISource(QStringLiteral("openai")).timeoutInterval(), 60);
    EXPECT_EQ(AISource(QStringLiteral("azure")).timeoutInterval(), 60);
    // The text name picks the variant's alternative. The proxy's interval of 120, twice that of
    // the other two, must be the same whether it is reached through AISource or through the client
    // itself.
    const AISource proxy(QStringLiteral("buildIn"));
    ASSERT_TRUE(std::holds_alternative<BuildInAIConfiguration>(proxy));
    EXPECT_EQ(proxy.timeoutInterval(), 120);
    EXPECT_EQ(std::get<BuildInAIConfiguration>(proxy).server, BuildInServer::default_);
    EXPECT_EQ(BuildInAI(QString()).configuration().timeoutInterval, 120);

    EXPECT_EQ(allBuildInServers(), (QList<BuildInServer>{BuildInServer::default_, BuildInServer::azure_us, BuildInServer::azure_ja}));
    QStringList titles;
    for (BuildInServer server : allBuildInServers())
        titles.append(title(server));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Default"), QStringLiteral("Microsoft-US"), QStringLiteral("Microsoft-Ja")}));
    // Lookup goes by the stored name, not by the title shown to users, so "Default" finds nothing
    // although it is the title of a server.
    EXPECT_FALSE(buildInServer(QStringLiteral("Default")));
    EXPECT_EQ(buildInServer(QStringLiteral("azure_us")), BuildInServer::azure_us);
    EXPECT_EQ(*encodeJson(QList<BuildInServer>{BuildInServer::azure_ja}), QByteArray(R"(["azure_ja"])"));
    // Names are matched with case, and one unknown entry fails the whole list instead of being
    // dropped from it.
    EXPECT_FALSE(decodeJson<QList<BuildInServer>>(QByteArrayView(R"(["Azure_ja"])")));
}

// An unknown name, here one that differs from "openai" in case alone, ends the process and gives
// the caller no error to handle. The DeathTest suffix makes gtest run this suite ahead of the
// ordinary ones.
TEST(AISourcesDeathTest, AnotherNameStopsTheProgram)
{
    EXPECT_DEATH(AISource(QStringLiteral("OpenAI")), "");
}

TEST(ProxyToken, OpensToTheRecord)
{
    const RsaTestKey key;
    const auto first = buildInAIToken(BuildInServer::azure_ja, key.publicPem());
    const auto second = buildInAIToken(BuildInServer::azure_ja, key.publicPem());
    ASSERT_TRUE(first && second) << first.error()->message().toStdString();
    // The same server and key must still give two different tokens.
    EXPECT_NE(*first, *second);
    for (const QString &token : {*first, *second}) {
        // 344 Base64 characters with two of padding stand for 344 / 4 * 3 - 2 = 256 bytes, the
        // block size of a 2048-bit RSA key.
        EXPECT_EQ(token.size(), 344);
        EXPECT_TRUE(token.endsWith(QStringLiteral("==")));
        const QByteArray json = key.open(token).value_or(QByteArray());
        const QJsonObject record = QJsonDocument::fromJson(json).object();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical; comparing the
        // full list also catches an added field.
        EXPECT_EQ(record.keys(), (QStringList{QStringLiteral("created"), QStringLiteral("server"), QStringLiteral("source"),
                                              QStringLiteral("version")}));
        EXPECT_EQ(record.value(QStringLiteral("source")), QStringLiteral("Varnolt"));
        EXPECT_EQ(record.value(QStringLiteral("server")), QStringLiteral("azure_ja"));
        // Looks at the raw text because a parsed number would hide its spelling: 2 passes, while
        // 2.0 or a quoted "2" would not. The two endings let the field stand last or before
        // another.
        EXPECT_TRUE(json.contains("\"version\":2}") || json.contains("\"version\":2,")) << json.toStdString();
        // Seconds, not milliseconds: ten digits before the point.
        const qsizetype at = json.indexOf("\"created\":") + 10;
        // Counting starts just past the ten characters of "created": and stops at the first
        // character that is not a digit, so a fraction may follow.
        qsizetype digits = 0;
        while (at + digits < json.size() && std::isdigit(static_cast<unsigned char>(json[at + digits])))
            ++digits;
        EXPECT_EQ(digits, 10) << json.toStdString();
    }
    const auto missing = buildInAIToken(BuildInServer::default_, QString());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error()->message().contains(QStringLiteral("buildInAIPublicKey")));
}

TEST(AzureOpenAIClient, AddressesAndHeaders)
{
    FakeHttpServer server;
    server.route("POST", QStringLiteral("/openai/deployments/dep/chat/completions"), FakeHttpScript::json(200, chatAnswer));
    server.route("POST", QStringLiteral("/openai/deployments/next/chat/completions"), FakeHttpScript::json(200, chatAnswer));
    AzureOpenAI client(azureFor(server));
    EXPECT_EQ(oneChat(client), QString());
    // The first chat has ended by now, since oneChat blocks, so the new name affects the second
    // request and not the first.
    client.setDeployName(QStringLiteral("next"));
    EXPECT_EQ(oneChat(client), QString());
    ASSERT_TRUE(server.waitForRequests(2));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].path, QStringLiteral("/openai/deployments/dep/chat/completions"));
    EXPECT_EQ(requests[0].query, QStringLiteral("api-version=2024-02-01"));
    EXPECT_EQ(requests[0].header("api-key"), QByteArray("az-key"));
    // Azure takes the key in its own header; a bearer header beside it would mean the plain
    // client's headers had leaked in.
    EXPECT_FALSE(requests[0].header("authorization"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/openai/deployments/next/chat/completions"));

    // Without an endpoint the pieces join in order with nothing between them.
    AzureOpenAI::Configuration real = azureFor(server);
    real.endpoint.clear();
    AzureOpenAI plain(real);
    // The leading "/v1" is dropped for this path, as it is for embeddings below, but the two
    // models paths keep it after the deployment name.
    EXPECT_EQ(plain.deploymentURL(QStringLiteral("/v1/chat/completions"))->toString(QUrl::FullyEncoded),
              QStringLiteral("https://res.openai.azure.com/openai/deployments/dep/chat/completions?api-version=2024-02-01"));
    EXPECT_EQ(plain.deploymentURL(QStringLiteral("/v1/models/gpt-4"))->toString(QUrl::FullyEncoded),
              QStringLiteral("https://res.openai.azure.com/openai/deployments/dep/v1/models/gpt-4?api-version=2024-02-01"));
    EXPECT_EQ(plain.deploymentURL(QStringLiteral("/v1/models"))->toString(QUrl::FullyEncoded),
              QStringLiteral("https://res.openai.azure.com/openai/deployments/dep/v1/models?api-version=2024-02-01"));
    // Names are a segment and a value: a "/", "?" or "#" in them cannot move the request.
    real.deployName = QStringLiteral("a/b?c#d");
    real.apiVersion = QStringLiteral("1&x=2#f");
    plain.setConfiguration(real);
    // FullyEncoded shows the escapes as they go out: "/" becomes %2F, "?" %3F and "#" %23 in the
    // name, and "&" and "=" become %26 and %3D in the version.
    EXPECT_EQ(plain.deploymentURL(QStringLiteral("/v1/embeddings"))->toString(QUrl::FullyEncoded),
              QStringLiteral("https://res.openai.azure.com/openai/deployments/a%2Fb%3Fc%23d/embeddings?api-version=1%26x%3D2%23f"));
    // The resource name forms one label of the host, so a slash, a dot or an empty name must end
    // in an error.
    for (const QString &resource : {QStringLiteral("res/evil"), QStringLiteral("res.evil.com"), QString()}) {
        real.resourceName = resource;
        plain.setConfiguration(real);
        EXPECT_FALSE(oneChat(plain).isEmpty()) << resource.toStdString();
    }
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(AzureOpenAIClient, StreamInAzuresShape)
{
    FakeHttpServer server;
    // Azure's first chunk carries no choices, only the prompt's filter results.
    server.route("POST", QStringLiteral("/openai/deployments/dep/chat/completions"),
                 FakeHttpScript::eventStream(
                     R"(data: {"id":"","object":"","created":0,"model":"","choices":[],"prompt_filter_results":[{"prompt_index":0,"content_filter_results":{}}]})"
                     "\n\n"
                     R"(data: {"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"content":"Bon"},"content_filter_results":{}}]})"
                     "\n\n"
                     R"(data: {"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"content":"jour"}}]})"
                     "\n\ndata: [DONE]\n\n"));
    AzureOpenAI client(azureFor(server));
    // The chunk without choices must decode and add no text; the other two give "Bon" and "jour".
    EXPECT_EQ(streamedChat(client), QStringLiteral("Bonjour"));

    // The same stream read by a task.
    auto stream = client.chatsStream(smallQuery());
    std::promise<QString> read;
    // next blocks the task until an element arrives. An error and an empty optional, the normal
    // end, both leave the loop, so a failure would show as missing text in the comparison.
    runTask(QoS::userInitiated, [&](const TaskContext &context, TaskCompletion done) {
        QString text;
        for (;;) {
            auto next = stream.next(context);
            if (!next || !*next)
                break;
            for (const auto &choice : (*next)->choices)
                text += choice.delta.content.value_or(QString());
        }
        read.set_value(text);
        done({});
    }, {});
    EXPECT_EQ(waitFor(read), QStringLiteral("Bonjour"));
}

TEST(BuildInAIClient, EveryRequestCarriesANewToken)
{
    const RsaTestKey key;
    FakeHttpServer server;
    server.route("POST", QStringLiteral("/v1/chat/completions"), FakeHttpScript::json(200, chatAnswer));
    BuildInAI client(BuildInAI::Configuration{server.url().toString(), 5, BuildInServer::azure_us, key.publicPem(),
                                              QStringLiteral("https://varnolt.example")});
    EXPECT_EQ(oneChat(client), QString());
    client.setServer(BuildInServer::azure_ja);
    // Read after setServer, so the copy already holds azure_ja. A copy taken earlier would put
    // azure_us back when it is set below.
    auto configuration = client.configuration();
    configuration.website = QString();
    client.setConfiguration(configuration);
    EXPECT_EQ(oneChat(client), QString());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    QStringList servers;
    for (const auto &request : requests) {
        const QByteArray bearer = request.header("authorization").value_or(QByteArray());
        ASSERT_TRUE(bearer.startsWith("Bearer "));
        // Skips the seven characters of "Bearer " to reach the token.
        const auto record = key.open(QString::fromLatin1(bearer.mid(7)));
        ASSERT_TRUE(record);
        servers.append(QJsonDocument::fromJson(*record).object().value(QStringLiteral("server")).toString());
        EXPECT_EQ(request.header("x-title"), QByteArray("Varnolt"));
    }
    EXPECT_NE(requests[0].header("authorization"), requests[1].header("authorization"));
    EXPECT_EQ(servers, (QStringList{QStringLiteral("azure_us"), QStringLiteral("azure_ja")}));
    EXPECT_EQ(requests[0].header("http-referer"), QByteArray("https://varnolt.example"));
    // An empty website leaves the header out instead of sending it blank.
    EXPECT_FALSE(requests[1].header("http-referer"));
}

TEST(BuildInAIClient, MissingSettingsSendNothing)
{
    const RsaTestKey key;
    FakeHttpServer server;
    server.route("POST", QStringLiteral("/v1/chat/completions"),
                 FakeHttpScript::eventStream(R"(data: {"model":"m","choices":[{"index":0,"delta":{"content":"ok"}}]})"
                                             "\n\ndata: [DONE]\n\n"));
    // The message must name the setting that is absent, for the plain and the streamed call alike.
    BuildInAI noHost(BuildInAI::Configuration{QString(), 5, BuildInServer::default_, key.publicPem(), QString()});
    EXPECT_TRUE(oneChat(noHost).contains(QStringLiteral("buildInAIHost")));
    EXPECT_TRUE(streamedChat(noHost).contains(QStringLiteral("buildInAIHost")));
    BuildInAI noKey(BuildInAI::Configuration{server.url().toString(), 5, BuildInServer::default_, QString(), QString()});
    EXPECT_TRUE(oneChat(noKey).contains(QStringLiteral("buildInAIPublicKey")));
    // A well-formed key of 1024 bits is refused like an absent one, with an error that names the
    // same setting.
    BuildInAI badKey(BuildInAI::Configuration{server.url().toString(), 5, BuildInServer::default_,
                                              RsaTestKey(1024).publicPem(), QString()});
    EXPECT_TRUE(oneChat(badKey).contains(QStringLiteral("buildInAIPublicKey")));
    EXPECT_TRUE(server.requests().isEmpty());

    // The same route with complete settings does get its request, which shows that the zero above
    // came from the clients and not from the server. Its chunk has no id, object or created field
    // and must still decode.
    BuildInAI client(BuildInAI::Configuration{server.url().toString(), 5, BuildInServer::default_, key.publicPem(), QString()});
    EXPECT_EQ(streamedChat(client), QStringLiteral("ok"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(key.open(QString::fromLatin1(server.requests()[0].header("authorization")->mid(7))));
}
