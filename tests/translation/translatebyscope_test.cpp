/*
 * Follows a translation from the scope a user picks, a cell, a key, a column or everything, to the
 * rows and files it changes. A real view model, project store and file reader work on a copy of a
 * small sample project, while a scripted engine takes the place of the translation services.
 * translate() either posts a refusal before it returns or hands a request to the engine, whose
 * answer arrives later through the event loop, is written to the rows and is saved after a delay.
 * A subscriber on the view model's event bus collects the results, and the tests wait on its list
 * before they look at cells or files.
 */
#include "translation/translatebyscope.h"

#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/notificationcenter.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "text/uitext.h"
#include "translation/translatemanager.h"
#include "translationtestsupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

using namespace varnolt;
using namespace varnolt::test;

namespace {

using Code = TranslateErrorCode::Case;
const Language en = Language::english();
const Language de = Language::german();
const Language fr = Language::french();

// A file that can't be opened reads as empty bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A cell without a value and a cell with an empty one both give an empty string, so the tests
// treat them alike.
QString cell(const FileValueSetPtr &row, Language language)
{
    const FileLineValuePtr value = valueFor(row->values, language);
    return value ? value->value : QString();
}

/// Answers held back until the test lets them go, on the main thread.
class HeldAnswers {
public:
    // Wraps a script so that its answer is stored instead of given. The returned function points
    // back to this object, so the tests declare it ahead of the view model that uses it.
    ScriptedEngine::Script script(ScriptedEngine::Script answer = ScriptedEngine::echo())
    {
        return [this, answer](const TranslateRequest &request, const TaskContext &context, TranslationDone done) {
            // The lock allows the engine to run the script on another thread than the one that
            // calls count() and release().
            QMutexLocker lock(&m_mutex);
            // The closure keeps its own copies of the request, context and callback, because the
            // references end with this call.
            m_held.append([answer, request, context, done] { answer(request, context, done); });
        };
    }
    // Tests wait for this to reach 1, which tells them that the request has arrived at the engine
    // and is now in flight.
    int count() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_held.size());
    }
    void release()
    {
        // The list is swapped out under the lock and run after it is freed. An answer may lead to
        // a new request, which would come back to the script and block on the same mutex. The swap
        // also leaves the list empty, so a second release() doesn't answer twice.
        QList<std::function<void()>> held;
        {
            QMutexLocker lock(&m_mutex);
            held.swap(m_held);
        }
        for (const auto &answer : held)
            answer();
    }

private:
    // Mutable, so that the const count() can take the lock.
    mutable QMutex m_mutex;
    QList<std::function<void()>> m_held;
};

/// A sink that only records what it was asked to write.
class RecordingSink final : public TranslateEditSink {
public:
    // Reports success but leaves the row as it was, so a test can see that the write went here and
    // nowhere else. An entry reads like "Banana/de=[de] Banana".
    EditResult setCellValue(const FileGroupPtr &, const FileValueSetPtr &row, const QString &column,
                            const QString &text) override
    {
        writes.append(row->key + u'/' + column + u'=' + text);
        return EditResult::applied({});
    }
    // Rows and values belong together by index, so there must be at least as many values as rows.
    EditResult setColumnValues(const FileGroupPtr &, const QList<FileValueSetPtr> &rows, const QString &column,
                               const QStringList &values) override
    {
        for (qsizetype i = 0; i < rows.size(); ++i)
            writes.append(rows[i]->key + u'/' + column + u'=' + values[i]);
        return EditResult::applied({});
    }
    QStringList writes;
};

