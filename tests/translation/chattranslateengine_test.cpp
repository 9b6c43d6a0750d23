/*
 * Drives ChatTranslateEngine through a TranslateManager against a scripted HTTP server and checks
 * both sides of the exchange: what the service was sent and what the caller got back. A test
 * routes a script for kPath, calls engine() to build the engine and its manager, starts a batch
 * with run(), then waits for the single result with only(). Settings, host, notification center
 * and results live in the fixture, so a test can change the account between two batches of one
 * engine. Two tests look at the client and the engine factory without sending anything, and one
 * goes through the editor down to the bytes of a strings file.
 */
#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/notificationcenter.h"
#include "support/tempdir.h"
#include "support/testfiles.h"
#include "translation/translatebyscope.h"
#include "translationtestsupport.h"
#include "support/eventloop.h"
#include "support/fakechatservice.h"
#include "support/fakehttpserver.h"
#include "translation/chattranslateengine.h"
#include "translation/translatemanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// Serves as the route on the fake server, the path expected in the request and the path the client
// joins to its host.
const QString kPath = QStringLiteral("/v1/chat/completions");

/// A server-sent event stream whose chunks carry `deltas` as content, ended by "[DONE]".
QByteArray events(const QStringList &deltas)
{
    return chatEventStream(deltas);
}

// Builds a column request from English to the target. Rows and contents are filled in one loop, so
// row i of the scope holds the text of contents[i]. The fixed "en" is why expectRequest can look
// for "from English to" in the prompt.
TranslateRequest batch(const QString &to, const QList<TranslateContent> &contents)
{
    TranslateRequest r;
    QList<FileValueSetPtr> rows;
    for (const TranslateContent &content : contents) {
        rows.append(std::make_shared<FileValueSet>(content.content));
        r.contents.append(content);
    }
    r.scope = TranslateScope::column(rows, to);
    r.from = QStringLiteral("en");
    r.to = to;
    return r;
}

// The first text has a scene and the second has none, so one batch covers both forms of an item.
const QList<TranslateContent> kTwo{{QStringLiteral("A greeting on the start screen"), QStringLiteral("Hello")},
                                   {QString(), QStringLiteral("Thank you")}};

// googletest builds a new fixture for each test, so requests, settings and results do not carry
// over between tests, only between the cases looped over inside one.
class ChatEngineTest : public ::testing::Test {
protected:
    // These values are what expectRequest and the "sk-old" checks rely on. A test that needs
    // another account changes it afterwards.
    void SetUp() override
    {
        m_settings->setChatAPIKey(QStringLiteral("sk-old"));
        m_settings->setTranslateModel(QStringLiteral("gpt-4"));
    }

    // Replaces both the engine and its manager, so it has to run before run(). Calling it again
    // inside a loop gives that case a fresh pair, while the server and its request log stay.
    std::shared_ptr<ChatTranslateEngine> engine(double idleTimeout = 60)
    {
        ChatTranslateEngine::Dependencies deps;
        deps.settings = m_settings;
        // Reads m_host when called instead of copying it here, so a test can move the service to
        // another address after the engine was made.
        deps.chatHost = [this] { return m_host; };
        deps.idleTimeout = idleTimeout;
        m_engine = std::make_shared<ChatTranslateEngine>(std::move(deps));
        TranslateManager::Dependencies manager;
        manager.settings = m_settings;
        // The lambda owns its own reference to this engine and returns it for whichever kind is
        // asked for, so the manager and run() work with the same object.
        manager.engines = [e = m_engine](TranslateEngine) { return e; };
        manager.notificationCenter = &m_center;
        m_manager = std::make_unique<TranslateManager>(std::move(manager));
        m_manager->engine(TranslateEngine::chatGPT); // made once, so it hears account changes
        return m_engine;
    }

