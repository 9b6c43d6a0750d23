#pragma once

#include "core/localfiledocument.h"

#include "core/filetype.h"
#include "formats/byteedits.h"
#include "platform/fs/files.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

// Reading and editing .strings files in place.
//
// The parser reads what the platform's property-list parser reads. The writer splices changes
// into the file's own text; what it still normalises: an edited value or key is escaped where a
// raw quote, line break or trailing backslash would break the entry; an edited bare value that
// needs quotes gets them; new entries are appended in the writer's layout (one blank line and
// "// " lines before a commented entry); a changed binary property list is re-encoded whole
// (same content, libplist's byte layout; its bytes as read once every entry is back). A text keeps its encoding, byte order mark and line ends.
namespace varnolt::strings {

/// One `key = value;` (or `key;`) of a .strings text, with the offsets the writer splices at.
/// Offsets are QString indices into the parsed text; a token range includes its quotes.
struct Entry {
    QString key;     ///< as written between the quotes (or the bare token)
    QString value;   ///< as written; the key itself for a `key;` entry
    QString comment; ///< the cleaned comments that belong to the entry, or ""
    qsizetype keyBegin = 0, keyEnd = 0;
    qsizetype valueBegin = -1, valueEnd = -1; ///< -1 for a `key;` entry
    qsizetype end = 0;                        ///< just past the ";"
    bool valueQuoted = true;
    /// The comments that belong to the entry, oldest first: [begin, end) of each comment token
    /// and the end of the white space after it.
    struct Comment {
        qsizetype begin = 0, end = 0, gapEnd = 0;
    };
    QList<Comment> comments;
};

/// The cleaned text of a run of comments and the white space between them: "/*" with the
/// white space after it, white space with the "*/" after it and "//" with the white space after
/// it removed, "\r\n" read as "\n", line ends trimmed at the start and white space at the end.
QString cleanComment(QStringView raw);

struct ParseError {
    int line = 1;   ///< from 1
    int column = 1; ///< from 1, in UTF-16 units
    QString message;
};

/// Parses a .strings text the way the platform's own property-list parser reads one: quoted and
/// bare keys and values, comments anywhere between tokens, escapes left as written. Every entry
/// comes back, duplicates included, in file order.
std::expected<QList<Entry>, ParseError> parse(const QString &text);

/// Each entry of `text` in file order, as parse() gives it but with its key, value and comment
/// left empty (tokenText() gives the first two): a pass over a large text that keeps nothing.
/// False when the text does not parse or `visit` returns false.
bool scan(const QString &text, const std::function<bool(const Entry &)> &visit);
/// A token of `text` at [begin, end) as written: between its quotes, or the bare token.
QStringView tokenText(const QString &text, qsizetype begin, qsizetype end);

/// Which entries a reader keeps; the writer consults the same options so that entries the
/// reader never showed are never taken for removed rows.
struct ReadFilter {
    bool ignoreEmptyValues = true;
    bool ignoreOnlyWhitespaceValues = false;

    /// Whether an entry of `value` (as written) is left out.
    bool hides(QStringView value) const;

    friend bool operator==(const ReadFilter &, const ReadFilter &) = default;
};

/// One record as the reader hands it on: the last occurrence of each key wins, as it does for
/// the platform, and `index` is the entry's position among all entries of the file.
struct Line {
    QString key;
    QString value;
    QString comment;
    int index = -1;
};

/// Each key of a list of entries to its last entry, the one in effect: built once per write and
/// shared by every step that looks keys up.
struct KeyIndex {
    QHash<QString, qsizetype> lastEntry;
    /// Some key has more than one entry.
    bool hasDuplicates = false;

