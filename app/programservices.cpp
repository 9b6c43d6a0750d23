#include "app/programservices.h"

#include "app/appdelegate.h"
#include "editor/appstore.h"
#include "formats/fileiofactory.h"
#include "translation/chattranslateengine.h"
#include "translation/translatemanager.h"
#include "translation/translatesettings.h"

namespace varnolt {

LocalizeViewModel::Dependencies programViewModelDependencies()
{
    LocalizeViewModel::Dependencies deps;
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    deps.makeTranslateManager = [] {
        TranslateManager::Dependencies manager;
        manager.settings = std::make_shared<UserTranslateSettings>();
        manager.engines = programTranslationEngines(manager.settings, {});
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
