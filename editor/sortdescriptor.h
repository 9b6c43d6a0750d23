#pragma once

#include "core/localizable.h"

#include <QList>
#include <QString>

namespace varnolt {

/// A sort order of the editor's rows, as the table's column headers give it: a column key
/// ("key", a language code; any other key, "comment" included, tells no rows apart) and a
/// direction.
struct VSSortDescriptor {
    QString key;
    bool ascending = true;

    friend bool operator==(const VSSortDescriptor &, const VSSortDescriptor &) = default;
};

/// The descriptors as row comparisons: keys and values compare case-insensitively under the
/// current locale's collation; a missing value counts as empty text. The comparisons own their
/// collator, so one list must stay on one thread.
QList<RowSortDescriptor> rowSortDescriptors(const QList<VSSortDescriptor> &descriptors);

/// The rows sorted stably by `descriptors`.
QList<FileValueSetPtr> sortedRows(QList<FileValueSetPtr> rows, const QList<VSSortDescriptor> &descriptors);

} // namespace varnolt