// Builds the whole path for a test: a private copy of the sample project, a database in a
// temporary home, and settings held in memory. A test calls makeViewModel(), then open() to load a
// group, and reads results from m_subscriber.
class TranslateByScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests write to these files, so they work on a copy and keep the original for
        // comparison.
        m_root = copyFixture(QStringLiteral("editor/Shop"), m_home.path());
        auto db = openAppDatabase(m_home.filePath(QStringLiteral("db/varnolt.sqlite")));
        ASSERT_TRUE(db.has_value());
        m_store = std::make_shared<DatabaseProjectStore>(*db);
        // With a key stored the chat engine counts as ready, so tests that aren't about accounts
        // get past that check.
        m_settings->setChatAPIKey(QStringLiteral("sk-test"));
    }

    // The short default delay keeps tests quick; a test about the delay itself passes a longer
    // one. Without a manager the view model has nothing to translate with.
    std::unique_ptr<LocalizeViewModel> makeViewModel(int saveDelayMs = 50, bool withManager = true)
    {
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = m_store;
        deps.settings = m_editorSettings;
        deps.ui = m_ui;
        deps.fileIO = std::make_shared<FormatsFileIOFactory>();
        deps.notificationCenter = &m_center;
        deps.saveDelayMs = saveDelayMs;
        if (withManager) {
            deps.makeTranslateManager = [this] {
                TranslateManager::Dependencies manager;
                manager.settings = m_settings;
                // Reads m_installed and m_script when an engine is asked for, so a test has to set
                // them before its first translation. An engine already built keeps its script and
                // is changed through setScript().
                manager.engines = [this](TranslateEngine kind) -> std::shared_ptr<TranslationEngine> {
                    if (!m_installed)
                        return nullptr;
                    m_engine = std::make_shared<ScriptedEngine>(kind, m_script);
                    return m_engine;
                };
                manager.notificationCenter = &m_center;
                // Opened panes go to the same log as the results, which lets a test check the
                // order between the two.
                manager.openSettingsPane = [this](const QString &pane) { m_log.append(QStringLiteral("pane ") + pane); };
                return std::make_shared<TranslateManager>(std::move(manager));
            };
        }
        auto vm = std::make_unique<LocalizeViewModel>(std::move(deps));
        // The fixture owns the subscriber, so its results can still be read after the view model
        // is gone. A later makeViewModel() puts a new one in its place, with an empty list.
        m_subscriber = std::make_shared<Subscriber>(vm->eventBus(), m_log);
        vm->eventBus()->add<TranslateResultSubscriber>(m_subscriber);
        return vm;
    }

    // Selects a group by name and waits until its rows are loaded. It gives null when no group has
    // that name, so callers assert on the result.
    FileGroupPtr open(LocalizeViewModel &vm, const QString &name = QStringLiteral("Localizable.strings"))
    {
        // The project is added on the first call; later calls on the same view model just switch
        // groups.
        if (!vm.selectProj.value())
            vm.appendProject(std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                               QStringLiteral("Shop"), LocalizeProjectType::ios,
                                                               m_root + QStringLiteral("/Shop.xcodeproj"), m_root,
                                                               QList<LocalizePath>{}, std::nullopt));
        for (const FileGroupPtr &group : vm.fileGroups(vm.selectProj.value())) {
            if (group->name == name) {
                vm.setSelectGroup(group);
                // Selecting starts the loading, which ends in the event loop, so both the status
                // and the loading flag have to settle before rows can be used.
                EXPECT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }));
                return group;
            }
        }
        return nullptr;
    }

    // Searches the rows the group holds now. After a reload these can be new objects, so a pointer
    // fetched earlier may no longer belong to the group.
    static FileValueSetPtr row(const FileGroupPtr &group, const QString &key)
    {
        for (const FileValueSetPtr &r : group->valueSets) {
            if (r->key == key)
                return r;
        }
        return nullptr;
    }

    QString path(const QString &relative) const { return m_root + QStringLiteral("/App/") + relative; }
    // The untouched original of the file that path() names in the working copy.
    QString fixture(const QString &relative) const
    {
        return QStringLiteral(VARNOLT_FIXTURES "/editor/Shop/App/") + relative;
    }

    /// Logs each result as "code to" (failures) or "ok to" (successes), after the hook's lines.
    class Subscriber final : public TranslateResultSubscriber {
    public:
        Subscriber(std::shared_ptr<EventBus> bus, QStringList &log) : m_bus(std::move(bus)), m_log(log) {}
        std::shared_ptr<EventBus> eventBus() const override { return m_bus; }
        void translateResult(const TranslateResult &result) override
        {
            results.append(result);
            // A failure without a target leaves a blank at the end of its line, which the expected
            // logs have to include.
            m_log.append(result ? QStringLiteral("ok ") + result->to
                                : result.error().error.name() + u' ' + result.error().to);
        }
        QList<TranslateResult> results;

    private:
        std::shared_ptr<EventBus> m_bus;
        QStringList &m_log;
    };

    TempHome m_home;
    QString m_root;
    NotificationCenter m_center;
    std::shared_ptr<DatabaseProjectStore> m_store;
    std::shared_ptr<MemoryEditorSettings> m_editorSettings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    std::shared_ptr<MemoryTranslateSettings> m_settings = std::make_shared<MemoryTranslateSettings>();
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    ScriptedEngine::Script m_script = ScriptedEngine::echo();
    bool m_installed = true;
    // Null until an engine is first asked for, hence the null test wherever a test checks that no
    // request was made.
    std::shared_ptr<ScriptedEngine> m_engine;
    std::shared_ptr<Subscriber> m_subscriber;
    QStringList m_log;
};

} // namespace