    // Sends a single batch and adds its outcome to m_results. The caller clears that list before a
    // second run, or only() would find the earlier result.
    void run(const TranslateRequest &request)
    {
        m_manager->translate(m_engine, {request}, [this](const TranslateResult &r) { m_results.append(r); });
    }
    // Waits for the first result, then a little longer, and demands that there is exactly one. It
    // uses EXPECT because googletest's ASSERT macros return without a value and do not compile in
    // a function that returns one.
    TranslateResult only(int timeoutMs = 5000)
    {
        EXPECT_TRUE(runUntil([&] { return !m_results.isEmpty(); }, timeoutMs));
        runFor(50); // a second report would show here
        EXPECT_EQ(m_results.size(), 1);
        // If nothing arrived, an error of kind none stands in for the result, so the caller's own
        // checks fail instead of an empty list being indexed.
        return m_results.value(0, std::unexpected(TranslateError({}, TranslateErrorCode::Case::none, {}, false, false)));
    }

    /// The request as the service must see it.
    void expectRequest(const FakeHttpRequest &request, const QString &key, const QString &target,
                       const QList<TranslateContent> &contents)
    {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, kPath);
        // A missing header turns into an empty byte array and shows up as a plain mismatch.
        EXPECT_EQ(request.header("Authorization").value_or(QByteArray()), "Bearer " + key.toUtf8());
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QStringList keys = body.keys();
        keys.sort();
        // Compares the whole set of keys, so an additional request parameter fails here as surely
        // as a missing one.
        EXPECT_EQ(keys, (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("stream")}));
        EXPECT_EQ(body.value(u"model").toString(), u"gpt-4");
        EXPECT_EQ(body.value(u"stream"), QJsonValue(true));
        const QJsonArray messages = body.value(u"messages").toArray();
        // An ASSERT leaves only this helper, and the calling test goes on. It is here to protect
        // the indexing of messages below.
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0][u"role"].toString(), u"system");
        // Only the end of the prompt is fixed, for example "from English to Japanese:". The
        // wording before it may change without touching this check.
        EXPECT_TRUE(messages[0][u"content"].toString().endsWith(QStringLiteral("from English to ") + target + u':'))
            << messages[0][u"content"].toString().right(40).toStdString();
        EXPECT_EQ(messages[1][u"role"].toString(), u"user");
        const QString user = messages[1][u"content"].toString();
        EXPECT_FALSE(user.contains(u'\n')) << "the user text is compact JSON";
        const QJsonArray items = QJsonDocument::fromJson(user.toUtf8()).array();
        ASSERT_EQ(items.size(), contents.size());
        for (qsizetype i = 0; i < contents.size(); ++i) {
            EXPECT_EQ(items[i][u"scene"].toString(), contents[i].scene);
            EXPECT_EQ(items[i][u"content"].toString(), contents[i].content);
            // A missing scene would also read as an empty string above. Counting two keys proves
            // that the scene is sent even when the text has none.
            EXPECT_EQ(items[i].toObject().size(), 2);
        }
    }

    // Members are initialized in the order they are declared, so the server has to come before
    // m_host, which asks it for its address.
    FakeHttpServer m_server;
    QString m_host = m_server.url().toString();
    std::shared_ptr<MemoryTranslateSettings> m_settings = std::make_shared<MemoryTranslateSettings>();
    // The manager keeps a plain pointer to this center. Members are destroyed in reverse order, so
    // declaring it before m_manager makes it outlive the manager.
    NotificationCenter m_center;
    std::shared_ptr<ChatTranslateEngine> m_engine;
    std::unique_ptr<TranslateManager> m_manager;
    QList<TranslateResult> m_results;
};

} // namespace

