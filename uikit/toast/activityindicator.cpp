/*
 * Draws a ring of dots whose places and sizes follow from elapsed time alone. The first show
 * starts the clock and each show starts the frame timer, whose ticks request repaints;
 * paintEvent() then asks dots() for the current state. No position is carried from frame to frame,
 * so a late frame skips ahead without slowing the turn.
 */
#include "uikit/toast/activityindicator.h"

#include "uikit/toast/toastkind.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace varnolt {

ActivityIndicator::ActivityIndicator(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The clock starts once, so a spinner hidden and shown again continues from the time elapsed
    // since its first show.
    if (!m_animating) {
        m_animating = true;
        m_clock.start();
    }
    m_frames.start();
}

qreal ActivityIndicator::curve(int i, qreal x)
{
    // A cubic Bézier from (0,0) to (1,1): solve for the parameter whose x is `x` by bisection
    // (x(u) rises monotonically since both control x values lie in 0 … 1), then read its y.
    const qreal x1 = 0.5, y1 = 0.15 + i / 5.0, x2 = 0.25, y2 = 1.0;
    // One coordinate of the curve, with end values 0 and 1 left implicit; a and b are the two
    // control values.
    auto bezier = [](qreal a, qreal b, qreal u) {
        const qreal v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    x = std::clamp(x, 0.0, 1.0);
    qreal lo = 0, hi = 1;
    for (int step = 0; step < 40; ++step) {
        const qreal mid = (lo + hi) / 2;
        (bezier(x1, x2, mid) < x ? lo : hi) = mid;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

QList<ActivityIndicator::Dot> ActivityIndicator::dots(qreal t) const
{
    const qreal side = std::min(width(), height());
    // QRectF gives the exact middle, 15 for a side of 30, where the integer QRect::center() would
    // give 14.
    const QPointF centre = QRectF(rect()).center();
    QList<Dot> result;
    for (int i = 0; i < dotCount; ++i) {
        qreal progress = 0;
        qreal scale = 1 - i / 5.0;
        if (m_animating) {
            const qreal x = std::fmod(t, turnMs / 1000.0) / (turnMs / 1000.0);
            progress = curve(i, x);
            // Sizes cross over during a turn: dot 0 shrinks from 1 to 0.2 while dot 4 grows from
            // 0.2 to 1.
            scale += (i / 5.0 + 0.2 - scale) * progress;
        }
        // Up from the centre by side/2 - side/10, then turned about the centre.
        const qreal radius = side / 2 - side / 10;
        const qreal angle = 2 * M_PI * progress;
        const QPointF position = centre + QPointF(radius * std::sin(angle), -radius * std::cos(angle));
        result.append({position, side / 5 * scale});
    }
    return result;
}

QList<ActivityIndicator::Dot> ActivityIndicator::dots() const
{
    return dots(m_animating ? m_clock.elapsed() / 1000.0 : 0);
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(StandardColor::orange());
    for (const Dot &dot : dots())
        painter.drawEllipse(dot.centre, dot.diameter / 2, dot.diameter / 2);
}

} // namespace varnolt
