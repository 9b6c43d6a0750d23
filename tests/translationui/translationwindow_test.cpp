// The editor window's translation end to end: the translate bar above the editor table, both
// over the real editor state, the chat engine answering from a fake service.

#include "translationuifixture.h"

#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizededitorcell.h"
#include "editorui/localizededitorheaderview.h"
#include "screenshots.h"
#include "text/uitext.h"
#include "translation/ui/localizetranslatetoolbar.h"
#include "uikit/toast/toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

// Stacks the translate bar and the table in one plain window over the fixture's view model. Tests
// call open() first, which sets `group`, then press a translate button, wait with waitUntilIdle()
// and compare cells, undo steps, toasts and files. The widgets belong to the window through their
// Qt parent, so the raw pointers are not deleted here.
class TranslationWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx.editor.installViewModel();
        window.resize(1000, 460);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 4, 0, 0);
        bar = new LocalizeTranslateToolBar(&window);
        layout->addWidget(bar, 0, Qt::AlignHCenter);
        table = new LocalizeContentViewController(&window);
        layout->addWidget(table, 1);
        window.show();
        // The result of the wait below is dropped: a platform that does not activate the window
        // delays the set-up but does not fail it.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    // The toast is shared by the whole process, so one left open would still be up in the next
    // test.
    void TearDown() override { Toast::shared().dismiss(); }

    /// Opens the group (adding languages first) and waits until the table shows it.
    void open(const QStringList &languages = {})
    {
        group = fx.editor.open();
        ASSERT_TRUE(group);
        // German belongs to the project from the start, so its column shows that the table has
        // taken over the group's languages and not just the pointer.
        ASSERT_TRUE(runUntil([&] { return model().group() == group && model().columnOf(u"de"_s) >= 0; }));
        if (languages.isEmpty())
            return;
        // The reloaded group replaces the one opened above; index() looks rows up in this member,
        // so it has to match what the model shows.
        group = fx.addLanguages(languages);
        // As the parameter pane announces a language it added.
        for (const QString &code : languages)
            fx.vm().supportLangAction.set(LocalizeViewModel::SupportLangAction{{*Language::fromCode(code), false}});
        // Both conditions are needed: the model must hold the reloaded group and have a column for
        // every added language before a test asks for an index.
        ASSERT_TRUE(runUntil([&] {
            return model().group() == group
                   && std::all_of(languages.cbegin(), languages.cend(),
                                  [&](const QString &code) { return model().columnOf(code) >= 0; });
        }));
    }

    EditorTableModel &model() { return *table->tableModel(); }
    QTableView &view() { return *table->tableView(); }
    QUndoStack &undo() { return *table->undoStack(); }
    LocalizedEditorCell &cells() { return *table->cellDelegate(); }
    QModelIndex index(const QString &key, const QString &column)
    {
        // The key leads to the row's uuid and that to the model row, looked up afresh at each
        // call, so an index is not kept across reloads. An unknown key records a failure and gives
        // an invalid index.
        const FileValueSetPtr row = EditorFixture::row(group, key);
        if (!row) {
            ADD_FAILURE() << "the group has no row " << key.toStdString() << " (" << group->valueSets.size()
                          << " rows, status " << int(group->status) << ")";
            return {};
        }
        return model().index(model().rowOf(row->uuid), model().columnOf(column));
    }
    /// What the table shows in a cell.
    QString cell(const QString &key, const QString &column) { return model().data(index(key, column)).toString(); }
    void pressTranslate(const QString &key, const QString &column)
    {
        // Scrolling comes before visualRect, because the rectangle depends on the scroll position
        // and has to lie inside the viewport for the mouse events to hit it.
        view().scrollTo(index(key, column));
        const QRect rect = view().visualRect(index(key, column));
        // The pointer enters the cell, then moves on to the button, then clicks, as a user's
        // would. The button's place is computed from the cell's rectangle.
        QTest::mouseMove(view().viewport(), rect.center());
        const QPoint button = LocalizedEditorCell::translateButtonRect(rect).center();
        QTest::mouseMove(view().viewport(), button);
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, button);
    }
    void pressHeaderTranslate(const QString &column)
    {
        LocalizedEditorHeaderView &header = *table->headerView();
        const int logical = model().columnOf(column);
        // From elsewhere first: a move to where the pointer already is (left there by an earlier
        // test's window) sends no hover.
        QTest::mouseMove(view().viewport(), QPoint(1, view().viewport()->height() - 2));
        // Aims 30 pixels into the column's section, which must bring up the header's buttons by
        // hover.
        QTest::mouseMove(header.viewport(), QPoint(header.sectionViewportPosition(logical) + 30, header.height() / 2));
        ASSERT_TRUE(header.stackView()->isVisible());
        // click() runs its handlers before it returns. If they open a modal alert, this call lasts
        // until the alert is closed, so answerAlert has to be scheduled beforehand.
        header.translateButton()->click();
    }
    void waitUntilIdle()
    {
        // The first pause lets the run start; without it isTranslating could still be false and
        // the wait would end at once. The last one gives the table and the spinners time to catch
        // up with the results.
        runFor(30);
        ASSERT_TRUE(runUntil([&] { return !fx.manager().isTranslating().value(); }, 15000));
        runFor(30);
    }
    // Reads the current configuration without asking whether the toast is visible; a test that
    // cares checks showToast() as well.
    QString toastTitle() { return Toast::shared().viewModel().configuration.title; }

    // Declared before the window, so it is destroyed after it: the widgets go while the view model
    // and the translate manager are still there.
    TranslationUiFixture fx;
    QWidget window;
    LocalizeTranslateToolBar *bar = nullptr;
    LocalizeContentViewController *table = nullptr;
    FileGroupPtr group;
};

