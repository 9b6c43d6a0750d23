#include "platform/ui/uifileloader.h"
#include "uikit/appearanceviews.h"
#include "uikit/nibloadable.h"
#include "uikit/scrollviews.h"
#include "uikit/smallviews.h"

namespace varnolt {

void registerUiKitWidgets(UiWidgetRegistry &registry)
{
    registry.add<SystemContentView>();
    registry.add<BlurView>();
    registry.add<FlipView>();
    registry.add<DirectionScrollView>();
    registry.add<UnScrollView>();
    registry.add<NestScrollView>();
    registry.add<CenterClipView>();
    registry.add<StaticTextView>();
    registry.add<EditableTextField>();
    registry.add<BoxView>();
    registry.add<MaskLoading>();
    registry.add<HelpButtonView>();
    registry.add<HyperlinkTextField>();
}

} // namespace varnolt
