#include "editor/filesaves.h"

#include "core/filegoneerror.h"
#include "core/outsidechanges.h"
#include "core/projectfiledocument.h"
#include "editor/filesaveinput.h"
#include "editor/groupload.h"
#include "platform/fs/files.h"
#include "platform/runtime/debouncer.h"
#include "platform/runtime/memory.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace varnolt {

QString shownFileName(const QString &path)
{
    const QStringList parts = fs::components(path);
    if (parts.size() >= 2)
        return parts[parts.size() - 2] + u'/' + parts.last();
    return path;
}

QString fileMessage(const QString &path, const QString &reason)
{
    QStringView rest(reason);
    const QString named = path + QStringLiteral(": ");
    // Each layer a failure passes through may have named the file again.
    while (!path.isEmpty() && rest.startsWith(named))
        rest = rest.mid(named.size());
    return shownFileName(path) + QStringLiteral(": ") + rest.toString();
}

QString FileSaveError::message() const
{
    return fileMessage(m_path, m_cause ? m_cause->message() : UIText::text(u"request_fail"));
}

FileSaves::FileSaves(int saveDelayMs, Hooks hooks) : m_delayMs(saveDelayMs), m_hooks(std::move(hooks)) {}

FileSaves::~FileSaves()
{
    *m_alive = false;
}

void FileSaves::watch(const QString &fileUuid)
{
    // A file watched again keeps its delay: replacing it would drop a waiting save.
    if (!fileUuid.isEmpty() && !m_delays.contains(fileUuid))
        m_delays.insert(fileUuid, std::make_shared<Debouncer>(m_delayMs, mainQueue()));
}

void FileSaves::unwatch(const QString &fileUuid)
{
    flush([&fileUuid](const QString &marked) { return marked == fileUuid; });
    m_delays.remove(fileUuid);
}

void FileSaves::cancelWatchers()
{
    flush([](const QString &) { return true; });
    m_delays.clear();
}

FileSaves::Entry &FileSaves::markEntry(const QString &fileUuid, const Owner &owner)
{
    Entry &entry = m_files[fileUuid];
    entry.owner = owner;
    entry.marks.append(++m_sequence);
    return entry;
}

void FileSaves::mark(const FilePtr &file, const Owner &owner)
{
    // The same file edited through another group object (a project added twice): that group's
    // edits are saved first, since the mark below hands the save to this group's rows.
    const auto other = m_files.constFind(file->uuid);
    if (other != m_files.constEnd() && other->state != SaveState::writing && other->owner.group != owner.group)
        save(file->uuid, other->owner.language);
    Entry &entry = markEntry(file->uuid, owner);
    m_editedAt.insert(file->uuid, m_sequence);
    switch (entry.state) {
    case SaveState::due:      // saved by the batch running, with this edit
    case SaveState::deferred: // saved at the report it waits for, with this edit
    case SaveState::held:     // waits for the answer whatever is edited
        break;
    case SaveState::waiting:
    case SaveState::writing:
    case SaveState::failed: // an edit forgets the failure: it is tried again
    case SaveState::refused:
        entry.state = SaveState::waiting;
        break;
    }
    arm(file->uuid, owner.language);
    prepareSave(owner.group, file, owner.project);
}

void FileSaves::markAgain(const QString &fileUuid, const Owner &owner)
{
    if (!owner.group)
        return;
    const auto it = m_files.find(fileUuid);
    if (it == m_files.end() || it->state == SaveState::writing) {
        markEntry(fileUuid, owner).state = SaveState::waiting;
    } else if (it->state == SaveState::held) {
        it->owner = owner;
        it->state = SaveState::waiting;
    }
}

void FileSaves::hold(const QString &fileUuid, const Owner &owner)
{
    const auto it = m_files.find(fileUuid);
    Entry &entry = it == m_files.end() || it->state == SaveState::writing ? markEntry(fileUuid, owner) : *it;
    entry.owner = owner;
    entry.state = SaveState::held;
}

