#include "app/programservices.h"

#include "app/analytics.h"
#include "app/appdelegate.h"
#include "core/uikitservices.h"
#include "editor/programdependencies.h"
#include "editor/appstore.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/notificationcenter.h"
#include "translation/chattranslateengine.h"
#include "translation/translatemanager.h"
#include "translation/translatesettings.h"
#include "uikit/toast/bezeltoastmessage.h"

namespace varnolt {

namespace {

/// Hands events to the program's reporter once analytics has started; earlier ones are dropped
/// rather than start it out of order.
class ProgramAnalytics final : public AnalyticsReporting {
public:
    void report(const AnalyticsEvent &event) override
    {
        if (analyticsStarted())
            AnalyticsReporter::shared()->report(event);
    }
};

} // namespace

bool &analyticsStarted()
{
    static bool started = false;
    return started;
}

void showReaderWarning(const Error &error)
{
    // Its own words, which name the folders: the generic text of an error of no kind the toast
    // knows would tell of a failed request where none was sent.
    if (error)
        ToastMessage::warning(error->message());
}

LocalizeViewModel::Dependencies programViewModelDependencies()
{
    LocalizeViewModel::Dependencies deps = programDependencies(
        // A reader's warnings (a folder without strings, an unknown language folder) are toasts.
        std::make_shared<FormatsFileIOFactory>(showReaderWarning), uiKitServices());
    // The reporter starts crash reporting, which the start-up order puts after the main window.
    deps.analytics = std::make_shared<ProgramAnalytics>();
    deps.makeTranslateManager = [] {
        TranslateManager::Dependencies manager;
        manager.settings = std::make_shared<UserTranslateSettings>();
        manager.engines = programTranslationEngines(manager.settings, {});
        // The settings window announces a new key and host there.
        manager.notificationCenter = &NotificationCenter::defaultCenter();
        manager.openSettingsPane = [](const QString &pane) {
            if (AppDelegate *delegate = AppDelegate::shared(); delegate && delegate->hooks().showSettingsWindow)
                delegate->hooks().showSettingsWindow(pane);
        };
        return std::make_shared<TranslateManager>(std::move(manager));
    };
    return deps;
}

void installProgramViewModelFactory()
{
    setAppStoreViewModelFactory([] { return std::make_shared<LocalizeViewModel>(programViewModelDependencies()); });
}

} // namespace varnolt
