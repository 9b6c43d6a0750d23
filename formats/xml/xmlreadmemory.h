#pragma once

#include "formats/xml/resourcepatch.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace varnolt {

/// What the rows of each Android resource file were read with, by file path: the project's
/// reader records it, its writer asks for it to tell the user's edits from changes others made
/// to the file since. Safe to use from several threads.
class XMLReadMemory {
public:
    /// Records a read of `path` (its snapshot, and the comments it held).
    void rememberRead(const QString &path, resources::Snapshot snapshot, const resources::KnownComments &comments);
    /// Records what the rows hold of `path` after a write.
    void rememberWritten(const QString &path, resources::Snapshot snapshot);
    /// The snapshot of `path`; none when it was never read.
    std::optional<resources::Snapshot> snapshot(const QString &path) const;
    /// The comments every file of `path`'s resource (the same file name in the language folders
    /// of one res folder) held by key when read.
    resources::KnownComments knownComments(const QString &path) const;

private:
    static QString resourceOf(const QString &path);

    mutable std::mutex m_mutex;
    QHash<QString, resources::Snapshot> m_snapshots;
    // resource -> file path -> comments it held
    QHash<QString, QHash<QString, resources::KnownComments>> m_comments;
};

} // namespace varnolt
