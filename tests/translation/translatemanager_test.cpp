/*
 * Runs TranslateManager against engines whose answers are scripted, and checks what reaches the
 * completion callback and the progress counters. Requests go in through translate, are split by
 * the model's limit, wait in the operation queue and report one result per batch, which the
 * fixture collects in a list. The counters return to zero only after a delay once the queue is
 * empty, so several tests depend on waiting in the right order. Error mapping and post-processing
 * are also called directly, without a queue.
 */
#include "translation/translatemanager.h"

#include "core/errors.h"
#include "platform/runtime/notificationcenter.h"
#include "support/eventloop.h"
#include "text/uitext.h"
#include "translationtestsupport.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;

namespace {

using Code = TranslateErrorCode::Case;

// Builds one row per text, with the text as the row's key and as its content at the same position.
// Tests rely on that pairing to tell from a result's scope which text it belongs to.
TranslateRequest request(const QString &to, QList<QString> texts, FileType type = FileType::strings)
{
    TranslateRequest r;
    QList<FileValueSetPtr> rows;
    for (const QString &text : texts) {
        rows.append(std::make_shared<FileValueSet>(text));
        r.contents.append({QString(), text});
    }
    r.scope = TranslateScope::column(rows, to);
    r.from = QStringLiteral("en");
    r.to = to;
    r.fileType = type;
    return r;
}

// Holds what a manager shares with the test. Each test creates its manager as a local, so the
// manager is destroyed before the notification center it points to and the result list its
// callbacks write to.
class ManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<TranslateManager> makeManager(std::shared_ptr<ScriptedEngine> engine)
    {
        m_engine = std::move(engine);
        TranslateManager::Dependencies deps;
        deps.settings = m_settings;
        // The same engine is returned for whichever kind is asked for, so the scripted one is used
        // whatever model the settings name.
        deps.engines = [engine = m_engine](TranslateEngine) { return engine; };
        deps.notificationCenter = &m_center;
        return std::make_unique<TranslateManager>(std::move(deps));
    }
    TranslateManager::Completion record()
    {
        // The callback captures the fixture itself, so it must not run after the test object is
        // gone.
        return [this](const TranslateResult &result) { m_results.append(result); };
    }
    // Picks out the failed results in order of arrival and drops successes without complaint, so a
    // test that expects only failures must also check the count.
    QList<TranslateError> failures() const
    {
        QList<TranslateError> out;
        for (const auto &r : m_results) {
            if (!r)
                out.append(r.error());
        }
        return out;
    }

    std::shared_ptr<MemoryTranslateSettings> m_settings = std::make_shared<MemoryTranslateSettings>();
    NotificationCenter m_center;
    std::shared_ptr<ScriptedEngine> m_engine;
    QList<TranslateResult> m_results;
};

} // namespace

TEST_F(ManagerTest, EveryBatchReportsOnceWithItsOwnIdAndScopeAndTheCountersFollow)
{
    auto manager = makeManager(std::make_shared<ScriptedEngine>());
    m_settings->setTranslateModel(QStringLiteral("openai/gpt-3.5-turbo")); // 800 characters a batch
    QList<QString> texts;
    for (int i = 0; i < 3; ++i)
        texts.append(QString(700, QChar(u'a' + i)));
    // Three texts of 700 total 2100. The first cut gives 700 and 1400, and the second half is cut
    // again because 1400 is over 800, which makes three batches of one row each.
    const TranslateRequest r = request(QStringLiteral("de"), texts);
    manager->translate(m_engine, {r}, record());
    EXPECT_EQ(manager->translateTotal.value(), 3);
    EXPECT_TRUE(manager->isTranslating().value());

    ASSERT_TRUE(runUntil([&] { return m_results.size() == 3; }));
    QSet<QUuid> ids;
    for (const auto &result : m_results) {
        ASSERT_TRUE(result.has_value());
        // The index is 0 in each of the results, so batches have to be told apart by their ids,
        // which are gathered here and counted below.
        EXPECT_EQ(result->index, 0);
        EXPECT_NE(result->id, r.id);
        ids.insert(result->id);
        const auto &rows = result->scope.asColumn()->valueSets;
        ASSERT_EQ(rows.size(), result->translations.size());
        // The scripted answer is the source text behind a language prefix. Comparing it with the
        // key of the row in the same result proves that scope and translation were not mixed up
        // between batches.
        EXPECT_EQ(result->translations.first(), QStringLiteral("[de] ") + rows.first()->key);
    }
    EXPECT_EQ(ids.size(), 3);
    // The finished counter is awaited separately from the results, and before the wait for idle,
    // because the reset then puts it back to 0 and the value 3 could no longer be seen.
    ASSERT_TRUE(runUntil([&] { return manager->translateFinished.value() == 3; }));
    ASSERT_TRUE(runUntil([&] { return !manager->isTranslating().value(); }, 2000));
    EXPECT_EQ(manager->translateTotal.value(), 0);
    EXPECT_EQ(manager->translateFinished.value(), 0);
}

