/*
 * Formats parse errors and makes documents that carry only an error.
 */
#include "core/localfiledocument.h"

namespace varnolt {

QString ParseError::message() const
{
    if (line <= 0)
        return reason;
    // The reason goes in last, so a "%1" inside it is left alone.
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(reason);
}

LocalFileDocumentPtr unreadableDocument(const QString &path, FileType type, ParseError error)
{
    auto document = std::make_shared<LocalFileDocument>();
    document->path = path;
    document->type = type;
    document->error = std::move(error);
    return document;
}

} // namespace varnolt
