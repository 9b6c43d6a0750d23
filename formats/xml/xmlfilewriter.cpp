#include "formats/xml/xmlfilewriter.h"

#include "formats/filesave.h"
#include "formats/languagefiles.h"
#include "formats/xml/xmlextraskeys.h"
#include "formats/xml/resourcelayout.h"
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

namespace {

// The entries of `lines` whose value in `current` differs from the one the rows were shown
// (`snapshot`), or null when there is none. A line edited in the rows too and holding neither
// value is a conflict: it is set back to what it was shown, so the file's value stays. An element
// whose row went that changed since is a conflict too: it goes into `kept`, and stays.
std::shared_ptr<OutsideChanges> changedOutside(const QByteArray &current, const resources::Snapshot &snapshot,
                                               QList<FileLineValueHolder> &lines, QSet<QString> &kept)
{
    const auto read = resources::read(current);
    if (!read)
        return nullptr;
    const resources::Snapshot now = resources::snapshotOf(current, *read);
    QHash<QString, QString> held;
    for (const resources::Shown &entry : now.byIndex)
        held.insert(entry.key, entry.value);
    std::shared_ptr<OutsideChanges> found;
    for (FileLineValueHolder &line : lines) {
        const resources::Shown *shown = nullptr;
        if (line.originalIndex) {
            const auto at = snapshot.byIndex.constFind(*line.originalIndex);
            if (at != snapshot.byIndex.cend())
                shown = &*at;
        } else {
            const auto at = snapshot.byKey.constFind(line.key);
            if (at != snapshot.byKey.cend())
                shown = &*at;
        }
        if (!shown) {
            // An element another program added where the rows show none (never there, or
            // emptied by our writes) stays as it is: typed over, it is a conflict.
            const auto there = held.constFind(line.key);
            if (there != held.cend()
                && (line.value.isEmpty() || noteOutsideChange(found, line.key, std::nullopt, *there, line.value)))
                line.value = *there;
            continue;
        }
        const auto there = held.constFind(shown->key);
        // An element our write removed as its value was emptied is shown empty: not a change.
        if (there == held.cend() && shown->value.isEmpty())
            continue;
        const std::optional<QString> fileValue = there == held.cend() ? std::nullopt : std::optional(*there);
        if (noteOutsideChange(found, line.key, shown->value, fileValue, line.value))
            line.value = shown->value;
    }
    QSet<int> carriedIndices;
    QSet<QString> carriedKeys;
    for (const FileLineValueHolder &line : std::as_const(lines)) {
        if (line.originalIndex)
            carriedIndices.insert(*line.originalIndex);
        carriedKeys.insert(line.key);
    }
    auto removedAndChanged = [&](const resources::Shown &shown) {
        const auto there = held.constFind(shown.key);
        if (there == held.cend() || *there == shown.value)
            return;
        if (!found)
            found = std::make_shared<OutsideChanges>();
        found->values.insert(shown.key, *there);
        found->conflicts.append(shown.key);
        kept.insert(shown.key);
    };
    for (auto it = snapshot.byIndex.cbegin(); it != snapshot.byIndex.cend(); ++it) {
        if (!carriedIndices.contains(it.key()))
            removedAndChanged(*it);
    }
    for (auto it = snapshot.byKey.cbegin(); it != snapshot.byKey.cend(); ++it) {
        if (!carriedKeys.contains(it.key()))
            removedAndChanged(*it);
    }
    // An element another program added (or gave back) that no row shows: reported, so that the
    // rows are read again; not taken for shown until then, as it is no write's to remove.
    QSet<QString> shownKeys;
    for (const resources::Shown &entry : snapshot.byIndex)
        shownKeys.insert(entry.key);
    for (auto it = snapshot.byKey.cbegin(); it != snapshot.byKey.cend(); ++it)
        shownKeys.insert(it->key);
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (shownKeys.contains(it.key()) || (found && found->values.contains(it.key())))
            continue;
        if (!found)
            found = std::make_shared<OutsideChanges>();
        found->values.insert(it.key(), *it);
    }
    return found;
}

} // namespace

