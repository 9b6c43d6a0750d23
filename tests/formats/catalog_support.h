#pragma once

// Helpers shared by the String Catalog tests: files of a catalog and rows built the way the
// editor builds them (lines of every language merged by key, each value keeping its line's
// extras, the row keeping the extras of the last line read).

#include "core/extraskeys.h"
#include "core/localizable.h"
#include "formats/catalog/catalogcache.h"
#include "formats/catalog/catalogio.h"

#include <QFile>
#include <QHash>
#include <QVariant>

namespace varnolt::test {

inline File catalogFile(const QString &path, const QString &code)
{
    return File(QStringLiteral("CATALOG"), FileType::xcstrings, *Language::fromCode(code), path,
                QString());
}

inline QList<FileValueSetPtr> buildCatalogRows(const QString &path, const QStringList &codes,
                                               CatalogCache &cache)
{
    QList<FileValueSetPtr> rows;
    QHash<QString, FileValueSetPtr> byKey;
    for (const QString &code : codes) {
        const File file = catalogFile(path, code);
        for (const FileLineValueHolder &line : readCatalogValues(file, cache)) {
            FileValueSetPtr &row = byKey[line.key];
            if (!row) {
                row = std::make_shared<FileValueSet>(line.key);
                rows.append(row);
            }
            if (const FileLineValuePtr value = valueFor(row->values, file.language)) {
                value->value = line.value;
                value->extras = line.extras;
            } else {
                row->values.append(std::make_shared<FileLineValue>(
                    file.language, line.value, std::nullopt, std::nullopt, line.extras));
            }
            if (row->comment.isEmpty())
                row->comment = line.comment;
            row->extras = line.extras;
        }
    }
    return rows;
}

inline FileValueSetPtr rowWithKey(const QList<FileValueSetPtr> &rows, const QString &key)
{
    for (const FileValueSetPtr &row : rows) {
        if (row->key == key)
            return row;
    }
    return nullptr;
}

inline Extras rowsExtras(const QList<FileValueSetPtr> &rows)
{
    return Extras{{ExtrasKey::valueSets, QVariant::fromValue(rows)}};
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace varnolt::test
