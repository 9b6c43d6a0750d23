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

QList<FileValueSetPtr> sortedRows(const RowSortSnapshot &snapshot)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<qsizetype> order(static_cast<size_t>(snapshot.rows.size()));
    std::iota(order.begin(), order.end(), 0);
    const qsizetype count = snapshot.descriptors.size();
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const QStringList &fa = snapshot.fields[static_cast<size_t>(a)];
        const QStringList &fb = snapshot.fields[static_cast<size_t>(b)];
        for (qsizetype d = 0; d < count; ++d) {
            if (fa[d].isNull())
                continue; // a descriptor that tells no rows apart
            const int c = collator.compare(fa[d], fb[d]);
            if (c != 0)
                return snapshot.descriptors[d].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    QList<FileValueSetPtr> sorted;
    sorted.reserve(snapshot.rows.size());
    for (const qsizetype i : order)
        sorted.append(snapshot.rows[i]);
    return sorted;
}

QList<FileValueSetPtr> sortedRows(const QList<FileValueSetPtr> &rows, const QList<VSSortDescriptor> &descriptors)
{
    return sortedRows(snapshotForSort(rows, descriptors));
}

} // namespace varnolt
