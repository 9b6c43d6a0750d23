#include "app/appdelegate.h"

#include "app/appsettings.h"
#include "app/mainwindowcontroller.h"
#include "app/storyboard.h"
#include "core/usersettings.h"
#include "editor/appstore.h"
#include "editor/localizeviewmodel.h"
#include "platform/desktop/singleinstance.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "uikit/colorasset.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>

#include <cstdio>

namespace varnolt {

namespace {

AppDelegate *g_shared = nullptr;

} // namespace

// Appearance ----------------------------------------------------------------------------------

AppAppearance &AppAppearance::shared()
{
    static AppAppearance *appearance = new AppAppearance;
    return *appearance;
}

AppAppearance::AppAppearance()
{
    updateAppearance();
}

void AppAppearance::updateAppearance()
{
    isDark.set(isDarkMode());
}

void AppAppearance::setObserving(bool observing)
{
    if (observing == m_observing || !qApp)
        return;
    m_observing = observing;
    if (observing)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool AppAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && isAppearanceChange(event))
        mainQueue().post([] { AppAppearance::shared().updateAppearance(); });
    return QObject::eventFilter(watched, event);
}

// Delegate ------------------------------------------------------------------------------------

const QString &AppDelegate::oauthCallBackNotification()
{
    static const QString name = QStringLiteral("OAuthCallBack");
    return name;
}

AppDelegate *AppDelegate::shared()
{
    return g_shared;
}

AppDelegate::AppDelegate(AppHooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks))
{
    g_shared = this;
    // The status item first: it exists before the application finishes launching.
    step(QStringLiteral("statusItem"));
    if (m_hooks.takeStatusItem)
        m_hooks.takeStatusItem();

    // The main window; loading it subscribes it to the store, which makes the editor state.
    step(QStringLiteral("mainWindow"));
    auto *window = qobject_cast<MainWindowController *>(
        Storyboard::main().instantiateController(QStringLiteral("MainWindowController")));
    if (!window)
        fatalError(QStringLiteral("Storyboard \"Main\": \"MainWindowController\" is not a window controller"));
    m_windowController = window;
    connect(window, &MainWindowController::windowClosed, this, &AppDelegate::windowClosed);
    connectMenu();
    window->restoreWindowState();
    window->show();

    step(QStringLiteral("analytics"));
    if (m_hooks.startAnalytics)
        m_hooks.startAnalytics();

    step(QStringLiteral("appearance"));
    AppAppearance::shared().setObserving(true);

    step(QStringLiteral("database"));
    if (m_hooks.openDatabase)
        m_hooks.openDatabase();

    // The delegate decides what closing the last window means.
    if (qApp)
        qApp->setQuitOnLastWindowClosed(false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::lastWord);
    if (auto *gui = qobject_cast<QGuiApplication *>(qApp))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { sessionEnding(); });
}

AppDelegate::~AppDelegate()
{
    if (g_shared == this)
        g_shared = nullptr;
    delete m_windowController.data();
}

void AppDelegate::step(const QString &name)
{
    if (m_hooks.startUpStep)
        m_hooks.startUpStep(name);
}

void AppDelegate::connectMenu()
{
    MainWindowController *window = m_windowController;
    const std::pair<const char *, void (AppDelegate::*)()> commands[] = {
        {"actionHelp", &AppDelegate::showHelp},
        {"actionFeedback", &AppDelegate::feedback},
        {"actionCheckForUpdates", &AppDelegate::checkForUpdates},
        {"actionSettings", &AppDelegate::settingsMenuItemActionHandler},
        {"actionQuit", &AppDelegate::terminate},
    };
    for (const auto &[name, handler] : commands) {
        QAction *action = window->menuAction(QString::fromLatin1(name));
        if (!action)
            fatalError(QStringLiteral("Storyboard scene MainWindowController has no outlet named \"%1\"")
                           .arg(QString::fromLatin1(name)));
        connect(action, &QAction::triggered, this, handler);
    }
    // Hidden until the application has finished launching and knows its addresses.
    for (const char *name : {"actionHelp", "actionFeedback", "actionCheckForUpdates"})
        window->menuAction(QString::fromLatin1(name))->setVisible(false);
}

void AppDelegate::applicationWillFinishLaunching(SingleInstance *channel)
{
    if (channel)
        connect(channel, &SingleInstance::messageReceived, this, &AppDelegate::handleInstanceMessage);
}

void AppDelegate::applicationDidFinishLaunching(const QStringList &arguments)
{
    // Items that lead to an address show only while one is configured.
    const bool hasWebsite = !UserSettings::productWebsite().value().isEmpty();
    const bool hasMail = !AppSettings::supportMailAddress().value().isEmpty();
    m_windowController->menuAction(QStringLiteral("actionHelp"))->setVisible(hasWebsite);
    m_windowController->menuAction(QStringLiteral("actionCheckForUpdates"))->setVisible(hasWebsite);
    m_windowController->menuAction(QStringLiteral("actionFeedback"))->setVisible(hasMail);
    // A Help menu with nothing in it is not shown at all.
    if (auto *help = m_windowController->findChild<QMenu *>(QStringLiteral("menuHelp")))
        help->menuAction()->setVisible(hasWebsite || hasMail);

    const QString message = SingleInstance::messageForArguments(arguments);
    if (message.startsWith(QStringLiteral("url ")))
        handleInstanceMessage(message);
}

