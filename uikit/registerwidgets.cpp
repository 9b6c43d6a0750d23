/*
 * Hands widget classes to a registry that the caller passes in by reference, as one fixed sequence
 * of calls. Each class goes in as a template argument with no name or factory beside it, so the
 * registry has to work from the type alone. No state is kept here and nothing is returned.
 */
#include "platform/ui/uifileloader.h"
#include "uikit/appearanceviews.h"
#include "uikit/codeview.h"
#include "uikit/dropimageview.h"
#include "uikit/forms/formfieldview.h"
#include "uikit/forms/formmenuview.h"
#include "uikit/forms/formpathview.h"
#include "uikit/forms/formrows.h"
#include "uikit/nibloadable.h"
#include "uikit/scrollviews.h"
#include "uikit/smallviews.h"
#include "uikit/tabpanelview.h"
#include "uikit/textviews.h"
#include "uikit/toast/bezeltoastwindow.h"

namespace varnolt {

// A class can be added only if one of the headers above declares it, so a new widget needs its
// include as well as its line. FlipView and CenterClipView, for example, come from scrollviews.h,
// ElidingLabel and MaskLoading from smallviews.h.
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
    registry.add<ElidingLabel>();
    registry.add<EditableTextField>();
    registry.add<BoxView>();
    registry.add<MaskLoading>();
    registry.add<HelpButtonView>();
    registry.add<HyperlinkTextField>();
    // Form rows and their controls.
    registry.add<PopUpButton>();
    registry.add<SegmentedControl>();
    registry.add<PlaceholderTextView>();
    registry.add<FormMenuView>();
    registry.add<FormTitleView>();
    registry.add<FormFieldView>();
    registry.add<FormButtonView>();
    registry.add<FormSegmentView>();
    registry.add<FormDatePickerView>();
    registry.add<FormCheckView>();
    registry.add<FormEditView>();
    registry.add<FormRadioButtonsView>();
    registry.add<FormPathView>();
    registry.add<LocalizePathView>();
    registry.add<LocalizePathsView>();
    registry.add<ToastContentView>();
    // Code, text, image and tab views.
    registry.add<CodeView>();
    registry.add<AsyncLabel>();
    registry.add<DropImageView>();
    registry.add<TabPanelCell>();
    registry.add<TabPanelView>();
}

} // namespace varnolt
