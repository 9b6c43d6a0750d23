#include "translationuifixture.h"

#include "editorui/tabletranslation.h"
#include "screenshots.h"
#include "translation/translatebyscope.h"
#include "uikit/toast/toast.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

using Code = TranslateErrorCode::Case;

/// One undo step made of two closures.
class StepCommand final : public QUndoCommand {
public:
    // Both closures run long after the constructor's caller has returned, so what they capture
    // must be held by value or outlive the stack.
    StepCommand(std::function<void()> undo, std::function<void()> redo) : m_undo(std::move(undo)), m_redo(std::move(redo)) {}
    void undo() override { m_undo(); }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once, but the caller has already written the value.
        // The first call therefore only sets the flag, and a later redo, after an undo, writes
        // again.
        if (m_made)
            m_redo();
        m_made = true;
    }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    bool m_made = false;
};

/// The table as the translation side sees it: the view model's edits with an undo stack, and the
/// cells whose spinner runs.
class TableStandIn final : public QWidget, public TranslationTableHost {
public:
    // The view model is kept by reference and is used again by the undo closures, so it has to
    // outlive this widget and its stack.
    explicit TableStandIn(LocalizeViewModel &vm) : m_vm(vm) { resize(500, 300); }

    // Asked anew on each call, so a change of the selected group in the middle of a run shows at
    // the next call.
    FileGroupPtr shownGroup() const override { return m_vm.selectGroup(); }
    void setCellValue(const QString &text, const FileValueSetPtr &row, const QString &column) override
    {
        // The write comes first and the step after it: an edit that was not applied leaves nothing
        // to undo, and the old text is known only from the result.
        const EditResult result = m_vm.setValue(text, row, column);
        if (!result.isApplied())
            return;
        const QString before = result.previousText();
        // Undo and redo go straight to the view model. Calling setCellValue() here would push
        // another command while the stack is still running this one.
        stack.push(new StepCommand([this, row, column, before] { m_vm.setValue(before, row, column); },
                                   [this, row, column, text] { m_vm.setValue(text, row, column); }));
    }
    void setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column, const QStringList &values) override
    {
        const EditResult result = m_vm.setColumnValues(rows, column, values);
        if (!result.isApplied())
            return;
        const QStringList before = result.previous;
        // One command carries the whole column, so a single undo takes back all rows of the batch.
        // The old and new lists are both handed back with the same `rows` list.
        stack.push(new StepCommand([this, rows, column, before] { m_vm.restoreColumnValues(rows, column, before); },
                                   [this, rows, column, values] { m_vm.restoreColumnValues(rows, column, values); }));
    }
    void endTranslating(const FileValueSetPtr &row, const QString &column) override
    {
        ended.append({row->key, column});
        // The step count is taken at the moment the spinner ends, which lets a test tell whether
        // the first write came before it: 1 means one cell was written, 0 none.
        stepsWhenEnded.append(stack.count());
        spinning.remove({row->key, column});
    }
    // The method is const but must return a non-const widget, hence the cast.
    QWidget *hostView() const override { return const_cast<TableStandIn *>(this); }

    QUndoStack stack;
    // Pairs of row key and column. pressTranslate() inserts and endTranslating() removes; ending a
    // cell that is not in the set changes nothing.
    QSet<std::pair<QString, QString>> spinning;
    QList<std::pair<QString, QString>> ended;
    QList<int> stepsWhenEnded; ///< undo steps made when each spinner ended

private:
    LocalizeViewModel &m_vm;
};

class TableTranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx.editor.installViewModel();
        group = fx.editor.open();
        // A fatal failure in SetUp() makes googletest skip the test body, so the tests can use
        // `group` without checking it again.
        ASSERT_TRUE(group);
        table = std::make_unique<TableStandIn>(fx.vm());
        translation = std::make_shared<TableTranslation>(*table);
        translation->showToast = [this](ToastKind kind, QWidget *, const QString &title) { toasts.append({kind, title}); };
        translation->showAlert = [this](const AlertField &field, const std::function<void(AlertButton)> &completion,
                                        QWidget *) {
            alerts.append(field.configuration().message);
            // The answer is given inside the call, so a test sets `alertAnswer` beforehand and can
            // check the outcome as soon as translateColumn() returns.
            completion(alertAnswer);
        };
        translation->start();
        table->show();
    }

    /// Starts a cell's translation as its button does: the spinner first.
    bool pressTranslate(const QString &key, const QString &column)
    {
        table->spinning.insert({key, column});
        // The spinner is already recorded here, since a refused translation may end it before
        // translateCell() returns. A false result means that nothing was started, and then the
        // caller ends the spinner itself.
        const bool started = translation->translateCell(EditorFixture::row(group, key), column);
        if (!started)
            table->endTranslating(EditorFixture::row(group, key), column);
        return started;
    }
    void translateColumn(const QString &code)
    {
        // The rows are picked at the time of the call. The code must be one that
        // Language::fromCode() knows, as its result is dereferenced directly.
        translation->translateColumn(code, group->untranslatedValueSets(*Language::fromCode(code)));
    }
    void waitUntilIdle()
    {
        // The first pause lets a run begin; without it the flag could still be false and the wait
        // would end before the work started. The last pause lets queued work arrive after the flag
        // has dropped. A failed ASSERT leaves this helper, not the test that called it.
        runFor(30);
        ASSERT_TRUE(runUntil([&] { return !fx.manager().isTranslating().value(); }, 15000));
        runFor(20);
    }
    QString value(const QString &key, const QString &code)
    {
        // A missing value and an empty one both read as an empty string.
        return TranslationUiFixture::value(group, key, code).value_or(QString());
    }

    // Members are destroyed in reverse order: the translation goes before the table it was built
    // on, and both before the fixture that owns the view model.
    TranslationUiFixture fx;
    FileGroupPtr group;
    std::unique_ptr<TableStandIn> table;
    std::shared_ptr<TableTranslation> translation;
    QList<std::pair<ToastKind, QString>> toasts;
    QStringList alerts;
    AlertButton alertAnswer = AlertButton::ok;
};

} // namespace

TEST_F(TableTranslationTest, AKeyCellAsksForEveryOtherLanguageAndEachAnswerIsItsOwnUndoStep)
{
    group = fx.addLanguages({u"fr"_s, u"ja"_s});
    // Counts how many of the three target cells of one row hold text, from 0 to 3, without caring
    // which answer came first.
    auto filled = [&] {
        return int(!value(u"Banana"_s, u"de"_s).isEmpty()) + int(!value(u"Banana"_s, u"fr"_s).isEmpty())
               + int(!value(u"Banana"_s, u"ja"_s).isEmpty());
    };
    ASSERT_TRUE(pressTranslate(u"Banana"_s, u"key"_s));
    ASSERT_TRUE(runUntil([&] { return filled() == 3; }, 15000));
    waitUntilIdle();
    // The spinner stops at the first answer, when exactly one cell is written.
    ASSERT_FALSE(table->stepsWhenEnded.isEmpty());
    EXPECT_EQ(table->stepsWhenEnded.first(), 1);
    EXPECT_TRUE(table->spinning.isEmpty());
    QStringList targets;
    for (const FakeChatService::Call &call : fx.chat.calls())
        targets.append(call.targetName);
    // Sorted because the order in which the languages are asked for is not part of the check.
    targets.sort();
    EXPECT_EQ(targets, (QStringList{u"French"_s, u"German"_s, u"Japanese"_s}));
    EXPECT_EQ(value(u"Banana"_s, u"fr"_s), u"[French] Banana");
    EXPECT_EQ(table->stack.count(), 3);
    table->stack.undo();
    // One undo takes back one language's answer, so three filled cells become two.
    EXPECT_EQ(filled(), 2);
    table->stack.redo();
    EXPECT_EQ(filled(), 3);
    EXPECT_TRUE(toasts.isEmpty());
    ASSERT_FALSE(fx.editor.analytics->events.isEmpty());
    const AnalyticsEvent event = fx.editor.analytics->events.last();
    EXPECT_EQ(event.name, u"local_translate_key");
    EXPECT_EQ(event.parameters.value(u"bundleId"_s).toString(), u"com.example.shop");
    EXPECT_EQ(event.parameters.value(u"name"_s).toString(), u"Shop");
    // The event counts keys and not languages: one key sent for three languages gives 1.
    EXPECT_EQ(event.values, 1);
}

