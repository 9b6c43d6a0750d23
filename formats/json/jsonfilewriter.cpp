#include "formats/json/jsonfilewriter.h"

#include "core/extraskeys.h"
#include "formats/json/jsonedit.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonfilereader.h"
#include "platform/fs/files.h"

#include <QDebug>

namespace varnolt {

namespace {

Error failed(JSONFileWriteError::Case kind, const QString &detail)
{
    return makeError<JSONFileWriteError>(kind, QString(), detail);
}

// The structure a blank file is written in: the one handed in, else that of the file itself.
JSONFileExtra structureFor(const Extras &extras, const JSONReadSnapshot *own)
{
    const QVariant handed = extras.value(ExtrasKey::JSONExtras);
    if (handed.canConvert<JSONFileExtra>())
        return handed.value<JSONFileExtra>();
    if (const auto slot = handed.value<JSONFileExtraSlotPtr>()) {
        if (auto extra = slot->extra())
            return *extra;
    }
    return own ? own->structure : JSONFileExtra();
}

} // namespace

QStringList JSONFileWriter::allowedRoots(const File &file)
{
    // path = <resource folder>/<language folder>/<name>
    return {fs::parent(fs::parent(file.path))};
}

Result<LocalFileDocumentPtr> JSONFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                   const Extras &extras, const LocalFileDocumentPtr &document,
                                                   const QList<FileValueSetPtr> &)
{
    auto fail = [&](const Error &error) -> Result<LocalFileDocumentPtr> {
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << file.path << error->debugDescription();
        return std::unexpected(error);
    };
    if (document && document->isUnreadable())
        return fail(failed(JSONFileWriteError::Case::unreadable, document->error->reason));
    const JSONFileState *state = document ? document->stateAs<JSONFileState>() : nullptr;
    const JSONReadSnapshot *read = state ? &state->snapshot : nullptr;

    QByteArray current;
    const bool existed = fs::exists(file.path);
    if (existed) {
        auto bytes = fs::readBytes(file.path);
        if (!bytes)
            return fail(failed(JSONFileWriteError::Case::writeFailed, bytes.error().path + QStringLiteral(": ")
                                                                          + bytes.error().message));
        current = std::move(*bytes);
    }
    auto written = writeJSONLines(current, read, values, structureFor(extras, read));
    if (!written)
        return fail(written.error());
    if (written->bytes != current) {
        if (auto saved = fs::writeBytes(written->bytes, file.path, allowedRoots(file)); !saved)
            return fail(failed(JSONFileWriteError::Case::writeFailed,
                               saved.error().path + QStringLiteral(": ") + saved.error().message));
    }
    JSONReadSnapshot next;
    next.shown = std::move(written->shown);
    next.moved = std::move(written->moved);
    next.structure = read ? read->structure : structureFor(extras, nullptr);
    auto nextDocument = std::make_shared<LocalFileDocument>();
    nextDocument->path = file.path;
    nextDocument->type = file.type;
    if (existed || !written->bytes.isEmpty())
        nextDocument->bytes = std::move(written->bytes);
    nextDocument->state = std::make_shared<const JSONFileState>(std::move(next));
    return nextDocument;
}

Result<QList<FilePtr>> JSONFileWriter::addLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                                   const ProjectFileDocumentPtr &)
{
    return std::unexpected(
        makeError<SystemError>(QStringLiteral("Adding a language to a JSON project is not supported yet")));
}

Result<QList<FilePtr>> JSONFileWriter::removeLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                                      const ProjectFileDocumentPtr &)
{
    return std::unexpected(
        makeError<SystemError>(QStringLiteral("Removing a language from a JSON project is not supported yet")));
}

} // namespace varnolt