void FileSaves::unmark(const QString &fileUuid)
{
    m_files.remove(fileUuid);
    if (const auto delay = m_delays.value(fileUuid))
        delay->cancel();
}

std::optional<SaveState> FileSaves::state(const QString &fileUuid) const
{
    const auto it = m_files.constFind(fileUuid);
    if (it == m_files.constEnd())
        return std::nullopt;
    return it->state;
}

bool FileSaves::isMarked(const QString &fileUuid) const
{
    const std::optional<SaveState> now = state(fileUuid);
    return now && *now != SaveState::writing;
}

bool FileSaves::hasFailed(const QString &fileUuid) const
{
    const std::optional<SaveState> now = state(fileUuid);
    return now == SaveState::failed || now == SaveState::refused;
}

QStringList FileSaves::markedFiles() const
{
    QList<std::pair<quint64, QString>> marks;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        for (const quint64 at : it->marks)
            marks.append({at, it.key()});
    }
    std::sort(marks.begin(), marks.end());
    QStringList uuids;
    uuids.reserve(marks.size());
    for (const auto &[at, uuid] : std::as_const(marks))
        uuids.append(uuid);
    return uuids;
}

bool FileSaves::hasPending() const
{
    return m_unreported > 0 || std::any_of(m_files.cbegin(), m_files.cend(), [](const Entry &entry) {
               return entry.state != SaveState::writing;
           });
}

void FileSaves::arm(const QString &fileUuid, Language language)
{
    // One second after the file's last edit its save runs here on the main thread, where the rows
    // and the marks live.
    const auto delay = m_delays.value(fileUuid);
    if (!delay)
        return;
    std::weak_ptr<bool> alive = m_alive;
    delay->call([this, alive, fileUuid, language] {
        if (!alive.lock())
            return;
        // A failed file whose delay still runs was edited after its write began: that edit is
        // saved by it.
        const auto entry = m_files.find(fileUuid);
        if (entry == m_files.end() || (entry->state != SaveState::waiting && entry->state != SaveState::failed))
            return;
        // Saved with the others whose delay ends now: one edit of many files ends them all
        // together, and their saves then share one copy of the rows.
        const bool first = std::none_of(m_files.cbegin(), m_files.cend(),
                                        [](const Entry &other) { return other.state == SaveState::due; });
        entry->state = SaveState::due;
        entry->language = language;
        if (first)
            mainQueue().post([this, alive] {
                if (alive.lock())
                    saveDueFiles();
            });
    });
}

void FileSaves::saveDueFiles()
{
    // In slices, the window answering between them: the saves of a group's many files would
    // otherwise hold it until the last one is handed to its writer.
    constexpr qint64 sliceNs = 4'000'000;
    QElapsedTimer slice;
    slice.start();
    if (!m_dueRows)
        m_dueRows = std::make_unique<SaveRowsSnapshots>();
    else
        m_dueRows->recheck();
    std::weak_ptr<bool> alive = m_alive;
    QList<std::pair<quint64, QString>> due;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (it->state == SaveState::due)
            due.append({it->marks.value(0), it.key()});
    }
    std::sort(due.begin(), due.end());
    for (const auto &[at, uuid] : std::as_const(due)) {
        if (slice.nsecsElapsed() >= sliceNs) {
            mainQueue().post([this, alive] {
                if (alive.lock())
                    saveDueFiles();
            });
            return;
        }
        const auto entry = m_files.find(uuid);
        if (entry == m_files.end() || entry->state != SaveState::due)
            continue;
        // Its save decides its next state; one that stops short leaves it waiting.
        entry->state = SaveState::waiting;
        save(uuid, entry->language, m_dueRows.get());
    }
    // Kept a moment for files whose delay ends just after (each file's timer fires on its own):
    // the next batch compares it with the rows before it serves again.
    mainQueue().postAfter(250, [this, alive] {
        if (alive.lock() && std::none_of(m_files.cbegin(), m_files.cend(),
                                         [](const Entry &entry) { return entry.state == SaveState::due; }))
            m_dueRows.reset();
    });
}