TEST_F(TranslateByScopeTest, RefusalsArePostedBeforeTranslateReturnsInTheirOrder)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    const FileValueSetPtr apple = row(group, QStringLiteral("apple"));
    const FileValueSetPtr banana = row(group, QStringLiteral("Banana"));
    const FileValueSetPtr onlyDe = row(group, QStringLiteral("only_de"));
    const QString DE = QStringLiteral("de");
    const QString EN = QStringLiteral("en");

    // The rows fix which refusal wins when several apply. only_de has German but no English: aimed
    // at the source column it is refused for that, and aimed at its filled German cell it is
    // refused for the missing source, not for the value that is there. Scopes for a key or for
    // everything name no target, so their last field is empty.
    const struct {
        const char *name;
        QString source;
        TranslateScope scope;
        Code code;
        QString to;
    } cases[] = {
        // A setting the group lacks resolves to the group's "en": the same refusals as "en".
        {"key, en-US on an en group", QStringLiteral("en-US"), TranslateScope::key(onlyDe, {DE}), Code::invaldSourceLangValue, {}},
        {"column, xx on an en group", QStringLiteral("xx"), TranslateScope::column({}, EN), Code::translateTargetIsSource, EN},
        {"cell, no language", EN, TranslateScope::valueSet(banana, QStringLiteral("zz")), Code::invalidLanguageId, QStringLiteral("zz")},
        {"cell, the source column, its cell empty", EN, TranslateScope::valueSet(onlyDe, EN), Code::translateTargetIsSource, EN},
        {"cell filled, source empty", EN, TranslateScope::valueSet(onlyDe, DE), Code::invaldSourceLangValue, DE},
        {"cell filled", EN, TranslateScope::valueSet(apple, DE), Code::translateValueExist, DE},
        {"key, source empty", EN, TranslateScope::key(onlyDe, {DE}), Code::invaldSourceLangValue, {}},
        {"key, only the source", EN, TranslateScope::key(banana, {EN}), Code::translateTargetLanguageIsEmpty, {}},
        {"key, no columns", EN, TranslateScope::key(banana, {}), Code::translateTargetLanguageIsEmpty, {}},
        {"key, all filled or no language", EN, TranslateScope::key(apple, {DE, QStringLiteral("zz")}), Code::translateAllTargetHasTranslated, {}},
        {"column, no language", EN, TranslateScope::column({banana}, QStringLiteral("zz")), Code::invalidLanguageId, QStringLiteral("zz")},
        {"column, the source", EN, TranslateScope::column({}, EN), Code::translateTargetIsSource, EN},
        {"column, no rows", EN, TranslateScope::column({}, DE), Code::translateValueExist, DE},
        {"column, no source values", EN, TranslateScope::column({onlyDe}, DE), Code::invaldSourceLangValue, DE},
        {"all, empty", EN, TranslateScope::all({}), Code::translateAllTargetHasTranslated, {}},
        {"all, no source values", EN, TranslateScope::all({{DE, {onlyDe}}}), Code::translateAllTargetHasTranslated, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_editorSettings->setLocalizeSourceLang(c.source);
        // Emptied for each row, so the count below covers this one call.
        m_subscriber->results.clear();
        translate(*vm, c.scope);
        // The event loop hasn't run since translate(), so a result here was posted before that
        // call returned.
        ASSERT_EQ(m_subscriber->results.size(), 1);
        const TranslateError &failure = m_subscriber->results.first().error();
        EXPECT_EQ(failure.error, TranslateErrorCode(c.code)) << failure.error.name().toStdString();
        EXPECT_EQ(failure.to, c.to);
        EXPECT_EQ(failure.scope, c.scope);
        // These refusals ask for a toast but not for tips, unlike the language refusals made at
        // submission.
        EXPECT_TRUE(failure.shouldToast);
        EXPECT_FALSE(failure.shouldTips);
    }
    EXPECT_FALSE(m_engine && !m_engine->requests().isEmpty());
    auto *manager = translationManager(*vm);
    ASSERT_TRUE(manager);
    // A refused scope must not leave a count behind, or progress would show work that doesn't
    // exist.
    EXPECT_EQ(manager->translateTotal.value(), 0);

    // Without a selected group.
    vm->setSelectGroup(nullptr);
    m_subscriber->results.clear();
    translate(*vm, TranslateScope::column({banana}, DE));
    ASSERT_EQ(m_subscriber->results.size(), 1);
    // With no group there is nothing to judge the scope by, so the code is none, yet the column's
    // target is still passed on.
    EXPECT_EQ(m_subscriber->results.first().error().error, TranslateErrorCode(Code::none));
    EXPECT_EQ(m_subscriber->results.first().error().to, DE);
}

