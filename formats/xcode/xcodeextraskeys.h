#pragma once

#include "core/extraskeys.h"

#include <QString>

/// Extras keys of Xcode files beyond the shared ones in core/extraskeys.h.
namespace varnolt::XcodeExtrasKey {

/// file: the folders a write may land in; the shared key (core/extraskeys.h).
inline const QString &projectRoots = ExtrasKey::projectRoots;
/// file: the folders (deepest first) that adding the file's language made for it, which
/// removing the language takes away again when they are empty. Xcode writer -> Xcode writer.
inline const QString foldersMade = QStringLiteral("foldersMade");

} // namespace varnolt::XcodeExtrasKey
