/*
 * Bundles newly made store and settings objects with the caller's two services, whose shared
 * ownership moves into the result.
 */
#include "editor/programdependencies.h"

#include "editor/databaseprojectstore.h"

namespace varnolt {

LocalizeViewModel::Dependencies programDependencies(std::shared_ptr<FileIOFactory> fileIO,
                                                    std::shared_ptr<UiKitServices> ui)
{
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<DatabaseProjectStore>();
    deps.settings = std::make_shared<UserEditorSettings>();
    deps.fileIO = std::move(fileIO);
    deps.ui = std::move(ui);
    deps.notificationCenter = &NotificationCenter::defaultCenter();
    return deps;
}

} // namespace varnolt