// The deltas of both cases join to the same two-string array, once with a line break on each side
// and once inside a json fence. Neither the wrapping nor the places where the stream is cut may
// show in the translations.
TEST_F(ChatEngineTest, AStreamedAnswerSplitAnywhereGivesOneTranslationPerTextInOrder)
{
    struct Case {
        const char *name;
        QStringList deltas;
    };
    // The answer bytes are cut inside "ありがとう" by the transport's pieces below.
    const QList<Case> cases{
        {"array between line breaks", {QStringLiteral("\n[\"こんにち"), QStringLiteral("は\", \"ありが"),
                                       QStringLiteral("とう\"]\n")}},
        {"one fence around the whole answer", {QStringLiteral("```json\n[\"こんにちは\","),
                                               QStringLiteral(" \"ありがとう\"]\n```")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_results.clear();
        FakeHttpScript script = FakeHttpScript::eventStream(events(c.deltas));
        // indexOf counts bytes, and the first character here takes three bytes in UTF-8, so adding
        // 1 cuts after its first byte. Decoding each network piece on its own would damage that
        // character. The text must sit unbroken in one delta to be found.
        const qsizetype inside = script.body.indexOf("ありが") + 1; // inside the first character's bytes
        script.splitAt = {inside, inside + 40};
        script.pauseMs = 20;
        m_server.route("POST", kPath, script);
        engine();
        // The server's log grows over the cases, so the check below counts from here: exactly one
        // more request, with no retry.
        const int before = m_server.requests().size();
        run(batch(QStringLiteral("ja"), kTwo));
        const TranslateResult result = only();
        ASSERT_TRUE(result.has_value()) << result.error().error.name().toStdString();
        EXPECT_EQ(result->translations, (QStringList{QStringLiteral("こんにちは"), QStringLiteral("ありがとう")}));
        ASSERT_EQ(m_server.requests().size(), before + 1);
        expectRequest(m_server.requests().last(), QStringLiteral("sk-old"), QStringLiteral("Japanese"), kTwo);
    }
}

// The answer has to be the array itself, alone or in one fence around everything, with as many
// strings as there were texts. Two strings for three texts fail the whole batch instead of filling
// the first two rows.
TEST_F(ChatEngineTest, AnAnswerThatIsNotOneStringPerTextIsTranslationsNotEqualOrigin)
{
    struct Case {
        const char *name;
        QString answer;
        QList<TranslateContent> contents;
    };
    // Adding lists makes a new one, so kTwo keeps its two texts for the other cases.
    const QList<TranslateContent> three = kTwo + QList<TranslateContent>{{QString(), QStringLiteral("Bye")}};
    const QList<Case> cases{
        {"array inside a sentence", QStringLiteral("Here you go: [\"こんにちは\", \"ありがとう\"] Enjoy!"), kTwo},
        {"bare string", QStringLiteral("\"こんにちは\""), kTwo},
        {"three texts, two strings", QStringLiteral("[\"こんにちは\", \"ありがとう\"]"), three},
        {"a fence inside text is not repaired", QStringLiteral("Sure:\n```json\n[\"a\", \"b\"]\n```"), kTwo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_results.clear();
        m_server.route("POST", kPath, FakeHttpScript::eventStream(events({c.answer})));
        engine();
        run(batch(QStringLiteral("ja"), c.contents));
        const TranslateResult result = only();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().error.kind(), TranslateErrorCode::Case::translationsNotEqualOrigin);
        // An unusable answer is reported as a tip and not as a toast, unlike the unsupported
        // language further down, which does raise a toast for a column.
        EXPECT_FALSE(result.error().shouldToast);
        EXPECT_TRUE(result.error().shouldTips);
        expectRequest(m_server.requests().last(), QStringLiteral("sk-old"), QStringLiteral("Japanese"), c.contents);
    }
}

// An HTTP error status with a JSON body becomes the general kind fail, and the text in
// error.message is carried to the user. The check looks for a part of it, so words around it are
// allowed.
TEST_F(ChatEngineTest, AServiceErrorFailsWithTheServicesMessage)
{
    m_server.route("POST", kPath,
                   FakeHttpScript::json(401, R"({"error":{"message":"Incorrect API key provided: sk-old.",)"
                                             R"("type":"invalid_request_error","param":null,"code":"invalid_api_key"}})"));
    engine();
    run(batch(QStringLiteral("ja"), kTwo));
    const TranslateResult result = only();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().error.kind(), TranslateErrorCode::Case::fail);
    EXPECT_TRUE(result.error().error.message().contains(u"Incorrect API key provided"))
        << result.error().error.message().toStdString();
}

TEST_F(ChatEngineTest, ASilentServiceTimesOut)
{
    FakeHttpScript script;
    script.neverAnswer = true;
    m_server.route("POST", kPath, script);
    // 0.3 seconds ends well inside the 5 seconds only() waits. With the default of 60 the wait
    // would give up first.
    engine(0.3);
    run(batch(QStringLiteral("ja"), kTwo));
    const TranslateResult result = only();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().error.kind(), TranslateErrorCode::Case::timeout);
}

