// Edits real projects through the editor state and checks with git that only the edited entry
// changed on disk. Needs VARNOLT_CORPUS; skipped without it.

#include "editor/localizeviewmodel.h"

#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "support/corpus.h"
#include "support/eventloop.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;
using ::testing::HasSubstr;

namespace {

QString corpus()
{
    return corpusPath();
}

class CorpusEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (corpus().isEmpty())
            GTEST_SKIP() << "VARNOLT_CORPUS is not set";
        auto db = openAppDatabase(m_home.filePath(QStringLiteral("varnolt.sqlite")));
        ASSERT_TRUE(db.has_value());
        m_store = std::make_shared<DatabaseProjectStore>(*db);
        m_ui = std::make_shared<RecordingUiKitServices>();
    }

    /// Copies a corpus project, adds it to a new editor state and opens the named group.
    FileGroupPtr open(const QString &project, const QString &xcodeproj, const QString &parentName,
                      const QString &groupName)
    {
        m_original = corpus() + QStringLiteral("/xcode/") + project;
        m_copy = m_home.filePath(project);
        copyTree(m_original, m_copy);
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = m_store;
        deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
        deps.ui = m_ui;
        deps.fileIO = std::make_shared<FormatsFileIOFactory>();
        deps.saveDelayMs = m_saveDelayMs;
        m_vm = std::make_unique<LocalizeViewModel>(std::move(deps));
        m_vm->appendProject(std::make_shared<LocalizeProject>(
            QUuid::createUuid().toString(QUuid::WithoutBraces), project, LocalizeProjectType::ios,
            m_copy + u'/' + xcodeproj, m_copy, QList<LocalizePath>{}, std::nullopt));
        FileGroupPtr group;
        for (const FileGroupPtr &candidate : m_vm->selectProj.value()->fileGroups()) {
            if (candidate->name == groupName && candidate->parentName == parentName)
                group = candidate;
        }
        if (!group)
            return nullptr;
        m_vm->setSelectGroup(group);
        EXPECT_TRUE(runUntil([&] { return group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); },
                             60000));
        return group;
    }

    /// The first row with a non-empty value in `language` whose key passes `accept`.
    FileValueSetPtr firstRowWithValue(const FileGroupPtr &group, Language language,
                                      const std::function<bool(const FileValueSet &)> &accept)
    {
        for (const FileValueSetPtr &row : group->valueSets) {
            const auto value = valueFor(row->values, language);
            if (value && !value->value.isEmpty() && accept(*row))
                return row;
        }
        return nullptr;
    }

    TempHome m_home;
    std::shared_ptr<DatabaseProjectStore> m_store;
    std::shared_ptr<RecordingUiKitServices> m_ui;
    std::unique_ptr<LocalizeViewModel> m_vm;
    QString m_original;
    QString m_copy;
    int m_saveDelayMs = 1000;
};

