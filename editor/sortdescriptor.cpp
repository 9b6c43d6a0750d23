#include "editor/sortdescriptor.h"

#include <QCollator>
#include <QLocale>

#include <memory>

namespace varnolt {

namespace {

const QString kKeyColumn = QStringLiteral("key");

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

QList<RowSortDescriptor> rowSortDescriptors(const QList<VSSortDescriptor> &descriptors)
{
    auto collator = std::make_shared<QCollator>(QLocale());
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    QList<RowSortDescriptor> result;
    result.reserve(descriptors.size());
    for (const VSSortDescriptor &descriptor : descriptors) {
        RowSortDescriptor row;
        row.ascending = descriptor.ascending;
        if (descriptor.key == kKeyColumn) {
            row.compare = [collator](const FileValueSet &a, const FileValueSet &b) {
                return sign(collator->compare(a.key, b.key));
            };
        } else if (auto language = Language::fromCode(descriptor.key)) {
            const Language lang = *language;
            row.compare = [collator, lang](const FileValueSet &a, const FileValueSet &b) {
                const auto va = valueFor(a.values, lang);
                const auto vb = valueFor(b.values, lang);
                return sign(collator->compare(va ? va->value : QString(), vb ? vb->value : QString()));
            };
        } else {
            row.compare = [](const FileValueSet &, const FileValueSet &) { return 0; };
        }
        result.append(std::move(row));
    }
    return result;
}

QList<FileValueSetPtr> sortedRows(QList<FileValueSetPtr> rows, const QList<VSSortDescriptor> &descriptors)
{
    return sorted(std::move(rows), rowSortDescriptors(descriptors));
}

} // namespace varnolt