    static KeyIndex of(const QList<Entry> &entries);
    /// Whether entry `k` of the entries the index was built from is the last of its key.
    bool isLast(const QList<Entry> &entries, qsizetype k) const
    {
        return !hasDuplicates || lastEntry.value(entries[k].key) == k;
    }
};

/// The indices (into `entries`) of the entries a reader returns under `filter`.
QList<qsizetype> visibleEntries(const QList<Entry> &entries, const ReadFilter &filter);
/// The same with the entries' index already built.
QList<qsizetype> visibleEntries(const QList<Entry> &entries, const KeyIndex &index, const ReadFilter &filter);

/// A .strings file as stored: a text in its encoding, or a property list (binary).
struct FileContent {
    enum class Format { text, binaryPropertyList };
    Format format = Format::text;
    fs::TextEncoding encoding = fs::TextEncoding::utf8;
    bool byteOrderMark = false;
    QString text;            ///< the decoded text (text format)
    QList<Entry> entries;    ///< parsed entries (for a property list: no offsets, no comments)
    QByteArray originalBytes;
    /// Why the file may be shown but not written (bytes that reading cannot give back); empty
    /// when it may be written.
    QString writeRefusal;
};

/// Decodes and parses file bytes. An error means the file must not be rewritten from rows; a
/// syntax error keeps its line and column.
std::expected<FileContent, varnolt::ParseError> load(const QByteArray &bytes);
/// The same, for bytes known to be a text in `encoding` without a byte order mark: read in it
/// when they decode exactly in it and parse (no bytes, too), so that what is left of a text
/// cannot turn into another encoding's, even where its bytes tell no encoding; told apart by
/// their bytes otherwise.
std::expected<FileContent, varnolt::ParseError> load(const QByteArray &bytes, std::optional<fs::TextEncoding> encoding);

/// The reader's lines of loaded content.
QList<Line> lines(const FileContent &content, const ReadFilter &filter);

/// A line for the writer. Lines whose keys the file does not hold are appended in the order
/// given (the caller sorts them).
struct WriteLine {
    QString key;
    QString value;
    QString comment;
    std::optional<int> originalIndex;
    /// `comment` is the comment the file's existing entry should have; without it an existing
    /// entry keeps the comment the file gives it (a row's comment may be another language's).
    bool commentEdited = false;
};

/// An entry our writes appended to a file for a key it did not hold: the text written around
/// it, so that taking it back takes exactly that too.
struct AddedEntry {
    QString lead;  ///< what completed the text before it (a line end, a comment's close)
    QString head;  ///< the blank line and comment written above the key
    QString trail; ///< the blank line written after its line end
};

/// An entry our writes removed, kept so that its row put back (an undo) gets the entry back at
/// its place with the text it took: what it took, and the text between it and each neighbour.
struct RemovedEntry {
    struct Anchor {
        enum class Kind {
            none,    ///< no neighbour to find it by
            edge,    ///< the start (or end) of the text
            entry,   ///< an entry of the file, by its key
            removed, ///< an entry removed with it or since, by its record
        };
        Kind kind = Kind::none;
        QString key;
        /// Entries of `key` after it in the file: 0 for the entry in effect, more for an earlier
        /// entry of a repeated key.
        int later = 0;
        quint64 id = 0;
        /// The text between: from the entry before's ";" to the removed text, or from the removed
        /// text to the next entry's key.
        QString gap;
    };
    quint64 id = 0;
    QString key;     ///< as the file held it
    QString value;   ///< as written
    QString comment; ///< cleaned
    QString text;    ///< the text it took: the comments right above it, the entry, its line end
    qsizetype head = 0; ///< where the key starts in `text`
    qsizetype tail = 0; ///< characters of `text` after the entry's ";"
    /// The entry in effect for its key; an earlier entry of the key goes and comes back with it.
    bool inEffect = true;
    int later = 0; ///< entries of its key after it as it was removed (0 when in effect)
    Anchor previous, next;
    /// Set when our writes had appended it: put back, it is known as appended again, so that
    /// taking it back at last takes only what its addition wrote.
    std::optional<AddedEntry> added;
};

/// How an entry wrote its value when read, kept when our writes first gave it a value in
/// another form (a bare value or a key standing for itself written quoted, a raw line break or
/// quote escaped): once its row holds that value again, that text is written back.
struct FormAsRead {
    QString value; ///< as the reader showed it
    QString text;  ///< from the end of its key to past its ";"
};

/// Whether an edited value of `e` may be written in another form than the entry has: a `key;`
/// entry, a bare value, or a quoted one holding what an edit escapes.
bool editChangesForm(const Entry &e);

/// The entries our writes removed from one file and no write has put back since, and the ones
/// they appended that are still there.
struct Removals {
    QMap<quint64, RemovedEntry> entries; ///< by id, in the order they went
    QHash<QString, AddedEntry> added;    ///< by key as written
    /// Entries whose value our writes wrote in another form, by key as the file holds it, while
    /// their rows hold another value than as read.
    QHash<QString, FormAsRead> forms;
    quint64 nextId = 1;
    /// A binary property list's bytes before the first of our writes changed it: entries put back
    /// go to their places in it, and a list back to what it held gets these bytes.
    QByteArray binaryAsRead;
    bool isEmpty() const { return entries.isEmpty() && added.isEmpty() && forms.isEmpty() && binaryAsRead.isEmpty(); }
};

/// The bytes of `content` after applying `lines` in place: entries of edited lines change only
/// their value (and their comment when marked edited), entries the reader showed but `lines` no longer
/// hold are removed, lines for keys not in the file are appended in the given layout; every
/// other byte stays. Unchanged input gives the original bytes; a change to content with a
/// `writeRefusal` fails with that message. With `shown` (the entries the
/// lines were read from, key to value): only entries of those keys can be removed or renamed,
/// and a line still holding the value it was shown leaves the file's value as it is now (an
/// entry removed from the file since is not added back).
std::expected<QByteArray, QString> apply(const FileContent &content, const QList<WriteLine> &lines,
                                         const ReadFilter &filter,
                                         LocalFileCommentStyle commentStyle = LocalFileCommentStyle::line,
                                         EmptyLines emptyLines = EmptyLines::beforeComments,
                                         const QHash<QString, QString> *shown = nullptr);
/// The same with the content's index already built (`index` must be KeyIndex::of(content.entries)).
std::expected<QByteArray, QString> apply(const FileContent &content, const KeyIndex &index,
                                         const QList<WriteLine> &lines, const ReadFilter &filter,
                                         LocalFileCommentStyle commentStyle, EmptyLines emptyLines,
                                         const QHash<QString, QString> *shown);
/// The same, and the content of the bytes it gives in `after` (what `load` would give them)
/// when the text changed: its entries parsed again only around the changes. None when that
/// cannot be known without a whole parse (the bytes could decode to another text, a changed
/// part does not parse, a property list). With `removals` (the entries earlier writes of the
/// file removed, updated to those this write leaves removed): a line for a key the file no
/// longer holds whose value (and comment, when marked edited) is the removed entry's gets that
/// entry's text back where it was, between the neighbours it was removed from, when their text
/// there is as it was and the result reads back as such; otherwise the line is appended.
std::expected<QByteArray, QString> apply(const FileContent &content, const KeyIndex &index,
                                         const QList<WriteLine> &lines, const ReadFilter &filter,
                                         LocalFileCommentStyle commentStyle, EmptyLines emptyLines,
                                         const QHash<QString, QString> *shown,
                                         std::optional<FileContent> *after, Removals *removals = nullptr);

/// One line whose key the file holds, at `entry` (the last entry of that key), and the value
/// the rows were shown for that key.
struct ValueEdit {
    qsizetype entry = 0;
    WriteLine line;
    QString shown;
};
/// apply() for a caller that knows the whole plan but for `edits`: with every other line the
/// file stays as it is, no entry lacks its line and no line is new, so only the entries of
/// `edits` are looked at (each as apply() would: its value and, when marked edited, its
/// comment). Their values must not be empty. The same bytes and `after` as apply().
std::expected<QByteArray, QString> applyValueEdits(const FileContent &content, const QList<ValueEdit> &edits,
                                                   LocalFileCommentStyle commentStyle,
                                                   std::optional<FileContent> *after);
/// A quoted value of an entry changed since its content was parsed: the entry (by index) and
/// the value as now written between its quotes.
struct ValuePatch {
    qsizetype entry = 0;
    QString value;
};
/// The patches of a content, in entry order: the content with them stands for its text with
/// those values, without its entries being made anew.
using ValuePatches = QList<ValuePatch>;

/// What applyValueEditsAsPatches() gives: the bytes, and the patches that make them of the content.
struct PatchedBytes {
    QByteArray bytes;
    ValuePatches patches;
    /// False when the edits change nothing (`bytes` are then the bytes given).
    bool changed = false;
};
/// applyValueEdits() to what `content` with `patches` stands for, whose bytes are `current`:
/// the same bytes, spliced into the content's own bytes, and the patches that make them. None
/// when that cannot be told without the text made anew (an edited comment or bare value, text
/// whose bytes could read back otherwise, `current` not what the patches make, more patches
/// than are worth keeping): the caller then applies the edits to patched().
std::optional<PatchedBytes> applyValueEditsAsPatches(const FileContent &content, const ValuePatches &patches,
                                                     const QByteArray &current, const QList<ValueEdit> &edits);
/// What load() gives the bytes of `content` with `patches`; none when a changed part does not
/// read back as such (the caller parses the bytes).
std::optional<FileContent> patched(const FileContent &content, const ValuePatches &patches);

/// Whether apply() of `lines` to `content` would change nothing: nothing to remove, rename,
/// update or append.
bool changesNothing(const FileContent &content, const KeyIndex &index, const QList<WriteLine> &lines,
                    const ReadFilter &filter, const QHash<QString, QString> &shown);

/// The rows a reader made of a file's entries, as they stand now (see spliceValues()).
class RowsAsRead {
public:
    virtual ~RowsAsRead() = default;
    virtual qsizetype size() const = 0;
    /// The read position (the entry's index) of row `r`; -1 for a row added since.
    virtual qsizetype entry(qsizetype r) const = 0;
    virtual const QString &key(qsizetype r) const = 0;
    virtual const QString &value(qsizetype r) const = 0;
    /// A comment typed into row `r` since the read, or null: the entry keeps the file's own.
    virtual const QString *typedComment(qsizetype r) const = 0;
};

/// Where a walk of a .strings text's entries reaches every `stride`-th of them: the byte after
/// the entry before it (the text's first byte for the first). The entries from there on are
/// those a walk from the start finds, so a save that changes a few values of a large file
/// walks from the mark before the first of them instead of from the start.
struct EntryMarks {
    qsizetype stride = 1024;
    /// `bytes[i]`: where the walk reaches entry i * stride; as far as walks went.
    QList<qsizetype> bytes;

