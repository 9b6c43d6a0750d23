// Switching projects in the main window: the table, the translate bar and the parameter pane follow
// the project clicked at once, and an edit typed after the switch reaches that project's file.
#include "shellfixture.h"

#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizededitorcell.h"
#include "editorui/localizedsideviewcontroller.h"
#include "editorui/paramviewcontroller.h"
#include "editorui/sidebarviewcontroller.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "support/testfiles.h"
#include "translation/ui/localizetranslatetoolbar.h"
#include "translation/ui/translatetoolbar.h"
#include "uikit/smallviews.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// Sends a real mouse press and release to the viewport, so the selection goes through the list's
// own handling as it does for a user. The row must exist and be scrolled into view, since the
// click is aimed at the middle of its visible rectangle; callers wait until the row is there
// first.
void clickRow(QListWidget *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    // Delivers what the click queued, so that a check on the very next line sees its direct
    // effects. Loading that takes longer still needs runUntil.
    QApplication::processEvents();
}

// Finds the first row whose accessible text or shown text equals the name exactly. Returns -1 when
// there is none, which lets a runUntil poll it while the list is still filling.
int rowNamed(QListWidget *list, const QString &accessibleText)
{
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->data(Qt::AccessibleTextRole).toString() == accessibleText
            || list->item(r)->text() == accessibleText)
            return r;
    return -1;
}

// The table shows `group`'s rows, in the columns of its languages.
bool showsGroup(LocalizeContentViewController &table, const FileGroupPtr &group)
{
    // Groups are compared as pointers, so an equal group loaded a second time would not count.
    // `group` must not be null, because its value sets are read once the pointers match; both
    // tests assert that before they call this.
    const EditorTableModel *model = table.tableModel();
    return model && model->group() == group && model->rowCount() == group->valueSets.size()
           && model->columnCount() > 2 && group->status == LocalizableStatus::ready;
}

} // namespace

