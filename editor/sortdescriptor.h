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

/// Rows ordered by their keys ahead of the sort that places them: a build that knows most of
/// its rows early orders them while the rest is still being read.
struct KeyOrder {
    /// Row positions, from 0, in the order of their keys (rows with equal keys in position order).
    std::vector<qsizetype> order;
    /// Per row position, the key's collation key, when the sort uses them.
    std::vector<std::optional<QCollatorSortKey>> keys;
    /// Per place in `order`, whether its key compares the same as the one before it.
    std::vector<bool> sameAsBefore;
};

/// Whether a sort by the descriptors compares the key column first, ascending: the sorts a
/// KeyOrder serves.
bool sortsByKeyFirst(const QList<VSSortDescriptor> &descriptors);

/// The rows whose keys these are (row i has keys[i]), ordered as a sort by the key column
/// ascending orders them. Runs on any thread.
KeyOrder orderByKey(std::vector<QString> keys);

/// The same as sortedRows(rows, descriptors) for descriptors that sortsByKeyFirst accepts, with
/// the first `first.order.size()` rows ordered by orderByKey of their keys already: only the
/// rows after them are ordered here, merged in, and rows whose keys compare the same are set in
/// order by the other descriptors. `leadingKeys` are as for the overload above (those of the
/// rows already ordered are not read). With `spentKeys` the collation keys are left there for
/// the caller to free: a large group's take a while to free. Rows handed over (moved) are moved
/// into the result.
QList<FileValueSetPtr> sortedRows(QList<FileValueSetPtr> rows, const QList<VSSortDescriptor> &descriptors,
                                  KeyOrder first, std::vector<std::optional<QCollatorSortKey>> leadingKeys,
                                  std::vector<std::optional<QCollatorSortKey>> *spentKeys = nullptr);

} // namespace varnolt
