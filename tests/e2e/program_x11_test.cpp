// The real program on a virtual X server (xvfb-run): its window closed as a window manager closes
// it, with and without a tray to bring it back, a second launch, and where its settings window
// comes up with no window manager to place it.
#include "core/language.h"
#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "editor/localizeviewmodel.h"
#include "formats/json/jsonfilereader.h"
#include "programdriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace varnolt::test;

namespace {

// Windows come and go while the tree is read (a tooltip, a closing dialog): a request about one
// already gone fails with BadWindow, which Xlib's own handler would answer by ending the test
// process. Such a window is skipped instead.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// The program's shown top-level windows and where each is on the screen (without a window
// manager they are the root window's own children).
QList<std::pair<Window, QRect>> windowsOf(Display *display, qint64 pid)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    QList<std::pair<Window, QRect>> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success)
            continue;
        const bool ours = data && items == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long *>(data)) == pid;
        if (data)
            XFree(data);
        if (ours)
            found.append({children[i], QRect(attributes.x, attributes.y, attributes.width, attributes.height)});
    }
    if (children)
        XFree(children);
    return found;
}

// The whole screen as the X server shows it, saved as build/screenshots/<name>.png.
QString grabScreen(Display *display, const QString &name)
{
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes))
        return {};
    XImage *shot = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!shot)
        return {};
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            image.setPixel(x, y, QRgb(XGetPixel(shot, x, y)));
    XDestroyImage(shot);
    QDir().mkpath(QStringLiteral(VARNOLT_SCREENSHOTS));
    const QString path = QStringLiteral(VARNOLT_SCREENSHOTS "/%1.png").arg(name);
    return image.save(path) ? path : QString();
}

// The program's shown top-level window with the largest area: its main window (the tray icon's
// window is small, and lives inside the tray).
Window mainWindowOf(Display *display, qint64 pid)
{
    Window found = 0;
    long largest = 0;
    for (const auto &[window, frame] : windowsOf(display, pid)) {
        const long area = long(frame.width()) * frame.height();
        if (area > largest) {
            largest = area;
            found = window;
        }
    }
    return found;
}

// What a window manager sends when the user clicks the window's close button.
bool requestClose(Display *display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

class ProgramX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        // The server resets once its last client has gone (the previous test's): a connection in
        // that moment is refused.
        ASSERT_TRUE(runUntil([&] { return (m_display = XOpenDisplay(nullptr)) != nullptr; }, 10000))
            << "cannot open the display " << qgetenv("DISPLAY").toStdString();
        m_previousHandler = XSetErrorHandler(ignoreXError);
    }

    void TearDown() override
    {
        if (m_trayer.state() != QProcess::NotRunning) {
            m_trayer.terminate();
            if (!m_trayer.waitForFinished(3000))
                m_trayer.kill();
            m_trayer.waitForFinished(3000);
        }
        if (m_display) {
            XCloseDisplay(m_display);
            XSetErrorHandler(m_previousHandler);
        }
    }

    bool trayAvailable()
    {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(m_display));
        return XGetSelectionOwner(m_display, XInternAtom(m_display, name.constData(), False)) != None;
    }

    // The caller skips when trayer is missing: a skip inside a helper would only leave the helper.
    void startTray()
    {
        endWithThisProcess(m_trayer);
        m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                   QStringLiteral("--height"), QStringLiteral("24")});
        ASSERT_TRUE(m_trayer.waitForStarted(5000));
        ASSERT_TRUE(runUntil([&] { return trayAvailable(); }, 10000)) << "trayer offers no tray";
    }

    /// Starts the program on the X server and waits for its main window.
    void start(Program &program)
    {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitFor(kMainWindow));
        dismissWhatsNew(program);
        ASSERT_TRUE(runUntil([&] { return mainWindowOf(m_display, program.process().processId()) != 0; }, 10000))
            << "no window of the program on the X server";
    }

    /// Closes the program's main window as its close button does.
    void close(Program &program)
    {
        const Window window = mainWindowOf(m_display, program.process().processId());
        ASSERT_NE(window, Window(0));
        ASSERT_TRUE(requestClose(m_display, window));
    }

    Display *m_display = nullptr;
    XErrorHandler m_previousHandler = nullptr;
    QProcess m_trayer;
};

} // namespace