void FileSaves::prepareSave(const FileGroupPtr &group, const FilePtr &file, const LocalizeProjectPtr &project)
{
    const FileDocumentSlotPtr slot = group ? group->documents.value(file->path) : nullptr;
    if (!slot || slot->savedLines || !project)
        return;
    const LocalFileDocumentPtr document = slot->document();
    const std::shared_ptr<LocalFileWriter> writer = m_hooks.writerFor(*project);
    if (!document || !writer || !writer->preparesLines(*file))
        return;
    // The save compares the rows with these lines instead of taking them anew.
    const bool withBaseIndex = writer->needsBaseIndex(*file);
    const FileLines lines(group->lineValueHolders(*file, withBaseIndex));
    slot->savedLines = FileDocumentSlot::SavedLines{file->language, withBaseIndex, lines};
    // On the file's lane, before its save: the save then starts from what this derived, unless a
    // write or a reload replaced the document meanwhile.
    m_writes.enqueue(
        file->path,
        [writer, lines, fileCopy = std::make_shared<const File>(*file), slot, document]() -> FileWriteQueue::WriteResult {
            if (LocalFileDocumentPtr prepared = writer->prepareLines(lines, *fileCopy, document))
                slot->replaceDocument(document, std::move(prepared));
            return {};
        },
        {});
}

void FileSaves::save(const QString &uuid, std::optional<Language> language, SaveRowsSnapshots *shared)
{
    const auto entry = m_files.find(uuid);
    if (entry == m_files.end())
        return;
    switch (entry->state) {
    case SaveState::writing: // nothing edited since its write was handed out
    case SaveState::held:    // waits for the user's choice: a save now would overwrite what they have not seen
        return;
    case SaveState::waiting:
    case SaveState::due:
    case SaveState::deferred:
    case SaveState::failed:
    case SaveState::refused:
        break;
    }
    if (!entry->owner.group)
        return;
    // A save matches a file by uuid and language; the files of one String Catalog share the uuid.
    const Language wanted = language.value_or(entry->owner.language);
    FilePtr file;
    FilePtr sameUuid;
    for (const FilePtr &candidate : entry->owner.group->files) {
        if (candidate->uuid != uuid)
            continue;
        if (candidate->language == wanted) {
            file = candidate;
            break;
        }
        if (!sameUuid)
            sameUuid = candidate;
    }
    // A catalog's write takes every language from the rows: with the language edited removed,
    // its other languages' edits go through another of its files.
    if (!file && sameUuid) {
        file = sameUuid;
        entry->owner.language = file->language;
    }
    if (!file)
        return; // the file is gone; the mark stays
    const Owner owner = entry->owner;
    if (m_paused.contains(uuid)) {
        entry->state = SaveState::deferred;
        entry->language = file->language;
        entry->deferredPath.clear();
        return;
    }
    // One write of a file at a time: the next takes its rows once the last has reported, so that
    // what that write found changed by another program is in them and is not written over.
    if (m_unreportedPaths.contains(file->path)) {
        entry->state = SaveState::deferred;
        entry->language = file->language;
        entry->deferredPath = file->path;
        return;
    }
    // Refused before a write: the file stays marked and refused, told this once.
    auto refuse = [&](const Error &why) {
        entry->state = SaveState::refused;
        m_hooks.showError(why);
    };
    // Rows that were never loaded from the file hold none of its entries: never written from them.
    if (owner.group->status == LocalizableStatus::unloaded)
        return refuse(makeError<FileSaveError>(file->path, makeError<GroupLoadError>(owner.group->name)));
    std::shared_ptr<LocalFileWriter> writer = owner.project ? m_hooks.writerFor(*owner.project) : nullptr;
    if (!writer)
        return refuse(makeError<FileSaveError>(file->path, makeError<SystemError>(UIText::text(u"request_fail"))));
    // Two files of one language in the group: the rows may hold the other one's values.
    if (Error refusal = saveRefusal(*owner.group, *file))
        return refuse(refusal);

    // Snapshot and clearing of the mark happen together here, on the main thread, so an edit
    // made while the file is written marks it again and is saved by the next write.
    const FileSaveInput input = fileSaveInput(*owner.group, *file, *writer, m_hooks.sourceLanguage(owner.group), shared);
    // The lane takes the document when the write runs: a write queued behind another gets the
    // document that one returned.
    const auto fileCopy = std::make_shared<const File>(*file);
    // An Info.plist row may stand for a build setting: that change goes through the project
    // file's lane.
    const ProjectFileDocumentPtr projectFile = owner.project ? owner.project->projectFile() : nullptr;
    entry->state = SaveState::writing;
    entry->marks.clear();
    const quint64 takenAt = m_sequence;

    std::weak_ptr<bool> alive = m_alive;
    ++m_unreported;
    ++m_unreportedPaths[file->path];
    // What the write found changed on disk by someone else, handed to the main thread.
    auto outside = std::make_shared<std::shared_ptr<const OutsideChanges>>();
    m_writes.enqueue(
        file->path,
        [writer, input, fileCopy, projectFile, outside]() -> FileWriteQueue::WriteResult {
            LocalFileDocumentPtr before = input.document->document();
            auto written = writer->writeLines(input.lines, *fileCopy, input.extras, before, input.rows, projectFile);
            if (!written)
                return std::unexpected(written.error());
            if (*written)
                *outside = outsideChangesOf(**written);
            input.document->setDocument(std::move(*written));
            // The bytes the file held before, once nothing holds them: the next save of a large
            // file fills that memory instead of new memory.
            QByteArray left = before && before->bytes ? *before->bytes : QByteArray();
            before.reset();
            recycleBuffer(std::move(left));
            return {};
        },
        [this, alive, uuid, owner, fileCopy, holders = input.lines, rows = input.rows, outside,
         takenAt](const FileWriteQueue::WriteResult &result) {
            if (!alive.lock())
                return;
            --m_unreported;
            if (result && m_hooks.written)
                m_hooks.written(owner, *fileCopy, holders, rows, takenAt);
            if (result && *outside && m_hooks.outsideChanges && m_files.contains(uuid))
                m_hooks.outsideChanges(uuid, owner, *fileCopy, holders, rows, **outside);
            reported(uuid, owner, *fileCopy, result);
            report(fileCopy->path);
            if (m_hooks.reported)
                m_hooks.reported(owner);
        });
}

