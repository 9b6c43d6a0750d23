#pragma once

namespace varnolt {

class UiWidgetRegistry;

/// Adds the classes storyboard "Main" names: the main window's controllers and panes.
void registerMainWindowWidgets(UiWidgetRegistry &registry);

} // namespace varnolt