// With a tray, closing only hides the window; a second launch shows that same window and exits.
TEST_F(ProgramX11Test, ASecondLaunchShowsTheFirstWindowAndExits)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not installed (scripts/install-packages)";
    ASSERT_NO_FATAL_FAILURE(startTray());
    Sandbox sandbox(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop"));
    Program first(sandbox.home, sandbox.runtime, QStringLiteral("xcb"));
    ASSERT_NO_FATAL_FAILURE(start(first));

    ASSERT_NO_FATAL_FAILURE(close(first));
    ASSERT_TRUE(runUntil(
        [&] { return !first.command(QStringLiteral("find"), {{QStringLiteral("path"), kMainWindow}}).value(u"visible").toBool(); },
        10000))
        << "the window stays shown after its close";
    EXPECT_EQ(mainWindowOf(m_display, first.process().processId()), Window(0));
    EXPECT_EQ(first.process().state(), QProcess::Running) << "closing the window ended the program despite the tray";

    QProcess second;
    second.setProcessEnvironment(first.process().processEnvironment());
    endWithThisProcess(second);
    second.start(QStringLiteral(VARNOLT_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.process().state(), QProcess::Running);
    EXPECT_TRUE(first.waitFor(kMainWindow)) << "the second launch did not bring the window back";
    EXPECT_TRUE(runUntil([&] { return mainWindowOf(m_display, first.process().processId()) != 0; }, 10000));
    first.grab(kMainWindow, QStringLiteral("e2e-reopened"));

    EXPECT_EQ(first.quit(), 0);
}

// Without a tray nothing could bring a hidden window back: closing it ends the program.
TEST_F(ProgramX11Test, WithoutATrayClosingTheWindowQuits)
{
    ASSERT_FALSE(trayAvailable()) << "a tray is already running on this display";
    Sandbox sandbox(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop"));
    Program program(sandbox.home, sandbox.runtime, QStringLiteral("xcb"));
    ASSERT_NO_FATAL_FAILURE(start(program));

    ASSERT_NO_FATAL_FAILURE(close(program));
    ASSERT_TRUE(program.process().waitForFinished(15000));
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
}

// With no window manager to place it, the settings window still comes up centred on the main
// window and wholly on the screen, at its first opening and again after it was closed.
TEST_F(ProgramX11Test, TheSettingsWindowComesUpCentredOnTheMainWindow)
{
    Sandbox sandbox(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop"));
    Program program(sandbox.home, sandbox.runtime, QStringLiteral("xcb"));
    ASSERT_NO_FATAL_FAILURE(start(program));
    const qint64 pid = program.process().processId();
    const Window mainWindow = mainWindowOf(m_display, pid);
    const QRect screen(0, 0, DisplayWidth(m_display, DefaultScreen(m_display)), DisplayHeight(m_display, DefaultScreen(m_display)));
    const QString settings = QStringLiteral("settingsWindow");

    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        // A shortcut fires only in the active window, and the X server's word that the main window
        // is active may come after the keys: pressed again, as a user would.
        ASSERT_TRUE(runUntil(
            [&] {
                return program.ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Ctrl+,")}, {QStringLiteral("path"), kMainWindow}})
                       && program.waitFor(settings, 1000);
            },
            10000));
        QRect main;
        QRect shown;
        auto centred = [&] {
            shown = QRect();
            for (const auto &[window, frame] : windowsOf(m_display, pid)) {
                if (window == mainWindow)
                    main = frame;
                else if (frame.width() > 200)
                    shown = frame;
            }
            return shown.isValid() && main.isValid() && (shown.center() - main.center()).manhattanLength() <= 2
                   && screen.contains(shown);
        };
        auto where = [&] {
            return QStringLiteral("main window at %1,%2 %3x%4; settings at %5,%6 %7x%8 on a %9x%10 screen")
                .arg(main.x()).arg(main.y()).arg(main.width()).arg(main.height())
                .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                .arg(screen.width()).arg(screen.height()).toStdString();
        };
        EXPECT_TRUE(runUntil(centred, 5000)) << where();
        // And it stays there once the program has handled what its showing set off.
        ASSERT_TRUE(program.ok(QStringLiteral("idle")));
        EXPECT_TRUE(centred()) << where();
        EXPECT_FALSE(grabScreen(m_display, QStringLiteral("e2e-settings-window-screen-%1").arg(opening)).isEmpty());
        for (const auto &[window, frame] : windowsOf(m_display, pid))
            if (window != mainWindow)
                requestClose(m_display, window);
        ASSERT_TRUE(runUntil([&] { return !program.command(QStringLiteral("find"), {{QStringLiteral("path"), settings}}).value(u"visible").toBool(); },
                             10000));
    }
    EXPECT_EQ(program.quit(), 0);
}

// A warning about a project read as the program starts (a folder that stands where language
// folders do and names no language) shows over the main window, where the last run left it.
TEST_F(ProgramX11Test, AWarningAtARestartShowsOverTheMainWindowWhereItWasLeft)
{
    Sandbox sandbox(QStringLiteral(VARNOLT_FIXTURES "/outside/json"));
    const QString unknown = sandbox.copy + QStringLiteral("/locales/zz-Nowhere");
    ASSERT_TRUE(QDir().mkpath(unknown));
    QFile strings(unknown + QStringLiteral("/app.json"));
    ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
    strings.write("{\"hello\": \"?\"}\n");
    strings.close();
    {
        const QString dataFolder = sandbox.home + QStringLiteral("/Documents/com.quorvane.varnolt");
        QDir().mkpath(dataFolder);
        auto db = varnolt::openAppDatabase(dataFolder + QStringLiteral("/varnolt.sqlite"));
        ASSERT_TRUE(db);
        varnolt::DatabaseProjectStore store(*db);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const varnolt::LocalizeProject project(id, QStringLiteral("App"), varnolt::LocalizeProjectType::json, std::nullopt,
                                               sandbox.copy,
                                               QList<varnolt::LocalizePath>{varnolt::LocalizePath(sandbox.copy + QStringLiteral("/locales"), id)},
                                               varnolt::Language::english());
        ASSERT_TRUE(store.saveWithPaths(project));
        QSettings settings(sandbox.home + QStringLiteral("/.config/com.quorvane.varnolt/Varnolt.conf"), QSettings::IniFormat);
        // The project's group was chosen in an earlier run: the program starts on the project,
        // and its warning shows over it.
        const auto groups = varnolt::JSONFileReader().fileGroups(project);
        ASSERT_TRUE(groups && !groups->isEmpty());
        settings.setValue(QStringLiteral("localizeLastSelectedId"), varnolt::LocalizeViewModel::groupDigest(*groups->first()));
        settings.setValue(QStringLiteral("localizeSourceLang"), QStringLiteral("en"));
        settings.setValue(QStringLiteral("whatsNewPresented.1.7.0"), QStringLiteral("1.7.0"));
    }
    const QRect left(240, 100, 1000, 650);
    {
        // The user moves the window to the screen's right and quits.
        Program first(sandbox.home, sandbox.runtime, QStringLiteral("xcb"));
        start(first);
        const qint64 pid = first.process().processId();
        const Window main = mainWindowOf(m_display, pid);
        XMoveResizeWindow(m_display, main, left.x(), left.y(), unsigned(left.width()), unsigned(left.height()));
        XFlush(m_display);
        ASSERT_TRUE(runUntil([&] {
            for (const auto &[window, frame] : windowsOf(m_display, pid))
                if (window == main)
                    return frame == left;
            return false;
        }, 10000));
        ASSERT_TRUE(first.ok(QStringLiteral("idle")));
        EXPECT_EQ(first.quit(), 0);
    }

    Program second(sandbox.home, sandbox.runtime, QStringLiteral("xcb"));
    start(second);
    const qint64 pid = second.process().processId();
    const Window main = mainWindowOf(m_display, pid);
    QRect window;
    QRect bezel;
    auto shown = [&] {
        bezel = QRect();
        for (const auto &[id, frame] : windowsOf(m_display, pid)) {
            if (id == main)
                window = frame;
            else if (frame.width() >= 200 && frame.height() == 200)
                bezel = frame;
        }
        return bezel.isValid() && window.isValid();
    };
    ASSERT_TRUE(runUntil(shown, 10000)) << "no warning shown";
    EXPECT_EQ(window, left) << "the window is where it was left";
    EXPECT_GE(bezel.left(), window.left()) << bezel.left() << " vs " << window.left();
    EXPECT_LE(bezel.right(), window.right()) << bezel.right() << " vs " << window.right();
    EXPECT_FALSE(grabScreen(m_display, QStringLiteral("e2e-warning-over-the-window-after-a-restart")).isEmpty());
    EXPECT_EQ(second.quit(), 0);
}
