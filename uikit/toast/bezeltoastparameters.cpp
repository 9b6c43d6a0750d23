#include "uikit/toast/bezeltoastparameters.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <QScreen>

#include <cmath>

namespace varnolt {

namespace {

constexpr int bezelSide = 200;
constexpr int textPadding = 30;

QRect frameOver(const QRect &area, const QSize &size)
{
    const int x = area.x() + area.width() / 2 - size.width() / 2;
    // Qt's y grows downwards: the bottom margin is measured up from the area's bottom edge.
    const int y = area.y() + area.height() - ToastDefaults::bottomMargin - size.height();
    return QRect(QPoint(x, y), size);
}

} // namespace

namespace ToastDefaults {

QColor backgroundTint()
{
    return QColor(0, 0, 0, 255);
}

const QFont &messageFont()
{
    static const QFont font = [] {
        QFont base = QApplication::font();
        base.setPixelSize(messageFontSize);
        return base;
    }();
    return font;
}

QColor messageColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

} // namespace ToastDefaults

QSize bezelSize(const ToastSize &size)
{
    if (!size.isAuto())
        return QSize(bezelSide, bezelSide);
    const qreal textWidth = QFontMetricsF(size.font()).horizontalAdvance(size.text());
    return QSize(std::max(bezelSide, int(std::ceil(textWidth)) + textPadding), bezelSide);
}

QScreen *bezelScreen()
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

QRect bezelFrame(const ToastParameters &parameters, const QScreen *screen)
{
    const QSize size = bezelSize(parameters.size);
    if (!screen)
        return QRect(QPoint(48, 48), size);
    return frameOver(screen->geometry(), size);
}

QRect bezelFrame(const ToastParameters &parameters, const QRect &windowFrame)
{
    return frameOver(windowFrame, bezelSize(parameters.size));
}

} // namespace varnolt
