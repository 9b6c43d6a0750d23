#pragma once

#include "core/extraskeys.h"

#include <QString>

/// Extras keys of Xcode files beyond the shared ones in core/extraskeys.h.
namespace varnolt::XcodeExtrasKey {

/// file: the folders a write may land in; the shared key (core/extraskeys.h).
inline const QString &projectRoots = ExtrasKey::projectRoots;

} // namespace varnolt::XcodeExtrasKey
