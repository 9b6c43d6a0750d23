#include "formats/xml/xmlfilewriter.h"

#include "formats/xml/xmlextraskeys.h"
#include "formats/xml/xmlfilereader.h"
#include "platform/fs/files.h"

#include <QDebug>

namespace varnolt {

namespace {

Error writeFailure(const QString &what)
{
    return makeError<SystemError>(what);
}

} // namespace

XMLFileWriter::XMLFileWriter(LocalFileWriteOptions options) : m_options(options) {}

QStringList XMLFileWriter::allowedRoots(const File &file)
{
    QStringList roots = file.extras.value(XMLExtrasKey::projectRoots).toStringList();
    if (roots.isEmpty())
        roots.append(fs::parent(fs::parent(file.path)));
    return roots;
}

Result<LocalFileDocumentPtr> XMLFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                  const Extras &, const LocalFileDocumentPtr &document,
                                                  const QList<FileValueSetPtr> &rows)
{
    if (file.type != FileType::xml)
        return document;
    auto fail = [&](const QString &reason) -> Result<LocalFileDocumentPtr> {
        qWarning().noquote() << QStringLiteral("写入XML数据失败:") << file.path << reason;
        return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + reason));
    };
    QByteArray current;
    if (fs::exists(file.path)) {
        auto bytes = fs::readBytes(file.path);
        if (!bytes)
            return fail(bytes.error().message);
        current = std::move(*bytes);
    }
    std::optional<resources::Snapshot> snapshot;
    if (document && document->isUnreadable()) {
        snapshot = resources::unreadableSnapshot(document->error->reason);
    } else if (document) {
        if (const auto *state = document->stateAs<XMLFileState>())
            snapshot = state->snapshot;
    }
    resources::PatchOptions options;
    options.defaultFolder = fs::lastComponent(fs::parent(file.path)) == u"values";
    auto patched = resources::patch(current, snapshot, resources::knownComments(rows), values, options);
    if (!patched)
        return fail(patched.error());
    if (patched->changed) {
        auto written = fs::writeBytes(patched->bytes, file.path, allowedRoots(file));
        if (!written)
            return fail(written.error().path + QStringLiteral(": ") + written.error().message);
    }
    auto next = std::make_shared<LocalFileDocument>();
    next->path = file.path;
    next->type = file.type;
    next->bytes = std::move(patched->bytes);
    next->state = std::make_shared<const XMLFileState>(std::move(patched->snapshot));
    return LocalFileDocumentPtr(std::move(next));
}

Result<QList<FilePtr>> XMLFileWriter::addLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                                  const ProjectFileDocumentPtr &)
{
    return std::unexpected(writeFailure(QStringLiteral("Adding a language to an Android project is not supported yet")));
}

Result<QList<FilePtr>> XMLFileWriter::removeLanguage(Language, const QList<FileGroupPtr> &, const QString &,
                                                     const ProjectFileDocumentPtr &)
{
    return std::unexpected(
        writeFailure(QStringLiteral("Removing a language from an Android project is not supported yet")));
}

} // namespace varnolt
