/*
 * Tests the translate toolbar from the click or shortcut that starts a run to the counters, result
 * lists, popover and files that show its outcome. The fixture supplies a fake chat service, so a
 * test picks the answer (translated, fixed, silent or an HTTP status) before it starts a run.
 * Results reach the bar through the event loop, so most checks wait with runUntil(), while those
 * made right after a click check what must change at once. Derived fixtures alter the timeout, the
 * delay before the counters reset, or the web engines. The last part covers the engine menu and
 * the toast text of errors.
 */
#include "translationuifixture.h"

#include "platform/runtime/notificationcenter.h"
#include "screenshots.h"
#include "text/uitext.h"
#include "translation/translatebyscope.h"
#include "translation/ui/localizetranslatetoolbar.h"
#include "translation/ui/translatetoolbar.h"
#include "translation/ui/translatetoolbarpop.h"
#include "translation/ui/translatetoolbartipitem.h"
#include "uikit/forms/popupbutton.h"
#include "uikit/smallviews.h"
#include "uikit/toast/bezeltoastmessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

using Code = TranslateErrorCode::Case;

/// The bar in a window of its own, as the main window's toolbar holds it.
class TranslateBarTest : public ::testing::Test {
protected:
    // Derived fixtures pass other timings through here, so both are in place before SetUp()
    // installs the view model.
    explicit TranslateBarTest(double idleTimeoutSeconds = 10, int resetDelayMs = 400) : fx(idleTimeoutSeconds)
    {
        fx.resetDelayMs = resetDelayMs;
    }

    void SetUp() override
    {
        fx.editor.installViewModel();
        window.resize(720, 40);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(6, 4, 6, 4);
        // The window owns the bar through Qt's parent link. The bar is made before a file is
        // opened, so the first thing it shows is the disabled look.
        bar = new LocalizeTranslateToolBar(&window);
        layout->addWidget(bar);
        window.show();
        window.activateWindow();
        // Marks the window active inside Qt without waiting for the window system; the Ctrl+R test
        // depends on it.
        QApplication::setActiveWindow(&window);
        runFor(10);
    }

    TranslateToolbar &strip() { return *bar->translateBar(); }
    TranslateToolBarTipItem &tips() { return *strip().tipItemsView(); }
    QString progressText() { return tips().numberLabel()->text(); }

    /// Clicks the run button and waits until the translation has ended.
    void runAndWait()
    {
        // The click disables the run button before it returns. The done look of an earlier run is
        // therefore gone by the time the wait starts, and cannot end it too early.
        QTest::mouseClick(strip().runButton(), Qt::LeftButton);
        waitUntilIdle();
    }
    /// Waits until a started run has ended and the bar shows it: every batch reported, the done
    /// state, the stop button faded out and run enabled again. The look changes after the
    /// counters do (the bar hears of the end through the main queue, then fades), so the look
    /// itself is waited for.
    void waitUntilIdle()
    {
        ASSERT_TRUE(runUntil([&] { return !fx.manager().isTranslating().value() && !fx.vm().isTranslating.value() && showsDone(); },
                             15000));
    }
    bool stopHidden() { return strip().stopButton()->isHidden(); }
    /// The stop button in, its fade ended.
    bool stopShown()
    {
        // The fade is an opacity effect on the button. With no such effect the button is drawn at
        // full strength, so a missing effect counts as faded in.
        const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(strip().stopButton()->graphicsEffect());
        return !stopHidden() && (!effect || effect->opacity() >= 1.0);
    }
    bool showsDone()
    {
        // All three are needed because they do not change together: the state may be done while
        // the stop button is still fading out.
        return tips().state() == ToolBarProgressState::done && stopHidden() && strip().runButton()->isEnabled();
    }

    // Declared before the window, and so destroyed after it: the bar goes while the view model it
    // follows still exists.
    TranslationUiFixture fx;
    QWidget window;
    LocalizeTranslateToolBar *bar = nullptr;
};

QStringList titles(const ToolBarTipItems &items)
{
    QStringList out;
    for (const ToolBarTipItemPtr &item : items)
        out.append(item->title());
    // Batches may end in any order, so the titles are sorted before they are compared. Equal
    // titles are kept, which lets a result listed twice show up.
    out.sort();
    return out;
}

} // namespace

