#pragma once

#include "core/error.h"
#include "core/localfileio.h"
#include "core/localizable.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace varnolt {

/// Writes String Catalogs from the group's rows and the document they were read with. Keeps
/// no state between writes.
class StringCatalogWriter {
public:
    /// Writes the rows into the catalog at `file.path`; `values` is not used. Only entries whose
    /// rows changed are rewritten, measured against what `document` says the rows were shown,
    /// so entries and values others changed in the file since are kept; everything else keeps
    /// its bytes. Never written: a catalog that does not decode now (CatalogError::Case::read)
    /// or did not when its rows were read, nor one with no row holding a value or outside the
    /// file's allowed folders (Case::write). With no document and no file at the path (the user
    /// chose to write a catalog deleted outside again), the catalog is made from the rows alone,
    /// its source language that of `extras` (ExtrasKey::sourceLanguage); the next document is
    /// the one a read of it would give. Returns the next document.
    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                       const Extras &extras, const LocalFileDocumentPtr &document,
                                       const QList<FileValueSetPtr> &rows) const;

    /// Removes one language's localizations from every entry of the catalog at `path`, keeping
    /// every other byte; the file must lie inside `allowedRoots` when they are given. Fails with
    /// CatalogError::Case::read when the catalog cannot be read or decoded, with Case::write when
    /// the result cannot be written.
    static std::expected<void, Error> removeLanguage(const QString &path, const QString &languageCode,
                                                     const QStringList &allowedRoots);
};

} // namespace varnolt
