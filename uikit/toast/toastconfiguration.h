#pragma once

#include "uikit/toast/overlaytoast.h"

namespace varnolt {

/// Everything the overlay toast shows, and how long it stays.
struct ToastConfiguration {
    QString title;
    std::optional<QString> subTitle;
    OverlayToast::DisplayMode displayMode = OverlayToast::DisplayMode::hud();
    OverlayToast::DismissMode dismissMode = OverlayToast::DismissMode::automatic;
    OverlayToast::AlertType alertType = OverlayToast::AlertType::regular();
    OverlayToast::AlertStyle alertStyle;
    /// How far below the top of its room the toast sits, in points.
    qreal offsetY = 15;
    /// Seconds before the toast closes by itself.
    double duration = 1;

    /// An empty HUD on the "system-white" colour, 15 points down, for one second.
    static const ToastConfiguration &defaultConfiguration();
    /// The loading box: a spinner in an alert box with no colours or fonts; time does not close it.
    static const ToastConfiguration &loading();

    friend bool operator==(const ToastConfiguration &, const ToastConfiguration &) = default;
};

} // namespace varnolt
