#pragma once

#include "core/error.h"
#include "uikit/toast/bezeltoastparameters.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace varnolt {

class ToastWindow;

/// Bezel toasts: a short message in a rounded box near the bottom of the screen, outside every
/// window, that fades in, stays its time and fades out. Callable from any thread: off the main
/// thread the toast is posted to the main queue and the call returns at once, so a worker the
/// main thread waits for never waits for the main thread.
class ToastMessage {
public:
    ToastMessage() = delete;

    /// Shows a bezel; `afterHide` runs once it has faded out and closed.
    static void show(const ToastParameters &parameters, std::function<void()> afterHide = {});
    /// The error bezel (icon "icon-error" in the "error" colour) for six seconds.
    static void error(const QString &text);
    /// The warning bezel (icon "icon-warn" in the "warn" colour) for six seconds.
    static void warning(const QString &text);
    /// The same bezel about `subject`, which hideAllNotAbout() takes away.
    static void warning(const QString &text, const QString &subject);
    /// The error bezel worded for `error` (see errorText); nothing for a cancellation.
    static void show(const Error &error);

    /// What an error bezel says of `error`: its message, the catalogue's "request_fail" text,
    /// or none when nothing is to be shown.
    static std::optional<QString> errorText(const Error &error);
    static ToastParameters errorParameters(const QString &text);
    static ToastParameters warningParameters(const QString &text);

    /// Fades `window` out, closes it and runs its after-hide step; once per window. Main thread.
    static void hide(ToastWindow *window);
    /// Takes every bezel about a subject other than `subject` (all that have one, when it is
    /// empty) off the screen at once, without a fade; those about nothing in particular stay.
    /// Main thread.
    static void hideAllNotAbout(const QString &subject);
    /// Every bezel from being shown until its fade-out has completed. Main thread.
    static QList<ToastWindow *> openWindows();
};

} // namespace varnolt