/// Answers the modal alert that opens next with `button` once it shows; saves it first.
void answerAlert(QMessageBox::ButtonRole role, const QString &screenshot = {})
{
    // The timer fires inside the alert's own modal loop, so this must be called before the action
    // that opens the alert. The alert has to be up within the 50 ms.
    QTimer::singleShot(50, qApp, [role, screenshot] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box) << "no alert is open";
        if (!screenshot.isEmpty())
            saveScreenshot(box, screenshot);
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == role) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        // Without a button of that role the alert is still closed, since the test would otherwise
        // hang in its modal loop.
        box->reject();
    });
}

} // namespace

TEST_F(TranslationWindowTest, AKeyCellWithThreeTargetsGetsThreeCellsEachItsOwnUndoStep)
{
    // With the project's German this makes three target languages for one key.
    open({u"fr"_s, u"ja"_s});
    fx.chat.answer(FakeChatService::translated(200));
    pressTranslate(u"Banana"_s, u"key"_s);
    // The spinner belongs to the pressed key cell, so three targets still count as one.
    EXPECT_EQ(cells().runningSpinners(), 1);
    runFor(60);
    saveScreenshot(&window, u"table-cell-spinner"_s);
    waitUntilIdle();
    EXPECT_EQ(cells().runningSpinners(), 0);
    EXPECT_EQ(cell(u"Banana"_s, u"de"_s), u"[German] Banana");
    EXPECT_EQ(cell(u"Banana"_s, u"fr"_s), u"[French] Banana");
    EXPECT_EQ(cell(u"Banana"_s, u"ja"_s), u"[Japanese] Banana");
    ASSERT_EQ(undo().count(), 3);
    undo().undo();
    // The order in which the three answers arrived is not assumed, so filled cells are counted
    // instead of naming the undone one: three filled, one undone, two left.
    const int filled = int(!cell(u"Banana"_s, u"de"_s).isEmpty()) + int(!cell(u"Banana"_s, u"fr"_s).isEmpty())
                       + int(!cell(u"Banana"_s, u"ja"_s).isEmpty());
    EXPECT_EQ(filled, 2);
    undo().redo();
    EXPECT_FALSE(cell(u"Banana"_s, u"ja"_s).isEmpty());

    // A value cell: one undo step, the spinner gone.
    pressTranslate(u"apple"_s, u"fr"_s);
    waitUntilIdle();
    EXPECT_EQ(cell(u"apple"_s, u"fr"_s), u"[French] Apple");
    // Three steps from the key cell plus one from this value cell.
    EXPECT_EQ(undo().count(), 4);
    EXPECT_EQ(cells().runningSpinners(), 0);

    // An empty answer: "Translation failed", and the spinner ends.
    fx.chat.answer(FakeChatService::fixed({}));
    pressTranslate(u"checkout"_s, u"fr"_s);
    waitUntilIdle();
    EXPECT_EQ(cells().runningSpinners(), 0);
    EXPECT_EQ(toastTitle(), u"Translation failed");
    EXPECT_EQ(cell(u"checkout"_s, u"fr"_s), QString());
    // A failed translation pushes no step, so the count stays at four.
    EXPECT_EQ(undo().count(), 4);
}

