/*
 * Finds the language folders of a JSON project, groups their files by name, and reads single files
 * into flat lines. scan() takes the project's paths one by one: languageFolders() settles which
 * subfolder stands for which language, fileNames() gathers the names, and fileGroups() makes a
 * File for each language that has the name. Every File starts with an empty structure slot, which
 * read() fills once the file has parsed. A path that fails is noted and warned about while the
 * others go on.
 */
#include "formats/json/jsonfilereader.h"

#include "core/extraskeys.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonflatten.h"
#include "formats/languagefolders.h"
#include "platform/fs/files.h"
#include "text/uitext.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <filesystem>

namespace varnolt {

namespace {

// The entries of a folder, sorted by name, or why it cannot be listed.
Result<QStringList> listFolder(const QString &folder)
{
    // The error_code forms report a failure as a value where the others would throw. A failed
    // iterator also compares equal to the end, so the check after the loop is what tells a broken
    // listing from a finished one; a partial list is not returned.
    std::error_code error;
    std::filesystem::directory_iterator it(folder.toStdString(), error);
    QStringList entries;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.append(QString::fromStdString(it->path().filename().string()));
    if (error)
        return std::unexpected(makeError<SystemError>(
            folder + QStringLiteral(": ") + fs::failureMessage(folder, QString::fromStdString(error.message()))));
    // Directory order is unspecified. Sorting makes scans repeatable and decides which of two
    // entries with one base name fileGroups() finds first.
    entries.sort();
    return entries;
}

} // namespace

JSONFileReader::JSONFileReader(std::function<void(const Error &)> warn) : m_warn(std::move(warn)) {}

void JSONFileReader::warn(const Error &error) const
{
    if (m_warn)
        m_warn(error);
}

JSONFileExtraSlotPtr JSONFileReader::extraSlot(const File &file)
{
    // Null when the extras hold no slot, so callers must test it as read() does.
    return file.extras.value(ExtrasKey::JSONExtras).value<JSONFileExtraSlotPtr>();
}

Result<QList<FileGroupPtr>> JSONFileReader::fileGroups(const LocalizeProject &project)
{
    auto scanned = scan(project);
    if (!scanned)
        return std::unexpected(scanned.error());
    return std::move(scanned->groups);
}

Result<ProjectScan> JSONFileReader::scan(const LocalizeProject &project)
{
    // A project of another type is no error here: it gives an empty scan.
    if (project.type != LocalizeProjectType::json)
        return ProjectScan{};
    if (project.paths.isEmpty())
        return std::unexpected(makeError<JSONFileReadeError>(JSONFileReadeError::Case::langFolderEmpty));
    ProjectScan scanned;
    // Of two folders of one language, the form the project's other folders use is read.
    QList<languagefolders::FolderLanguage> voters;
    // The folders of all paths are gathered before any path is resolved, so that each path is
    // decided on the same evidence and not on the order of the paths.
    for (const LocalizePath &path : project.paths)
        voters.append(folderLanguages(path.path));
    for (const LocalizePath &path : project.paths) {
        auto folderGroups = fileGroups(path.path, &scanned.unrecognisedFolders, &scanned.repeatedFolders, voters);
        if (!folderGroups) {
            qWarning().noquote() << folderGroups.error()->debugDescription();
            // Any failure of a path lands here, an unlistable folder as well as an empty one. The
            // scan still succeeds, with no groups at all if every path fails.
            scanned.emptyFolders.append(path.path);
            warn(folderGroups.error());
            continue;
        }
        scanned.groups.append(*folderGroups);
    }
    for (const FileGroupPtr &group : scanned.groups) {
        if (group->file(Language::english()))
            scanned.developmentLanguage = Language::english();
    }
    scanned.unrecognisedFolders.sort();
    // The same unknown folder name under several paths is named once.
    scanned.unrecognisedFolders.removeDuplicates();
    std::stable_sort(scanned.repeatedFolders.begin(), scanned.repeatedFolders.end(),
                     [](const auto &a, const auto &b) { return a.name < b.name; });
    const QString warning = languagefolders::scanWarning(scanned.unrecognisedFolders, scanned.repeatedFolders);
    if (!warning.isEmpty())
        qWarning().noquote() << warning;
    return scanned;
}

QList<languagefolders::FolderLanguage> JSONFileReader::folderLanguages(const QString &folder)
{
    QList<languagefolders::FolderLanguage> read;
    const auto entries = listFolder(folder);
    // A folder that cannot be listed gives no votes and no error here; scan() meets the failure
    // again in fileGroups() and reports it there.
    for (const QString &name : entries.value_or(QStringList())) {
        if (fs::isDirectory(fs::join(folder, name)))
            read.append(languagefolders::jsonFolderLanguage(fs::lastComponentWithoutExtension(name)));
    }
    return read;
}

Result<QList<JSONLanguageFolder>> JSONFileReader::languageFolders(
    const QString &folder, QStringList *unknownFolders, QList<RepeatedLanguageFolder> *repeatedFolders,
    const std::optional<QList<languagefolders::FolderLanguage>> &voters)
{
    auto entries = listFolder(folder);
    if (!entries)
        return std::unexpected(entries.error());
    QStringList candidates;
    QList<languagefolders::FolderLanguage> read;
    for (const QString &name : *entries) {
        const QString path = fs::join(folder, name);
        if (!fs::isDirectory(path))
            continue;
        // `candidates` and `read` grow together, so one index serves both, and `readings` too;
        // skipping a plain file must skip both.
        candidates.append(path);
        read.append(languagefolders::jsonFolderLanguage(fs::lastComponentWithoutExtension(path)));
    }
    const QList<languagefolders::FolderReading> readings = languagefolders::resolve(read, voters);
    QList<JSONLanguageFolder> folders;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString name = fs::lastComponent(candidates[i]);
        // A folder is used, reported as a repeat along with the folder read in its place, or
        // reported as unknown. The last test asks for no repeat again, so that a repeat is not
        // called unknown when the caller passed no list for repeats. Names starting with a dot,
        // such as ".git", are passed over silently.
        if (readings[i].language)
            folders.append({candidates[i], *readings[i].language});
        else if (readings[i].repeats && repeatedFolders)
            repeatedFolders->append({name, *readings[i].repeats, fs::lastComponent(candidates[readings[i].readInstead]),
                                     !read[i].exact});
        else if (!readings[i].repeats && unknownFolders && !name.startsWith(u'.'))
            unknownFolders->append(name);
    }
    return folders;
}

