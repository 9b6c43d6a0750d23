#include "formats/xml/xmlfilewriter.h"

#include "formats/xml/xmlextraskeys.h"
#include "platform/fs/files.h"

#include <QDebug>

namespace varnolt {

namespace {

Error writeFailure(const QString &what)
{
    return makeError<SystemError>(what);
}

} // namespace

XMLFileWriter::XMLFileWriter(LocalFileWriteOptions options, std::shared_ptr<XMLReadMemory> memory)
    : m_options(options), m_memory(std::move(memory))
{
}

QStringList XMLFileWriter::allowedRoots(const File &file)
{
    QStringList roots = file.extras.value(XMLExtrasKey::projectRoots).toStringList();
    if (roots.isEmpty())
        roots.append(fs::parent(fs::parent(file.path)));
    return roots;
}

std::expected<void, Error> XMLFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                const Extras &)
{
    if (file.type != FileType::xml)
        return {};
    auto fail = [&](const QString &reason) -> std::expected<void, Error> {
        qWarning().noquote() << QStringLiteral("写入XML数据失败:") << file.path << reason;
        return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + reason));
    };
    std::lock_guard lock(m_writeMutex);
    QByteArray current;
    if (fs::exists(file.path)) {
        auto bytes = fs::readBytes(file.path);
        if (!bytes)
            return fail(bytes.error().message);
        current = std::move(*bytes);
    }
    const auto snapshot = m_memory ? m_memory->snapshot(file.path) : std::nullopt;
    const auto known = m_memory ? m_memory->knownComments(file.path) : resources::KnownComments{};
    resources::PatchOptions options;
    options.defaultFolder = fs::lastComponent(fs::parent(file.path)) == u"values";
    auto patched = resources::patch(current, snapshot, known, values, options);
    if (!patched)
        return fail(patched.error());
    if (patched->changed) {
        auto written = fs::writeBytes(patched->bytes, file.path, allowedRoots(file));
        if (!written)
            return fail(written.error().path + QStringLiteral(": ") + written.error().message);
    }
    if (m_memory)
        m_memory->rememberWritten(file.path, std::move(patched->snapshot));
    return {};
}

Result<QList<FilePtr>> XMLFileWriter::addLanguage(Language, const QList<FileGroupPtr> &, const QString &)
{
    return std::unexpected(writeFailure(QStringLiteral("Adding a language to an Android project is not supported yet")));
}

Result<QList<FilePtr>> XMLFileWriter::removeLanguage(Language, const QList<FileGroupPtr> &, const QString &)
{
    return std::unexpected(
        writeFailure(QStringLiteral("Removing a language from an Android project is not supported yet")));
}

} // namespace varnolt
