#pragma once

#include "core/localfiledocument.h"
#include "formats/catalog/catalogjson.h"
#include "formats/catalog/stringcatalog.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <expected>
#include <memory>

namespace varnolt {

/// One catalog file as read: its bytes, the parsed document (with byte ranges) and the model.
struct LoadedCatalog {
    QByteArray bytes;
    catalogjson::Value document;
    StringCatalog catalog;
};

/// What a group's rows showed of a catalog when they were read or last written: values by
/// language and value path (`catalogValueId`), the comments of each row key, and entry keys.
struct CatalogRowsView {
    QHash<QString, QString> values;
    QHash<QString, QSet<QString>> comments;
    QSet<QString> entries;
    /// Entries that a write moved to a new key, by the key their rows were read with (the rows
    /// keep that key in their extras until they are read again).
    QHash<QString, QString> renamed;

    void add(const CatalogRowsView &other);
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

} // namespace varnolt
