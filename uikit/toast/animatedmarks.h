#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPropertyAnimation;

namespace varnolt {

/// A stroked mark that draws itself on when it comes on screen: its drawn fraction
/// (`percentage`) goes from 0 to 1 after a short delay.
class AnimatedMark : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal percentage READ percentage WRITE setPercentage)

public:
    /// The delay before the mark starts drawing, and the length of the drawing.
    static constexpr int delayMs = 250;
    static constexpr int drawMs = 667; // a 0.5 s spring played at 0.75 speed

    QColor color() const { return m_color; }
    int markSize() const { return m_size; }
    /// The drawn fraction of the path, 0 to 1.
    qreal percentage() const { return m_percentage; }
    void setPercentage(qreal percentage);
    /// The stroke width: size / 8 in whole points.
    static int lineWidth(int size) { return size / 8; }
    /// The strokes in a square of side `size`, origin top left.
    virtual QList<QPolygonF> strokes() const = 0;

    /// Room around the s × s square for the round caps, which reach past it by half a line.
    static int capMargin(int size) { return lineWidth(size) / 2 + 1; }
    /// The widget is the square plus the cap margin on every side, centred on the square.
    QSize sizeHint() const override { return QSize(m_size, m_size) + QSize(2, 2) * capMargin(m_size); }

protected:
    AnimatedMark(const QColor &color, int size, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QColor m_color;
    int m_size;
    qreal m_percentage = 0;
    QPropertyAnimation *m_animation = nullptr;
};

/// A check mark: (0, s/2) to (s/2.5, s) to (s, 0).
class AnimatedCheckmark : public AnimatedMark {
    Q_OBJECT

public:
    AnimatedCheckmark(const QColor &color, int size, QWidget *parent = nullptr) : AnimatedMark(color, size, parent) {}
    QList<QPolygonF> strokes() const override;
};

/// A cross: two separate strokes corner to corner.
class AnimatedXmark : public AnimatedMark {
    Q_OBJECT

public:
    AnimatedXmark(const QColor &color, int size, QWidget *parent = nullptr) : AnimatedMark(color, size, parent) {}
    QList<QPolygonF> strokes() const override;
};

} // namespace varnolt
