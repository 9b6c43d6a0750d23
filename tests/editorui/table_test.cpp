// The editor table over a real editor state: edits with undo and redo down to the files, the
// row and cell announcements, columns, sorting, the hover buttons and the find bar.

#include "tablesupport.h"

#include "core/extraskeys.h"
#include "editorui/frozenkeycolumn.h"
#include "platform/runtime/notificationcenter.h"
#include "screenshots.h"
#include "text/uitext.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

// Drives the editor table with mouse and key events and with direct calls, in a TableWindow made
// anew by each test, and compares what the model shows with the undo stack, the files and the
// screen. Work that is queued or delayed, such as searches, saves and rebuilds, is waited for with
// runUntil(), or given time with runFor() where nothing may happen. The list here holds the keys
// of the default group in the table's first order, which ignores case: "Banana" comes after
// "apple". Tests return to it after an undo or a cancelled edit.
const QString kAllKeys = QStringLiteral("apple,Banana,cart_title,checkout,only_de");

// Sends a plain click and then a double click to the same point. An item view takes its mouse
// events on the viewport, so the position is in viewport coordinates, as the rectangles from
// cellRect() are.
void doubleClick(QWidget *viewport, const QPoint &pos)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
}

// One case per kind of undoable edit: what the table shows after the edit, after Undo and after
// Redo, and what the file holds once saved.
struct UndoCase {
    QString name;
    std::function<void(TableWindow &)> edit;
    // Reads the part of the table the edit touches as one string, so a single comparison covers
    // every row. It runs before the edit, after it and after each undo and redo, and so must not
    // change anything.
    std::function<QString(TableWindow &)> observe;
    // Rows appear in their order after the edit. A renamed key keeps its place ("pear" still
    // stands before "Banana"), while an inserted "cherry" lands between "checkout" and "only_de".
    QString afterEdit;
    // Also compared with the state read before the edit, so it has to be the fixture's own
    // content.
    QString afterUndo;
    // Path below the fixture's root of the one file that is read back after the saves.
    QString file;
    QString fileHas;
    // An empty fileHas or fileLacks skips that check. Where the new text contains the old, the
    // quotes belong to the search: "Apfelkuchen" contains Apfel, but the file must no longer hold
    // Apfel between quotes.
    QString fileLacks;
};

// Joins the German values in row order with commas. A missing value leaves an empty part, so five
// empty cells read as four commas and "Apfel,,Warenkorb" has nothing for the second row.
QString deColumn(TableWindow &t)
{
    return t.column(QStringLiteral("de"));
}

// The list is built once, and its functions take the window as an argument, so no case keeps state
// from one window to another. An ASSERT_ inside such a function returns from that function alone,
// which is why the edits return void.
const QList<UndoCase> &undoCases()
{
    static const QList<UndoCase> cases{
        {u"cell typed in place"_s,
         [](TableWindow &t) {
             const QRect rect = t.cellRect(QStringLiteral("apple"), QStringLiteral("de"));
             doubleClick(t.view().viewport(), rect.center() - QPoint(rect.width() / 4, 0));
             // The open editor is found through the keyboard focus. The type check after it makes
             // sure that the keys go to a cell editor and not to the table.
             QWidget *editor = QApplication::focusWidget();
             ASSERT_TRUE(qobject_cast<CellTextEditor *>(editor));
             // Selecting the old text first makes the typed word replace it; otherwise
             // "Apfelkuchen" would be added to "Apfel".
             QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(editor, QStringLiteral("Apfelkuchen"));
             QTest::keyClick(editor, Qt::Key_Return);
         },
         [](TableWindow &t) { return t.cell(QStringLiteral("apple"), QStringLiteral("de")); }, u"Apfelkuchen"_s, u"Apfel"_s,
         u"App/de.lproj/Localizable.strings"_s, u"\"apple\" = \"Apfelkuchen\";"_s, u"\"Apfel\""_s},
        {u"key renamed"_s,
         [](TableWindow &t) { t.table->setCellValue(QStringLiteral("pear"), t.row(QStringLiteral("apple")), u"key"_s); },
         [](TableWindow &t) { return t.keys(); }, u"pear,Banana,cart_title,checkout,only_de"_s, kAllKeys,
         u"App/en.lproj/Localizable.strings"_s, u"\"pear\" = \"Apple\";"_s, u"\"apple\""_s},
        {u"column cleared"_s,
         [](TableWindow &t) { t.table->clearColumnValues(t.vm().selectGroup()->valueSets, u"de"_s, true); },
         deColumn, u",,,,"_s, u"Apfel,,Warenkorb,Zur Kasse,Nur Deutsch"_s, u"App/de.lproj/Localizable.strings"_s, u""_s,
         u"Warenkorb"_s},
        {u"row cleared by the key cell's button"_s,
         [](TableWindow &t) {
             // The button is not a widget of its own: its place is computed from the cell's
             // rectangle, and the click goes to the table's viewport. The pointer moves into the
             // cell and then onto the button before the click, as a user's would, because the
             // buttons follow the hovered cell.
             const QRect rect = t.cellRect(QStringLiteral("apple"), QStringLiteral("key"));
             t.hover(rect.center());
             const QPoint button = LocalizedEditorCell::clearButtonRect(rect).center();
             t.hover(button);
             QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, button);
         },
         deColumn, u",,Warenkorb,Zur Kasse,Nur Deutsch"_s, u"Apfel,,Warenkorb,Zur Kasse,Nur Deutsch"_s,
         u"App/de.lproj/Localizable.strings"_s, u"Warenkorb"_s, u"Apfel"_s},
        {u"one key inserted"_s,
         [](TableWindow &t) {
             // The new row has an English value and no German one. The view model's handler puts
             // it into the group, and the table shows it at its sorted place: "checkout" sorts
             // before "cherry" because c comes before r.
             auto row = std::make_shared<FileValueSet>(QStringLiteral("cherry"));
             row->setValue(QStringLiteral("Cherry"), Language::english());
             t.vm().addValueSetsHandler({row});
         },
         [](TableWindow &t) { return t.keys(); }, u"apple,Banana,cart_title,checkout,cherry,only_de"_s, kAllKeys,
         u"App/en.lproj/Localizable.strings"_s, u"\"cherry\" = \"Cherry\";"_s, u""_s},
        {u"three rows deleted"_s,
         [](TableWindow &t) {
             // A click on the first row and a Shift click on the third select the range between
             // them, so "Banana" goes too although it was not clicked. The comment column is used
             // because its cells show no hover buttons that could take the click.
             t.view().setFocus();
             QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {},
                               t.cellRect(QStringLiteral("apple"), QStringLiteral("comment")).center());
             QTest::mouseClick(t.view().viewport(), Qt::LeftButton, Qt::ShiftModifier,
                               t.cellRect(QStringLiteral("cart_title"), QStringLiteral("comment")).center());
             QTest::keyClick(t.view().viewport(), Qt::Key_Delete);
         },
         [](TableWindow &t) { return t.keys(); }, u"checkout,only_de"_s, kAllKeys, u"App/en.lproj/Localizable.strings"_s,
         u"checkout"_s, u"cart_title"_s},
        {u"column filled"_s,
         [](TableWindow &t) {
             // All five rows are passed with "Banane", yet the expected column changes in one
             // place: a row that already has a German value keeps it, and just the empty "Banana"
             // is filled.
             const QList<FileValueSetPtr> rows = t.vm().selectGroup()->valueSets;
             t.table->setColumnValues(rows, u"de"_s, QStringList(rows.size(), QStringLiteral("Banane")), true);
         },
         deColumn, u"Apfel,Banane,Warenkorb,Zur Kasse,Nur Deutsch"_s, u"Apfel,,Warenkorb,Zur Kasse,Nur Deutsch"_s,
         u"App/de.lproj/Localizable.strings"_s, u"\"Banana\" = \"Banane\";"_s, u""_s},
    };
    return cases;
}

} // namespace

