// Runs under a virtual X server (xvfb-run) with QT_QPA_PLATFORM=xcb: the real tray, through
// trayer, and the real global hot key, driven by xdotool.
#include "app/apphotkey.h"
#include "app/appstatusbar.h"
#include "platform/desktop/globalhotkey.h"
#include "platform/desktop/trayicon.h"
#include "screenshots.h"
#include "statusbarsupport.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace varnolt {
namespace {

// True only for a program that started, ended by itself within five seconds and returned 0. A
// program that cannot be started makes waitForFinished return false, and one still running is
// killed when the QProcess is destroyed.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Success means that xdotool has done its part, not that Qt has handled the resulting events, so
// callers follow it with a wait on the event loop.
bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// Where trayer's panel is on the screen: Qt does not learn where the tray put its icon.
QRect trayerPanel()
{
    // Two steps: the search prints the ids of windows named exactly "panel", one per line, and the
    // first id is then asked for its geometry. Each failure gives a null rectangle, whose width of
    // 0 tells the polling caller to try again.
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^panel$")});
    if (!search.waitForFinished(5000))
        return {};
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
    if (window.isEmpty())
        return {};
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    if (!geometry.waitForFinished(5000))
        return {};
    // The output is one NAME=value pair per line, split at the first equals sign. X=1200, Y=0,
    // WIDTH=24 and HEIGHT=24 become QRect(1200, 0, 24, 24); a missing name counts as 0.
    QHash<QString, int> values;
    for (const QString &line : QString::fromLatin1(geometry.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

class StatusBarX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, so it has to cope
        // with empty pointers and a trayer that was never started.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb under xvfb-run)";
        for (const char *tool : {"trayer", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-packages)";
        }
        m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                   QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--transparent"),
                                                   QStringLiteral("false")});
        ASSERT_TRUE(m_trayer.waitForStarted(5000));
        // A started process does not own the tray yet, so the status bar is made only after Qt
        // sees one.
        ASSERT_TRUE(test::runUntil([] { return TrayIcon::isAvailable(); }, 10000)) << "trayer offers no tray";

        auto key = std::make_unique<GlobalHotKey>(0x6b, GlobalHotKey::control | GlobalHotKey::alt, QStringLiteral("Ctrl+Alt+K"));
        // Asked before the move in the next line, which leaves key null. The result is only
        // recorded here, so a failed grab fails the hot key test and not the click test.
        m_grabbed = key->isRegistered();
        m_hotKey = std::make_unique<AppHotKey>(std::move(key));
        m_hotKey->keyDownObservers.push_back([this] { ++m_downs; });
        m_hotKey->keyUpObservers.push_back([this] { ++m_ups; });
        AppStatusBar::Options options;
        // A plain pointer: m_hotKey keeps the ownership and has to outlive the status bar.
        options.hotKey = m_hotKey.get();
        options.makePanel = [](std::function<void()> close) { return test::makeStandInPanel(std::move(close)); };
        m_statusBar = std::make_unique<AppStatusBar>(std::move(options));
    }

    void TearDown() override
    {
        // The status bar goes first because it was given a pointer to the hot key.
        m_statusBar.reset();
        m_hotKey.reset();
        // Asks trayer to end and kills it after three seconds. The last wait lets it be gone
        // before the next test starts its own, since a screen has one tray owner at a time.
        if (m_trayer.state() != QProcess::NotRunning) {
            m_trayer.terminate();
            if (!m_trayer.waitForFinished(3000))
                m_trayer.kill();
            m_trayer.waitForFinished(3000);
        }
    }

    bool windowVisible() const
    {
        // A window that has not been made yet counts as not visible.
        return m_statusBar->localizedWindow() && m_statusBar->localizedWindow()->isVisible();
    }

    QProcess m_trayer;
    std::unique_ptr<AppHotKey> m_hotKey;
    std::unique_ptr<AppStatusBar> m_statusBar;
    bool m_grabbed = false;
    int m_downs = 0;
    int m_ups = 0;
};

