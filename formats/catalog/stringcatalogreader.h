#pragma once

#include "core/error.h"
#include "core/localfileio.h"
#include "core/localizable.h"

#include <QStringList>

namespace varnolt {

/// Reads String Catalogs (".xcstrings"): one File per language, all of one path. Keeps no
/// state: the parsed catalog travels in the document (CatalogDocumentState).
class StringCatalogReader {
public:
    /// The lines of one language: one per entry and per variation form, each with its
    /// XcodeFileExtra under ExtrasKey::XcodeExtras; and the document. `samePath` is the
    /// document another language of the catalog gave in this load: its parsed catalog is
    /// reused while the file holds the same bytes, and what the rows were shown grows by this
    /// language. A catalog that cannot be read or does not decode gives no lines and a
    /// document with the error (line and column of a syntax error).
    LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) const;

    /// The language codes a catalog holds: those of its entries' localizations in order of
    /// first appearance, then its source language. Fails (CatalogError::Case::read) when it
    /// cannot be read.
    static Result<QStringList> languageCodes(const QString &path);
};

} // namespace varnolt