Result<LocalFileDocumentPtr> XMLFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                  const Extras &, const LocalFileDocumentPtr &document,
                                                  const QList<FileValueSetPtr> &rows)
{
    if (file.type != FileType::xml)
        return document;
    std::optional<resources::Snapshot> snapshot;
    if (document && document->isUnreadable()) {
        snapshot = resources::unreadableSnapshot(document->error->reason);
    } else if (document) {
        if (const auto *state = document->stateAs<XMLFileState>())
            snapshot = state->snapshot;
    }
    resources::PatchOptions options;
    options.defaultFolder = fs::lastComponent(fs::parent(file.path)) == u"values";
    const auto comments = resources::knownComments(rows);
    // Planned over what the file holds when it is replaced: a change made by someone else
    // meanwhile is planned over again, not overwritten.
    std::optional<resources::Patch> patched;
    std::shared_ptr<OutsideChanges> outside;
    QList<FileLineValueHolder> lines;
    // A file whose read failed was read all the same: its plan refuses it with the reason.
    auto saved = filesave::save(
        file.path, allowedRoots(file), document && (document->bytes || document->isUnreadable()),
        [&](const filesave::Current &current) -> Result<std::optional<QByteArray>> {
            lines = values;
            outside.reset();
            options.keptRemovals.clear();
            // Changed since it was read or last written: entries edited here that someone else
            // changed too stay as the file has them.
            if (snapshot && snapshot->readable && current && document->bytes && *current != *document->bytes)
                outside = changedOutside(*current, *snapshot, lines, options.keptRemovals);
            auto made = resources::patch(current.value_or(QByteArray()), snapshot, comments, lines, options);
            if (!made)
                return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + made.error()));
            patched = std::move(*made);
            if (!patched->changed)
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(patched->bytes);
        },
        [&](const QString &reason) { return writeFailure(file.path + QStringLiteral(": ") + reason); });
    if (!saved) {
        qWarning().noquote() << QStringLiteral("写入XML数据失败:") << file.path << saved.error()->debugDescription();
        return std::unexpected(saved.error());
    }
    auto next = std::make_shared<LocalFileDocument>();
    next->path = file.path;
    next->type = file.type;
    next->bytes = std::move(patched->bytes);
    if (outside) {
        // What the rows are shown of those entries from now on: the file's values; an entry
        // gone is shown empty, as the rows take it, so that its coming back is a change too.
        auto show = [&](resources::Shown &entry) {
            const auto value = outside->values.constFind(entry.key);
            if (value != outside->values.cend())
                entry.value = value->value_or(QString());
        };
        for (resources::Shown &entry : patched->snapshot.byIndex)
            show(entry);
        for (resources::Shown &entry : patched->snapshot.byKey)
            show(entry);
    }
    next->state = std::make_shared<const XMLFileState>(std::move(patched->snapshot), std::move(outside));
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
    // The project's language, as the scan gave it to the default folder's files: a scan reads it
    // from that folder and leaves a "values-<it>" folder beside it out.
    std::optional<Language> projectLanguage;
    for (const FileGroupPtr &group : groups) {
        for (const FilePtr &file : group->files) {
            if (!projectLanguage && fs::lastComponent(fs::parent(file->path)) == kDefaultFolder)
                projectLanguage = file->language;
        }
    }
    // Every path is made and checked before the first file is written.
    QList<languagefiles::NewFile> plan;
    // The folder a scan would read as the language: a folder already there is kept and read.
    QStringList names{QStringLiteral("values-") + qualifier};
    if (language.code().contains(u'-'))
        names.append(QStringLiteral("values-b+") + QString(language.code()).replace(u'-', u'+'));
    languagefiles::LanguageFolders folders(groups, language, names, [](const QString &name) {
        if (name == kDefaultFolder || !resources::isValuesEntry(name))
            return std::optional<languagefolders::FolderLanguage>();
        return std::optional(resources::folderLanguage(name, std::nullopt));
    });
    for (const FileGroupPtr &group : groups) {
        if (group->languages().contains(language))
            continue;
        const QString fileName = group->name + QStringLiteral(".xml");
        if (!languagefiles::isSafeName(group->name) || !languagefiles::isSafeName(fileName))
            return std::unexpected(languageError(XcodeFileWriteError::Case::notFileAbsolutePath));
        // The project's language goes into the default folder where there is one.
        const QString defaultFolder = fs::join(group->parentName, kDefaultFolder);
        const QString folder =
            projectLanguage == language && fs::isDirectory(defaultFolder) ? defaultFolder : folders.in(group->parentName);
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