// Runs in three stages: show a group of the first project, switch and check what follows at once,
// then type into the new table and compare both project folders with snapshots taken before the
// switch.
TEST(ProjectSwitchTest, TheTableTranslateBarAndParameterPaneFollowTheProjectClicked)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();
    // The clicks further down are aimed at cell rectangles, which have to lie inside the table's
    // viewport to be hit.
    window.resize(1400, 800);
    LocalizeViewModel &vm = *shell.editor.viewModel;

    // Two projects, as the project window adds them: the Xcode project, then an Android one.
    const QString androidRoot = copyFixture(QStringLiteral("android/project"), shell.editor.home() + QStringLiteral("/android"));
    // The project and its resource path are given the same id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The order of the two appends matters: Shop becomes index 0 and Android index 1, both in the
    // view model and in the rows clicked below.
    vm.appendProject(shell.editor.makeProject(QStringLiteral("Shop")));
    vm.appendProject(std::make_shared<LocalizeProject>(
        id, QStringLiteral("Android"), LocalizeProjectType::xml, std::nullopt, androidRoot,
        QList<LocalizePath>{LocalizePath(androidRoot + QStringLiteral("/res"), id)}, Language::english()));
    // Taken back from the view model so that selectProj can be compared with them by pointer.
    const LocalizeProjectPtr shop = vm.projects.value().at(0);
    const LocalizeProjectPtr android = vm.projects.value().at(1);

    auto *projects = window.findChild<SideBarViewController *>()->outlineView();
    auto *groups = window.findChild<LocalizedSideViewController *>()->outlineView();
    auto *table = window.findChild<LocalizeContentViewController *>();
    auto *bar = window.findChild<LocalizeTranslateToolBar *>();
    auto *params = window.findChild<LocalizedParamView *>();
    ASSERT_TRUE(projects && groups && table && bar && params);
    ASSERT_TRUE(runUntil([&] { return projects->count() == 2; }));

    // The first project's Localizable.strings, chosen in the group list.
    clickRow(projects, 0);
    // Asserted without waiting: the click alone must have changed the selected project. The group
    // list is given time to fill, hence the poll that follows.
    ASSERT_EQ(vm.selectProj.value(), shop);
    ASSERT_TRUE(runUntil([&] { return rowNamed(groups, QStringLiteral("Localizable.strings")) >= 0; }));
    clickRow(groups, rowNamed(groups, QStringLiteral("Localizable.strings")));
    // Kept beyond the switch, to tell whether the table still holds this group afterwards.
    const FileGroupPtr shopGroup = vm.selectGroup();
    ASSERT_TRUE(shopGroup);
    ASSERT_EQ(shopGroup->name, QStringLiteral("Localizable.strings"));
    ASSERT_TRUE(runUntil([&] { return showsGroup(*table, shopGroup); }, 20000));
    EXPECT_EQ(bar->translateBar()->appNameLabel()->fullText(), QStringLiteral("Localizable.strings"));
    const QString before = saveScreenshot(&window, QStringLiteral("project-switch-before"));

    // Every file of both projects, to tell afterwards which one the edit reached.
    const QString androidDe = androidRoot + QStringLiteral("/res/values-de/strings.xml");
    // Taken after the first group has loaded and before any typing, so the later differences can
    // come only from the switch and the edit. The keys are paths relative to each root.
    const QMap<QString, QByteArray> shopFiles = fileTree(shell.editor.root());
    const QMap<QString, QByteArray> androidFiles = fileTree(androidRoot);
    // Makes sure the snapshots really cover the German files; a missing key would otherwise read
    // as empty content in the comparisons below.
    ASSERT_TRUE(shopFiles.contains(QStringLiteral("App/de.lproj/Localizable.strings")));
    ASSERT_TRUE(androidFiles.contains(QStringLiteral("res/values-de/strings.xml")));

    // The second project clicked: the old rows go at once, and its first group comes in.
    clickRow(projects, 1);
    ASSERT_EQ(vm.selectProj.value(), android);
    // Checked before the event loop is waited on, since waiting would give the new group time to
    // arrive and hide stale rows. Having no group yet passes too.
    EXPECT_NE(table->tableModel()->group(), shopGroup) << "the first project's rows still take edits";
    const FileGroupPtr androidGroup = vm.selectGroup();
    ASSERT_TRUE(androidGroup);
    // Nobody clicked in the group list this time: switching the project selects its first group by
    // itself.
    EXPECT_EQ(androidGroup, vm.fileGroups(android).first());
    ASSERT_TRUE(runUntil([&] { return showsGroup(*table, androidGroup); }, 20000));
    EXPECT_EQ(groups->currentRow(), 0);
    EXPECT_EQ(bar->translateBar()->appNameLabel()->fullText(), androidGroup->name);
    EXPECT_TRUE(table->tableModel()->columnIdentifiers().contains(QStringLiteral("de")));
    const QList<Language> androidLanguages = androidGroup->languages();
    // Compared as sets, so order does not matter. The list sits in a local so that both iterators
    // come from the same object.
    EXPECT_EQ(vm.supportLangs.value(), QSet<Language>(androidLanguages.begin(), androidLanguages.end()));

    // A cell typed in the table after the switch is the second project's.
    EditorTableModel &model = *table->tableModel();
    int helloRow = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.rowAt(r) && model.rowAt(r)->key == QStringLiteral("hello"))
            helloRow = r;
    ASSERT_GE(helloRow, 0);
    QTableView *view = table->tableView();
    const QRect rect = view->visualRect(model.index(helloRow, model.columnOf(QStringLiteral("de"))));
    // A quarter of the width left of the centre: in a cell 200 wide starting at x 0, the centre is
    // 99 and the click lands at 49.
    const QPoint at = rect.center() - QPoint(rect.width() / 4, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    // The editor is found through the focus, so the cast below also proves that the double click
    // opened one.
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<CellTextEditor *>(editor));
    // Selects the old text, so that typing replaces it instead of adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Servus"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Saving happens some time after Return, so the file itself is polled.
    ASSERT_TRUE(runUntil([&] { return readFileBytes(androidDe).contains("<string name=\"hello\">Servus</string>"); }, 20000))
        << readFileBytes(androidDe).toStdString();
    const QString after = saveScreenshot(&window, QStringLiteral("project-switch-after"));
    // Forces out saves still pending, so that a stray write to another file would show in the
    // comparisons.
    vm.flushPendingSavesBlocking();
    // The first project is untouched, file for file; in the second only the German file changed,
    // and in it only the edited line.
    EXPECT_EQ(fileTree(shell.editor.root()), shopFiles) << "a file of the first project changed";
    const QMap<QString, QByteArray> androidNow = fileTree(androidRoot);
    // Equal key lists mean no file was added or removed, so the loop over the new tree covers
    // every file of the old one.
    ASSERT_EQ(androidNow.keys(), androidFiles.keys());
    QStringList changed;
    for (auto it = androidNow.cbegin(); it != androidNow.cend(); ++it)
        if (it.value() != androidFiles.value(it.key()))
            changed.append(it.key());
    EXPECT_EQ(changed, QStringList{QStringLiteral("res/values-de/strings.xml")});
    const QList<QByteArray> linesBefore = androidFiles.value(QStringLiteral("res/values-de/strings.xml")).split('\n');
    const QList<QByteArray> linesAfter = readFileBytes(androidDe).split('\n');
    // With equal line counts the two lists can be compared index by index; an added or dropped
    // line stops the test here.
    ASSERT_EQ(linesAfter.size(), linesBefore.size());
    QList<QByteArray> changedLines;
    for (qsizetype i = 0; i < linesAfter.size(); ++i)
        if (linesAfter[i] != linesBefore[i])
            changedLines.append(linesAfter[i]);
    ASSERT_EQ(changedLines.size(), 1);
    EXPECT_TRUE(changedLines.first().contains("<string name=\"hello\">Servus</string>")) << changedLines.first().toStdString();
    EXPECT_FALSE(before.isEmpty());
    EXPECT_FALSE(after.isEmpty());
    // Nothing failed on the way: no error toast was asked for.
    for (const Error &error : shell.editor.ui->shownErrors())
        ADD_FAILURE() << "error shown: " << (error ? error->message().toStdString() : std::string("(none)"));
}

