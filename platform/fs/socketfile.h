#pragma once

#include <QString>

namespace varnolt::fs {

/// Whether `folder` is a folder (not a link to one) that belongs to the user and that nobody else
/// may enter or list.
bool isPrivateFolder(const QString &folder);

/// What lies where a local server is about to put its socket.
enum class SocketFile {
    absent, ///< nothing
    stale,  ///< a socket of the user's that nobody listens on: left by a process that ended
    live,   ///< a socket somebody listens on, also when it is too busy to accept
    other,  ///< anything else (a file, a folder, a link, another user's socket): never removed
};
SocketFile socketFileAt(const QString &path);

/// Makes `path` free for a new socket: removes a stale socket, leaves anything else alone.
/// An empty text when the path is free; otherwise why it is not, for the user.
QString freeSocketPath(const QString &path);

} // namespace varnolt::fs
