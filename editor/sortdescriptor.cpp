#include "editor/sortdescriptor.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>

namespace varnolt {

namespace {

enum class FieldKind { key, language, none };

struct Field {
    FieldKind kind;
    std::optional<Language> language;
};

Field fieldOf(const VSSortDescriptor &descriptor)
{
    if (descriptor.key == QStringLiteral("key"))
        return {FieldKind::key, std::nullopt};
    if (const auto language = Language::fromCode(descriptor.key))
        return {FieldKind::language, language};
    return {FieldKind::none, std::nullopt};
}

} // namespace

RowSortSnapshot snapshotForSort(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors)
{
    QList<Field> fields;
    for (const VSSortDescriptor &descriptor : descriptors)
        fields.append(fieldOf(descriptor));
    RowSortSnapshot snapshot{rows, descriptors, {}};
    snapshot.fields.reserve(static_cast<size_t>(rows.size()));
    for (const FileValueSetPtr &row : rows) {
        QStringList texts;
        texts.reserve(fields.size());
        for (const Field &field : fields) {
            switch (field.kind) {
            case FieldKind::key:
                texts.append(row->key);
                break;
            case FieldKind::language: {
                const auto value = valueFor(row->values, *field.language);
                texts.append(value ? value->value : QStringLiteral(""));
                break;
            }
            case FieldKind::none:
                texts.append(QString());
                break;
            }
        }
        snapshot.fields.push_back(std::move(texts));
    }
    return snapshot;
}

namespace {

QCollator rowCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

/// The first descriptor that compares anything, or the count.
qsizetype firstCompared(const QList<Field> &fields)
{
    qsizetype first = 0;
    while (first < fields.size() && fields[first].kind == FieldKind::none)
        ++first;
    return first;
}

// The C locale compares code units without collation, which is cheap already, and its sort
// keys would tell case apart.
bool usesKeys(const QCollator &collator) { return collator.locale().language() != QLocale::C; }

// The stable sort every entry point shares; `textAt(row, descriptor)` gives the compared text.
// Texts are compared case-insensitively under the current locale's collation; under a real
// locale the first compared column goes through collation sort keys (one per row instead of
// one collation per comparison), and keys that come out equal are compared again in full, so
// the order is the collator's own. `keys` are those keys when made already.
template <typename TextAt>
QList<FileValueSetPtr> sortWith(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors,
                                const QList<Field> &fields, TextAt textAt,
                                std::vector<std::optional<QCollatorSortKey>> keys = {})
{
    const QCollator collator = rowCollator();
    const qsizetype count = descriptors.size();
    const qsizetype first = firstCompared(fields);
    if (first >= count || rows.size() <= 1 || !usesKeys(collator))
        keys.clear();
    else if (keys.size() != static_cast<size_t>(rows.size())) {
        keys.clear();
        keys.reserve(static_cast<size_t>(rows.size()));
        for (qsizetype r = 0; r < rows.size(); ++r)
            keys.push_back(collator.sortKey(textAt(r, first).toString()));
    }
    std::vector<qsizetype> order(static_cast<size_t>(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype d = first; d < count; ++d) {
            if (fields[d].kind == FieldKind::none)
                continue; // a descriptor that tells no rows apart
            int c = 0;
            if (d == first && !keys.empty())
                c = keys[static_cast<size_t>(a)]->compare(*keys[static_cast<size_t>(b)]);
            if (c == 0)
                c = collator.compare(textAt(a, d), textAt(b, d));
            if (c != 0)
                return descriptors[d].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    QList<FileValueSetPtr> sorted;
    sorted.reserve(rows.size());
    for (const qsizetype i : order)
        sorted.append(rows[i]);
    return sorted;
}

// The compared text of a row the calling thread owns.
QStringView rowText(const FileValueSet &row, const Field &field)
{
    if (field.kind == FieldKind::key)
        return row.key;
    const auto value = valueFor(row.values, *field.language);
    return value ? QStringView(value->value) : QStringView(u"");
}

QList<Field> fieldsOf(const QList<VSSortDescriptor> &descriptors)
{
    QList<Field> fields;
    fields.reserve(descriptors.size());
    for (const VSSortDescriptor &descriptor : descriptors)
        fields.append(fieldOf(descriptor));
    return fields;
}

} // namespace

QList<FileValueSetPtr> sortedRows(const RowSortSnapshot &snapshot)
{
    return sortWith(snapshot.rows, snapshot.descriptors, fieldsOf(snapshot.descriptors),
                    [&](qsizetype row, qsizetype d) {
                        return QStringView(snapshot.fields[static_cast<size_t>(row)][d]);
                    });
}

QList<FileValueSetPtr> sortedRows(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors)
{
    return sortedRows(rows, descriptors, {});
}

QList<FileValueSetPtr> sortedRows(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors,
                                  std::vector<std::optional<QCollatorSortKey>> leadingKeys)
{
    // The rows are the caller's: texts are read as the comparisons need them, which for rows
    // with distinct keys is the key alone.
    const QList<Field> fields = fieldsOf(descriptors);
    return sortWith(
        rows, descriptors, fields, [&](qsizetype row, qsizetype d) { return rowText(*rows[row], fields[d]); },
        std::move(leadingKeys));
}

LeadingSortKeys::LeadingSortKeys(const QList<VSSortDescriptor> &descriptors) : m_collator(rowCollator())
{
    const QList<Field> fields = fieldsOf(descriptors);
    const qsizetype first = firstCompared(fields);
    m_used = first < fields.size() && usesKeys(m_collator);
    if (m_used)
        m_language = fields[first].language;
}

QCollatorSortKey LeadingSortKeys::of(const FileValueSet &row) const
{
    const Field field{m_language ? FieldKind::language : FieldKind::key, m_language};
    return m_collator.sortKey(rowText(row, field).toString());
}

} // namespace varnolt