// Takes each case through two rounds of undo and redo, one by keyboard and one on the undo stack
// itself, and then reads the file. A new window for each case keeps the step count and the files
// free of the edits made by the case before.
TEST(EditorTable, EveryEditUndoesAndRedoesDownToTheFile)
{
    for (const UndoCase &c : undoCases()) {
        SCOPED_TRACE(c.name.toStdString());
        TableWindow t;
        ASSERT_TRUE(t.open());
        const QString before = c.observe(t);
        c.edit(t);
        // The result of the wait is not checked here: if the time runs out, the comparison after
        // it fails and prints both strings.
        runUntil([&] { return c.observe(t) == c.afterEdit; }, 1000);
        EXPECT_EQ(c.observe(t), c.afterEdit);
        // However many rows an edit touches, it must be one step. Otherwise the single undo below
        // would bring back a part of the column or of the deleted rows. The rounds that follow
        // depend on this, so the test stops here if it fails.
        ASSERT_EQ(t.undo().count(), 1);

        // Sent to the window and not to the table, so that the key has to find its way through the
        // window's undo command.
        QTest::keyClick(t.window.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(c.observe(t), c.afterUndo);
        EXPECT_EQ(c.observe(t), before);
        QTest::keyClick(t.window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(c.observe(t), c.afterEdit);
        t.undo().undo();
        EXPECT_EQ(c.observe(t), c.afterUndo);
        // The rounds end on a redo, so the file read below must hold the edited state. A save that
        // wrote the state after an undo and was not followed by another would show there.
        t.undo().redo();
        EXPECT_EQ(c.observe(t), c.afterEdit);

        ASSERT_TRUE(t.waitForSaves());
        const QString text = t.file(c.file);
        if (!c.fileHas.isEmpty()) {
            EXPECT_TRUE(text.contains(c.fileHas)) << text.toStdString();
        }
        if (!c.fileLacks.isEmpty()) {
            EXPECT_FALSE(text.contains(c.fileLacks)) << text.toStdString();
        }
    }
}

// Tries three edits that change nothing: setting the value a cell already has, restoring that same
// value, and clearing a cell that is empty. None may leave an undo step, since undoing it would
// appear to do nothing, and none may cause a write.
TEST(EditorTable, AnUnchangedEditPushesAndWritesNothing)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    // Counted after the group is open, so writes made while opening do not matter.
    const int writes = t.fx.writer().count();
    t.table->setCellValue(QStringLiteral("Apfel"), t.row(QStringLiteral("apple")), QStringLiteral("de"));
    t.table->restoreColumnValues({t.row(QStringLiteral("apple"))}, QStringLiteral("de"), {QStringLiteral("Apfel")},
                                 true);
    t.table->clearColumnValues({t.row(QStringLiteral("Banana"))}, QStringLiteral("de"), true);
    EXPECT_EQ(t.undo().count(), 0);
    // Saves come with a delay. Without this pause the count would be compared before a wrongly
    // scheduled write could happen.
    runFor(150);
    EXPECT_EQ(t.fx.writer().count(), writes);
}

// The undo steps belong to the rows of the group shown. Were they kept after a switch, Undo would
// change rows that are no longer in the table.
TEST(EditorTable, AnotherGroupClearsTheUndoHistory)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    t.table->setCellValue(QStringLiteral("Apfelmus"), t.row(QStringLiteral("apple")), QStringLiteral("de"));
    ASSERT_EQ(t.undo().count(), 1);
    ASSERT_TRUE(t.open(QStringLiteral("Errors.strings")));
    EXPECT_EQ(t.undo().count(), 0);
    // Undo counts as unavailable when either the action is disabled or the router refuses its
    // command; both would have to be on for the user to reach it.
    EXPECT_FALSE(t.undoAction->isEnabled() && t.router->isEnabled(QStringLiteral("undo:")));
}

// The row's key is "items.one", and the rename to "things" is refused. The stored key, the cell
// and the undo stack must stay as they were, and a toast with a title has to tell the user.
TEST(EditorTable, RefusedRenameOfAPluralCatalogRowShowsWhyAndKeepsTheKey)
{
    TableWindow t;
    ASSERT_TRUE(t.open(QStringLiteral("Catalog.xcstrings")));
    const FileValueSetPtr items = t.row(QStringLiteral("items.one"));
    ASSERT_TRUE(items) << t.keys().toStdString();
    // Created after the group is loaded, so the one signal expected below comes from the refused
    // rename.
    QSignalSpy changed(&t.model(), &QAbstractItemModel::dataChanged);
    t.table->setCellValue(QStringLiteral("things"), items, QStringLiteral("key"));
    EXPECT_EQ(items->key, QStringLiteral("items.one"));
    EXPECT_EQ(t.cell(QStringLiteral("items.one"), QStringLiteral("key")), QStringLiteral("items.one"));
    EXPECT_EQ(t.undo().count(), 0);
    // The stored key did not change, but the view still needs the signal: without it the cell
    // could go on showing the text that was refused.
    EXPECT_EQ(changed.count(), 1) << "the cell shows its stored key again";
    const ToastViewModel &toast = Toast::shared().viewModel();
    EXPECT_TRUE(runUntil([&] { return toast.showToast(); }, 500));
    EXPECT_FALSE(toast.configuration.title.isEmpty());
    // The toast is shared by the whole process; left open, it could be taken for the toast of a
    // later test.
    Toast::shared().dismiss();
}

// An edit must announce a range of one cell and no reset. A reset would make the view drop its
// selection and current cell, and a wider range would repaint cells that did not change.
TEST(EditorTable, ACellEditAnnouncesOnlyThatCell)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    QSignalSpy changed(&t.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&t.model(), &QAbstractItemModel::modelReset);
    t.table->setCellValue(QStringLiteral("Apfelmus"), t.row(QStringLiteral("apple")), QStringLiteral("de"));
    ASSERT_EQ(changed.count(), 1);
    // dataChanged carries the top left and the bottom right index of the changed range. Equal
    // indexes mean one cell, which is then identified by its column name and its row object and
    // not by fixed numbers.
    const auto topLeft = changed.first().at(0).value<QModelIndex>();
    const auto bottomRight = changed.first().at(1).value<QModelIndex>();
    EXPECT_EQ(topLeft, bottomRight);
    EXPECT_EQ(t.model().identifierAt(topLeft.column()), QStringLiteral("de"));
    EXPECT_EQ(t.model().rowAt(topLeft.row()), t.row(QStringLiteral("apple")));
    EXPECT_EQ(reset.count(), 0);
}

