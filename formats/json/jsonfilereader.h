#pragma once

#include "core/localfileio.h"
#include "core/localizeproject.h"
#include "formats/json/jsonfileextra.h"
#include "formats/languagefolders.h"

#include <QStringList>

#include <functional>

namespace varnolt {

/// A language folder of a resource folder.
struct JSONLanguageFolder {
    QString path;
    Language language;
};

/// Reads `json` projects: each resource folder holds one folder per language code, and each
/// file name found in them is one group; a file's nested members become dotted keys.
/// Holds no state that changes after construction: reads of several files may run at once.
class JSONFileReader final : public LocalFileReader {
public:
    /// `warn` is called, on the reading thread, with what the user should see as a warning
    /// toast: a resource folder without groups, a file whose top level is no object.
    explicit JSONFileReader(std::function<void(const Error &)> warn = {});

    /// The groups of every resource folder of a `json` project, folder after folder; none for
    /// another kind. A project without folders fails with `langFolderEmpty`; a folder that
    /// fails is reported and gives no groups.
    Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) override;
    /// The lines of one file (see readJSONLines) and its document: the bytes and what the rows
    /// were read with. A file that cannot be read or parsed gives no lines, a console line and
    /// an unreadable document, so that it is never written from rows. The file's structure
    /// also goes to its JSONFileExtraSlot, for writes of the other files of its group.
    LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) override;
    /// The groups, with the folders that name no language and the resource folders that gave
    /// nothing.
    Result<ProjectScan> scan(const LocalizeProject &project) override;

    /// The groups of one resource folder, sorted by name; each holds the file of that name in
    /// every language folder that has one. `unknownFolders` collects the folders whose name is
    /// no language code, `repeatedFolders` those left out as another folder is read as their
    /// language.
    /// `voters` are the language folders of the whole project (default: this folder's).
    Result<QList<FileGroupPtr>> fileGroups(const QString &folder, QStringList *unknownFolders = nullptr,
                                           QList<RepeatedLanguageFolder> *repeatedFolders = nullptr,
                                           const std::optional<QList<languagefolders::FolderLanguage>> &voters = std::nullopt) const;
    /// The folders of `folder` whose name less extension names a language, sorted by name: a
    /// code, the code written with "_" ("pt_BR"), or a region form the table lacks whose
    /// language no other folder has ("nb-NO" as "nb"); one folder per language (see
    /// languagefolders::resolve).
    static Result<QList<JSONLanguageFolder>> languageFolders(
        const QString &folder, QStringList *unknownFolders = nullptr,
        QList<RepeatedLanguageFolder> *repeatedFolders = nullptr,
        const std::optional<QList<languagefolders::FolderLanguage>> &voters = std::nullopt);
    /// What the names of the folders in `folder` say of their languages, in listing order.
    static QList<languagefolders::FolderLanguage> folderLanguages(const QString &folder);
    /// The names less extension of every entry of the language folders (files, folders and
    /// hidden entries alike), sorted; a folder that cannot be listed is skipped.
    static QStringList fileNames(const QList<JSONLanguageFolder> &languageFolders);

    /// Where a file made by this reader keeps the structure of its last read (null for other
    /// files).
    static JSONFileExtraSlotPtr extraSlot(const File &file);

private:
    void warn(const Error &error) const;

    std::function<void(const Error &)> m_warn;
};

} // namespace varnolt
