#pragma once

#include "core/error.h"
#include "core/filetype.h"
#include "core/language.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace varnolt {

/// What a format keeps of one file between a read and the next write: its parsed document and
/// what the rows were shown of it. Each format derives its own; the editor only carries it.
/// Immutable once made, so one state may be read by a write while a newer one is being made.
class FormatState {
public:
    virtual ~FormatState() = default;
};

/// Where a file could not be read: the reason and, for a syntax error, its line and column
/// (1-based; 0 when unknown). Kept as a value up to the toast that shows it.
struct ParseError {
    QString reason;
    int line = 0;
    int column = 0;

    /// "line L, column C: reason", or the reason alone when the place is unknown.
    QString message() const;

    friend bool operator==(const ParseError &, const ParseError &) = default;
};

/// One file on disk as the editor holds it while its rows are loaded: the bytes as read (or as
/// last written), what the format parsed from them and what the rows were shown. A reader makes
/// it; the file's group keeps it; a writer takes it with the rows and returns the next one.
/// A document is never changed after it is made: a write returns a new one. The one exception
/// is the memory of its bytes (below).
struct LocalFileDocument {
    /// The path it was read from.
    QString path;
    FileType type = FileType::unknown;
    /// The bytes as read or last written; none when the file did not exist. Read only by the
    /// reader that made them and on the file's write lane. Once a write replaced the file, it
    /// may make the new bytes in this memory when no other copy shares it, since the document
    /// it returns replaces this one: a large file's save then takes no second buffer its size.
    std::optional<QByteArray> bytes;
    /// Set when the file could not be read or parsed: its rows hold none of its entries, so it
    /// is never written from them.
    std::optional<ParseError> error;
    /// Set when the file was read but cannot be written from its rows (a key given twice, bytes
    /// that decoding cannot give back): the editor shows it read-only, saying why.
    std::optional<QString> writeRefusal;
    /// The format's own state (parsed document, what the rows showed); null for a format that
    /// keeps none.
    std::shared_ptr<const FormatState> state;

    /// The format's state as `T`, or null when it holds another kind (or none).
    template <typename T>
    const T *stateAs() const
    {
        return dynamic_cast<const T *>(state.get());
    }
    /// True when the file could not be read when the rows were built.
    bool isUnreadable() const { return error.has_value(); }
    /// True when the file is never written from its rows: unreadable, or refused for writing.
    bool isReadOnly() const { return error.has_value() || writeRefusal.has_value(); }
    /// Why the file is read-only (empty when it is not).
    QString readOnlyReason() const { return error ? error->message() : writeRefusal.value_or(QString()); }
};

using LocalFileDocumentPtr = std::shared_ptr<const LocalFileDocument>;

/// A document of `path` that could not be read for `error`.
LocalFileDocumentPtr unreadableDocument(const QString &path, FileType type, ParseError error);

} // namespace varnolt
