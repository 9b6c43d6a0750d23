#include "screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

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
    const QString suffix = ratio > 1 ? QStringLiteral("@%1x").arg(qRound(ratio)) : QString();
    QDir().mkpath(screenshotFolder());
    const QString path = screenshotFolder() + u'/' + name + suffix + QStringLiteral(".png");
    pixmap.save(path);
    return path;
}

} // namespace varnolt::test