void FileSaves::reported(const QString &uuid, const Owner &owner, const File &file,
                         const FileWriteQueue::WriteResult &result)
{
    const auto entry = m_files.find(uuid);
    // Dropped while its write ran (its language removed, its edits given up): nothing to mark or
    // ask about.
    if (entry == m_files.end())
        return;
    if (result) {
        if (entry->state == SaveState::writing)
            m_files.erase(entry);
        return;
    }
    // Still unsaved: marked again, unless a newer edit already did; failed either way, so no
    // road's flush tries it again by itself. A save deferred to this report, or due now, is for
    // an edit made meanwhile and still runs, as does the delay of such an edit.
    if (entry->state == SaveState::writing) {
        entry->owner = owner;
        entry->marks.append(++m_sequence);
    }
    if (entry->state == SaveState::writing || entry->state == SaveState::waiting)
        entry->state = SaveState::failed;
    if (errorAs<FileGoneError>(result.error())) {
        // Not made again without the user choosing so; the edits stay in the table.
        if (m_hooks.deletedOutside)
            m_hooks.deletedOutside(uuid, owner, file);
    } else {
        m_hooks.showError(makeError<FileSaveError>(file.path, result.error()));
    }
}

void FileSaves::report(const QString &path)
{
    if (--m_unreportedPaths[path] <= 0)
        m_unreportedPaths.remove(path);
    // The saves asked for while the write ran, for edits made meanwhile: run once, whatever
    // that write's outcome.
    if (!m_unreportedPaths.contains(path)) {
        QList<std::pair<QString, Language>> due;
        for (auto it = m_files.begin(); it != m_files.end(); ++it) {
            if (it->state == SaveState::deferred && it->deferredPath == path) {
                it->state = SaveState::waiting;
                due.append({it.key(), it->language});
            }
        }
        for (const auto &[uuid, language] : std::as_const(due))
            this->save(uuid, language);
    }
    // A waiter may add writes or waiters while it runs: the ready ones are taken out first.
    QList<std::function<void()>> ready;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        const bool out = std::any_of(it->paths.cbegin(), it->paths.cend(),
                                     [this](const QString &p) { return m_unreportedPaths.contains(p); });
        if (out) {
            ++it;
        } else {
            ready.append(std::move(it->fn));
            it = m_waiters.erase(it);
        }
    }
    for (const auto &fn : ready)
        fn();
}

