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
    if (const auto record = handed.value<JSONReadRecordPtr>()) {
        if (const auto snapshot = record->snapshot(); snapshot && snapshot->readable)
            return snapshot->structure;
    }
    return own ? own->structure : JSONFileExtra();
}

} // namespace

QStringList JSONFileWriter::allowedRoots(const File &file)
{
    // path = <resource folder>/<language folder>/<name>
    return {fs::parent(fs::parent(file.path))};
}

std::expected<void, Error> JSONFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                 const Extras &extras)
{
    auto fail = [&](const Error &error) -> std::expected<void, Error> {
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << file.path << error->debugDescription();
        return std::unexpected(error);
    };
    const JSONReadRecordPtr record = JSONFileReader::readRecord(file);
    const std::shared_ptr<const JSONReadSnapshot> read = record ? record->snapshot() : nullptr;

    QByteArray current;
    if (fs::exists(file.path)) {
        auto bytes = fs::readBytes(file.path);
        if (!bytes)
            return fail(failed(JSONFileWriteError::Case::writeFailed, bytes.error().path + QStringLiteral(": ")
                                                                          + bytes.error().message));
        current = std::move(*bytes);
    }
    auto written = writeJSONLines(current, read.get(), values, structureFor(extras, read.get()));
    if (!written)
        return fail(written.error());
    if (written->bytes != current) {
        if (auto saved = fs::writeBytes(written->bytes, file.path, allowedRoots(file)); !saved)
            return fail(failed(JSONFileWriteError::Case::writeFailed,
                               saved.error().path + QStringLiteral(": ") + saved.error().message));
    }
    if (record) {
        auto snapshot = std::make_shared<JSONReadSnapshot>();
        snapshot->shown = std::move(written->shown);
        snapshot->moved = std::move(written->moved);
        snapshot->structure = read ? read->structure : structureFor(extras, nullptr);
        record->setSnapshot(std::move(snapshot));
    }
    return {};
}

Result<QList<FilePtr>> JSONFileWriter::addLanguage(Language, const QList<FileGroupPtr> &, const QString &)
{
    return std::unexpected(
        makeError<SystemError>(QStringLiteral("Adding a language to a JSON project is not supported yet")));
}

Result<QList<FilePtr>> JSONFileWriter::removeLanguage(Language, const QList<FileGroupPtr> &, const QString &)
{
    return std::unexpected(
        makeError<SystemError>(QStringLiteral("Removing a language from a JSON project is not supported yet")));
}

} // namespace varnolt
