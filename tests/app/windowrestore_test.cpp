// The main window as the user left it: a quit, then the next start over the same database and
// settings shows the same project and group, the window's size and place, and the panes' widths.
#include "shellfixture.h"

#include "app/appsettings.h"
#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizedsideviewcontroller.h"
#include "editorui/sidebarviewcontroller.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;

namespace {

void clickRow(QListWidget *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QApplication::processEvents();
}

// Drags the divider before pane `index` of `split` sideways by `dx`, as the user does.
void dragDivider(QSplitter *split, int index, int dx)
{
    QSplitterHandle *handle = split->handle(index);
    ASSERT_TRUE(handle && handle->isVisible());
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(handle, from + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(dx, 0));
    QApplication::processEvents();
}

struct Panes {
    MainWindowController *window = nullptr;
    QListWidget *projects = nullptr;
    QListWidget *groups = nullptr;
    SideBarLocalizeViewController *content = nullptr;
    LocalizeContentViewController *table = nullptr;

    explicit Panes(MainWindowController &w) : window(&w)
    {
        projects = w.findChild<SideBarViewController *>()->outlineView();
        groups = w.findChild<LocalizedSideViewController *>()->outlineView();
        content = w.findChild<SideBarLocalizeViewController *>();
        table = w.findChild<LocalizeContentViewController *>();
    }
    bool showsGroup(const FileGroupPtr &group) const
    {
        const EditorTableModel *model = table->tableModel();
        return group && model && model->group() == group && group->status == LocalizableStatus::ready
               && model->rowCount() == group->valueSets.size() && model->columnCount() > 2;
    }
    // The toolbar's right toggle.
    void toggleParameterPane() const
    {
        QAction *toggle = window->toolbarItem(QStringLiteral("rightSidebar"));
        ASSERT_TRUE(runUntil([&] { return toggle->isEnabled(); }));
        QTest::mouseClick(qobject_cast<QToolButton *>(window->toolBar()->widgetForAction(toggle)), Qt::LeftButton);
        QApplication::processEvents();
    }
    void openParameterPane() const
    {
        toggleParameterPane();
        ASSERT_TRUE(runUntil([&] { return window->splitViewController()->paramItem()->isVisible(); }));
        QApplication::processEvents();
    }
};

} // namespace

TEST(WindowRestoreTest, TheNextStartShowsTheProjectGroupPlaceAndPaneWidthsLeftAtQuit)
{
    ShellFixture shell;
    AppSettings::mainWindowGeometry().set({});
    AppSettings::mainWindowPaneWidths().set({});
    QRect geometry;
    int sideWidth = 0;
    int listWidth = 0;
    int paramWidth = 0;
    QString projectId;
    QString groupName;
    {
        MainWindowController &window = shell.start();
        // Wider than the offscreen screen of 800 by 600 while the parameter pane is open: room
        // for the side bar, the group list, the table's least width and a wider parameter pane.
        window.resize(1100, 560);
        QApplication::processEvents();
        LocalizeViewModel &vm = *shell.editor.viewModel;
        const QString androidRoot = copyFixture(QStringLiteral("android/project"), shell.editor.home() + QStringLiteral("/android"));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        vm.appendProject(std::make_shared<LocalizeProject>(
            id, QStringLiteral("Android"), LocalizeProjectType::xml, std::nullopt, androidRoot,
            QList<LocalizePath>{LocalizePath(androidRoot + QStringLiteral("/res"), id)}, Language::english()));
        vm.appendProject(shell.editor.makeProject(QStringLiteral("Shop")));
        Panes panes(window);
        ASSERT_TRUE(runUntil([&] { return panes.projects->count() == 2; }));

        // The second project, and its last group: neither comes first by itself.
        clickRow(panes.projects, 1);
        projectId = vm.selectProj.value()->id;
        ASSERT_TRUE(runUntil([&] { return panes.groups->count() > 1; }));
        const int last = panes.groups->count() - 1;
        clickRow(panes.groups, last);
        const FileGroupPtr group = vm.selectGroup();
        ASSERT_TRUE(group);
        ASSERT_EQ(group, vm.fileGroups(vm.selectProj.value()).at(last));
        groupName = group->name;
        ASSERT_TRUE(runUntil([&] { return panes.showsGroup(group); }, 20000));

        // Each divider dragged: the side bar narrower, the group list wider, the parameter pane
        // opened and made wider.
        MainSplitViewController &split = *window.splitViewController();
        const int sideBefore = split.sideBarItem()->width();
        dragDivider(&split, 1, -25);
        EXPECT_NE(split.sideBarItem()->width(), sideBefore) << "the drag moved nothing";
        const int listBefore = panes.content->groupListWidth();
        dragDivider(panes.content->splitView(), 1, 25);
        EXPECT_NE(panes.content->groupListWidth(), listBefore) << "the drag moved nothing";
        panes.openParameterPane();
        const int paramBefore = split.paramItem()->width();
        dragDivider(&split, 2, -40);
        EXPECT_NE(split.paramItem()->width(), paramBefore) << "the drag moved nothing";
        paramWidth = split.paramItem()->width();
        saveScreenshot(&window, QStringLiteral("window-restore-panes"));

        // The pane closed again, and the window made to fit the screen, so that nothing has to
        // be moved back onto it at the next start.
        panes.toggleParameterPane();
        ASSERT_TRUE(split.paramItem()->isHidden());
        QApplication::processEvents(); // the window's least size follows the closed pane
        window.resize(790, 560);
        window.move(5, 20);
        QApplication::processEvents();
        geometry = window.geometry();
        sideWidth = split.sideBarItem()->width();
        listWidth = panes.content->groupListWidth();
        ASSERT_EQ(geometry.size(), QSize(790, 560));

        // The user closes the window and quits.
        window.close();
        shell.delegate->applicationWillTerminate();
    }
    shell.delegate.reset();

    // The next start: a new editor state over the same database and settings.
    shell.editor.installViewModel();
    MainWindowController &window = shell.start();
    LocalizeViewModel &vm = *shell.editor.viewModel;
    Panes panes(window);
    ASSERT_TRUE(vm.selectProj.value());
    EXPECT_EQ(vm.selectProj.value()->id, projectId);
    ASSERT_TRUE(runUntil([&] { return vm.selectGroup() != nullptr; }));
    const FileGroupPtr group = vm.selectGroup();
    EXPECT_EQ(group->name, groupName);
    EXPECT_EQ(panes.groups->currentRow(), panes.groups->count() - 1);
    EXPECT_TRUE(runUntil([&] { return panes.showsGroup(group); }, 20000)) << "the group's rows are not shown";

    EXPECT_EQ(window.geometry(), geometry);
    MainSplitViewController &split = *window.splitViewController();
    EXPECT_EQ(split.sideBarItem()->width(), sideWidth);
    EXPECT_EQ(panes.content->groupListWidth(), listWidth);
    // The parameter pane starts collapsed and opens at the width it had, given the room.
    EXPECT_TRUE(split.paramItem()->isHidden());
    window.resize(1100, 560);
    panes.openParameterPane();
    EXPECT_EQ(split.paramItem()->width(), paramWidth);
    saveScreenshot(&window, QStringLiteral("window-restore-next-start"));
}