TEST_F(ManagerTest, StoppingTwelveBatchesWithFiveRunningReportsTwelveCancels)
{
    // This script answers only when cancelled, so batches that have started keep their places in
    // the queue and the number running stays steady.
    auto manager = makeManager(std::make_shared<ScriptedEngine>(TranslateEngine::chatGPT, ScriptedEngine::untilCancelled()));
    QList<TranslateRequest> requests;
    for (int i = 0; i < 12; ++i)
        requests.append(request(QStringLiteral("de"), {QStringLiteral("text %1").arg(i)}));
    manager->translate(m_engine, requests, record());
    ASSERT_TRUE(runUntil([&] { return m_engine->running() == 5; }));
    // Reaching five does not prove that five is the ceiling. The extra time gives a sixth batch
    // the chance to start and show up in maxRunning.
    runFor(50);
    EXPECT_EQ(m_engine->maxRunning(), 5);
    EXPECT_EQ(manager->translateTotal.value(), 12);
    EXPECT_EQ(manager->translateFinished.value(), 0);

    manager->operationQueue().cancelAllOperations();
    ASSERT_TRUE(runUntil([&] { return m_results.size() == 12 && manager->translateFinished.value() == 12; }));
    // The wait above ends as soon as twelve results are in. Running on lets a second report for
    // the same batch arrive and break the count.
    runFor(100);
    ASSERT_EQ(m_results.size(), 12); // exactly once each
    QSet<QUuid> ids;
    for (const TranslateError &failure : failures()) {
        EXPECT_EQ(failure.error, TranslateErrorCode(Code::cancel));
        EXPECT_FALSE(failure.shouldToast);
        EXPECT_TRUE(failure.shouldTips);
        EXPECT_EQ(failure.to, QStringLiteral("de"));
        // Each request has a single row of its own, so the row's uuid identifies the request.
        // Twelve different uuids mean that no cancel was reported twice in place of another.
        ids.insert(failure.scope.asColumn()->valueSets.first()->uuid);
    }
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(m_engine->requests().size(), 5); // the waiting ones never reached the engine
    // All twelve have finished, yet the manager still counts as translating, because the delayed
    // reset has not run.
    EXPECT_TRUE(manager->isTranslating().value());
    ASSERT_TRUE(runUntil([&] { return !manager->isTranslating().value(); }, 2000));
    EXPECT_EQ(manager->translateTotal.value(), 0);
    EXPECT_EQ(manager->translateFinished.value(), 0);
}

TEST_F(ManagerTest, ABatchAddedWhileTheResetWaitsKeepsItsCounters)
{
    auto manager = makeManager(std::make_shared<ScriptedEngine>());
    manager->translate(m_engine, {request(QStringLiteral("de"), {QStringLiteral("one")})}, record());
    ASSERT_TRUE(runUntil([&] { return m_results.size() == 1 && manager->translateFinished.value() == 1; }));
    // The queue is empty and the reset is pending; a new batch arrives within the half second.
    runFor(200);
    // The second batch must stay unfinished, otherwise its own completion would change the
    // counters being checked.
    m_engine->setScript(ScriptedEngine::untilCancelled());
    manager->translate(m_engine, {request(QStringLiteral("fr"), {QStringLiteral("two")})}, record());
    // Together with the 200 ms above this passes the half second at which the first reset was due.
    // The totals must still read 1 + 1 = 2 with 1 finished; a reset that ignored the new batch
    // would have cleared them.
    runFor(600);
    EXPECT_TRUE(manager->isTranslating().value());
    EXPECT_EQ(manager->translateTotal.value(), 2);
    EXPECT_EQ(manager->translateFinished.value(), 1);
    manager->operationQueue().cancelAllOperations();
    ASSERT_TRUE(runUntil([&] { return !manager->isTranslating().value(); }, 2000));
}