TEST_F(TranslateBarTest, StartsDisabledAndFollowsTheSelectedGroup)
{
    EXPECT_FALSE(strip().isEnable());
    EXPECT_FALSE(strip().runButton()->isEnabled());
    EXPECT_FALSE(strip().languageButton()->isEnabled());
    EXPECT_EQ(progressText(), u"0/0");
    EXPECT_TRUE(strip().appIconImageView()->isHidden());
    saveScreenshot(&window, QStringLiteral("translatebar-disabled"));

    const FileGroupPtr group = fx.editor.open();
    ASSERT_TRUE(group);
    // The bar hears of the selected group later than open() returns, so the change is waited for.
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    EXPECT_TRUE(strip().runButton()->isEnabled());
    EXPECT_EQ(strip().appNameLabel()->fullText(), u"Localizable.strings");

    // Every language is listed; only the group's can be chosen; the source one is selected.
    PopUpButton &menu = *strip().languageButton();
    EXPECT_EQ(menu.items().size(), Language::allCases().size() + 1); // and the placeholder first
    EXPECT_FALSE(menu.items().first()->isEnabled());
    EXPECT_TRUE(menu.item(u"en"_s)->isEnabled());
    EXPECT_TRUE(menu.item(u"de"_s)->isEnabled());
    EXPECT_FALSE(menu.item(u"fr"_s)->isEnabled());
    EXPECT_EQ(menu.selectedIdentifier(), u"en");
    saveScreenshot(&window, QStringLiteral("translatebar-idle"));

    // Less room than the name needs (a crowded toolbar) ends it in an ellipsis, never a cut
    // letter; the whole name is its tip.
    ElidingLabel &name = *strip().appNameLabel();
    // Remembered so that the label can be given its room back after the narrow look.
    const int roomy = name.maximumWidth();
    // The minimum is lowered first so that it does not hold the label wider than the new maximum.
    // Half of the full width is sure to be too little for the name.
    name.setMinimumWidth(40);
    name.setMaximumWidth(name.fullWidth() / 2);
    ASSERT_TRUE(runUntil([&] { return name.isElided(); }));
    EXPECT_TRUE(name.text().endsWith(QChar(0x2026))) << name.text().toStdString();
    EXPECT_EQ(name.toolTip(), u"Localizable.strings");
    saveScreenshot(&window, QStringLiteral("translatebar-narrow"));
    name.setMaximumWidth(roomy);
    ASSERT_TRUE(runUntil([&] { return !name.isElided(); }));
    EXPECT_EQ(name.text(), u"Localizable.strings");

    // Choosing a language makes it the source.
    std::optional<Language> chosen;
    Cancellable watch = fx.vm().sourceLang.subscribe([&](const std::optional<Language> &l) { chosen = l; });
    menu.item(u"de"_s)->trigger();
    // The stored setting and the published value are both checked straight after the trigger, with
    // no turn of the event loop in between.
    EXPECT_EQ(fx.editor.settings->localizeSourceLang(), u"de");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->code(), u"de");

    fx.vm().setSelectGroup(nullptr);
    ASSERT_TRUE(runUntil([&] { return !strip().isEnable(); }));
    EXPECT_FALSE(strip().runButton()->isEnabled());
    EXPECT_EQ(strip().appNameLabel()->fullText(), u"Localizable.strings"); // keeps what it showed
}

class TranslateBarRunTest : public TranslateBarTest {
protected:
    // Long enough to see n/n before the counters go back to 0.
    TranslateBarRunTest() : TranslateBarTest(10, 1500) {}
};