TEST_F(TranslationWindowTest, AHeaderFillsItsColumnAsOneStepThatUndoEmptiesAndRedoRefills)
{
    open({u"fr"_s});
    pressHeaderTranslate(u"fr"_s);
    waitUntilIdle();
    // The rows that have an English text to translate from; the row only_de has none and is left
    // out.
    const QStringList keys{u"apple"_s, u"Banana"_s, u"cart_title"_s, u"checkout"_s};
    for (const QString &key : keys)
        EXPECT_EQ(cell(key, u"fr"_s), u"[French] "_s + cell(key, u"en"_s));
    // Four cells changed, yet they share one step, so a single undo below empties all of them.
    ASSERT_EQ(undo().count(), 1);
    undo().undo();
    for (const QString &key : keys)
        EXPECT_EQ(cell(key, u"fr"_s), QString());
    undo().redo();
    for (const QString &key : keys)
        EXPECT_EQ(cell(key, u"fr"_s), u"[French] "_s + cell(key, u"en"_s));
    // Saving goes on after the edit, so the file is read once no save is pending.
    ASSERT_TRUE(runUntil([&] { return !fx.vm().hasPendingSaves(); }, 5000));
    EXPECT_TRUE(fx.fileText(u"App/fr.lproj/Localizable.strings"_s).contains(u"\"Banana\" = \"[French] Banana\";"));

    // A wrong count: the toast, nothing written.
    undo().undo();
    // Two answers for four source texts cannot be matched to rows, so the whole answer is refused
    // instead of filling two cells.
    fx.chat.answer(FakeChatService::fixed({u"un"_s, u"deux"_s}));
    pressHeaderTranslate(u"fr"_s);
    waitUntilIdle();
    EXPECT_EQ(toastTitle(), TranslateErrorCode(TranslateErrorCode::Case::translationsNotEqualOrigin).message());
    for (const QString &key : keys)
        EXPECT_EQ(cell(key, u"fr"_s), QString());
    // The count alone proves little: a step pushed after the undo would replace the undone one and
    // leave one step again, with the index at 1. An index of 0 shows that nothing was pushed.
    EXPECT_EQ(undo().count(), 1);
    EXPECT_EQ(undo().index(), 0); // the redo of the undone fill is still there
}

TEST_F(TranslationWindowTest, TheSourceColumnOffersToFillItWithTheKeysAndOkWritesThem)
{
    open();
    // Scheduled before the press, which does not return until the alert is answered. That is also
    // why the cells can be checked straight afterwards without waiting.
    answerAlert(QMessageBox::RejectRole);
    pressHeaderTranslate(u"en"_s);
    EXPECT_EQ(cell(u"only_de"_s, u"en"_s), QString());
    EXPECT_EQ(undo().count(), 0);

    answerAlert(QMessageBox::AcceptRole, u"table-fill-with-keys"_s);
    pressHeaderTranslate(u"en"_s);
    EXPECT_EQ(cell(u"only_de"_s, u"en"_s), u"only_de");
    // A cell that already had a text keeps it: "Apple" is not replaced by its key "apple".
    EXPECT_EQ(cell(u"apple"_s, u"en"_s), u"Apple");
    // The keys are copied locally, so the chat service must not have been asked.
    EXPECT_TRUE(fx.chat.calls().isEmpty());
    ASSERT_EQ(undo().count(), 1); // undoable like every edit
    undo().undo();
    EXPECT_EQ(cell(u"only_de"_s, u"en"_s), QString());
    undo().redo();
    ASSERT_TRUE(runUntil([&] { return !fx.vm().hasPendingSaves(); }, 5000));
    EXPECT_TRUE(fx.fileText(u"App/en.lproj/Localizable.strings"_s).contains(u"\"only_de\" = \"only_de\";"));
}

TEST_F(TranslationWindowTest, AResultArrivingWhileTheWindowIsHiddenIsInTheTableWhenItShowsAgain)
{
    open({u"fr"_s});
    fx.chat.answer(FakeChatService::translated(300));
    pressHeaderTranslate(u"fr"_s);
    // Lets the request get under way before the window is hidden, so that the answer arrives in
    // between.
    runFor(30);
    window.hide();
    waitUntilIdle();
    window.show();
    runFor(30);
    EXPECT_EQ(cell(u"apple"_s, u"fr"_s), u"[French] Apple");
    EXPECT_EQ(undo().count(), 1);
}

TEST_F(TranslationWindowTest, TheBarsRunFillsTheTable)
{
    open({u"fr"_s});
    QTest::mouseClick(bar->translateBar()->runButton(), Qt::LeftButton);
    waitUntilIdle();
    EXPECT_EQ(cell(u"Banana"_s, u"de"_s), u"[German] Banana");
    EXPECT_EQ(cell(u"cart_title"_s, u"fr"_s), u"[French] Cart");
    // One item for each target language, German and French.
    EXPECT_EQ(bar->successItems().size(), 2);
    EXPECT_EQ(undo().count(), 2); // one step per batch
    // Waits out the bar's swap animation so that the picture shows its final state.
    runFor(TranslateToolbar::swapDurationMs + 50);
    saveScreenshot(&window, u"translation-window-after-run"_s);
}

