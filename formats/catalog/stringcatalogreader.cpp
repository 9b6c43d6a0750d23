#include "formats/catalog/stringcatalogreader.h"

#include "core/extraskeys.h"
#include "formats/catalog/catalogdocument.h"
#include "formats/catalog/catalogerror.h"
#include "formats/catalog/catalogrows.h"
#include "formats/catalog/xcodefileextra.h"

#include <QDebug>

namespace varnolt {

LocalFileRead StringCatalogReader::read(const File &file, const LocalFileDocumentPtr &samePath) const
{
    if (file.type != FileType::xcstrings)
        return {{}, unreadableDocument(file.path, file.type, ParseError{QStringLiteral("not a String Catalog")})};
    const auto *before = samePath && samePath->path == file.path ? samePath->stateAs<CatalogDocumentState>() : nullptr;
    const auto loaded = loadCatalog(file.path, before ? before->loaded : nullptr);
    if (!loaded) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << file.path << loaded.error().reason;
        return {{}, unreadableDocument(file.path, file.type, loaded.error())};
    }
    const QString language = file.language.code();
    QList<FileLineValueHolder> lines = catalogLines((*loaded)->catalog, language);

    auto state = std::make_shared<CatalogDocumentState>();
    state->loaded = *loaded;
    // The other languages read in this load showed the same version: what they showed stays.
    if (before && before->loaded == *loaded)
        state->rowsView = before->rowsView;
    CatalogRowsView &view = state->rowsView;
    view.cells.reserve(view.cells.size() + lines.size());
    for (const FileLineValueHolder &line : std::as_const(lines)) {
        const auto extra = line.extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
        view.setValue(CatalogCellKey::of(language, extra.nodes, extra.keys), line.value);
        view.comments[line.key].insert(line.comment);
        view.entries.insert(extra.keys.value(0));
    }
    auto document = std::make_shared<LocalFileDocument>();
    document->path = file.path;
    document->type = FileType::xcstrings;
    document->bytes = (*loaded)->bytes;
    document->state = std::move(state);
    return {std::move(lines), std::move(document)};
}

Result<QStringList> StringCatalogReader::languageCodes(const QString &path)
{
    const auto loaded = loadCatalog(path);
    if (!loaded)
        return std::unexpected(makeError<CatalogError>(CatalogError::Case::read, path, loaded.error().reason));
    const StringCatalog &catalog = (*loaded)->catalog;
    QStringList codes;
    for (const auto &[key, entry] : catalog.strings) {
        if (!entry.localizations)
            continue;
        for (const auto &[code, localization] : *entry.localizations) {
            if (!codes.contains(code))
                codes.append(code);
        }
    }
    if (!codes.contains(catalog.sourceLanguage.rawValue))
        codes.append(catalog.sourceLanguage.rawValue);
    return codes;
}

} // namespace varnolt
