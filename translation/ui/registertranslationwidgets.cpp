/*
 * Makes the translate bar's view classes known to a widget registry; the overload without
 * arguments fills the program's own one on its first call.
 */
#include "translation/ui/registertranslationwidgets.h"

#include "platform/ui/uifileloader.h"
#include "translation/ui/localizetranslatetoolbar.h"
#include "translation/ui/translatetoolbar.h"
#include "translation/ui/translatetoolbarpop.h"
#include "translation/ui/translatetoolbartipitem.h"

namespace varnolt {

void registerTranslationUiWidgets(UiWidgetRegistry &registry)
{
    registry.add<TranslateToolBarTipItem>();
    registry.add<TranslateToolBarPopItem>();
    registry.add<TranslateToolbarPopViewController>();
    registry.add<TranslateToolbar>();
    registry.add<LocalizeTranslateToolBar>();
}

void registerTranslationUiWidgets()
{
    // A local static is initialised once even if threads race, so repeated calls add nothing.
    static const bool registered = [] {
        registerTranslationUiWidgets(uiWidgetRegistry());
        return true;
    }();
    (void)registered;
}

} // namespace varnolt
