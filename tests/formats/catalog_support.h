#pragma once

// Helpers shared by the String Catalog tests: files of a catalog and rows built the way the
// editor builds them (lines of every language merged by key, each value keeping its line's
// extras, the row keeping the extras of the last line read).

#include "core/extraskeys.h"
#include "core/localizable.h"
#include "formats/catalog/catalogdocument.h"
#include "formats/catalog/stringcatalogreader.h"
#include "formats/catalog/stringcatalogwriter.h"

#include <QFile>
#include <QHash>
#include <QVariant>

namespace varnolt::test {

inline File catalogFile(const QString &path, const QString &code)
{
    return File(QStringLiteral("CATALOG"), FileType::xcstrings, *Language::fromCode(code), path,
                QString());
}

/// A catalog's document as the editor's group holds it: made by a load (the languages read one
/// after the other, each handed the document of the one before), replaced by each write.
struct CatalogSlot {
    LocalFileDocumentPtr document;

    const CatalogDocumentState *state() const
    {
        return document ? document->stateAs<CatalogDocumentState>() : nullptr;
    }
};

/// One language's lines, read as part of the load that made `slot`'s document.
inline QList<FileLineValueHolder> readCatalogLines(const File &file, CatalogSlot &slot)
{
    LocalFileRead read = StringCatalogReader().read(file, slot.document);
    slot.document = read.document;
    return read.lines;
}

/// Writes the rows through the slot's document and keeps the document the write returns.
inline std::expected<void, Error> writeCatalog(const File &file, const QList<FileValueSetPtr> &rows,
                                               CatalogSlot &slot)
{
    auto written = StringCatalogWriter().write({}, file, {}, slot.document, rows);
    if (!written)
        return std::unexpected(written.error());
    slot.document = *written;
    return {};
}

/// The rows of a new load of the catalog (a new document in `slot`).
inline QList<FileValueSetPtr> buildCatalogRows(const QString &path, const QStringList &codes,
                                               CatalogSlot &slot)
{
    slot = {};
    QList<FileValueSetPtr> rows;
    QHash<QString, FileValueSetPtr> byKey;
    for (const QString &code : codes) {
        const File file = catalogFile(path, code);
        for (const FileLineValueHolder &line : readCatalogLines(file, slot)) {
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
