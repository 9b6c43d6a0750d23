#pragma once

#include "app/mainwindowcontroller.h"
#include "app/quitend.h"
#include "app/quitpass.h"
#include "platform/runtime/published.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;

namespace varnolt {

class LocalizeViewModel;
class SingleInstance;

/// What other parts of the program plug into the start-up and the menus. Each one left empty does
/// nothing. The program fills them before it makes the delegate; tests record through them.
struct AppHooks {
    /// Takes the tray status item; the global hot key registers with it.
    std::function<void()> takeStatusItem;
    /// Whether a status item is shown in a system tray: closing the main window then only hides
    /// it, else closing quits, so that no invisible process stays behind.
    std::function<bool()> hasStatusItem;
    /// Starts crash reporting and tracks the "crash" event with every provider.
    std::function<void()> startAnalytics;
    /// Touches the database: opens and migrates it, stopping the program when it cannot.
    std::function<void()> openDatabase;
    /// Closes the database at the end of a quit; called on a thread of its own.
    std::function<void()> closeDatabase;
    /// Shows the settings window; at `pane` ("general", "account") when one is named.
    std::function<void(const QString &pane)> showSettingsWindow;
    /// Opens a URL in the user's browser or mail client. Default: the desktop's handler.
    std::function<void(const QUrl &url)> openUrl;
    /// Ends the event loop once everything is written. Default: QCoreApplication::exit(0), which
    /// closes no window, so that no close starts another quit.
    std::function<void()> quit;
    /// When a quit shows what it waits for, when it names the files the disk holds up, and how
    /// long its end is waited for.
    QuitPass::Times quitTimes;
    /// Called for each start-up step, in order, with its name: for tests.
    std::function<void(const QString &step)> startUpStep;
};

/// Whether the program's appearance is dark, following palette changes of the application.
class AppAppearance final : public QObject {
    Q_OBJECT

public:
    static AppAppearance &shared();

    Published<bool> isDark{false};

    /// Reads the application's appearance now.
    void updateAppearance();
    /// Starts or stops following appearance changes.
    void setObserving(bool observing);
    bool isObserving() const { return m_observing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppAppearance();
    bool m_observing = false;
};

/// The spine of the process: builds the main window, handles the URL scheme, the menu commands
/// of the application (help, feedback, settings, quit) and the end of the run, where every edit
/// still waiting is written before the program ends.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    /// The start-up sequence: status item, main window (and with it the editor state),
    /// analytics, appearance, database.
    explicit AppDelegate(AppHooks hooks = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    /// The delegate of the run, while one exists.
    static AppDelegate *shared();

    MainWindowController *windowController() const { return m_windowController; }
    const AppHooks &hooks() const { return m_hooks; }

    /// Listens to later launches (reopen, URLs) through `channel`.
    void applicationWillFinishLaunching(SingleInstance *channel);
    /// Shows the menu items whose address is configured; handles a URL the program was started
    /// with.
    void applicationDidFinishLaunching(const QStringList &arguments = {});
    /// The last step of a run that ended without a quit: stops following the appearance and
    /// commits the window's state to the settings (once: a later close with nothing changed
    /// commits nothing). A quit does the same through its bounded end.
    void applicationWillTerminate();
    /// Shows the main window again.
    bool applicationShouldHandleReopen();
    void reOpenWindow() { applicationShouldHandleReopen(); }

    /// The URL handler: a "varnolt://oauth" URL brings the settings window to the front at its
    /// account pane and posts "OAuthCallBack" with the whole URL; no URL prints
    /// "No valid URL to handle"; anything else is ignored. The URL is never printed.
    void handleURLEvent(const std::optional<QString> &url);
    /// A message of a later launch: "reopen" or "url " and a URL.
    void handleInstanceMessage(const QString &message);

    // Menu commands.
    void showHelp();
    void feedback();
    void checkForUpdates();
    void settingsMenuItemActionHandler();
    /// Quits (the menu, Ctrl+Q, the tray, the last window closed): one pass that writes what
    /// waits, asks each held question once (a box already up is its box) and writes the answers,
    /// then ends; when a file could not be written the user may stay instead. A request while a
    /// quit runs joins it.
    void terminate();
    /// Quits without a question (a signal, the desktop session's end): every edit that needs no
    /// answer is written, held ones stay unwritten and are named on standard error.
    void terminateWithoutQuestions();
    /// The desktop session ends: quits without questions and returns once everything is written.
    void sessionEnding();
    /// Whether a quit runs now (its pass or its end).
    bool isQuitting() const { return m_quit != nullptr || m_end != nullptr; }
    /// The quit ended leaving writes on their way (the user chose not to wait for the disk, or
    /// the end's bound passed): the process must end without waiting for them.
    bool leftWritesRunning() const { return m_leftWritesRunning; }

    static const QString &oauthCallBackNotification(); ///< "OAuthCallBack"

    /// "mailto:" + `address` with the subject "Varnolt Feedback" and `body`, each part encoded on
    /// its own; empty when the address is.
    static QUrl feedbackMailUrl(const QString &address, const QString &body);

private:
    void connectMenu();
    void requestQuit(QuitPass::Mode mode);
    void passEnded();
    void passStayed();
    /// What the end of a quit writes: the window's state, the database's close.
    QuitEnd::Work endWork();
    void quitEnded();
    /// The run ends without a quit having ended here: what waits is written before it goes.
    void lastWord();
    void step(const QString &name);
    void openUrl(const QUrl &url);
    void windowClosed();

    AppHooks m_hooks;
    QPointer<MainWindowController> m_windowController;
    QPointer<QuitPass> m_quit;
    QPointer<QuitEnd> m_end;
    /// Set while the end of a quit runs its hook: nothing started then is a new quit.
    bool m_ending = false;
    bool m_quitEnded = false;
    bool m_leftWritesRunning = false;
};

/// Opens a new mail to the support address with the feedback subject and body; nothing when no
/// address is configured.
void openFeedbackMail();

} // namespace varnolt
