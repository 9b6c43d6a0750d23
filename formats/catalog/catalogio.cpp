#include "formats/catalog/catalogio.h"

#include "formats/catalog/catalogerror.h"

namespace varnolt {

QList<FileLineValueHolder> readCatalogValues(const File &)
{
    return {};
}

std::expected<void, Error> writeCatalogValues(const QList<FileLineValueHolder> &, const File &file,
                                              const Extras &)
{
    return std::unexpected(makeError<CatalogError>(CatalogError::Case::write, file.path,
                                                   QStringLiteral("not available yet")));
}

} // namespace varnolt
