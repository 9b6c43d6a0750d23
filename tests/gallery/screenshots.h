#pragma once

#include <QString>

class QWidget;

namespace varnolt::test {

/// The folder screenshots go to: build/screenshots.
QString screenshotFolder();
/// Saves a grab of `widget` as build/screenshots/<name>.png ("<name>@2x.png" when the screen's
/// pixel ratio is 2); returns the file's path. The widget is shown and laid out first.
QString saveScreenshot(QWidget *widget, const QString &name);

} // namespace varnolt::test
