/*
 * Draws a mark stroke by stroke, as far as its percentage allows. The first show creates an
 * animation on the percentage property and starts it after a delay; each step goes through
 * setPercentage(), which clamps and repaints. Subclasses supply only the strokes, and paintEvent()
 * turns the fraction into a length to spend along them.
 */
#include "uikit/toast/animatedmarks.h"

#include <QLineF>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace varnolt {

AnimatedMark::AnimatedMark(const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_color(color), m_size(size)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

void AnimatedMark::setPercentage(qreal percentage)
{
    m_percentage = std::clamp(percentage, 0.0, 1.0);
    update();
}

void AnimatedMark::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A mark already drawn (set by its owner) stays as it is.
    if (m_animation || m_percentage >= 1)
        return;
    m_animation = new QPropertyAnimation(this, "percentage", this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(drawMs);
    // A critically damped spring: fast start, no overshoot.
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The animation is the timer's context object, so if the mark is destroyed during the delay,
    // its child animation goes too and the callback does not run.
    QTimer::singleShot(delayMs, m_animation, [animation = m_animation] { animation->start(); });
}

void AnimatedMark::paintEvent(QPaintEvent *)
{
    const QList<QPolygonF> lines = strokes();
    qreal total = 0;
    for (const QPolygonF &line : lines) {
        for (qsizetype i = 1; i < line.size(); ++i)
            total += QLineF(line[i - 1], line[i]).length();
    }
    // The path is trimmed to its first `percentage` of length, strokes in their order.
    qreal remaining = total * m_percentage;
    if (remaining <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Strokes start at (0, 0) of the square, so they are shifted in by the margin that leaves room
    // for the round caps.
    painter.translate(capMargin(m_size), capMargin(m_size));
    QPen pen(m_color, lineWidth(m_size), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    for (const QPolygonF &line : lines) {
        QPainterPath path(line.first());
        for (qsizetype i = 1; i < line.size() && remaining > 0; ++i) {
            const QLineF segment(line[i - 1], line[i]);
            if (segment.length() <= remaining) {
                path.lineTo(segment.p2());
                remaining -= segment.length();
            } else {
                // A check mark of size 40 has segments of about 25.6 and 46.6. At half, about 36.1
                // is to be drawn: the first segment whole, then 10.5 of the second, ending at
                // about 0.23 of its length.
                path.lineTo(segment.pointAt(remaining / segment.length()));
                remaining = 0;
            }
        }
        painter.drawPath(path);
        if (remaining <= 0)
            break;
    }
}

QList<QPolygonF> AnimatedCheckmark::strokes() const
{
    const qreal s = markSize();
    return {QPolygonF({QPointF(0, s * 0.5), QPointF(s / 2.5, s), QPointF(s, 0)})};
}

QList<QPolygonF> AnimatedXmark::strokes() const
{
    const qreal s = markSize();
    // Separate polygons lift the pen between the diagonals; being equally long, the first is
    // complete at a percentage of 0.5.
    return {QPolygonF({QPointF(0, 0), QPointF(s, s)}), QPolygonF({QPointF(s, 0), QPointF(0, s)})};
}

} // namespace varnolt
