#include "editor/sortdescriptor.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <iterator>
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

// Two keys compared through their collation keys when made, the collator deciding where those
// come out equal, so the order is the collator's own.
int compareCollated(const std::vector<std::optional<QCollatorSortKey>> &keys, const QCollator &collator,
                    qsizetype a, qsizetype b, QStringView textA, QStringView textB)
{
    const int c = keys.empty() ? 0 : keys[size_t(a)]->compare(*keys[size_t(b)]);
    return c != 0 ? c : collator.compare(textA, textB);
}

// The rows at the positions of `order`, in that order. Rows handed over by a list nobody else
// holds are moved, not counted twice; a shared list is copied first by the detach.
QList<FileValueSetPtr> inOrder(QList<FileValueSetPtr> rows, const std::vector<qsizetype> &order)
{
    QList<FileValueSetPtr> sorted;
    sorted.reserve(rows.size());
    for (const qsizetype i : order)
        sorted.append(std::move(rows[i]));
    return sorted;
}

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
    return inOrder(rows, order);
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

bool sortsByKeyFirst(const QList<VSSortDescriptor> &descriptors)
{
    const QList<Field> fields = fieldsOf(descriptors);
    const qsizetype first = firstCompared(fields);
    return first < fields.size() && fields[first].kind == FieldKind::key && descriptors[first].ascending;
}

KeyOrder orderByKey(std::vector<QString> keys)
{
    const QCollator collator = rowCollator();
    KeyOrder result;
    if (usesKeys(collator)) {
        result.keys.reserve(keys.size());
        for (const QString &key : keys)
            result.keys.push_back(collator.sortKey(key));
    }
    result.order.resize(keys.size());
    std::iota(result.order.begin(), result.order.end(), 0);
    auto compare = [&](qsizetype a, qsizetype b) {
        return compareCollated(result.keys, collator, a, b, keys[size_t(a)], keys[size_t(b)]);
    };
    std::stable_sort(result.order.begin(), result.order.end(),
                     [&](qsizetype a, qsizetype b) { return compare(a, b) < 0; });
    result.sameAsBefore.resize(keys.size());
    for (size_t i = 1; i < keys.size(); ++i)
        result.sameAsBefore[i] = compare(result.order[i - 1], result.order[i]) == 0;
    return result;
}

QList<FileValueSetPtr> sortedRows(QList<FileValueSetPtr> rows, const QList<VSSortDescriptor> &descriptors,
                                  KeyOrder first, std::vector<std::optional<QCollatorSortKey>> leadingKeys,
                                  std::vector<std::optional<QCollatorSortKey>> *spentKeys)
{
    const size_t count = size_t(rows.size());
    const size_t ordered = first.order.size();
    if (!sortsByKeyFirst(descriptors) || ordered > count)
        return sortedRows(rows, descriptors, {});
    const QList<Field> fields = fieldsOf(descriptors);
    const qsizetype keyDescriptor = firstCompared(fields);
    const QCollator collator = rowCollator();
    // The collation keys of every row: those of the ordered rows as they were made, the
    // others as given or made here.
    std::vector<std::optional<QCollatorSortKey>> keys;
    if (usesKeys(collator)) {
        keys = std::move(first.keys);
        keys.resize(count);
        for (size_t r = ordered; r < count; ++r) {
            if (r < leadingKeys.size() && leadingKeys[r])
                keys[r] = std::move(leadingKeys[r]);
            else
                keys[r] = collator.sortKey(rows[qsizetype(r)]->key);
        }
    }
    auto compareKeys = [&](qsizetype a, qsizetype b) {
        return compareCollated(keys, collator, a, b, rows[a]->key, rows[b]->key);
    };
    std::vector<qsizetype> later(count - ordered);
    std::iota(later.begin(), later.end(), qsizetype(ordered));
    std::stable_sort(later.begin(), later.end(), [&](qsizetype a, qsizetype b) { return compareKeys(a, b) < 0; });
    // On equal keys the ordered rows, which come first, stay first: the merge is stable.
    std::vector<qsizetype> order;
    order.reserve(count);
    std::merge(first.order.begin(), first.order.end(), later.begin(), later.end(), std::back_inserter(order),
               [&](qsizetype a, qsizetype b) { return compareKeys(a, b) < 0; });
    // Rows with equal keys stand together, in position order; the descriptors after the key
    // column order them as the full sort would.
    auto byTheRest = [&](qsizetype a, qsizetype b) {
        for (qsizetype d = keyDescriptor + 1; d < fields.size(); ++d) {
            if (fields[d].kind == FieldKind::none)
                continue;
            const int c = collator.compare(rowText(*rows[a], fields[d]), rowText(*rows[b], fields[d]));
            if (c != 0)
                return descriptors[d].ascending ? c < 0 : c > 0;
        }
        return false;
    };
    // Without later rows the ordered rows' own marks tell the runs.
    const bool marked = later.empty() && first.sameAsBefore.size() == count;
    for (size_t begin = 0; begin < count;) {
        size_t end = begin + 1;
        while (end < count && (marked ? bool(first.sameAsBefore[end]) : compareKeys(order[begin], order[end]) == 0))
            ++end;
        if (end - begin > 1)
            std::stable_sort(order.begin() + qsizetype(begin), order.begin() + qsizetype(end), byTheRest);
        begin = end;
    }
    if (spentKeys)
        *spentKeys = std::move(keys);
    return inOrder(std::move(rows), order);
}

QCollatorSortKey LeadingSortKeys::of(const FileValueSet &row) const
{
    const Field field{m_language ? FieldKind::language : FieldKind::key, m_language};
    return m_collator.sortKey(rowText(row, field).toString());
}

} // namespace varnolt
