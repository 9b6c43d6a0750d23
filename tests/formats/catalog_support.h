#pragma once

// Helpers shared by the String Catalog tests: files of a catalog and rows built the way the
// editor builds them (lines of every language merged by key, each value keeping its line's
// extras, the row keeping the extras of the last line read).

#include "core/extraskeys.h"
#include "core/localizable.h"
#include "formats/catalog/catalogdocument.h"
#include "formats/catalog/catalogrows.h"
#include "formats/catalog/xcodefileextra.h"
#include "formats/catalog/stringcatalogreader.h"
#include "formats/catalog/stringcatalogwriter.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QVariant>

#include <gtest/gtest.h>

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
    QSet<Language> merged;
    for (const QString &code : codes) {
        const File file = catalogFile(path, code);
        // As the editor merges: a row holds a value of this language already only when the
        // language came before, or when the file repeats the key (its value is then the last).
        const bool mergedBefore = merged.contains(file.language);
        merged.insert(file.language);
        for (const FileLineValueHolder &line : readCatalogLines(file, slot)) {
            FileValueSetPtr &row = byKey[line.key];
            if (!row) {
                row = std::make_shared<FileValueSet>(line.key);
                rows.append(row);
            }
            FileLineValuePtr value;
            if (!row->values.isEmpty() && row->values.last()->language == file.language)
                value = row->values.last();
            else if (mergedBefore)
                value = valueFor(row->values, file.language);
            if (value) {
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

/// Reads every language of the catalog at `path` in one load, as the editor does, and checks the
/// lines against a walk of the decoded model per language: the same lines in the same order;
/// one extras map per value path, shared by its lines in every language; the forms of one
/// variation map sharing one uuid, and no other lines; the languages in the file's order.
inline void expectReadAsTheModel(const QString &path)
{
    const auto model = StringCatalog::fromFile(path);
    ASSERT_TRUE(model.has_value()) << path.toStdString();
    QStringList codes;
    for (const auto &[key, entry] : model->strings) {
        if (!entry.localizations)
            continue;
        for (const auto &[code, localization] : *entry.localizations) {
            if (!codes.contains(code))
                codes.append(code);
        }
    }
    if (!codes.contains(model->sourceLanguage.rawValue))
        codes.append(model->sourceLanguage.rawValue);
    EXPECT_EQ(StringCatalogReader::languageCodes(path).value_or(QStringList()), codes);

    // A path of a line: its entry's place among the lines, its nodes and keys.
    struct Seen {
        Extras extras;
        QUuid uuid;
    };
    QHash<QString, Seen> byPath;
    QHash<QUuid, QString> mapOfUuid;
    CatalogSlot slot;
    for (const QString &code : std::as_const(codes)) {
        const auto language = Language::fromCode(code);
        if (!language || language->code() != code)
            continue; // the editor has no File for a code it does not know
        const QList<FileLineValueHolder> read = readCatalogLines(catalogFile(path, code), slot);
        const QList<FileLineValueHolder> walked = catalogLines(*model, code);
        ASSERT_EQ(read.size(), walked.size()) << code.toStdString();
        QSet<QString> pathsOfLanguage;
        for (qsizetype i = 0; i < read.size(); ++i) {
            const FileLineValueHolder &line = read[i];
            const auto extra = line.extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
            const auto expected = walked[i].extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
            EXPECT_EQ(line.key, walked[i].key);
            EXPECT_EQ(line.value, walked[i].value) << line.key.toStdString();
            EXPECT_EQ(line.comment, walked[i].comment) << line.key.toStdString();
            EXPECT_EQ(extra.nodes, expected.nodes) << line.key.toStdString();
            EXPECT_EQ(extra.keys, expected.keys) << line.key.toStdString();
            EXPECT_FALSE(extra.uuid.isNull());
            QString id;
            for (qsizetype level = 0; level < extra.nodes.size(); ++level)
                id += QString::number(int(extra.nodes[level])) + QChar(0x1F) + extra.keys[level] + QChar(0x1E);
            if (pathsOfLanguage.contains(id))
                continue; // an entry written twice: two paths alike
            pathsOfLanguage.insert(id);
            const auto known = byPath.constFind(id);
            if (known != byPath.cend()) {
                EXPECT_TRUE(line.extras.isSharedWith(known->extras)) << line.key.toStdString();
                continue;
            }
            byPath.insert(id, {line.extras, extra.uuid});
            // The map a form belongs to: its path without the last level; a plain unit's own.
            const QString map = extra.nodes.size() > 1 ? id.section(QChar(0x1E), 0, -3) : id;
            const QString mapBefore = mapOfUuid.value(extra.uuid, map);
            EXPECT_EQ(mapBefore, map) << line.key.toStdString();
            mapOfUuid.insert(extra.uuid, map);
        }
    }
    // One uuid per map.
    QHash<QString, QUuid> uuidOfMap;
    for (auto it = mapOfUuid.cbegin(); it != mapOfUuid.cend(); ++it) {
        EXPECT_FALSE(uuidOfMap.contains(*it)) << it->toStdString();
        uuidOfMap.insert(*it, it.key());
    }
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