TEST_F(ChatEngineTest, ATargetWithoutAChatCodeIsRefusedUnsent)
{
    // The route would give a valid answer for two texts, so the failure below can only come from
    // the engine refusing the language before sending.
    m_server.route("POST", kPath, FakeHttpScript::eventStream(events({QStringLiteral("[\"a\", \"b\"]")})));
    engine();
    run(batch(QStringLiteral("fr-CA"), kTwo));
    const TranslateResult result = only();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().error.kind(), TranslateErrorCode::Case::unsupportedLanguage);
    EXPECT_TRUE(result.error().shouldToast); // a column
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ChatEngineTest, StoppingCancelsTheStreamWithOrWithoutAChunk)
{
    struct Case {
        const char *name;
        QByteArray body;
    };
    // The second body loses its last 14 bytes, the "[DONE]" event with its blank line, so the
    // stream stops after one chunk without having ended.
    const QList<Case> cases{
        {"waiting for the first chunk", QByteArray()},
        {"right after a chunk", events({QStringLiteral("[\"こんにちは\",")}).chopped(QByteArray("data: [DONE]\n\n").size())},
    };
    // The server counts closed connections over both cases, so the expected number goes to 1 and
    // then to 2.
    int closed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_results.clear();
        FakeHttpScript script = FakeHttpScript::eventStream(c.body);
        // Keeps the connection open after the body, so the request cannot finish by itself and
        // cancelling is what ends it.
        script.holdOpen = true;
        m_server.route("POST", kPath, script);
        engine();
        const int before = m_server.requests().size();
        run(batch(QStringLiteral("ja"), kTwo));
        // Cancelling before the request is out would leave no connection to close, and the check
        // for an aborted request would have nothing to observe.
        ASSERT_TRUE(m_server.waitForRequests(before + 1));
        runFor(150); // the head and any chunk arrive
        // A cancelled batch still has to report: only() expects one result, of kind cancel, not
        // silence.
        m_manager->operationQueue().cancelAllOperations();
        const TranslateResult result = only();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().error.kind(), TranslateErrorCode::Case::cancel);
        EXPECT_TRUE(m_server.waitForClosedConnections(++closed)) << "the request was aborted";
        m_manager.reset();
    }
}

TEST_F(ChatEngineTest, AnAccountChangeReachesTheNextBatchNotTheRunningOne)
{
    FakeHttpScript slow = FakeHttpScript::eventStream(events({QStringLiteral("[\"こんにちは\","),
                                                              QStringLiteral(" \"ありがとう\"]")}));
    // The cuts and pauses keep the first answer streaming while the key is changed below.
    slow.splitAt = {10, 200};
    slow.pauseMs = 150;
    m_server.route("POST", kPath, slow);
    engine();
    run(batch(QStringLiteral("ja"), kTwo));
    // The request has reached the server with the old key before the settings change, so the
    // change falls in the middle of a running batch.
    ASSERT_TRUE(m_server.waitForRequests(1));
    m_settings->setChatAPIKey(QStringLiteral("sk-new"));
    m_center.post(TranslateManager::accountSettingChangesNotification());
    const TranslateResult first = only();
    // Taking up the new account must not break the stream in progress: the first batch still
    // delivers its translations.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(m_server.requests().at(0).header("Authorization").value_or(QByteArray()), "Bearer sk-old");

    m_results.clear();
    run(batch(QStringLiteral("ja"), kTwo));
    ASSERT_TRUE(only().has_value());
    ASSERT_EQ(m_server.requests().size(), 2);
    expectRequest(m_server.requests().at(1), QStringLiteral("sk-new"), QStringLiteral("Japanese"), kTwo);
}

