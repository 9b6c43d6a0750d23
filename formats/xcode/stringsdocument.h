#pragma once

#include "core/filetype.h"
#include "core/localfiledocument.h"
#include "core/outsidechanges.h"
#include "core/localizable.h"
#include "formats/xcode/stringsfile.h"

#include <QHash>
#include <QString>

#include <memory>

namespace varnolt {

/// What a write learnt of the file it left, kept so that the next write, when it changes
/// values alone, splices them without planning the whole file again. Made only when a plan of
/// the same lines over the file written would change nothing.
struct StringsWriteMemo {
    /// The options and filter the write used.
    LocalFileWriteOptions options;
    strings::ReadFilter filter;
    /// The lines in write order as the write was given them (as the last write given them,
    /// for their values).
    FileLines values;
    /// The same lines as a plan over the file written takes them: read positions relocated,
    /// comments marked. Their values are those of the write that made them. Null when they are
    /// the reader's own lines of the file's entries, made from `values` when asked for: a large
    /// file's first save then keeps no second copy of every line.
    std::shared_ptr<const QList<strings::WriteLine>> lines;
    /// The keys of the file written.
    std::shared_ptr<const strings::KeyIndex> index;
};

/// What a .strings file's document keeps between its read and the next write.
///
/// A read keeps nothing but how it filtered: the maps below are then what it showed of the
/// document's bytes, and the first write derives them from those bytes (a loaded group holds no
/// more than the bytes of each file it never writes).
struct StringsDocumentState final : FormatState, OutsideChangesSource {
    /// Entries the write that made this state found changed by others; null when none.
    std::shared_ptr<const OutsideChanges> outside;
    std::shared_ptr<const OutsideChanges> outsideChanges() const override { return outside; }

    /// The reader's filter: which entries the rows were shown.
    strings::ReadFilter filter;
    /// No key is in the document's bytes twice: set by a read that found none, kept by a save
    /// that changed values alone.
    bool keysUnique = false;
    /// The lines a save of values alone found, entry for entry, to be what a read of the
    /// document's bytes shows, or those of the rows a read of a large file made: a later save
    /// whose lines share their records looks only at the values changed since. None otherwise.
    std::optional<FileLines> checkedLines;
    /// Where walks of the document's bytes found every so many entries (see EntryMarks).
    strings::EntryMarks marks;
    /// True once the maps are filled (by a write); false after a read.
    bool derived = false;
    /// Key to value of the entries the rows hold (keys both as the file writes them and in their
    /// escaped form): set by the read, then by each write. An entry the rows were never shown
    /// is not theirs to remove, and a value they still hold as shown is not theirs to change.
    QHash<QString, QString> shown;
    /// Read position to the key its entry has in the file now: rows keep the positions they
    /// were read at while our own writes move and rename entries.
    QHash<int, QString> positions;
    /// Key to the file's own comment when it was read ("" or absent for none), or as our own
    /// writes left it where removing or putting back another entry handed it on.
    QHash<QString, QString> comments;
    /// The parse of the document's bytes, kept by a write that made them (a read keeps only the
    /// bytes): the next write takes it instead of parsing the file again when the file still
    /// holds those bytes. Null when not known.
    std::shared_ptr<const strings::FileContent> content;
    /// Values changed in `content` by writes since it was made: `content` with them is what the
    /// document's bytes hold.
    strings::ValuePatches patches;
    /// Set with `content` by a write whose lines leave it as it is; null otherwise.
    std::shared_ptr<const StringsWriteMemo> memo;
    /// `shown` is as the write that made `memo` left it: writes of values since changed only
    /// the memo's values (see shownValues()).
    bool shownByMemo = false;
    /// Set while `shown`, `positions` and `comments` are those a read of this content shows,
    /// not yet made: a save that splices values never needs them, so a large file's first save
    /// does not build them (fillMaps() does, for a save that plans the whole file).
    std::shared_ptr<const strings::FileContent> readMaps;

    /// Entries our writes removed and none has put back since, for a row put back (an undo):
    /// their own text and neighbours only, never the file's. Null when there are none.
    std::shared_ptr<const strings::Removals> removed;
    /// The encoding the document's bytes were read or written in (a text's); none when not known.
    std::optional<fs::TextEncoding> encoding;

    /// `shown` as it stands now.
    QHash<QString, QString> shownValues() const;
    /// Makes the maps `readMaps` stands for.
    void fillMaps();
    /// `content` with `patches`: what the document's bytes hold; null when not known.
    std::shared_ptr<const strings::FileContent> currentContent() const;

    /// The maps of a read of `content` under `filter`: what the reader showed.
    static StringsDocumentState asRead(const strings::FileContent &content, const strings::ReadFilter &filter);
};

} // namespace varnolt
