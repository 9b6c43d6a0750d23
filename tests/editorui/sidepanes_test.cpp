/*
 * Exercises the project list, project window, group list, parameter pane and add-key forms with
 * simulated clicks and keys, then checks what they show against the view model and the files on
 * disk. SidePanesTest gives a test its fixture, and the panes reach the view model installed
 * there, so a view model must be installed before a pane is built. Lists, progress counts and
 * saves catch up later than the click that causes them, which is why checks on them poll with
 * runUntil. The reveal handler, the file cell's launcher, the toast and UserSettings are shared by
 * the whole process; the first two are reset in TearDown. Modal alerts are answered by an answer
 * registered before the click that raises them.
 */
#include "panetesting.h"
#include "screenshots.h"
#include "support/openpaneldriver.h"
#include "support/testfiles.h"
#include "support/tempdir.h"
#include "tests/editor/editorfixture.h"
#include "core/usersettings.h"
#include "editorui/localizedfilecell.h"
#include "uikit/smallviews.h"
#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizedkeyviewcontroller.h"
#include "editorui/localizedsideviewcontroller.h"
#include "editorui/newprojectwindow.h"
#include "editorui/paramviewcontroller.h"
#include "editorui/sidebarviewcontroller.h"
#include "platform/desktop/revealinfilemanager.h"
#include "text/uitext.h"
#include "uikit/forms/formpathview.h"
#include "uikit/forms/formrows.h"
#include "uikit/openpanel.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QUndoStack>

namespace varnolt {
namespace {

using namespace Qt::StringLiterals;
using test::runUntil;

// A file that cannot be opened reads as empty text, so a poll for saved content may begin before
// the file exists.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Hands out a reference to its own flag, so a test that sets `flag` changes what the view model
// sees at once, without any translation running.
class FakeTranslateManager final : public TranslateManaging {
public:
    Published<bool> &isTranslating() override { return flag; }
    Published<bool> flag{false};
};

// Notes a start as the application's name, a space and the path, for example "Xcode
// /p/de.lproj/Main.strings". The note is taken before the result is returned, so failed starts are
// listed too.
class RecordingLauncher final : public ApplicationLauncher {
public:
    bool open(OpenApplication application, const QString &file) override
    {
        opened.append(displayName(application) + u' ' + file);
        return succeeds;
    }
    QStringList opened;
    // Set to false, it makes open() report a failed start, which sends the file cell down its
    // fallback of revealing the file.
    bool succeeds = true;
};

/// The table's undoable insert, as small as a test needs.
class AddRowsCommand final : public QUndoCommand {
public:
    // The view model is kept by reference and must outlive the undo stack that owns this command.
    AddRowsCommand(LocalizeViewModel &vm, QList<FileValueSetPtr> rows) : m_vm(vm), m_rows(std::move(rows)) {}
    // QUndoStack::push calls redo() itself, so pushing the command is what inserts the rows the
    // first time; adding them beforehand would insert them twice.
    void redo() override { m_vm.addValueSets(m_rows); }
    void undo() override { m_vm.removeValueSets(m_rows); }

private:
    LocalizeViewModel &m_vm;
    // The same row objects go out on undo and come back on redo, so a redone row is the very row
    // that was removed.
    QList<FileValueSetPtr> m_rows;
};

// GoogleTest makes a new object of this class for each test, so the fixture's folder, store and
// `revealed` start afresh, while the process-wide hooks have to be set and cleared by hand.
class SidePanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::registerPaneWidgets();
        // Collects the paths instead of opening a file manager on the machine that runs the tests.
        // The lambda holds `this`, so it must not stay installed longer than the fixture lives.
        setRevealInFileManagerHandler([this](const QString &path) { revealed.append(path); });
    }
    void TearDown() override
    {
        // Both hooks outlast the test object. Left in place, the handler would append to a
        // destroyed list and the launcher would go on recording for later tests.
        setRevealInFileManagerHandler({});
        LocalizedFileCell::setLauncher(nullptr);
    }

    /// A view model whose translation manager the test controls.
    std::shared_ptr<LocalizeViewModel> installWithManager(const std::shared_ptr<FakeTranslateManager> &manager)
    {
        // The order matters: the old store is dropped, the factory is set, and appStore() is
        // called just to have the store made while that factory is in place. Clearing the factory
        // afterwards releases the reference its lambda holds on the view model.
        resetAppStoreForTesting();
        LocalizeViewModel::Dependencies deps = fx.dependencies();
        // Returns the caller's own manager rather than a new one, so the flag the test sets is the
        // one the view model asks about.
        deps.makeTranslateManager = [manager] { return manager; };
        fx.viewModel = std::make_shared<LocalizeViewModel>(deps);
        setAppStoreViewModelFactory([vm = fx.viewModel] { return vm; });
        appStore();
        setAppStoreViewModelFactory({});
        return fx.viewModel;
    }

    // visualItemRect is in the viewport's coordinates, so the click must go to the viewport and
    // not to the list. The row must exist, as item(row) is null otherwise. Pending events are then
    // run so that handlers posted by the click have their turn.
    static void clickRow(QListWidget *list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        QApplication::processEvents();
    }

    test::EditorFixture fx;
    QStringList revealed;
};