TEST_F(TranslateByScopeTest, ReadinessAsksTheChosenEngineAndOpensTheAccountPaneFirst)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    const FileValueSetPtr banana = row(group, QStringLiteral("Banana"));
    const QString configure = UIText::text(u"translate_config_api_key");
    // Most rows set the other engines' accounts the opposite way, so that the chosen engine's own
    // account has to decide. A missing key and an empty one are refused alike, and a name that is
    // no engine is treated as the chat engine.
    const struct {
        QString engine;
        std::optional<QString> key;
        bool cloud;
        bool baidu;
        std::optional<TranslateErrorCode> refusal;
    } cases[] = {
        {QStringLiteral("chatGPT"), std::nullopt, true, true, Code::openAiKeyIsEmpty},
        {QStringLiteral("chatGPT"), QString(), true, true, Code::openAiKeyIsEmpty},
        {QStringLiteral("something else"), std::nullopt, true, true, Code::openAiKeyIsEmpty},
        {QStringLiteral("chatGPT"), QStringLiteral("sk"), false, false, std::nullopt},
        {QStringLiteral("google"), QStringLiteral("sk"), false, true, TranslateErrorCode::fail(configure)},
        {QStringLiteral("google"), std::nullopt, true, false, std::nullopt},
        {QStringLiteral("baidu"), QStringLiteral("sk"), true, false, TranslateErrorCode::fail(configure)},
        {QStringLiteral("baidu"), std::nullopt, false, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.engine + u' ' + c.key.value_or(QStringLiteral("<none>"))).toStdString());
        m_settings->setTranslateEngine(c.engine);
        m_settings->setChatAPIKey(c.key);
        m_settings->setCloudCredentials(c.cloud);
        m_settings->setBaiduCredentials(c.baidu);
        m_log.clear();
        // This check opens the settings pane by itself when it refuses, besides returning the
        // error.
        const auto ready = checkTranslateReady(*vm, TranslateScope::valueSet(banana, QStringLiteral("de")));
        if (!c.refusal) {
            EXPECT_TRUE(ready.has_value());
            // When the engine is ready, no pane opens and nothing is posted.
            EXPECT_TRUE(m_log.isEmpty());
            continue;
        }
        ASSERT_FALSE(ready.has_value());
        EXPECT_EQ(ready.error().error, *c.refusal);
        translate(*vm, TranslateScope::valueSet(banana, QStringLiteral("de")));
        // The pane opens before the refusal is posted; the refusal names no target.
        // The pane opens at the chosen engine's account.
        const QString pane = QStringLiteral("pane ") + settingsPane(translateEngineFromSetting(c.engine));
        // The pane shows up twice because the check ran twice, once called directly and once
        // inside translate(). The refusal follows with a blank where its target would be.
        EXPECT_EQ(m_log, (QStringList{pane, pane, c.refusal->name() + u' '}));
    }
    EXPECT_FALSE(m_engine && !m_engine->requests().isEmpty());

    // No engine installed, or no manager at all: nothing to translate with.
    m_installed = false;
    // The last row left an engine chosen whose account is set, so the missing engine is the one
    // reason left to refuse.
    auto bare = makeViewModel();
    auto withoutManager = makeViewModel(50, false);
    for (LocalizeViewModel *model : {bare.get(), withoutManager.get()}) {
        const auto ready = checkTranslateReady(*model, TranslateScope::all({}));
        ASSERT_FALSE(ready.has_value());
        EXPECT_EQ(ready.error().error, TranslateErrorCode(Code::noTranslateEngine));
    }
}