// Up to 1000 rows, a row that changes place is announced as a move; above that, as a removal and
// an insertion. The sizes 20 and 1001 take one path each. On neither may the model be reset.
TEST(EditorTable, RowMovesAreAnnouncedUpToOneThousandRows)
{
    // A renamed key stays in place until the next sort; an insertion re-sorts, moving it.
    for (const int rows : {20, 1001}) {
        SCOPED_TRACE(rows);
        TableWindow t;
        QString text;
        // The number is padded to four digits, so "k0005" sorts before "k0010" and the order of
        // the text is the order of the numbers.
        for (int i = 0; i < rows; ++i)
            text += QStringLiteral("\"k%1\" = \"v%1\";\n").arg(i, 4, 10, QChar(u'0'));
        QFile file(t.fx.root() + QStringLiteral("/App/en.lproj/Errors.strings"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        // Closed before the group is opened, so that the text is on disk when the table reads it.
        file.close();
        ASSERT_TRUE(t.open(QStringLiteral("Errors.strings")));
        ASSERT_GE(t.model().rowCount(), rows);
        // Leaves "zz" in the first row, out of order, which gives the next sort one row to move.
        // The spies are created after it and do not count the rename.
        t.table->setCellValue(QStringLiteral("zz"), t.row(QStringLiteral("k0000")), QStringLiteral("key"));
        QSignalSpy moved(&t.model(), &QAbstractItemModel::rowsMoved);
        QSignalSpy removed(&t.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&t.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&t.model(), &QAbstractItemModel::modelReset);
        t.vm().addValueSetsHandler({std::make_shared<FileValueSet>(QStringLiteral("k0005a"))});
        EXPECT_EQ(reset.count(), 0);
        // The new row accounts for one insertion in both sizes. With 1001 rows "zz" adds a second
        // one and a removal, as it leaves the top and comes back at the end; with 20 rows the same
        // change is one move.
        EXPECT_EQ(inserted.count(), rows > 1000 ? 2 : 1);
        EXPECT_EQ(moved.count(), rows > 1000 ? 0 : 1);
        EXPECT_EQ(removed.count(), rows > 1000 ? 1 : 0);
        const QStringList keys = t.keys().split(u',');
        EXPECT_EQ(keys.last(), QStringLiteral("zz"));
        // "k0000" is gone, so "k0001" is at 0 and "k0005" at 4, and "k0005a" follows it at 5.
        EXPECT_EQ(keys.indexOf(QStringLiteral("k0005a")), 5);
    }
}

// A single inserted row is selected so that the user can go on with it, while several rows brought
// back at once leave the selection alone.
TEST(EditorTable, InsertingOneRowSelectsAndCentresIt)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    t.vm().addValueSetsHandler({std::make_shared<FileValueSet>(QStringLiteral("blueberry"))});
    // The selection may follow the insertion a little later, so the test waits for it instead of
    // reading it at once.
    runUntil([&] { return t.view().selectionModel()->hasSelection(); }, 500);
    const QModelIndexList selected = t.view().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(t.model().rowAt(selected.first().row())->key, QStringLiteral("blueberry"));

    // Undoing a deletion of several rows selects none of them.
    t.view().clearSelection();
    t.table->removeValueSets({t.row(QStringLiteral("apple")), t.row(QStringLiteral("checkout"))}, true);
    t.undo().undo();
    // Gives a selection made from the event queue time to arrive; checked at once, the test would
    // pass too early.
    runFor(20);
    EXPECT_FALSE(t.view().selectionModel()->hasSelection());
    EXPECT_EQ(t.keys(), QStringLiteral("apple,Banana,blueberry,cart_title,checkout,only_de"));
}

// Delete is also the table's command for removing rows. While a cell editor has the focus, the key
// must act on its text: with the cursor at the start, "Apfel" becomes "pfel" and no row goes.
// Escape then drops the text without an undo step.
TEST(EditorTable, DeleteInACellEditorEditsTheTextNotTheRows)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    const QRect rect = t.cellRect(QStringLiteral("apple"), QStringLiteral("de"));
    doubleClick(t.view().viewport(), rect.center());
    auto *editor = qobject_cast<CellTextEditor *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("pfel"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(t.keys(), kAllKeys);
    EXPECT_EQ(t.cell(QStringLiteral("apple"), QStringLiteral("de")), QStringLiteral("Apfel"));
    EXPECT_EQ(t.undo().count(), 0);

    // Alt+Return breaks the line; Return ends the edit.
    doubleClick(t.view().viewport(), rect.center());
    // Fetched again, because Escape ended the first edit and the earlier pointer must not be used
    // for the second.
    editor = qobject_cast<CellTextEditor *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClicks(editor, QStringLiteral("Birne"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(t.cell(QStringLiteral("apple"), QStringLiteral("de")), QStringLiteral("Apfel\nBirne"));
    // The line break and the five typed letters reach the undo stack as one step, when Return ends
    // the edit.
    EXPECT_EQ(t.undo().count(), 1);
}

// A group chosen while the one before it is still waiting to be shown replaces it. Building both
// would cost time and let the table flash through rows the user has already left.
TEST(EditorTable, TwoGroupsInQuickSuccessionBuildTheSecondOnly)
{
    TableWindow t;
    LocalizeViewModel &vm = t.vm();
    vm.appendProject(t.fx.makeProject());
    FileGroupPtr strings;
    FileGroupPtr errors;
    for (const FileGroupPtr &g : vm.fileGroups(vm.selectProj.value())) {
        if (g->name == u"Localizable.strings")
            strings = g;
        if (g->name == u"Errors.strings")
            errors = g;
    }
    ASSERT_TRUE(strings && errors);
    QSignalSpy rebuilt(t.table, &LocalizeContentViewController::tableRebuilt);
    vm.setSelectGroup(strings);
    // Short enough that the first group has not been built when the second is chosen, but long
    // enough for its work to have been scheduled.
    runFor(30);
    vm.setSelectGroup(errors);
    t.waitForTable(errors);
    // Waits on after the second group is shown, so that a late build of the first would still be
    // counted.
    runFor(400);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(t.model().group(), errors);

    // The same group loaded again in the same state rebuilds nothing.
    vm.setSelectGroup(errors);
    runFor(400);
    EXPECT_EQ(rebuilt.count(), 1);
}

// The source language comes third, after key and comment, and the other languages keep the order
// Base, en, fr. "ja" is not in the group, so nothing is moved; "en-US" is matched to "en" because
// they share the base language.
TEST(EditorTable, ColumnsFollowTheGroupsLanguagesWithTheSourceFirst)
{
    struct Case {
        QString source;
        QStringList expected;
    };
    const QList<Case> cases{
        {QStringLiteral("fr"), {u"key"_s, u"comment"_s, u"fr"_s, u"Base"_s, u"en"_s}},
        {QStringLiteral("ja"), {u"key"_s, u"comment"_s, u"Base"_s, u"en"_s, u"fr"_s}},
        // The system's region form finds the group's language of the same base.
        {QStringLiteral("en-US"), {u"key"_s, u"comment"_s, u"en"_s, u"Base"_s, u"fr"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        TableWindow t;
        t.fx.settings->setLocalizeSourceLang(c.source);
        // Copies the English file into two more language folders, so that all three files of the
        // group exist when it is loaded.
        for (const QString &code : {QStringLiteral("Base"), QStringLiteral("fr")}) {
            QDir().mkpath(t.fx.root() + QStringLiteral("/App/%1.lproj").arg(code));
            QFile::copy(t.fx.root() + QStringLiteral("/App/en.lproj/Errors.strings"),
                        t.fx.root() + QStringLiteral("/App/%1.lproj/Errors.strings").arg(code));
        }
        LocalizeViewModel &vm = t.vm();
        vm.appendProject(t.fx.makeProject());
        FileGroupPtr errors;
        for (const FileGroupPtr &g : vm.fileGroups(vm.selectProj.value()))
            if (g->name == u"Errors.strings")
                errors = g;
        ASSERT_TRUE(errors);
        QList<FilePtr> files;
        for (const QString &code : {QStringLiteral("Base"), QStringLiteral("en"), QStringLiteral("fr")})
            files.append(std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces), FileType::strings,
                                                *Language::fromCode(code),
                                                t.fx.root() + QStringLiteral("/App/%1.lproj/Errors.strings").arg(code),
                                                errors->files.first()->projectPath, errors->files.first()->extras));
        // The group is put together by hand with its files in the order Base, en, fr, taking the
        // project path and extras from the one found in the project. The expected columns
        // therefore start from a known order.
        auto group = std::make_shared<FileGroup>(QStringLiteral("Errors.strings"), errors->parentName, files);
        vm.setSelectGroup(group);
        t.waitForTable(group);
        EXPECT_EQ(t.table->displayedColumnIdentifiers(), c.expected);
        if (c.source == u"fr") {
            EXPECT_EQ(t.model().headerData(2, Qt::Horizontal).toString(),
                      Language::french().localizedName() + QStringLiteral(" ~ fr-FR"));
        }
        EXPECT_EQ(t.model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Key"));
        // Five identifiers in a narrow table: the 200-point floor.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(t.table->headerView()->sectionSize(i), 200);
    }
}

// A column gets the viewport's width divided by the number of columns, less 30, but never under
// 200. 1000 / 5 - 30 is 170 and is raised to 200; 1200 / 3 - 30 is 370.
TEST(EditorTable, ColumnWidthsAndTitles)
{
    EXPECT_EQ(LocalizeContentViewController::columnWidth(1000, 5), 200);
    EXPECT_EQ(LocalizeContentViewController::columnWidth(1200, 3), 370);
    // An identifier that is not a known language is its own title.
    EXPECT_EQ(EditorColumns::title(QStringLiteral("x-unknown")), QStringLiteral("x-unknown"));
    EXPECT_EQ(EditorColumns::title(QStringLiteral("comment")), QStringLiteral("Comment"));

    TableWindow t(QStringLiteral("editor/Shop"), QSize(1230, 500)); // a 1200-point wide viewport, nearly
    // A vertical scroll bar would take width from the viewport; with it off, the width read below
    // is the one the columns were sized for.
    t.table->tableView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ASSERT_TRUE(t.open());
    const int width = t.view().viewport()->width();
    // Four columns: key, comment, en and de. A viewport of 1200 points would give 1200 / 4 - 30 =
    // 270.
    EXPECT_EQ(t.table->headerView()->sectionSize(0), std::max(width / 4 - 30, 200));
}

// A new source language moves its column to third place, but an order chosen by the user wins over
// that. The key column cannot be moved from the front, nor can another column be put before it.
TEST(EditorTable, SourceLanguageColumnMovesToThirdPlaceAndKeyColumnStaysFirst)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    EXPECT_EQ(t.table->displayedColumnIdentifiers(), QStringList({u"key"_s, u"comment"_s, u"en"_s, u"de"_s}));
    t.vm().sourceLang.set(Language::german());
    runUntil([&] { return t.table->displayedColumnIdentifiers().at(2) == u"de"; }, 500);
    EXPECT_EQ(t.table->displayedColumnIdentifiers(), QStringList({u"key"_s, u"comment"_s, u"de"_s, u"en"_s}));

    QHeaderView *header = t.table->headerView();
    // Tries to put a column before the key and then to take the key to the end. Both attempts must
    // leave the whole order as it was, key, comment, de, en; otherwise the move from 3 to 1 below,
    // which takes "en" to second place, would not end in the expected order.
    header->moveSection(2, 0);
    EXPECT_EQ(t.table->displayedColumnIdentifiers().first(), QStringLiteral("key"));
    header->moveSection(0, 3);
    EXPECT_EQ(t.table->displayedColumnIdentifiers().first(), QStringLiteral("key"));
    header->moveSection(3, 1);
    EXPECT_EQ(t.table->displayedColumnIdentifiers(), QStringList({u"key"_s, u"en"_s, u"comment"_s, u"de"_s}));
    // A column the user put second stays there.
    t.vm().sourceLang.set(Language::english());
    // A move caused by the language change could come from the event queue, so the order is read
    // after a short wait.
    runFor(20);
    EXPECT_EQ(t.table->displayedColumnIdentifiers(), QStringList({u"key"_s, u"en"_s, u"comment"_s, u"de"_s}));
}

// A second view, drawn over the table's left edge, shows the key column once the table is scrolled
// away from it. The test checks its place, its shared selection, its vertical scrolling and
// editing in it, and that it goes again at the left edge.
TEST(EditorTable, TheKeyColumnStaysInViewWhileTheTableScrollsSideways)
{
    // Four columns of at least 200 points need 800, so a window of 560 has to scroll.
    TableWindow t(QStringLiteral("editor/Shop"), QSize(560, 360));
    ASSERT_TRUE(t.open());
    QTableView &view = t.view();
    FrozenKeyColumn *frozen = t.table->frozenKeyColumn();
    ASSERT_TRUE(frozen);
    QScrollBar *across = view.horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0) << "the fixture's columns must not fit";
    EXPECT_FALSE(frozen->isVisible()) << "nothing to keep while the key column is in view";
    const int key = t.model().columnOf(QStringLiteral("key"));
    const int last = t.model().columnCount() - 1;
    const int row = 1;
    const QString rowKey = t.model().index(row, key).data().toString();

    // The user selects a row, then pages to the last language with clicks in the scroll bar.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, t.view().visualRect(t.model().index(row, 1)).center());
    // Clicks in the bar's groove near its right end, which moves the table by a page at a time,
    // until the end is reached.
    while (across->value() < across->maximum())
        QTest::mouseClick(across, Qt::LeftButton, {}, QPoint(across->width() - 20, across->height() / 2));
    ASSERT_TRUE(runUntil([&] { return frozen->isVisible(); }));
    QApplication::processEvents();
    test::saveScreenshot(t.window.get(), QStringLiteral("table-scrolled-sideways-key-column"));

    // The key column covers the left edge at its own width, row for row with the table.
    EXPECT_EQ(frozen->geometry().left(), view.viewport()->geometry().left());
    EXPECT_EQ(frozen->columnWidth(key), view.columnWidth(key));
    EXPECT_EQ(frozen->visualRect(t.model().index(row, key)).top(), view.visualRect(t.model().index(row, last)).top());
    // The point is given in the column's own coordinates, header included, and mapped back to its
    // viewport. It finds the expected key just when the header above the cells is as high as
    // assumed.
    const QPoint inKeyColumn(10, frozen->horizontalHeader()->height() + frozen->visualRect(t.model().index(row, key)).center().y());
    EXPECT_EQ(frozen->indexAt(frozen->viewport()->mapFrom(frozen, inKeyColumn)).data().toString(), rowKey);
    // Both views use one selection model, so a row selected in either shows as selected in both
    // without being copied across.
    EXPECT_EQ(frozen->selectionModel(), view.selectionModel());
    EXPECT_TRUE(frozen->selectionModel()->isRowSelected(row));
    EXPECT_TRUE(view.visualRect(t.model().index(row, last)).isValid());

    // Up and down it follows the table.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_EQ(frozen->verticalScrollBar()->value(), view.verticalScrollBar()->value());

    // A cell brought into view is not left under it.
    view.scrollTo(t.model().index(row, t.model().columnOf(QStringLiteral("comment"))));
    // Bringing the comment column into view may scroll far enough left for the table's own key
    // column to show. Then nothing lies over the cells and there is nothing to check.
    if (frozen->isVisible()) {
        EXPECT_GE(view.columnViewportPosition(t.model().columnOf(QStringLiteral("comment"))), frozen->coveredWidth());
    }

    // Its key cells edit like the table's own.
    across->setValue(across->maximum());
    ASSERT_TRUE(runUntil([&] { return frozen->isVisible(); }));
    // The table was scrolled to its bottom above; the row to be edited has to be in view before
    // its rectangle is used.
    view.verticalScrollBar()->setValue(0);
    const QRect cell = frozen->visualRect(t.model().index(row, key));
    doubleClick(frozen->viewport(), QPoint(cell.left() + 10, cell.center().y()));
    ASSERT_TRUE(runUntil([&] { return qobject_cast<CellTextEditor *>(QApplication::focusWidget()); }));
    auto *editor = qobject_cast<CellTextEditor *>(QApplication::focusWidget());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed_key"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(runUntil([&] { return t.row(QStringLiteral("renamed_key")) != nullptr; }));

    // Back at the left edge, the table's own key column shows again.
    across->setValue(0);
    ASSERT_TRUE(runUntil([&] { return !frozen->isVisible(); }));
}

// A first click on a header sorts ascending, a second on the same one reverses. The column sorted
// before stays as the second criterion with its direction, so after de, de, key the list is key
// first and then de descending.
TEST(EditorTable, HeaderClicksSortThenReverse)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    QHeaderView *header = t.table->headerView();
    auto clickHeader = [&](const QString &column) {
        const int logical = t.model().columnOf(column);
        // sectionViewportPosition() takes the logical index, so the click finds the column
        // wherever it stands. 20 points in from its edge keeps clear of the grip that resizes
        // columns.
        const QPoint pos(header->sectionViewportPosition(logical) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
    };
    clickHeader(QStringLiteral("de"));
    // The missing German value of "Banana" sorts first, followed by Apfel, Nur Deutsch, Warenkorb
    // and Zur Kasse.
    EXPECT_TRUE(runUntil([&] { return t.keys() == u"Banana,apple,only_de,cart_title,checkout"; }, 2000)) << t.keys().toStdString();
    clickHeader(QStringLiteral("de"));
    EXPECT_TRUE(runUntil([&] { return t.keys() == u"checkout,cart_title,only_de,apple,Banana"; }, 2000)) << t.keys().toStdString();
    clickHeader(QStringLiteral("key"));
    EXPECT_TRUE(runUntil([&] { return t.keys() == kAllKeys; }, 2000)) << t.keys().toStdString();
    ASSERT_EQ(t.table->sortDescriptors().size(), 2);
    EXPECT_EQ(t.table->sortDescriptors().at(1).key, QStringLiteral("de"));
    EXPECT_FALSE(t.table->sortDescriptors().at(1).ascending);
}

// Which buttons a cell offers depends on its column: none for the comment and the source language,
// translate for another language, and both translate and clear for the key. The rest of the test
// follows a translation from the click to the result, for a cell and for a column.
TEST(EditorTable, HoverButtonsFollowTheColumnAndTheSourceLanguage)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    LocalizedEditorCell &cell = *t.table->cellDelegate();
    struct Case {
        QString column;
        bool translate;
        bool clear;
    };
    for (const Case &c : {Case{u"comment"_s, false, false}, Case{u"en"_s, false, false}, Case{u"de"_s, true, false},
                          Case{u"key"_s, true, true}}) {
        SCOPED_TRACE(c.column.toStdString());
        t.hover(t.cellRect(QStringLiteral("cart_title"), c.column).center());
        // Makes sure that the pointer is over the intended cell; the answers below are about the
        // hovered cell and would otherwise belong to another.
        ASSERT_EQ(t.model().identifierAt(cell.hoveredIndex().column()), c.column);
        EXPECT_EQ(cell.showsTranslate(cell.hoveredIndex()), c.translate);
        EXPECT_EQ(cell.showsClear(cell.hoveredIndex()), c.clear);
    }
    t.screenshot(QStringLiteral("editortable-hover-buttons"));

    // Without the translation side a cell's translate ends its spinner at once.
    const QRect de = t.cellRect(QStringLiteral("cart_title"), QStringLiteral("de"));
    t.hover(de.center());
    QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, LocalizedEditorCell::translateButtonRect(de).center());
    EXPECT_EQ(cell.runningSpinners(), 0);

    // With it the spinner runs, and hides the buttons, until the result is in.
    struct Translator final : TableTranslator {
        QStringList cells;
        QStringList columns;
        bool translateCell(const FileValueSetPtr &row, const QString &column) override
        {
            cells.append(row->key + u'/' + column);
            // True tells the table that a translation is under way; the spinner then runs until
            // the cell gets its value.
            return true;
        }
        void translateColumn(const QString &column, const QList<FileValueSetPtr> &rows) override
        {
            columns.append(column + u'/' + QString::number(rows.size()));
        }
    };
    auto translator = std::make_shared<Translator>();
    t.table->setTranslator(translator);
    QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, LocalizedEditorCell::translateButtonRect(de).center());
    EXPECT_EQ(translator->cells, QStringList{QStringLiteral("cart_title/de")});
    EXPECT_EQ(cell.runningSpinners(), 1);
    EXPECT_FALSE(cell.showsTranslate(cell.hoveredIndex()));
    // Writing the value into the cell is what ends the spinner, here done by the test in place of
    // the translator. The pointer has not moved, so the translate button is back at once.
    t.table->setCellValue(QStringLiteral("Einkaufswagen"), t.row(QStringLiteral("cart_title")), QStringLiteral("de"));
    EXPECT_EQ(cell.runningSpinners(), 0);
    EXPECT_TRUE(cell.showsTranslate(cell.hoveredIndex()));

    // The header shows its buttons over language columns only.
    LocalizedEditorHeaderView *header = t.table->headerView();
    // Moves the pointer 30 points into a column's header, which is what brings the header's
    // buttons up or takes them away.
    auto overColumn = [&](const QString &column) {
        const int logical = t.model().columnOf(column);
        QTest::mouseMove(header->viewport(), QPoint(header->sectionViewportPosition(logical) + 30, header->height() / 2));
    };
    overColumn(QStringLiteral("de"));
    EXPECT_TRUE(header->stackView()->isVisible());
    t.screenshot(QStringLiteral("editortable-header-buttons"));
    header->translateButton()->click();
    EXPECT_EQ(translator->columns, QStringList{QStringLiteral("de/1")}) << "only Banana has no German value";
    overColumn(QStringLiteral("comment"));
    EXPECT_FALSE(header->stackView()->isVisible());
    overColumn(QStringLiteral("en"));
    EXPECT_TRUE(header->stackView()->isVisible());
    header->resizeSection(t.model().columnOf(QStringLiteral("en")), 260);
    // The buttons were placed for the old width. They go away on a resize instead of standing in
    // the wrong place.
    EXPECT_FALSE(header->stackView()->isVisible());
}