TEST_F(TranslateBarRunTest, ARunWritesEveryEmptyValueAndTheFilesHoldThemAfterTheSave)
{
    fx.editor.open();
    // With French and Japanese added to German there are three target languages, hence three
    // batches and a final count of 3/3.
    const FileGroupPtr group = fx.addLanguages({u"fr"_s, u"ja"_s});
    ASSERT_TRUE(group);
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    EXPECT_EQ(progressText(), u"0/0");

    QTest::mouseClick(strip().runButton(), Qt::LeftButton);
    EXPECT_FALSE(strip().runButton()->isEnabled()); // at once
    EXPECT_FALSE(stopHidden());
    ASSERT_TRUE(runUntil([&] { return bar->successItems().size() == 3; }, 15000));
    // The counter is waited for on its own, as it need not change in the same step as the success
    // list.
    ASSERT_TRUE(runUntil([&] { return progressText() == u"3/3"; }));
    // One success per target language; the source language is never asked for.
    EXPECT_EQ(titles(bar->successItems()), (QStringList{u"de"_s, u"fr"_s, u"ja"_s}));
    EXPECT_TRUE(bar->errorItems().isEmpty());
    EXPECT_TRUE(bar->warnItems().isEmpty());
    waitUntilIdle();
    EXPECT_EQ(tips().state(), ToolBarProgressState::done);
    EXPECT_TRUE(tips().successView()->isVisibleTo(&tips()));
    EXPECT_EQ(tips().successLabel()->text(), u"3");
    // The counters fall back to 0/0 after the reset delay of 1500 ms, so the limit is set to twice
    // that.
    EXPECT_TRUE(runUntil([&] { return progressText() == u"0/0"; }, 3000));
    saveScreenshot(&window, QStringLiteral("translatebar-done"));

    EXPECT_EQ(TranslationUiFixture::value(group, u"Banana"_s, u"de"_s), u"[German] Banana");
    EXPECT_EQ(TranslationUiFixture::value(group, u"checkout"_s, u"fr"_s), u"[French] Check out");
    EXPECT_EQ(TranslationUiFixture::value(group, u"apple"_s, u"ja"_s), u"[Japanese] Apple");
    EXPECT_EQ(TranslationUiFixture::value(group, u"apple"_s, u"de"_s), u"Apfel"); // filled: untouched
    // A row without a source text is not sent.
    for (const FakeChatService::Call &call : fx.chat.calls())
        EXPECT_FALSE(call.contents.contains(u"Nur Deutsch"_s));

    // The values above are in memory first; the files are compared once no save is pending.
    ASSERT_TRUE(runUntil([&] { return !fx.vm().hasPendingSaves(); }, 5000));
    EXPECT_TRUE(fx.fileText(u"App/de.lproj/Localizable.strings"_s).contains(u"\"Banana\" = \"[German] Banana\";"));
    EXPECT_TRUE(fx.fileText(u"App/fr.lproj/Localizable.strings"_s).contains(u"\"cart_title\" = \"[French] Cart\";"));
    EXPECT_TRUE(fx.fileText(u"App/ja.lproj/Localizable.strings"_s).contains(u"\"checkout\" = \"[Japanese] Check out\";"));

    // Nothing left: the run is still made and ends at once with a refusal the bar does not list.
    runAndWait();
    EXPECT_TRUE(bar->successItems().isEmpty());
    EXPECT_TRUE(bar->warnItems().isEmpty());
    EXPECT_TRUE(stopHidden());
    EXPECT_TRUE(strip().runButton()->isEnabled());
}

TEST_F(TranslateBarTest, StoppingASlowRunShowsTheStoppedLookAndTheNextRunStartsFromEmptyCounts)
{
    fx.editor.open();
    fx.addLanguages({u"fr"_s});
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    // The service takes the requests and never answers. With the idle timeout at its default of 10
    // seconds, it is the stop button that ends this run.
    fx.chat.answer(FakeChatService::silent());
    QTest::mouseClick(strip().runButton(), Qt::LeftButton);
    // One request for each target language, German and French. Stopping before both are out would
    // leave fewer batches to report.
    ASSERT_TRUE(runUntil([&] { return fx.chat.calls().size() == 2; }));
    ASSERT_TRUE(runUntil([&] { return fx.manager().isTranslating().value(); }));
    EXPECT_TRUE(runUntil([&] { return stopShown(); }));

    QTest::mouseClick(strip().stopButton(), Qt::LeftButton);
    // Checked before the event loop runs again: the click alone gives the stopped look and frees
    // the run button. The batches report afterwards, and the state then moves on from cancel to
    // done.
    EXPECT_EQ(tips().state(), ToolBarProgressState::cancel);
    EXPECT_TRUE(strip().runButton()->isEnabled());
    waitUntilIdle();
    EXPECT_TRUE(tips().resultStackView()->isVisibleTo(&tips()));
    // Each stopped batch reports once, as a warning.
    EXPECT_EQ(titles(bar->warnItems()), (QStringList{u"de"_s, u"fr"_s}));
    for (const ToolBarTipItemPtr &item : bar->warnItems())
        EXPECT_EQ(item->code(), TranslateErrorCode(Code::cancel));
    EXPECT_TRUE(bar->successItems().isEmpty());

    fx.chat.answer(FakeChatService::translated());
    QTest::mouseClick(strip().runButton(), Qt::LeftButton);
    // The warnings of the stopped run are cleared by the click itself and not by the first new
    // result.
    EXPECT_TRUE(bar->warnItems().isEmpty());
    EXPECT_TRUE(tips().warnView()->isHidden());
    waitUntilIdle();
    EXPECT_EQ(titles(bar->successItems()), (QStringList{u"de"_s, u"fr"_s}));
    EXPECT_TRUE(bar->warnItems().isEmpty());
}