QStringList JSONFileReader::fileNames(const QList<JSONLanguageFolder> &languageFolders)
{
    // The set merges the languages: "a.json" and "b.json" in one folder and "a.json" in another
    // give "a" and "b".
    QSet<QString> names;
    for (const JSONLanguageFolder &folder : languageFolders) {
        auto entries = listFolder(folder.path);
        if (!entries) {
            qWarning().noquote() << QStringLiteral("获取子文件夹出现异常:") << entries.error()->debugDescription();
            continue;
        }
        for (const QString &entry : *entries)
            names.insert(fs::lastComponentWithoutExtension(entry));
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

Result<QList<FileGroupPtr>> JSONFileReader::fileGroups(
    const QString &folder, QStringList *unknownFolders, QList<RepeatedLanguageFolder> *repeatedFolders,
    const std::optional<QList<languagefolders::FolderLanguage>> &voters) const
{
    auto languages = languageFolders(folder, unknownFolders, repeatedFolders, voters);
    if (!languages)
        return std::unexpected(languages.error());
    const QStringList names = fileNames(*languages);
    // Also taken when the folder has no language folder at all, since there are then no names
    // either.
    if (names.isEmpty())
        return std::unexpected(makeError<JSONFileReadeError>(JSONFileReadeError::Case::langFolderEmpty, folder));

    // Each language folder is listed once more here; one that fails now fails the folder.
    QList<std::pair<Language, QStringList>> listings;
    for (const JSONLanguageFolder &languageFolder : *languages) {
        auto entries = listFolder(languageFolder.path);
        if (!entries)
            return std::unexpected(entries.error());
        // Appended in the order of `languages`, with none skipped: the path below is built from
        // the same index in both lists.
        listings.append({languageFolder.language, *entries});
    }
    QList<FileGroupPtr> groups;
    for (const QString &name : names) {
        QList<FilePtr> files;
        for (qsizetype i = 0; i < listings.size(); ++i) {
            const auto &[language, entries] = listings[i];
            // Matched without the extension, and the first in sorted order wins: of "a.json" and
            // "a.txt" in one folder, "a.json" is taken.
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const QString &e) {
                return fs::lastComponentWithoutExtension(e) == name;
            });
            // A language without this file gets no entry, so a group can hold fewer files than
            // there are languages.
            if (entry == entries.end())
                continue;
            const QString path = fs::join((*languages)[i].path, *entry);
            Extras extras;
            extras.insert(ExtrasKey::JSONExtras, QVariant::fromValue(std::make_shared<JSONFileExtraSlot>()));
            // The id is new on every scan, so it cannot be used to recognise a file from an
            // earlier one.
            files.append(std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                fileTypeFromFileName(*entry), language, path, path, extras));
        }
        groups.append(std::make_shared<FileGroup>(name, folder, files));
    }
    return groups;
}

LocalFileRead JSONFileReader::read(const File &file, const LocalFileDocumentPtr &)
{
    // A failed read still returns a document, one marked unreadable that carries the reason, and
    // no lines.
    auto failed = [&](const Error &error, ParseError where) {
        qWarning().noquote() << QStringLiteral("读取失败:") << error->debugDescription()
                             << QStringLiteral(" -- file:") << file.language.code();
        return LocalFileRead{{}, unreadableDocument(file.path, file.type, std::move(where))};
    };
    auto bytes = fs::readBytes(file.path);
    if (!bytes) {
        const QString reason = bytes.error().path + QStringLiteral(": ") + bytes.error().message;
        return failed(makeError<SystemError>(reason), {reason});
    }
    auto read = readJSONLines(*bytes);
    if (!read) {
        // Only this kind of error goes to the warning callback; syntax and disk errors are told
        // through the log and the document.
        if (errorAs<JSONFileReadeError>(read.error()))
            warn(read.error());
        const auto *syntax = errorAs<JSONSyntaxError>(read.error());
        return failed(read.error(), syntax ? syntax->where() : ParseError{read.error()->message()});
    }
    // Set only after a successful parse, so a failed read leaves the structure of the last good
    // one. It must come before the snapshot is moved into the state below.
    if (const JSONFileExtraSlotPtr slot = extraSlot(file))
        slot->setExtra(read->snapshot.structure);
    auto document = std::make_shared<LocalFileDocument>();
    document->path = file.path;
    document->type = file.type;
    document->bytes = std::move(*bytes);
    // The rows are still returned; the refusal, which names the first repeated key, is kept on the
    // document.
    if (!read->snapshot.repeatedKeys.isEmpty())
        document->writeRefusal =
            JSONFileWriteError(JSONFileWriteError::Case::repeatedKey, read->snapshot.repeatedKeys.first()).message();
    document->state = std::make_shared<const JSONFileState>(std::move(read->snapshot));
    return {std::move(read->lines), std::move(document)};
}

} // namespace varnolt
