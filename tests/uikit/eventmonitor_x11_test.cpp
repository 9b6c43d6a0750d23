// Runs under a virtual X server (xvfb-run) with QT_QPA_PLATFORM=xcb: real key presses from the X
// server, typed by xdotool, reach the local key monitor once each, wherever the focus is.
#include "support/eventloop.h"
#include "uikit/eventmonitor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

namespace varnolt {
namespace {

// Takes every key press, as a widget that acts on Ctrl alone does.
class KeyTakingWidget : public QWidget {
public:
    KeyTakingWidget() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
};

bool typeKeys(const QString &keys)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(EventMonitorX11Test, EveryRealCtrlRIsSeenOnceWhereverTheFocusIs)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/install-packages)";

    QWidget window;
    window.resize(300, 200);
    auto *layout = new QVBoxLayout(&window);
    auto *taker = new KeyTakingWidget;
    auto *edit = new QLineEdit;
    layout->addWidget(taker);
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    int ctrlR = 0;
    int presses = 0;
    EventMonitor monitor({QEvent::KeyPress}, MonitorScope::local, [&](QEvent *event) {
        auto *key = static_cast<QKeyEvent *>(event);
        ++presses;
        if (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier)
            ++ctrlR;
    });
    monitor.start();

    struct Case {
        const char *what;
        QWidget *focus; // null: no focus widget
    };
    const Case cases[] = {
        {"the focused widget takes the Ctrl press", taker},
        {"the focused field leaves Ctrl+R to its parents", edit},
        {"no focus widget", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A press the focused widget handles first, at the address the next presses reuse.
        taker->setFocus();
        ASSERT_TRUE(typeKeys(QStringLiteral("a")));
        ASSERT_TRUE(test::runUntil([&] { return presses >= 1; }));
        if (c.focus)
            c.focus->setFocus();
        else if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        ctrlR = 0;
        presses = 0;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+r")));
        EXPECT_TRUE(test::runUntil([&] { return ctrlR >= 3; }));
        test::runFor(100);
        EXPECT_EQ(ctrlR, 3);
        EXPECT_EQ(presses, 6); // Ctrl and R, three times
        presses = 0;
    }
}

} // namespace
} // namespace varnolt