TEST_F(TranslateBarTest, ServiceFailuresBecomeErrorItems)
{
    const FileGroupPtr group = fx.editor.open();
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    // German is the one language with empty values here, so the run makes a single batch and a
    // single error item.
    fx.chat.answer(FakeChatService::status(500, u"The server had an error"_s));
    runAndWait();
    ASSERT_EQ(bar->errorItems().size(), 1);
    const ToolBarTipItem &item = *bar->errorItems().first();
    EXPECT_EQ(item.title(), u"de");
    EXPECT_EQ(item.desc(), u"de"); // a whole-group batch is titled with its language
    EXPECT_EQ(item.code()->kind(), Code::fail);
    EXPECT_EQ(tips().errorLabel()->text(), u"1");
    // The failed batch leaves the cell as it was; value_or() treats a missing value like an empty
    // one.
    EXPECT_EQ(TranslationUiFixture::value(group, u"Banana"_s, u"de"_s).value_or(QString()), QString());

    // A wrong count of answers writes nothing and is listed.
    fx.chat.answer(FakeChatService::fixed({u"a"_s, u"b"_s}));
    runAndWait();
    // Still one item: the error of the run before was cleared, not added to.
    ASSERT_EQ(bar->errorItems().size(), 1);
    EXPECT_EQ(bar->errorItems().first()->code()->kind(), Code::translationsNotEqualOrigin);
    EXPECT_EQ(TranslationUiFixture::value(group, u"Banana"_s, u"de"_s).value_or(QString()), QString());
}

class TranslateBarTimeoutTest : public TranslateBarTest {
protected:
    // A timeout of 0.3 seconds ends a silent batch quickly. The reset delay keeps its default of
    // 400 ms.
    TranslateBarTimeoutTest() : TranslateBarTest(0.3) {}
};

TEST_F(TranslateBarTimeoutTest, ASilentServiceIsATimeoutErrorItem)
{
    fx.editor.open();
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    // Nobody presses stop here, so the idle timeout is what ends the run, well inside the 15
    // seconds that waitUntilIdle() allows.
    fx.chat.answer(FakeChatService::silent());
    runAndWait();
    ASSERT_EQ(bar->errorItems().size(), 1);
    EXPECT_EQ(bar->errorItems().first()->code()->kind(), Code::timeout);
    // The text of an item is its description, a colon and the message of its code, so the end is
    // compared and the description left open.
    EXPECT_TRUE(bar->errorItems().first()->text().endsWith(u": "_s + TranslateErrorCode(Code::timeout).message()));
}