TEST_F(TableTranslationTest, AValueCellIsOneUndoStepAndAnEmptyAnswerIsTranslationFailed)
{
    ASSERT_TRUE(pressTranslate(u"Banana"_s, u"de"_s));
    waitUntilIdle();
    EXPECT_EQ(value(u"Banana"_s, u"de"_s), u"[German] Banana");
    EXPECT_TRUE(table->spinning.isEmpty());
    EXPECT_EQ(table->stack.count(), 1);
    // Besides checking the undo, this empties the cell again; a filled cell would be refused in
    // the next part.
    table->stack.undo();
    EXPECT_EQ(value(u"Banana"_s, u"de"_s), QString());

    // The service now answers with an empty list for the one text it is sent.
    fx.chat.answer(FakeChatService::fixed({}));
    ASSERT_TRUE(pressTranslate(u"Banana"_s, u"de"_s));
    waitUntilIdle();
    EXPECT_TRUE(table->spinning.isEmpty());
    EXPECT_EQ(value(u"Banana"_s, u"de"_s), QString());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].first, ToastKind::error);
    EXPECT_EQ(toasts[0].second, u"Translation failed");

    // The same for one language of a key: the key cell's spinner ends too.
    ASSERT_TRUE(pressTranslate(u"Banana"_s, u"key"_s));
    waitUntilIdle();
    EXPECT_TRUE(table->spinning.isEmpty());
    // The total over both presses: the key cell adds one toast to the one from the value cell.
    EXPECT_EQ(toasts.size(), 2);
}

TEST_F(TableTranslationTest, NothingToStartEndsTheSpinnerAndRefusalsAreToastedByClass)
{
    // The source column never translates into itself; a filled cell is never overwritten.
    ASSERT_TRUE(pressTranslate(u"apple"_s, u"en"_s));
    // Both presses return true although no request goes out. The refusal ends the spinner and
    // raises its toast before the call returns, so no waiting is needed.
    ASSERT_TRUE(pressTranslate(u"apple"_s, u"de"_s));
    EXPECT_TRUE(table->spinning.isEmpty());
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0], std::pair(ToastKind::warning, TranslateErrorCode(Code::translateTargetIsSource).message()));
    EXPECT_EQ(toasts[1], std::pair(ToastKind::warning, TranslateErrorCode(Code::translateValueExist).message()));

    fx.vm().setSelectGroup(nullptr);
    // With no group selected translateCell() returns false, and it is pressTranslate() that ends
    // the spinner.
    EXPECT_FALSE(pressTranslate(u"apple"_s, u"de"_s));
    EXPECT_TRUE(table->spinning.isEmpty());
    EXPECT_TRUE(fx.chat.calls().isEmpty());
}

TEST_F(TableTranslationTest, AColumnIsFilledAsOneUndoStepThatUndoEmptiesAndRedoRefills)
{
    group = fx.addLanguages({u"fr"_s});
    translateColumn(u"fr"_s);
    waitUntilIdle();
    // The four keys that have an English text; "only_de" has none and is left out of the batch.
    const QStringList keys{u"cart_title"_s, u"checkout"_s, u"Banana"_s, u"apple"_s};
    for (const QString &key : keys)
        EXPECT_EQ(value(key, u"fr"_s), u"[French] "_s + value(key, u"en"_s)) << key.toStdString();
    EXPECT_EQ(value(u"only_de"_s, u"fr"_s), QString()); // no source text
    EXPECT_EQ(table->stack.count(), 1);
    table->stack.undo();
    for (const QString &key : keys)
        EXPECT_EQ(value(key, u"fr"_s), QString());
    table->stack.redo();
    for (const QString &key : keys)
        EXPECT_EQ(value(key, u"fr"_s), u"[French] "_s + value(key, u"en"_s));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(fx.editor.analytics->events.last().name, u"local_translate_language");
    // Counts the rows written: four of the five, without "only_de".
    EXPECT_EQ(fx.editor.analytics->events.last().values, 4);

    // Saving happens later than the edit, so the file is read once no save is pending. The redo
    // was the last write, so the file must hold the refilled text.
    ASSERT_TRUE(runUntil([&] { return !fx.vm().hasPendingSaves(); }, 5000));
    EXPECT_TRUE(fx.fileText(u"App/fr.lproj/Localizable.strings"_s).contains(u"\"apple\" = \"[French] Apple\";"));
}

