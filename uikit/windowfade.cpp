/*
 * Fades a window by animating its opacity, with both directions going through animateAlpha(). A
 * fade-out passes it a closure that performs the close action, restores the opacity and then runs
 * the completion, in that order.
 */
#include "uikit/windowfade.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace varnolt {

namespace {

constexpr int defaultDurationMs = 250;

} // namespace

const QEasingCurve &defaultTimingFunction()
{
    static const QEasingCurve curve = [] {
        QEasingCurve easing(QEasingCurve::BezierSpline);
        // The curve starts at (0, 0) implicitly, and its last point must be (1, 1) to finish at
        // the end value.
        easing.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        return easing;
    }();
    return curve;
}

void animateAlpha(QWidget *window, const QEasingCurve &timing, int durationMs, qreal alpha,
                  std::function<void()> finished)
{
    auto *animation = new QPropertyAnimation(window, "windowOpacity", window);
    animation->setDuration(durationMs);
    animation->setEasingCurve(timing);
    // No start value is set, so the fade begins at the window's current opacity.
    animation->setEndValue(alpha);
    if (finished)
        QObject::connect(animation, &QPropertyAnimation::finished, window, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void fadeIn(QWidget *window)
{
    // Set before show(), or the window would flash at its old opacity.
    window->setWindowOpacity(0);
    window->show();
    window->raise();
    window->activateWindow();
    animateAlpha(window, defaultTimingFunction(), defaultDurationMs, 1.0);
}

void fadeOut(QWidget *window)
{
    fadeOut(window, defaultDurationMs, defaultTimingFunction(), CloseAction::orderOut, true);
}

void fadeOut(QWidget *window, int durationMs, const QEasingCurve &timing, CloseAction closeAction,
             bool restoresAlpha, std::function<void()> completion)
{
    // Read before the animation lowers it: a window at 0.8 returns to 0.8.
    const qreal alpha = window->windowOpacity();
    // The animation is the window's child and the slot's context is the window, so a window
    // destroyed mid-fade takes the whole ending with it.
    QPointer<QWidget> guard(window);
    animateAlpha(window, timing, durationMs, 0.0, [guard, closeAction, restoresAlpha, alpha, completion = std::move(completion)] {
        if (!guard)
            return;
        switch (closeAction) {
        case CloseAction::orderOut:
            guard->hide();
            break;
        case CloseAction::close:
            guard->hide();
            // hide() does not trigger delete-on-close, so deletion is requested here; being
            // deferred, it leaves the window alive for the steps below.
            if (guard->testAttribute(Qt::WA_DeleteOnClose))
                guard->deleteLater();
            break;
        case CloseAction::performClose:
            guard->close();
            break;
        }
        // Checked again because close() can run handlers that destroy the window.
        if (guard && restoresAlpha)
            guard->setWindowOpacity(alpha);
        if (completion)
            completion();
    });
}

} // namespace varnolt
