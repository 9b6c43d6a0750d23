#pragma once

#include "uikit/toast/overlaytoast.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QVariantAnimation;

namespace varnolt {

class ToastTransitionEffect;

/// Runs one overlay toast's life inside a container widget: shows it while `isPresenting` is
/// true, animates it in and out with its display mode's transition, places it, closes it after
/// `duration` seconds or on a tap, and calls `completion` once it has left the screen.
class OverlayToastModifier : public QObject {
    Q_OBJECT

public:
    /// A two-way Boolean: reading gives the owner's value, writing sets it.
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    /// `alert` is asked for the toast whenever it is needed, so it always reflects its source.
    OverlayToastModifier(Binding isPresenting, double duration, bool tapToDismiss, qreal offsetY,
                         std::function<OverlayToast()> alert, std::function<void()> onTap,
                         std::function<void()> completion, QWidget *container);
    ~OverlayToastModifier() override;

    /// The owner calls this whenever the bound value is set (repeats included).
    void isPresentingChanged(bool presenting);
    /// The presenting content came on screen: a HUD starts its timer then.
    void contentAppeared();
    /// Starts the automatic close when one may run and none is pending.
    void armAutoDismiss();
    /// A tap on the toast: closes it when tapping is allowed, after `onTap`.
    void handleTap();
    /// Stops the timer and any animation for good; nothing is called afterwards.
    void retire();

    double duration() const { return m_duration; }
    bool tapToDismiss() const { return m_tapToDismiss; }
    bool hasPendingClose() const { return m_workItem.isActive(); }
    /// The toast on screen (also while it animates out), or null.
    OverlayToastView *toastView() const { return m_view; }
    /// True while the toast is on screen and no transition runs.
    bool isSettled() const;
    /// The toast's rectangle in the container, at rest.
    QRect restingGeometry() const;

    /// Animation lengths of the transitions: the springs' response times.
    static constexpr int springMs = 500;
    static constexpr int bannerSpringMs = 350;

signals:
    /// The toast's rectangle in the container changed (it moved, appeared or went).
    void toastGeometryChanged(const QRect &rect);

private:
    void insert();
    void remove();
    void setTransition(qreal value);
    void finishRemoval();

    Binding m_isPresenting;
    double m_duration;
    bool m_tapToDismiss;
    qreal m_offsetY;
    std::function<OverlayToast()> m_alert;
    std::function<void()> m_onTap;
    std::function<void()> m_completion;
    QPointer<QWidget> m_container;
    QTimer m_workItem; // the pending automatic close
    QPointer<OverlayToastView> m_view;
    ToastTransitionEffect *m_effect = nullptr;
    QVariantAnimation *m_animation = nullptr;
    bool m_leaving = false;
    bool m_retired = false;
};

} // namespace varnolt
