/*
 * Builds the two shared toast presets, each a function-local static made on the first call and
 * returned by const reference, so a caller copies one before changing a field.
 */
#include "uikit/toast/toastconfiguration.h"

namespace varnolt {

const ToastConfiguration &ToastConfiguration::defaultConfiguration()
{
    static const ToastConfiguration configuration = [] {
        ToastConfiguration c;
        c.alertStyle.backgroundColor = ColorName::systemWhite.dynamicColor();
        return c;
    }();
    return configuration;
}

const ToastConfiguration &ToastConfiguration::loading()
{
    static const ToastConfiguration configuration = [] {
        ToastConfiguration c;
        c.displayMode = OverlayToast::DisplayMode::alert();
        c.alertType = OverlayToast::AlertType::loading();
        return c;
    }();
    return configuration;
}

} // namespace varnolt
