/*
 * Writes the rows of a JSON file back to disk by planning edits over the bytes the file holds at
 * the moment of saving, and creates and deletes the files of a language. Both write entry points
 * end in writeFileLines, where the snapshot in the file's document says what the rows were read
 * with; the document it returns carries the next snapshot and belongs with the next write.
 * documentOfReadLines prepares such a document without writing anything. Adding and removing a
 * language first build a plan over the groups and touch the disk only once that plan is complete.
 */
#include "formats/json/jsonfilewriter.h"

#include "core/extraskeys.h"
#include "core/filenotreaderror.h"
#include "formats/filesave.h"
#include "formats/json/jsonedit.h"
#include "formats/languagefiles.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonfilereader.h"
#include "platform/fs/files.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>

namespace varnolt {

namespace {

Error failed(JSONFileWriteError::Case kind, const QString &detail)
{
    return makeError<JSONFileWriteError>(kind, QString(), detail);
}

// The structure a blank file is written in: the one handed in, else that of the file itself.
JSONFileExtra structureFor(const Extras &extras, const JSONReadSnapshot *own)
{
    // The extras may hold a structure by value or a slot that is looked into only now, at write
    // time. An empty slot, as addLanguage puts into a new file, falls through to the file's own
    // structure, and without a snapshot to a default one.
    const QVariant handed = extras.value(ExtrasKey::JSONExtras);
    if (handed.canConvert<JSONFileExtra>())
        return handed.value<JSONFileExtra>();
    if (const auto slot = handed.value<JSONFileExtraSlotPtr>()) {
        if (auto extra = slot->extra())
            return *extra;
    }
    return own ? own->structure : JSONFileExtra();
}

} // namespace

// For "res/de/app.json" the single root is "res", so a sibling folder such as "res/fr" is inside
// it as well.
QStringList JSONFileWriter::allowedRoots(const File &file)
{
    // path = <resource folder>/<language folder>/<name>
    return {fs::parent(fs::parent(file.path))};
}

Result<LocalFileDocumentPtr> JSONFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                   const Extras &extras, const LocalFileDocumentPtr &document,
                                                   const QList<FileValueSetPtr> &)
{
    return writeFileLines(FileLines(values), file, extras, document);
}

Result<LocalFileDocumentPtr> JSONFileWriter::writeLines(const FileLines &lines, const File &file, const Extras &extras,
                                                        const LocalFileDocumentPtr &document,
                                                        const QList<FileValueSetPtr> &, const ProjectFileDocumentPtr &)
{
    return writeFileLines(lines, file, extras, document);
}

Result<LocalFileDocumentPtr> JSONFileWriter::writeFileLines(const FileLines &values, const File &file,
                                                            const Extras &extras, const LocalFileDocumentPtr &document)
{
    // Logs the error with the file's path and hands the same error back, so both failing exits
    // below report alike.
    auto fail = [&](const Error &error) -> Result<LocalFileDocumentPtr> {
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << file.path << error->debugDescription();
        return std::unexpected(error);
    };
    // Refused before the disk is touched. An unreadable document has to carry its error, as the
    // reason is taken from it without a check.
    if (document && document->isUnreadable())
        return fail(failed(JSONFileWriteError::Case::unreadable, document->error->reason));
    // Without a JSON state there is no snapshot, and then only a file that is not on disk can be
    // written; the callback below refuses the rest.
    const JSONFileState *state = document ? document->stateAs<JSONFileState>() : nullptr;
    const JSONReadSnapshot *read = state ? &state->snapshot : nullptr;

    // Planned over what the file holds when it is replaced: an entry changed by someone else
    // meanwhile is planned over again, not overwritten.
    std::optional<JSONWriteResult> planned;
    // Set inside the callback, which alone sees whether the file is there at the moment of saving.
    bool existed = false;
    auto saved = filesave::save(
        file.path, allowedRoots(file), document && document->bytes,
        [&](const filesave::Current &current) -> Result<std::optional<QByteArray>> {
            existed = current.has_value();
            // Never planned over bytes without what was read of them: the rows hold nothing of
            // those bytes, and the planner's take-back works from that read.
            if (current && !read)
                return std::unexpected(makeError<FileNotReadError>(file.path));
            // Stands in for the content of a file that does not exist, so the planner starts from
            // a blank one.
            const QByteArray empty;
            // Changed since it was read or last written: someone else's edits are looked for.
            const bool changedOutside = read && document->bytes && current && *current != *document->bytes;
            auto written = writeJSONFileLines(current ? *current : empty, read, values, structureFor(extras, read),
                                              changedOutside);
            if (!written)
                return std::unexpected(written.error());
            // Kept outside the callback because the next document is built from it. A further run
            // of the callback replaces it, so it matches the latest bytes seen.
            planned = std::move(*written);
            // A plan equal to what is on disk hands over no bytes. It is still kept in `planned`,
            // so the next document is made in this case too.
            if (current && planned->bytes == *current)
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(planned->bytes);
        },
        [](const QString &reason) { return failed(JSONFileWriteError::Case::writeFailed, reason); },
        document ? document->bytes : std::nullopt);
    if (!saved)
        return fail(saved.error());
    // The parts are moved out of the plan from here on, so each may be taken only once; the bytes
    // go last, after the test for emptiness.
    auto *written = &*planned;
    JSONReadSnapshot next;
    next.shown = std::move(written->shown);
    next.moved = std::move(written->moved);
    next.settled = std::move(written->settled);
    // The structure and the bytes as read stay those of the original read, not of this write. A
    // file that had no snapshot gets the structure its blank file was written in.
    next.structure = read ? read->structure : structureFor(extras, nullptr);
    if (read)
        next.bytesAsRead = read->bytesAsRead;
    auto nextDocument = std::make_shared<LocalFileDocument>();
    nextDocument->path = file.path;
    nextDocument->type = file.type;
    // The bytes stay unset if there was no file and the plan is empty. This keeps a missing file
    // apart from an empty one, which the next write tells by the same field.
    if (existed || !written->bytes.isEmpty())
        nextDocument->bytes = std::move(written->bytes);
    // Stays null when nobody else's edits were found; documentOfReadLines tests for exactly that.
    std::shared_ptr<OutsideChanges> outside;
    if (!written->conflicts.isEmpty() || !written->outside.isEmpty()) {
        outside = std::make_shared<OutsideChanges>();
        for (auto it = written->outside.cbegin(); it != written->outside.cend(); ++it)
            outside->values.insert(it.key(), *it);
        // A conflicting key is entered twice, with its value among the outside values and by name
        // in the list of conflicts.
        for (const auto &[key, value] : std::as_const(written->conflicts)) {
            outside->values.insert(key, value);
            outside->conflicts.append(key);
        }
    }
    nextDocument->state = std::make_shared<const JSONFileState>(std::move(next), std::move(outside));
    return nextDocument;
}

