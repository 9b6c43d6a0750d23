#pragma once

#include "core/localizable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace varnolt {

/// A sort order of the editor's rows, as the table's column headers give it: a column key
/// ("key", a language code; any other key, "comment" included, tells no rows apart) and a
/// direction.
struct VSSortDescriptor {
    QString key;
    bool ascending = true;

    friend bool operator==(const VSSortDescriptor &, const VSSortDescriptor &) = default;
};

/// The texts a sort compares, copied from the rows on the thread that owns them, so the sort
/// itself can run on any thread while the rows are edited.
struct RowSortSnapshot {
    QList<FileValueSetPtr> rows;
    QList<VSSortDescriptor> descriptors;
    /// Per row, one text per descriptor: the key, the value in the descriptor's language (empty
    /// when the row has none); null for a descriptor that compares nothing.
    std::vector<QStringList> fields;
};

RowSortSnapshot snapshotForSort(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors);

/// The snapshot's rows sorted stably: the first descriptor whose texts differ decides, comparing
/// case-insensitively under the current locale's collation; rows no descriptor tells apart keep
/// their order.
QList<FileValueSetPtr> sortedRows(const RowSortSnapshot &snapshot);

/// Both steps at once, for rows the calling thread owns.
QList<FileValueSetPtr> sortedRows(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors);

} // namespace varnolt