TEST_F(CorpusEditTest, OneStringsCellOfElementXChangesOnlyItsLine)
{
    const FileGroupPtr group = open(QStringLiteral("element-hq__element-x-ios"), QStringLiteral("ElementX.xcodeproj"),
                                    QStringLiteral("ElementX"), QStringLiteral("Localizable.strings"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->files.size(), 40);
    EXPECT_EQ(m_vm->supportLangs.value().size(), 40);
    ASSERT_GT(group->valueSets.size(), 1000);

    const Language french = Language::french();
    const FileValueSetPtr row = firstRowWithValue(group, french, [](const FileValueSet &r) {
        return !r.key.contains(u'\\') && r.key.startsWith(QStringLiteral("action_"));
    });
    ASSERT_TRUE(row);
    const QString old = valueFor(row->values, french)->value;
    EXPECT_EQ(m_vm->setValue(QStringLiteral("Valeur modifiée"), row, french.code()).previousText(), old);
    m_vm->flushPendingSavesBlocking();
    ASSERT_TRUE(m_ui->shownErrors().isEmpty()) << m_ui->shownErrors().first()->message().toStdString();

    const TreeDiff diff = gitDiff(m_original, m_copy);
    ASSERT_EQ(diff.changedFiles.size(), 1) << diff.changedFiles.join(u' ').toStdString();
    EXPECT_THAT(diff.changedFiles.first().toStdString(), HasSubstr("fr.lproj/Localizable.strings"));
    ASSERT_EQ(diff.removedLines.size(), 1);
    ASSERT_EQ(diff.addedLines.size(), 1);
    EXPECT_THAT(diff.removedLines.first().toStdString(), HasSubstr((u'"' + row->key + u'"').toStdString()));
    EXPECT_EQ(diff.addedLines.first(), QString(diff.removedLines.first()).replace(old, QStringLiteral("Valeur modifiée")));
}

// Saves of one cell after another, each as the editor makes it (the lines the save before took,
// with the values changed since), more of them than a save keeps apart from its parse, some
// made while the write before still runs, some taking a value back to what it was: the file
// ends up with every edit and no other change.
TEST_F(CorpusEditTest, ManySavesOfStringsCellsKeepEveryEditAndNothingElse)
{
    m_saveDelayMs = 0;
    const FileGroupPtr group = open(QStringLiteral("element-hq__element-x-ios"), QStringLiteral("ElementX.xcodeproj"),
                                    QStringLiteral("ElementX"), QStringLiteral("Localizable.strings"));
    ASSERT_TRUE(group);
    const Language french = Language::french();
    QList<FileValueSetPtr> rows;
    for (const FileValueSetPtr &row : group->valueSets) {
        const auto value = valueFor(row->values, french);
        if (value && !value->value.isEmpty() && !row->key.contains(u'\\') && rows.size() < 300)
            rows.append(row);
    }
    ASSERT_EQ(rows.size(), 300);
    QHash<QString, QString> original;
    for (const FileValueSetPtr &row : rows)
        original.insert(row->key, valueFor(row->values, french)->value);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Every third edit takes the row edited before back to the text it was read with.
        if (i % 3 == 2)
            m_vm->setValue(original.value(rows[i - 1]->key), rows[i - 1], french.code());
        else
            m_vm->setValue(QStringLiteral("Valeur modifi\u00e9e %1").arg(i), rows[i], french.code());
        if (i % 10 == 0) {
            // The save starts on the next turn of the loop; the next edit comes while it writes.
            QCoreApplication::processEvents();
            continue;
        }
        m_vm->flushPendingSavesBlocking();
    }
    m_vm->flushPendingSavesBlocking();
    ASSERT_TRUE(m_ui->shownErrors().isEmpty()) << m_ui->shownErrors().first()->message().toStdString();

    // A fresh read of the file gives what the rows hold.
    const FilePtr file = group->file(french);
    ASSERT_TRUE(file);
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    QHash<QString, QString> read;
    for (const FileLineValueHolder &line : reader->read(*file, nullptr).lines)
        read.insert(line.key, line.value);
    for (const FileValueSetPtr &row : group->valueSets) {
        if (const auto value = valueFor(row->values, french); value && !value->value.isEmpty()) {
            EXPECT_EQ(read.value(row->key), value->value) << row->key.toStdString();
        }
    }
    // One changed line an edited row, nothing else.
    const TreeDiff diff = gitDiff(m_original, m_copy);
    ASSERT_EQ(diff.changedFiles.size(), 1) << diff.changedFiles.join(u' ').toStdString();
    EXPECT_EQ(diff.removedLines.size(), 100);
    EXPECT_EQ(diff.addedLines.size(), 100);
    for (const QString &line : diff.addedLines)
        EXPECT_THAT(line.toStdString(), HasSubstr("Valeur modifi\xc3\xa9" "e "));
}

TEST_F(CorpusEditTest, OneCatalogCellOfIceCubesChangesOnlyItsEntry)
{
    const FileGroupPtr group = open(QStringLiteral("Dimillian__IceCubesApp"), QStringLiteral("IceCubesApp.xcodeproj"),
                                    QStringLiteral("IceCubesApp/Resources/Localization"),
                                    QStringLiteral("Localizable.xcstrings"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->fileType(), FileType::xcstrings);
    ASSERT_GT(group->valueSets.size(), 700);

    const Language german = Language::german();
    // A plain entry: no variation rows share its key prefix.
    const FileValueSetPtr row = firstRowWithValue(group, german, [&](const FileValueSet &r) {
        return !r.key.isEmpty() && !r.key.contains(u'%') && !r.key.contains(u'.');
    });
    ASSERT_TRUE(row);
    const QString old = valueFor(row->values, german)->value;
    EXPECT_EQ(m_vm->setValue(QStringLiteral("Geänderter Wert"), row, german.code()).previousText(), old);
    m_vm->flushPendingSavesBlocking();
    ASSERT_TRUE(m_ui->shownErrors().isEmpty()) << m_ui->shownErrors().first()->message().toStdString();

    const TreeDiff diff = gitDiff(m_original, m_copy);
    ASSERT_EQ(diff.changedFiles.size(), 1) << diff.changedFiles.join(u' ').toStdString();
    EXPECT_THAT(diff.changedFiles.first().toStdString(), HasSubstr("Localizable.xcstrings"));
    ASSERT_EQ(diff.addedLines.size(), 1) << diff.addedLines.join(u'\n').toStdString();
    ASSERT_EQ(diff.removedLines.size(), 1);
    EXPECT_THAT(diff.addedLines.first().toStdString(), HasSubstr("Geänderter Wert"));
}

} // namespace
