/*
 * Remembers by path what each file was last read or written with, under one mutex so that threads
 * can share it. Comments are also grouped by resource, so asking about one language's file brings
 * those of its siblings.
 */
#include "formats/xml/xmlreadmemory.h"

#include "platform/fs/files.h"

namespace varnolt {

QString XMLReadMemory::resourceOf(const QString &path)
{
    // Drops the language folder: res/values/strings.xml and res/values-de/strings.xml both give
    // res/strings.xml, which serves only as a key.
    return fs::join(fs::parent(fs::parent(path)), fs::lastComponent(path));
}

void XMLReadMemory::rememberRead(const QString &path, resources::Snapshot snapshot,
                                 const resources::KnownComments &comments)
{
    std::lock_guard lock(m_mutex);
    m_snapshots.insert(path, std::move(snapshot));
    m_comments[resourceOf(path)].insert(path, comments);
}

void XMLReadMemory::rememberWritten(const QString &path, resources::Snapshot snapshot)
{
    std::lock_guard lock(m_mutex);
    // The comments stay those of the last read.
    m_snapshots.insert(path, std::move(snapshot));
}

std::optional<resources::Snapshot> XMLReadMemory::snapshot(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_snapshots.constFind(path);
    if (it == m_snapshots.cend())
        return std::nullopt;
    return *it;
}

resources::KnownComments XMLReadMemory::knownComments(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    resources::KnownComments known;
    const auto files = m_comments.value(resourceOf(path));
    for (const auto &comments : files) {
        // Sets under the same key are merged across files, not replaced.
        for (auto it = comments.cbegin(); it != comments.cend(); ++it)
            known[it.key()].unite(it.value());
    }
    return known;
}

} // namespace varnolt
