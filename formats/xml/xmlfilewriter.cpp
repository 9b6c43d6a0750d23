#include "formats/xml/xmlfilewriter.h"

#include "formats/languagefiles.h"
#include "formats/xml/xmlextraskeys.h"
#include "formats/xml/xmlfilereader.h"
#include "platform/fs/files.h"

#include <QDebug>
#include <QUuid>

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

namespace {

// An XML declaration and an empty resources element: Android's resource compiler rejects an
// empty file, and the app must build before the first value is typed.
const QByteArray kEmptyResources = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                     "<resources>\n"
                                                     "</resources>\n");

const QString kDefaultFolder = QStringLiteral("values");

Error languageError(XcodeFileWriteError::Case kind)
{
    return makeError<XcodeFileWriteError>(kind);
}

} // namespace

Result<QList<FilePtr>> XMLFileWriter::addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                                  const QString &, const ProjectFileDocumentPtr &)
{
    const QString qualifier = language.androidCode();
    if (language == Language::base() || !languagefiles::isSafeName(qualifier))
        return std::unexpected(languageError(XcodeFileWriteError::Case::notFileAbsolutePath));
    // Every path is made and checked before the first file is written.
    QList<languagefiles::NewFile> plan;
    for (const FileGroupPtr &group : groups) {
        if (group->languages().contains(language))
            continue;
        const QString fileName = group->name + QStringLiteral(".xml");
        if (!languagefiles::isSafeName(group->name) || !languagefiles::isSafeName(fileName))
            return std::unexpected(languageError(XcodeFileWriteError::Case::notFileAbsolutePath));
        // The project language's "values" folder is never made here: the language gets its own.
        const QString folder =
            languagefiles::existingLanguageFolder(groups, group->parentName, language, kDefaultFolder)
                .value_or(fs::join(group->parentName, QStringLiteral("values-") + qualifier));
        const QString path = fs::join(folder, fileName);
        Extras extras;
        for (const FilePtr &file : group->files) {
            if (file->extras.contains(XMLExtrasKey::projectRoots)) {
                extras.insert(XMLExtrasKey::projectRoots, file->extras.value(XMLExtrasKey::projectRoots));
                break;
            }
        }
        if (!extras.contains(XMLExtrasKey::projectRoots))
            extras.insert(XMLExtrasKey::projectRoots, QStringList{group->parentName});
        auto file = std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces), FileType::xml, language,
                                           path, path, extras);
        plan.append({group, std::move(file), {group->parentName}});
    }
    if (auto inside = languagefiles::checkInside(plan); !inside)
        return std::unexpected(inside.error());
    return languagefiles::createFiles(plan, kEmptyResources);
}

Result<QList<FilePtr>> XMLFileWriter::removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                                     const QString &, const ProjectFileDocumentPtr &)
{
    QList<languagefiles::Removal> plan;
    for (const FileGroupPtr &group : groups) {
        const FilePtr file = group->file(language);
        if (!file)
            continue;
        // The default folder is the source of every translation and holds the app's other
        // resources: the project language is never removed.
        if (fs::lastComponent(fs::parent(file->path)) == kDefaultFolder)
            return std::unexpected(languageError(XcodeFileWriteError::Case::deleteLanguageFail));
        plan.append({group, file, allowedRoots(*file)});
    }
    return languagefiles::removeFiles(plan, XcodeFileWriteError::Case::xmlFileDeleteFail);
}

} // namespace varnolt