// Follows a search from opening the bar to closing it: the count, the marks in the values, steps
// forward and back, and what Done removes. Two German values are changed first, so that exactly
// two cells contain "pfel".
TEST(EditorTable, FindBarHighlightsStepsAndClears)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    // Emoji and combining marks before the match: offsets count UTF-16 units.
    t.table->setCellValue(QStringLiteral("🍎🍏 Apfel"), t.row(QStringLiteral("apple")), QStringLiteral("de"));
    t.table->setCellValue(QStringLiteral("Pe\u0301pfel"), t.row(QStringLiteral("Banana")), QStringLiteral("de"));

    QTest::keyClick(t.view().viewport(), Qt::Key_F, Qt::ControlModifier);
    FSearchView &bar = *t.table->searchView();
    EXPECT_TRUE(bar.isVisible());
    ASSERT_TRUE(runUntil([&] { return bar.textField()->hasFocus(); }, 500));
    QTest::keyClicks(bar.textField(), QStringLiteral("pfel"));
    ASSERT_TRUE(runUntil([&] { return bar.textField()->count == 2; }, 2000));
    EXPECT_EQ(bar.textField()->labelResultCount()->text(), QStringLiteral("2 ") + UIText::text(u"matches"));
    EXPECT_TRUE(bar.leftButton()->isEnabled());

    const FileValueSetPtr apple = t.row(QStringLiteral("apple"));
    const FileLineValuePtr appleDe = valueFor(apple->values, Language::german());
    const QList<TextRange> ranges = valueRange(*appleDe);
    ASSERT_EQ(ranges.size(), 1);
    // Two emoji of two units each, a space and the A come before the match: 4 + 1 + 1 = 6. In the
    // other value P, e and the combining accent take three units, so its match starts at 3.
    EXPECT_EQ(ranges.first(), (TextRange{6, 4}));
    const FileLineValuePtr bananaDe = valueFor(t.row(QStringLiteral("Banana"))->values, Language::german());
    EXPECT_EQ(valueRange(*bananaDe), (QList<TextRange>{{3, 4}}));
    EXPECT_EQ(t.view().selectionModel()->selectedRows().size(), 1);
    t.screenshot(QStringLiteral("editortable-find-bar"));

    // A step selects its row at once and again from the main queue: the queue is drained before
    // each look, or a late selection of a step before would land after it.
    auto selectedRow = [&] {
        // Gives -1 unless exactly one row is selected, so neither an empty nor a multiple
        // selection passes for a match.
        const QModelIndexList rows = t.view().selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    };
    ASSERT_TRUE(drainMainQueue());
    const int first = selectedRow();
    ASSERT_GE(first, 0);
    // Ctrl+G steps forward and Ctrl+Shift+G back. With two matches in two rows, the step back has
    // to return to the row the test started from.
    QTest::keyClick(bar.textField(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(drainMainQueue());
    const int second = selectedRow();
    EXPECT_GE(second, 0);
    EXPECT_NE(second, first);
    QTest::keyClick(bar.textField(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(selectedRow(), first);

    // Done takes away the selection, the marks in the values and the count, but keeps the text, so
    // the next search can start from it.
    bar.doneButton()->click();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(t.view().selectionModel()->hasSelection());
    EXPECT_TRUE(valueRange(*appleDe).isEmpty());
    EXPECT_TRUE(bar.textField()->labelResultCount()->text().isEmpty());
    EXPECT_EQ(bar.textField()->text(), QStringLiteral("pfel"));

    // Find next with the bar closed does nothing.
    t.view().setFocus();
    QTest::keyClick(t.view().viewport(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(drainMainQueue());
    runFor(20);
    EXPECT_FALSE(t.view().selectionModel()->hasSelection());
}

// The find bar's count follows the table shown: another group's rows are searched with the
// bar's text (one that lacks it counts nothing, and no count of the group left stays), and the
// first group shown again counts its own matches again.
TEST(EditorTable, TheFindCountFollowsTheGroupShown)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    QTest::keyClick(t.view().viewport(), Qt::Key_F, Qt::ControlModifier);
    FSearchView &bar = *t.table->searchView();
    ASSERT_TRUE(runUntil([&] { return bar.textField()->hasFocus(); }, 500));
    QTest::keyClicks(bar.textField(), QStringLiteral("Apfel"));
    // Built with the same text lookup as the label, so the comparison holds in whatever language
    // the interface has.
    const QString one = QStringLiteral("1 ") + UIText::text(u"matches");
    ASSERT_TRUE(runUntil([&] { return bar.textField()->labelResultCount()->text() == one; }, 2000));

    ASSERT_TRUE(t.open(QStringLiteral("Errors.strings")));
    runFor(500); // past the search's quiet time
    EXPECT_EQ(bar.textField()->labelResultCount()->text(), QString()) << "the count of the group left";
    EXPECT_EQ(bar.textField()->count, 0);
    t.screenshot(QStringLiteral("editortable-find-count-after-switch"));

    ASSERT_TRUE(t.open());
    // Nothing is typed here: showing the group again has to start the search with the text still
    // in the field.
    EXPECT_TRUE(runUntil([&] { return bar.textField()->labelResultCount()->text() == one; }, 2000));
    EXPECT_EQ(bar.textField()->text(), QStringLiteral("Apfel"));
}

// A highlight is drawn just when it lies wholly inside the text. For "apple" with its 5 units, the
// range from 3 over 40 would end at 43 and is dropped, while the one from 4 over 1 ends exactly at
// 5 and stays.
TEST(EditorTable, HighlightsPastTheTextAreSkipped)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    const FileValueSetPtr apple = t.row(QStringLiteral("apple"));
    apple->extras.insert(ExtrasKey::keyRange, QVariant::fromValue(QList<TextRange>{{0, 2}, {3, 40}, {4, 1}}));
    // The ranges were put straight into the row, without a signal from the model, so the view has
    // to be told to repaint before the screenshot.
    t.view().viewport()->update();
    t.screenshot(QStringLiteral("editortable-highlights"));
    EXPECT_EQ(t.table->cellDelegate()->visibleHighlights(apple->extras.value(ExtrasKey::keyRange), 5),
              (QList<QPair<int, int>>{{0, 2}, {4, 1}}));
}

// Before a group is open, the find and add commands are off, and triggering the find action all
// the same must not show the bar. With a group they are on, except for commands that need more,
// such as delete, which needs a selected row.
TEST(EditorTable, FindAndEditCommandsNeedAGroup)
{
    TableWindow t;
    EXPECT_FALSE(t.table->validateMenuItem(QStringLiteral("find")));
    EXPECT_FALSE(t.table->validateToolbarItem(QStringLiteral("localizationAddKey")));
    t.findAction->trigger();
    EXPECT_FALSE(t.table->searchView()->isVisible());
    ASSERT_TRUE(t.open());
    EXPECT_TRUE(t.table->validateMenuItem(QStringLiteral("find")));
    EXPECT_FALSE(t.table->validateMenuItem(QString()));
    EXPECT_TRUE(t.table->validateToolbarItem(QStringLiteral("localizationRefresh")));
    EXPECT_FALSE(t.table->validateToolbarItem(QStringLiteral("toolbarLocalizeTranslateItem")));
    EXPECT_FALSE(t.router->isEnabled(QStringLiteral("delete:"))) << "no row selected";
    t.screenshot(QStringLiteral("editortable"));
}

namespace {

/// Answers the alert that opens next with `key`, once its modal loop runs.
void answerNextAlert(Qt::Key key)
{
    // The alert blocks its caller in a modal event loop, so the answer has to be scheduled before
    // the click that opens it; the timer then fires inside that loop. The key goes to the alert's
    // focused widget, or to the alert itself if none has the focus.
    QTimer::singleShot(50, qApp, [key] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_TRUE(box) << "no alert is open";
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
    });
}

} // namespace

// The minus button in the header clears a whole column, so it asks first. Escape must leave the
// values and the undo stack untouched; Return clears all the rows in one step, which a single undo
// takes back.
TEST(EditorTable, HeaderMinusAsksBeforeClearingTheColumn)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    LocalizedEditorHeaderView *header = t.table->headerView();
    const int logical = t.model().columnOf(u"de"_s);
    QTest::mouseMove(header->viewport(), QPoint(header->sectionViewportPosition(logical) + 30, header->height() / 2));
    ASSERT_TRUE(header->stackView()->isVisible());

    answerNextAlert(Qt::Key_Escape);
    header->minusButton()->click();
    EXPECT_EQ(t.column(u"de"_s), u"Apfel,,Warenkorb,Zur Kasse,Nur Deutsch"_s);
    EXPECT_EQ(t.undo().count(), 0);

    answerNextAlert(Qt::Key_Return);
    header->minusButton()->click();
    EXPECT_EQ(t.column(u"de"_s), u",,,,"_s);
    t.undo().undo();
    EXPECT_EQ(t.column(u"de"_s), u"Apfel,,Warenkorb,Zur Kasse,Nur Deutsch"_s);
}

// The request is a pair of a language and a flag: false adds the language and true removes it.
// Both reach the disk as well as the table, for adding creates the strings file in the language's
// folder and removing deletes it.
TEST(EditorTable, LanguagesAddedAndRemovedFromTheParameterPaneChangeTheColumns)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    t.vm().supportLangAction.set(std::pair{Language::french(), false});
    ASSERT_TRUE(runUntil([&] { return t.model().columnOf(u"fr"_s) >= 0; }, 3000));
    EXPECT_EQ(t.table->displayedColumnIdentifiers().last(), u"fr"_s) << "a new column goes to the right end";
    EXPECT_TRUE(QFile::exists(t.fx.root() + u"/App/fr.lproj/Localizable.strings"_s));

    t.vm().supportLangAction.set(std::pair{Language::french(), true});
    ASSERT_TRUE(runUntil([&] { return t.model().columnOf(u"fr"_s) < 0; }, 3000));
    EXPECT_FALSE(QFile::exists(t.fx.root() + u"/App/fr.lproj/Localizable.strings"_s));
    EXPECT_EQ(t.table->displayedColumnIdentifiers(), QStringList({u"key"_s, u"comment"_s, u"en"_s, u"de"_s}));
}

