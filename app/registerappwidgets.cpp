#include "app/registerappwidgets.h"

#include "app/mainsplitviewcontroller.h"
#include "app/mainwindowcontroller.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizedkeyviewcontroller.h"
#include "editorui/localizedsideviewcontroller.h"
#include "editorui/sidebarviewcontroller.h"
#include "editorui/sidepanewidgets.h"
#include "platform/ui/uifileloader.h"

namespace varnolt {

void registerMainWindowWidgets(UiWidgetRegistry &registry)
{
    registry.add<MainWindowController>();
    registry.add<MainSplitViewController>();
    registry.add<SideBarViewController>();
    // The content pane: the group list beside the editor table, whose add-key item opens the
    // add-key sheet over the window.
    registry.add(QStringLiteral("SideBarContentViewController"), [](QWidget *parent) -> QWidget * {
        auto *table = new LocalizeContentViewController;
        table->onAddKey = [table] { showAddKeySheet(table); };
        return new SideBarContentViewController(table, parent);
    });
    registerSidePaneWidgets(registry);
}

} // namespace varnolt