TEST_F(TranslateBarTest, CtrlRRunsOnlyWithExactlyCtrlInTheActiveWindowWithAGroup)
{
    fx.editor.open();
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    // The key goes to a label inside the window, which shows that the shortcut works wherever the
    // focus is and not just on the run button.
    QWidget *target = strip().appNameLabel();
    auto requests = [&] { return fx.chat.calls().size(); };

    // Ctrl with Shift, Ctrl with Alt, and a bare R. The pause after each press gives an unwanted
    // run time to send its request before the count is checked.
    for (Qt::KeyboardModifiers spoiled : {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier,
                                          Qt::KeyboardModifiers(Qt::NoModifier)}) {
        QTest::keyClick(target, Qt::Key_R, spoiled);
        runFor(100);
        EXPECT_EQ(requests(), 0) << int(spoiled);
        EXPECT_TRUE(strip().runButton()->isEnabled());
    }

    // Another window of the program in front: the shortcut waits for the main window.
    QWidget other;
    other.resize(200, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(&other, Qt::Key_R, Qt::ControlModifier);
    runFor(100);
    EXPECT_EQ(requests(), 0);
    // The bar's window has to be active again before the real press below, or the shortcut would
    // go on being ignored.
    other.hide();
    QApplication::setActiveWindow(&window);

    QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
    // The press acts as directly as a click: the run button is disabled before keyClick() returns.
    EXPECT_FALSE(strip().runButton()->isEnabled());
    waitUntilIdle();
    // One target language makes one request, so a shortcut that fired twice would show as 2.
    EXPECT_EQ(requests(), 1); // one run per press
    EXPECT_EQ(bar->successItems().size(), 1);

    fx.vm().setSelectGroup(nullptr);
    ASSERT_TRUE(runUntil([&] { return !strip().isEnable(); }));
    QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
    runFor(100);
    // The same count as before: without a selected group the press that worked above sends
    // nothing.
    EXPECT_EQ(requests(), 1);
}

TEST_F(TranslateBarTest, WithoutAChatKeyTheAccountPaneOpensAndTheBarReturnsToDone)
{
    fx.editor.open();
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    // An empty optional removes the stored key, which is done after the bar is enabled so that the
    // run button can still be clicked.
    TranslationUiFixture::setKey(Keys::chatAPIKey, std::nullopt);
    QTest::mouseClick(strip().runButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !fx.openedPanes.isEmpty(); }));
    // The click has already switched the bar to its running look, so it has to find its way back
    // although no batch was ever sent.
    EXPECT_TRUE(runUntil([&] { return showsDone(); }));
    EXPECT_EQ(fx.openedPanes, QStringList{u"account/chat"_s});
    EXPECT_TRUE(bar->warnItems().isEmpty()); // a refusal is the table's to show
    EXPECT_TRUE(fx.chat.calls().isEmpty());
}