// The key and host saved in the settings window reach the next batch even when no change was
// announced (the engine was made before they were saved, with the defaults of a fresh home).
TEST_F(ChatEngineTest, TheNextBatchTakesTheKeyAndHostStoredNow)
{
    FakeHttpServer other;
    other.route("POST", kPath, FakeHttpScript::eventStream(events({QStringLiteral("[\"こんにちは\", \"ありがとう\"]")})));
    m_server.route("POST", kPath, FakeHttpScript::eventStream(events({QStringLiteral("[\"こんにちは\", \"ありがとう\"]")})));
    engine();
    run(batch(QStringLiteral("ja"), kTwo));
    ASSERT_TRUE(only().has_value());
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(m_server.requests().at(0).header("Authorization").value_or(QByteArray()), "Bearer sk-old");

    // Nothing is posted to m_center and engine() is not called again, so the new key and host
    // arrive only if the engine looks at them when the next batch starts.
    m_settings->setChatAPIKey(QStringLiteral("sk-saved"));
    m_host = other.url().toString();
    m_results.clear();
    run(batch(QStringLiteral("ja"), kTwo));
    ASSERT_TRUE(only().has_value());
    EXPECT_EQ(m_server.requests().size(), 1) << "the old host was asked again";
    ASSERT_EQ(other.requests().size(), 1);
    expectRequest(other.requests().at(0), QStringLiteral("sk-saved"), QStringLiteral("Japanese"), kTwo);
}

// With no key the token is empty, and with no host the client falls back to the public OpenAI
// address. The 60 is engine()'s default idle timeout handed on to the client.
TEST_F(ChatEngineTest, TheClientComesFromTheAccount)
{
    m_host.clear();
    m_settings->setChatAPIKey(std::nullopt);
    auto chat = engine();
    const auto client = chat->client();
    EXPECT_EQ(client->token(), QString());
    EXPECT_EQ(client->organizationIdentifier(), std::nullopt);
    EXPECT_EQ(client->timeoutInterval(), 60);
    EXPECT_EQ(client->endpointURL(kPath).value(), QUrl(QStringLiteral("https://api.openai.com/v1/chat/completions")));

    m_host = QStringLiteral("http://127.0.0.1:8080");
    m_settings->setChatAPIKey(QStringLiteral("sk-new"));
    // Calls the engine directly, without a notification. The engine then hands out another client
    // instead of altering the current one, so whoever holds the earlier client, as this test does,
    // keeps its token.
    chat->accountSettingsChanged();
    EXPECT_EQ(chat->client()->token(), u"sk-new");
    EXPECT_EQ(chat->client()->endpointURL(kPath).value(), QUrl(QStringLiteral("http://127.0.0.1:8080/v1/chat/completions")));
    EXPECT_EQ(client->token(), QString()) << "the old client is unchanged";
}

// Asks the program's own factory for the three kinds. readiness() judges the settings passed in at
// each call, so the same chat engine goes from a missing-key error to ready once a key is stored.
TEST(ChatEngineFactory, InstallsAnEngineForEachKind)
{
    auto settings = std::make_shared<MemoryTranslateSettings>();
    const TranslationEngineFactory engines = programTranslationEngines(settings, [] { return QString(); });
    const auto chat = engines(TranslateEngine::chatGPT);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->kind(), TranslateEngine::chatGPT);
    EXPECT_EQ(chat->readiness(*settings), TranslateErrorCode(TranslateErrorCode::Case::openAiKeyIsEmpty));
    settings->setChatAPIKey(QStringLiteral("sk"));
    EXPECT_EQ(chat->readiness(*settings), std::nullopt);
    ASSERT_NE(engines(TranslateEngine::baidu), nullptr);
    EXPECT_EQ(engines(TranslateEngine::baidu)->kind(), TranslateEngine::baidu);
    ASSERT_NE(engines(TranslateEngine::google), nullptr);
    EXPECT_EQ(engines(TranslateEngine::google)->kind(), TranslateEngine::google);
}

