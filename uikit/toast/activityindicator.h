#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <QWidget>

namespace varnolt {

/// The loading toast's spinner: five orange dots circling the centre of the largest square
/// that fits, each on its own timing curve, one turn every 1.5 s from the moment it is shown.
class ActivityIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int dotCount = 5;
    static constexpr int turnMs = 1500;

    explicit ActivityIndicator(QWidget *parent = nullptr);

    /// False until the spinner first comes on screen; then true for good.
    bool isAnimating() const { return m_animating; }

    struct Dot {
        QPointF centre;
        qreal diameter;
    };
    /// The five dots in widget coordinates, `t` seconds into a turn (at rest: not animating).
    QList<Dot> dots(qreal t) const;
    /// The dots as they are drawn now.
    QList<Dot> dots() const;
    /// Dot i's progress through a turn at fraction `x` of its time: the cubic curve with
    /// control points (0.5, 0.15 + i/5) and (0.25, 1).
    static qreal curve(int i, qreal x);

    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_animating = false;
    QElapsedTimer m_clock;
    QTimer m_frames;
};

} // namespace varnolt
