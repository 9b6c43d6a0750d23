#include "formats/catalog/stringcatalogwriter.h"

#include "core/extraskeys.h"
#include "core/filegoneerror.h"
#include "formats/catalog/catalogdocument.h"
#include "formats/catalog/catalogerror.h"
#include "formats/catalog/catalogwriter.h"
#include "platform/fs/files.h"

#include <QDebug>

namespace varnolt {

namespace {

Error failure(CatalogError::Case kind, const QString &path, const QString &detail)
{
    qWarning().noquote() << QStringLiteral("写入XcStrings数据失败:") << path << detail;
    return makeError<CatalogError>(kind, path, detail);
}

// A merge that refused a value beside another shape says so to the user in its own words.
Error failure(const QString &path, const CatalogMergeError &error)
{
    if (error.shown.isEmpty())
        return failure(CatalogError::Case::write, path, error.reason);
    qWarning().noquote() << QStringLiteral("写入XcStrings数据失败:") << path << error.reason;
    return makeError<CatalogError>(CatalogError::Case::shape, path, error.shown);
}

LocalFileDocumentPtr documentOf(const QString &path, std::shared_ptr<const LoadedCatalog> loaded, CatalogRowsView view,
                                std::shared_ptr<const LoadedCatalog> asRead,
                                std::shared_ptr<const OutsideChanges> outside = nullptr)
{
    auto state = std::make_shared<CatalogDocumentState>();
    state->loaded = std::move(loaded);
    state->asRead = std::move(asRead);
    state->rowsView = std::move(view);
    state->outside = std::move(outside);
    auto document = std::make_shared<LocalFileDocument>();
    document->path = path;
    document->type = FileType::xcstrings;
    document->bytes = state->loaded->bytes;
    document->state = std::move(state);
    return document;
}

// The document a read of `bytes` would give: the rows are shown the file as written.
Result<LocalFileDocumentPtr> documentAsRead(const QString &path, const QByteArray &bytes)
{
    const auto loaded = parseCatalog(bytes, false);
    if (!loaded)
        return std::unexpected(failure(CatalogError::Case::read, path, loaded.error().reason));
    auto state = std::make_shared<CatalogDocumentState>();
    state->loaded = *loaded;
    state->languagesShown = (*loaded)->shown->languages;
    auto document = std::make_shared<LocalFileDocument>();
    document->path = path;
    document->type = FileType::xcstrings;
    document->bytes = bytes;
    document->state = std::move(state);
    return document;
}

} // namespace

Result<LocalFileDocumentPtr> StringCatalogWriter::write(const QList<FileLineValueHolder> &, const File &file,
                                                        const Extras &extras, const LocalFileDocumentPtr &document,
                                                        const QList<FileValueSetPtr> &rows) const
{
    if (file.type != FileType::xcstrings)
        return document;
    // Rows read from a catalog that could not be read hold none of its entries.
    if (document && document->isUnreadable())
        return std::unexpected(failure(CatalogError::Case::read, file.path, document->error->reason));
    const auto *state = document ? document->stateAs<CatalogDocumentState>() : nullptr;
    // No rows from a catalog they were read from: the group's last rows were removed, and the
    // entries they showed go. Without that document nothing tells what they were.
    if (rows.isEmpty() && !state)
        return std::unexpected(failure(CatalogError::Case::write, file.path, QStringLiteral("the rows were not passed")));
    const std::shared_ptr<const LoadedCatalog> asRead = state ? state->readCatalog() : nullptr;
    const std::optional<CatalogRowsView> shown = state ? std::optional(state->shownRows()) : std::nullopt;
    // Merged over what the file holds when it is replaced: a change made by someone else while
    // the merge ran is merged over again, never overwritten.
    for (int attempt = 0;; ++attempt) {
        if (attempt > 20)
            return std::unexpected(
                failure(CatalogError::Case::write, file.path, QStringLiteral("the file kept changing while it was saved")));
        // Deleted by someone else: not made again from the rows without the user choosing so.
        if (document && document->bytes && !fs::exists(file.path))
            return std::unexpected(makeError<FileGoneError>(file.path));
        // No document and no file: the user chose to write it again, whole, from the rows.
        if (!state && !fs::exists(file.path)) {
            QString source = extras.value(ExtrasKey::sourceLanguage).toString();
            if (source.isEmpty())
                source = file.language.code();
            const auto made = catalogFromRows(rows, source, file.language.code());
            if (!made)
                return std::unexpected(failure(file.path, made.error()));
            const auto replaced = fs::replaceIfUnchanged(made->catalog->bytes, std::nullopt, file.path, file.allowedRoots());
            if (!replaced)
                return std::unexpected(failure(CatalogError::Case::write, file.path, replaced.error().message));
            if (*replaced == fs::Replace::written)
                return documentAsRead(file.path, made->catalog->bytes);
            continue; // made meanwhile by someone else: merged over as it is now
        }
        // A catalog that cannot be read back is never replaced from rows.
        const auto loaded = loadCatalog(file.path, state ? state->loaded : nullptr);
        if (!loaded)
            return std::unexpected(failure(CatalogError::Case::read, file.path, loaded.error().reason));
        const auto update = mergeCatalogRows(**loaded, rows, file.language.code(), shown ? &*shown : nullptr,
                                             state ? state->loaded.get() : nullptr, asRead.get());
        if (!update)
            return std::unexpected(failure(file.path, update.error()));
        if (!update->changed && update->outside)
            return documentOf(file.path, *loaded, update->rowsView, asRead, update->outside);
        if (!update->changed)
            return documentOf(file.path, *loaded, shown.value_or(CatalogRowsView{}), asRead);
        const auto replaced =
            fs::replaceIfUnchanged(update->catalog->bytes, QByteArrayView((*loaded)->bytes), file.path, file.allowedRoots());
        if (!replaced)
            return std::unexpected(failure(CatalogError::Case::write, file.path, replaced.error().message));
        if (*replaced == fs::Replace::written)
            return documentOf(file.path, update->catalog, update->rowsView, asRead, update->outside);
    }
}

std::expected<void, Error> StringCatalogWriter::removeLanguage(const QString &path, const QString &languageCode,
                                                               const QStringList &allowedRoots)
{
    const auto loaded = loadCatalog(path);
    if (!loaded)
        return std::unexpected(makeError<CatalogError>(CatalogError::Case::read, path, loaded.error().reason));
    const auto update = removeCatalogLanguage(**loaded, languageCode);
    if (!update)
        return std::unexpected(makeError<CatalogError>(CatalogError::Case::write, path, update.error()));
    if (!update->changed)
        return {};
    if (auto written = fs::writeBytes(update->catalog->bytes, path, allowedRoots); !written)
        return std::unexpected(makeError<CatalogError>(CatalogError::Case::write, path, written.error().message));
    return {};
}

} // namespace varnolt
