#include "formats/languagefiles.h"

#include "platform/fs/files.h"

#include <QDebug>
#include <QDir>

namespace varnolt::languagefiles {

namespace {

Error fileSystemError(const fs::FileError &error)
{
    return makeError<SystemError>(error.path + QStringLiteral(": ") + error.message);
}

} // namespace

bool isSafeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QStringLiteral(".."));
}

Result<void> checkInside(const QList<NewFile> &plan)
{
    for (const NewFile &step : plan) {
        if (!fs::isInside(fs::resolved(step.file->path), step.roots)) {
            qWarning().noquote() << QStringLiteral("新语言文件不在资源文件夹内:") << step.file->path;
            return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::notFileAbsolutePath));
        }
    }
    return {};
}

Result<QList<FilePtr>> createFiles(const QList<NewFile> &plan, const QByteArray &content)
{
    QList<FilePtr> made;
    for (const NewFile &step : plan) {
        const QString &path = step.file->path;
        if (fs::isDirectory(path))
            return std::unexpected(makeError<SystemError>(path + QStringLiteral(": a folder is in the way")));
        // A file already there is the language's file: never overwritten.
        if (!fs::exists(path)) {
            if (!QDir().mkpath(fs::parent(path)))
                return std::unexpected(
                    makeError<SystemError>(fs::parent(path) + QStringLiteral(": the folder could not be made")));
            if (auto written = fs::writeBytes(content, path, step.roots); !written)
                return std::unexpected(fileSystemError(written.error()));
        }
        step.group->files.append(step.file);
        made.append(step.file);
    }
    return made;
}

Result<QList<FilePtr>> removeFiles(const QList<Removal> &plan, XcodeFileWriteError::Case failure)
{
    QList<FilePtr> removed;
    QList<std::pair<QString, QStringList>> folders;
    for (const Removal &step : plan) {
        const QString &path = step.file->path;
        // Deleted outside the program: nothing left to delete.
        if (fs::exists(path)) {
            std::optional<fs::FileError> error;
            if (auto read = fs::readBytes(path); !read)
                error = read.error();
            else if (auto deleted = fs::removeFile(path, step.roots); !deleted)
                error = deleted.error();
            if (error) {
                qWarning().noquote() << QStringLiteral("删除文件失败:") << error->path << error->message;
                return std::unexpected(makeError<XcodeFileWriteError>(failure));
            }
        }
        step.group->files.removeOne(step.file);
        removed.append(step.file);
        const QString folder = fs::parent(path);
        if (std::none_of(folders.begin(), folders.end(), [&](const auto &f) { return f.first == folder; }))
            folders.append({folder, step.roots});
    }
    // A language folder goes only when nothing else is left in it: other resources stay with it.
    for (const auto &[folder, roots] : std::as_const(folders)) {
        if (auto gone = fs::removeEmptyFolder(folder, roots); !gone)
            return std::unexpected(fileSystemError(gone.error()));
    }
    return removed;
}

std::optional<QString> existingLanguageFolder(const QList<FileGroupPtr> &groups, const QString &parentName,
                                              Language language, const QString &excludedFolder)
{
    for (const FileGroupPtr &group : groups) {
        if (group->parentName != parentName)
            continue;
        for (const FilePtr &file : group->files) {
            if (file->language != language)
                continue;
            const QString folder = fs::parent(file->path);
            if (fs::parent(folder) == parentName && fs::lastComponent(folder) != excludedFolder && fs::isDirectory(folder))
                return folder;
        }
    }
    return std::nullopt;
}

QString newLanguageFolderName(const QList<FileGroupPtr> &groups, const QString &parentName, Language language)
{
    const QString code = language.code();
    if (!code.contains(u'-'))
        return code;
    bool underscores = false;
    for (const FileGroupPtr &group : groups) {
        if (group->parentName != parentName)
            continue;
        for (const FilePtr &file : group->files) {
            const QString folder = fs::parent(file->path);
            if (fs::parent(folder) != parentName)
                continue;
            const QString name = fs::lastComponentWithoutExtension(folder);
            // One folder written with a hyphen decides for the hyphen: the project mixes forms.
            if (name.contains(u'-'))
                return code;
            underscores = underscores || name.contains(u'_');
        }
    }
    return underscores ? QString(code).replace(u'-', u'_') : code;
}

} // namespace varnolt::languagefiles
