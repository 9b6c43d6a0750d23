/*
 * Puts the two widget classes into the registry passed in, with one `add` call for each type.
 */
#include "editorui/sidepanewidgets.h"

#include "editorui/localizedkeyviewcontroller.h"
#include "editorui/paramviewcontroller.h"
#include "platform/ui/uifileloader.h"

namespace varnolt {

void registerSidePaneWidgets(UiWidgetRegistry &registry)
{
    registry.add<LocalizedParamView>();
    registry.add<LocalizeKeyValueView>();
}

} // namespace varnolt