TEST_F(ChatEngineTest, TheAnswerLandsEscapedInTheProjectsFileThroughTheEditor)
{
    TempHome home;
    const QString root = copyFixture(QStringLiteral("editor/Shop"), home.path());
    const QString german = root + QStringLiteral("/App/de.lproj/Localizable.strings");
    const QByteArray before = readFileBytes(german);
    // Two layers of escaping are at work. After C++ and JSON are undone, the translation is Die
    // "Banane" ist's, with bare quotes and a bare apostrophe, which the strings file has to escape
    // again.
    m_server.route("POST", kPath, FakeHttpScript::eventStream(events({QStringLiteral("[\"Die \\\"Banane\\\" ist's\"]")})));
    engine();
    auto db = openAppDatabase(home.filePath(QStringLiteral("varnolt.sqlite")));
    ASSERT_TRUE(db.has_value());
    auto ui = std::make_shared<RecordingUiKitServices>();
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<DatabaseProjectStore>(*db);
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.ui = ui;
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    // The view model gets a manager of its own, but built around the fixture's engine, so its
    // requests reach m_server too.
    deps.makeTranslateManager = [this] {
        TranslateManager::Dependencies manager;
        manager.settings = m_settings;
        manager.engines = [e = m_engine](TranslateEngine) { return e; };
        manager.notificationCenter = &m_center;
        return std::make_shared<TranslateManager>(std::move(manager));
    };
    LocalizeViewModel vm(std::move(deps));
    auto subscriber = std::make_shared<RecordingSubscriber>(vm.eventBus());
    vm.eventBus()->add<TranslateResultSubscriber>(subscriber);
    vm.appendProject(std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                       QStringLiteral("Shop"), LocalizeProjectType::ios,
                                                       root + QStringLiteral("/Shop.xcodeproj"), root,
                                                       QList<LocalizePath>{}, std::nullopt));
    FileGroupPtr group;
    // Groups in different folders can share a file name, so the parent folder is compared as well.
    for (const FileGroupPtr &candidate : vm.fileGroups(vm.selectProj.value())) {
        if (candidate->name == u"Localizable.strings" && candidate->parentName == u"App")
            group = candidate;
    }
    ASSERT_TRUE(group);
    vm.setSelectGroup(group);
    // Selecting a group starts loading it. The untranslated rows are only meaningful once the
    // group is ready and its value sets are in.
    ASSERT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }));

    translate(vm, TranslateScope::column(group->untranslatedValueSets(Language::german()), QStringLiteral("de")));
    ASSERT_TRUE(runUntil([&] { return subscriber->results.size() == 1; }));
    EXPECT_TRUE(subscriber->failures().isEmpty());
    // Edits are saved with a delay, so pending saves are written out before the file is read back.
    EXPECT_TRUE(vm.flushPendingSavesBlocking());
    EXPECT_TRUE(ui->shownErrors().isEmpty());
    // The old bytes stay as they were and one line is added at the end, with both the double
    // quotes and the apostrophe escaped by a backslash. The single string in the answer also means
    // that one row was untranslated.
    EXPECT_EQ(readFileBytes(german), before + "\"Banana\" = \"Die \\\"Banane\\\" ist\\'s\";\n");
}

TEST_F(ChatEngineTest, FiveBatchesStreamAtOnceEachOnItsOwnRequest)
{
    FakeHttpScript slow = FakeHttpScript::eventStream(events({QStringLiteral("[\"こんにちは\","),
                                                              QStringLiteral(" \"ありがとう\"]")}));
    slow.splitAt = {10};
    // The pause holds each answer in mid-stream for longer than the 150 ms waited below, so no
    // place becomes free before the count is taken.
    slow.pauseMs = 300;
    m_server.route("POST", kPath, slow);
    engine();
    QList<TranslateRequest> batches;
    // Six batches are one more than may run at once, which makes the limit of five visible.
    for (int i = 0; i < 6; ++i)
        batches.append(batch(QStringLiteral("ja"), kTwo));
    m_manager->translate(m_engine, batches, [this](const TranslateResult &r) { m_results.append(r); });
    ASSERT_TRUE(m_server.waitForRequests(5));
    runFor(150);
    EXPECT_EQ(m_server.requests().size(), 5) << "the sixth waits for a free place";
    EXPECT_TRUE(m_results.isEmpty());
    // Once running batches finish, the sixth takes a free place. Its result and the final count of
    // six requests show that it was delayed, not dropped, and that none was sent twice.
    ASSERT_TRUE(runUntil([&] { return m_results.size() == 6; }));
    for (const TranslateResult &result : std::as_const(m_results))
        EXPECT_TRUE(result.has_value());
    EXPECT_EQ(m_server.requests().size(), 6);
}
