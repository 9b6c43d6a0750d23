/*
 * Finds the string resources of an Android project and turns single resource files into rows with
 * a document. A scan narrows step by step, from res folders to language folders to file names,
 * then pairs each name with the files carrying it. What it notices on the way collects in members
 * that scan() clears at its start and copies into its result, so calls on one reader must not
 * overlap. read() touches none of those members and needs no scan before it.
 */
#include "formats/xml/xmlfilereader.h"

#include "core/localizeproject.h"
#include "formats/xml/resourcelayout.h"
#include "formats/xml/xmlextraskeys.h"
#include "formats/xml/xmlfilereadeerror.h"
#include "platform/fs/files.h"

#include <QDebug>
#include <QDir>
#include <QUuid>

#include <algorithm>

namespace varnolt {

namespace {

Error folderEmpty()
{
    return makeError<XMLFileReadeError>(XMLFileReadeError::Case::langFolderEmpty);
}

/// The entries of a folder sorted by name, or why it cannot be listed.
std::expected<QStringList, QString> listing(const QString &folder)
{
    const QDir dir(folder);
    // entryList() gives an empty list for a missing or unreadable folder, so this check is what
    // tells a failure from a folder that is really empty.
    if (!dir.exists() || !dir.isReadable())
        return std::unexpected(folder + QStringLiteral(": the folder cannot be listed"));
    QStringList paths;
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                             QDir::Name))
        paths.append(fs::join(folder, name));
    return paths;
}

Error listingError(const QString &message)
{
    return makeError<SystemError>(message);
}

} // namespace

XMLFileReader::XMLFileReader(XMLReadOptions options, std::function<void(const Error &)> warn)
    : m_options(options), m_warn(std::move(warn))
{
    // Calling an empty std::function throws, so the fallback lets the scan call m_warn without
    // testing it.
    if (!m_warn)
        m_warn = [](const Error &error) { qWarning().noquote() << (error ? error->message() : QString()); };
}

Result<QList<FileGroupPtr>> XMLFileReader::fileGroups(const LocalizeProject &project)
{
    auto scanned = scan(project);
    if (!scanned)
        return std::unexpected(scanned.error());
    return std::move(scanned->groups);
}

Result<ProjectScan> XMLFileReader::scan(const LocalizeProject &project)
{
    // Another project type or a missing language is a success with nothing in it, not an error.
    if (project.type != LocalizeProjectType::xml || !project.language)
        return ProjectScan{};
    // These members must be set before the folders are walked: the language gives "values" its
    // meaning, and the root goes into each File that makeFile() builds.
    m_lang = project.language;
    m_projectRoot = project.resolvedRootPath().value_or(QString());
    m_unknownFolders.clear();
    m_repeatedFolders.clear();
    m_emptyFolders.clear();
    auto groups = fileGroups(project.paths);
    if (!groups)
        return std::unexpected(groups.error());
    std::stable_sort(m_repeatedFolders.begin(), m_repeatedFolders.end(),
                     [](const auto &a, const auto &b) { return a.name < b.name; });
    const QString warning = languagefolders::scanWarning(m_unknownFolders, m_repeatedFolders);
    if (!warning.isEmpty())
        qWarning().noquote() << warning;
    // The lists are copied, not moved, because the accessors go on returning them after the scan.
    return ProjectScan{std::move(*groups), m_unknownFolders, m_emptyFolders, m_repeatedFolders, project.language, {}};
}