LocalFileDocumentPtr JSONFileWriter::documentOfReadLines(const FileLines &lines, const File &,
                                                         const LocalFileDocumentPtr &document) const
{
    // Null means that the rows cannot vouch for the file; here there is no document, no readable
    // one, or no bytes to tie the lines to.
    if (!document || document->isUnreadable() || !document->bytes)
        return nullptr;
    const auto *state = document->stateAs<JSONFileState>();
    if (!state || state->outside)
        return nullptr;
    // Repeated keys leave a row without one clear member, and a snapshot with moved entries or a
    // settled write already describes more than a plain read.
    const JSONReadSnapshot &read = state->snapshot;
    if (!read.readable || !read.repeatedKeys.isEmpty() || read.settled || !read.moved.isEmpty())
        return nullptr;
    JSONReadSnapshot snapshot = read;
    snapshot.settled = JSONSettledWrite{lines, *document->bytes};
    // A copy gets the new state, so the document passed in, which others may share, stays as it
    // was.
    auto vouched = std::make_shared<LocalFileDocument>(*document);
    vouched->state = std::make_shared<const JSONFileState>(std::move(snapshot));
    return vouched;
}

Result<QList<FilePtr>> JSONFileWriter::addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                                   const QString &, const ProjectFileDocumentPtr &)
{
    // For "pt-BR" the folder names handed on below are "pt-BR" and "pt_BR".
    const QString code = language.code();
    // The code becomes a folder name, so it is checked before a path is built from it. The base
    // language is refused as well.
    if (language == Language::base() || !languagefiles::isSafeName(code))
        return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::notFileAbsolutePath));
    // Every path is made and checked before the first file is written.
    QList<languagefiles::NewFile> plan;
    // The folder a scan would read as the language: a folder already there is kept and read.
    languagefiles::LanguageFolders folders(groups, language, {code, QString(code).replace(u'-', u'_')},
                                           [](const QString &name) {
                                               return std::optional(languagefolders::jsonFolderLanguage(
                                                   fs::lastComponentWithoutExtension(name)));
                                           });
    for (const FileGroupPtr &group : groups) {
        // A group that already has the language is passed over, so a repeated call plans nothing
        // new for it.
        if (group->languages().contains(language))
            continue;
        // Only JSON resources get a file: a group made from a README or a folder inside a
        // language folder is not one.
        const auto json = std::find_if(group->files.cbegin(), group->files.cend(),
                                       [](const FilePtr &file) { return file->type == FileType::json; });
        if (json == group->files.cend())
            continue;
        // The extension is that of the group's first JSON file: group "common" with "common.json"
        // gives "common.json" in the new folder.
        const QString fileName = group->name + u'.' + fs::extension((*json)->path);
        if (!languagefiles::isSafeName(group->name) || !languagefiles::isSafeName(fileName))
            return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::notFileAbsolutePath));
        const QString folder = folders.in(group->parentName);
        const QString path = fs::join(folder, fileName);
        Extras extras;
        // The new file has not been read yet, so its slot starts empty.
        extras.insert(ExtrasKey::JSONExtras, QVariant::fromValue(std::make_shared<JSONFileExtraSlot>()));
        auto file = std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                           fileTypeFromFileName(fileName), language, path, path, extras);
        plan.append({group, std::move(file), {group->parentName}});
    }
    // Checked for the whole plan at once, so one path outside its resource folder stops the
    // creation of all files.
    if (auto inside = languagefiles::checkInside(plan); !inside)
        return std::unexpected(inside.error());
    // An empty object, not an empty file: bundlers and loaders fail on an empty .json file.
    return languagefiles::createFiles(plan, QByteArrayLiteral("{}\n"));
}

Result<QList<FilePtr>> JSONFileWriter::removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                                      const QString &, const ProjectFileDocumentPtr &)
{
    QList<languagefiles::Removal> plan;
    for (const FileGroupPtr &group : groups) {
        // A group without a file in this language gives null and is skipped like a file of another
        // type.
        const FilePtr file = group->file(language);
        // What is no JSON resource (a README, a folder) is not ours to delete.
        if (!file || file->type != FileType::json)
            continue;
        plan.append({group, file, allowedRoots(*file)});
    }
    return languagefiles::removeFiles(plan, XcodeFileWriteError::Case::jsonFileDeleteFail);
}

} // namespace varnolt
