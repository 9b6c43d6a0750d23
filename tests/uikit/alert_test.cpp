/*
 * Drives real modal alerts and checks what they answer and how they look. Alert::show does not
 * return until its box is closed, so a test first schedules its actions with whileOpen and then
 * calls show; the actions run inside the modal loop, look at the box, press something and so close
 * it. The completion has run by the time show returns, and the expectations follow. Because show
 * blocks, the scheduled bodies can capture the test's locals by reference.
 */
#include "screenshots.h"
#include "uikit/alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace varnolt {
namespace {

// Null when nothing modal is open or when the modal widget is not a message box.
QMessageBox *openBox()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

/// Runs `body` against the open alert once its modal loop runs; closes a box still open after
/// two seconds so that a failing test cannot hang.
void whileOpen(std::function<void(QMessageBox *)> body)
{
    // Has to be scheduled before Alert::show, which blocks; the timer then fires from the alert's
    // own event loop.
    QTimer::singleShot(30, qApp, [body = std::move(body)] {
        // A guarded pointer, because the body usually closes the box and it may be destroyed
        // before the two-second timer looks at it again.
        QPointer<QMessageBox> box = openBox();
        ASSERT_TRUE(box) << "no alert is open";
        body(box);
        QTimer::singleShot(2000, qApp, [box] {
            if (box && box->isVisible())
                box->reject();
        });
    });
}

/// Types `keys` one by one into the alert, as the keyboard would (to its focused button);
/// `openBeforeKey[i]` tells whether the alert was still open when key i came.
struct KeyRun {
    // A list rather than a single value, so that a completion that runs twice shows up as two
    // answers.
    QList<AlertButton> answers;
    QList<bool> openBeforeKey;
};

// Sends one key and schedules itself for the rest, which gives the alert 30 ms to react in
// between. With Return and Escape it notes "open", presses Return, notes "open" again, presses
// Escape, and the third call finds no keys and stops. `keys` is taken by value, so each call
// shortens its own copy.
void typeKeys(QPointer<QMessageBox> box, QList<int> keys, std::shared_ptr<KeyRun> run)
{
    if (keys.isEmpty())
        return;
    const int key = keys.takeFirst();
    run->openBeforeKey.append(box && box->isVisible());
    // Once the alert has closed, the remaining keys are dropped; the entry just added says that it
    // was closed.
    if (!box || !box->isVisible())
        return;
    // Keys go to the focused button as they would from a keyboard, or to the box itself when
    // nothing in it has the focus.
    QWidget *target = box->focusWidget() ? box->focusWidget() : box.data();
    QTest::keyClick(target, Qt::Key(key));
    QTimer::singleShot(30, qApp, [box, keys, run] { typeKeys(box, keys, run); });
}

KeyRun showAndType(const AlertField &field, QList<int> keys)
{
    // Shared, because the timer started after the last key can fire after this function has
    // returned and still holds the run.
    auto run = std::make_shared<KeyRun>();
    whileOpen([keys, run](QMessageBox *box) { typeKeys(box, keys, run); });
    Alert::show(field, [run](AlertButton button) { run->answers.append(button); });
    return *run;
}

TEST(AlertTest, KeysChooseTheirButtonsAndReturnNeverConfirmsADeletion)
{
    struct Case {
        const char *name;
        AlertField field;
        QList<int> keys;
        AlertButton expected;
    };
    // The last key of a case must close the alert with the expected answer, and those before it
    // must leave it open. In the deletion cases Return and Enter come first for that reason: the
    // alert has to survive them and then still react to Escape or Backspace.
    const QList<Case> cases = {
        {"delete: Return leaves it open, then Escape", AlertField::delete_(), {Qt::Key_Return, Qt::Key_Escape}, AlertButton::cancel},
        {"delete: Enter leaves it open, then Backspace", AlertField::delete_(), {Qt::Key_Enter, Qt::Key_Backspace}, AlertButton::delete_},
        {"delete: Backspace", AlertField::delete_(), {Qt::Key_Backspace}, AlertButton::delete_},
        {"delete: Delete", AlertField::delete_(), {Qt::Key_Delete}, AlertButton::delete_},
        {"delete: Escape", AlertField::delete_(), {Qt::Key_Escape}, AlertButton::cancel},
        {"clearColumn: Return", AlertField::clearColumn(), {Qt::Key_Return}, AlertButton::ok},
        {"clearColumn: Escape", AlertField::clearColumn(), {Qt::Key_Escape}, AlertButton::cancel},
        {"keyToSourceLang: Backspace does nothing, then Return", AlertField::keyToSourceLang(), {Qt::Key_Backspace, Qt::Key_Return}, AlertButton::ok},
        {"keyToSourceLang: Escape", AlertField::keyToSourceLang(), {Qt::Key_Escape}, AlertButton::cancel},
        {"gotIt alone: Return", AlertField::custom({QStringLiteral("Xcode"), {}, AlertStyle::informational, {AlertButton::gotIt}, {}, false, false}),
         {Qt::Key_Return}, AlertButton::gotIt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KeyRun run = showAndType(c.field, c.keys);
        ASSERT_EQ(run.answers.size(), 1) << "the completion runs once, before show returns";
        EXPECT_EQ(run.answers.first(), c.expected);
        // When a key closes the alert too early, show can return before the next key is noted, and
        // the list is short: one entry for two keys. The size is therefore checked before the
        // entries.
        ASSERT_EQ(run.openBeforeKey.size(), c.keys.size());
        for (bool open : run.openBeforeKey)
            EXPECT_TRUE(open) << "a key before the last one closed the alert";
    }
}

TEST(AlertTest, NoButtonIsTheReturnDefaultAndDeleteIsDestructive)
{
    QList<QPushButton *> defaults;
    // Starts as invalid so that an alert without a Delete button fails the role check as well.
    QMessageBox::ButtonRole deleteRole = QMessageBox::InvalidRole;
    whileOpen([&](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons()) {
            auto *push = qobject_cast<QPushButton *>(button);
            // Both flags matter: in a QDialog an auto-default button becomes the one that Return
            // presses as soon as it has the focus.
            if (push && (push->isDefault() || push->autoDefault()))
                defaults.append(push);
            if (button->text() == QStringLiteral("Delete"))
                deleteRole = box->buttonRole(button);
        }
        // Closes the box without choosing a button, to see which answer that gives.
        box->reject();
    });
    std::optional<AlertButton> answer;
    Alert::show(AlertField::delete_(), [&](AlertButton button) { answer = button; });
    EXPECT_TRUE(defaults.isEmpty());
    EXPECT_EQ(deleteRole, QMessageBox::DestructiveRole);
    EXPECT_EQ(answer, AlertButton::cancel) << "closing the alert otherwise counts as cancel";
}

TEST(AlertTest, ClicksAndButtonsBeyondThreeMapByPosition)
{
    AlertConfiguation configuration;
    configuration.message = QStringLiteral("Four");
    configuration.buttons = {AlertButton::ok, AlertButton::cancel, AlertButton::gotIt, AlertButton::delete_};
    // Opens a new alert for each of the four buttons. The button is found by its title, while the
    // expected answer is the configuration's entry at the same index, so a mix-up between the two
    // shows.
    for (int index = 0; index < configuration.buttons.size(); ++index) {
        SCOPED_TRACE(index);
        whileOpen([&](QMessageBox *box) {
            const QString title = alertButtonTitle(configuration.buttons[index]);
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == title)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        std::optional<AlertButton> answer;
        Alert::show(AlertField::custom(configuration), [&](AlertButton button) { answer = button; });
        EXPECT_EQ(answer, configuration.buttons[index]);
    }

    // No buttons: one OK.
    QStringList titles;
    whileOpen([&](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            titles.append(button->text());
        // The button that was added on its own must also react to Return, or the alert would stay
        // open until the two-second limit.
        QTest::keyClick(box, Qt::Key_Return);
    });
    std::optional<AlertButton> answer;
    Alert::show(AlertField::custom({QStringLiteral("None"), {}, AlertStyle::critical, {}, {}, false, false}),
                [&](AlertButton button) { answer = button; });
    EXPECT_EQ(titles, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(answer, AlertButton::ok);
}

TEST(AlertTest, HelpButtonLeavesTheAlertOpen)
{
    AlertConfiguation configuration;
    configuration.message = QStringLiteral("Help");
    configuration.buttons = {AlertButton::ok, AlertButton::cancel};
    configuration.showHelp = true;
    configuration.showsSuppressionButton = true;
    bool openAfterHelp = false;
    bool hasSuppression = false;
    whileOpen([&](QMessageBox *box) {
        // The suppression option appears as the message box's check box, so its presence is enough
        // here.
        hasSuppression = box->checkBox() != nullptr;
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("helpButton")), Qt::LeftButton);
        // Looks again after 30 ms, when a click that closes the box would have taken effect. With
        // the box as its context, the timer is dropped if the box is destroyed first, so it cannot
        // write to the test's locals after they are gone.
        QTimer::singleShot(30, box, [&, box] {
            openAfterHelp = box->isVisible();
            QTest::keyClick(box, Qt::Key_Return);
        });
    });
    std::optional<AlertButton> answer;
    Alert::show(AlertField::custom(configuration), [&](AlertButton button) { answer = button; });
    EXPECT_TRUE(hasSuppression);
    EXPECT_TRUE(openAfterHelp);
    EXPECT_EQ(answer, AlertButton::ok);
}

// A blue picture with a white top-left quarter, so that a cropped, flipped or distorted image can
// be told from a scaled one in the screenshot.
QPixmap image(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(QColor(0x2f, 0x7c, 0xf6));
    QPainter painter(&pixmap);
    painter.fillRect(QRect(0, 0, width / 2, height / 2), Qt::white);
    return pixmap;
}

TEST(AlertTest, ImagesAreAtMost500WideKeepingTheirRatio)
{
    const struct {
        QSize image;
        // 1000 by 400 is halved to reach the width of 500, which gives a height of 200. A width of
        // 300 is not enlarged, and 500 is exactly at the limit and stays.
        QSize shown;
    } cases[] = {{{1000, 400}, {500, 200}}, {{300, 120}, {300, 120}}, {{500, 50}, {500, 50}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image.width());
        // Stays an invalid size if the alert has no accessory view, so the comparison at the end
        // fails then too.
        QSize shown;
        whileOpen([&](QMessageBox *box) {
            if (auto *view = box->findChild<QLabel *>(QStringLiteral("accessoryView"))) {
                shown = view->size();
                if (c.image.width() == 1000)
                    test::saveScreenshot(box, QStringLiteral("alert-image"));
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        AlertConfiguation configuration;
        configuration.message = QStringLiteral("Xcode project");
        configuration.informativeText = QStringLiteral("Choose the folder that holds the .xcodeproj file.");
        configuration.style = AlertStyle::informational;
        configuration.buttons = {AlertButton::gotIt};
        configuration.image = image(c.image.width(), c.image.height());
        // No completion is passed, since the size is read from inside the open alert.
        Alert::show(AlertField::custom(configuration), {});
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(AlertTest, PresetsAreBuiltOnceWithTheirTexts)
{
    const AlertConfiguation &first = AlertField::delete_().configuration();
    // Compares addresses, not contents: a preset that is built anew with the same texts would
    // fail.
    EXPECT_EQ(&first, &AlertField::delete_().configuration()) << "built once and kept";
    EXPECT_EQ(first.message, QStringLiteral("Are you sure to delete?"));
    EXPECT_EQ(first.informativeText, QStringLiteral("Cannot rollback after deletion"));
    EXPECT_EQ(first.buttons, (QList{AlertButton::delete_, AlertButton::cancel}));
    EXPECT_EQ(&AlertField::clearColumn().configuration(), &AlertField::clearColumn().configuration());
    EXPECT_NE(&AlertField::clearColumn().configuration(), &AlertField::keyToSourceLang().configuration());
}

// What a user sees of an open alert in its grab: the box whole, its texts and buttons laid out
// inside it at full size and drawn there, and the icon of its style.
void expectShownWhole(QMessageBox *box, const QImage &image, const AlertConfiguation &configuration)
{
    ASSERT_FALSE(image.isNull());
    // The image is measured in device pixels and the box in logical ones: a box of 400 by 200 at a
    // ratio of 2 needs an image of 800 by 400.
    EXPECT_EQ(image.size(), box->size() * image.devicePixelRatio()) << "the grab is the whole alert";
    // A failed ASSERT leaves just this lambda, not the function around it, so callers that go on
    // to use the widget check it for null themselves.
    const auto expectDrawn = [&](const QWidget *child, const char *what) {
        ASSERT_TRUE(child) << what;
        EXPECT_TRUE(child->isVisible()) << what;
        // Child positions are relative to their parent, so they are mapped to the box before the
        // bounds are compared.
        const QRect area(child->mapTo(box, QPoint(0, 0)), child->size());
        EXPECT_FALSE(area.isEmpty()) << what;
        EXPECT_TRUE(box->rect().contains(area)) << what << " lies outside the alert";
        EXPECT_GT(test::inkPixels(image, box, child), 0) << what << " is not drawn";
    };
    // These are the object names that QMessageBox gives its own labels. Both are looked for, so
    // the configuration passed in must have an informative text.
    const struct {
        const char *objectName;
        QString text;
    } labels[] = {{"qt_msgbox_label", configuration.message}, {"qt_msgbox_informativelabel", configuration.informativeText}};
    for (const auto &label : labels) {
        const auto *widget = box->findChild<QLabel *>(QLatin1String(label.objectName));
        expectDrawn(widget, label.objectName);
        if (!widget)
            continue;
        EXPECT_EQ(widget->text(), label.text);
        // A wrapped text needs its height at its width: less would cut its last lines off.
        const int needed = widget->wordWrap() ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
        EXPECT_GE(widget->height(), needed) << label.objectName << " is cut off";
        // A wrapped label may be narrower than its text on one line, so its minimum is enough; an
        // unwrapped one needs its full preferred width.
        EXPECT_GE(widget->width(), widget->wordWrap() ? widget->minimumSizeHint().width() : widget->sizeHint().width())
            << label.objectName << " is cut off";
    }
    if (box->icon() != QMessageBox::NoIcon)
        expectDrawn(box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")), "the icon");
    QStringList titles;
    for (QAbstractButton *button : box->buttons()) {
        titles.append(button->text());
        expectDrawn(button, "a button");
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " is cut off";
    }
    QStringList expected;
    for (AlertButton button : configuration.buttons)
        expected.append(alertButtonTitle(button));
    // The box orders its buttons by role and platform, not as configured, so both lists are sorted
    // and only the set of titles is compared.
    titles.sort();
    expected.sort();
    EXPECT_EQ(titles, expected);
}

TEST(AlertTest, ScreenshotsOfThePresets)
{
    const struct {
        const char *name;
        AlertField field;
    } presets[] = {{"delete", AlertField::delete_()},
                   {"keyToSourceLang", AlertField::keyToSourceLang()},
                   {"clearColumn", AlertField::clearColumn()}};
    for (const auto &preset : presets) {
        SCOPED_TRACE(preset.name);
        // Set at the end of the body; without it a preset whose alert never opened could pass with
        // nothing looked at.
        bool looked = false;
        whileOpen([&](QMessageBox *box) {
            // The picture is read back from the saved file, so the checks cover what was written
            // to disk and not just the live widget.
            const QString path = test::saveScreenshot(box, QStringLiteral("alert-") + QLatin1String(preset.name));
            QImage written(path);
            written.setDevicePixelRatio(box->devicePixelRatioF()); // a file keeps no ratio
            expectShownWhole(box, written, preset.field.configuration());
            looked = true;
            // Escape closes each of the three presets as cancel, which ends the modal loop and
            // lets the next preset open.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        Alert::show(preset.field, {});
        EXPECT_TRUE(looked);
    }
}

} // namespace
} // namespace varnolt
