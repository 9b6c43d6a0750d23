/*
 * Remembers, per .strings path, what the rows were given: comments grouped by resource, entries
 * shown, and the key at each read position. remember() fills the comments, which isKnown()
 * searches across a resource and commentAtRead() looks up for one file; commentToWrite() combines
 * the two answers. The other methods store and return the entries and positions. One mutex guards
 * all three maps.
 */
#include "formats/xcode/stringscommentmemory.h"

#include "platform/fs/files.h"

namespace varnolt {

// Both App/en.lproj/Main.strings and App/de.lproj/Main.strings give App/Main.strings. A path
// outside a language folder comes back unchanged, which remember() takes as the sign to skip it.
QString StringsCommentMemory::resourceOf(const QString &path)
{
    const QString folder = fs::parent(path);
    if (!fs::lastComponent(folder).endsWith(QStringLiteral(".lproj"), Qt::CaseInsensitive))
        return path;
    return fs::join(fs::parent(folder), fs::lastComponent(path));
}

void StringsCommentMemory::remember(const QString &path, const QList<strings::Line> &lines)
{
    // Only language folders form resources; other files (temporary extractions) are not kept.
    const QString resource = resourceOf(path);
    if (resource == path)
        return;
    QHash<QString, QString> comments;
    for (const auto &line : lines) {
        // Empty comments are left out, so a key's presence alone tells isKnown() that the file had
        // a comment for it.
        if (!line.comment.isEmpty())
            comments.insert(line.key, line.comment);
    }
    std::lock_guard lock(m_mutex);
    m_comments[resource].insert(path, std::move(comments));
}

bool StringsCommentMemory::isKnown(const QString &path, const QString &key, const QString &comment) const
{
    std::lock_guard lock(m_mutex);
    const auto resource = m_comments.constFind(resourceOf(path));
    if (resource == m_comments.cend())
        return comment.isEmpty();
    for (const auto &file : *resource) {
        const auto found = file.constFind(key);
        // For an empty comment, one file with a comment for the key settles the answer as false;
        // for other text, one equal comment settles it as true.
        if (comment.isEmpty() ? found != file.cend() : (found != file.cend() && *found == comment))
            return !comment.isEmpty();
    }
    return comment.isEmpty();
}

std::optional<QString> StringsCommentMemory::commentAtRead(const QString &path, const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto resource = m_comments.constFind(resourceOf(path));
    if (resource == m_comments.cend())
        return std::nullopt;
    const auto file = resource->constFind(path);
    if (file == resource->cend())
        return std::nullopt;
    // A key without a comment gives an empty string, unlike a file never remembered, which gives
    // nothing.
    return file->value(key);
}

QString StringsCommentMemory::commentToWrite(const QString &path, const QString &key, const QString &comment,
                                             const QString &current) const
{
    // Both calls lock the mutex themselves, and it is not recursive, so it must not be held here.
    // If this file had "A" and another "B", a row with "B" writes "A", while a new "C" is written
    // as it is.
    const auto own = commentAtRead(path, key);
    if (!isKnown(path, key, comment) || (own && *own == comment))
        return comment;
    return own ? *own : current;
}

void StringsCommentMemory::rememberShown(const QString &path, QHash<QString, QString> values)
{
    std::lock_guard lock(m_mutex);
    m_shown.insert(path, std::move(values));
}

void StringsCommentMemory::rememberUnreadable(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_shown.insert(path, std::nullopt);
    // Positions from an earlier read no longer apply; remembered comments are kept.
    m_positions.remove(path);
}

std::optional<std::optional<QHash<QString, QString>>> StringsCommentMemory::shown(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_shown.constFind(path);
    if (found == m_shown.cend())
        return std::nullopt;
    return *found;
}

void StringsCommentMemory::rememberPositions(const QString &path, const QHash<int, QString> &keys, bool replace)
{
    std::lock_guard lock(m_mutex);
    auto &known = m_positions[path];
    // Merging overwrites positions given again and keeps the others: {0: a, 1: b} with {1: c}
    // becomes {0: a, 1: c}.
    if (replace)
        known = keys;
    else
        known.insert(keys);
}

std::optional<QHash<int, QString>> StringsCommentMemory::positions(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_positions.constFind(path);
    if (found == m_positions.cend())
        return std::nullopt;
    return *found;
}

} // namespace varnolt
