#pragma once

#include "core/localizable.h"
#include "formats/xml/resourcefile.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <expected>
#include <optional>

/// Writing rows into an Android string resource file by editing its bytes. Normalisations that
/// remain: none outside the elements an edit touches. An edited element gets new content bytes
/// (escaped as below); a renamed one a new name attribute value; a new element takes the
/// indentation of its previous sibling and the file's line ending. Everything else (other
/// resources, comments, white space, attribute order and quoting, CDATA, markup, line endings,
/// the declaration) keeps its bytes. A row whose element our writes removed and that comes back
/// gets its element and comment as read at their place; only where nodes share lines (no real
/// file does) may its bytes as read find none: it then stands beside its nearest neighbour as
/// read, in its order, with other white space.
namespace varnolt::resources {

/// One entry as the rows were given it: by the read of the file, or by our last write.
struct Shown {
    /// The key the element has in the file now (an array item's by its position there).
    QString key;
    /// The value the rows hold for it.
    QString value;
    /// The value was read as inner XML.
    bool innerXML = false;
    /// The value and content bytes when first read: writing that value again restores them.
    std::optional<QString> readValue;
    QByteArray readContent;
    /// The start tag as read when the element was self-closing ("<item />"), else empty.
    QByteArray readSelfClosingTag;
    /// The comment the file gave the element when read, and whether our writes changed it
    /// since: a row comment back to a taken-over one then restores the file's own.
    QString readComment;
    bool commentWritten = false;
    /// The comment the element owns in the file now (its bytes; empty: none): the one it was
    /// read with, or one our writes gave it. A comment that came to stand right before it since
    /// (a removal took what stood between) is not its own: its removal and comment edits leave it.
    QByteArray ownComment;
};

/// What the rows of one file were read with.
struct Snapshot {
    /// False when the file could not be read: its rows hold none of its entries.
    bool readable = true;
    QString failure;
    /// Entries by the read position the rows carry (`originalIndex`).
    QHash<int, Shown> byIndex;
    /// Entries our writes added, by the row key (their rows carry no read position).
    QHash<QString, Shown> byKey;
    /// Keys the file gave more than once: its rows cannot tell those elements apart.
    QStringList repeatedKeys;
    /// The root element as first read, when it held no element or comment: once every element
    /// written into it since is gone again, it gets these bytes back.
    std::optional<QByteArray> emptyRoot;
    /// The file's bytes when its rows were read: a row our writes removed and that is put back
    /// as read gets its element (and comment) back with these bytes, at its place.
    QByteArray bytesAsRead;
};

/// The snapshot of a file read from `bytes`.
Snapshot snapshotOf(const QByteArray &bytes, const File &file);
/// The snapshot of a file that could not be read, saying why.
Snapshot unreadableSnapshot(QString failure);

/// Comments by key that the files of one resource held when read: a row comment among them
/// was taken over, not typed, and is not written.
using KnownComments = QHash<QString, QSet<QString>>;
/// Adds the comments of `file` to `known`.
void addKnownComments(const File &file, KnownComments &known);
/// The comments the rows' values were read with (their "XMLComment" extras), by row key.
KnownComments knownComments(const QList<FileValueSetPtr> &rows);

struct PatchOptions {
    /// The file lies in the default "values" folder: an emptied value keeps its element, and
    /// "translatable" attributes are written.
    bool defaultFolder = false;
    /// Elements (by their key in the file) whose rows went but that someone else changed since
    /// they were shown: they stay, shown with the value they had.
    QSet<QString> keptRemovals;
};

struct Patch {
    QByteArray bytes;
    /// What the rows hold once the bytes are written.
    Snapshot snapshot;
    /// False when the bytes equal the current ones: nothing to write.
    bool changed = false;
};

/// The bytes of a file holding `current` after writing `lines` into it, given what its rows
/// were read with (none: never read). Fails when the file cannot be written from rows: it did
/// not parse when read or now, its root is no "resources" element, or a key stands twice.
std::expected<Patch, QString> patch(QByteArrayView current, const std::optional<Snapshot> &snapshot,
                                    const KnownComments &knownComments, const QList<FileLineValueHolder> &lines,
                                    const PatchOptions &options);

/// Whether a row of these extras is marked translatable="false" (itself or its array or
/// plurals): its text lives in the default folder only.
bool untranslatable(const Extras &extras);
/// Whether `path` is a file of the default "values" folder.
bool inDefaultFolder(const QString &path);

/// Why a file whose root is no "resources" element, or that gives `key` twice, is not written.
QString notResourcesReason();
QString repeatedKeyReason(const QString &key);

/// Text as element content: "&", "<", ">" as entities, and an apostrophe or double quote
/// without a backslash given one unless the whole text is wrapped in double quotes.
QByteArray escapeText(const QString &text);
/// Comment text that cannot end its comment: "--" split, a final "-" kept off the marker.
QByteArray escapeComment(const QString &text);
/// Typed inner XML (placeholders, styling) as element content when it is well-formed: its text
/// escaped as escapeText does, markup kept as typed; none when it is not well-formed.
std::optional<QByteArray> markupContent(const QString &text);

} // namespace varnolt::resources
