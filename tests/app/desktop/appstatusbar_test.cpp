/*
 * Toggles an AppStatusBar's window by hot key and by direct call, and reads the fixture's counters
 * to see what was made or asked for. Hiding by a toggle is checked right after the call, while
 * activation and focus come from the window system and are awaited with runUntil. Closing only
 * hides the window: it and its panel live on and serve the next toggle.
 */
#include "app/appstatusbar.h"
#include "platform/desktop/trayicon.h"
#include "screenshots.h"
#include "statusbarsupport.h"
#include "support/eventloop.h"
#include "text/uitext.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace varnolt {
namespace {

TEST(AppStatusBar, TheHotKeyTogglesOneKeptPanel)
{
    test::StatusBarFixture fixture;
    AppStatusBar &statusBar = *fixture.statusBar;
    EXPECT_EQ(statusBar.localizeStatusItem()->toolTip(), UIText::text(u"enter_key"));
    // Nothing is built up front: the first toggle makes both the window and its panel.
    EXPECT_EQ(statusBar.localizedWindow(), nullptr);
    EXPECT_EQ(fixture.panelsMade, 0);

    // First press: the window opens with a new panel, its key field has the keyboard.
    fixture.key->press();
    fixture.key->release();
    LocalizedKeyWindow *window = statusBar.localizedWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::runUntil([&] { return window->isVisible() && window->isActiveWindow(); }));
    EXPECT_EQ(fixture.panelsMade, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Add Key-Value Pairs"));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    QWidget *panel = statusBar.localizedKeyViewController();
    auto *keyField = panel->findChild<QLineEdit *>(QStringLiteral("keyField"));
    ASSERT_TRUE(test::runUntil([&] { return keyField->hasFocus(); }));
    QTest::keyClicks(keyField, QStringLiteral("action_done"));
    QTest::keyClicks(panel->findChild<QLineEdit *>(QStringLiteral("moduleField")), QStringLiteral("login"));
    test::saveScreenshot(window, QStringLiteral("app-add-key-window"));

    // Second: it closes. Third: the same panel again, with what was typed.
    fixture.key->press();
    fixture.key->release();
    EXPECT_FALSE(window->isVisible());
    // The direct call has to act on the state the key presses left, since both drive one window.
    statusBar.toggleLocalizedWindow();
    ASSERT_TRUE(test::runUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(statusBar.localizedWindow(), window);
    EXPECT_EQ(statusBar.localizedKeyViewController(), panel);
    EXPECT_EQ(fixture.panelsMade, 1);
    EXPECT_EQ(panel->findChild<QLineEdit *>(QStringLiteral("moduleField"))->text(), QStringLiteral("login"));

    // After an add the window closes.
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("addButton")), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST(AppStatusBar, ItClosesWhenAnotherWindowIsActivatedAndTheClosingClickDoesNotReopenIt)
{
    test::StatusBarFixture fixture;
    AppStatusBar &statusBar = *fixture.statusBar;
    statusBar.toggleLocalizedWindow();
    LocalizedKeyWindow *window = statusBar.localizedWindow();
    ASSERT_TRUE(test::runUntil([&] { return window->isActiveWindow(); }));

    // A second top-level window of the same program is enough to take the activation away; close
    // is not called here.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::runUntil([&] { return !window->isVisible(); }));
    // The click on the tray icon that took the activation away arrives just after.
    statusBar.toggleLocalizedWindow();
    EXPECT_FALSE(window->isVisible());
    // A toggle within reopenGuardMs of that closing is swallowed, so the wait goes 50 ms past the
    // guard before the next one may open the window.
    test::runFor(AppStatusBar::reopenGuardMs + 50);
    statusBar.toggleLocalizedWindow();
    EXPECT_TRUE(window->isVisible());
    statusBar.closeLocalizedWindow();
}

TEST(AppStatusBar, TheTrayMenuOffersShowWindowSettingsAndQuit)
{
    test::StatusBarFixture fixture;
    QStringList texts;
    for (QAction *action : fixture.statusBar->menu()->actions()) {
        // Separators are listed as actions too and would add entries of their own to the texts.
        if (!action->isSeparator())
            texts << action->text();
    }
    EXPECT_EQ(texts, QStringList({UIText::text(u"tray_show_window"), UIText::text(u"tray_settings"), UIText::text(u"tray_quit")}));
    // at(0) and at(1) count separators as well, so this holds only while the first two entries
    // stand together at the top. Quit is compared by its text and not triggered.
    fixture.statusBar->menu()->actions().at(0)->trigger();
    fixture.statusBar->menu()->actions().at(1)->trigger();
    EXPECT_EQ(fixture.mainWindowShown, 1);
    EXPECT_EQ(fixture.settingsShown, 1);
}

} // namespace
} // namespace varnolt