TEST_F(TranslateByScopeTest, BuildersSendWhatNeedsTranslating)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    const FileValueSetPtr apple = row(group, QStringLiteral("apple"));
    const FileValueSetPtr banana = row(group, QStringLiteral("Banana"));
    const FileValueSetPtr onlyDe = row(group, QStringLiteral("only_de"));
    // Set on the row directly and not through the view model, so this edit itself schedules no
    // save.
    banana->setValue(QStringLiteral("Banane"), fr); // French filled in memory

    // Key: French filled, "zz" names no language: one request, to German, without a word.
    translate(*vm, TranslateScope::key(banana, {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("zz")}));
    // The skipped columns cause no message of their own, and the answer can't be here before the
    // event loop runs.
    EXPECT_TRUE(m_subscriber->results.isEmpty());
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 1; }));
    ASSERT_EQ(m_engine->requests().size(), 1);
    EXPECT_EQ(m_engine->requests()[0].to, QStringLiteral("de"));
    EXPECT_EQ(m_engine->requests()[0].from, QStringLiteral("en"));
    EXPECT_EQ(m_engine->requests()[0].fileType, FileType::strings);
    EXPECT_EQ(m_engine->requests()[0].contents, (QList<TranslateContent>{{QString(), QStringLiteral("Banana")}}));
    // The echo script answers with the target in brackets before the source text, so a cell shows
    // which request filled it.
    EXPECT_EQ(cell(banana, de), QStringLiteral("[de] Banana"));

    // Column: the row without a source value is left out.
    translate(*vm, TranslateScope::column({apple, onlyDe, row(group, QStringLiteral("checkout"))}, QStringLiteral("fr")));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 2; }));
    const TranslateRequest column = m_engine->requests()[1];
    // The scope in the request holds just the rows that were sent, so the answer's translations
    // line up with them by index.
    EXPECT_EQ(column.scope.asColumn()->valueSets, (QList<FileValueSetPtr>{apple, row(group, QStringLiteral("checkout"))}));
    EXPECT_EQ(column.contents, (QList<TranslateContent>{{QString(), QStringLiteral("Apple")},
                                                         {QStringLiteral("Checkout button"), QStringLiteral("Check out")}}));

    // All: "de" has no source values and is dropped; "fr" has two rows.
    translate(*vm, TranslateScope::all({{QStringLiteral("fr"), {apple, banana}}, {QStringLiteral("de"), {onlyDe}}}));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 3; }));
    const TranslateRequest all = m_engine->requests()[2];
    EXPECT_EQ(all.to, QStringLiteral("fr"));
    // Both rows are sent although Banana already has a French value; that value is protected
    // later, when the answer is written.
    EXPECT_EQ(all.contents.size(), 2);
    EXPECT_EQ(all.scope.asAll()->keyValueSets.keys(), QStringList{QStringLiteral("fr")});
    EXPECT_EQ(cell(apple, fr), QStringLiteral("[fr] Apple"));
    EXPECT_EQ(cell(banana, fr), QStringLiteral("Banane")); // filled before: kept
}

