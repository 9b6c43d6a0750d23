/*
 * Carries out a plan of language files on disk and keeps the in-memory groups in step with it, and
 * picks the folder that a new language's files go into. The folder choice reads the disk through
 * the caller's parser and leaves the decision to the language folder rules. A plan to create files
 * belongs in checkInside first, because createFiles makes missing folders without consulting the
 * roots. Creation and removal both work step by step and stop at the first failure, with no
 * rollback.
 */
#include "formats/languagefiles.h"

#include "platform/fs/files.h"

#include <QDebug>
#include <QDir>
#include <QSet>

namespace varnolt::languagefiles {

namespace {

Error fileSystemError(const fs::FileError &error)
{
    return makeError<SystemError>(error.path + QStringLiteral(": ") + error.message);
}

} // namespace

// The ".." test matches anywhere in the name, so "a..b" is refused as well as "..", while "pt-BR"
// passes.
bool isSafeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QStringLiteral(".."));
}

Result<void> checkInside(const QList<NewFile> &plan)
{
    // Nothing on disk or in a group changes here, and an empty plan passes.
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
        // Tested before the existence check, so a folder at the path ends in an error and never
        // joins the group as a file.
        if (fs::isDirectory(path))
            return std::unexpected(makeError<SystemError>(path + QStringLiteral(": a folder is in the way")));
        // A file already there is the language's file: never overwritten.
        if (!fs::exists(path)) {
            // mkpath also succeeds when the folder is already there, so several files of one plan
            // can share a new folder.
            if (!QDir().mkpath(fs::parent(path)))
                return std::unexpected(
                    makeError<SystemError>(fs::parent(path) + QStringLiteral(": the folder could not be made")));
            if (auto written = fs::writeBytes(content, path, step.roots); !written)
                return std::unexpected(fileSystemError(written.error()));
        }
        // Reached only once the file exists or was written, so a failed write leaves its group
        // unchanged.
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
            // Holds the failure of whichever step went wrong; a file that cannot be read is not
            // deleted.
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
        // Also runs for a file that was already gone, which therefore counts in the result too.
        step.group->files.removeOne(step.file);
        removed.append(step.file);
        const QString folder = fs::parent(path);
        // Lists each folder once, with the roots of the first removal that named it.
        if (std::none_of(folders.begin(), folders.end(), [&](const auto &f) { return f.first == folder; }))
            folders.append({folder, step.roots});
    }
    // A language folder goes only when nothing else is left in it: other resources stay with it.
    for (const auto &[folder, roots] : std::as_const(folders)) {
        // Waits until every file is deleted: a folder holding two files of the plan is not yet
        // empty after the first. By now the groups have already lost their files, even if this
        // fails.
        if (auto gone = fs::removeEmptyFolder(folder, roots); !gone)
            return std::unexpected(fileSystemError(gone.error()));
    }
    return removed;
}

namespace {

// The folders of `folder` a scan takes as language folders, with their paths.
QList<std::pair<QString, languagefolders::FolderLanguage>> languageFoldersIn(const QString &folder,
                                                                            const FolderParser &parse)
{
    QList<std::pair<QString, languagefolders::FolderLanguage>> found;
    // Hidden folders count too, and sorting by name gives the scan a fixed order; a missing folder
    // yields an empty list.
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (auto language = parse(name))
            found.append({fs::join(folder, name), std::move(*language)});
    }
    return found;
}

} // namespace

QString languageFolder(const QList<FileGroupPtr> &groups, const QString &parentName, Language language,
                       const QStringList &candidates, const FolderParser &parse)
{
    QList<languagefolders::FolderLanguage> voters;
    QSet<QString> listed;
    for (const FileGroupPtr &group : groups) {
        // Each resource folder votes once; otherwise three groups sharing one would triple the
        // weight of its folder names.
        if (listed.contains(group->parentName))
            continue;
        listed.insert(group->parentName);
        for (const auto &[path, folder] : languageFoldersIn(group->parentName, parse))
            voters.append(folder);
    }
    // `folders` repeats the order of `existing`, so an index into one is valid for the other.
    const auto existing = languageFoldersIn(parentName, parse);
    QList<languagefolders::FolderLanguage> folders;
    for (const auto &[path, folder] : existing)
        folders.append(folder);
    // Only names that a scan reads as the language itself can be written.
    QStringList names;
    // Kept parallel to `names`: the choice is made on the parsed form, the path is built from the
    // name.
    QList<languagefolders::FolderLanguage> written;
    for (const QString &name : candidates) {
        const auto folder = parse(name);
        if (folder && folder->exact == language) {
            names.append(name);
            written.append(*folder);
        }
    }
    // With nothing in `names`, the index arithmetic below would run past its end, so the first
    // candidate is taken unparsed.
    if (written.isEmpty())
        return fs::join(parentName, candidates.value(0));
    const qsizetype chosen = languagefolders::folderOfNewLanguage(language, folders, written, voters);
    // The index counts existing folders first, then candidates: with 3 existing, 4 means names[1].
    return chosen < existing.size() ? existing[chosen].first : fs::join(parentName, names[chosen - existing.size()]);
}

QString LanguageFolders::in(const QString &parentName)
{
    // Only the first call for a resource folder reads the disk; folders made later do not alter
    // the answer. The groups are held by reference, so the caller's list must outlive this object.
    auto folder = m_chosen.constFind(parentName);
    if (folder == m_chosen.cend())
        folder = m_chosen.insert(parentName, languageFolder(m_groups, parentName, m_language, m_candidates, m_parse));
    return *folder;
}

} // namespace varnolt::languagefiles
