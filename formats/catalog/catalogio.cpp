/*
 * Reads one language of a catalog as rows, writes a group's rows back, and lists or removes
 * languages, all through a CatalogCache. A read also records in the cache what its rows showed; a
 * write hands that view to mergeCatalogRows along with the new rows, and store() puts the result
 * on disk and in the cache. Both operations that change a file hold one mutex from loading to
 * storing. Overloads without a cache argument use the shared cache.
 */
#include "formats/catalog/catalogio.h"

#include "core/extraskeys.h"
#include "formats/catalog/catalogcache.h"
#include "formats/catalog/catalogerror.h"
#include "formats/catalog/catalogrows.h"
#include "formats/catalog/catalogwriter.h"
#include "formats/catalog/xcodefileextra.h"
#include "formats/xcode/xcodefilewriter.h"
#include "platform/fs/files.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace varnolt {

namespace {

// One read-modify-write of a catalog at a time, so that two writes cannot interleave.
QMutex &catalogWriteMutex()
{
    // One mutex serves all paths, so writes to different catalogs also wait for each other. It is
    // not recursive: a function holding it must not call another that locks it, or the thread
    // deadlocks.
    static QMutex mutex;
    return mutex;
}

// Logs and builds the error in one step, for failures met before store() is reached;
// writeCatalogValues logs the errors of store() itself.
Error writeFailure(const File &file, const QString &detail)
{
    qWarning().noquote() << QStringLiteral("写入XcStrings数据失败:") << file.path << detail;
    return makeError<CatalogError>(CatalogError::Case::write, file.path, detail);
}

std::expected<void, Error> store(const CatalogUpdate &update, const QString &path,
                                 const QStringList &allowedRoots, CatalogCache &cache)
{
    // An unchanged update counts as success and touches neither the file nor the cache.
    if (!update.changed)
        return {};
    if (auto written = fs::writeBytes(update.catalog->bytes, path, allowedRoots); !written) {
        // After a failed write the cached catalog can no longer be assumed to match the file, so
        // it is dropped.
        cache.invalidate(path);
        return std::unexpected(makeError<CatalogError>(CatalogError::Case::write, path,
                                                       written.error().message));
    }
    cache.store(path, update.catalog);
    return {};
}

} // namespace

QList<FileLineValueHolder> readCatalogValues(const File &file)
{
    return readCatalogValues(file, CatalogCache::shared());
}

QList<FileLineValueHolder> readCatalogValues(const File &file, CatalogCache &cache)
{
    if (file.type != FileType::xcstrings)
        return {};
    const auto loaded = cache.load(file.path);
    // The caller gets the same empty list as for a catalog without rows; only the log tells them
    // apart.
    if (!loaded) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << file.path << loaded.error();
        return {};
    }
    const QString language = file.language.code();
    QList<FileLineValueHolder> lines = catalogLines((*loaded)->catalog, language);
    CatalogRowsView read;
    for (const FileLineValueHolder &line : std::as_const(lines)) {
        const auto extra = line.extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
        // The id needs the language because the same nodes and keys recur in each language, and
        // the views of several reads are added up under one path.
        read.values.insert(catalogValueId(language, extra.nodes, extra.keys), line.value);
        read.comments[line.key].insert(line.comment);
        // The first key names the entry; value(0) gives an empty string instead of failing when
        // there are no keys.
        read.entries.insert(extra.keys.value(0));
    }
    cache.addReadToRowsView(file.path, (*loaded)->generation, read);
    return lines;
}

std::expected<void, Error> writeCatalogValues(const QList<FileLineValueHolder> &values,
                                              const File &file, const Extras &extras)
{
    return writeCatalogValues(values, file, extras, CatalogCache::shared());
}