TEST_F(TranslationWindowTest, ARowWhoseAnswerDropsItsPlaceholderStaysEmptyAndSaysWhy)
{
    open({u"fr"_s});
    ASSERT_TRUE(fx.vm().setValue(u"%@ apples"_s, EditorFixture::row(group, u"apple"_s), u"en"_s).isApplied());
    // The header takes its source texts from the editor, so the new English text has to be in
    // place before the column is translated.
    ASSERT_TRUE(runUntil([&] { return cell(u"apple"_s, u"en"_s) == u"%@ apples"_s; }));
    // The service loses the placeholder of that row only.
    fx.chat.answer([](const FakeChatService::Call &call) {
        QStringList out;
        // "%@ apples" comes back as "[French] apples", without its placeholder, while "Banana" has
        // nothing to lose and comes back as "[French] Banana".
        for (const QString &text : call.contents)
            out.append(u"[French] "_s + QString(text).remove(u"%@ "_s));
        return FakeChatService::answerWith(out);
    });
    pressHeaderTranslate(u"fr"_s);
    waitUntilIdle();

    EXPECT_EQ(cell(u"apple"_s, u"fr"_s), QString());
    EXPECT_EQ(cell(u"Banana"_s, u"fr"_s), u"[French] Banana"_s);
    // The message starts with the row's key, so the user can tell which of the column's rows was
    // left out.
    const QString why = u"apple: "_s + UIText::format(u"translate_answer_placeholder_lost", u"%@"_s);
    ASSERT_TRUE(runUntil([&] { return Toast::shared().viewModel().showToast() && toastTitle() == why; }));
    // The bar lists the row among the failures, in the same words.
    ASSERT_EQ(bar->errorItems().size(), 1);
    EXPECT_EQ(bar->errorItems().first()->text(), why);
    // The same run counts on both sides: the other rows were written, so it is listed as a success
    // beside the failed row.
    EXPECT_EQ(bar->successItems().size(), 1);
    saveScreenshot(&window, u"translation-row-failed"_s);
    ASSERT_TRUE(runUntil([&] { return !fx.vm().hasPendingSaves(); }, 5000));
    // Looks for the quoted key, so a line with an empty value would fail the test too.
    EXPECT_FALSE(fx.fileText(u"App/fr.lproj/Localizable.strings"_s).contains(u"\"apple\""_s));
}

// A translation into Arabic lands in its cell laid out from the right edge, in the cell's
// right-to-left direction; the same answer into French stays at the left.
TEST_F(TranslationWindowTest, AnArabicResultReadsFromTheRightOfItsCell)
{
    open({u"ar"_s, u"fr"_s});
    const struct {
        QString column;
        QString answer;
        bool fromTheRight;
    } cases[] = {{u"ar"_s, u"تفاحة"_s, true}, {u"fr"_s, u"Pomme"_s, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column.toStdString());
        // One cell is translated at a time, so one fixed answer fits the request.
        fx.chat.answer(FakeChatService::fixed({c.answer}));
        pressTranslate(u"apple"_s, c.column);
        waitUntilIdle();
        ASSERT_EQ(cell(u"apple"_s, c.column), c.answer);
        EXPECT_EQ(cells().direction(c.column), c.fromTheRight ? Qt::RightToLeft : Qt::LeftToRight);
        QTest::mouseMove(view().viewport(), QPoint(1, view().viewport()->height() - 2)); // no hover buttons
        // A selection's highlight would count as ink in the half that has to be empty.
        view().clearSelection();
        runFor(30);
        const QImage image = view().viewport()->grab().toImage();
        // Two pixels are trimmed from each side so that grid lines and cell borders are not
        // counted.
        const QRect rect = view().visualRect(index(u"apple"_s, c.column)).adjusted(2, 2, -2, -2);
        // The halves share no pixel: with a width of 101 the left one covers 0 to 49 and the right
        // one 50 to 100, because QRect::right() is the last column inside. The answers are short
        // enough to fit in one half.
        const QRect left(rect.topLeft(), QSize(rect.width() / 2, rect.height()));
        const QRect right(QPoint(left.right() + 1, rect.top()), rect.bottomRight());
        EXPECT_EQ(inkPixels(image, c.fromTheRight ? left : right), 0);
        EXPECT_GT(inkPixels(image, c.fromTheRight ? right : left), 0);
    }
    saveScreenshot(&window, u"translated-rtl-cell"_s);
}
