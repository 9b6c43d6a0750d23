// What the main window says while the user works in it, as the user sees it: a toast over the
// table takes no room from it, a group whose files are missing says so once, and the table keeps
// a usable width at the window's narrowest, and a failed save names its file once.
#include "shellfixture.h"

#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizedsideviewcontroller.h"
#include "editorui/sidebarviewcontroller.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "uikit/kitservices.h"
#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"
#include "uikit/toast/overlaytoastmodifier.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTableView>

using namespace varnolt;
using namespace varnolt::test;

namespace {

void clickRow(QListWidget *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QApplication::processEvents();
}

int rowNamed(QListWidget *list, const QString &name)
{
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->data(Qt::AccessibleTextRole).toString() == name || list->item(r)->text() == name)
            return r;
    return -1;
}

// The fixture's project added and `group` clicked in the group list, as a user opens it.
FileGroupPtr openByClicks(ShellFixture &shell, MainWindowController &window, const QString &group)
{
    LocalizeViewModel &vm = *shell.editor.viewModel;
    vm.appendProject(shell.editor.makeProject());
    auto *projects = window.findChild<SideBarViewController *>()->outlineView();
    auto *groups = window.findChild<LocalizedSideViewController *>()->outlineView();
    if (!runUntil([&] { return projects->count() == 1; }))
        return nullptr;
    clickRow(projects, 0);
    if (!runUntil([&] { return rowNamed(groups, group) >= 0; }))
        return nullptr;
    clickRow(groups, rowNamed(groups, group));
    const FileGroupPtr selected = vm.selectGroup();
    auto *table = window.findChild<LocalizeContentViewController *>();
    if (!selected || !runUntil([&] {
            return table->tableModel()->group() == selected && selected->status == LocalizableStatus::ready
                   && table->tableModel()->columnCount() > 2;
        }, 10000))
        return nullptr;
    return selected;
}

QModelIndex cellIndex(EditorTableModel &model, const QString &key, const QString &column)
{
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.rowAt(r) && model.rowAt(r)->key == key)
            return model.index(r, model.columnOf(column));
    return {};
}

// The toast shown now, once it has come in and rests in its place.
OverlayToastView *restingToast()
{
    for (const QPointer<ToastWrapper> &layer : Toast::shared().toastViews()) {
        if (!layer || !layer->parentWidget())
            continue;
        OverlayToastModifier *modifier = layer->modifier();
        if (modifier->isSettled() && modifier->toastView() && modifier->toastView()->isVisible()
            && modifier->toastView()->geometry() == modifier->restingGeometry())
            return modifier->toastView();
    }
    return nullptr;
}

QStringList bezelTexts()
{
    QStringList texts;
    for (ToastWindow *bezel : ToastMessage::openWindows())
        if (bezel->isVisible())
            texts.append(bezel->bezelContentView()->messageLabel()->text().simplified());
    return texts;
}

void closeBezels()
{
    for (ToastWindow *bezel : ToastMessage::openWindows())
        delete bezel;
}

// The window over an editor state that shows its messages as the program does, in toasts.
MainWindowController &startWithToasts(ShellFixture &shell)
{
    LocalizeViewModel::Dependencies deps = shell.editor.dependencies();
    deps.ui = std::make_shared<KitServices>(shell.editor.ui);
    // The first editor state goes before this one is made, as in the program.
    resetAppStoreForTesting();
    shell.editor.viewModel.reset();
    shell.editor.installViewModel(deps);
    closeBezels();
    MainWindowController &window = shell.start();
    window.resize(1280, 800);
    return window;
}

} // namespace

// A read-only catalog cell tried (F2, a double click, also on the cell already current) says why
// in a toast over the table: the panes and the table keep their widths while it shows, and the
// split view keeps its three panes.
TEST(WindowMessagesTest, AToastFloatsOverTheTableWithoutSqueezingIt)
{
    ShellFixture shell(true, 50, QStringLiteral("editor/Shapes"));
    MainWindowController &window = shell.start();
    window.resize(1280, 800);
    QApplication::processEvents();
    ASSERT_TRUE(openByClicks(shell, window, QStringLiteral("Catalog.xcstrings")));
    MainSplitViewController &split = *window.splitViewController();
    auto *content = window.findChild<LocalizeContentViewController *>();
    QTableView *view = content->tableView();
    EditorTableModel &model = *content->tableModel();

    const QModelIndex refused = cellIndex(model, QStringLiteral("items %lld"), QStringLiteral("de"));
    ASSERT_TRUE(refused.isValid());
    const QString reason = model.data(refused, EditorTableModel::ReadOnlyRole).toString();
    ASSERT_FALSE(reason.isEmpty());
    const QPoint at = view->visualRect(refused).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    runUntil([] { return !Toast::shared().viewModel().showToast(); }, 1000);
    const QList<int> panes = split.sizes();
    const int tableWidth = view->width();
    const QImage bare = window.grab().toImage();
    saveScreenshot(&window, QStringLiteral("toast-over-table-before"));

    // The double click comes while the reason F2 gave still shows.
    enum class Try { f2, doubleClickCurrent };
    for (Try how : {Try::f2, Try::doubleClickCurrent}) {
        SCOPED_TRACE(how == Try::f2 ? "F2" : "double click on the current cell");
        ASSERT_EQ(view->currentIndex(), refused);
        const QList<QPointer<ToastWrapper>> before = Toast::shared().toastViews();
        if (how == Try::f2)
            QTest::keyClick(view, Qt::Key_F2);
        else // through the window, to whatever lies under the pointer there
            QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, view->viewport()->mapTo(&window, at));
        ASSERT_TRUE(runUntil([&] { return restingToast() && Toast::shared().toastViews() != before; }, 2000))
            << "no toast said why";
        EXPECT_EQ(Toast::shared().viewModel().configuration.title, reason);
        OverlayToastView *toast = restingToast();
        EXPECT_EQ(split.count(), 3);
        EXPECT_EQ(split.sizes(), panes);
        EXPECT_EQ(view->width(), tableWidth);
        // Over the table, in the window.
        const QRect card(toast->mapTo(&window, toast->cardRect().topLeft()), toast->cardRect().size());
        const QRect table(view->mapTo(&window, QPoint(0, 0)), view->size());
        EXPECT_TRUE(window.rect().contains(card));
        EXPECT_TRUE(card.intersects(table));
        saveScreenshot(&window, how == Try::f2 ? QStringLiteral("toast-over-table-f2")
                                               : QStringLiteral("toast-over-table-double-click"));
    }
    // Gone, it leaves the window as it was.
    Toast::shared().dismiss();
    runFor(50);
    EXPECT_EQ(split.sizes(), panes);
    EXPECT_EQ(window.grab().toImage(), bare);
}

