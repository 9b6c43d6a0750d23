#include "uikit/toast/bezeltoastparameters.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPalette>
#include <QScreen>
#include <QTextLayout>

#include <cmath>

namespace varnolt {

namespace {

constexpr int bezelSide = 200;
constexpr int textPadding = 30;
// What the content view puts above and below its text: top margin, icon, spacing, bottom margin.
constexpr int chromeHeight = 34 + 72 + 12 + 20;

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

QSize bezelSize(const ToastSize &size, int widthLimit)
{
    if (!size.isAuto())
        return QSize(bezelSide, bezelSide);
    const qreal textWidth = QFontMetricsF(size.font()).horizontalAdvance(size.text());
    const int width = std::max(bezelSide, int(std::ceil(textWidth)) + textPadding);
    if (width <= widthLimit)
        return QSize(width, bezelSide);
    const int limited = std::max(bezelSide, widthLimit);
    const qsizetype lines = bezelTextLines(size.text(), size.font(), bezelTextWidth(limited)).size();
    const int textHeight = int(std::ceil(QFontMetricsF(size.font()).lineSpacing() * double(lines)));
    return QSize(limited, std::max(bezelSide, chromeHeight + textHeight));
}

int bezelTextWidth(int bezelWidth)
{
    return std::max(1, bezelWidth - textPadding);
}

namespace {

// The lines of a text without spaces that is wider than `width` (a path, a sentence of CJK),
// broken where the text layout allows: after a "/" or "-", else anywhere.
QStringList wordLines(const QString &word, const QFont &font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(word, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(word.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

} // namespace

QStringList bezelTextLines(const QString &text, const QFont &font, int width)
{
    // Lines break at spaces only, so that a name ("sr-Latn.lproj", "values-ber") stays whole
    // on its line; only a word wider than a line is broken inside.
    const QFontMetricsF metrics(font);
    QStringList lines;
    // A line break of the text's own stays one.
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (metrics.horizontalAdvance(longer) <= width) {
                line = longer;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            line = word;
            if (metrics.horizontalAdvance(word) > width) {
                QStringList pieces = wordLines(word, font, width);
                line = pieces.takeLast();
                lines.append(pieces);
            }
        }
        lines.append(line);
    }
    return lines;
}

QScreen *bezelScreen()
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

QRect bezelFrame(const ToastParameters &parameters, const QScreen *screen, int widthLimit)
{
    const QSize size = bezelSize(parameters.size, widthLimit);
    if (!screen)
        return QRect(QPoint(48, 48), size);
    return frameOver(screen->geometry(), size);
}

QRect bezelFrame(const ToastParameters &parameters, const QRect &windowFrame)
{
    return frameOver(windowFrame, bezelSize(parameters.size, windowFrame.width()));
}

} // namespace varnolt
