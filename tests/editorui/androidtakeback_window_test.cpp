// Android files through the editor window: a column cleared from its header and undone with
// Ctrl+Z, and two rows deleted one after the other and undone, give every file its bytes as
// read (each element at its place with its comment and CDATA).

#include "tablesupport.h"

#include "editorui/localizededitorheaderview.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

class AndroidTakeBackWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        t.vm().appendProject(std::make_shared<LocalizeProject>(
            id, u"App"_s, LocalizeProjectType::xml, std::nullopt, t.fx.root(),
            QList<LocalizePath>{LocalizePath(t.fx.root() + u"/res"_s, id)}, Language::english()));
        ASSERT_TRUE(t.open(u"strings"_s));
        m_german = readFileBytes(path(u"values-de"_s));
        m_english = readFileBytes(path(u"values"_s));
    }

    QString path(const QString &folder) const { return t.fx.root() + u"/res/"_s + folder + u"/strings.xml"_s; }
    void expectAsRead(const std::string &when)
    {
        EXPECT_EQ(readFileBytes(path(u"values-de"_s)).toStdString(), m_german.toStdString()) << when;
        EXPECT_EQ(readFileBytes(path(u"values"_s)).toStdString(), m_english.toStdString()) << when;
    }
    void undo()
    {
        // Back from an alert, the window is active again before its shortcuts answer.
        t.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(t.window.get()));
        t.view().setFocus();
        const int steps = t.undo().index();
        QTest::keyClick(t.window.get(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(t.undo().index(), steps - 1) << "Ctrl+Z undid nothing";
        ASSERT_TRUE(t.waitForSaves());
    }
    void deleteRow(const QString &key)
    {
        t.view().setFocus();
        QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, t.cellRect(key, u"comment"_s).center());
        QTest::keyClick(t.view().viewport(), Qt::Key_Delete);
        ASSERT_EQ(t.row(key), nullptr) << key.toStdString();
        ASSERT_TRUE(t.waitForSaves());
    }

    TableWindow t{u"android/takeback"_s, {900, 360}, 20};
    QByteArray m_german;
    QByteArray m_english;
};

} // namespace

TEST_F(AndroidTakeBackWindow, AColumnClearedFromItsHeaderAndUndoneIsAsRead)
{
    LocalizedEditorHeaderView *header = t.table->headerView();
    const int logical = t.model().columnOf(u"de"_s);
    QTest::mouseMove(header->viewport(), QPoint(header->sectionViewportPosition(logical) + 30, header->height() / 2));
    ASSERT_TRUE(header->stackView()->isVisible());
    // The clear asks first; Return confirms it once the alert's modal loop runs.
    QTimer::singleShot(50, qApp, [] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_TRUE(box) << "no alert is open";
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    });
    header->minusButton()->click();
    ASSERT_EQ(t.column(u"de"_s), u",,,,"_s);
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_FALSE(readFileBytes(path(u"values-de"_s)).contains("<string "));
    t.screenshot(u"androidtakeback_column_cleared"_s);

    undo();
    EXPECT_EQ(t.cell(u"b"_s, u"de"_s), u"<b>%s</b> & mehr"_s);
    expectAsRead("the clear undone");
    t.screenshot(u"androidtakeback_clear_undone"_s);
}

// The second deletion leaves the comment that headed no row, though it then stands right before
// the row deleted.
TEST_F(AndroidTakeBackWindow, TwoRowsDeletedInTurnAndUndoneAreAsRead)
{
    deleteRow(u"f"_s);
    deleteRow(u"q"_s);
    EXPECT_TRUE(readFileBytes(path(u"values-de"_s)).contains("<!-- Settings -->"));
    EXPECT_TRUE(readFileBytes(path(u"values"_s)).contains("<!-- Settings -->"));
    EXPECT_FALSE(readFileBytes(path(u"values-de"_s)).contains("about screen"));
    undo();
    undo();
    EXPECT_EQ(t.keys(), u"a,b,f,q,z"_s);
    expectAsRead("both deletions undone");
}