void AppDelegate::applicationWillTerminate()
{
    AppAppearance::shared().setObserving(false);
    if (m_windowController)
        m_windowController->saveWindowState();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    if (!m_windowController)
        return false;
    m_windowController->show();
    m_windowController->raise();
    m_windowController->activateWindow();
    return true;
}

void AppDelegate::windowClosed()
{
    // Without a tray to bring it back, a hidden window would leave an invisible process.
    const bool keepsRunning = m_hooks.hasStatusItem && m_hooks.hasStatusItem();
    if (!keepsRunning)
        terminate();
}

void AppDelegate::handleInstanceMessage(const QString &message)
{
    if (message == u"reopen")
        applicationShouldHandleReopen();
    else if (message.startsWith(QStringLiteral("url ")))
        handleURLEvent(message.mid(4));
}

void AppDelegate::handleURLEvent(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        std::fprintf(stderr, "No valid URL to handle\n");
        return;
    }
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return;
    // Exactly this scheme and host; the URL itself is never printed, it may hold a sign-in code.
    if (url.scheme() != u"varnolt" || url.host() != u"oauth")
        return;
    if (m_windowController && m_windowController->isVisible())
        m_windowController->activateWindow();
    if (m_hooks.showSettingsWindow)
        m_hooks.showSettingsWindow(QStringLiteral("account"));
    // Posted once the account pane exists, so that it receives the URL.
    NotificationCenter::defaultCenter().post(oauthCallBackNotification(), url);
}

void AppDelegate::openUrl(const QUrl &url)
{
    if (m_hooks.openUrl)
        m_hooks.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void AppDelegate::showHelp()
{
    const QString website = UserSettings::productWebsite().value();
    if (!website.isEmpty())
        openUrl(QUrl(website));
}

void AppDelegate::checkForUpdates()
{
    showHelp();
}

void AppDelegate::feedback()
{
    const QUrl url = feedbackMailUrl(AppSettings::supportMailAddress().value(), UIText::text(u"feedback_body"));
    if (url.isValid() && !url.isEmpty())
        openUrl(url);
}

void AppDelegate::settingsMenuItemActionHandler()
{
    if (m_hooks.showSettingsWindow)
        m_hooks.showSettingsWindow(QString());
}

void AppDelegate::terminate()
{
    requestQuit(QuitPass::Mode::ask);
}

void AppDelegate::terminateWithoutQuestions()
{
    requestQuit(QuitPass::Mode::silent);
}

void AppDelegate::requestQuit(QuitPass::Mode mode)
{
    // The end of a quit closing a window, or a second request, is not a quit of its own.
    if (m_ending)
        return;
    if (m_quit)
        return m_quit->join(mode);
    const AppState &state = appStore().state();
    LocalizeViewModel *viewModel = state.moduleLocalState ? state.moduleLocalState->publisher.get() : nullptr;
    m_quitEnded = false;
    m_quit = new QuitPass(viewModel, m_windowController, mode, m_hooks.quitTimes, this);
    connect(m_quit, &QuitPass::ended, this, &AppDelegate::quitEnded);
    m_quit->start();
}

void AppDelegate::quitEnded()
{
    QuitPass *pass = m_quit;
    if (!pass)
        return;
    m_quit = nullptr;
    m_leftWritesRunning = pass->leftWritesRunning();
    // Gone once it has finished telling that it ended.
    pass->deleteLater();
    applicationWillTerminate();
    m_quitEnded = true;
    m_ending = true;
    if (m_hooks.quit)
        m_hooks.quit();
    else
        QCoreApplication::exit(0);
    // A run that did not end (a test's hook) may quit again later.
    m_ending = false;
}

void AppDelegate::sessionEnding()
{
    terminateWithoutQuestions();
    // The session manager goes on once this returns: the writes land first, within the quit's
    // bound for a disk that does not answer; what is still out then is left as it is (and named
    // on standard error), as a second signal would leave it.
    if (QPointer<QuitPass> pass = m_quit) {
        QEventLoop loop;
        connect(pass, &QObject::destroyed, &loop, &QEventLoop::quit);
        connect(pass, &QuitPass::ended, &loop, &QEventLoop::quit);
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(m_hooks.quitTimes.boundMs + m_hooks.quitTimes.hintMs);
        loop.exec();
        if (pass && !pass->hasEnded())
            pass->join(QuitPass::Mode::silent);
    }
}

void AppDelegate::lastWord()
{
    if (m_quitEnded)
        return;
    // The event loop has ended under a quit, or without one: no loop runs the waits any more.
    delete m_quit.data();
    const AppState &state = appStore().state();
    LocalizeViewModel *viewModel = state.moduleLocalState ? state.moduleLocalState->publisher.get() : nullptr;
    QuitPass pass(viewModel, m_windowController, QuitPass::Mode::silent, m_hooks.quitTimes);
    pass.runBlocking();
    applicationWillTerminate();
    m_quitEnded = true;
}

QUrl AppDelegate::feedbackMailUrl(const QString &address, const QString &body)
{
    if (address.trimmed().isEmpty())
        return {};
    const QByteArray text = "mailto:" + QUrl::toPercentEncoding(address.trimmed(), "@") + "?subject="
                            + QUrl::toPercentEncoding(QStringLiteral("Varnolt Feedback"))
                            + "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void openFeedbackMail()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->feedback();
}

} // namespace varnolt
