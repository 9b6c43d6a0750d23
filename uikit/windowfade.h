#pragma once

#include <QEasingCurve>

#include <functional>

class QWidget;

namespace varnolt {

/// What a fade-out does to the window when it ends.
enum class CloseAction {
    orderOut,     ///< hide
    close,        ///< close without asking the window (hidden; deleted when it deletes on close)
    performClose, ///< close() as the user's close button does: the window may refuse
};

/// The timing curve of the fades (ease in and out), made once and shared.
const QEasingCurve &defaultTimingFunction();

/// Animates `window`'s opacity to `alpha`; the animation belongs to the window, so it ends with
/// it. `finished` runs when the animation completes.
void animateAlpha(QWidget *window, const QEasingCurve &timing, int durationMs, qreal alpha,
                  std::function<void()> finished = {});

/// Shows `window` transparent, raises and activates it and fades it in over 0.25 seconds.
void fadeIn(QWidget *window);
/// Fades `window` out over 0.25 seconds, then hides it at its old opacity.
void fadeOut(QWidget *window);
/// Fades `window` out, then performs `closeAction`, puts its opacity back when `restoresAlpha`
/// and runs `completion`. All three are skipped when the window is destroyed first.
void fadeOut(QWidget *window, int durationMs, const QEasingCurve &timing, CloseAction closeAction,
             bool restoresAlpha, std::function<void()> completion = {});

} // namespace varnolt
