#pragma once

#include <QString>

/// Extras keys of Xcode files beyond the shared ones in core/extraskeys.h.
namespace varnolt::XcodeExtrasKey {

/// file: the folders a write of the file may land in (QStringList: the project's root folder
/// and the folder holding the .xcodeproj). Xcode project scan -> Xcode writer, which refuses
/// targets outside them.
inline const QString projectRoots = QStringLiteral("projectRoots");

} // namespace varnolt::XcodeExtrasKey
