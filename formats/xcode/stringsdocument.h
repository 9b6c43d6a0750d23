#pragma once

#include "core/localfiledocument.h"

#include <QHash>
#include <QString>

namespace varnolt {

/// What a .strings file's document keeps between its read and the next write.
struct StringsDocumentState final : FormatState {
    /// Key to value of the entries the rows hold (keys both as the file writes them and in their
    /// escaped form): set by the read, then by each write. An entry the rows were never shown
    /// is not theirs to remove, and a value they still hold as shown is not theirs to change.
    QHash<QString, QString> shown;
    /// Read position to the key its entry has in the file now: rows keep the positions they
    /// were read at while our own writes move and rename entries.
    QHash<int, QString> positions;
    /// Key to the file's own comment when it was read ("" or absent for none).
    QHash<QString, QString> comments;
};

} // namespace varnolt
