// The editor on an Android project: rows of a res folder's strings, edits saved into each
// language's file, key edits of array and plurals rows refused.

#include "editor/localizeviewmodel.h"

#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "formats/xcode/xcodefilewriteerror.h"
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
        m_vm = std::make_unique<LocalizeViewModel>(editorDependencies(m_home, m_ui, 20));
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
