/*
 * Grabs widgets into PNG files and measures how much is drawn in a part of an image. The ink count
 * first finds the most frequent colour in the area, then counts the pixels far enough from it. The
 * overload for a child widget only converts the child's area to image pixels and hands it on.
 */
#include "screenshots.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace varnolt::test {

QString screenshotFolder()
{
    return QStringLiteral(VARNOLT_SCREENSHOTS);
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    const QPixmap pixmap = widget->grab();
    const qreal ratio = pixmap.devicePixelRatio();
    // The ratio is rounded for the name, so 1.5 also gives "@2x", while a ratio of 1 adds nothing.
    const QString suffix = ratio > 1 ? QStringLiteral("@%1x").arg(qRound(ratio)) : QString();
    QDir().mkpath(screenshotFolder());
    const QString path = screenshotFolder() + u'/' + name + suffix + QStringLiteral(".png");
    pixmap.save(path);
    return path;
}

int inkPixels(const QImage &image, const QRect &rect)
{
    // Clipping keeps pixel() within the image; an area wholly outside is empty, skips both loops
    // and gives 0.
    const QRect area = rect.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int distance = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                                 + std::abs(qBlue(p) - qBlue(background)) + std::abs(qAlpha(p) - qAlpha(background));
            // The distance adds up four channels: on opaque white, grey 200 gives 3 * 55 = 165 and
            // counts, grey 220 gives 105 and does not.
            ink += distance > 120;
        }
    }
    return ink;
}

int inkPixels(const QImage &image, const QWidget *grabbed, const QWidget *child)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect local(child->mapTo(grabbed, QPoint(0, 0)), child->size());
    // Widget coordinates are logical, image ones are device pixels: at ratio 2, a child at (10, 5)
    // is looked up at (20, 10).
    const QRect scaled(qRound(local.x() * ratio), qRound(local.y() * ratio), qRound(local.width() * ratio),
                       qRound(local.height() * ratio));
    return inkPixels(image, scaled);
}

} // namespace varnolt::test