// At the narrowest the window goes, the table beside the two lists still shows a key column and
// most of a language column.
TEST(WindowMessagesTest, TheTableKeepsAUsableWidthAtTheNarrowestWindow)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();
    ASSERT_TRUE(openByClicks(shell, window, QStringLiteral("Localizable.strings")));
    window.resize(300, 700);
    runFor(50);
    auto *content = window.findChild<LocalizeContentViewController *>();
    auto *groups = window.findChild<LocalizedSideViewController *>();
    saveScreenshot(&window, QStringLiteral("narrowest-window"));
    EXPECT_GE(groups->width(), 200);
    EXPECT_GE(content->tableView()->width(), 280) << "window " << window.width();
    const QRect table(content->tableView()->mapTo(&window, QPoint(0, 0)), content->tableView()->size());
    EXPECT_LE(table.right(), window.width() - 1);
}

// A group whose files are all missing (a variant group naming five language files in a folder
// where none is) opens with one message, naming how many are missing and two of them.
TEST(WindowMessagesTest, AGroupWhoseFilesAreMissingSaysSoOnce)
{
    ShellFixture shell(true, 50, QStringLiteral("editor/Scripts"));
    ASSERT_TRUE(QDir(shell.editor.root() + QStringLiteral("/Importer")).removeRecursively());
    MainWindowController &window = startWithToasts(shell);
    ASSERT_TRUE(openByClicks(shell, window, QStringLiteral("InfoPlist.strings")));
    runFor(300);
    const QStringList shown = bezelTexts();
    runUntil([] { return !Toast::shared().viewModel().showToast(); }, 2000);
    saveScreenshot(&window, QStringLiteral("missing-files-group"));
    for (ToastWindow *bezel : ToastMessage::openWindows())
        saveScreenshot(bezel, QStringLiteral("missing-files-message"));
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    const QString &message = shown.first();
    EXPECT_TRUE(message.contains(u'5')) << message.toStdString();
    int named = 0;
    for (const QString &language : {u"en"_qs, u"de"_qs, u"fr"_qs, u"ar"_qs, u"he"_qs})
        named += message.contains(language + QStringLiteral(".lproj/InfoPlist.strings")) ? 1 : 0;
    EXPECT_EQ(named, 2) << message.toStdString();

    // The group with files opens without a word.
    closeBezels();
    auto *groups = window.findChild<LocalizedSideViewController *>()->outlineView();
    clickRow(groups, rowNamed(groups, QStringLiteral("Localizable.strings")));
    runFor(300);
    EXPECT_TRUE(bezelTexts().isEmpty()) << bezelTexts().join(u'|').toStdString();
    closeBezels();
}

// A save that fails says so in one message that names the file once, however many layers the
// failure passed through: here the German strings file became a folder while an edit waited.
TEST(WindowMessagesTest, AFailedSaveNamesItsFileOnce)
{
    ShellFixture shell;
    MainWindowController &window = startWithToasts(shell);
    ASSERT_TRUE(openByClicks(shell, window, QStringLiteral("Localizable.strings")));
    auto *content = window.findChild<LocalizeContentViewController *>();
    QTableView *view = content->tableView();
    const QString file = shell.editor.root() + QStringLiteral("/App/de.lproj/Localizable.strings");
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));

    const QModelIndex cell = cellIndex(*content->tableModel(), QStringLiteral("apple"), QStringLiteral("de"));
    ASSERT_TRUE(cell.isValid());
    const QPoint at = view->visualRect(cell).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor->inherits("varnolt::CellTextEditor"));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Apfelkuchen"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(runUntil([] { return !bezelTexts().isEmpty(); }, 5000)) << "the failure said nothing";
    const QString message = bezelTexts().first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("de.lproj/Localizable.strings: "))) << message.toStdString();
    EXPECT_EQ(message.count(QStringLiteral("Localizable.strings")), 1) << message.toStdString();
    for (ToastWindow *bezel : ToastMessage::openWindows())
        saveScreenshot(bezel, QStringLiteral("failed-save-message"));
    saveScreenshot(&window, QStringLiteral("failed-save-window"));
    closeBezels();
}