Result<QList<FileGroupPtr>> XMLFileReader::fileGroups(const QList<LocalizePath> &paths)
{
    // Only an empty list of paths fails here. If each path fails in turn, the result is a success
    // with no groups.
    if (paths.isEmpty())
        return std::unexpected(folderEmpty());
    // Of two folders of one language, the form the project's other folders use is read.
    m_voters.clear();
    // A pass of its own over all res folders, so that the last one already counts when the first
    // is resolved. A folder that cannot be listed adds nothing here and is reported in the second
    // pass.
    for (const LocalizePath &path : paths) {
        for (const QString &entry : listing(path.path).value_or(QStringList())) {
            if (resources::isValuesEntry(fs::lastComponent(entry)) && fs::isDirectory(entry))
                m_voters.append(resources::folderLanguage(fs::lastComponent(entry), m_lang));
        }
    }
    QList<FileGroupPtr> groups;
    for (const LocalizePath &path : paths) {
        auto folderGroups = fileGroups(path.path);
        if (!folderGroups) {
            m_emptyFolders.append(path.path);
            m_warn(folderGroups.error());
            continue;
        }
        groups.append(*folderGroups);
    }
    // Without this, a later direct call of languageFolders() would be resolved by the folders of
    // this project.
    m_voters.clear();
    return groups;
}

Result<QList<FileGroupPtr>> XMLFileReader::fileGroups(const QString &folder)
{
    auto folders = languageFolders(folder);
    if (!folders)
        return std::unexpected(folders.error());
    QStringList names = fileNames(*folders).values();
    if (names.isEmpty())
        return std::unexpected(folderEmpty());
    // A QSet has no fixed order; sorting keeps the groups the same from scan to scan.
    std::sort(names.begin(), names.end());
    // makeFile() takes this as the first root of the files built below, so it must be set before
    // the loop.
    m_resFolder = folder;
    // Each language folder listed once for all names.
    QList<QStringList> listings;
    // listings[i] belongs to folders[i]. A folder that cannot be listed therefore ends the whole
    // res folder here, while fileNames() merely skips it.
    for (const XMLLanguageFolder &languageFolder : *folders) {
        auto entries = listing(languageFolder.path);
        if (!entries)
            return std::unexpected(listingError(entries.error()));
        listings.append(*entries);
    }
    QList<FileGroupPtr> groups;
    for (const QString &name : names) {
        QList<FilePtr> files;
        for (qsizetype i = 0; i < folders->size(); ++i) {
            const auto &entries = listings[i];
            // The name alone decides, not the content: if values/strings.xml holds strings and
            // values-de/strings.xml holds none yet, both join the group "strings". Where two
            // entries share a name, the first in sorted order is taken.
            const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const QString &entry) {
                return fs::lastComponentWithoutExtension(entry) == name;
            });
            if (found != entries.cend())
                files.append(std::make_shared<File>(makeFile(*found, (*folders)[i].language)));
        }
        groups.append(std::make_shared<FileGroup>(name, folder, files));
    }
    return groups;
}

Result<QList<XMLLanguageFolder>> XMLFileReader::languageFolders(const QString &folder)
{
    auto entries = listing(folder);
    if (!entries)
        return std::unexpected(listingError(entries.error()));
    QStringList values;
    for (const QString &entry : *entries) {
        if (resources::isValuesEntry(fs::lastComponent(entry)))
            values.append(entry);
    }
    if (values.isEmpty())
        return std::unexpected(folderEmpty());
    QStringList candidates;
    QList<languagefolders::FolderLanguage> read;
    for (const QString &entry : values) {
        // Plain files are dropped before both appends, which keeps candidates, read and readings
        // aligned by index.
        if (!fs::isDirectory(entry))
            continue;
        candidates.append(entry);
        read.append(resources::folderLanguage(fs::lastComponent(entry), m_lang));
    }
    const QList<languagefolders::FolderReading> readings =
        languagefolders::resolve(read, m_voters.isEmpty() ? std::nullopt : std::optional(m_voters));
    QList<XMLLanguageFolder> folders;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString name = fs::lastComponent(candidates[i]);
        if (readings[i].language) {
            folders.append({candidates[i], *readings[i].language});
        } else if (readings[i].repeats) {
            // The same folder name can turn up in several res folders; it is listed once.
            if (!std::any_of(m_repeatedFolders.cbegin(), m_repeatedFolders.cend(),
                             [&](const RepeatedLanguageFolder &f) { return f.name == name; }))
                m_repeatedFolders.append({name, *readings[i].repeats, fs::lastComponent(candidates[readings[i].readInstead]),
                                          !read[i].exact});
        } else if (resources::looksLikeLanguageQualifier(name) && !m_unknownFolders.contains(name)) {
            // Sorted at each insert, so the list is in order whenever the accessor is called.
            m_unknownFolders.append(name);
            std::sort(m_unknownFolders.begin(), m_unknownFolders.end());
        }
    }
    return folders;
}