// A click on a row selects its project, and a click below the rows changes nothing.
TEST_F(SidePanesTest, ProjectListShowsStoredProjectsAndFollowsClicks)
{
    // Saved before the view model is installed, so the list has to get the projects from the store
    // and not from an append.
    fx.store->saveWithPaths(*fx.makeProject(QStringLiteral("Shop")));
    fx.store->saveWithPaths(*fx.makeProject(QStringLiteral("Other")));
    const auto vm = fx.installViewModel();
    SideBarViewController bar;
    bar.resize(240, 400);
    bar.show();
    ASSERT_TRUE(runUntil([&] { return bar.outlineView()->count() == 2; }));
    EXPECT_EQ(bar.outlineView()->item(0)->text(), QStringLiteral("Shop"));
    EXPECT_EQ(bar.outlineView()->visualItemRect(bar.outlineView()->item(0)).height(), 36);
    EXPECT_EQ(bar.outlineView()->focusPolicy(), Qt::NoFocus);

    clickRow(bar.outlineView(), 1);
    ASSERT_TRUE(vm->selectProj.value());
    EXPECT_EQ(vm->selectProj.value()->name, QStringLiteral("Other"));
    // Two rows of 36 pixels end at 72, so y = 300 lies in the empty part of the list.
    QTest::mouseClick(bar.outlineView()->viewport(), Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_EQ(vm->selectProj.value()->name, QStringLiteral("Other")) << "empty space keeps the project";
}

// Walks one form through its refusals: each is met with the fields still as the last step left
// them, so the order of the steps decides which message comes next. The project that exists
// beforehand supplies the name clash at the end.
TEST_F(SidePanesTest, ProjectWindowRefusesInOrderThenAddsShop)
{
    const auto vm = fx.installViewModel();
    vm->appendProject(fx.makeProject(QStringLiteral("Shop")));
    SideBarViewController bar;
    bar.show();
    QTest::mouseClick(bar.newProjectButton(), Qt::LeftButton);
    LocalizeNewProjectWindowViewController *window = bar.newProjectWindow();
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
    LocalizeNewProjectViewController *form = window->viewController();
    // Returns the error text after pressing Add; an empty string means that the form was accepted.
    auto submit = [&] {
        QTest::mouseClick(form->addButton(), Qt::LeftButton);
        return form->errorField()->text();
    };
    // The panel is shared by the whole program, so the lambda waits for it to be gone before
    // returning. Otherwise the next call could pick up the closing panel. A failed ASSERT here
    // leaves the lambda, not the test.
    auto chooseFolder = [&](FormPathView *row, const QString &path) {
        QTest::mouseClick(row->folderButton(), Qt::LeftButton);
        OpenPanelDialog *panel = OpenPanel::shared().panel();
        ASSERT_TRUE(runUntil([panel] { return panel && panel->isVisible(); }));
        test::chooseInPanel(panel, path);
        ASSERT_TRUE(runUntil([] { return !OpenPanel::shared().panel(); }));
    };
    // Segment 0 is Xcode, 1 is Android and 2 is JSON.
    SegmentedControl *kind = form->typeSegmentView()->segmentControl();

    // JSON: the workspace first, then the folders.
    QTest::mouseClick(kind->segmentButton(2), Qt::LeftButton);
    EXPECT_FALSE(form->addButton()->isEnabled()) << "no name yet";
    QTest::keyClicks(form->nameField(), QStringLiteral("Shop"));
    EXPECT_EQ(submit(), QStringLiteral("Please select the project root directory"));
    chooseFolder(form->rootPathView(), fx.root());
    EXPECT_EQ(form->rootPathView()->path, fx.root());
    EXPECT_EQ(submit(), QStringLiteral("varnolt folder cannot be empty"));
    // A folder row that has been added but not filled counts the same as no row, so the message
    // stays.
    QTest::mouseClick(form->pathsView()->plusButton(), Qt::LeftButton);
    EXPECT_EQ(submit(), QStringLiteral("varnolt folder cannot be empty")) << "a row without a folder";
    test::saveScreenshot(window, QStringLiteral("project-window-json-error"));

    // Android: the values language once there are folders.
    QTest::mouseClick(kind->segmentButton(1), Qt::LeftButton);
    EXPECT_TRUE(form->languageMenuView()->isVisible());
    // The workspace and the empty folder row are kept from the JSON step, and the form now asks
    // for the language instead.
    EXPECT_EQ(submit(), QStringLiteral("Please select the language used in values/strings.xml"));
    test::saveScreenshot(window, QStringLiteral("project-window-android-error"));

    // Xcode: the workspace's one project file is filled in; a name no other project has (letter
    // case counts).
    QTest::mouseClick(kind->segmentButton(0), Qt::LeftButton);
    // An Xcode project is found through its project file, so the folder rows are hidden and the
    // path of the project file takes their place.
    EXPECT_FALSE(form->pathsView()->isVisible());
    EXPECT_EQ(form->projectPathView()->path, fx.root() + QStringLiteral("/Shop.xcodeproj"));
    EXPECT_TRUE(form->addButton()->isEnabled());
    // Choosing by hand the file that was already filled in must leave the form as ready as before.
    chooseFolder(form->projectPathView(), fx.root() + QStringLiteral("/Shop.xcodeproj"));
    EXPECT_TRUE(form->addButton()->isEnabled());
    EXPECT_EQ(submit(), QStringLiteral("Project name already exists"));
    test::saveScreenshot(window, QStringLiteral("project-window-xcode-error"));
    // keyClicks adds to the text already there, so without the clear the name would become
    // "Shopshop".
    form->nameField()->clear();
    QTest::keyClicks(form->nameField(), QStringLiteral("shop"));
    // "shop" differs from the existing "Shop" in letter case alone and is accepted: no error, and
    // the window closes.
    EXPECT_EQ(submit(), QString());
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(vm->projects.value().size(), 2);
    const LocalizeProjectPtr added = vm->projects.value().last();
    EXPECT_EQ(added->name, QStringLiteral("shop"));
    // Adding a project also selects it, which the list then follows by moving to its second row.
    EXPECT_EQ(vm->selectProj.value(), added);
    EXPECT_FALSE(vm->fileGroups(added).isEmpty());
    ASSERT_TRUE(runUntil([&] { return bar.outlineView()->count() == 2; }));
    EXPECT_TRUE(runUntil([&] { return bar.outlineView()->currentRow() == 1; }));

    // The same window again, emptied, with the last kind still chosen.
    QTest::mouseClick(bar.newProjectButton(), Qt::LeftButton);
    // Compares pointers: the window is kept and shown again rather than built anew, so it has to
    // empty its fields itself.
    EXPECT_EQ(bar.newProjectWindow(), window);
    EXPECT_TRUE(form->nameField()->text().isEmpty());
    EXPECT_EQ(kind->selectedSegment(), 0);
    window->close();
}

// The window belongs to the main window, its panels start in the workspace, an error goes once
// its field is filled, and the folders it is shown are named when they hold no language.
TEST_F(SidePanesTest, ProjectWindowFollowsTheWorkspaceAndNamesItsFolders)
{
    // One window takes three kinds of folders in turn: one with no language it knows, an Android
    // one and a JSON one. The warnings pile up in fx.ui, so later checks count on the earlier
    // steps having run.
    const auto vm = fx.installViewModel();
    const QString json = test::copyFixture(QStringLiteral("json/regions/locales"), fx.home() + QStringLiteral("/web"));
    const QString res = test::copyFixture(QStringLiteral("android/regions/res"), fx.home() + QStringLiteral("/app"));
    // Only folders that name no language.
    const QString unknown = fx.home() + QStringLiteral("/other/locales");
    for (const char *folder : {"ua", "yue"})
        ASSERT_TRUE(test::writeFileBytes(unknown + u'/' + QString::fromLatin1(folder) + QStringLiteral("/common.json"),
                                         "{}\n"));
    // The side bar sits inside another widget here because the project window should attach to the
    // top-level window around the bar, not to the bar.
    QWidget main;
    main.resize(900, 600);
    auto *layout = new QHBoxLayout(&main);
    auto *bar = new SideBarViewController;
    layout->addWidget(bar);
    main.show();
    QTest::mouseClick(bar->newProjectButton(), Qt::LeftButton);
    LocalizeNewProjectWindowViewController *window = bar->newProjectWindow();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    // Having a parent would normally make a widget a child inside it; isWindow() below confirms
    // that it still stands as a window of its own.
    EXPECT_EQ(window->parentWidget(), &main) << "a window of the main window";
    EXPECT_TRUE(window->isWindow());
    LocalizeNewProjectViewController *form = window->viewController();
    SegmentedControl *kind = form->typeSegmentView()->segmentControl();
    auto submit = [&] {
        QTest::mouseClick(form->addButton(), Qt::LeftButton);
        return form->errorField()->text();
    };
    // Uses EXPECT because ASSERT needs a function that returns nothing, and this one returns the
    // panel. Callers must therefore check the result for null.
    auto openPanel = [](FormPathView *row) {
        QTest::mouseClick(row->folderButton(), Qt::LeftButton);
        OpenPanelDialog *panel = OpenPanel::shared().panel();
        EXPECT_TRUE(runUntil([panel] { return panel && panel->isVisible(); }));
        return panel;
    };
    auto choose = [&](FormPathView *row, const QString &path) {
        OpenPanelDialog *panel = openPanel(row);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->parentWidget(), window) << "modal on the project window";
        test::chooseInPanel(panel, path);
        ASSERT_TRUE(runUntil([] { return !OpenPanel::shared().panel(); }));
    };

    QTest::mouseClick(kind->segmentButton(2), Qt::LeftButton);
    QTest::keyClicks(form->nameField(), QStringLiteral("W"));
    // Submitted early on purpose, so that there is an error for the next choice to clear.
    EXPECT_EQ(submit(), QStringLiteral("Please select the project root directory"));
    choose(form->rootPathView(), fx.home());
    EXPECT_TRUE(form->errorField()->text().isEmpty()) << "the workspace is filled";
    EXPECT_EQ(submit(), QStringLiteral("varnolt folder cannot be empty"));
    QTest::mouseClick(form->pathsView()->plusButton(), Qt::LeftButton);
    FormPathView *row = form->pathsView()->pathViews().first()->folderView();
    // The folder's panel starts in the workspace.
    OpenPanelDialog *panel = openPanel(row);
    ASSERT_TRUE(panel);
    // Both sides are made canonical because a temporary folder may be reached through a symbolic
    // link, which would make equal folders compare as different text.
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(fx.home()).canonicalPath());
    // Cancelling leaves the folder row empty and closes the panel alone; the project window must
    // stay open. The wait that follows keeps the next choose() from meeting this panel.
    panel->reject();
    ASSERT_TRUE(runUntil([] { return !OpenPanel::shared().panel(); }));
    EXPECT_TRUE(window->isVisible());

    choose(row, unknown);
    EXPECT_TRUE(form->errorField()->text().isEmpty()) << "every folder row is filled";
    // Both folders are refused, so no language is left and the project is not added. The second
    // line names them so that the user can see which names were not understood.
    EXPECT_EQ(submit(), QStringLiteral("Internationalization folder not found\n"
                                       "Language folders not read, as their language is not one Varnolt offers: ua, yue"));
    test::saveScreenshot(window, QStringLiteral("project-window-unrecognised-folders"));

    // Android: the chooser is labelled and offers the project's own languages first.
    QTest::mouseClick(kind->segmentButton(1), Qt::LeftButton);
    choose(row, res);
    EXPECT_TRUE(form->languageMenuView()->isVisible());
    EXPECT_EQ(form->languageMenuView()->titleLabel()->text(), QStringLiteral("values/strings.xml"));
    EXPECT_TRUE(form->languageMenuView()->titleLabel()->isVisible());
    QStringList first;
    // Gathers the entries above the first separator. Entries whose identifier is no language code,
    // such as a placeholder, are passed over.
    for (QAction *item : form->languageMenuView()->menuButton()->items()) {
        if (item->isSeparator())
            break;
        if (Language::fromCode(PopUpButton::identifier(item)))
            first.append(PopUpButton::identifier(item));
    }
    // These come from the names of the values folders. English is not among them, as the language
    // of the plain values folder is what the user is asked for, but it can still be chosen from
    // the rest of the menu.
    EXPECT_EQ(first, (QStringList{u"de"_qs, u"es-419"_qs, u"nb"_qs, u"pt"_qs, u"sr"_qs, u"ta"_qs}));
    EXPECT_EQ(submit(), QStringLiteral("Please select the language used in values/strings.xml"));
    test::chooseMenuItem(form->languageMenuView(), QStringLiteral("en"));
    EXPECT_TRUE(form->errorField()->text().isEmpty()) << "a language is chosen";
    test::saveScreenshot(window, QStringLiteral("project-window-android"));
    EXPECT_EQ(submit(), QString());
    // One project in all: the refused attempt with the unknown folders left nothing behind.
    ASSERT_EQ(vm->projects.value().size(), 1);
    const LocalizeProjectPtr android = vm->projects.value().first();
    EXPECT_TRUE(android->unrecognisedLanguageFolders().isEmpty());
    // values-pt-rAO falls back to Portuguese, which values-pt already supplies, so one of the two
    // must give way: the region folder is left out and the plain one is read.
    EXPECT_EQ(android->repeatedLanguageFolders(),
              (QList<RepeatedLanguageFolder>{{u"values-pt-rAO"_qs, *Language::fromCode(u"pt"_qs), u"values-pt"_qs, true}}));
    // Said for each scan: the refused folder above, and the project added.
    EXPECT_EQ(fx.ui->shownWarnings(), (QStringList{u"W: Language folders not read, as their language is not one Varnolt offers: ua, yue"_qs,
                                                   u"W: Language folders read as another folder's language: values-pt-rAO left out, values-pt is read"_qs}));
    // The list repeats the warning as the row's tool tip under the project's name, so it can still
    // be read once the message is gone.
    ASSERT_TRUE(runUntil([&] { return bar->outlineView()->count() == 1; }));
    EXPECT_EQ(bar->outlineView()->toolTipForRow(0),
              QStringLiteral("W\nLanguage folders read as another folder's language: values-pt-rAO left out, values-pt is read"));

    // JSON, with its underscore and region folders read.
    QTest::mouseClick(bar->newProjectButton(), Qt::LeftButton);
    QTest::mouseClick(kind->segmentButton(2), Qt::LeftButton);
    // Typed without clearing first: the window reopens emptied, so the name is "Web" and not
    // "WWeb".
    QTest::keyClicks(form->nameField(), QStringLiteral("Web"));
    choose(form->rootPathView(), fx.home());
    QTest::mouseClick(form->pathsView()->plusButton(), Qt::LeftButton);
    choose(form->pathsView()->pathViews().first()->folderView(), json);
    test::saveScreenshot(window, QStringLiteral("project-window-json"));
    EXPECT_EQ(submit(), QString());
    ASSERT_EQ(vm->projects.value().size(), 2);
    const LocalizeProjectPtr web = vm->projects.value().last();
    QStringList codes;
    // Joins the languages of all groups in their order, so the comparison below also catches a
    // language that turns up twice.
    for (const FileGroupPtr &group : vm->fileGroups(web))
        for (Language language : group->languages())
            codes.append(language.code());
    // Codes come out in one form whatever the folders look like, and the two folders that name no
    // offered language are absent. es-AR is missing because its language is read from the es
    // folder.
    EXPECT_EQ(codes, (QStringList{u"de"_qs, u"en"_qs, u"es"_qs, u"nb"_qs, u"pt-BR"_qs, u"sr"_qs, u"zh-TW"_qs}));
    EXPECT_EQ(fx.ui->shownWarnings().last(), QStringLiteral("Web: Language folders not read, as their language is not one Varnolt offers: ua, yue\n"
                                                            "Language folders read as another folder's language: es-AR left out, es is read"));
}

