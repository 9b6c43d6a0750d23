#pragma once

#include "formats/xcode/stringsfile.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace varnolt {

/// The comments .strings files held when they were last read, by resource (the folder holding
/// the language folders, and the file name). A row carries one comment for all its languages,
/// taken from one file; the writer asks here whether a line's comment is one some file of the
/// resource held (taken over, not to be written into other files) or a text the user typed.
/// Shared by a project's reader and writer; safe to use from several threads.
class StringsCommentMemory {
public:
    /// Replaces what is remembered of `path` with the comments of `lines`.
    void remember(const QString &path, const QList<strings::Line> &lines);
    /// True when some file of `path`'s resource held `comment` for `key` when it was read; for
    /// an empty comment, when none of them held a comment for `key`.
    bool isKnown(const QString &path, const QString &key, const QString &comment) const;
    /// The comment `path` held for `key` when it was last read ("" for none); nothing when the
    /// file was not read.
    std::optional<QString> commentAtRead(const QString &path, const QString &key) const;
    /// The comment an existing entry of `path` should have when a row hands it `comment`: the
    /// row's when the user typed it or when it is the file's own, else the file's own as read
    /// (a comment taken over from another language, or the undoing of an edit, restores it).
    QString commentToWrite(const QString &path, const QString &key, const QString &comment,
                           const QString &current) const;

    /// Records the entries (key to value, as written) the rows of `path` were given: by its
    /// last read or its last write.
    void rememberShown(const QString &path, QHash<QString, QString> values);
    /// Records that `path` could not be read, so its rows hold none of its entries.
    void rememberUnreadable(const QString &path);
    /// The entries the rows of `path` hold; an empty optional inside when its last read
    /// failed; nothing when it was never read.
    std::optional<std::optional<QHash<QString, QString>>> shown(const QString &path) const;

    /// Records, for read positions of `path`'s rows, the key their entry has in the file now:
    /// by its last read, or after its last write (our own writes move entries and rename them,
    /// while rows keep the positions they were read at). Merged into what is known, or, with
    /// `replace`, instead of it.
    void rememberPositions(const QString &path, const QHash<int, QString> &keys, bool replace);
    /// Read position to key for `path`; nothing when it was never read.
    std::optional<QHash<int, QString>> positions(const QString &path) const;

private:
    static QString resourceOf(const QString &path);

    mutable std::mutex m_mutex;
    // resource -> file path -> key -> non-empty comment
    QHash<QString, QHash<QString, QHash<QString, QString>>> m_comments;
    // file path -> key -> value its rows hold (none: its last read failed)
    QHash<QString, std::optional<QHash<QString, QString>>> m_shown;
    // file path -> read position -> key of that entry now
    QHash<QString, QHash<int, QString>> m_positions;
};

} // namespace varnolt