TEST_F(StatusBarX11Test, AClickOnTheTrayIconOpensTheWindowUnderIt)
{
    TrayIcon *icon = m_statusBar->localizeStatusItem();
    ASSERT_TRUE(test::runUntil([&] { return icon->isVisible(); }, 10000));
    // The panel grows around the icon once the icon is in it.
    QRect where;
    ASSERT_TRUE(test::runUntil([&] {
        where = trayerPanel();
        return where.width() >= 16;
    }, 10000)) << "the icon never reached trayer's panel";
    // The icon takes clicks once it is mapped in the panel; a press and release apart, as a hand
    // makes them.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(where.center().x()), QString::number(where.center().y())}));
    // Up to three clicks, since an early one can come before the icon takes input. The loop ends
    // as soon as the window is seen, because another click could close it again. One attempt takes
    // at most about 1.9 seconds: 300 ms, 100 ms and a wait of 1500 ms.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        test::runFor(300);
        ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        test::runFor(100);
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        opened = test::runUntil([&] { return windowVisible(); }, 1500);
    }
    ASSERT_TRUE(opened);
    // QRect::bottom() is the last row inside the rectangle: a panel at y 0 with a height of 24 has
    // bottom 23, so a window top of 23 or more passes.
    LocalizedKeyWindow *window = m_statusBar->localizedWindow();
    // Under the icon.
    EXPECT_GE(window->geometry().top(), where.bottom());
    test::runFor(200);
    const QString path = test::screenshotFolder() + QStringLiteral("/app-tray-window-x11.png");
    QDir().mkpath(test::screenshotFolder());
    // Window 0 stands for the whole screen, so the picture holds the tray as well as the window.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path));
}

TEST_F(StatusBarX11Test, TheHotKeyOpensAndClosesAndHoldingItTogglesOnce)
{
    ASSERT_TRUE(m_grabbed) << "Ctrl+Alt+K could not be grabbed";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(test::runUntil([&] { return windowVisible(); }));
    // Waiting for the release as well keeps the first tap apart from the second.
    ASSERT_TRUE(test::runUntil([&] { return m_ups == 1; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(test::runUntil([&] { return !windowVisible(); }));
    ASSERT_TRUE(test::runUntil([&] { return m_ups == 2; }));
    EXPECT_EQ(m_downs, 2);

    // Held for a second, whatever the server's auto-repeat sends: one press, one toggle.
    test::runFor(AppStatusBar::reopenGuardMs);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+k")}));
    test::runFor(1000);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(test::runUntil([&] { return m_ups == 3; }));
    test::runFor(200);
    // Two taps and one long hold make three presses. Starting from closed they open, close and
    // open the window, which is why it must be visible at the end.
    EXPECT_EQ(m_downs, 3);
    EXPECT_TRUE(windowVisible());
}

TEST(GlobalHotKeyX11, AKeyTakenByAnotherProgramIsReportedOnceAndLeftAlone)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb under xvfb-run)";
    // Another program: a connection of its own that grabs Ctrl+Alt+K first.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const int keycode = XKeysymToKeycode(other, XK_k);
    XGrabKey(other, keycode, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey only queues its request. XSync waits until the server has handled it, so the grab
    // is in place before GlobalHotKey tries the same combination.
    XSync(other, False);

    // Static because a Qt message handler is a plain function pointer: the lambda may not capture,
    // but it can reach a static local. The list is emptied since it would survive a repeated run.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        messages.append(text);
    });
    GlobalHotKey key(XK_k, GlobalHotKey::control | GlobalHotKey::alt, QStringLiteral("Ctrl+Alt+K"));
    // The earlier handler comes back right after the constructor, so only messages from the
    // registration attempt are counted.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(key.isRegistered());
    EXPECT_TRUE(key.isPaused());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("taken by another program"))) << messages.first().toStdString();
    // Closing the connection also releases its grab, which frees the combination on the server.
    XCloseDisplay(other);
}

} // namespace
} // namespace varnolt