TEST_F(TranslateBarTest, ResultsBecomeTipItemsByTheirFlagsAndScopes)
{
    const FileGroupPtr group = fx.editor.open();
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    const FileValueSetPtr apple = EditorFixture::row(group, u"apple"_s);
    const FileValueSetPtr banana = EditorFixture::row(group, u"Banana"_s);
    // Hands a result to the bar without a run, so the flags and the scope alone decide what it
    // does. The last two arguments of TranslateError matter here: true, false keeps a result off
    // the bar's lists, and false, true puts it on them.
    auto post = [&](TranslateResult result) { postTranslateResult(fx.vm(), result); };

    // Starts from the running look, since the run button becoming enabled again is the sign that a
    // result has ended it.
    strip().showRunning();
    // A failure of a single key that the bar should not list changes nothing...
    post(std::unexpected(TranslateError(TranslateScope::key(apple, {u"de"_s}), Code::translateValueExist, {}, true, false)));
    EXPECT_TRUE(bar->warnItems().isEmpty());
    EXPECT_FALSE(strip().runButton()->isEnabled());
    // ...the same for the whole group ends the translating look.
    post(std::unexpected(TranslateError(TranslateScope::all({}), Code::translateAllTargetHasTranslated, {}, true, false)));
    // No item is listed for this one either; the whole-group scope is what makes the difference
    // from the key above.
    EXPECT_TRUE(strip().runButton()->isEnabled());
    EXPECT_EQ(tips().state(), ToolBarProgressState::done);
    // A repeated true of isTranslating brings the translating look back.
    fx.vm().isTranslating.set(true);
    EXPECT_TRUE(runUntil([&] { return tips().state() == ToolBarProgressState::loading; }));
    EXPECT_FALSE(strip().runButton()->isEnabled());
    fx.vm().isTranslating.set(false);
    EXPECT_TRUE(runUntil([&] { return tips().state() == ToolBarProgressState::done; }));

    // The styles alternate to check sorting and order together: records 0 and 2 become the two
    // warnings, 1 and 3 the two errors. A cancel is a warning, a timeout or failure an error. Two
    // rows give "2 keys", a single row its own key. The last record has neither rows nor a
    // message, so its text is "0 keys" with no colon after it.
    const struct {
        TranslateScope scope;
        TranslateErrorCode code;
        ToolBarTipStyle style;
        QString text;
    } cases[] = {
        {TranslateScope::column({apple, banana}, u"de"_s), Code::cancel, ToolBarTipStyle::warn,
         u"2 keys: "_s + TranslateErrorCode(Code::cancel).message()},
        {TranslateScope::valueSet(apple, u"de"_s), Code::timeout, ToolBarTipStyle::error,
         u"apple: "_s + TranslateErrorCode(Code::timeout).message()},
        {TranslateScope::column({apple, banana}, u"de"_s), Code::cancel, ToolBarTipStyle::warn,
         u"2 keys: "_s + TranslateErrorCode(Code::cancel).message()},
        {TranslateScope::column({}, u"de"_s), TranslateErrorCode::fail(QString()), ToolBarTipStyle::error, u"0 keys"_s},
    };
    for (const auto &c : cases)
        post(std::unexpected(TranslateError(c.scope, c.code, u"de"_s, false, true)));
    ASSERT_EQ(bar->warnItems().size(), 2); // two equal records stay two
    ASSERT_EQ(bar->errorItems().size(), 2);
    // Equality and hash go by content, so the two cancels match. A list that dropped duplicates,
    // or a set, would lose one of them.
    EXPECT_EQ(*bar->warnItems()[0], *bar->warnItems()[1]);
    EXPECT_EQ(qHash(*bar->warnItems()[0]), qHash(*bar->warnItems()[1]));
    EXPECT_EQ(bar->warnItems()[0]->text(), cases[0].text);
    EXPECT_EQ(bar->errorItems()[0]->text(), cases[1].text);
    EXPECT_EQ(bar->errorItems()[1]->text(), cases[3].text);
    EXPECT_EQ(bar->errorItems()[0]->style(), ToolBarTipStyle::error);

    // The popover lists the records in arrival order, one row each.
    tips().setState(ToolBarProgressState::done);
    // The popover is made by the click itself, so it can be looked up straight away.
    QTest::mouseClick(tips().warnButton(), Qt::LeftButton);
    ASSERT_TRUE(tips().popover());
    auto *controller = tips().popover()->findChild<TranslateToolbarPopViewController *>();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->rows().size(), 2);
    EXPECT_EQ(controller->rows()[0]->titleLabel()->text(), u"de");
    EXPECT_EQ(controller->rows()[0]->descLabel()->text(), cases[0].text);
    // A cancelled batch offers no retry in its row.
    EXPECT_TRUE(controller->rows()[0]->retryButton()->isHidden());
    tips().popover()->close();
    runFor(20);

    // A success of one key shows the key, of several their count.
    TranslateResponse one;
    one.scope = TranslateScope::valueSet(apple, u"de"_s);
    one.to = u"de"_s;
    TranslateResponse two;
    two.scope = TranslateScope::column({apple, banana}, u"de"_s);
    two.to = u"de"_s;
    // The text comes from the scope alone and needs no bar: a single row gives its key, several
    // rows their count, and a whole-group scope its target language.
    EXPECT_EQ(LocalizeTranslateToolBar::scopeText(one.scope), u"apple");
    EXPECT_EQ(LocalizeTranslateToolBar::scopeText(two.scope), u"2 keys");
    EXPECT_EQ(LocalizeTranslateToolBar::scopeText(TranslateScope::all({{u"fr"_s, {}}})), u"fr");
}

TEST(TranslateBarListTest, ContainsAllComparesAsSets)
{
    const QList<QString> list{u"de"_s, u"fr"_s, u"fr"_s};
    // True when the first list holds each element of the second, however often either repeats it.
    // An empty second list is always contained, and one missing element, "ja" here, is enough for
    // false.
    EXPECT_TRUE(containsAll(list, QList<QString>{u"fr"_s, u"de"_s, u"de"_s}));
    EXPECT_TRUE(containsAll(list, QList<QString>{}));
    EXPECT_FALSE(containsAll(list, QList<QString>{u"de"_s, u"ja"_s}));
}

