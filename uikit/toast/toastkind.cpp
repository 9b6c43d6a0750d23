/*
 * Maps a toast kind to its symbol and colour through functions that keep no state.
 */
#include "uikit/toast/toastkind.h"

namespace varnolt {

QStringView symbolName(ToastKind kind)
{
    // Only a warning gets the triangle; success, error and info share the bell.
    return kind == ToastKind::warning ? u"exclamationmark.triangle.fill" : u"bell.badge.fill";
}

QColor toastColor(ToastKind kind)
{
    switch (kind) {
    case ToastKind::success:
        return StandardColor::green();
    case ToastKind::warning:
        return StandardColor::orange();
    case ToastKind::error:
        return StandardColor::red();
    case ToastKind::info:
        return StandardColor::blue();
    }
    // Reached only by a value outside the four enumerators, which then looks like info.
    return StandardColor::blue();
}

namespace StandardColor {
QColor green() { return QColor(0x34, 0xc7, 0x59); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor red() { return QColor(0xff, 0x3b, 0x30); }
QColor blue() { return QColor(0x00, 0x7a, 0xff); }
} // namespace StandardColor

} // namespace varnolt