TEST_F(TranslateByScopeTest, SubmissionRefusesLanguagesTheEngineCannotServeAndCleansSources)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    auto *manager = translationManager(*vm);
    const FileValueSetPtr banana = row(group, QStringLiteral("Banana"));
    const QString ptBR = QStringLiteral("pt-BR");

    // Google with its account set passes the readiness check, so the refusals below come from the
    // language alone.
    m_settings->setTranslateEngine(QStringLiteral("google"));
    m_settings->setCloudCredentials(true);
    translate(*vm, TranslateScope::column({banana}, ptBR));
    translate(*vm, TranslateScope::all({{ptBR, {banana}}}));
    // Both refusals are there without running the event loop, so no engine was waited for.
    ASSERT_EQ(m_subscriber->results.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const TranslateError &failure = m_subscriber->results[i].error();
        EXPECT_EQ(failure.error, TranslateErrorCode(Code::unsupportedLanguage));
        EXPECT_EQ(failure.to, ptBR);
        EXPECT_EQ(failure.shouldToast, i == 0); // column toasts, all does not
        // An unsupported language asks for tips, and does so for both scopes.
        EXPECT_TRUE(failure.shouldTips);
    }
    // Neither attempt may count as a started translation.
    EXPECT_EQ(manager->translateTotal.value(), 0);

    // The chat engine, also for a name that is no engine: an unsupported target, then an
    // unsupported source.
    m_settings->setTranslateEngine(QStringLiteral("deepl"));
    m_subscriber->results.clear();
    translate(*vm, TranslateScope::valueSet(banana, QStringLiteral("en-US")));
    ASSERT_EQ(m_subscriber->results.size(), 1);
    EXPECT_EQ(m_subscriber->results[0].error().error, TranslateErrorCode(Code::unsupportedLanguage));

    // Escaped quotes reach the engine plain in a strings group, untouched in a catalog.
    m_editorSettings->setLocalizeSourceLang(QStringLiteral("en"));
    m_subscriber->results.clear();
    // The raw literal puts real backslashes into the cell: two before quotes and one in a \n
    // escape.
    banana->setValue(QStringLiteral(R"(say \"hi\"\n)"), en);
    translate(*vm, TranslateScope::valueSet(banana, QStringLiteral("de")));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 1; }));
    // The quotes lose their backslashes while \n stays, so the engine sees plain quotes but keeps
    // the line break mark.
    EXPECT_EQ(m_engine->requests().last().contents.first().content, QStringLiteral(R"(say "hi"\n)"));
    // On the way back the quotes are escaped again, so the text fits a strings file as it stands.
    EXPECT_EQ(m_subscriber->results.first()->translations.first(), QStringLiteral(R"([de] say \"hi\"\n)"));

    const FileGroupPtr catalog = open(*vm, QStringLiteral("Catalog.xcstrings"));
    ASSERT_TRUE(catalog);
    const FileValueSetPtr greeting = row(catalog, QStringLiteral("greeting"));
    ASSERT_TRUE(greeting);
    // In a catalog a backslash before a quote is part of the text itself, so removing it would
    // change what the user wrote.
    greeting->setValue(QStringLiteral(R"(say \"hi\")"), en);
    translate(*vm, TranslateScope::valueSet(greeting, QStringLiteral("fr")));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 2; }));
    EXPECT_EQ(m_engine->requests().last().contents.first().content, QStringLiteral(R"(say \"hi\")"));
    EXPECT_EQ(m_engine->requests().last().fileType, FileType::xcstrings);
}

TEST_F(TranslateByScopeTest, ACellResultReachesItsFileOneSecondLaterAndNothingElseChanges)
{
    // A full second of delay leaves time to see the new cell value in memory while the file is
    // still the old one.
    auto vm = makeViewModel(1000);
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    QElapsedTimer clock;
    // Started before the request, so the time measured covers the save delay in full.
    clock.start();
    translate(*vm, TranslateScope::valueSet(row(group, QStringLiteral("Banana")), QStringLiteral("de")));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 1; }));
    ASSERT_TRUE(m_subscriber->results.first().has_value());
    EXPECT_EQ(cell(row(group, QStringLiteral("Banana")), de), QStringLiteral("[de] Banana"));
    const QByteArray before = readAll(path(QStringLiteral("de.lproj/Localizable.strings")));
    // The result has arrived and the cell is filled, but the file must still equal the original.
    EXPECT_EQ(before, readAll(fixture(QStringLiteral("de.lproj/Localizable.strings"))));

    // 5000 is the longest the test will wait, not the delay it expects.
    ASSERT_TRUE(runUntil([&] { return !vm->hasPendingSaves(); }, 5000));
    // The bound lies 100 ms under the delay, as a timer may fire a little early.
    EXPECT_GE(clock.elapsed(), 900);
    // One line is added at the end and every byte before it stays, so a save keeps the layout of
    // the file.
    EXPECT_EQ(readAll(path(QStringLiteral("de.lproj/Localizable.strings"))),
              readAll(fixture(QStringLiteral("de.lproj/Localizable.strings"))) + "\"Banana\" = \"[de] Banana\";\n");
    // The other languages, the other table and the catalog must come through the save byte for
    // byte.
    for (const char *same : {"en.lproj/Localizable.strings", "en.lproj/Errors.strings", "de.lproj/Errors.strings",
                             "Catalog.xcstrings"})
        EXPECT_EQ(readAll(path(QString::fromLatin1(same))), readAll(fixture(QString::fromLatin1(same)))) << same;
    EXPECT_TRUE(m_ui->shownErrors().isEmpty());
}