// Toolbar commands arrive as notifications and not as calls to a certain table. A hidden table
// must therefore ignore them, or the command would act on something the user does not see.
TEST(EditorTable, ToolbarActionsReachTheVisibleTableOnly)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    int addKey = 0;
    t.table->onAddKey = [&] { ++addKey; };
    auto post = [](const QString &identifier) {
        NotificationCenter::defaultCenter().post(ToolBarActionViewController::toolBarItemActionNotification(),
                                                 identifier);
        runFor(20);
    };
    post(u"localizationAddKey"_s);
    EXPECT_EQ(addKey, 1);

    // Refresh reads the files again: an edit made on disk shows, and the old steps are gone.
    t.table->setCellValue(u"Apfelmus"_s, t.row(u"apple"_s), u"de"_s);
    // The edit has to be on disk before the file is changed by hand: the replacement below looks
    // for "Apfelmus", and a save still pending would overwrite the new text.
    ASSERT_TRUE(t.waitForSaves());
    QFile file(t.fx.root() + u"/App/de.lproj/Localizable.strings"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll().replace("Apfelmus", "Apfelstrudel");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    post(u"localizationRefresh"_s);
    EXPECT_TRUE(runUntil([&] { return t.cell(u"apple"_s, u"de"_s) == u"Apfelstrudel"_s; }, 3000));
    // The steps were recorded against the values from before the refresh; undoing one now would
    // overwrite what was just read from disk.
    EXPECT_EQ(t.undo().count(), 0);

    t.table->hide();
    post(u"localizationAddKey"_s);
    EXPECT_EQ(addKey, 1);
}

