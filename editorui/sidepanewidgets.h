#pragma once

namespace varnolt {

class UiWidgetRegistry;

/// Adds the side panes' Designer classes (the parameter view, the add-key form).
void registerSidePaneWidgets(UiWidgetRegistry &registry);

} // namespace varnolt