TEST_F(TranslateByScopeTest, AnInstalledSinkGetsTheWritesInstead)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    auto sink = std::make_shared<RecordingSink>();
    // The manager must not keep the sink alive: the test holds it and drops it below to see the
    // default writes return.
    translationManager(*vm)->installEditSink(sink);
    // Banana is the one row of this group without German, so a single write is expected.
    translate(*vm, TranslateScope::column(group->untranslatedValueSets(de), QStringLiteral("de")));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 1; }));
    EXPECT_EQ(sink->writes, QStringList{QStringLiteral("Banana/de=[de] Banana")});
    // The write went to the sink alone, so the row has no value and no save is waiting.
    EXPECT_EQ(cell(row(group, QStringLiteral("Banana")), de), QString());
    EXPECT_FALSE(vm->hasPendingSaves());

    // Once the table's sink is gone, the view model's edits take over again.
    sink.reset();
    // Banana still counts as untranslated, because the recording sink changed no row.
    translate(*vm, TranslateScope::column(group->untranslatedValueSets(de), QStringLiteral("de")));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 2; }));
    EXPECT_EQ(cell(row(group, QStringLiteral("Banana")), de), QStringLiteral("[de] Banana"));
}

TEST_F(TranslateByScopeTest, AnswersThatDoNotFitTheirScopeWriteNothing)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    const FileValueSetPtr banana = row(group, QStringLiteral("Banana"));
    const QString DE = QStringLiteral("de");
    // Makes sure the French cell is empty at the start, so the later check can tell whether
    // anything was written.
    banana->setValue(QString(), fr);
    const FileValueSetPtr checkout = row(group, QStringLiteral("checkout"));

    // A column of two rows answered with one translation.
    m_script = ScriptedEngine::fixed({QStringLiteral("eins")});
    translate(*vm, TranslateScope::column({banana, checkout}, QStringLiteral("fr")));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 1; }));
    const TranslateError mismatch = m_subscriber->results[0].error();
    EXPECT_EQ(mismatch.error, TranslateErrorCode(Code::translationsNotEqualOrigin));
    EXPECT_EQ(mismatch.to, QStringLiteral("fr"));
    // With two rows and one translation nobody can say which row it belongs to, so not even the
    // first row is filled.
    EXPECT_EQ(cell(banana, fr), QString());
    EXPECT_EQ(cell(checkout, fr), QString());

    // A cell answered with nothing.
    m_engine->setScript(ScriptedEngine::fixed({}));
    translate(*vm, TranslateScope::valueSet(banana, DE));
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 2; }));
    const TranslateError empty = m_subscriber->results[1].error();
    // An empty answer to a cell has an error code of its own, different from the count mismatch of
    // a column.
    EXPECT_EQ(empty.error, TranslateErrorCode(Code::translateErr));
    EXPECT_EQ(empty.scope, TranslateScope::valueSet(banana, DE));
    EXPECT_TRUE(empty.shouldToast);
    EXPECT_EQ(cell(banana, de), QString());

    // A column with neither rows nor translations.
    TranslateResponse none;
    none.scope = TranslateScope::column({}, DE);
    none.to = DE;
    none.group = group;
    // Posted by hand, because translate() refuses a column without rows before any engine could
    // answer it.
    postTranslateResult(*vm, none);
    ASSERT_EQ(m_subscriber->results.size(), 3);
    EXPECT_EQ(m_subscriber->results[2].error().error, TranslateErrorCode(Code::translationResponseEmpty));
    EXPECT_FALSE(vm->hasPendingSaves());
}

