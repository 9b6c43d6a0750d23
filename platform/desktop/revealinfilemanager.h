#pragma once

#include <QString>

#include <functional>

namespace varnolt {

/// Shows `path` selected in the desktop's file manager: the freedesktop FileManager1 service over
/// D-Bus when one answers, else the folder that holds it opened through the desktop's handler.
void revealInFileManager(const QString &path);

/// Replaces how paths are revealed (tests record them); an empty function restores the desktop's.
void setRevealInFileManagerHandler(std::function<void(const QString &path)> handler);

} // namespace varnolt