void FileSaves::whenReported(const QStringList &paths, std::function<void()> fn)
{
    const bool out = std::any_of(paths.cbegin(), paths.cend(),
                                 [this](const QString &p) { return m_unreportedPaths.contains(p); });
    if (!out)
        return fn();
    m_waiters.append({paths, std::move(fn)});
}

void FileSaves::pause(const QSet<QString> &fileUuids)
{
    for (const QString &uuid : fileUuids)
        ++m_paused[uuid];
}

void FileSaves::resume(const QSet<QString> &fileUuids)
{
    QList<std::pair<QString, Language>> due;
    for (const QString &uuid : fileUuids) {
        const auto paused = m_paused.find(uuid);
        if (paused == m_paused.end() || --*paused > 0)
            continue;
        m_paused.erase(paused);
        const auto entry = m_files.find(uuid);
        if (entry != m_files.end() && entry->state == SaveState::deferred && entry->deferredPath.isEmpty()) {
            entry->state = SaveState::waiting;
            due.append({uuid, entry->language});
        }
    }
    for (const auto &[uuid, language] : std::as_const(due))
        save(uuid, language);
}

void FileSaves::flush(const std::function<bool(const QString &)> &which)
{
    // In the order of their first marks; failed and refused ones wait for `retryFailed`.
    QList<std::pair<quint64, QString>> waiting;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        switch (it->state) {
        case SaveState::waiting:
        case SaveState::due:
        case SaveState::deferred:
        case SaveState::held:
            if (which(it.key()))
                waiting.append({it->marks.value(0), it.key()});
            break;
        case SaveState::writing:
        case SaveState::failed:
        case SaveState::refused:
            break;
        }
    }
    std::sort(waiting.begin(), waiting.end());
    SaveRowsSnapshots rows;
    for (const auto &[at, uuid] : std::as_const(waiting)) {
        if (const auto delay = m_delays.value(uuid))
            delay->cancel();
        save(uuid, std::nullopt, &rows);
    }
}

void FileSaves::retryFailed(const std::function<bool(const QString &)> &which)
{
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if ((it->state == SaveState::failed || it->state == SaveState::refused) && which(it.key()))
            it->state = SaveState::waiting;
    }
}

bool FileSaves::flushAndWait(Failed failed)
{
    // Writes already on their way finish first: one of them that fails is tried again below,
    // as this save is one the user started.
    m_writes.waitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (failed == Failed::retry)
        retryFailed([](const QString &) { return true; });
    flush([](const QString &) { return true; });
    // The writes' reports wait on the main queue; at quit the event loop may never run again, so
    // they are delivered now: a failure marks its file and is shown while the user can act. A
    // report starts the save asked for while its write ran. Bounded: writes that keep starting
    // others must not keep the quit from ending; what is left is reported as not written.
    for (int round = 0; round < 64; ++round) {
        m_writes.waitForAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (m_unreported == 0)
            break;
    }
    return !hasPending();
}

bool FileSaves::hasUnwritten(const FileGroup &group) const
{
    for (const FilePtr &file : group.files) {
        if (m_files.contains(file->uuid) || m_unreportedPaths.contains(file->path))
            return true;
    }
    return false;
}

} // namespace varnolt