TEST_F(TranslateBarTest, Screenshots)
{
    const FileGroupPtr group = fx.editor.open();
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    // The looks are set by hand and no run is started, so the pictures do not depend on the timing
    // of a service.
    strip().showRunning();
    tips().setState(ToolBarProgressState::loading);
    tips().updateProgress(10, 3);
    // Waits for the stop button to finish its fade and for the indicator to reach 3, so that the
    // picture is not taken halfway.
    ASSERT_TRUE(runUntil([&] { return stopShown() && tips().progressIndicator()->value() == 3; }));
    EXPECT_EQ(progressText(), u"3/10");
    EXPECT_EQ(tips().progressIndicator()->maximum(), 10);
    saveScreenshot(&window, QStringLiteral("translatebar-translating"));
    tips().updateProgress(0, 0); // a total of 0 keeps the maximum
    EXPECT_EQ(tips().progressIndicator()->maximum(), 10);
    EXPECT_EQ(progressText(), u"0/0");

    const FileValueSetPtr apple = EditorFixture::row(group, u"apple"_s);
    // Builds one record from its style, target language, description and code; successes carry no
    // code.
    auto item = [&](ToolBarTipStyle style, const QString &to, const QString &desc, std::optional<TranslateErrorCode> code) {
        return std::make_shared<ToolBarTipItem>(style, to, desc, code);
    };
    strip().setSuccessItems({item(ToolBarTipStyle::success, u"de"_s, u"12 keys"_s, {}),
                             item(ToolBarTipStyle::success, u"fr"_s, u"12 keys"_s, {})});
    strip().setWarnItems({item(ToolBarTipStyle::warn, u"ja"_s, u"12 keys"_s, Code::cancel)});
    // Three kinds of error text for the popover: a short one for a single key, a long one that
    // needs far more room, and a fixed message for several keys.
    strip().setErrorItems({item(ToolBarTipStyle::error, u"zh-Hans"_s, u"apple"_s, Code::timeout),
                           item(ToolBarTipStyle::error, u"ko"_s, u"4 keys"_s,
                                TranslateErrorCode::fail(u"The model answered with something that is not a list of "
                                                         "translations, and the batch could not be written."_s)),
                           item(ToolBarTipStyle::error, u"it"_s, u"4 keys"_s, Code::translationsNotEqualOrigin)});
    // The strip and the tip view are switched separately: showDone() deals with the buttons and
    // setState() with the counts beside them.
    strip().showDone();
    tips().setState(ToolBarProgressState::done);
    ASSERT_TRUE(runUntil([&] { return showsDone(); }));
    saveScreenshot(&window, QStringLiteral("translatebar-done-counts"));

    QTest::mouseClick(tips().errorButton(), Qt::LeftButton);
    ASSERT_TRUE(tips().popover());
    // Gives the popover time to be laid out and painted before its picture is taken.
    runFor(50);
    saveScreenshot(tips().popover(), QStringLiteral("translatebar-popover"));
    tips().popover()->close();
}

namespace {

/// A web engine that is set up once its keychain items are, and answers nothing.
class IdleWebEngine final : public TranslationEngine {
public:
    explicit IdleWebEngine(TranslateEngine kind) : m_kind(kind) {}
    TranslateEngine kind() const override { return m_kind; }
    // The completion is never called, so a run with this engine would stay open. The menu tests
    // choose engines and never start a run.
    void translate(const TranslateRequest &, const TaskContext &, TranslationDone) override {}

private:
    TranslateEngine m_kind;
};

class TranslateBarEngineTest : public TranslateBarTest {
protected:
    // The factory is set in the constructor, before SetUp() installs the view model and builds the
    // bar.
    TranslateBarEngineTest()
    {
        fx.webEngines = [](TranslateEngine kind) { return std::make_shared<IdleWebEngine>(kind); };
    }

