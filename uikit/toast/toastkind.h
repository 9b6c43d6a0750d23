#pragma once

#include <QColor>
#include <QStringView>

#include <cstdint>

namespace varnolt {

/// The kind of a window's feedback toast, in its stored order.
enum class ToastKind : std::uint8_t { success, warning, error, info };

/// The symbol image a toast of `kind` shows.
QStringView symbolName(ToastKind kind);
/// The colour of `kind`'s symbol: the platform's standard green, orange, red and blue.
QColor toastColor(ToastKind kind);

/// The platform's standard colours the overlay toasts use.
namespace StandardColor {
QColor green();
QColor orange();
QColor red();
QColor blue();
} // namespace StandardColor

} // namespace varnolt
