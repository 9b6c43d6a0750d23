// A project whose folder is gone (moved away, a disk not mounted), as the user meets it in the
// main window: the empty table says why it is empty, and the project's menu in the project list
// points it at its folder again or deletes it.
#include "shellfixture.h"

#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizedsideviewcontroller.h"
#include "editorui/newprojectwindow.h"
#include "editorui/panetesting.h"
#include "editorui/sidebarviewcontroller.h"
#include "editorui/sidepanewidgets.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "support/openpaneldriver.h"
#include "support/tempdir.h"
#include "uikit/forms/formpathview.h"
#include "uikit/openpanel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Through the window, as the desktop delivers it: a right click there opens a context menu.
void clickRow(QListWidget *list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint at = list->viewport()->mapTo(list->window(), list->visualItemRect(list->item(row)).center());
    QTest::mouseClick(list->window()->windowHandle(), button, {}, at);
    QApplication::processEvents();
}

int rowNamed(QListWidget *list, const QString &name)
{
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->text() == name)
            return r;
    return -1;
}

// The project menu of the named row, opened with a right click.
QMenu *openProjectMenu(SideBarViewController &bar, const QString &project)
{
    const int row = rowNamed(bar.outlineView(), project);
    if (row < 0)
        return nullptr;
    clickRow(bar.outlineView(), row, Qt::RightButton);
    runUntil([&] { return bar.projectMenu() && bar.projectMenu()->isVisible(); }, 2000);
    return bar.projectMenu();
}

void chooseInMenu(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QApplication::processEvents();
            return;
        }
    ADD_FAILURE() << "no item " << text.toStdString();
}

// One project of each kind whose folder is moved away after it was added, before anything read it.
struct Kind {
    const char *name;
    LocalizeProjectType type;
    QString fixture; ///< copied so that it is `folder` (or holds it) under the project's root
    QString folder;
    bool xcodeproj; ///< the folder is the project file (else it is the one resource folder)
};

const QList<Kind> &kinds()
{
    static const QList<Kind> list{
        {"JSON", LocalizeProjectType::json, u"json/regions/locales"_s, u"web/locales"_s, false},
        {"Android", LocalizeProjectType::xml, u"android/regions/res"_s, u"app/res"_s, false},
        {"Xcode", LocalizeProjectType::ios, u"editor/Shop"_s, u"xcode/Shop/Shop.xcodeproj"_s, true},
    };
    return list;
}

LocalizeProjectPtr makeProject(const Kind &kind, const QString &root)
{
    const QString folder = root + u'/' + kind.folder;
    copyFixture(kind.fixture, QFileInfo(kind.xcodeproj ? QFileInfo(folder).absolutePath() : folder).absolutePath());
    const QString id = newId();
    QList<LocalizePath> paths;
    if (!kind.xcodeproj)
        paths.append(LocalizePath(folder, id));
    return std::make_shared<LocalizeProject>(
        id, QString::fromLatin1(kind.name), kind.type,
        kind.xcodeproj ? std::optional<QString>(folder) : std::nullopt, root, paths,
        kind.type == LocalizeProjectType::xml ? Language::fromCode(u"en"_s) : std::nullopt);
}

} // namespace

// Chosen in the list, a project whose folder is gone shows an empty table that says why (the
// folder named once) and where to mend it; the reader is asked once, however often it is chosen.
TEST(MissingProjectFolder, TheEmptyTableSaysWhy)
{
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ShellFixture shell;
        const LocalizeProjectPtr project = makeProject(kind, shell.editor.root());
        const QString folder = shell.editor.root() + u'/' + kind.folder;
        ASSERT_TRUE(QDir().rename(folder, folder + u"-moved"_s)) << folder.toStdString();
        LocalizeViewModel &vm = *shell.editor.viewModel;
        vm.appendProject(shell.editor.makeProject(u"Shop"_s));
        vm.appendProject(project);
        MainWindowController &window = shell.start();
        window.resize(1100, 640);
        auto &bar = *window.findChild<SideBarViewController *>();
        auto *content = window.findChild<LocalizeContentViewController *>();
        ASSERT_TRUE(runUntil([&] { return bar.outlineView()->count() == 2; }));

        // Away to the project with files and back, as the user looks around.
        for (const QString &name : {u"Shop"_s, QString::fromLatin1(kind.name), u"Shop"_s, QString::fromLatin1(kind.name)})
            clickRow(bar.outlineView(), rowNamed(bar.outlineView(), name));
        QLabel *note = content->emptyNote();
        ASSERT_TRUE(runUntil([&] { return note->isVisible(); }, 2000)) << "the empty table says nothing";
        const QString text = note->text();
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(kind.name) + u" shows no localization files\n"_s))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(u"Right-click the project in the list to point it at its folders again, or to delete it."_s))
            << text.toStdString();
        // The folder is named once, or the reader's failure that the user was told of (once,
        // however often the project is chosen).
        QStringList told;
        for (const Error &error : shell.editor.ui->shownErrors())
            told.append(error->message());
        EXPECT_LE(told.size(), 1) << told.join(u'|').toStdString();
        if (told.isEmpty() || told.first().contains(folder))
            EXPECT_EQ(text.count(folder), 1) << text.toStdString();
        else
            EXPECT_TRUE(text.contains(u'\n' + told.first() + u'\n')) << text.toStdString();
        // Over the table, inside the window.
        EXPECT_EQ(note->geometry(), content->tableView()->viewport()->geometry());
        saveScreenshot(&window, u"missing-project-folder-"_s + QString::fromLatin1(kind.name).toLower());

        // The project with files shows its groups without the note.
        clickRow(bar.outlineView(), rowNamed(bar.outlineView(), u"Shop"_s));
        EXPECT_TRUE(runUntil([&] { return !note->isVisible(); }, 2000));
    }
}