// Edits are saved after a delay. A table destroyed before the delay is over must write what is
// waiting, or the user's last change is lost.
TEST(EditorTable, ClosingTheTableWritesEditsStillWaitingForTheirSave)
{
    // The last argument puts the save a minute off, far beyond the waits below, so a write seen in
    // this test comes from closing the table.
    auto t = std::make_unique<TableWindow>(QStringLiteral("editor/Shop"), QSize(1000, 520), 60000);
    ASSERT_TRUE(t->open());
    t->table->setCellValue(u"Apfelsaft"_s, t->row(u"apple"_s), u"de"_s);
    runFor(50);
    EXPECT_FALSE(t->file(u"App/de.lproj/Localizable.strings"_s).contains(u"Apfelsaft"_s));
    delete t->table;
    // The window still holds the pointer to the table just deleted; clearing it keeps the later
    // calls and the window's end from using it.
    t->table = nullptr;
    EXPECT_TRUE(runUntil([&] { return t->file(u"App/de.lproj/Localizable.strings"_s).contains(u"Apfelsaft"_s); }, 3000));
}

// The delete command goes to whichever part has the focus. In the find field it removes the
// character after the cursor, so "apple" becomes "pple", although a row is selected and the table
// would accept the command too.
TEST(EditorTable, DeleteInTheFindFieldEditsItsText)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    t.view().selectRow(0);
    EXPECT_TRUE(t.router->isEnabled(u"delete:"_s));
    t.findAction->trigger();
    CountSearchField *field = t.table->searchView()->textField();
    ASSERT_TRUE(runUntil([&] { return field->hasFocus(); }, 500));
    field->setText(u"apple"_s);
    field->setCursorPosition(0);
    EXPECT_TRUE(t.router->send(u"delete:"_s, t.deleteAction));
    EXPECT_EQ(field->text(), u"pple"_s);
    EXPECT_EQ(t.keys(), kAllKeys);
    EXPECT_EQ(t.router->target(u"delete:"_s, &t.view()), t.table) << "outside a text field the table answers";
}

// Adding a language can fail on disk. The columns must then stay as they are, the language must
// leave the list of supported ones again, and a toast has to say so.
TEST(EditorTable, ALanguageThatCannotBeAddedLeavesTheColumnsAndIsTakenBackOut)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    // A file where the language's folder would go: its files cannot be made.
    QFile blocker(t.fx.root() + u"/App/fr.lproj"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The language is put into the list before the request is sent, so that there is something to
    // take back when the request fails.
    QSet<Language> languages = t.vm().supportLangs.value();
    languages.insert(Language::french()); // as the parameter pane lists it
    t.vm().supportLangs.set(languages);
    t.vm().supportLangAction.set(std::pair{Language::french(), false});
    EXPECT_TRUE(runUntil([&] { return !t.vm().supportLangs.value().contains(Language::french()); }, 3000));
    EXPECT_TRUE(runUntil([] { return Toast::shared().viewModel().showToast(); }, 1000));
    EXPECT_FALSE(Toast::shared().viewModel().configuration.title.isEmpty());
    EXPECT_EQ(t.model().columnOf(u"fr"_s), -1);
    EXPECT_EQ(t.table->displayedColumnIdentifiers(), QStringList({u"key"_s, u"comment"_s, u"en"_s, u"de"_s}));
    Toast::shared().dismiss();
}