// While a translation runs, the selected group must not change by mouse or by key. The reload
// count checks separately that selecting redraws without rebuilding the list.
TEST_F(SidePanesTest, GroupListKeepsReaderOrderAndRefusesWhileTranslating)
{
    const auto manager = std::make_shared<FakeTranslateManager>();
    const auto vm = installWithManager(manager);
    LocalizedSideViewController side;
    side.resize(260, 300);
    side.show();
    EXPECT_TRUE(side.groups().isEmpty());
    const FileGroupPtr group = fx.open(QStringLiteral("Localizable.strings"));
    ASSERT_TRUE(group);
    ASSERT_TRUE(runUntil([&] { return !side.groups().isEmpty(); }));
    EXPECT_EQ(side.groups(), vm->fileGroups(vm->selectProj.value()));
    const int row = int(side.groups().indexOf(group));
    // Picks some row that is not the open group's, wherever the reader's order has put that group.
    const int other = row == 0 ? 1 : 0;
    // Loading redraws the one row: en has 4 keys, de 4, two of the 5 rows lack a language.
    ASSERT_TRUE(runUntil([&] { return side.cell(row)->labelCount()->text() == QStringLiteral("3/5"); }));
    // A group that has not been loaded has no count to show, so its label holds a single space.
    EXPECT_EQ(side.cell(other)->labelCount()->text(), QStringLiteral(" "));
    // Taken once loading has settled, so that reloads caused by opening the project do not count
    // against the checks below.
    const int reloads = side.reloadCount();

    manager->flag.set(true);
    clickRow(side.outlineView(), other);
    EXPECT_EQ(vm->selectGroup(), group);
    // The click may move the list's own highlight first, so the list has to put it back on the
    // open group; the check therefore waits.
    EXPECT_TRUE(runUntil([&] { return side.outlineView()->currentRow() == row; }));
    EXPECT_EQ(Toast::shared().viewModel().configuration.title, QStringLiteral("Translating, cannot switch files"));
    // The keyboard changes the current row by another route than the click, so it needs the same
    // refusal.
    QTest::keyClick(side.outlineView(), Qt::Key_Down);
    EXPECT_EQ(vm->selectGroup(), group) << "nor by keyboard";

    manager->flag.set(false);
    clickRow(side.outlineView(), other);
    EXPECT_EQ(vm->selectGroup(), side.groups().at(other));
    EXPECT_EQ(side.reloadCount(), reloads) << "choosing a group reloads no list";
    // The same project published again reloads nothing; another project does.
    vm->selectProj.set(vm->selectProj.value());
    // Gives a reload that was queued by mistake the time to happen; without the pause the count
    // could match too early.
    test::runFor(20);
    EXPECT_EQ(side.reloadCount(), reloads);
}

