#include "app/registerappwidgets.h"

#include "app/mainsplitviewcontroller.h"
#include "app/mainwindowcontroller.h"
#include "editorui/localizecontentviewcontroller.h"
#include "platform/ui/uifileloader.h"

namespace varnolt {

void registerAppWidgets(UiWidgetRegistry &registry)
{
    registry.add<MainWindowController>();
    registry.add<MainSplitViewController>();
    registry.add<LocalizeContentViewController>();
}

} // namespace varnolt