// The table is what the user works in: in a narrower window the project list and the group list
// yield their widths first, down to their least, before the table has less than its room (then
// it scrolls); wider again, the widths the user gave them come back.
TEST(WindowRestoreTest, ANarrowWindowTakesTheSidePanesWidthsBeforeTheTablesAndGivesThemBack)
{
    ShellFixture shell;
    AppSettings::mainWindowGeometry().set({});
    AppSettings::mainWindowPaneWidths().set({});
    MainWindowController &window = shell.start();
    window.resize(1280, 800);
    LocalizeViewModel &vm = *shell.editor.viewModel;
    vm.appendProject(shell.editor.makeProject(QStringLiteral("Shop")));
    Panes panes(window);
    ASSERT_TRUE(runUntil([&] { return panes.projects->count() == 1 && panes.groups->count() > 0; }));
    clickRow(panes.projects, 0);
    clickRow(panes.groups, 0);
    ASSERT_TRUE(runUntil([&] { return panes.showsGroup(vm.selectGroup()); }, 20000));

    // The user's widths: both side panes dragged wider.
    MainSplitViewController &split = *window.splitViewController();
    QWidget *list = panes.content->sideBarViewController();
    dragDivider(&split, 1, 60);
    dragDivider(panes.content->splitView(), 1, 60);
    const int userSide = split.sideBarItem()->width();
    const int userList = list->width();
    ASSERT_GT(userSide, 250);
    ASSERT_GT(userList, 250);
    constexpr int kLeast = 200;
    constexpr int kRoom = SideBarLocalizeViewController::kTableRoom;

    for (const int width : {1280, 1000, 800, 640, 504, 800, 1280}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        ASSERT_TRUE(runUntil([&] { return window.width() == std::max(width, window.minimumWidth()); }, 2000));
        QApplication::processEvents();
        const int side = split.sideBarItem()->width();
        const int group = list->width();
        const int table = panes.table->width();
        EXPECT_GE(side, kLeast);
        EXPECT_LE(side, userSide);
        EXPECT_GE(group, kLeast);
        EXPECT_LE(group, userList);
        if (side < userSide || group < userList) {
            EXPECT_LE(table, kRoom + 1) << "a side pane yielded while the table had its room";
        }
        if (table < kRoom - 1) {
            EXPECT_EQ(side, kLeast) << "the table lacks room while the project list has more than its least";
            EXPECT_EQ(group, kLeast) << "the table lacks room while the group list has more than its least";
        }
        if (width >= userSide + userList + kRoom + 20) {
            EXPECT_EQ(side, userSide) << "the project list's width did not come back";
            EXPECT_EQ(group, userList) << "the group list's width did not come back";
        }
        if (width == 504) {
            EXPECT_GE(table, 90);
            // Narrower than its columns: the table scrolls to them.
            EXPECT_GT(panes.table->tableView()->horizontalScrollBar()->maximum(), 0);
        }
        saveScreenshot(&window, QStringLiteral("window-panes-at-%1").arg(width));
    }
    // What the next start takes back is what the user gave, not what a narrow window left.
    window.resize(504, 800);
    ASSERT_TRUE(runUntil([&] { return window.width() == std::max(504, window.minimumWidth()); }, 2000));
    EXPECT_EQ(split.sideBarWidth(), userSide);
    EXPECT_EQ(panes.content->groupListWidth(), userList);
}
