#pragma once

#include "core/error.h"
#include "core/localizable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace varnolt {

class CatalogCache;

// Without a cache argument these use CatalogCache::shared(): the files of one catalog group
// then parse the catalog once, and a write compares the rows with what they were read from.

/// The lines of one language of a String Catalog: one per entry and per variation form, each
/// with its XcodeFileExtra under ExtrasKey::XcodeExtras. A catalog that cannot be read or does
/// not decode gives no lines.
QList<FileLineValueHolder> readCatalogValues(const File &file);
QList<FileLineValueHolder> readCatalogValues(const File &file, CatalogCache &cache);

/// Writes the group's rows (a QList<FileValueSetPtr> under ExtrasKey::valueSets in `extras`)
/// into the catalog at `file.path`; `values` is not used. Only entries whose rows changed are
/// rewritten; everything else keeps its bytes. A catalog that does not decode is never written
/// (CatalogError::Case::read), nor one with no row holding a value or outside the project's
/// folders (XcodeFileWriter::allowedRoots) (Case::write).
std::expected<void, Error> writeCatalogValues(const QList<FileLineValueHolder> &values,
                                              const File &file, const Extras &extras);
std::expected<void, Error> writeCatalogValues(const QList<FileLineValueHolder> &values,
                                              const File &file, const Extras &extras,
                                              CatalogCache &cache);

/// The language codes a catalog holds: those of its entries' localizations in order of first
/// appearance, then its source language. Fails (CatalogError::Case::read) when it cannot be read.
Result<QStringList> catalogLanguageCodes(const QString &path);
Result<QStringList> catalogLanguageCodes(const QString &path, CatalogCache &cache);

/// Removes one language's localizations from every entry of the catalog at `path`, keeping
/// every other byte; the file must lie inside `allowedRoots` when they are given. Fails with
/// CatalogError::Case::read when the catalog cannot be read or decoded, with Case::write when
/// the result cannot be written.
std::expected<void, Error> removeCatalogLanguage(const QString &path, const QString &languageCode,
                                                 const QStringList &allowedRoots);
std::expected<void, Error> removeCatalogLanguage(const QString &path, const QString &languageCode,
                                                 const QStringList &allowedRoots,
                                                 CatalogCache &cache);

} // namespace varnolt
