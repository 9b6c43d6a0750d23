// Translates one language column of real projects with an echo engine and checks with git that
// only the cells that were empty changed on disk. Needs VARNOLT_CORPUS; skipped without it.

#include "translation/translatebyscope.h"

#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "support/corpus.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "translation/translatemanager.h"
#include "translationtestsupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;
using ::testing::HasSubstr;

namespace {

// Runs a real project through the view model on a copy. open() has to come before
// translateColumn(), which uses the view model and the subscriber created there. The corpus
// original is only read and the copy takes the writes, so a diff of the two shows what was saved.
class CorpusTranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so open() is not reached with a null
        // store.
        if (corpusPath().isEmpty())
            GTEST_SKIP() << "VARNOLT_CORPUS is not set";
        auto db = openAppDatabase(m_home.filePath(QStringLiteral("varnolt.sqlite")));
        ASSERT_TRUE(db.has_value());
        m_store = std::make_shared<DatabaseProjectStore>(*db);
    }

    // Copies the project, builds a new view model over the copy and loads the group whose name and
    // parent both match. Returns null when no group matches, so callers assert on the result; a
    // load that times out is recorded as a failure, but the group is still returned.
    FileGroupPtr open(const QString &project, const QString &xcodeproj, const QString &parentName, const QString &name)
    {
        m_original = corpusPath() + QStringLiteral("/xcode/") + project;
        m_copy = m_home.filePath(project);
        copyTree(m_original, m_copy);
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = m_store;
        deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
        deps.ui = m_ui;
        deps.fileIO = std::make_shared<FormatsFileIOFactory>();
        deps.makeTranslateManager = [] {
            TranslateManager::Dependencies manager;
            auto settings = std::make_shared<MemoryTranslateSettings>();
            settings->setChatAPIKey(QStringLiteral("sk-test"));
            manager.settings = settings;
            auto engine = std::make_shared<ScriptedEngine>();
            // Whichever engine kind is asked for, the one scripted engine answers, echoing the
            // source text behind a prefix such as "[cs] ".
            manager.engines = [engine](TranslateEngine) { return engine; };
            return std::make_shared<TranslateManager>(std::move(manager));
        };
        m_vm = std::make_unique<LocalizeViewModel>(std::move(deps));
        m_subscriber = std::make_shared<RecordingSubscriber>(m_vm->eventBus());
        // Subscribed before any translation starts, because translateColumn() waits for an exact
        // number of recorded results.
        m_vm->eventBus()->add<TranslateResultSubscriber>(m_subscriber);
        m_vm->appendProject(std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces), project,
                                                              LocalizeProjectType::ios, m_copy + u'/' + xcodeproj, m_copy,
                                                              QList<LocalizePath>{}, std::nullopt));
        for (const FileGroupPtr &group : m_vm->fileGroups(m_vm->selectProj.value())) {
            if (group->name == name && group->parentName == parentName) {
                m_vm->setSelectGroup(group);
                // Both the group and the view model must report that loading has ended before rows
                // are read. Real projects can be large, hence the limit of a minute.
                EXPECT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); },
                                     60000));
                return group;
            }
        }
        return nullptr;
    }

    /// Translates the column as its header button does; returns how many cells had a source.
    int translateColumn(const FileGroupPtr &group, Language language)
    {
        // Taken before the translation starts, since the same list is both the scope and the base
        // of the returned count.
        const QList<FileValueSetPtr> untranslated = group->untranslatedValueSets(language);
        int withSource = 0;
        for (const FileValueSetPtr &row : untranslated) {
            const FileLineValuePtr source = valueFor(row->values, Language::english());
            // A row whose English value is missing or empty stays in the scope but adds 0. Three
            // rows with the sources "Save", "" and none would give 1.
            withSource += source && !source->value.isEmpty() ? 1 : 0;
        }
        translate(*m_vm, TranslateScope::column(untranslated, language.code()));
        // The batch total is read once translate() has returned, and one result per batch is
        // expected, whether it is a success or a failure.
        const int batches = translationManager(*m_vm)->translateTotal.value();
        EXPECT_TRUE(runUntil([&] { return m_subscriber->results.size() == batches; }, 30000));
        EXPECT_TRUE(m_subscriber->failures().isEmpty());
        // Edits may still be waiting to be saved, and the callers diff the files on disk right
        // after this method returns.
        EXPECT_TRUE(m_vm->flushPendingSavesBlocking());
        EXPECT_TRUE(m_ui->shownErrors().isEmpty());
        return withSource;
    }

    // Declared first and so destroyed last, after the store and the view model that work on files
    // inside it.
    TempHome m_home;
    std::shared_ptr<DatabaseProjectStore> m_store;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    std::unique_ptr<LocalizeViewModel> m_vm;
    std::shared_ptr<RecordingSubscriber> m_subscriber;
    QString m_original;
    QString m_copy;
};

} // namespace

