#include "core/localfiledocument.h"

namespace varnolt {

LocalFileDocumentPtr unreadableDocument(const QString &path, FileType type, ParseError error)
{
    auto document = std::make_shared<LocalFileDocument>();
    document->path = path;
    document->type = type;
    document->error = std::move(error);
    return document;
}

} // namespace varnolt