TEST_F(TableTranslationTest, AWrongCountIsToastedAndWritesNothing)
{
    group = fx.addLanguages({u"fr"_s});
    // One answer for four texts: the whole batch is dropped, not even the first row is filled.
    fx.chat.answer(FakeChatService::fixed({u"un"_s}));
    translateColumn(u"fr"_s);
    waitUntilIdle();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0], std::pair(ToastKind::error, TranslateErrorCode(Code::translationsNotEqualOrigin).message()));
    EXPECT_EQ(value(u"apple"_s, u"fr"_s), QString());
    EXPECT_EQ(table->stack.count(), 0);

    // A stopped or failed batch is the bar's to list: no toast here.
    fx.chat.answer(FakeChatService::status(500, u"down"_s));
    translateColumn(u"fr"_s);
    waitUntilIdle();
    // Still the one toast from the wrong count above.
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(TableTranslationTest, TheSourceColumnOffersToTakeTheKeysAndOkWritesThemUndoably)
{
    // Cancel is tried first: the alert appears, and the empty English cell stays empty.
    alertAnswer = AlertButton::cancel;
    translateColumn(u"en"_s);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(value(u"only_de"_s, u"en"_s), QString());

    alertAnswer = AlertButton::ok;
    translateColumn(u"en"_s);
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(value(u"only_de"_s, u"en"_s), u"only_de");
    // Rows that already have a source text keep it; just the empty one takes its key.
    EXPECT_EQ(value(u"apple"_s, u"en"_s), u"Apple");
    EXPECT_EQ(table->stack.count(), 1);
    table->stack.undo();
    EXPECT_EQ(value(u"only_de"_s, u"en"_s), QString());
    EXPECT_TRUE(fx.chat.calls().isEmpty());
}

TEST_F(TableTranslationTest, TheFillWithKeysAlertScreenshot)
{
    translation->showAlert = [](const AlertField &field, const std::function<void(AlertButton)> &completion,
                                QWidget *parent) { Alert::show(field, completion, parent); };
    QString shot;
    // Armed before the translation starts because the modal dialog holds translateColumn() until
    // it is closed. The timer fires inside the dialog's event loop, takes the picture and rejects
    // the box; otherwise the call would not return.
    QTimer::singleShot(50, qApp, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shot = saveScreenshot(box, u"table-fill-with-keys-alert"_s);
            box->reject();
        }
    });
    translateColumn(u"en"_s);
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(value(u"only_de"_s, u"en"_s), QString()); // closed: nothing written
}

TEST_F(TableTranslationTest, AResultForAGroupNoLongerShownIsWrittenWithoutAnUndoStep)
{
    fx.chat.answer(FakeChatService::translated(300));
    translateColumn(u"de"_s);
    // Gives the request time to go out, so that the other file is opened while the answer is still
    // awaited.
    runFor(30);
    const FileGroupPtr errors = fx.editor.open(u"Errors.strings"_s);
    ASSERT_TRUE(errors);
    waitUntilIdle();
    // `group` still points at the first file. Its row is written even though the table shows
    // Errors.strings, while the undo stack gets no step.
    EXPECT_EQ(value(u"Banana"_s, u"de"_s), u"[German] Banana");
    EXPECT_EQ(table->stack.count(), 0);
    ASSERT_TRUE(runUntil([&] { return !fx.vm().hasPendingSaves(); }, 5000));
    EXPECT_TRUE(fx.fileText(u"App/de.lproj/Localizable.strings"_s).contains(u"\"Banana\" = \"[German] Banana\";"));
}
