#pragma once

#include "core/localfiledocument.h"
#include "formats/catalog/catalogjson.h"
#include "formats/catalog/stringcatalog.h"
#include "formats/catalog/xcodefileextra.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace varnolt {

/// Where one member of "strings" lies in the file's bytes.
struct CatalogEntrySpan {
    /// The opening quote of its name.
    qsizetype nameBegin = 0;
    /// Its value, from the opening brace to past the closing one.
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;

    friend bool operator==(const CatalogEntrySpan &, const CatalogEntrySpan &) = default;
};

/// One catalog file as read: its bytes, the model, and where the entries lie in the bytes, which
/// is all a write needs to splice changed entries into the text (an entry it changes is parsed
/// again from its own bytes).
struct LoadedCatalog {
    QByteArray bytes;
    StringCatalog catalog;
    /// The opening quote of the root's "strings" member, and its object.
    qsizetype stringsNameBegin = 0;
    qsizetype stringsBegin = 0;
    qsizetype stringsEnd = 0;
    /// One per member of "strings", in the order of `catalog.strings`.
    std::vector<CatalogEntrySpan> entrySpans;
    /// Entry keys to their last place in `catalog.strings` (the one decoding keeps).
    QHash<QString, int> entryIndex;
    /// A member name that some object of the file holds twice (the first one met), if any.
    std::optional<QString> repeatedMember;

    /// The document of the entry at `index`, parsed from its bytes.
    std::expected<catalogjson::Value, QString> entryValue(int index) const;
};

/// Where one value of a catalog sits, as a hash key: its language and value path. A plain unit
/// keeps only its entry key, so that looking one up builds no list.
struct CatalogCellKey {
    QString language;
    QString entryKey;
    /// Empty for a plain unit.
    QList<XcodeStringNode> nodes;
    QList<QString> keys;

    static CatalogCellKey of(const QString &language, const QList<XcodeStringNode> &nodes,
                             const QList<QString> &keys);
    /// The row key the reader gives the value: the keys joined by ".".
    QString rowKey() const;

    friend bool operator==(const CatalogCellKey &, const CatalogCellKey &) = default;
};
size_t qHash(const CatalogCellKey &key, size_t seed = 0) noexcept;

/// What a group's rows showed of a catalog when they were read or last written: values by
/// language and value path, the comments of each row key, and entry keys.
struct CatalogRowsView {
    /// Each value's place in `cellValues`.
    QHash<CatalogCellKey, qsizetype> cells;
    QList<QString> cellValues;
    /// The row keys of `cells`.
    QSet<QString> rowKeys;
    QHash<QString, QSet<QString>> comments;
    QSet<QString> entries;
    /// Entries that a write moved to a new key, by the key their rows were read with (the rows
    /// keep that key in their extras until they are read again).
    QHash<QString, QString> renamed;

    /// Stores the value shown at `key`, replacing an earlier one.
    void setValue(const CatalogCellKey &key, const QString &value);
    const QString *value(const CatalogCellKey &key) const;
};

/// What a String Catalog's document keeps: the catalog as parsed (shared by the documents of
/// one load and by the writes after it, so the file is parsed once) and what the rows showed.
struct CatalogDocumentState final : FormatState {
    std::shared_ptr<const LoadedCatalog> loaded;
    CatalogRowsView rowsView;
};

/// Parses and decodes catalog bytes. A syntax error keeps its line and column.
std::expected<std::shared_ptr<const LoadedCatalog>, ParseError> parseCatalog(QByteArray bytes);

/// The catalog at `path` read from disk, reusing `known` when the file still holds its bytes.
std::expected<std::shared_ptr<const LoadedCatalog>, ParseError>
loadCatalog(const QString &path, const std::shared_ptr<const LoadedCatalog> &known = nullptr);

/// The first member name that one object of `value` holds twice, or none.
std::optional<QString> repeatedMemberName(const catalogjson::Value &value);

} // namespace varnolt
