/*
 * Drives a form field through its inner text editor with key presses, pastes, input-method events
 * and drops, as a user would. After a change the tests compare the field's text(), its lastText()
 * and what the editor displays, which can differ: text() is trimmed for some fields, and secret
 * mode displays asterisks. A change that would break a length limit is refused whole and publishes
 * nothing. Helpers create a focused field and send the input.
 */
#include "screenshots.h"
#include "uikit/forms/formfieldview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace varnolt {
namespace {

// The field is shown and focused, and pending events are processed, before the caller gets it, so
// input sent next meets a settled editor.
std::unique_ptr<FormFieldView> makeField(AppStoreFormField field)
{
    auto view = std::make_unique<FormFieldView>();
    view->setField(field);
    view->resize(320, 30);
    view->show();
    view->textView()->setFocus();
    QApplication::processEvents();
    return view;
}

void typeText(FormFieldView &view, const QString &text)
{
    // Sends one key press per character, so each character is a change of its own, unlike paste(),
    // which makes a single change.
    QTest::keyClicks(view.textView(), text);
}

void paste(FormFieldView &view, const QString &text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(view.textView(), Qt::Key_V, Qt::ControlModifier);
}

void commit(FormFieldView &view, const QString &preedit, const QString &text)
{
    // The first event only displays the composition; the second ends it and inserts the final
    // text. With an empty preedit the first one composes nothing.
    QInputMethodEvent composing(preedit, {});
    QApplication::sendEvent(view.textView(), &composing);
    QInputMethodEvent committing;
    committing.setCommitString(text);
    QApplication::sendEvent(view.textView(), &committing);
}

// Four people joined by three zero-width joiners: 4 * 2 + 3 = 11 UTF-16 units that display as one
// character.
const QString family = QStringLiteral("👨‍👩‍👧‍👦");

TEST(FormFieldViewTest, MaximumLengthsRefuseWholeChanges)
{
    struct Case {
        const char *name;
        AppStoreFormField field;
        QString start;       // typed first
        int selectFrom = -1; // then this range is selected (-1: none)
        int selectTo = -1;
        std::function<void(FormFieldView &)> change;
        QString want;
    };
    const QString thirty(30, u'a');
    // The cases pin the limits at 30 for appName and 20 for tabName. Replacing 5 of 30 characters
    // with 5 gives 30 and fits; with 6 it gives 31, so the old text stays untouched. The family
    // emoji adds one to 29 despite its 11 units. Of the input-method commits, 18 + 2 fits and 19 +
    // 2 does not. The eight preedit letters would overrun the limit but do not count, because only
    // the committed text does.
    const QList<Case> cases{
        {"a 31st typed character is refused", AppStoreFormField::appName, thirty, -1, -1,
         [](FormFieldView &v) { typeText(v, QStringLiteral("b")); }, thirty},
        {"a paste over a selection that fits", AppStoreFormField::appName, thirty, 0, 5,
         [](FormFieldView &v) { paste(v, QStringLiteral("XYZWV")); }, QStringLiteral("XYZWV") + QString(25, u'a')},
        {"a paste that would not fit is not cut", AppStoreFormField::appName, thirty, 0, 5,
         [](FormFieldView &v) { paste(v, QStringLiteral("XYZWVU")); }, thirty},
        {"a typed emoji past the limit is refused", AppStoreFormField::appName, thirty, -1, -1,
         [](FormFieldView &v) {
             QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("😀"));
             QApplication::sendEvent(v.textView(), &key);
         },
         thirty},
        {"a family emoji counts one", AppStoreFormField::appName, QString(29, u'a'), -1, -1,
         [](FormFieldView &v) { paste(v, family); }, QString(29, u'a') + family},
        {"an input-method commit counts per character", AppStoreFormField::tabName, QString(18, u'a'), -1, -1,
         [](FormFieldView &v) { commit(v, QStringLiteral("zhongwen"), QStringLiteral("中文")); },
         QString(18, u'a') + QStringLiteral("中文")},
        {"an input-method commit that would not fit is dropped", AppStoreFormField::tabName, QString(19, u'a'), -1,
         -1, [](FormFieldView &v) { commit(v, QStringLiteral("zhongwen"), QStringLiteral("中文")); },
         QString(19, u'a')},
        {"unlimited fields take a long paste", AppStoreFormField::chatAPIKey, QString(), -1, -1,
         [](FormFieldView &v) { paste(v, QString(10000, u'k')); }, QString(10000, u'k')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeField(c.field);
        paste(*view, c.start);
        if (c.selectFrom >= 0) {
            // textCursor() returns a copy, so the selection takes effect only through
            // setTextCursor(). The first setPosition() also moves the anchor, and the second keeps
            // it there to span the range.
            QTextCursor cursor = view->textView()->textCursor();
            cursor.setPosition(c.selectFrom);
            cursor.setPosition(c.selectTo, QTextCursor::KeepAnchor);
            view->textView()->setTextCursor(cursor);
        }
        // Created after the starting text is in, so it counts only the change under test. Each
        // change is a single paste, key or commit, hence at most one signal.
        QSignalSpy published(view.get(), &FormFieldView::textPublisher);
        const QString before = view->text();
        c.change(*view);
        EXPECT_EQ(view->text(), c.want);
        EXPECT_EQ(view->lastText(), c.want);
        EXPECT_EQ(view->textView()->toPlainText(), c.want);
        EXPECT_EQ(published.size(), before == c.want ? 0 : 1) << "a refused change publishes nothing";
    }
}

TEST(FormFieldViewTest, DroppedTextFollowsTheLimit)
{
    auto view = makeField(AppStoreFormField::contactPhone);
    typeText(*view, QString(18, u'1'));
    // The limit is 20: 18 + 3 is refused and 18 + 2 fits. The refused drop comes first and must
    // leave 18 characters for the second to build on.
    for (const auto &[dropped, wantLength] : {std::pair{QStringLiteral("999"), 18}, std::pair{QStringLiteral("99"), 20}}) {
        QMimeData data;
        data.setText(dropped);
        // The events go to the viewport because that is where a scroll area such as QTextEdit
        // receives its drags.
        const QPoint at = view->textView()->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->textView()->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->textView()->viewport(), &drop);
        EXPECT_EQ(view->text().size(), wantLength);
        // Counts the dropped digits: 0 after the refusal, where a shortened insert would leave 2,
        // and 2 after the drop that fits.
        EXPECT_EQ(view->text().count(u'9'), wantLength - 18);
    }
}

