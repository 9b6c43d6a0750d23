/*
 * A single transition value drives the toast: 0 is off screen, 1 is at rest, and one animation
 * runs it up to enter and down to leave. Owner changes arrive through isPresentingChanged, which
 * starts either run. The timer and taps don't touch the view but write false to the binding and
 * rely on the owner to announce it back. Each animation step goes through setTransition, which
 * moves the view, updates its effect and reports the new rectangle. The end of a leaving run
 * destroys the view and calls the completion, unless the modifier was retired.
 */
#include "uikit/toast/overlaytoastmodifier.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace varnolt {

/// Fades and scales a widget about its centre, children included.
class ToastTransitionEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void set(qreal opacity, qreal scale)
    {
        m_opacity = opacity;
        m_scale = scale;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        // At rest the widget is painted directly, with no detour through a pixmap.
        if (m_opacity >= 1 && m_scale == 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        // The device-independent size keeps the centre in logical coordinates when the pixmap has
        // more pixels than that on a high-density screen.
        const QPointF centre = QRectF(offset, pixmap.deviceIndependentSize()).center();
        painter->save();
        painter->setOpacity(m_opacity);
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_scale = 1;
};

namespace {
using Mode = OverlayToast::DisplayMode::Kind;
}

OverlayToastModifier::OverlayToastModifier(Binding isPresenting, double duration, bool tapToDismiss, qreal offsetY,
                                           std::function<OverlayToast()> alert, std::function<void()> onTap,
                                           std::function<void()> completion, QWidget *container)
    : QObject(container), m_isPresenting(std::move(isPresenting)), m_duration(duration), m_tapToDismiss(tapToDismiss),
      m_offsetY(offsetY), m_alert(std::move(alert)), m_onTap(std::move(onTap)), m_completion(std::move(completion)),
      m_container(container)
{
    m_workItem.setSingleShot(true);
    connect(&m_workItem, &QTimer::timeout, this, [this] {
        // The close runs inside its own transaction; the owner's change hides the toast.
        m_isPresenting.set(false);
    });
}

OverlayToastModifier::~OverlayToastModifier()
{
    m_retired = true;
}

void OverlayToastModifier::retire()
{
    // Stopping an animation before its end emits no finished signal, so a toast caught while
    // leaving does not reach finishRemoval and its completion stays uncalled.
    m_retired = true;
    m_workItem.stop();
    if (m_animation)
        m_animation->stop();
}

void OverlayToastModifier::contentAppeared()
{
    if (!m_retired && m_alert().displayMode.kind == Mode::hud)
        armAutoDismiss();
}

void OverlayToastModifier::isPresentingChanged(bool presenting)
{
    if (m_retired)
        return;
    if (presenting) {
        // A toast that is still leaving is turned round rather than built anew; one already in
        // place is left alone.
        if (!m_view || m_leaving)
            insert();
        armAutoDismiss();
    } else if (m_view && !m_leaving) {
        remove();
    }
}

void OverlayToastModifier::armAutoDismiss()
{
    // A pending close keeps its deadline: a repeated true two seconds into a three-second wait
    // does not extend it.
    if (m_retired || m_workItem.isActive())
        return;
    const OverlayToast toast = m_alert();
    if (toast.type.kind == OverlayToast::AlertType::Kind::loading) {
        // A spinner stays until its owner hides it.
        m_duration = 0;
        // Both changes last for the modifier's life, since nothing here restores the constructor's
        // values.
        m_tapToDismiss = false;
    }
    if (toast.dismissMode == OverlayToast::DismissMode::button)
        return;
    // Written as a negation so that NaN is turned away along with zero and negative durations.
    if (!(m_duration > 0))
        return;
    // Seconds become milliseconds, 3 giving 3000; the cap keeps huge values within the range of
    // int.
    m_workItem.start(static_cast<int>(std::min(m_duration * 1000.0, 2.0e9)));
}

void OverlayToastModifier::handleTap()
{
    if (m_retired || !m_tapToDismiss)
        return;
    if (m_onTap)
        m_onTap();
    // Stopped before the binding is written, so the timer cannot close the toast a second time.
    m_workItem.stop();
    m_isPresenting.set(false);
}

bool OverlayToastModifier::isSettled() const
{
    return m_view && !m_leaving && m_animation && m_animation->state() == QAbstractAnimation::Stopped;
}

QRect OverlayToastModifier::restingGeometry() const
{
    if (!m_view || !m_container)
        return {};
    const QSize host = m_container->size();
    const QSize size = m_view->size();
    const int margin = OverlayToastView::shadowMargin;
    const int dy = qRound(m_offsetY);
    const int x = (host.width() - size.width()) / 2;
    switch (m_view->toast().displayMode.kind) {
    case Mode::hud:
        // The view is larger than its card by the shadow margin, so an offset of 10 puts the view
        // at 2 and the card's top edge at 10.
        return {QPoint(x, dy - margin), size};
    case Mode::alert:
        return {QPoint(x, (host.height() - size.height()) / 2 + dy), size};
    // With a host 600 high, a view 80 high and no offset, y is 600 - 16 - 80 + 8 = 512; the view
    // ends at 592 and the card at 584.
    case Mode::banner:
        // Default padding below the card, then the offset.
        return {QPoint(x, host.height() - OverlayToastView::padding - size.height() + margin + dy), size};
    }
    return {};
}

void OverlayToastModifier::insert()
{
    if (!m_container)
        return;
    if (!m_view) {
        m_view = new OverlayToastView(m_alert(), m_container);
        m_view->setAvailableSize(m_container->size());
        m_effect = new ToastTransitionEffect(m_view);
        // The view takes ownership of the effect, which is why finishRemoval only clears the
        // pointer.
        m_view->setGraphicsEffect(m_effect);
        connect(m_view, &OverlayToastView::tapped, this, &OverlayToastModifier::handleTap);
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setTransition(value.toReal()); });
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            if (m_leaving)
                finishRemoval();
        });
        // Puts the view at its starting position before it is first shown, so it does not flash
        // elsewhere.
        setTransition(0);
        m_view->show();
        m_view->raise();
    }
    const bool banner = m_view->toast().displayMode.isBanner();
    // Read before stop(), because an interrupted run continues from its current value: a toast 0.4
    // of the way in starts there instead of jumping to 0.
    const qreal from = m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toReal() : 0.0;
    m_animation->stop();
    m_leaving = false;
    m_animation->setStartValue(from);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(banner ? bannerSpringMs : springMs);
    // The banner's spring is a little under-damped and overshoots; the others settle smoothly.
    m_animation->setEasingCurve(banner ? QEasingCurve(QEasingCurve::OutBack) : QEasingCurve(QEasingCurve::OutCubic));
    m_animation->start();
}