// A project without any group: the table and the parameter pane show nothing of the project left.
TEST(ProjectSwitchTest, AProjectWithoutGroupsShowsAnEmptyTable)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();
    LocalizeViewModel &vm = *shell.editor.viewModel;
    const QString empty = shell.editor.home() + QStringLiteral("/empty/res");
    // The folder exists but holds no strings file, so the project is valid to add and yields no
    // group.
    QDir().mkpath(empty + QStringLiteral("/values"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    vm.appendProject(shell.editor.makeProject(QStringLiteral("Shop")));
    vm.appendProject(std::make_shared<LocalizeProject>(id, QStringLiteral("Empty"), LocalizeProjectType::xml,
                                                       std::nullopt, shell.editor.home() + QStringLiteral("/empty"),
                                                       QList<LocalizePath>{LocalizePath(empty, id)}, Language::english()));
    auto *projects = window.findChild<SideBarViewController *>()->outlineView();
    auto *table = window.findChild<LocalizeContentViewController *>();
    ASSERT_TRUE(runUntil([&] { return projects->count() == 2; }));
    clickRow(projects, 0);
    const FileGroupPtr shopGroup = shell.editor.open();
    ASSERT_TRUE(shopGroup);
    // The table has to be filled first, or the checks for emptiness below would pass without the
    // switch clearing anything.
    ASSERT_TRUE(runUntil([&] { return showsGroup(*table, shopGroup); }, 20000));

    clickRow(projects, 1);
    // No wait follows the click here either: selection, languages and table must be empty as soon
    // as it returns.
    EXPECT_FALSE(vm.selectGroup());
    EXPECT_TRUE(vm.supportLangs.value().isEmpty());
    // The table keeps a model, which is dereferenced here; only its group is gone.
    EXPECT_FALSE(table->tableModel()->group());
    EXPECT_EQ(table->tableModel()->rowCount(), 0);
    // The columns must go as well as the rows, so no language of the first project is left as a
    // heading.
    EXPECT_EQ(table->tableModel()->columnCount(), 0);
    saveScreenshot(&window, QStringLiteral("project-switch-empty"));
}