TEST_F(ManagerTest, ACancelledRunningBatchNeverReportsAnEmptySuccess)
{
    // The engine notices the stop and answers with what it has: nothing.
    auto manager = makeManager(std::make_shared<ScriptedEngine>(
        TranslateEngine::chatGPT, [](const TranslateRequest &request, const TaskContext &context, TranslationDone done) {
            // The callback shares ownership of the token that receives its registration, so the
            // token is still there after this script returns. On cancel the engine delivers a
            // success with no translations, which the manager has to turn into a cancel error.
            auto token = std::make_shared<Cancellable>();
            *token = context.onCancel([done, request, token] { done(TranslateResponse{request.id, request.scope, request.to, {}, 0, {}, {}}); });
        }));
    manager->translate(m_engine, {request(QStringLiteral("de"), {QStringLiteral("x")})}, record());
    ASSERT_TRUE(runUntil([&] { return m_engine->running() == 1; }));
    manager->operationQueue().cancelAllOperations();
    ASSERT_TRUE(runUntil([&] { return m_results.size() == 1; }));
    ASSERT_FALSE(m_results.first().has_value());
    EXPECT_EQ(m_results.first().error().error, TranslateErrorCode(Code::cancel));
}

TEST_F(ManagerTest, ErrorsMapToTheirCodes)
{
    const TranslateRequest r = request(QStringLiteral("ja"), {QStringLiteral("x")});
    // Both flags are true here, while errors mapped by the manager carry shouldToast false. That
    // difference shows whether an engine's own error was passed on or rebuilt.
    const TranslateError own(r.scope, Code::unsupportedLanguage, QStringLiteral("ja"), true, true);
    const struct {
        Error error;
        TranslateErrorCode code;
    } cases[] = {
        {makeError<TaskCancelledError>(), Code::cancel},
        {makeError<PlatformError>(URLErrorCode::cancelled, QStringLiteral("cancelled")), Code::cancel},
        {makeError<PlatformError>(URLErrorCode::timedOut, QStringLiteral("timed out")), Code::timeout},
        {makeError<PlatformError>(URLErrorCode::notConnectedToInternet, QStringLiteral("offline")), Code::networkUnreachable},
        {makeError<BookError>(BookError::cancel()), Code::cancel},
        {makeError<BookError>(BookError::timeout()), Code::timeout},
        {makeError<BookError>(BookError::networkUnreachable()), Code::networkUnreachable},
        {makeError<BookError>(BookError::decode()), TranslateErrorCode::fail(BookError::decode().message())},
        {makeError<SystemError>(QStringLiteral("quota exceeded")), TranslateErrorCode::fail(QStringLiteral("quota exceeded"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error->debugDescription().toStdString());
        const TranslateError mapped = TranslateManager::translateError(c.error, r);
        EXPECT_EQ(mapped.error, c.code);
        EXPECT_EQ(mapped.to, QStringLiteral("ja"));
        EXPECT_FALSE(mapped.shouldToast);
        EXPECT_TRUE(mapped.shouldTips);
        // The original error stays attached, so the cause can still be read after it has been
        // reduced to a code.
        EXPECT_EQ(mapped.rawError, c.error);
    }
    // An engine's own TranslateError passes unchanged, flags included.
    const TranslateError passed = TranslateManager::translateError(std::make_shared<const TranslateError>(own), r);
    EXPECT_EQ(passed.error, TranslateErrorCode(Code::unsupportedLanguage));
    EXPECT_TRUE(passed.shouldToast);
    EXPECT_TRUE(passed.shouldTips);

    // Through a batch too.
    auto manager = makeManager(std::make_shared<ScriptedEngine>(
        TranslateEngine::chatGPT, [own](const TranslateRequest &, const TaskContext &, TranslationDone done) {
            // The request asks for nothing unusual; the failure comes from the engine, so a toast
            // flag of true at the end proves that it survived the whole path through the queue.
            done(std::unexpected(std::make_shared<const TranslateError>(own)));
        }));
    manager->translate(m_engine, {r}, record());
    ASSERT_TRUE(runUntil([&] { return m_results.size() == 1; }));
    EXPECT_TRUE(m_results.first().error().shouldToast);
}

TEST_F(ManagerTest, QuotesAreEscapedOnlyWhereValuesAreKeptEscaped)
{
    auto manager = makeManager(std::make_shared<ScriptedEngine>(
        TranslateEngine::chatGPT, ScriptedEngine::fixed({QStringLiteral(R"(l'"a")")})));
    for (FileType type : {FileType::strings, FileType::xml, FileType::xcstrings, FileType::json})
        manager->translate(m_engine, {request(QStringLiteral("fr"), {QStringLiteral("x")}, type)}, record());
    ASSERT_TRUE(runUntil([&] { return m_results.size() == 4; }));
    // Answers are tallied by text, so the check does not depend on the order in which the four
    // batches finish. Two file types give the escaped form and two give the answer untouched.
    QMap<QString, int> seen;
    for (const auto &result : m_results)
        seen[result->translations.first()]++;
    EXPECT_EQ(seen.value(QStringLiteral(R"(l\'\"a\")")), 2);
    EXPECT_EQ(seen.value(QStringLiteral(R"(l'"a")")), 2);
}

TEST_F(ManagerTest, AccountSettingChangesReachTheEngines)
{
    struct CountingEngine final : TranslationEngine {
        TranslateEngine kind() const override { return TranslateEngine::chatGPT; }
        void translate(const TranslateRequest &, const TaskContext &, TranslationDone) override {}
        void accountSettingsChanged() override { ++changes; }
        int changes = 0;
    };
    auto engine = std::make_shared<CountingEngine>();
    TranslateManager::Dependencies deps;
    deps.settings = m_settings;
    deps.engines = [engine](TranslateEngine) { return engine; };
    deps.notificationCenter = &m_center;
    TranslateManager manager(std::move(deps));
    // The manager hands out the very instance the factory returned, so the counter read below
    // belongs to the engine it notifies.
    ASSERT_EQ(manager.engine(TranslateEngine::chatGPT), engine);
    m_center.post(TranslateManager::accountSettingChangesNotification());
    // The count is awaited rather than read at once, so the notification may be delivered later
    // from the event loop.
    ASSERT_TRUE(runUntil([&] { return engine->changes == 1; }));
}

TEST(ManagerPostProcess, AnswersAreCheckedAgainstTheirSourcesAndEscapedBackAsTheFileHadThem)
{
    using namespace Qt::StringLiterals;
    const QString link = uR"(Found at <a href="https://example.org">example.org</a>.)"_s;
    TranslateRequest batch = request(u"de"_s, {link, uR"(C:\\dir)"_s, u"Hello %1$s"_s, u"Hi"_s}, FileType::xml);
    // Sources align with contents by position. The flag is true only for the text with real tags,
    // and it decides whether tags in the answer are respected or treated as text.
    batch.sources = {{link, true}, {uR"(C:\\dir)"_s, false}, {u"Hello %1$s"_s, false}, {u"Hi"_s, false}};
    TranslateResponse answer;
    // Each answer tests one rule: new quotes around a link's text, a backslash that came back
    // single, a lost placeholder, and a tag in reply to a source without any.
    answer.translations = {uR"(Zu finden unter <a href="https://example.org">"example.org"</a>.)"_s, uR"(C:\dir)"_s,
                           u"Hallo"_s, uR"(<a href="x">)"_s};

    const TranslateResponse delivered = TranslateManager::postProcess(answer, batch);
    // Quotes are escaped between tags only; the escaped backslash is escaped again.
    EXPECT_EQ(delivered.translations[0], uR"(Zu finden unter <a href="https://example.org">\"example.org\"</a>.)"_s);
    EXPECT_EQ(delivered.translations[1], uR"(C:\\dir)"_s);
    // A plain source's answer is all text, whatever it looks like.
    EXPECT_EQ(delivered.translations[3], uR"(<a href=\"x\">)"_s);
    // Failures are keyed by position in the batch, so only entry 2, which dropped %1$s, is listed;
    // the other three are still delivered.
    EXPECT_EQ(delivered.failures,
              (QMap<int, QString>{{2, UIText::format(u"translate_answer_placeholder_lost", u"%1$s"_s)}}));

    // A String Catalog's answers are checked but never escaped.
    batch.fileType = FileType::xcstrings;
    // With the placeholder back in place nothing should fail, and the single backslash shows that
    // this file type skips escaping.
    answer.translations[2] = u"Hallo %1$s"_s;
    const TranslateResponse catalog = TranslateManager::postProcess(answer, batch);
    EXPECT_EQ(catalog.translations[1], uR"(C:\dir)"_s);
    EXPECT_TRUE(catalog.failures.isEmpty());
}