std::expected<void, Error> writeCatalogValues(const QList<FileLineValueHolder> &, const File &file,
                                              const Extras &extras, CatalogCache &cache)
{
    if (file.type != FileType::xcstrings)
        return {};
    const QVariant rows = extras.value(ExtrasKey::valueSets);
    // A missing valueSets gives an invalid variant and fails here, so a caller passing only
    // `values` gets an error and the catalog stays as it is.
    if (!rows.canConvert<QList<FileValueSetPtr>>())
        return std::unexpected(writeFailure(file, QStringLiteral("the rows were not passed")));

    // Taken before the load, so that the merge starts from what the previous write stored.
    QMutexLocker locker(&catalogWriteMutex());
    const auto loaded = cache.load(file.path);
    if (!loaded) {
        // A catalog that cannot be read back is never replaced from rows.
        qWarning().noquote() << QStringLiteral("写入XcStrings数据失败:") << file.path
                             << loaded.error();
        return std::unexpected(
            makeError<CatalogError>(CatalogError::Case::read, file.path, loaded.error()));
    }
    // Held in a local so that the view outlives the merge, which reads it through a raw pointer.
    const auto seen = cache.rowsView(file.path);
    const auto update = mergeCatalogRows(**loaded, rows.value<QList<FileValueSetPtr>>(),
                                         file.language.code(), seen.get());
    if (!update)
        return std::unexpected(writeFailure(file, update.error()));
    auto stored = store(*update, file.path, XcodeFileWriter::allowedRoots(file), cache);
    // The rows now show the new catalog, so their view is stored under its generation; a failed or
    // unchanged write sets none.
    if (stored && update->changed)
        cache.setRowsView(file.path, update->catalog->generation, update->rowsView);
    if (!stored)
        qWarning().noquote() << QStringLiteral("写入XcStrings数据失败:")
                             << stored.error()->debugDescription();
    return stored;
}

Result<QStringList> catalogLanguageCodes(const QString &path, CatalogCache &cache)
{
    const auto loaded = cache.load(path);
    if (!loaded)
        return std::unexpected(
            makeError<CatalogError>(CatalogError::Case::read, path, loaded.error()));
    const StringCatalog &catalog = (*loaded)->catalog;
    QStringList codes;
    for (const auto &[key, entry] : catalog.strings) {
        // An entry without localizations adds no code; if no entry has one, the result is the
        // source language alone.
        if (!entry.localizations)
            continue;
        for (const auto &[code, localization] : *entry.localizations) {
            if (!codes.contains(code))
                codes.append(code);
        }
    }
    // With source en and entries localized in de, fr and then fr, es, the result is de, fr, es,
    // en. Had an entry held en, it would keep the place where it was met.
    if (!codes.contains(catalog.sourceLanguage.rawValue))
        codes.append(catalog.sourceLanguage.rawValue);
    return codes;
}

std::expected<void, Error> removeCatalogLanguage(const QString &path, const QString &languageCode,
                                                 const QStringList &allowedRoots,
                                                 CatalogCache &cache)
{
    QMutexLocker locker(&catalogWriteMutex());
    const auto loaded = cache.load(path);
    if (!loaded)
        return std::unexpected(
            makeError<CatalogError>(CatalogError::Case::read, path, loaded.error()));
    // This overload works on the loaded catalog and returns an update; the disk is first touched
    // in store().
    const auto update = removeCatalogLanguage(**loaded, languageCode);
    if (!update)
        return std::unexpected(
            makeError<CatalogError>(CatalogError::Case::write, path, update.error()));
    return store(*update, path, allowedRoots, cache);
}

} // namespace varnolt

namespace varnolt {

Result<QStringList> catalogLanguageCodes(const QString &path)
{
    return catalogLanguageCodes(path, CatalogCache::shared());
}

std::expected<void, Error> removeCatalogLanguage(const QString &path, const QString &languageCode,
                                                 const QStringList &allowedRoots)
{
    return removeCatalogLanguage(path, languageCode, allowedRoots, CatalogCache::shared());
}

} // namespace varnolt