TEST(FormFieldViewTest, TabNameTrimsSpacesButNotLineBreaks)
{
    auto view = makeField(AppStoreFormField::tabName);
    typeText(*view, QStringLiteral("  \tTab name "));
    EXPECT_EQ(view->text(), QStringLiteral("Tab name"));
    // Trimming affects only the reported text. The editor keeps the outer spaces, so typing a
    // space between two words is not undone.
    EXPECT_EQ(view->textView()->toPlainText(), QStringLiteral("  \tTab name "));
    // A line break stops the trimming: the last space goes, but the breaks at both ends stay.
    view->setText(QStringLiteral("\nTab\n "));
    EXPECT_EQ(view->text(), QStringLiteral("\nTab\n"));
}

TEST(FormFieldViewTest, SecretModeShowsAsterisksAndKeepsTheText)
{
    auto view = makeField(AppStoreFormField::loginPassword);
    view->setSecurity(true);
    QSignalSpy published(view.get(), &FormFieldView::textPublisher);
    typeText(*view, QStringLiteral("abc"));
    EXPECT_EQ(view->textView()->toPlainText(), QStringLiteral("***"));
    EXPECT_EQ(view->text(), QStringLiteral("abc"));
    QStringList sent;
    // The signal carries the real text, not the asterisks, once for each typed character.
    for (const QList<QVariant> &call : published)
        sent.append(call.at(0).toString());
    EXPECT_EQ(sent, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}));

    // An edit in the middle lands on the character under it.
    QTextCursor cursor = view->textView()->textCursor();
    // From "a|bc", typing gives "aZ|bc", Backspace removes the "Z" again and Delete takes the "b",
    // leaving "ac". A wrong mapping from asterisks to the hidden text would remove other
    // characters.
    cursor.setPosition(1);
    view->textView()->setTextCursor(cursor);
    typeText(*view, QStringLiteral("Z"));
    EXPECT_EQ(view->text(), QStringLiteral("aZbc"));
    QTest::keyClick(view->textView(), Qt::Key_Backspace);
    QTest::keyClick(view->textView(), Qt::Key_Delete);
    EXPECT_EQ(view->text(), QStringLiteral("ac"));
    EXPECT_EQ(view->textView()->toPlainText(), QStringLiteral("**"));
}