TEST_F(TranslateByScopeTest, ResultsArrivingLaterRespectWhatHappenedMeanwhile)
{
    // Declared before the view model, so it is still there when the view model and its engine go
    // away.
    HeldAnswers held;
    m_script = held.script();
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    const QString DE = QStringLiteral("de");

    // A cell typed while its translation runs is kept.
    translate(*vm, TranslateScope::valueSet(row(group, QStringLiteral("Banana")), DE));
    ASSERT_TRUE(runUntil([&] { return held.count() == 1; }));
    // The edit lands while the answer is held back, so the cell is no longer empty when the
    // translation comes in.
    vm->setValue(QStringLiteral("Getippt"), row(group, QStringLiteral("Banana")), DE);
    held.release();
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 1; }));
    // The run itself counts as a success; the typed text just wins over the translation.
    EXPECT_TRUE(m_subscriber->results[0].has_value());
    EXPECT_EQ(cell(row(group, QStringLiteral("Banana")), de), QStringLiteral("Getippt"));
    // Lets the typed value reach its file, so its save can't mix with the next part.
    ASSERT_TRUE(runUntil([&] { return !vm->hasPendingSaves(); }));

    // A group no longer selected still gets its file written.
    const FileValueSetPtr onlyDe = row(group, QStringLiteral("only_de"));
    m_subscriber->results.clear();
    // only_de has a German value and no English one, so German becomes the source and English the
    // target.
    m_editorSettings->setLocalizeSourceLang(DE);
    translate(*vm, TranslateScope::valueSet(onlyDe, QStringLiteral("en")));
    ASSERT_TRUE(runUntil([&] { return held.count() == 1; }));
    // Another group is selected while the answer is still held, so the result has to find its own
    // group and not the current one.
    ASSERT_TRUE(open(*vm, QStringLiteral("Errors.strings")));
    held.release();
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 1; }));
    ASSERT_TRUE(runUntil([&] { return !vm->hasPendingSaves(); }));
    EXPECT_THAT(readAll(path(QStringLiteral("en.lproj/Localizable.strings"))).toStdString(),
                ::testing::HasSubstr("\"only_de\" = \"[en] Nur Deutsch\";"));

    // Rows a reload replaced are skipped.
    const FileGroupPtr reopened = open(*vm);
    m_editorSettings->setLocalizeSourceLang(QStringLiteral("en"));
    const FileValueSetPtr stale = row(reopened, QStringLiteral("cart_title"));
    // Emptied in memory so that the request is accepted; the file still holds the German text.
    stale->setValue(QString(), de);
    translate(*vm, TranslateScope::valueSet(stale, DE));
    ASSERT_TRUE(runUntil([&] { return held.count() == 1; }));
    bool reloaded = false;
    // The forced reload reads the file again and gives the group new rows while the answer is
    // still out.
    vm->loadValueSets(reopened, true, [&] { reloaded = true; });
    ASSERT_TRUE(runUntil([&] { return reloaded; }));
    held.release();
    ASSERT_TRUE(runUntil([&] { return m_subscriber->results.size() == 2; }));
    // The new row shows the text from the file, so the late answer didn't overwrite it.
    EXPECT_EQ(cell(row(reopened, QStringLiteral("cart_title")), de), QStringLiteral("Warenkorb"));
    // The old row isn't filled either: the answer is dropped and not written to an object the
    // group no longer holds.
    EXPECT_EQ(cell(stale, de), QString());
}

TEST_F(TranslateByScopeTest, DestroyingTheViewModelMidRunPostsNothing)
{
    HeldAnswers held;
    m_script = held.script();
    auto vm = makeViewModel();
    const FileGroupPtr group = open(*vm);
    ASSERT_TRUE(group);
    translate(*vm, TranslateScope::column(group->untranslatedValueSets(de), QStringLiteral("de")));
    // The request must be at the engine before the view model goes away, or nothing would be in
    // flight to test.
    ASSERT_TRUE(runUntil([&] { return held.count() == 1; }));
    vm.reset();
    // The answer now arrives after its view model is gone, so the callback must cope without it.
    held.release();
    // The absence of an event can't be waited for, so the loop runs for a fixed time, well beyond
    // the 50 ms save delay, in which a stray result or save would show.
    runFor(200);
    EXPECT_TRUE(m_subscriber->results.isEmpty());
    EXPECT_EQ(readAll(path(QStringLiteral("de.lproj/Localizable.strings"))),
              readAll(fixture(QStringLiteral("de.lproj/Localizable.strings"))));
}