namespace {

// A group of a few hundred rows, more than a page of the table: "row_000" to "row_299", each
// with an English and a German value; one English value holds "needle".
void addManyRows(TableWindow &t)
{
    QList<FileValueSetPtr> rows;
    for (int i = 0; i < 300; ++i) {
        // Padded to three digits, 7 becomes "row_007", which keeps the sorted order the numeric
        // one and lets a search for one key match one row.
        auto row = std::make_shared<FileValueSet>(QStringLiteral("row_%1").arg(i, 3, 10, QLatin1Char('0')));
        row->setValue(i == 150 ? QStringLiteral("A needle here") : QStringLiteral("Row %1").arg(i), Language::english());
        row->setValue(QStringLiteral("Zeile %1").arg(i), Language::german());
        rows.append(row);
    }
    ASSERT_TRUE(t.vm().addValueSets(rows).isApplied());
    // The five rows of the fixture are still there, so the table ends up with more than the 300
    // added.
    ASSERT_TRUE(runUntil([&] { return t.model().rowCount() > 300; }));
}

// Where the key column drawn over the left edge must be: over the viewport from the header's
// top to the viewport's bottom, exactly.
void expectCoversTheViewport(TableWindow &t, const char *when)
{
    SCOPED_TRACE(when);
    FrozenKeyColumn *frozen = t.table->frozenKeyColumn();
    ASSERT_TRUE(frozen->isVisible());
    const QRect viewport = t.view().viewport()->geometry();
    const int header = t.view().horizontalHeader()->height();
    EXPECT_EQ(frozen->geometry().left(), viewport.left());
    // The header lies directly above the viewport, so the column starts one header height higher.
    // All the geometries compared here are relative to the table.
    EXPECT_EQ(frozen->geometry().top(), viewport.top() - header);
    EXPECT_EQ(frozen->geometry().bottom(), viewport.bottom());
    // The last row the table shows has its key in the column too.
    const int lastRow = t.view().rowAt(viewport.height() - 1);
    // rowAt() gives -1 when the rows end above the bottom edge; the check needs a table filled
    // down to it.
    ASSERT_GE(lastRow, 0);
    const QRect lastKey = frozen->visualRect(t.model().index(lastRow, t.model().columnOf(QStringLiteral("key"))));
    // The last row may be cut by the bottom edge, so it is enough that a part of its key is in
    // view.
    EXPECT_TRUE(frozen->viewport()->rect().intersects(lastKey)) << "row " << lastRow;
}

// Pages the table to the right with clicks in the scroll bar, as a user does, instead of setting a
// value.
void pageSideways(QScrollBar *across, int pages)
{
    for (int i = 0; i < pages; ++i)
        QTest::mouseClick(across, Qt::LeftButton, {}, QPoint(across->width() - 20, across->height() / 2));
}

} // namespace

// The key column is placed over the table by hand, so whatever moves or resizes the viewport must
// move it too. The find bar shown and closed, scrolling and a smaller window each do this in turn,
// and the same check follows each of them.
TEST(EditorTable, TheKeyColumnCoversTheViewportWithTheFindBarShownHiddenAndAfterAResize)
{
    TableWindow t(QStringLiteral("editor/Shop"), QSize(520, 420));
    ASSERT_TRUE(t.open());
    addManyRows(t);
    QScrollBar *across = t.view().horizontalScrollBar();
    FSearchView &bar = *t.table->searchView();

    // Find a word, step to it with Return, page sideways, then Done.
    t.view().setFocus();
    QTest::keyClick(t.view().viewport(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return bar.textField()->hasFocus(); }, 1000));
    QTest::keyClicks(bar.textField(), QStringLiteral("Zeile 2"));
    QTest::keyClick(bar.textField(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return bar.textField()->count > 0; }, 2000));
    // The search may have scrolled the table sideways to a German cell. Starting again from the
    // left edge makes two pages mean the same distance in any case.
    across->setValue(0);
    pageSideways(across, 2);
    ASSERT_TRUE(runUntil([&] { return t.table->frozenKeyColumn()->isVisible(); }));
    expectCoversTheViewport(t, "find bar shown");
    QTest::mouseClick(bar.doneButton(), Qt::LeftButton);
    ASSERT_FALSE(bar.isVisible());
    // The viewport gets its new place when the layout has been processed; checked before that, the
    // old geometry would be compared.
    QApplication::processEvents();
    expectCoversTheViewport(t, "find bar closed");
    t.screenshot(QStringLiteral("table-key-column-after-find"));

    // Scrolling keeps it; so do a resize of the window and the find bar shown again.
    t.view().verticalScrollBar()->setValue(t.view().verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    expectCoversTheViewport(t, "scrolled down");
    t.window->resize(640, 300);
    ASSERT_TRUE(runUntil([&] { return t.window->height() == 300; }));
    QApplication::processEvents();
    expectCoversTheViewport(t, "window resized");
    QTest::keyClick(t.view().viewport(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return bar.isVisible(); }, 1000));
    QApplication::processEvents();
    expectCoversTheViewport(t, "find bar shown again");
}

