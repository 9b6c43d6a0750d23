#pragma once

namespace varnolt {

class UiWidgetRegistry;

/// Adds the translate bar's view classes to `registry`.
void registerTranslationUiWidgets(UiWidgetRegistry &registry);
/// Adds them to the program's registry, once; every view of the bar calls it before it loads
/// its file, so the bar can be made before anything else registered it.
void registerTranslationUiWidgets();

} // namespace varnolt
