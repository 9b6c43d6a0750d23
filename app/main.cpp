#include "app/analytics.h"
#include "app/appdelegate.h"
#include "app/appstatusbar.h"
#include "app/settings/settingswindowcontroller.h"
#include "editorui/localizedkeyviewcontroller.h"
#include "platform/desktop/desktopentry.h"
#include "platform/desktop/quitsignals.h"
#include "platform/desktop/trayicon.h"
#include "app/programservices.h"
#include "app/registerappwidgets.h"
#include "core/storage/database.h"
#include "platform/desktop/singleinstance.h"
#include "platform/runtime/memory.h"
#include "platform/ui/automation.h"
#include "uikit/kitservices.h"
#include "uikit/nibloadable.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's own options, which QApplication takes out of the arguments itself: accepted here so that
// they are not refused as unknown, and left out of the help.
void addQtOptions(QCommandLineParser &parser)
{
    static constexpr const char *withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                                "qwindowgeometry", "geometry", "qwindowtitle", "title",
                                                "qwindowicon", "icon", "session", "style", "stylesheet",
                                                "display", "name", "visual", "qmljsdebugger"};
    static constexpr const char *flags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

int main(int argc, char **argv)
{
    varnolt::startWithHugePageHeap(argv);
    varnolt::keepFreedMemoryForReuse();
    QCoreApplication::setOrganizationName(QStringLiteral("com.quorvane.varnolt"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnolt"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOLT_VERSION));

    // The command line is read before the application object exists, so that --help, --version
    // and a mistyped option are answered without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Edits the localizable texts of Xcode, Android and JSON projects in one table."));
    // Qt's options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("A varnolt:// address to open."),
                                 QStringLiteral("[url]"));
    addQtOptions(parser);
    const bool parsed = parser.parse(arguments);
    // "--help-all" would add Qt's options, which only a display's application object can list.
    const bool helpAsked = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    if (!parsed || helpAsked || parser.isSet(version)) {
        // Only for the program's name in the usage line; no display is opened.
        QCoreApplication core(argc, argv);
        if (!parsed) {
            std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
            return 2;
        }
        if (helpAsked)
            std::fputs(qPrintable(parser.helpText()), stdout);
        else
            std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                        qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }

    // An address the running instance would refuse is refused here, whether one runs or not, so
    // that what a launch is given never decides whether it becomes a second instance.
    const QStringList positional = parser.positionalArguments();
    const QString message = varnolt::SingleInstance::messageForArguments(positional);
    if (const QString refusal = varnolt::SingleInstance::refusal(message); !refusal.isEmpty()) {
        std::fprintf(stderr, "Varnolt: the address is not opened: %s.\n", qPrintable(refusal));
        return 2;
    }

    QApplication app(argc, argv);
    // From here a logout, a shutdown, `kill`, Ctrl+C or a closed terminal is a quit that asks
    // nothing: what waits is written first. One that comes before the window exists waits in
    // the pipe for the event loop.
    varnolt::QuitSignals quitSignals;

    // One process per user: a later launch hands its URL, or "reopen", to the running one.
    varnolt::SingleInstance instance;
    switch (const auto claimed = instance.claim(message); claimed.claim) {
    case varnolt::SingleInstance::Claim::forwarded:
        return 0;
    case varnolt::SingleInstance::Claim::unanswered:
        std::fprintf(stderr, "Varnolt: %s; nothing was opened.\n", qPrintable(claimed.reason));
        return 1;
    case varnolt::SingleInstance::Claim::alone:
        std::fprintf(stderr, "Varnolt: later launches cannot reach this one (%s).\n", qPrintable(claimed.reason));
        break;
    case varnolt::SingleInstance::Claim::listening:
        break;
    }

    // Errors of the model (a failed save or scan) reach the user as bezel toasts.
    varnolt::KitServices::install();
    varnolt::registerMainWindowWidgets(varnolt::uiWidgetRegistry());
    varnolt::installProgramViewModelFactory();

    // A browser's return from sign-in starts this program with the varnolt:// URL.
    if (auto registered = varnolt::registerURLScheme(QCoreApplication::applicationFilePath()); !registered)
        std::fprintf(stderr, "Varnolt: the varnolt:// links are not registered: %s\n", qPrintable(registered.error()));

    std::unique_ptr<varnolt::SettingsWindowController> settingsWindow;
    auto showSettings = [&settingsWindow](const QString &pane) {
        if (!settingsWindow)
            settingsWindow = std::make_unique<varnolt::SettingsWindowController>();
        settingsWindow->show(pane);
    };

    varnolt::AppHooks hooks;
    hooks.openDatabase = [] { varnolt::appDatabase(); };
    hooks.closeDatabase = [] { varnolt::closeAppDatabase(); };
    hooks.showSettingsWindow = showSettings;
    hooks.startAnalytics = [] {
        varnolt::startAnalytics();
        varnolt::analyticsStarted() = true;
    };
    hooks.hasStatusItem = [] {
        auto *bar = varnolt::AppStatusBar::shared();
        return bar && varnolt::TrayIcon::isAvailable();
    };
    hooks.takeStatusItem = [showSettings] {
        varnolt::AppStatusBar::Options options;
        options.makePanel = [](std::function<void()> closeWindow) -> QWidget * {
            auto *panel = new varnolt::LocalizedKeyViewController(false);
            panel->onClose = std::move(closeWindow);
            return panel;
        };
        options.showMainWindow = [] {
            if (auto *delegate = varnolt::AppDelegate::shared())
                delegate->reOpenWindow();
        };
        options.showSettings = [showSettings] { showSettings(QString()); };
        options.quit = [] {
            if (auto *delegate = varnolt::AppDelegate::shared())
                delegate->terminate();
        };
        varnolt::installStatusItem(std::move(options));
    };
    varnolt::AppDelegate delegate(std::move(hooks));
    delegate.applicationWillFinishLaunching(&instance);
    delegate.applicationDidFinishLaunching(positional);

    // Test automation, only when VARNOLT_AUTOMATION names a socket in a private folder.
    varnolt::AutomationServer automation;
    automation.setQuitHandler([&delegate] { delegate.terminate(); });
    automation.startFromEnvironment();

    QObject::connect(&quitSignals, &varnolt::QuitSignals::received, &delegate,
                     [&delegate](int) { delegate.terminateWithoutQuestions(); });

    const int result = app.exec();
    // Everything is written and the database closed: a signal during the teardown would only
    // end it by the default action.
    quitSignals.exitOnSignal(result);
    // Writes the user chose not to wait for would hold the process in the editor's destructors.
    if (delegate.leftWritesRunning()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