    PopUpButton &engines() { return *strip().engineButton(); }
    // One menu entry as the user sees it. The defaulted comparison lets a whole menu be checked
    // against a list.
    struct Item {
        QString title;
        bool enabled;
        friend bool operator==(const Item &, const Item &) = default;
    };
    /// Opens the engine menu with a click, as a user does, and gives what it offers; then
    /// chooses `choose` in it with a click, or closes it.
    QList<Item> openMenu(const QString &choose = {}, const QString &screenshot = {})
    {
        QList<Item> seen;
        // Queued before the click so that it runs while the menu is open. It reads the entries and
        // then clicks or closes, all while openMenu() is still waiting, which keeps the captured
        // references valid.
        QTimer::singleShot(0, &window, [&] {
            QMenu *menu = engines().menu();
            // A menu that never appears is reported as a failure here, and the empty list then
            // fails the caller's comparison as well.
            if (!runUntil([menu] { return menu->isVisible(); })) {
                ADD_FAILURE() << "the engine menu did not open";
                return;
            }
            // Stays null when no entry has the wanted identifier; the menu is then just closed.
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                seen.append({PopUpButton::title(action), action->isEnabled()});
                if (PopUpButton::identifier(action) == choose)
                    chosen = action;
            }
            if (!screenshot.isEmpty())
                saveScreenshot(menu, screenshot);
            // A disabled item takes no click: the menu then stays open until closed.
            if (chosen && chosen->isEnabled())
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        QTest::mouseClick(&engines(), Qt::LeftButton);
        runFor(20);
        return seen;
    }
};

} // namespace

TEST_F(TranslateBarEngineTest, TheEngineMenuOffersAnEngineOnlyOnceItIsSetUp)
{
    fx.editor.open();
    ASSERT_TRUE(runUntil([&] { return strip().isEnable(); }));
    const QString chat = UIText::text(u"engine_chat");
    const QString google = UIText::text(u"engine_google");
    const QString baidu = UIText::text(u"engine_baidu");
    // The title of an entry without an account is the engine's name set into a longer text, so it
    // is built the same way here.
    auto notSetUp = [](const QString &name) { return UIText::format(u"engine_not_set_up", name); };

    // The chat model has its key; the web services have no account yet and say where it goes.
    EXPECT_EQ(openMenu(u"baidu"_s, u"translate-bar-engine-menu"_s),
              (QList<Item>{{chat, true}, {notSetUp(google), false}, {notSetUp(baidu), false}}));
    // "baidu" was asked for but its entry is disabled, so neither the button nor the setting moves
    // away from the chat model.
    EXPECT_EQ(engines().selectedIdentifier(), u"chatGPT"_s);
    EXPECT_EQ(fx.manager().settings().translateEngine(), u"chatGPT"_s);

    // Once Baidu's account is saved it is offered, and choosing it is the setting.
    TranslationUiFixture::setKey(Keys::baiduAppId, u"20150630000000001"_s);
    TranslationUiFixture::setKey(Keys::baiduAppSecret, u"12345678901234567890"_s);
    // The account is stored in two parts, and the notification is posted once both are there, so
    // the menu is judged by the complete account.
    NotificationCenter::defaultCenter().post(TranslateManager::accountSettingChangesNotification());
    EXPECT_EQ(openMenu(u"baidu"_s), (QList<Item>{{chat, true}, {notSetUp(google), false}, {baidu, true}}));
    // The same request as before now goes through, because the entry is enabled and takes the
    // click.
    EXPECT_EQ(fx.manager().settings().translateEngine(), u"baidu"_s);
    EXPECT_EQ(engines().text(), baidu);
    saveScreenshot(&window, u"translate-bar-engine-baidu"_s);

    // The chosen engine losing its account says so on the button at once.
    TranslationUiFixture::setKey(Keys::baiduAppSecret, std::nullopt);
    NotificationCenter::defaultCenter().post(TranslateManager::accountSettingChangesNotification());
    // The engine stays chosen, but the button text changes to the form for a missing account
    // without the menu being opened.
    ASSERT_TRUE(runUntil([&] { return engines().text() == notSetUp(baidu); }));
}

TEST(TranslateErrorToast, SaysTheMessageOfItsCode)
{
    // Codes with a message of their own show it, a failure shows the text it was made with, and a
    // code without a message gives an empty optional instead of an empty string.
    const struct {
        TranslateErrorCode code;
        std::optional<QString> text;
    } cases[] = {
        {Code::timeout, TranslateErrorCode(Code::timeout).message()},
        {Code::unsupportedLanguage, TranslateErrorCode(Code::unsupportedLanguage).message()},
        {TranslateErrorCode::fail(u"The service said no."_s), u"The service said no."_s},
        // A code without a message shows no empty bezel.
        {Code::none, std::nullopt},
    };
    for (const auto &c : cases) {
        // The flags are true, false: the pair that keeps a result off the bar's lists in the test
        // of tip items above.
        const Error error = makeError<TranslateError>(TranslateScope::all({}), c.code, u"de"_s, true, false);
        EXPECT_EQ(ToastMessage::errorText(error), c.text) << c.code.name().toStdString();
    }
}
