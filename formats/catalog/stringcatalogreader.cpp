/*
 * Turns one language of a String Catalog into rows, plus the document that a later save is
 * measured against. The catalog goes through loadCatalog, gets its shown rows, and is then
 * narrowed to the cells of the requested language. Languages of one path can be read in turn, each
 * call being handed the document of an earlier one. The parsed catalog and the list of shown
 * languages therefore carry over in CatalogDocumentState, not in the reader.
 */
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
    // A document of another path counts as none: loadCatalog then gets no earlier catalog to
    // reuse.
    const auto *before = samePath && samePath->path == file.path ? samePath->stateAs<CatalogDocumentState>() : nullptr;
    auto loaded = loadCatalog(file.path, before ? before->loaded : nullptr, KnownCatalogCheck::stamp);
    // A catalog that a write made keeps no lines: its bytes are read again.
    if (loaded)
        loaded = withShownRows(*loaded);
    if (!loaded) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << file.path << loaded.error().reason;
        return {{}, unreadableDocument(file.path, file.type, loaded.error())};
    }
    const QString language = file.language.code();
    const CatalogShown &shown = *(*loaded)->shown;
    QList<FileLineValueHolder> lines;
    // A language without cells gives no lines but still a document, so the read succeeds.
    if (const std::vector<CatalogShown::Cell> *cells = shown.cellsOf(language)) {
        lines.reserve(qsizetype(cells->size()));
        for (const CatalogShown::Cell &cell : *cells) {
            const CatalogShown::Path &path = shown.paths[size_t(cell.path)];
            FileLineValueHolder &line = lines.emplace_back();
            line.key = path.rowKey;
            line.value = cell.value;
            line.comment = shown.comments[size_t(path.entry)];
            line.extras = path.extras;
        }
    }

    auto state = std::make_shared<CatalogDocumentState>();
    state->loaded = *loaded;
    // The other languages read in this load showed the same version: what they showed stays.
    if (before && before->loaded == *loaded) {
        // Reached only when both states point at the same loaded catalog object; after a fresh
        // load the list starts with this language alone.
        state->languagesShown = before->languagesShown;
        if (before->rowsView) {
            state->rowsView = before->rowsView;
            addShownRows(*state->rowsView, shown, {language});
        }
    }
    // What the rows are shown is made from the catalog when a write first needs it.
    if (!state->languagesShown.contains(language))
        state->languagesShown.append(language);
    auto document = std::make_shared<LocalFileDocument>();
    document->path = file.path;
    document->type = FileType::xcstrings;
    // StringCatalogWriter takes bytes held here as proof that the file existed, and answers
    // FileGoneError when it is missing later.
    document->bytes = (*loaded)->bytes;
    // A repeated member does not fail the read: the lines are still returned, with the refusal
    // recorded in the document.
    if ((*loaded)->repeatedMember)
        document->writeRefusal = repeatedMemberRefusal(*(*loaded)->repeatedMember);
    document->state = std::move(state);
    return {std::move(lines), std::move(document)};
}

Result<QStringList> StringCatalogReader::languageCodes(const QString &path)
{
    const auto loaded = loadCatalog(path);
    if (!loaded)
        return std::unexpected(makeError<CatalogError>(CatalogError::Case::read, path, loaded.error().reason));
    return (*loaded)->shown->languages;
}

} // namespace varnolt