QSet<QString> XMLFileReader::fileNames(const QList<XMLLanguageFolder> &folders) const
{
    QSet<QString> names;
    for (const XMLLanguageFolder &folder : folders) {
        auto entries = listing(folder.path);
        if (!entries) {
            qWarning().noquote() << QStringLiteral("获取子文件夹出现异常:") << entries.error();
            continue;
        }
        for (const QString &entry : *entries) {
            // One language's file with string resources is enough for the name to count in all of
            // them.
            if (containsStringResources(entry))
                names.insert(fs::lastComponentWithoutExtension(entry));
        }
    }
    return names;
}

bool XMLFileReader::containsStringResources(const QString &path)
{
    if (fs::isDirectory(path))
        return false;
    auto bytes = fs::readBytes(path);
    if (!bytes) {
        // An unreadable file counts as one without strings, so its name survives only through
        // another language's file.
        qWarning().noquote() << QStringLiteral("Error while accessing file: ") + bytes.error().message;
        return false;
    }
    return resources::containsStringResources(*bytes);
}

File XMLFileReader::makeFile(const QString &path, Language language) const
{
    const QString extension = fs::extension(path).toLower();
    const FileType type = extension.isEmpty() ? FileType::unknown
                                              : fileTypeFromRawValue(extension).value_or(FileType::unknown);
    Extras extras;
    QStringList roots{m_resFolder.isEmpty() ? fs::parent(fs::parent(path)) : m_resFolder};
    if (!m_projectRoot.isEmpty())
        roots.append(m_projectRoot);
    extras.insert(XMLExtrasKey::projectRoots, roots);
    // The id is new on each call, so scanning a path again gives a File with another id.
    return File(QUuid::createUuid().toString(QUuid::WithoutBraces), type, language, path, path, extras);
}

LocalFileRead XMLFileReader::read(const File &file, const LocalFileDocumentPtr &)
{
    // A failure is still a result: no rows, and a document carrying the reason, which the writer's
    // plan later uses to refuse the file.
    auto fail = [&](ParseError error) {
        qWarning().noquote() << QStringLiteral("XML读取失败:") << file.path << error.reason;
        return LocalFileRead{{}, unreadableDocument(file.path, file.type, std::move(error))};
    };
    auto bytes = fs::readBytes(file.path);
    if (!bytes)
        return fail({bytes.error().message});
    auto read = resources::read(*bytes);
    if (!read)
        return fail({read.error().description, read.error().line, read.error().column});
    LocalFileRead result;
    result.lines.reserve(read->entries.size());
    for (const auto &entry : read->entries)
        result.lines.append(entry.line);
    auto document = std::make_shared<LocalFileDocument>();
    document->path = file.path;
    document->type = file.type;
    // The writer compares these bytes with the file's current ones to detect outside changes, so
    // they must be the ones the snapshot below is made from.
    document->bytes = *bytes;
    // The rows are returned even when a refusal is noted. A blank file has no root either but gets
    // no refusal, and of several repeated keys the first is named.
    if (read->root < 0 && !resources::isBlank(*bytes))
        document->writeRefusal = resources::notResourcesReason();
    else if (!read->repeatedKeys.isEmpty())
        document->writeRefusal = resources::repeatedKeyReason(read->repeatedKeys.first());
    document->state = std::make_shared<const XMLFileState>(resources::snapshotOf(*bytes, *read));
    result.document = std::move(document);
    return result;
}

} // namespace varnolt