// The project's menu: Edit points the project at the folder where it went, and the project then
// shows its groups; Delete asks, then removes the project from the list and the store.
TEST(MissingProjectFolder, ItsMenuEditsItsFoldersOrDeletesIt)
{
    ShellFixture shell;
    const QString root = shell.editor.root();
    const LocalizeProjectPtr json = makeProject(kinds().at(0), root);
    const LocalizeProjectPtr android = makeProject(kinds().at(1), root);
    const QString moved = root + u"/web/locales-moved"_s;
    ASSERT_TRUE(QDir().rename(root + u"/web/locales"_s, moved));
    ASSERT_TRUE(QDir().rename(root + u"/app/res"_s, root + u"/app/res-gone"_s));
    LocalizeViewModel &vm = *shell.editor.viewModel;
    vm.appendProject(json);
    vm.appendProject(android);
    MainWindowController &window = shell.start();
    window.resize(1100, 640);
    auto &bar = *window.findChild<SideBarViewController *>();
    auto *content = window.findChild<LocalizeContentViewController *>();
    auto *groups = window.findChild<LocalizedSideViewController *>()->outlineView();
    ASSERT_TRUE(runUntil([&] { return bar.outlineView()->count() == 2; }));
    clickRow(bar.outlineView(), rowNamed(bar.outlineView(), u"JSON"_s));
    ASSERT_TRUE(runUntil([&] { return content->emptyNote()->isVisible(); }, 2000));

    // Edit, in the project window filled with the project.
    QMenu *menu = openProjectMenu(bar, u"JSON"_s);
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction *action : menu->actions())
        items.append(action->text());
    EXPECT_EQ(items, (QStringList{u"Edit\u2026"_s, u"Delete"_s}));
    saveScreenshot(menu, u"missing-project-menu"_s);
    saveScreenshot(&window, u"missing-project-menu-window"_s);
    chooseInMenu(menu, u"Edit\u2026"_s);
    LocalizeNewProjectWindowViewController *projectWindow = bar.newProjectWindow();
    ASSERT_TRUE(projectWindow && QTest::qWaitForWindowExposed(projectWindow));
    LocalizeNewProjectViewController *form = projectWindow->viewController();
    EXPECT_EQ(form->nameField()->text(), u"JSON"_s);
    ASSERT_EQ(form->pathsView()->pathViews().size(), 1);
    FormPathView *row = form->pathsView()->pathViews().first()->folderView();
    EXPECT_EQ(row->path, root + u"/web/locales"_s);
    QTest::mouseClick(row->folderButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([] { return OpenPanel::shared().panel() && OpenPanel::shared().panel()->isVisible(); }));
    chooseInPanel(OpenPanel::shared().panel(), moved);
    ASSERT_TRUE(runUntil([] { return !OpenPanel::shared().panel(); }));
    saveScreenshot(projectWindow, u"missing-project-edit-window"_s);
    QTest::mouseClick(form->addButton(), Qt::LeftButton);
    EXPECT_EQ(form->errorField()->text(), QString());
    ASSERT_TRUE(runUntil([&] { return !projectWindow->isVisible(); }, 3000));

    // The edited project takes the old one's place, shown with the groups of its folder.
    ASSERT_EQ(vm.projects.value().size(), 2);
    const LocalizeProjectPtr edited = vm.projects.value().first();
    EXPECT_NE(edited, json);
    EXPECT_EQ(edited->id, json->id);
    ASSERT_EQ(edited->paths.size(), 1);
    EXPECT_EQ(edited->paths.first().path, moved);
    EXPECT_EQ(vm.selectProj.value(), edited);
    EXPECT_TRUE(runUntil([&] { return groups->count() > 0 && !content->emptyNote()->isVisible(); }, 3000));
    EXPECT_EQ(bar.outlineView()->currentRow(), rowNamed(bar.outlineView(), u"JSON"_s));
    saveScreenshot(&window, u"missing-project-edited"_s);
    EXPECT_TRUE(runUntil([&] {
        const auto all = shell.editor.store->fetchAllWithPaths();
        return all.size() == 2 && all.first()->paths.size() == 1 && all.first()->paths.first().path == moved;
    }, 3000)) << "the edit is stored";

    // Delete, cancelled, then confirmed.
    for (AlertButton answer : {AlertButton::cancel, AlertButton::delete_}) {
        menu = openProjectMenu(bar, u"Android"_s);
        ASSERT_TRUE(menu);
        answerNextAlert(answer);
        chooseInMenu(menu, u"Delete"_s);
        runFor(300);
        const bool deleted = answer == AlertButton::delete_;
        EXPECT_TRUE(runUntil([&] { return (rowNamed(bar.outlineView(), u"Android"_s) < 0) == deleted; }, 3000));
        EXPECT_EQ(vm.projects.value().size(), deleted ? 1 : 2);
    }
    EXPECT_TRUE(runUntil([&] { return shell.editor.store->fetchAllWithPaths().size() == 1; }, 3000));
    saveScreenshot(&window, u"missing-project-deleted"_s);
}
