#pragma once

namespace varnolt {

class UiWidgetRegistry;

/// Adds the application shell's controller classes, which storyboard "Main" names.
void registerAppWidgets(UiWidgetRegistry &registry);

} // namespace varnolt