    /// The marks of the bytes `edits` make of the bytes these are of: each moves by what the
    /// edits before it added or took. Marks from the first one a place touches are dropped.
    EntryMarks shiftedBy(const ByteEdits &edits) const;
    /// The marks of every entry of `content`, loaded from `bytes` (none for a property list,
    /// or a text a walk of the bytes would decode otherwise).
    static EntryMarks of(const FileContent &content, const QByteArray &bytes, qsizetype stride = 1024);
};

/// What a caller of spliceValues() knows of the bytes and rows already.
struct SpliceHints {
    /// No key is in the bytes twice.
    bool keysUnique = false;
    /// The rows were found to be the bytes' entries before, as they are now but for the values
    /// of these rows (in entry order): only they are looked at.
    std::optional<QList<qsizetype>> changedRows;
    /// The size of the pieces the text is decoded in.
    qsizetype pieceBytes = 256 * 1024;
    /// The bytes' marks, if any are known: a walk of changed rows begins at the last one
    /// before the first of them, and any walk adds the marks it passes.
    EntryMarks *marks = nullptr;
};

/// The bytes of a .strings text with the values of `rows`, which a reader made of exactly these
/// bytes under `filter`, when values are all that changed: every entry shown has one row of
/// its key and every row one such entry, no key is in the file twice, no value was emptied or
/// needs an escape (so that a read of the bytes made shows the rows as they are) and no typed
/// comment differs from the entry's own. The changed values are spliced into the
/// bytes as apply() splices them, from one pass over the text that keeps no entries and
/// decodes it a piece at a time, so a large file costs little more than its bytes. None
/// when anything else changed or the bytes are not such a text (the caller plans the whole
/// file); the bytes given when nothing changed.
std::optional<QByteArray> spliceValues(const QByteArray &bytes, const RowsAsRead &rows, const ReadFilter &filter,
                                      const SpliceHints &hints = {});
/// The splices spliceValues() makes, as edits of `bytes` (none when nothing changed).
std::optional<ByteEdits> spliceValueEdits(const QByteArray &bytes, const RowsAsRead &rows, const ReadFilter &filter,
                                          const SpliceHints &hints = {});

/// The bytes of a new, empty file's content with `lines` (UTF-8).
QByteArray fresh(const QList<WriteLine> &lines, LocalFileCommentStyle commentStyle = LocalFileCommentStyle::line,
                 EmptyLines emptyLines = EmptyLines::beforeComments);

/// A value (or key) as written, made safe to stand between quotes: a raw quote or line break
/// gets its escape, and a trailing lone backslash is doubled, so it cannot end the entry.
QString escapeForQuotes(const QString &asWritten);
/// The written form of a raw text (property-list strings hold the raw text).
QString escapeRaw(const QString &raw);
/// The raw text of a written form.
QString unescape(const QString &asWritten);

} // namespace varnolt::strings

// Only Qt's own relocatable members: moved by memcpy when a list grows.
Q_DECLARE_TYPEINFO(varnolt::strings::Entry, Q_RELOCATABLE_TYPE);
