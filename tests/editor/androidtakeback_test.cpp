// Edits of an Android project saved one by one and then undone, as the table's undo steps undo
// them (the cells' previous texts set again, removed rows inserted again): every file gets its
// bytes as read back, each element at its place with its comment, CDATA and attributes, and a
// removal takes only the comment its row was read with.

#include "editor/localizeviewmodel.h"

#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"
#include "support/editorsetup.h"
#include "support/eventloop.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// values/ and values-de/ with a commented CDATA value (b) and two rows (f, q) under a comment
// that heads no row ("Settings") and one that is f's own.
class AndroidTakeBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = copyFixture(QStringLiteral("android/takeback"), m_home.path());
        m_vm = std::make_unique<LocalizeViewModel>(editorDependencies(m_home, m_ui, 20));
        m_vm->appendProject(resourceProject(LocalizeProjectType::xml, m_root, {m_root + QStringLiteral("/res")}));
        const auto groups = m_vm->fileGroups(m_vm->selectProj.value());
        ASSERT_EQ(groups.size(), 1);
        m_group = groups.first();
        m_vm->setSelectGroup(m_group);
        ASSERT_TRUE(runUntil([&] { return m_group->status == LocalizableStatus::ready && !m_vm->isLoadingValueSets.value(); }));
        m_english = readFileBytes(path(u"values"_qs));
        m_german = readFileBytes(path(u"values-de"_qs));
    }

    QString path(const QString &folder) const
    {
        return m_root + QStringLiteral("/res/") + folder + QStringLiteral("/strings.xml");
    }
    FileValueSetPtr row(const QString &key) const
    {
        for (const auto &row : m_group->valueSets) {
            if (row->key == key)
                return row;
        }
        return nullptr;
    }
    // One save per step, as edits a second apart get.
    void save(const std::string &step)
    {
        ASSERT_TRUE(runUntil([&] { return !m_vm->hasPendingSaves(); })) << step;
        EXPECT_TRUE(m_ui->shownErrors().isEmpty()) << step;
    }
    // A cell edit and the undo step the table registers for it.
    std::function<void()> setCell(const QString &text, const QString &key, const QString &column)
    {
        const FileValueSetPtr target = row(key);
        const EditResult result = m_vm->setValue(text, target, column);
        EXPECT_TRUE(result.isApplied()) << key.toStdString();
        return [this, target, column, before = result.previousText()] { m_vm->setValue(before, target, column); };
    }
    std::function<void()> removeRow(const QString &key)
    {
        const FileValueSetPtr target = row(key);
        EXPECT_TRUE(m_vm->removeValueSets({target}).isApplied()) << key.toStdString();
        return [this, target] { m_vm->addValueSets({target}); };
    }
    void expectAsRead(const std::string &when)
    {
        EXPECT_EQ(readFileBytes(path(u"values-de"_qs)).toStdString(), m_german.toStdString()) << when;
        EXPECT_EQ(readFileBytes(path(u"values"_qs)).toStdString(), m_english.toStdString()) << when;
    }

    TempHome m_home;
    QString m_root;
    std::shared_ptr<RecordingUiKitServices> m_ui = std::make_shared<RecordingUiKitServices>();
    std::unique_ptr<LocalizeViewModel> m_vm;
    FileGroupPtr m_group;
    QByteArray m_english;
    QByteArray m_german;
};

const QByteArray kBGerman = "    <!-- Shown under the title; %s is the account name -->\n"
                            "    <string name=\"b\" tools:ignore=\"UnusedResources\"><![CDATA[<b>%s</b> & mehr]]></string>\n";

} // namespace

// An emptied translation goes with its own comment; given its text back (undone, or typed as it
// was) it comes back at its place with its comment and its CDATA, not as escaped text at the end.
TEST_F(AndroidTakeBackTest, AnEmptiedTranslationGivenBackStandsWhereItWas)
{
    auto undo = setCell({}, u"b"_qs, u"de"_qs);
    save("empty b");
    QByteArray emptied = m_german;
    emptied.replace(kBGerman, "");
    EXPECT_EQ(readFileBytes(path(u"values-de"_qs)).toStdString(), emptied.toStdString());
    undo();
    save("undo");
    expectAsRead("undone");

    setCell({}, u"b"_qs, u"de"_qs);
    save("empty b again");
    setCell(QStringLiteral("<b>%s</b> & mehr"), u"b"_qs, u"de"_qs);
    save("typed back");
    expectAsRead("typed back");
}

// Clear Column empties every translation of the column; its undo puts each back as read.
TEST_F(AndroidTakeBackTest, AClearedColumnUndoneGivesTheFileAsRead)
{
    const EditResult cleared = m_vm->clearColumnValues(m_group->valueSets, u"de"_qs);
    ASSERT_TRUE(cleared.isApplied());
    save("clear column");
    EXPECT_FALSE(readFileBytes(path(u"values-de"_qs)).contains("<string "));
    m_vm->restoreColumnValues(m_group->valueSets, u"de"_qs, cleared.previous);
    save("undo");
    expectAsRead("undone");
}

// An edited row removed and brought back stands at its place with its comment, holding the
// edit as the edit wrote it; undoing the edit too gives the bytes as read. In values/ an
// emptied value keeps its element, empty: removed and brought back, that element is back.
TEST_F(AndroidTakeBackTest, AnEditedRowRemovedAndBroughtBackStandsWhereItWas)
{
    const struct {
        const char *column;
        QString value;
        QString folder;
    } cases[] = {
        {"de", u"NEU"_qs, u"values-de"_qs},
        {"en", QString(), u"values"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        auto undoEdit = setCell(c.value, u"b"_qs, QString::fromLatin1(c.column));
        save("edit b");
        const QByteArray edited = readFileBytes(path(c.folder));
        EXPECT_TRUE(edited.contains("<![CDATA[" + c.value.toUtf8() + "]]>")) << edited.toStdString();
        auto undoRemoval = removeRow(u"b"_qs);
        save("remove b");
        EXPECT_FALSE(readFileBytes(path(c.folder)).contains("name=\"b\""));
        undoRemoval();
        save("undo the removal");
        EXPECT_EQ(readFileBytes(path(c.folder)).toStdString(), edited.toStdString());
        undoEdit();
        save("undo the edit");
        expectAsRead("both undone");
    }
}

// Removing f takes its own comment; removing q in a later save takes none, though the comment
// that headed no row now stands right before it. Both undone, the files are as read.
TEST_F(AndroidTakeBackTest, ASecondRemovalTakesNoCommentThatWasNotItsRows)
{
    auto undoF = removeRow(u"f"_qs);
    save("remove f");
    auto undoQ = removeRow(u"q"_qs);
    save("remove q");
    QByteArray expected = m_german;
    expected.replace("    <!-- Used in the about screen -->\n    <string name=\"f\">Quellcode</string>\n"
                     "    <string name=\"q\">Autoren</string>\n",
                     "");
    EXPECT_EQ(readFileBytes(path(u"values-de"_qs)).toStdString(), expected.toStdString());
    EXPECT_TRUE(readFileBytes(path(u"values"_qs)).contains("<!-- Settings -->"));
    undoQ();
    save("undo q");
    undoF();
    save("undo f");
    expectAsRead("both undone");
}
