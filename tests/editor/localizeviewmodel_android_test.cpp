// The editor on an Android project: rows of a res folder's strings, edits saved into each
// language's file, key edits of array and plurals rows refused.

#include "editor/localizeviewmodel.h"

#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "editortestsupport.h"
#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;

namespace {

class AndroidViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = copyFixture(QStringLiteral("android/project"), m_home.path());
        m_vm = std::make_unique<LocalizeViewModel>(editorDependencies(m_home, m_ui, 20, m_fileIO));
        m_vm->appendProject(resourceProject(LocalizeProjectType::xml, m_root, {res()}));
        const auto groups = m_vm->fileGroups(m_vm->selectProj.value());
        ASSERT_EQ(groups.size(), 1);
        m_group = groups.first();
        m_vm->setSelectGroup(m_group);
        ASSERT_TRUE(runUntil([&] { return m_group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); }));
    }

    QString res() const { return m_root + QStringLiteral("/res"); }
    QByteArray fixture(const QString &relative) const
    {
        return readFileBytes(QStringLiteral(VARNOLT_FIXTURES "/android/project/res/") + relative);
    }
    FileValueSetPtr row(const QString &key) const
    {
        for (const auto &row : m_group->valueSets) {
            if (row->key == key)
                return row;
        }
        return nullptr;
    }
    bool saved() { return runUntil([&] { return !m_vm->hasPendingSaves(); }); }

    TempHome m_home;
    QString m_root;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    std::shared_ptr<RecordingFileIO> m_fileIO = std::make_shared<RecordingFileIO>(std::make_shared<FormatsFileIOFactory>());
    std::unique_ptr<LocalizeViewModel> m_vm;
    FileGroupPtr m_group;
};

} // namespace

TEST_F(AndroidViewModelTest, KeyEditsOfArrayAndPluralsRowsAreRefused)
{
    for (const char *key : {"colors_0", "days_one"}) {
        const auto refused = m_vm->validateEdit(*row(QString::fromLatin1(key)), QStringLiteral("key"), QStringLiteral("x_1"));
        ASSERT_FALSE(refused) << key;
        ASSERT_TRUE(errorAs<XcodeFileWriteError>(refused.error())) << key;
        EXPECT_EQ(errorAs<XcodeFileWriteError>(refused.error())->kind(), XcodeFileWriteError::Case::modifyKeyNotSupport);
    }
    EXPECT_TRUE(m_vm->validateEdit(*row(QStringLiteral("hello")), QStringLiteral("key"), QStringLiteral("greeting")));
    EXPECT_TRUE(m_vm->validateEdit(*row(QStringLiteral("colors_0")), QStringLiteral("de")));
}

// An edit reaches its language's file as one changed element; a rename changes every file's
// name attribute and nothing else.
TEST_F(AndroidViewModelTest, EditsAndRenamesReachTheFiles)
{
    m_vm->setValue(QStringLiteral("Servus"), row(QStringLiteral("hello")), QStringLiteral("de"));
    ASSERT_TRUE(saved());
    QByteArray german = fixture(QStringLiteral("values-de/strings.xml"));
    german.replace("<string name=\"hello\">Hallo</string>", "<string name=\"hello\">Servus</string>");
    EXPECT_EQ(readFileBytes(res() + QStringLiteral("/values-de/strings.xml")), german);
    EXPECT_EQ(readFileBytes(res() + QStringLiteral("/values/strings.xml")), fixture(QStringLiteral("values/strings.xml")));

    m_vm->setValue(QStringLiteral("greeting"), row(QStringLiteral("hello")), QStringLiteral("key"));
    ASSERT_TRUE(saved());
    EXPECT_TRUE(m_ui->shownErrors().isEmpty());
    german.replace("name=\"hello\"", "name=\"greeting\"");
    EXPECT_EQ(readFileBytes(res() + QStringLiteral("/values-de/strings.xml")), german);
    QByteArray english = fixture(QStringLiteral("values/strings.xml"));
    english.replace("name=\"hello\"", "name=\"greeting\"");
    EXPECT_EQ(readFileBytes(res() + QStringLiteral("/values/strings.xml")), english);
    QByteArray chinese = fixture(QStringLiteral("values-zh-rCN/strings.xml"));
    chinese.replace("name=\"hello\"", "name=\"greeting\"");
    EXPECT_EQ(readFileBytes(res() + QStringLiteral("/values-zh-rCN/strings.xml")), chinese);
}

// The saves of one edit of every language's file hand their writers one copy of the rows, not
// one each (each copy holds every cell of the group: a large group's saves held the window for
// seconds), whether their delay ends or a flush runs them; the copy is the rows as saved, which
// later edits do not reach.
TEST_F(AndroidViewModelTest, SavesOfOneEditShareOneCopyOfTheRows)
{
    RecordingWriter &writer = *m_fileIO->writer(LocalizeProjectType::xml);
    const QList<FileValueSetPtr> live = m_group->valueSets;
    auto check = [&](qsizetype from, const QString &goneKey, const char *what) {
        const QList<WriteRecord> records = writer.records().mid(from);
        ASSERT_GE(records.size(), 2) << what;
        for (const WriteRecord &record : records) {
            ASSERT_FALSE(record.rows.isEmpty()) << what;
            EXPECT_EQ(record.rows.first().get(), records.first().rows.first().get()) << what << " " << record.path.toStdString();
            for (const FileValueSetPtr &row : record.rows) {
                EXPECT_NE(row->key, goneKey) << what;
                EXPECT_FALSE(live.contains(row)) << what;
            }
        }
    };

    // Every language's file, at the end of the delay.
    ASSERT_TRUE(m_vm->removeValueSets({row(QStringLiteral("hello"))}).isApplied());
    ASSERT_TRUE(saved());
    check(0, QStringLiteral("hello"), "delay");
    const qsizetype afterDelay = writer.count();
    const FileValueSetPtr keptCopy = writer.records().last().rows.first();
    const QString copiedKey = keptCopy->key;
    const QString copiedValue = keptCopy->values.first()->value;

    // Every language's file, flushed at once.
    ASSERT_TRUE(m_vm->removeValueSets({row(QStringLiteral("colors_0"))}).isApplied());
    ASSERT_TRUE(m_vm->flushPendingSavesBlocking());
    check(afterDelay, QStringLiteral("colors_0"), "flush");

    // An edit of the rows after a save does not reach what that save took.
    for (const FileValueSetPtr &row : std::as_const(m_group->valueSets)) {
        if (row->key == copiedKey)
            row->values.first()->value = QStringLiteral("changed later");
    }
    EXPECT_EQ(keptCopy->values.first()->value, copiedValue);
}
