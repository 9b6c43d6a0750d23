/*
 * Runs real fades on widgets and turns the event loop until a condition holds or a time limit
 * passes, then checks what is left of the window: shown or hidden, opaque or transparent, still
 * there or deleted. Where a test passes a completion callback, the callback sets a flag, and the
 * window is read after that flag is seen.
 */
#include "support/eventloop.h"
#include "uikit/windowfade.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>

namespace varnolt {
namespace {

// Ignoring the close event makes QWidget::close() leave the window visible, which tells a close
// that asks from one that does not.
class RefusingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

TEST(WindowFadeTest, FadeInEndsOpaque)
{
    QWidget window;
    fadeIn(&window);
    EXPECT_TRUE(window.isVisible());
    // Read before the event loop runs again, so the fade has barely begun.
    EXPECT_LT(window.windowOpacity(), 0.5);
    EXPECT_TRUE(test::runUntil([&] { return window.windowOpacity() == 1.0; }, 2000));
}

TEST(WindowFadeTest, FadeOutHidesAndRestoresItsOpacity)
{
    QWidget window;
    window.show();
    bool completed = false;
    fadeOut(&window, 100, defaultTimingFunction(), CloseAction::orderOut, true, [&] { completed = true; });
    ASSERT_TRUE(test::runUntil([&] { return completed; }, 2000));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 1.0);
    window.show(); // a later show is opaque
    EXPECT_EQ(window.windowOpacity(), 1.0);

    // No completion is passed here, so the test waits for the window to be hidden instead.
    fadeOut(&window);
    ASSERT_TRUE(test::runUntil([&] { return !window.isVisible(); }, 2000));
    EXPECT_EQ(window.windowOpacity(), 1.0);
}

TEST(WindowFadeTest, CloseActions)
{
    // Without restoring, the window stays transparent.
    QWidget kept;
    kept.show();
    bool completed = false;
    fadeOut(&kept, 50, defaultTimingFunction(), CloseAction::orderOut, false, [&] { completed = true; });
    ASSERT_TRUE(test::runUntil([&] { return completed; }, 2000));
    EXPECT_EQ(kept.windowOpacity(), 0.0);

    // close does not ask the window; performClose does, and the window may refuse.
    for (CloseAction action : {CloseAction::close, CloseAction::performClose}) {
        RefusingWindow window;
        window.show();
        completed = false;
        fadeOut(&window, 50, defaultTimingFunction(), action, true, [&] { completed = true; });
        ASSERT_TRUE(test::runUntil([&] { return completed; }, 2000));
        EXPECT_EQ(window.isVisible(), action == CloseAction::performClose);
        EXPECT_EQ(window.windowOpacity(), 1.0);
    }

    auto *deleting = new QWidget;
    deleting->setAttribute(Qt::WA_DeleteOnClose);
    // A QPointer turns null when its widget is deleted, so the test can watch for the deletion
    // without touching freed memory.
    QPointer<QWidget> watch(deleting);
    deleting->show();
    fadeOut(deleting, 50, defaultTimingFunction(), CloseAction::close, true);
    EXPECT_TRUE(test::runUntil([&] { return watch.isNull(); }, 2000));
}

TEST(WindowFadeTest, AWindowDestroyedMidFadeSkipsTheEnding)
{
    auto *window = new QWidget;
    window->show();
    bool completed = false;
    fadeOut(window, 200, defaultTimingFunction(), CloseAction::performClose, true, [&] { completed = true; });
    // The window goes at about 50 of 200; waiting 300 more passes the planned end, so a late
    // completion would be caught.
    test::runFor(50);
    delete window;
    test::runFor(300);
    EXPECT_FALSE(completed);
}

} // namespace
} // namespace varnolt
