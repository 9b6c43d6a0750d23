#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The save of one project file by whatever format plans its bytes: what every writer does to
/// respect changes made on disk by others while the file is open.
namespace varnolt::filesave {

/// The file's bytes as a save finds them; none when no file is there.
using Current = std::optional<QByteArray>;

/// Makes the new bytes over `current`: none when the file stays as it is. Called again, on
/// the file's new bytes, when it changed before the replace; the last call is the one written.
using Plan = std::function<Result<std::optional<QByteArray>>(const Current &current)>;

/// Reads the file at `path` (links followed, kept inside `roots`), has `plan` make its bytes
/// and replaces the file only while it still holds what the plan was made over (with no file,
/// only while none is there). When someone else changed it meanwhile, the plan is made again
/// on what it holds now. A file that `existed` when it was read and is gone stops the save with
/// `FileGoneError`: it is not made again from the rows without the user choosing so. A file
/// that is there although none was read (`existed` false) stops it with `FileNotReadError`:
/// nothing is written over bytes this session never read.
/// `failure` words a read or write failure as the format's own error. `known` are the bytes the
/// file is expected to hold (what it was read or last written with): while it holds exactly
/// those, the plan gets them instead of a second copy of a large file.
Result<void> save(const QString &path, const QStringList &roots, bool existed, const Plan &plan,
                  const std::function<Error(const QString &reason)> &failure,
                  const std::optional<QByteArray> &known = std::nullopt);

} // namespace varnolt::filesave
