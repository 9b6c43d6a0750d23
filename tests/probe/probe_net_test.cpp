/*
 * Runs the probe as a child process and judges it by its exit code, its exact output and, where
 * the network is involved, by the requests that reached a fake HTTP server. A test first sets up
 * its routes and files, then passes the server's address as an argument and account keys through
 * the child's environment. The server object has to outlive the run, since its recorded requests
 * are examined afterwards. The translate tests work on a temporary copy of a fixture project and
 * also check the bytes of the German strings file, so they cover the way from the service's answer
 * to the saved entry.
 */
#include "support/fakehttpserver.h"
#include "support/rsatestkey.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace varnolt;

namespace {

// Both streams are kept as raw bytes, so the tests can compare encoding, escapes and final
// newlines exactly.
struct Output {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the probe, waits up to a minute and collects both streams separately. Tests that need
// keys pass a changed copy of the system environment, which leaves the environment of the test
// process as it was. On a timeout the failure is recorded and the function still returns what it
// has.
Output runProbe(const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VARNOLT_PROBE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

TEST(ProbeSse, PrintsEachEventAsAJsonStringWhateverTheReadSize)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("events.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF: comment\r\ndata: {\"a\":\"\xC3\xA9\"}\r\n\r\nevent: x\ndata: one\ndata: \"two\"\n\ndata: \xFF\n\n");
    // Closing writes out the buffered bytes; the child process could otherwise find the file
    // empty.
    file.close();
    // With a block of 1, the byte order mark, the two-byte character and each CRLF are split
    // between reads; with 3 the mark fits one read exactly; 4096 exceeds the whole file. The
    // output must not depend on it.
    for (const char *block : {"1", "3", "4096"}) {
        SCOPED_TRACE(block);
        const Output output = runProbe({QStringLiteral("sse"), QStringLiteral("--file"), path, QStringLiteral("--block"),
                                        QString::fromLatin1(block)});
        EXPECT_EQ(output.exitCode, 0);
        // Two lines for three events: the two data lines of the second event are joined by a
        // newline, printed as an escape, and the event with the bad byte appears only on stderr.
        // The exit code is still 0.
        EXPECT_EQ(output.out, QByteArray("\"{\\\"a\\\":\\\"\xC3\xA9\\\"}\"\n\"one\\n\\\"two\\\"\"\n"));
        EXPECT_EQ(output.err, QByteArray("invalid UTF-8 at line 8\n"));
    }
    EXPECT_EQ(runProbe({QStringLiteral("sse"), QStringLiteral("--file"), home.filePath(QStringLiteral("none"))}).exitCode, 1);
}

TEST(ProbeChat, StreamsDeltasWithTheKeyFromTheEnvironment)
{
    test::FakeHttpServer server;
    // The answer comes in two pieces, "Bon" and "jour", which the probe must print without a break
    // between them and with one newline at the end.
    server.route("POST", QStringLiteral("/v1/chat/completions"),
                 test::FakeHttpScript::eventStream(
                     "data: {\"model\":\"m\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Bon\"}}]}\n\n"
                     "data: {\"model\":\"m\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"jour\"}}]}\n\n"
                     "data: [DONE]\n\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOLT_CHAT_KEY"), QStringLiteral("sk-secret"));
    const QStringList arguments{QStringLiteral("chat"),   QStringLiteral("--host"),   server.url().toString(),
                                QStringLiteral("--model"), QStringLiteral("m"),       QStringLiteral("--prompt"),
                                QStringLiteral("Hello"),   QStringLiteral("--system"), QStringLiteral("Translate.")};
    const Output output = runProbe(arguments, environment);
    EXPECT_EQ(output.exitCode, 0) << output.err.toStdString();
    EXPECT_EQ(output.out, QByteArray("Bonjour\n"));
    // The key may not show up in either stream, though it must reach the server in the header
    // checked below.
    EXPECT_FALSE((output.out + output.err).contains("sk-secret"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer sk-secret"));

    // Routing the same method and path again changes the answer for the second run, which uses the
    // same arguments and environment.
    server.route("POST", QStringLiteral("/v1/chat/completions"),
                 test::FakeHttpScript::json(401, R"({"error":{"message":"Incorrect API key provided"}})"));
    const Output refused = runProbe(arguments, environment);
    EXPECT_EQ(refused.exitCode, 1);
    // The error text is the message taken out of the JSON body, not the body itself or the status
    // code.
    EXPECT_EQ(refused.err, QByteArray("Incorrect API key provided\n"));
}

TEST(ProbeCall, SendsAQueryReadThroughItsRecord)
{
    test::TempHome home;
    test::FakeHttpServer server;
    // The reply has a member "extra" that the expected output lacks: the probe prints what its
    // record holds after reading, not the bytes received.
    server.route("GET", QStringLiteral("/v1/models"),
                 test::FakeHttpScript::json(200, R"({"data":[{"id":"m","object":"model","owned_by":"me","extra":1}],"object":"list"})"));
    server.route("POST", QStringLiteral("/v1/audio/translations"), test::FakeHttpScript::json(200, R"({"text":"hello"})"));
    // Returns the full path for use as an argument. The file object is destroyed on return, which
    // closes the file, so its bytes are on disk before the probe starts.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString host = server.url().toString();
    const Output models = runProbe({QStringLiteral("call"), QStringLiteral("--host"), host, QStringLiteral("--op"), QStringLiteral("models")});
    EXPECT_EQ(models.exitCode, 0) << models.err.toStdString();
    EXPECT_EQ(models.out, QByteArray(R"({"data":[{"id":"m","object":"model","owned_by":"me"}],"object":"list"})" "\n"));

    const Output translated = runProbe({QStringLiteral("call"), QStringLiteral("--host"), host, QStringLiteral("--op"),
                                        QStringLiteral("translation"), QStringLiteral("--query"),
                                        write(QStringLiteral("q.json"), R"({"model":"whisper-1"})"), QStringLiteral("--audio"),
                                        write(QStringLiteral("talk.mp3"), "ID3")});
    EXPECT_EQ(translated.exitCode, 0) << translated.err.toStdString();
    EXPECT_EQ(translated.out, QByteArray(R"({"text":"hello"})" "\n"));
    ASSERT_EQ(server.requests().size(), 2);
    // The opening quote stands directly before the name, so an upload that sent the whole local
    // path would not match.
    EXPECT_TRUE(server.requests().last().body.contains("filename=\"talk.mp3\""));

    const Output bad = runProbe({QStringLiteral("call"), QStringLiteral("--host"), host, QStringLiteral("--op"),
                                 QStringLiteral("chats"), QStringLiteral("--query"),
                                 write(QStringLiteral("bad.json"), R"({"model":"m","messages":[{"role":"narrator"}],"stream":false})")});
    EXPECT_EQ(bad.exitCode, 1);
    // The unknown role is reported with its place in the query: the first message, index 0, member
    // role.
    EXPECT_TRUE(bad.err.contains("messages[0].role")) << bad.err.toStdString();
    // Still the two requests from before: the bad query was turned down without anything being
    // sent.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(ProbeChat, AzureAndProxyClientsAndATokenOpenSSLCanOpen)
{
    test::TempHome home;
    test::FakeHttpServer server;
    const QByteArray events = "data: {\"model\":\"m\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"ok\"}}]}\n\ndata: [DONE]\n\n";
    // The deployment name given as "d" becomes part of the path, unlike the route below, which
    // serves the proxy client.
    server.route("POST", QStringLiteral("/openai/deployments/d/chat/completions"), test::FakeHttpScript::eventStream(events));
    server.route("POST", QStringLiteral("/v1/chat/completions"), test::FakeHttpScript::eventStream(events));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOLT_CHAT_KEY"), QStringLiteral("az-secret"));
    const QStringList prompt{QStringLiteral("--model"), QStringLiteral("m"), QStringLiteral("--prompt"), QStringLiteral("Hi")};
    const Output azure = runProbe(QStringList{QStringLiteral("chat"), QStringLiteral("--client"), QStringLiteral("azure"),
                                              QStringLiteral("--resource"), QStringLiteral("r"), QStringLiteral("--deployment"),
                                              QStringLiteral("d"), QStringLiteral("--api-version"), QStringLiteral("v1"),
                                              QStringLiteral("--endpoint"), server.url().toString()}
                                      + prompt,
                                  environment);
    EXPECT_EQ(azure.exitCode, 0) << azure.err.toStdString();
    EXPECT_EQ(azure.out, QByteArray("ok\n"));
    ASSERT_EQ(server.requests().size(), 1);
    // This client sends the key in a header of its own, where the earlier chat test finds it after
    // "Bearer " in the authorization header.
    EXPECT_EQ(server.requests()[0].header("api-key"), QByteArray("az-secret"));

    // The probe is given only the public half, through a PEM file; the test keeps the key object
    // to open what the probe sealed with it.
    const test::RsaTestKey key;
    QFile pem(home.filePath(QStringLiteral("proxy.pem")));
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    pem.write(key.publicPem().toUtf8());
    pem.close();
    // No environment is passed here, so the key inserted for the run above is not handed to this
    // one.
    const Output proxy = runProbe(QStringList{QStringLiteral("chat"), QStringLiteral("--client"), QStringLiteral("proxy"),
                                              QStringLiteral("--host"), server.url().toString(), QStringLiteral("--public-key"),
                                              pem.fileName(), QStringLiteral("--server"), QStringLiteral("azure_us")}
                                      + prompt);
    EXPECT_EQ(proxy.exitCode, 0) << proxy.err.toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    // mid(7) skips the seven characters of "Bearer ", leaving the token. Once opened, it must
    // contain the value given with --server.
    EXPECT_TRUE(key.open(QString::fromLatin1(server.requests()[1].header("authorization")->mid(7)))->contains("\"azure_us\""));

    const Output token = runProbe({QStringLiteral("proxy-token"), QStringLiteral("--public-key"), pem.fileName()});
    EXPECT_EQ(token.exitCode, 0) << token.err.toStdString();
    EXPECT_EQ(token.out.size(), 345);
    // trimmed() takes off white space around the printed token, such as a line end, before it is
    // opened.
    EXPECT_TRUE(key.open(QString::fromLatin1(token.out.trimmed()))->contains("\"source\":\"Varnolt\""));
    EXPECT_NE(runProbe({QStringLiteral("proxy-token"), QStringLiteral("--public-key"), home.filePath(QStringLiteral("none"))}).exitCode, 0);
}

TEST(ProbeTranslate, TranslatesAColumnThroughAChatServiceAndEscapesTheAnswerInTheFile)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("editor/Shop"), home.path());
    const QString german = root + QStringLiteral("/App/de.lproj/Localizable.strings");
    // Taken before the run, so that the final check can compare the whole file and not just the
    // new entry.
    const QByteArray before = test::readFileBytes(german);
    test::FakeHttpServer server;
    // A quote and an apostrophe, as a model writes them.
    const QByteArray answer = QJsonDocument(QJsonArray{QStringLiteral("Die \"Banane\" ist's")}).toJson(QJsonDocument::Compact);
    // The answer is JSON within JSON: the model's array is itself the text of the content member.
    // Its quotes are therefore escaped a second time, and building both layers with QJsonDocument
    // avoids doing that by hand.
    const QByteArray delta = QJsonDocument(QJsonObject{{QStringLiteral("content"), QString::fromUtf8(answer)}})
                                 .toJson(QJsonDocument::Compact);
    server.route("POST", QStringLiteral("/v1/chat/completions"),
                 test::FakeHttpScript::eventStream(
                     "data: {\"model\":\"m\",\"choices\":[{\"index\":0,\"delta\":" + delta + "}]}\n\ndata: [DONE]\n\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOLT_CHAT_KEY"), QStringLiteral("sk-secret"));
    const Output output = runProbe({QStringLiteral("translate"), QStringLiteral("--type"), QStringLiteral("ios"),
                                    QStringLiteral("--path"), root + QStringLiteral("/Shop.xcodeproj"),
                                    QStringLiteral("--root"), root, QStringLiteral("--group"),
                                    QStringLiteral("App/Localizable.strings"), QStringLiteral("--scope"),
                                    QStringLiteral("column"), QStringLiteral("--lang"), QStringLiteral("de"),
                                    QStringLiteral("--engine"), QStringLiteral("chat"), QStringLiteral("--host"),
                                    server.url().toString(), QStringLiteral("--model"), QStringLiteral("gpt-4")},
                                   environment);
    EXPECT_EQ(output.exitCode, 0) << output.err.toStdString();
    EXPECT_TRUE(output.out.contains("\"result\":\"ok\"")) << output.out.toStdString();
    EXPECT_FALSE((output.out + output.err).contains("sk-secret"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer sk-secret"));
    // The old bytes must be untouched, with one entry added at the end. The quotes and the
    // apostrophe of the answer are each written with a backslash, since a bare quote would end the
    // string early.
    EXPECT_EQ(test::readFileBytes(german), before + "\"Banana\" = \"Die \\\"Banane\\\" ist\\'s\";\n");
}

// The program's transport ends a request still running when the application object goes away:
// the handlers hear a cancelled end and the server sees the connection close.
TEST(ProbeFetch, ApplicationExitEndsRunningRequests)
{
    test::FakeHttpServer server;
    // The server sends one event and then keeps the connection open, so the request cannot finish
    // by itself before the probe exits.
    test::FakeHttpScript held = test::FakeHttpScript::eventStream("data: first\n\n");
    held.holdOpen = true;
    server.route("GET", QStringLiteral("/held"), held);
    const Output output = runProbe({QStringLiteral("fetch"), QStringLiteral("--url"), server.url(QStringLiteral("/held")).toString(),
                                    QStringLiteral("--leave-running")});
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_EQ(output.out, QByteArray("running\n"));
    EXPECT_EQ(output.err, QByteArray("end -999\n"));
    // The closing may reach the server a little after the process has ended, so the test waits for
    // it and does not just look at a count.
    EXPECT_TRUE(server.waitForClosedConnections(1));
}

namespace {

// Arguments for translating the German column of the copied Shop project; only the engine and the
// host vary. The result is a plain list, so a caller can append options of its engine, as the
// service account test does.
QStringList shopColumnArguments(const QString &root, const QString &engine, const QString &host)
{
    return {QStringLiteral("translate"), QStringLiteral("--type"), QStringLiteral("ios"), QStringLiteral("--path"),
            root + QStringLiteral("/Shop.xcodeproj"), QStringLiteral("--root"), root, QStringLiteral("--group"),
            QStringLiteral("App/Localizable.strings"), QStringLiteral("--scope"), QStringLiteral("column"),
            QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("--engine"), engine, QStringLiteral("--host"), host};
}

} // namespace

TEST(ProbeTranslate, TranslatesAColumnThroughBaiduWithTheAccountFromTheEnvironment)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("editor/Shop"), home.path());
    test::FakeHttpServer server;
    server.route("POST", QStringLiteral("/api/trans/vip/translate"),
                 test::FakeHttpScript::json(200, R"({"from":"en","to":"de","trans_result":[{"src":"Banana","dst":"Banane"}]})"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces a value inherited from the shell, so a chat key set on the developer's machine
    // cannot reach this run.
    environment.insert(QStringLiteral("VARNOLT_CHAT_KEY"), QString());
    environment.insert(QStringLiteral("VARNOLT_BAIDU_APPID"), QStringLiteral("20240000000000001"));
    environment.insert(QStringLiteral("VARNOLT_BAIDU_KEY"), QStringLiteral("baidu-secret-key"));
    const Output output = runProbe(shopColumnArguments(root, QStringLiteral("baidu"), server.url().toString()), environment);
    EXPECT_EQ(output.exitCode, 0) << output.err.toStdString() << output.out.toStdString();
    EXPECT_TRUE(output.out.contains("\"result\":\"ok\"")) << output.out.toStdString();
    EXPECT_FALSE((output.out + output.err).contains("baidu-secret-key"));
    ASSERT_EQ(server.requests().size(), 1);
    // The account id travels in the request body, whereas the secret key is only checked to be
    // missing from the output.
    EXPECT_TRUE(server.requests().first().body.contains("appid=20240000000000001"));
    EXPECT_TRUE(test::readFileBytes(root + QStringLiteral("/App/de.lproj/Localizable.strings")).endsWith("\"Banana\" = \"Banane\";\n"));
}

TEST(ProbeTranslate, TranslatesAColumnThroughTheCloudServiceWithAServiceAccountFile)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("editor/Shop"), home.path());
    const test::RsaTestKey key;
    const QString keyFile = home.filePath(QStringLiteral("account.json"));
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An account file in the form the service issues, but with a key pair made for the test. Its
    // token address names another host, while the /token route is on the fake server given as
    // --host.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("service_account")},
                                         {QStringLiteral("project_id"), QStringLiteral("shop-42")},
                                         {QStringLiteral("private_key_id"), QStringLiteral("abc123")},
                                         {QStringLiteral("private_key"), key.privatePem()},
                                         {QStringLiteral("client_email"), QStringLiteral("t@shop-42.iam.gserviceaccount.com")},
                                         {QStringLiteral("token_uri"), QStringLiteral("https://oauth2.example/token")}})
                   .toJson());
    file.close();
    test::FakeHttpServer server;
    server.route("POST", QStringLiteral("/token"), test::FakeHttpScript::json(200, R"({"access_token":"tok-9"})"));
    server.route("POST", QStringLiteral("/v3/projects/shop-42:translateText"),
                 test::FakeHttpServer::Responder([](const test::FakeHttpRequest &request) {
                     // The token "tok-9" is handed out only by the /token route. Any other
                     // authorization gets a 401, so a translated column proves that the probe
                     // fetched the token and sent it along.
                     if (request.header("Authorization") != QByteArray("Bearer tok-9"))
                         return test::FakeHttpScript::json(401, "{}");
                     return test::FakeHttpScript::json(200, R"({"translations":[{"translatedText":"Banane"}]})");
                 }));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOLT_CHAT_KEY"), QString());
    QStringList arguments = shopColumnArguments(root, QStringLiteral("google"), server.url().toString());
    arguments << QStringLiteral("--google-key-file") << keyFile;
    const Output output = runProbe(arguments, environment);
    EXPECT_EQ(output.exitCode, 0) << output.err.toStdString() << output.out.toStdString();
    EXPECT_TRUE(output.out.contains("\"result\":\"ok\"")) << output.out.toStdString();
    // The count covers token and translation calls together; one further retry or token fetch
    // would change it.
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(test::readFileBytes(root + QStringLiteral("/App/de.lproj/Localizable.strings")).endsWith("\"Banana\" = \"Banane\";\n"));
}
