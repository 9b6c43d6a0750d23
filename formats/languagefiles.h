#pragma once

#include "core/error.h"
#include "core/localizable.h"
#include "formats/languagefolders.h"
#include "formats/xcode/xcodefilewriteerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Making and deleting the files of a language in projects whose groups are plain files in
/// language folders (Android, JSON): what the writers share once each has decided where its
/// files go.
namespace varnolt::languagefiles {

/// Whether a name made from project content (a language code, a group's file name) can be a
/// path component that stays in its folder: not empty, no "/", no "..".
bool isSafeName(const QString &name);

/// A file to make for a group: `file` is the File the group gets (its path is where the file
/// goes); the file must lie inside `roots`.
struct NewFile {
    FileGroupPtr group;
    FilePtr file;
    QStringList roots;
};

/// Checks that every path lies inside its roots (resolved, so a symbolic link cannot lead out);
/// fails with `notFileAbsolutePath` naming nothing made.
Result<void> checkInside(const QList<NewFile> &plan);

/// Makes each file with `content`, its folder first; a file already at the path is kept byte
/// for byte and becomes the group's file. Each File goes to the end of its group's files and to
/// the result. The first failure is returned; files made before it stay, with their groups.
Result<QList<FilePtr>> createFiles(const QList<NewFile> &plan, const QByteArray &content);

/// A group's file to delete, checked against `roots`.
struct Removal {
    FileGroupPtr group;
    FilePtr file;
    QStringList roots;
};

/// Deletes each file (read first, as the language operations require; a file already gone
/// counts as deleted) and takes it out of its group; then removes each folder of a deleted file
/// when nothing else is left in it. A file that cannot be read or deleted prints "删除文件失败:"
/// and fails with `failure`; a folder that cannot be removed fails with the file system's
/// reason. What was deleted before a failure stays deleted.
Result<QList<FilePtr>> removeFiles(const QList<Removal> &plan, XcodeFileWriteError::Case failure);

/// How a writer's format names its language folders: the language a scan reads a folder name
/// as, or none for an entry of the resource folder that takes no part in the choice.
using FolderParser = std::function<std::optional<languagefolders::FolderLanguage>(const QString &name)>;

/// The folder `language`'s new files of the resource folder `parentName` go into, chosen as a
/// scan chooses (languagefolders::folderOfNewLanguage): the folder on disk that a scan reads as
/// the language, whose files are then kept and read; else the name of `candidates` (the names
/// the format can write the language as, its own first) that a scan would read, in the form
/// most of the language folders of the groups' resource folders use.
QString languageFolder(const QList<FileGroupPtr> &groups, const QString &parentName, Language language,
                       const QStringList &candidates, const FolderParser &parse);

/// languageFolder() for one language, chosen once per resource folder: the groups of one
/// resource folder share the folder their new files go into.
class LanguageFolders {
public:
    LanguageFolders(const QList<FileGroupPtr> &groups, Language language, QStringList candidates, FolderParser parse)
        : m_groups(groups), m_language(language), m_candidates(std::move(candidates)), m_parse(std::move(parse))
    {
    }
    QString in(const QString &parentName);

private:
    const QList<FileGroupPtr> &m_groups;
    Language m_language;
    QStringList m_candidates;
    FolderParser m_parse;
    QHash<QString, QString> m_chosen; // by resource folder
};

} // namespace varnolt::languagefiles