// Works on a bare cell with files that do not exist on disk: the cell needs their types, languages
// and paths, and the launcher records instead of starting anything.
TEST_F(SidePanesTest, FileCellProgressAndOpening)
{
    const Language en = Language::fromCode(QStringLiteral("en")).value();
    const Language de = Language::fromCode(QStringLiteral("de")).value();
    const Language base = Language::fromCode(QStringLiteral("Base")).value();
    auto file = [](FileType type, Language language) {
        return std::make_shared<File>(QUuid::createUuid().toString(), type, language,
                                      QStringLiteral("/p/") + language.code() + QStringLiteral(".lproj/Main.strings"),
                                      QStringLiteral("/p"));
    };
    auto group = std::make_shared<FileGroup>(QStringLiteral("Main.strings"), QStringLiteral("App"),
                                             QList<FilePtr>{file(FileType::strings, base), file(FileType::strings, en),
                                                            file(FileType::strings, de)},
                                             LocalizableStatus::unloaded, true);
    LocalizedFileCell cell;
    cell.fileGroup = group;
    cell.sourceLanguageCode = QStringLiteral("de");
    cell.configure();
    // An unloaded group shows a blank count, not "0/0"; that one is for a loaded group without
    // rows, as the next step shows.
    EXPECT_EQ(cell.labelCount()->text(), QStringLiteral(" "));
    EXPECT_FALSE(cell.tagLabel()->isHidden()) << "found automatically";
    EXPECT_EQ(cell.tagLabel()->text(), QStringLiteral("App"));
    EXPECT_EQ(cell.pathButton()->toolTip(), QStringLiteral("Open in Xcode"));
    group->status = LocalizableStatus::ready;
    cell.configure();
    EXPECT_EQ(cell.labelCount()->text(), QStringLiteral("0/0"));
    auto complete = std::make_shared<FileValueSet>(QStringLiteral("a"));
    for (const Language &language : {base, en, de})
        complete->setValue(QStringLiteral("x"), language);
    auto partial = std::make_shared<FileValueSet>(QStringLiteral("b"));
    partial->setValue(QStringLiteral("x"), en);
    partial->setValue(QStringLiteral("x"), de);
    // An empty value counts as missing. `partial` has text in English and German but an empty one
    // in Base, so one row of two is complete and the label reads "1/2".
    partial->setValue(QString(), base);
    group->valueSets = {complete, partial};
    cell.configure();
    EXPECT_EQ(cell.labelCount()->text(), QStringLiteral("1/2"));

    struct Case {
        FileType type;
        const char *app;
    };
    EXPECT_EQ(openApplication(FileType::unknown), OpenApplication::finder);
    for (const Case &c : {Case{FileType::xml, "Android Studio"}, Case{FileType::json, "VS Code"},
                          Case{FileType::xcstrings, "Xcode"}}) {
        LocalizedFileCell other;
        // Built without the last two arguments, so the group is not marked as found automatically
        // and its tag stays hidden.
        other.fileGroup = std::make_shared<FileGroup>(QStringLiteral("g"), QStringLiteral("p"),
                                                      QList<FilePtr>{file(c.type, en)});
        other.configure();
        EXPECT_EQ(other.pathButton()->toolTip(), QStringLiteral("Open in ") + QString::fromLatin1(c.app));
        EXPECT_TRUE(other.tagLabel()->isHidden());
    }

    // The source language's file opens; without one the first file; a failed start reveals it.
    auto launcher = std::make_shared<RecordingLauncher>();
    LocalizedFileCell::setLauncher(launcher);
    cell.show();
    QTest::mouseClick(cell.pathButton(), Qt::LeftButton);
    // The source language is German, so the German file opens although it is the last of the
    // three.
    EXPECT_EQ(launcher->opened, QStringList{QStringLiteral("Xcode /p/de.lproj/Main.strings")});
    cell.sourceLanguageCode = QStringLiteral("fr");
    // French has no file in the group, so the cell falls back to the first file, Base. As the
    // start is reported as failed, that same path is revealed as well.
    launcher->succeeds = false;
    QTest::mouseClick(cell.pathButton(), Qt::LeftButton);
    EXPECT_EQ(launcher->opened.last(), QStringLiteral("Xcode /p/Base.lproj/Main.strings"));
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/p/Base.lproj/Main.strings")});
    cell.sourceLanguageCode = QStringLiteral("no-such-code");
    QTest::mouseClick(cell.pathButton(), Qt::LeftButton);
    // A source code that names no language opens nothing: the count stays at the two starts above.
    EXPECT_EQ(launcher->opened.size(), 2);

    // Desktop entries give an argument list with the file in place of the field code.
    QTemporaryDir data;
    QDir().mkpath(data.filePath(QStringLiteral("applications")));
    QFile entry(data.filePath(QStringLiteral("applications/code.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The second section has an Exec line of its own, which must not be taken for the
    // application's. %F marks where the file goes in the command.
    entry.write("[Desktop Entry]\nName=Code\nExec=/usr/share/code/code --new-window %F\n[Desktop Action x]\nExec=nope\n");
    entry.close();
    // Quotes, spaces and a semicolon in the path must stay inside one list element; a command
    // built as a single string would break it apart.
    const QString odd = QStringLiteral("/p/a \"b\"; rm -rf x/en.json");
    EXPECT_EQ(desktopEntryCommand(OpenApplication::vsCode, odd, {data.path()}),
              (QStringList{QStringLiteral("/usr/share/code/code"), QStringLiteral("--new-window"), odd}));
    // The folder has no entry for this application, so there is no command, which callers can tell
    // from an empty one.
    EXPECT_EQ(desktopEntryCommand(OpenApplication::androidStudio, odd, {data.path()}), std::nullopt);
}

// Name and tag share one line of the cell. The name is shortened before it is drawn and keeps the
// larger share, and the tag may shrink to nothing.
TEST_F(SidePanesTest, FileCellNamesEllipsisNeverCutByTheTag)
{
    const Language en = *Language::fromCode(QStringLiteral("en"));
    auto groupOf = [&](const QString &name, const QString &parent, const QString &path) {
        auto file = std::make_shared<File>(QUuid::createUuid().toString(), FileType::strings, en, path, QStringLiteral("/p"));
        return std::make_shared<FileGroup>(name, parent, QList<FilePtr>{file}, LocalizableStatus::unloaded, true);
    };
    struct Case {
        const char *what;
        QString name;
        QString parent;
        int width;
    };
    const QString picker = QStringLiteral("FontPickerWindowController.strings");
    const QString catalog = QStringLiteral("Localizable.xcstrings");
    const Case cases[] = {
        {"a long name and tag in a narrow list", picker, QStringLiteral("FontPickerWindow"), 220},
        {"a catalog beside a long tag", catalog, QStringLiteral("SharedResourcesOfTheApplication"), 240},
        {"room for both", catalog, QStringLiteral("App"), 600},
    };
    QWidget strip;
    auto *column = new QVBoxLayout(&strip);
    column->setContentsMargins(0, 0, 0, 0);
    QList<LocalizedFileCell *> cells;
    for (const Case &c : cases) {
        auto *cell = new LocalizedFileCell;
        cell->fileGroup = groupOf(c.name, c.parent, QStringLiteral("/p/en.lproj/") + c.name);
        cell->sourceLanguageCode = QStringLiteral("en");
        cell->configure();
        // A fixed width keeps the layout from stretching the cells, so each case is measured at
        // its own width, side by side in one window.
        cell->setFixedWidth(c.width);
        column->addWidget(cell, 0, Qt::AlignLeft);
        cells.append(cell);
    }
    strip.show();
    // The shortened texts depend on the final widths, which are settled only after the window is
    // shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QApplication::processEvents();
    test::saveScreenshot(&strip, QStringLiteral("group-list-cells"));

    const QChar ellipsis(0x2026);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        LocalizedFileCell *cell = cells[i];
        const QString shown = cell->labelName()->text();
        // The tool tip holds the full path, so a name cut in the label can still be read whole.
        EXPECT_EQ(cell->toolTip(), QDir::toNativeSeparators(QStringLiteral("/p/en.lproj/") + cases[i].name));
        if (cases[i].width >= 600) {
            EXPECT_EQ(shown, cases[i].name);
            EXPECT_EQ(cell->tagLabel()->text(), cases[i].parent);
            continue;
        }
        // Cut only with an ellipsis, after a few letters of the name at least, and the name
        // keeps more room than the tag.
        ASSERT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
        // Four characters with the ellipsis means at least three letters of the name.
        EXPECT_GE(shown.size(), 4) << shown.toStdString();
        EXPECT_TRUE(cases[i].name.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GT(cell->labelName()->width(), cell->tagLabel()->width());
        const QString tag = cell->tagLabel()->text();
        // A tag squeezed to zero width is allowed in a narrow cell, and its text is then not
        // looked at.
        if (cell->tagLabel()->width() > 0) {
            EXPECT_TRUE(tag == cases[i].parent || tag.endsWith(ellipsis)) << tag.toStdString();
        }
        EXPECT_FALSE(cell->labelName()->geometry().intersects(cell->tagLabel()->geometry()));
    }
}

// The pane asks for languages to be added or removed, and something else has to act on it. The
// subscriber below stands in that place, recording "+fr" or "-de" and carrying out additions.
TEST_F(SidePanesTest, ParameterPaneLanguagesAndProjectDeletion)
{
    const auto vm = fx.installViewModel();
    const FileGroupPtr group = fx.open();
    ASSERT_TRUE(group);
    // The table acts on the pane's language requests; here the test does.
    QStringList requests;
    // The subscription is held in `actions` for the whole test. The second part of the request is
    // true for a removal; an empty request is passed over.
    Cancellable actions = vm->supportLangAction.subscribe([&](const LocalizeViewModel::SupportLangAction &action) {
        if (!action)
            return;
        requests.append((action->second ? QStringLiteral("-") : QStringLiteral("+")) + action->first.code());
        if (!action->second)
            vm->addLanguage(action->first);
    });
    ParamViewController pane;
    pane.resize(320, 520);
    pane.show();
    LocalizedParamView *view = pane.localParamView();
    FormMenuView *support = view->supportLangsMenuView();
    // The placeholder item shows how many languages the group has, here English and German, so "2"
    // also tells that the pane has caught up with the opened group.
    ASSERT_TRUE(runUntil([&] {
        return PopUpButton::title(support->menuButton()->item(QStringLiteral("language"))) == QStringLiteral("2");
    }));
    EXPECT_TRUE(support->menuButton()->item(QStringLiteral("de"))->isChecked());
    EXPECT_TRUE(view->serverMenuView()->isHidden());
    EXPECT_EQ(view->modelMenuView()->menuButton()->items().size(), 3);
    QStringList beforeSeparator;
    for (QAction *item : view->sourLangMenuView()->menuButton()->items()) {
        if (item->isSeparator())
            break;
        if (Language::fromCode(PopUpButton::identifier(item)))
            beforeSeparator.append(PopUpButton::identifier(item));
    }
    EXPECT_EQ(beforeSeparator.size(), 19) << "the common languages, then the separator";

    test::chooseMenuItem(view->sourLangMenuView(), QStringLiteral("de"));
    EXPECT_EQ(vm->sourceLang.value(), Language::fromCode(QStringLiteral("de")));
    // The choice is stored in the settings as well as in the view model, so it outlives the pane.
    EXPECT_EQ(fx.settings->localizeSourceLang(), QStringLiteral("de"));
    test::chooseMenuItem(support, QStringLiteral("language"));
    EXPECT_TRUE(requests.isEmpty()) << "the globe placeholder does nothing";

    test::chooseMenuItem(support, QStringLiteral("fr"));
    EXPECT_EQ(requests, QStringList{QStringLiteral("+fr")});
    // The new language's file is written after the request, so its appearance is polled for.
    EXPECT_TRUE(runUntil([&] { return QFile::exists(fx.root() + QStringLiteral("/App/fr.lproj/Localizable.strings")); }));

    QString informative;
    // Registered before the choice because the alert is modal: the call that raises it would
    // otherwise wait for a user. `informative` receives the alert's text for the checks below.
    test::answerNextAlert(AlertButton::cancel, &informative);
    test::chooseMenuItem(support, QStringLiteral("de"));
    EXPECT_EQ(requests, QStringList{QStringLiteral("+fr")}) << "cancel removes nothing";
    // Choosing a checked item unchecks it, so a cancelled removal has to restore the mark or the
    // menu would disagree with the group.
    EXPECT_TRUE(support->menuButton()->item(QStringLiteral("de"))->isChecked()) << "and checks it again";
    EXPECT_TRUE(informative.contains(QStringLiteral("de.lproj/Localizable.strings")));
    EXPECT_TRUE(informative.endsWith(QStringLiteral("Cannot rollback after deletion")));
    test::answerNextAlert(AlertButton::delete_);
    test::chooseMenuItem(support, QStringLiteral("de"));
    EXPECT_EQ(requests.last(), QStringLiteral("-de"));
    // The subscriber above only records a removal, so it is not what takes German off this list.
    EXPECT_FALSE(vm->supportLangs.value().contains(Language::fromCode(QStringLiteral("de")).value()));

    // The language menu, open.
    QMenu *menu = support->menuButton()->menu();
    // popup() returns at once, unlike exec(), so the test can wait for the menu and take its
    // picture.
    menu->popup(pane.mapToGlobal(QPoint(20, 60)));
    ASSERT_TRUE(runUntil([menu] { return menu->isVisible(); }));
    test::saveScreenshot(menu, QStringLiteral("param-language-menu"));
    menu->close();

    test::answerNextAlert(AlertButton::cancel);
    QTest::mouseClick(view->saveButtonView()->button(), Qt::LeftButton);
    EXPECT_EQ(vm->projects.value().size(), 1);
    test::answerNextAlert(AlertButton::delete_);
    QTest::mouseClick(view->saveButtonView()->button(), Qt::LeftButton);
    EXPECT_TRUE(vm->projects.value().isEmpty());
    // Deleting the last project also clears the selection, so nothing keeps pointing at a project
    // that is gone.
    EXPECT_FALSE(vm->selectProj.value());
}

// Adds keys through the sheet from a table of cases, follows the accepted ones through undo, redo
// and saving, then repeats the adding in the panel that stays open.
TEST_F(SidePanesTest, AddKeyPanelTable)
{
    const auto vm = fx.installViewModel(20);
    const FileGroupPtr group = fx.open();
    ASSERT_TRUE(group);
    QUndoStack undo;
    // The push runs the command's redo(), so this one call both inserts the rows and makes the
    // insertion undoable.
    vm->addValueSetsHandler = [&](const QList<FileValueSetPtr> &rows) { undo.push(new AddRowsCommand(*vm, rows)); };
    QWidget host;
    host.resize(600, 400);
    host.show();

    struct Case {
        const char *key;
        bool autoJoin;
        const char *module;
        const char *value;
        const char *keyShown;  // the key field after typing
        const char *error;     // the error label after Add, or null when the row is added
        const char *added;     // the added row's key
    };
    // With autoJoin on, a space becomes an underscore, one for one: "a  b" gives "a__b". With it
    // off, the space stays and is refused on Add. The module is joined in front with an
    // underscore, and the clash is judged on the joined key: "title" under "home" is added as
    // "home_title", while under "cart" it already exists. The cases share one group, so rows added
    // earlier are present for later ones.
    const Case cases[] = {
        {"New Item", true, "", R"(Say "hi")", "new_item", nullptr, "new_item"},
        {"Two Words", false, "", "v", "two words", "The key should not contain white spaces", nullptr},
        {"a  b", true, "", "v", "a__b", nullptr, "a__b"},
        {"Title", true, "home", "v", "title", nullptr, "home_title"},
        {"title", true, "cart", "v", "title", "Key already exists", nullptr},
        {"no_value", true, "", "", "no_value", "Please fill in value", nullptr},
    };
    for (const Case &c : cases) {
        // Set before the sheet is made, so the sheet starts with the setting of its case.
        UserSettings::autoJoin().set(c.autoJoin);
        QDialog *sheet = showAddKeySheet(&host);
        // Becomes null when the sheet is deleted, which makes it possible to ask about the sheet
        // after it has closed without touching freed memory.
        QPointer<QDialog> alive(sheet);
        auto *panel = sheet->findChild<LocalizedKeyViewController *>();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->pathMenuView()->isHidden());
        LocalizeKeyValueView *form = panel->keyValueView();
        QTest::keyClicks(form->keyField(), QString::fromUtf8(c.key));
        EXPECT_EQ(form->keyField()->text(), QString::fromUtf8(c.keyShown)) << c.key;
        QTest::keyClicks(form->valueField(), QString::fromUtf8(c.value));
        QTest::keyClicks(form->moduleField(), QString::fromUtf8(c.module));
        // Without a value the Add button is disabled and cannot bring up the message, so Return in
        // the key field is used to submit.
        if (QString::fromUtf8(c.value).isEmpty()) {
            EXPECT_FALSE(form->addButton()->isEnabled());
            QTest::keyClick(form->keyField(), Qt::Key_Return);
        } else {
            QTest::mouseClick(form->addButton(), Qt::LeftButton);
        }
        if (c.error) {
            EXPECT_EQ(form->errorLabel()->text(), QString::fromUtf8(c.error)) << c.key;
            EXPECT_TRUE(alive && sheet->isVisible()) << "the sheet stays open with the text";
            if (std::string(c.key) == "title")
                test::saveScreenshot(sheet, QStringLiteral("addkey-sheet-error"));
            sheet->close();
        } else {
            EXPECT_TRUE(runUntil([&] { return !alive; })) << "the sheet closes after an add";
            // Looks for the joined key, not for the text in the key field.
            EXPECT_TRUE(test::EditorFixture::row(group, QString::fromUtf8(c.added))) << c.added;
        }
        QApplication::processEvents();
    }

    // The first row: escaped in .strings, in its sorted place, undoable and redoable, saved.
    const FileValueSetPtr added = test::EditorFixture::row(group, QStringLiteral("new_item"));
    ASSERT_TRUE(added);
    // The row stores the text as a .strings file writes it, with a backslash before each quote, so
    // what was typed as Say "hi" is two characters longer here.
    EXPECT_EQ(added->values.first()->value, QStringLiteral(R"(Say \"hi\")"));
    QStringList keys;
    for (const FileValueSetPtr &row : group->valueSets)
        keys.append(row->key);
    // The whole list is compared with a sorted copy, so a row put in the wrong place shows up
    // wherever it lands. Letter case does not count in the order.
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(keys, sorted);
    const QString english = fx.root() + QStringLiteral("/App/en.lproj/Localizable.strings");
    EXPECT_TRUE(runUntil([&] { return readFile(english).contains(QStringLiteral(R"("new_item" = "Say \"hi\"";)")); }));
    // The value was entered for the source language, so the key must not be written to the German
    // file as an empty entry.
    EXPECT_FALSE(readFile(fx.root() + QStringLiteral("/App/de.lproj/Localizable.strings")).contains(u"new_item"));
    // Three of the six cases were accepted: new_item, a__b and home_title. The refused ones must
    // not leave empty steps on the stack.
    ASSERT_EQ(undo.count(), 3);
    // new_item was added first and so is undone last; it takes all three steps to remove it, and
    // the single redo further down brings back just that row.
    undo.undo();
    undo.undo();
    undo.undo();
    EXPECT_FALSE(test::EditorFixture::row(group, QStringLiteral("new_item")));
    EXPECT_TRUE(runUntil([&] { return !readFile(english).contains(u"new_item"); }));
    undo.redo();
    EXPECT_TRUE(test::EditorFixture::row(group, QStringLiteral("new_item")));

    // The status-item panel: its menu picks a group of any project; the module stays after an add;
    // a String Catalog keeps quotes as typed.
    LocalizedKeyViewController popover;
    popover.show();
    ASSERT_TRUE(runUntil([&] { return popover.menuItems().size() > 1; }));
    EXPECT_FALSE(popover.menuItems().first().isEnable) << "project headings are not choosable";
    FileGroupPtr catalog;
    for (const FileGroupPtr &g : vm->fileGroups(vm->selectProj.value()))
        if (g->fileType() == FileType::xcstrings)
            catalog = g;
    ASSERT_TRUE(catalog);
    // Menu items are identified by the group's UUID written without braces; with braces the item
    // would not be found.
    test::chooseMenuItem(popover.pathMenuView(), catalog->uuid.toString(QUuid::WithoutBraces));
    EXPECT_EQ(vm->selectGroup(), catalog);
    // Choosing the group starts loading its rows. Adding before that has ended would put a key
    // into a group whose rows are still to come.
    ASSERT_TRUE(runUntil([&] { return catalog->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); }));
    LocalizeKeyValueView *form = popover.keyValueView();
    QTest::keyClicks(form->keyField(), QStringLiteral("quote"));
    QTest::keyClicks(form->valueField(), QStringLiteral(R"(it's "x")"));
    QTest::keyClicks(form->moduleField(), QStringLiteral("shop"));
    QTest::mouseClick(form->addButton(), Qt::LeftButton);
    // autoJoin is still on from the last case above, and the module "shop" is joined to "quote".
    const FileValueSetPtr catalogRow = test::EditorFixture::row(catalog, QStringLiteral("shop_quote"));
    ASSERT_TRUE(catalogRow);
    EXPECT_EQ(catalogRow->values.first()->value, QStringLiteral(R"(it's "x")"));
    // The module stays for the next key while the key and value are emptied, so several keys of
    // one module can be added in a row.
    EXPECT_EQ(form->moduleField()->text(), QStringLiteral("shop"));
    EXPECT_TRUE(form->keyField()->text().isEmpty());
    EXPECT_TRUE(form->valueField()->text().isEmpty());

    // A source language the group lacks: the value goes to the project's own language.
    static_cast<MemoryEditorSettings &>(vm->settings()).setLocalizeSourceLang(QStringLiteral("ja"));
    QTest::keyClicks(form->keyField(), QStringLiteral("own"));
    QTest::keyClicks(form->valueField(), QStringLiteral("v"));
    QTest::mouseClick(form->addButton(), Qt::LeftButton);
    // "shop" was not typed again: it is the module kept from the add before.
    const FileValueSetPtr own = test::EditorFixture::row(catalog, QStringLiteral("shop_own"));
    ASSERT_TRUE(own);
    ASSERT_EQ(own->values.size(), 1);
    // The catalog has no Japanese, so the single value is stored as English rather than being
    // dropped or adding a language.
    EXPECT_EQ(own->values.first()->language, Language::english());

}

// This sheet knows no view model: it validates and adds through two closures, and remembers the
// module in UserSettings.
TEST_F(SidePanesTest, OlderAddKeySheet)
{
    UserSettings::autoJoin().set(true);
    UserSettings::moduleKey().set(QStringLiteral("home_"));
    FileKeyAddViewController sheet;
    EXPECT_EQ(sheet.moduleField()->text(), QStringLiteral("home_"));
    QTest::mouseClick(sheet.addButton(), Qt::LeftButton); // no closures: nothing happens
    QStringList added;
    sheet.addStringHandler = [&](const QString &key, const QString &value, const QString &) { added << key << value; };
    // Returning no error lets the add go on. Here an empty value is the one thing refused.
    sheet.validationHandler = [](const QString &, const QString &value, const QString &, const QString &)
        -> std::optional<FileKeyAddViewController::FileKeyAddError> {
        if (value.isEmpty())
            return FileKeyAddViewController::FileKeyAddError::valueMust;
        return std::nullopt;
    };
    sheet.show();
    // Two spaces give two underscores and the letters turn lower case, as in the other form.
    QTest::keyClicks(sheet.textFieldKey(), QStringLiteral("Big  Title"));
    EXPECT_EQ(sheet.keyValue, QStringLiteral("big__title"));
    QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.errorValue, QStringLiteral("Please fill in value"));
    // A refused entry must not reach the add handler.
    EXPECT_TRUE(added.isEmpty());
    sheet.moduleField()->clear();
    QTest::keyClicks(sheet.moduleField(), QStringLiteral("cart_"));
    QTest::keyClicks(sheet.valueField(), QStringLiteral("Big"));
    QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
    // The module here carries its own underscore, so the key is plain "cart_" followed by
    // "big__title", with no separator put between them.
    EXPECT_EQ(added, (QStringList{QStringLiteral("cart_big__title"), QStringLiteral("Big")}));
    // The new module is stored for the next sheet, while this sheet's moduleKey keeps the value it
    // was opened with.
    EXPECT_EQ(UserSettings::moduleKey().value(), QStringLiteral("cart_"));
    EXPECT_EQ(sheet.moduleKey, QStringLiteral("home_"));
}

// Follows one label through a chain of edits: 3/5, 3/6, 4/6, 0/6, 4/6, 4/5. Each step starts from
// the count before it, so the steps cannot be reordered. The second number is the rows, the first
// those with a value in every language.
TEST_F(SidePanesTest, GroupProgressFollowsAddedKeysAndLanguages)
{
    const auto vm = fx.installViewModel(20);
    // The main window's content: the group list beside the table, and the parameter pane.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new LocalizeContentViewController;
    auto *content = new SideBarContentViewController(table);
    auto *param = new ParamViewController;
    param->setFixedWidth(300);
    layout->addWidget(content, 1);
    layout->addWidget(param);
    window.resize(1100, 560);
    window.show();
    const FileGroupPtr group = fx.open();
    ASSERT_TRUE(group);
    LocalizedSideViewController *side = content->localizedViewController()->sideBarViewController();
    ASSERT_TRUE(runUntil([&] { return side->groups().contains(group); }));
    const int row = int(side->groups().indexOf(group));
    auto progress = [&] { return side->cell(row)->labelCount()->text(); };
    // en has 4 keys, de 4: two of the 5 rows lack a language.
    ASSERT_TRUE(runUntil([&] { return progress() == u"3/5"_s; })) << progress().toStdString();
    // Four columns for two languages; adding French makes it five. The wait is needed because the
    // table must be ready before it is edited.
    ASSERT_TRUE(runUntil([&] { return table->tableModel() && table->tableModel()->columnCount() == 4; }));

    // Add Key: the new row holds the source language's value only.
    QDialog *sheet = showAddKeySheet(&window);
    QPointer<QDialog> open(sheet);
    auto *panel = sheet->findChild<LocalizedKeyViewController *>();
    ASSERT_TRUE(panel);
    QTest::keyClicks(panel->keyValueView()->keyField(), QStringLiteral("pear"));
    QTest::keyClicks(panel->keyValueView()->valueField(), QStringLiteral("Pear"));
    QTest::mouseClick(panel->keyValueView()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !open; }));
    // The total grows by one and the complete rows stay at three, as "pear" has no German yet.
    EXPECT_TRUE(runUntil([&] { return progress() == u"3/6"_s; })) << progress().toStdString();

    // A value typed into its empty German cell completes it.
    table->setCellValue(QStringLiteral("Birne"), test::EditorFixture::row(group, QStringLiteral("pear")), u"de"_s);
    EXPECT_TRUE(runUntil([&] { return progress() == u"4/6"_s; })) << progress().toStdString();

    // A language added from the parameter pane leaves every row without its value; removed, it
    // gives the count back.
    FormMenuView *support = param->localParamView()->supportLangsMenuView();
    // The menu is filled after the group opens, and choosing an item that is not there yet would
    // do nothing useful.
    ASSERT_TRUE(runUntil([&] { return support->menuButton()->item(QStringLiteral("fr")) != nullptr; }));
    test::chooseMenuItem(support, QStringLiteral("fr"));
    EXPECT_TRUE(runUntil([&] { return progress() == u"0/6"_s; })) << progress().toStdString();
    ASSERT_TRUE(runUntil([&] { return table->tableModel()->columnCount() == 5; }));
    // Lets a toast fade so that it does not cover the picture. The result is not checked, as a
    // toast that stays would spoil only the screenshot.
    test::runUntil([] { return !Toast::shared().viewModel().showToast(); }, 2000);
    test::saveScreenshot(&window, QStringLiteral("sidepanes-progress-after-language"));
    // Removing a language asks first, so the answer must be waiting before the item is chosen.
    test::answerNextAlert(AlertButton::delete_);
    test::chooseMenuItem(support, QStringLiteral("fr"));
    // The count returns to 4/6 and not to a lower one, so taking French away has left the other
    // values untouched.
    EXPECT_TRUE(runUntil([&] { return progress() == u"4/6"_s; })) << progress().toStdString();

    // A key deleted from the table.
    table->removeValueSets({test::EditorFixture::row(group, QStringLiteral("only_de"))}, true);
    EXPECT_TRUE(runUntil([&] { return progress() == u"4/5"_s; })) << progress().toStdString();
}

// Lays the panes out as in the main window for the pictures, and checks where the add-key sheet
// opens.
TEST_F(SidePanesTest, Screenshots)
{
    const auto vm = fx.installViewModel();
    ASSERT_TRUE(fx.open());
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new SideBarViewController;
    bar->setFixedWidth(200);
    // A plain label fills the table's place, as the panes around it are what is pictured.
    auto *table = new QLabel(QStringLiteral("(editor table)"));
    table->setAlignment(Qt::AlignCenter);
    auto *content = new SideBarContentViewController(table);
    auto *param = new ParamViewController;
    param->setFixedWidth(300);
    layout->addWidget(bar);
    layout->addWidget(content, 1);
    layout->addWidget(param);
    window.resize(1100, 560);
    window.show();
    // The project list and the group list fill separately, so both are waited for before the
    // picture.
    ASSERT_TRUE(runUntil([&] {
        return bar->outlineView()->count() == 1
               && content->localizedViewController()->sideBarViewController()->groups().size() == 3;
    }));
    test::runFor(50);
    test::saveScreenshot(&window, QStringLiteral("sidepanes-shop"));

    QDialog *sheet = showAddKeySheet(&window);
    auto *panel = sheet->findChild<LocalizedKeyViewController *>();
    QTest::keyClicks(panel->keyValueView()->keyField(), QStringLiteral("Checkout Title"));
    // insert() puts the text in directly, because simulated key clicks are made from simple
    // keyboard characters and cannot type these.
    panel->keyValueView()->valueField()->insert(QStringLiteral("结账 ✓"));
    test::saveScreenshot(sheet, QStringLiteral("addkey-sheet"));
    // Over its window (on its screen, where the window's middle is not), and titled once: by
    // its title bar, not again inside.
    const QRect screen = window.screen()->availableGeometry();
    // On a screen smaller than the sheet it cannot fit, so the size is accepted as a reason for
    // reaching outside.
    EXPECT_TRUE(screen.contains(sheet->frameGeometry()) || sheet->frameGeometry().size().width() > screen.width()
                || sheet->frameGeometry().size().height() > screen.height());
    // A window partly off the screen has its sheet moved inside the screen, so the centres are
    // compared only when the whole window is visible. Up to 8 pixels across and down together are
    // allowed, for rounding and window frames.
    if (screen.contains(window.frameGeometry())) {
        EXPECT_LE((sheet->frameGeometry().center() - window.frameGeometry().center()).manhattanLength(), 8);
    }
    EXPECT_FALSE(panel->titleLabel()->isVisible());
    EXPECT_EQ(sheet->windowTitle(), UIText::text(u"add_key_value"));
    sheet->close();
}

} // namespace
} // namespace varnolt
