#include "formats/catalog/catalogdocument.h"

#include "platform/fs/files.h"

namespace varnolt {

namespace {

// 1-based line and column (in bytes) of a byte offset.
ParseError errorAt(const QByteArray &bytes, qsizetype offset, QString reason)
{
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    const QByteArrayView before(bytes.constData(), offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return ParseError{std::move(reason), int(before.count('\n')) + 1, int(offset - lineStart) + 1};
}

} // namespace

std::expected<std::shared_ptr<const LoadedCatalog>, ParseError> parseCatalog(QByteArray bytes)
{
    auto document = catalogjson::parse(bytes);
    if (!document)
        return std::unexpected(errorAt(bytes, document.error().offset,
                                       QStringLiteral("not JSON: ") + document.error().message));
    auto catalog = StringCatalog::decode(*document);
    if (!catalog)
        return std::unexpected(ParseError{QStringLiteral("not a String Catalog: ") + catalog.error()});
    auto loaded = std::make_shared<LoadedCatalog>();
    loaded->bytes = std::move(bytes);
    loaded->document = std::move(*document);
    loaded->catalog = std::move(*catalog);
    return loaded;
}

std::expected<std::shared_ptr<const LoadedCatalog>, ParseError>
loadCatalog(const QString &path, const std::shared_ptr<const LoadedCatalog> &known)
{
    auto bytes = fs::readBytes(path);
    if (!bytes)
        return std::unexpected(ParseError{bytes.error().message});
    if (known && known->bytes == *bytes)
        return known;
    return parseCatalog(std::move(*bytes));
}

void CatalogRowsView::add(const CatalogRowsView &other)
{
    values.insert(other.values);
    for (auto it = other.comments.cbegin(); it != other.comments.cend(); ++it)
        comments[it.key()].unite(it.value());
    entries.unite(other.entries);
    renamed.insert(other.renamed);
}

} // namespace varnolt
