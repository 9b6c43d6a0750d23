#pragma once

#include "core/error.h"
#include "core/localizable.h"
#include "formats/json/jsonfileextra.h"

#include <QByteArray>
#include <QByteArrayView>

namespace varnolt {

/// A JSON file after a write.
struct JSONWriteResult {
    /// The new bytes; the current ones, unchanged, when no line asked for a change.
    QByteArray bytes;
    /// What the rows show of the file now, and where the members they were read from are, for
    /// the next write.
    JSONShownValues shown;
    QHash<JSONPath, JSONPath> moved;
    /// Lines edited in the rows whose member someone else changed too since it was shown:
    /// left as the file holds them (by key, with the file's value).
    QList<std::pair<QString, QString>> conflicts;
    /// With `lookOutside`: lines not edited whose member the file now holds with another
    /// value (by key, the file's value).
    QHash<QString, QString> outside;
    /// Set when no line was left in conflict and none takes the file's value: for the next
    /// snapshot.
    std::optional<JSONSettledWrite> settled;
};

/// Edits a JSON file's bytes in place so that it holds `lines` (the rows of one file):
/// - a member whose line still shows what `read` says it was read with is not touched, so a
///   change made to the file by others since is kept;
/// - an edited member gets the new text written in its own kind (a number as typed, "true" or
///   "false", a string for text; a cleared value is the empty string); text that is not that
///   kind fails with an error naming the key;
/// - a member that was read but whose key no line carries any more is removed;
/// - a key the file lacks goes to its line's JSONPath, else is split at "." while existing
///   objects continue it (staying one flat name where the object's names hold dots), and is
///   appended as the last member in its siblings' layout;
/// - a blank file becomes a whole document in `structure`'s layout and arrays.
/// Every other byte stays as it was. A file that did not parse when read (`read->readable`
/// false) or does not now is never written. `read` may be null: nothing was shown then.
/// A line edited in the rows whose member the file holds with neither the value shown nor the
/// line's is a conflict: the member stays as the file has it. `lookOutside` (the file changed
/// since it was shown) also names the unedited lines whose members changed.
Result<JSONWriteResult> writeJSONLines(QByteArrayView current, const JSONReadSnapshot *read,
                                       const QList<FileLineValueHolder> &lines, const JSONFileExtra &structure,
                                       bool lookOutside = false);
/// writeJSONLines over lines taken as FileLines: the records are read in place, not copied.
Result<JSONWriteResult> writeJSONFileLines(QByteArrayView current, const JSONReadSnapshot *read, const FileLines &lines,
                                           const JSONFileExtra &structure, bool lookOutside = false);

} // namespace varnolt