TEST_F(CorpusTranslateTest, ElementXCzechColumnFillsItsMissingAndEmptyEntryInPlace)
{
    const FileGroupPtr group = open(QStringLiteral("element-hq__element-x-ios"), QStringLiteral("ElementX.xcodeproj"),
                                    QStringLiteral("ElementX"), QStringLiteral("Localizable.strings"));
    ASSERT_TRUE(group);
    // One cell is present with an empty text and the other is absent from the Czech file; both
    // count. In the diff they become one removed line and two added ones.
    EXPECT_EQ(translateColumn(group, Language::czech()), 2);

    const TreeDiff diff = gitDiff(m_original, m_copy);
    ASSERT_EQ(diff.changedFiles.size(), 1) << diff.changedFiles.join(u' ').toStdString();
    EXPECT_THAT(diff.changedFiles.first().toStdString(), HasSubstr("cs.lproj/Localizable.strings"));
    // The empty entry is filled where it stands; the missing one is added.
    ASSERT_EQ(diff.removedLines, QStringList{QStringLiteral(R"("leave_room_alert_select_new_owner_title" = "";)")});
    ASSERT_EQ(diff.addedLines.size(), 2) << diff.addedLines.join(u'\n').toStdString();
    EXPECT_EQ(diff.addedLines[0], QStringLiteral(R"("leave_room_alert_select_new_owner_title" = "[cs] Transfer ownership";)"));
    EXPECT_THAT(diff.addedLines[1].toStdString(), HasSubstr("\"screen_link_new_device_desktop_warning\" = \"[cs] "));
}

TEST_F(CorpusTranslateTest, IceCubesJapaneseColumnChangesOnlyTheEmptyCells)
{
    const FileGroupPtr group = open(QStringLiteral("Dimillian__IceCubesApp"), QStringLiteral("IceCubesApp.xcodeproj"),
                                    QStringLiteral("IceCubesApp/Resources/Localization"),
                                    QStringLiteral("Localizable.xcstrings"));
    ASSERT_TRUE(group);
    const int filled = translateColumn(group, Language::japanese());
    // With no cell filled, the value checks below would have nothing to compare.
    ASSERT_GT(filled, 0);

    const TreeDiff diff = gitDiff(m_original, m_copy);
    ASSERT_EQ(diff.changedFiles.size(), 1) << diff.changedFiles.join(u' ').toStdString();
    EXPECT_THAT(diff.changedFiles.first().toStdString(), HasSubstr("Localizable.xcstrings"));
    int values = 0;
    for (const QString &line : diff.addedLines) {
        // A string catalog keeps each text on a "value" line of its own, so counting these lines
        // counts the cells. Other added lines are structure around a new entry and are let
        // through.
        if (line.contains(QStringLiteral("\"value\""))) {
            EXPECT_THAT(line.toStdString(), HasSubstr("[ja] "));
            ++values;
        }
    }
    // More value lines than filled cells would mean that other cells were written too, fewer that
    // a translation was lost.
    EXPECT_EQ(values, filled);
    // Rewriting an existing text would show up as a removed value line beside the added one.
    for (const QString &line : diff.removedLines)
        EXPECT_THAT(line.toStdString(), ::testing::Not(HasSubstr("\"value\"")));
}
