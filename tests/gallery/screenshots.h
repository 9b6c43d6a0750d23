#pragma once

#include <QString>

class QImage;
class QRect;
class QWidget;

namespace varnolt::test {

/// The folder screenshots go to: build/screenshots.
QString screenshotFolder();
/// Saves a grab of `widget` as build/screenshots/<name>.png ("<name>@2x.png" when the screen's
/// pixel ratio is 2); returns the file's path. The widget is shown and laid out first.
QString saveScreenshot(QWidget *widget, const QString &name);
/// How many pixels of `rect` in `image` differ clearly from the colour most of them have: what is
/// drawn there (text, an icon) over the background.
int inkPixels(const QImage &image, const QRect &rect);
/// The same for `child`'s area in a grab of its ancestor `grabbed` (scaled by the grab's ratio).
int inkPixels(const QImage &image, const QWidget *grabbed, const QWidget *child);

} // namespace varnolt::test