void OverlayToastModifier::remove()
{
    const bool banner = m_view->toast().displayMode.isBanner();
    const qreal from = m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toReal() : 1.0;
    m_animation->stop();
    // Set before the animation starts, since setTransition picks the slide's edge by it and the
    // finished handler removes the view by it.
    m_leaving = true;
    m_animation->setStartValue(from);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(banner ? bannerSpringMs : springMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->start();
}

void OverlayToastModifier::finishRemoval()
{
    m_leaving = false;
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    // Cleared before the signal and the completion, so both find no toast on screen; the
    // completion comes last because it may retire this modifier.
    m_view = nullptr;
    m_effect = nullptr;
    emit toastGeometryChanged({});
    if (!m_retired && m_completion)
        m_completion();
}

void OverlayToastModifier::setTransition(qreal value)
{
    if (!m_view || !m_container)
        return;
    const QRect rest = restingGeometry();
    QPoint position = rest.topLeft();
    qreal opacity = value;
    qreal scale = 1;
    const OverlayToast::DisplayMode mode = m_view->toast().displayMode;
    switch (mode.kind) {
    case Mode::hud: // moves in from the top edge, fading
        // For a height of 80 and a resting top of 10, y runs from -80 through -35 at 0.5 to 10.
        position.ry() = qRound(-rest.height() + (rest.top() + rest.height()) * value);
        break;
    case Mode::alert: // grows from 0.8 about its centre, fading
        scale = 0.8 + 0.2 * value;
        break;
    case Mode::banner:
        if (mode.animation == OverlayToast::BannerAnimation::pop) {
            // Pops in from the bottom edge without fading.
            opacity = 1;
            const int bottom = m_container->height();
            // With the bottom at 600 and the resting top at 512, an overshoot to 1.05 gives 508,
            // slightly above rest, before it settles back.
            position.ry() = qRound(bottom + (rest.top() - bottom) * value);
        } else {
            // Slides in from the leading edge and out to the trailing one, fading.
            const int width = m_container->width();
            // The x at value 0. Leaving runs the value from 1 down to 0, so the right-hand edge as
            // start makes the banner move on in the same direction.
            const int start = m_leaving ? width : -rest.width();
            position.rx() = qRound(start + (rest.left() - start) * value);
        }
        break;
    }
    // The banner's easing passes 1, which may carry the position beyond rest but must not reach
    // the opacity.
    m_effect->set(std::clamp(opacity, 0.0, 1.0), scale);
    m_view->move(position);
    emit toastGeometryChanged(m_view->geometry());
}

} // namespace varnolt