// A match is brought to the middle in both directions, but sideways the part under the key column
// does not count as visible. A match in the key column itself needs no sideways scrolling, since
// that column stays in view.
TEST(EditorTable, FindCentresTheCellOfTheMatchSidewaysToo)
{
    TableWindow t(QStringLiteral("editor/Shop"), QSize(480, 420));
    ASSERT_TRUE(t.open());
    addManyRows(t);
    QTableView &view = t.view();
    QScrollBar *across = view.horizontalScrollBar();
    FrozenKeyColumn *frozen = t.table->frozenKeyColumn();
    FSearchView &bar = *t.table->searchView();

    struct Case {
        const char *name;
        QString query;
        QString row;
        QString column;
        bool fromTheRight; ///< the table is scrolled to its right end before the search
    };
    const Case cases[] = {
        {"an English value out of view, right of the table's left edge", u"needle"_s, u"row_150"_s, u"en"_s, false},
        {"a German value in the last column", u"Zeile 271"_s, u"row_271"_s, u"de"_s, false},
        {"a key: the table stays where it was sideways", u"row_042"_s, u"row_042"_s, u"key"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.verticalScrollBar()->setValue(0);
        across->setValue(c.fromTheRight ? across->maximum() : 0);
        // Remembered so that the key case can show that the search left the horizontal position
        // alone.
        const int before = across->value();
        view.setFocus();
        QTest::keyClick(view.viewport(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(runUntil([&] { return bar.textField()->hasFocus(); }, 1000));
        // The bar keeps the text of the case before; it is selected so that the new query replaces
        // it.
        bar.textField()->selectAll();
        QTest::keyClicks(bar.textField(), c.query);
        // The row is looked up by its id, as its place depends on the sorting.
        const int row = t.model().rowOf(t.row(c.row)->uuid);
        ASSERT_TRUE(runUntil([&] {
            const QModelIndexList selected = view.selectionModel()->selectedRows();
            return selected.size() == 1 && selected.first().row() == row;
        }, 2000));
        ASSERT_TRUE(drainMainQueue());
        const QRect viewport = view.viewport()->rect();
        const int covered = frozen->coveredWidth();
        const QRect cell = view.visualRect(t.model().index(row, t.model().columnOf(c.column)));
        // Up and down: the row in the middle.
        EXPECT_LE(std::abs(cell.center().y() - viewport.center().y()), cell.height()) << cell.center().y();
        if (c.column == u"key") {
            EXPECT_EQ(across->value(), before);
            EXPECT_TRUE(frozen->isVisible());
            EXPECT_TRUE(frozen->viewport()->rect().contains(frozen->visualRect(t.model().index(row, t.model().columnOf(u"key"_s)))));
        } else {
            // Sideways: the whole cell in the part of the viewport the key column leaves, in
            // its middle unless the table's end stops it.
            EXPECT_GE(cell.left(), covered);
            EXPECT_LE(cell.right(), viewport.right());
            // The middle of what the key column leaves free. With a viewport of 480 and a covered
            // width of 200 it is 200 + 280 / 2 = 340. At the right end the table cannot scroll
            // further, so there it is enough that the whole cell is in view.
            const int middle = covered + (viewport.width() - covered) / 2;
            if (across->value() < across->maximum()) {
                EXPECT_LE(std::abs(cell.center().x() - middle), 1) << cell.center().x() << " vs " << middle;
            }
        }
        // True for the first case alone, because c refers to an element of the array itself.
        if (&c == cases)
            t.screenshot(QStringLiteral("table-find-centres-the-match"));
    }
}

// A view may scroll when a clicked cell is partly hidden, which would pull the rows away under the
// pointer. Three clicks on cells that are covered or cut must select their rows and move neither
// scroll bar; a keyboard move must still scroll.
TEST(EditorTable, AClickScrollsTheTableNeitherInTheKeyColumnNorInItsCells)
{
    TableWindow t(QStringLiteral("editor/Shop"), QSize(520, 420));
    ASSERT_TRUE(t.open());
    addManyRows(t);
    QTableView &view = t.view();
    QScrollBar *across = view.horizontalScrollBar();
    QScrollBar *down = view.verticalScrollBar();
    FrozenKeyColumn *frozen = t.table->frozenKeyColumn();
    const int key = t.model().columnOf(u"key"_s);
    pageSideways(across, 2);
    down->setValue(down->maximum() / 3);
    ASSERT_TRUE(runUntil([&] { return frozen->isVisible(); }));
    const int sideways = across->value();
    const int vertical = down->value();
    ASSERT_GT(sideways, 0);

    // A key cell in the column over the left edge, a cell cut by the viewport's bottom, a cell
    // cut by its right edge: each click selects its row and leaves the table where it was.
    const int firstRow = view.rowAt(0) + 2;
    const int cutRow = view.rowAt(view.viewport()->height() - 1);
    const QRect keyCell = frozen->visualRect(t.model().index(firstRow, key));
    const int lastColumn = view.horizontalHeader()->logicalIndexAt(view.viewport()->width() - 1);
    struct Click {
        const char *name;
        QWidget *target;
        QPoint at;
        int row;
    };
    // The points lie 3 inside the edges, where the cut cells are. The key cell's height can be
    // used in the table's viewport as well because the rows of both views line up; one row height
    // further down is the next row.
    const Click clicks[] = {
        {"key cell", frozen->viewport(), QPoint(keyCell.left() + 10, keyCell.center().y()), firstRow},
        {"row cut at the bottom", view.viewport(),
         QPoint(view.viewport()->width() / 2, view.viewport()->height() - 3), cutRow},
        {"cell cut at the right", view.viewport(), QPoint(view.viewport()->width() - 3, keyCell.center().y() + LocalizedEditorCell::rowHeight),
         firstRow + 1},
    };
    ASSERT_GE(lastColumn, 0);
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(c.target, Qt::LeftButton, {}, c.at);
        // A scroll caused by the click could still be waiting in the queue, so it is drained
        // before the positions are compared.
        ASSERT_TRUE(drainMainQueue());
        EXPECT_EQ(across->value(), sideways);
        EXPECT_EQ(down->value(), vertical);
        EXPECT_TRUE(view.selectionModel()->isRowSelected(c.row));
    }
    t.screenshot(QStringLiteral("table-click-key-cell-scrolled-sideways"));

    // Keyboard moves still bring the current cell into view.
    view.setFocus();
    QTest::keyClick(view.viewport(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(down->value(), 0);
}

// The marks of a search follow a cell's text when the cell changes while the find bar shows:
// an edit in the cell editor, an edit that no longer matches, and its undo.
TEST(EditorTable, TheFindMarkFollowsTheEditedText)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    QTest::keyClick(t.view().viewport(), Qt::Key_F, Qt::ControlModifier);
    FSearchView &bar = *t.table->searchView();
    ASSERT_TRUE(runUntil([&] { return bar.textField()->hasFocus(); }, 500));
    QTest::keyClicks(bar.textField(), QStringLiteral("pfel"));
    ASSERT_TRUE(runUntil([&] { return bar.textField()->count == 1; }, 2000));
    // The same value object is read again after every change below, so the edits and the undo must
    // change it in place and keep its marks up to date.
    const FileLineValuePtr appleDe = valueFor(t.row(QStringLiteral("apple"))->values, Language::german());
    ASSERT_EQ(valueRange(*appleDe), (QList<TextRange>{{1, 4}}));

    const QRect rect = t.cellRect(QStringLiteral("apple"), QStringLiteral("de"));
    doubleClick(t.view().viewport(), rect.center());
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<CellTextEditor *>(editor));
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClicks(editor, QStringLiteral("Der "));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(t.cell(QStringLiteral("apple"), QStringLiteral("de")), QStringLiteral("Der Apfel"));
    // The four characters of "Der " push the match from 1 to 5; its length stays 4.
    EXPECT_EQ(valueRange(*appleDe), (QList<TextRange>{{5, 4}}));
    EXPECT_EQ(bar.textField()->count, 1);
    t.screenshot(QStringLiteral("editortable-find-mark-after-an-edit"));

    t.table->setCellValue(QStringLiteral("Birne"), t.row(QStringLiteral("apple")), QStringLiteral("de"));
    EXPECT_TRUE(valueRange(*appleDe).isEmpty());
    EXPECT_EQ(bar.textField()->count, 0);

    // Takes back just the last edit, so the text is "Der Apfel" again and not "Apfel", and the
    // mark and the count return without a new search.
    t.undo().undo();
    ASSERT_EQ(t.cell(QStringLiteral("apple"), QStringLiteral("de")), QStringLiteral("Der Apfel"));
    EXPECT_EQ(valueRange(*appleDe), (QList<TextRange>{{5, 4}}));
    EXPECT_EQ(bar.textField()->count, 1);
}

// The cell editor shows the whole text it edits: a two-line value is not cut to one row.
TEST(EditorTable, TheCellEditorShowsEveryLineOfItsText)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    t.table->setCellValue(QStringLiteral("Apfel\nBirne\nKirsche"), t.row(QStringLiteral("apple")), QStringLiteral("de"));
    const QRect rect = t.cellRect(QStringLiteral("apple"), QStringLiteral("de"));
    doubleClick(t.view().viewport(), rect.center());
    auto *editor = qobject_cast<CellTextEditor *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    QApplication::processEvents();
    const int lineHeight = editor->fontMetrics().lineSpacing();
    // Three lines need at least three times the line spacing. The editor grows down from the top
    // of its cell and has to stay inside the table's viewport.
    EXPECT_GE(editor->viewport()->height(), 3 * lineHeight) << editor->viewport()->height();
    EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
    EXPECT_EQ(editor->geometry().top(), rect.top());
    EXPECT_TRUE(t.view().viewport()->rect().contains(editor->geometry()));
    t.screenshot(QStringLiteral("editortable-cell-editor-three-lines"));

    // A line typed grows it; the text never scrolls out of sight while there is room.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClicks(editor, QStringLiteral("Pflaume"));
    QApplication::processEvents();
    EXPECT_GE(editor->viewport()->height(), 4 * lineHeight) << editor->viewport()->height();
    EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(t.cell(QStringLiteral("apple"), QStringLiteral("de")), QStringLiteral("Apfel\nBirne\nKirsche\nPflaume"));
}

// A search of some thirty characters stays in view whole, beside its count, also where the
// table's pane is narrow.
TEST(EditorTable, TheFindFieldShowsAThirtyCharacterSearchWhole)
{
    TableWindow t(QStringLiteral("editor/Shop"), {420, 520});
    ASSERT_TRUE(t.open());
    QTest::keyClick(t.view().viewport(), Qt::Key_F, Qt::ControlModifier);
    FSearchView &bar = *t.table->searchView();
    CountSearchField *field = bar.textField();
    ASSERT_TRUE(runUntil([&] { return field->hasFocus(); }, 500));
    const QString query = QStringLiteral("Das Bildschirmfoto konnte nicht");
    QTest::keyClicks(field, query);
    // Sets a count of four digits by hand, which makes the label wide and leaves the text less
    // room than a real result would here.
    field->count = 1234;
    field->updateCountLabel();
    QApplication::processEvents();
    // With the cursor after the last character the first is still where the text starts: the
    // field did not scroll. The count stands beside the text, not over it.
    ASSERT_EQ(field->cursorPosition(), query.size());
    const QRect text = field->contentsRect().marginsRemoved(field->textMargins());
    // A point 3 inside the start of the text gives position 0 just when the field has not
    // scrolled; had it scrolled, a later character would be there.
    EXPECT_EQ(field->cursorPositionAt(QPoint(text.left() + 3, field->height() / 2)), 0);
    // The width of the whole query, measured in the field's font from where the text begins, must
    // end before the count label starts.
    EXPECT_LE(text.left() + field->fontMetrics().horizontalAdvance(query), field->labelResultCount()->geometry().left());
    t.screenshot(QStringLiteral("editortable-find-field-thirty-characters"));
}
