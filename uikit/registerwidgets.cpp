#include "platform/ui/uifileloader.h"
#include "uikit/appearanceviews.h"
#include "uikit/nibloadable.h"

namespace varnolt {

void registerUiKitWidgets(UiWidgetRegistry &registry)
{
    registry.add<SystemContentView>();
    registry.add<BlurView>();
}

} // namespace varnolt
