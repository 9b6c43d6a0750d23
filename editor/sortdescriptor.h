#pragma once

#include "core/localizable.h"

#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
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

/// The collation keys of the column a sort by the descriptors compares first, made one row at
/// a time ahead of the sort, so that rows built side by side on several threads get them there
/// (one maker per thread). Under the C locale, or with no compared column, there are none.
class LeadingSortKeys {
public:
    explicit LeadingSortKeys(const QList<VSSortDescriptor> &descriptors);
    /// Whether the sort uses keys at all.
    bool used() const { return m_used; }
    /// The key of `row`; only when used.
    QCollatorSortKey of(const FileValueSet &row) const;

private:
    QCollator m_collator;
    std::optional<Language> m_language; ///< the column's language; none for the key column
    bool m_used = false;
};

/// The same as sortedRows(rows, descriptors), with the leading keys already made for every row
/// (in row order) when LeadingSortKeys says they are used; an empty list makes them here.
QList<FileValueSetPtr> sortedRows(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors,
                                  std::vector<std::optional<QCollatorSortKey>> leadingKeys);

} // namespace varnolt
