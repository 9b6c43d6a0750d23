/*
 * Wraps items into lines with one routine that either measures or places, so the height promised
 * for a width and the geometry set later come from the same arithmetic. The layout owns its items
 * from addItem until takeAt hands them back. Empty items, such as those of hidden widgets, stay in
 * the list and in the count but are passed over in every size calculation.
 */
#include "uikit/flowlayout.h"

#include <QWidget>

#include <algorithm>

namespace varnolt {

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // value() yields null for an index out of range, as Qt expects when it walks a layout.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return layOut(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        width += size.width();
        height = std::max(height, size.height());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    // Only the gaps between shown items count, and a negative spacing() is taken as 0. Three items
    // 40 wide with spacing 6 and no margins give 120 + 12 = 132.
    return QSize(width + std::max(0, shown - 1) * std::max(0, spacing()) + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    layOut(rect, true);
}

int FlowLayout::layOut(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    // First the lines (the items of each and its height), then each item centred in its line.
    struct Line {
        QList<QLayoutItem *> items;
        int height = 0;
    };
    QList<Line> lines(1);
    int x = area.x();
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // The first item of a line stays there even when it is wider than the area, so no line is
        // left empty by wrapping. QRect::right() is x + width - 1, hence the + 1: in an area 100
        // wide at 0, an item ending at exactly 100 still fits.
        if (!lines.last().items.isEmpty() && x + size.width() > area.right() + 1) {
            lines.append(Line{});
            x = area.x();
        }
        lines.last().items.append(item);
        lines.last().height = std::max(lines.last().height, size.height());
        x += size.width() + gap;
    }
    int y = area.y();
    for (const Line &line : std::as_const(lines)) {
        if (place) {
            int left = area.x();
            for (QLayoutItem *item : line.items) {
                const QSize size = item->sizeHint();
                item->setGeometry(QRect(QPoint(left, y + (line.height - size.height()) / 2), size));
                left += size.width() + gap;
            }
        }
        y += line.height + gap;
    }
    const QMargins margins = contentsMargins();
    // The loop adds a gap after the last line too, so one is taken off: two lines of 20 with gap 6
    // bring y to 52, and 46 is used. With nothing shown, the single empty line leaves just the
    // margins.
    return y - gap - area.y() + margins.top() + margins.bottom();
}

} // namespace varnolt