TEST(FormFieldViewTest, AnEmojiTypedAndDeletedInSecretModeLeavesNothing)
{
    auto view = makeField(AppStoreFormField::chatAPIKey);
    view->setSecurity(true);
    // The emoji take 2 and 11 UTF-16 units but show as one asterisk each, so one Backspace has to
    // remove all units of the hidden character. The second round relies on the first having left
    // the field empty.
    for (const QString &emoji : {QStringLiteral("😀"), family}) {
        commit(*view, QString(), emoji);
        EXPECT_EQ(view->lastText(), emoji);
        EXPECT_EQ(view->textView()->toPlainText(), QStringLiteral("*"));
        QTest::keyClick(view->textView(), Qt::Key_Backspace);
        EXPECT_EQ(view->lastText(), QString());
        EXPECT_EQ(view->textView()->toPlainText(), QString());
    }
}

TEST(FormFieldViewTest, SettingTheTextKeepsTheCursor)
{
    auto view = makeField(AppStoreFormField::appName);
    typeText(*view, QStringLiteral("hello"));
    QTextCursor cursor = view->textView()->textCursor();
    cursor.setPosition(2);
    view->textView()->setTextCursor(cursor);
    view->setText(QStringLiteral("world"));
    EXPECT_EQ(view->textView()->textCursor().position(), 2);
    // Switching to asterisks and then replacing the text must both leave the cursor at 2, although
    // the displayed characters are replaced.
    view->setSecurity(true);
    view->setText(QStringLiteral("secret"));
    EXPECT_EQ(view->textView()->toPlainText(), QStringLiteral("******"));
    EXPECT_EQ(view->textView()->textCursor().position(), 2);
}

TEST(PlaceholderTextViewTest, PlaceholderShowsWhileEmpty)
{
    auto view = makeField(AppStoreFormField::appName);
    view->titleLabel()->setText(QStringLiteral("Name"));
    view->textView()->setPlaceholder(QStringLiteral("App name · 应用名称 🙂"));
    EXPECT_FALSE(view->textView()->imageView()->isVisible());
    // The placeholder is not part of the document's text, so it is checked by comparing pixels.
    // Grabbing only the viewport leaves the title label out of the comparison.
    const QImage empty = view->textView()->viewport()->grab().toImage();
    test::saveScreenshot(view.get(), QStringLiteral("forms-placeholder"));
    typeText(*view, QStringLiteral("x"));
    const QImage typed = view->textView()->viewport()->grab().toImage();
    QTest::keyClick(view->textView(), Qt::Key_Backspace);
    const QImage emptyAgain = view->textView()->viewport()->grab().toImage();
    EXPECT_NE(empty, typed);
    EXPECT_EQ(empty, emptyAgain) << "the placeholder returns when the last character is deleted";
}

} // namespace
} // namespace varnolt
