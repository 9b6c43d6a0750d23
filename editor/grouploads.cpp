#include "editor/grouploads.h"

#include "editor/filesaves.h"
#include "platform/runtime/queue.h"

#include <algorithm>

namespace varnolt {

QList<VSSortDescriptor> defaultSortDescriptors(const QList<Language> &languages)
{
    QList<VSSortDescriptor> descriptors{{QStringLiteral("key"), true}};
    for (const Language &language : languages)
        descriptors.append({language.code(), true});
    descriptors.append({QStringLiteral("comment"), true});
    return descriptors;
}

GroupLoads::GroupLoads(FileSaves &saves, std::shared_ptr<Queue> queue, Hooks hooks)
    : m_saves(saves), m_queue(std::move(queue)), m_hooks(std::move(hooks))
{
}

GroupLoads::~GroupLoads()
{
    abandon();
}

void GroupLoads::abandon()
{
    *m_alive = false;
    // A load still reading holds what it reads with; it must not call back into what goes now.
    if (m_load)
        m_load->abandon();
}

void GroupLoads::load(const FileGroupPtr &group, bool force, std::function<void()> completion)
{
    if (!group)
        return;
    if (m_loading) {
        // Queued rather than dropped: the selection made last must still get its rows.
        m_pending.push_back({group, force, std::move(completion)});
        return;
    }
    start({group, force, std::move(completion)});
}

void GroupLoads::start(Request request)
{
    m_loading = true;
    m_hooks.loadingChanged(true);
    const FileGroupPtr group = request.group;

    // Rows kept over a reread of files that changed (a language added) are read again when
    // selected: the new file they hold no document of is then known, as it is for the rows shown.
    const bool keptOverNewFiles = m_replaceWhenWritten.contains(group->uuid)
                                  && std::any_of(group->files.cbegin(), group->files.cend(), [&](const FilePtr &file) {
                                         const FileDocumentSlotPtr slot = group->documents.value(file->path);
                                         return !slot || !slot->document();
                                     });
    if (group->status != LocalizableStatus::unloaded && !request.force && !keptOverNewFiles) {
        m_hooks.sortByDefault(group);
        if (request.completion)
            request.completion();
        finish();
        return;
    }

    // Everything the build needs is taken here, on the main thread; the load works on copies.
    const LocalizeProjectPtr project = m_hooks.selectedProject();
    GroupLoad::Source source;
    source.groupName = group->name;
    QStringList paths;
    QSet<QString> uuids;
    for (const FilePtr &file : group->files) {
        source.files.append(std::make_shared<File>(*file));
        paths.append(file->path);
        uuids.insert(file->uuid);
    }
    source.reader = project ? m_hooks.readerFor(*project) : nullptr;
    source.hasProject = project != nullptr;
    source.projectLanguage = project ? project->language : std::nullopt;
    source.descriptors = defaultSortDescriptors(group->languages());
    source.inspectRows = m_hooks.inspectRows;
    if (const std::shared_ptr<LocalFileWriter> writer = project ? m_hooks.writerFor(*project) : nullptr) {
        for (const FilePtr &file : group->files) {
            if (!writer->needsRows(*file))
                source.writtenWithBaseIndex.insert(file->path, writer->needsBaseIndex(*file));
        }
        source.writer = writer;
    }
    const QList<FilePtr> files = source.files;
    const QList<VSSortDescriptor> descriptors = source.descriptors;
    const quint64 editsBefore = m_saves.sequence();

    // Edits of these files still waiting for their delay go to disk first, so the read sees
    // them: a reload's own edits, or those made through another group of the file.
    m_saves.flush([&uuids](const QString &uuid) { return uuids.contains(uuid); });

    std::weak_ptr<bool> alive = m_alive;
    auto completion = [this, alive, group, project, files, descriptors, editsBefore,
                       done = std::move(request.completion)](GroupLoad::Outcome outcome) mutable {
        if (!alive.lock())
            return;
        m_load.reset();
        store(group, project, files, descriptors, editsBefore, std::move(outcome), std::move(done));
    };
    m_load = std::make_shared<GroupLoad>(std::move(source), m_queue, m_hooks.announce, std::move(completion));
    // A file still being written is read once its write has finished.
    m_saves.writes().whenIdle(paths, [load = m_load] { load->run(); });
}

void GroupLoads::store(const FileGroupPtr &group, const LocalizeProjectPtr &project, const QList<FilePtr> &files,
                       const QList<VSSortDescriptor> &descriptors, quint64 editsBefore, GroupLoad::Outcome outcome,
                       std::function<void()> completion)
{
    // Rows of a group the user has left are not stored: the group stays unloaded and is built
    // again when it is selected again.
    if (m_hooks.selectedGroup() == group) {
        // What was read misses an edit made meanwhile: read again once it is written.
        const bool editedMeanwhile = std::any_of(files.begin(), files.end(), [&](const FilePtr &file) {
            return m_saves.editedAt(file->uuid) > editsBefore;
        });
        // Or a language added or removed meanwhile: what was read is another set of files (a
        // removed one perhaps gone before it was read).
        const bool filesChanged = !std::equal(files.begin(), files.end(), group->files.begin(), group->files.end(),
                                              [](const FilePtr &a, const FilePtr &b) { return a->uuid == b->uuid; });
        // Rows shown already hold the edit: they stay, and are read again once it is written.
        // Read again at once, a reread under a stream of edits (a column being translated)
        // would start over with each, its overlay up the whole time.
        if (filesChanged || (editedMeanwhile && group->status == LocalizableStatus::unloaded)) {
            start({group, true, std::move(completion)});
            return;
        }
        if (editedMeanwhile) {
            adoptNewFiles(group, outcome);
            m_replaceWhenWritten.insert(group->uuid);
            if (completion)
                completion();
            finish();
            return;
        }
        if (m_changingFiles.contains(group->uuid)) {
            m_replaceWhenWritten.insert(group->uuid);
            if (completion)
                completion();
            finish();
            return;
        }
        if (outcome.error) {
            // The rows are not stored, so nothing is saved from them; the rows shown before, if
            // any, stay with the documents they were read with.
            m_hooks.showError(outcome.error);
        } else if (!m_hooks.mayReplaceRows(*group)) {
            // An edit these rows hold is not on disk (a save failed or refused, or waiting for
            // the user's answer, perhaps found by this very load's flush): what was read is
            // left, and read again once the edit is written or answered.
            adoptNewFiles(group, outcome);
            m_replaceWhenWritten.insert(group->uuid);
        } else {
            // The rows and documents a reload replaces are released on the queue: freeing a large
            // group's cells would otherwise hold the main thread after the new ones are in.
            m_queue->post([replaced = std::exchange(group->valueSets, outcome.rows),
                           replacedDocuments = std::exchange(group->documents, outcome.documents)]() mutable {
                replaced.clear();
                replacedDocuments.clear();
            });
            group->status = LocalizableStatus::ready;
            m_replaceWhenWritten.remove(group->uuid);
            m_hooks.stored(group, project, descriptors);
        }
    } else if (group->status != LocalizableStatus::unloaded) {
        // A reread of rows the user has left: they are older than the files, so they go once
        // nothing of theirs waits to be written, and the group is read again when selected.
        m_replaceWhenWritten.insert(group->uuid);
        replaceIfWritten(group);
    }
    if (completion)
        completion();
    finish();
}

void GroupLoads::adoptNewFiles(const FileGroupPtr &group, const GroupLoad::Outcome &outcome)
{
    // A file the kept rows were never read with (a language just added, its file made here or
    // found already there) is read into them as a load would read it: its cells show the file's
    // values, or stay read-only with the reason when it could not be read. Values a removed
    // language left in the rows are not the new file's. The rows then hold all there is of the
    // file, so an edit of its column is written like any other.
    QList<LocalFileDocumentPtr> adopted;
    for (const FilePtr &file : std::as_const(group->files)) {
        const FileDocumentSlotPtr kept = group->documents.value(file->path);
        if (kept && kept->document())
            continue;
        const FileDocumentSlotPtr read = outcome.documents.value(file->path);
        const LocalFileDocumentPtr document = read ? read->document() : nullptr;
        if (!document)
            continue;
        group->documents.insert(file->path, read);
        adopted.append(document);
        const Language language = file->language;
        for (const FileValueSetPtr &row : std::as_const(group->valueSets))
            row->values.removeIf([&](const FileLineValuePtr &value) { return value->language == language; });
        if (document->error)
            continue;
        QHash<QString, QList<FileValueSetPtr>> byKey;
        for (const FileValueSetPtr &row : std::as_const(group->valueSets))
            byKey[row->key].append(row);
        for (const FileValueSetPtr &readRow : outcome.rows) {
            const FileLineValuePtr value = valueFor(readRow->values, language);
            if (!value)
                continue;
            QList<FileValueSetPtr> &candidates = byKey[readRow->key];
            const auto free = std::find_if(candidates.begin(), candidates.end(), [&](const FileValueSetPtr &row) {
                return valueFor(row->values, language) == nullptr;
            });
            if (free != candidates.end()) {
                (*free)->values.append(value);
                continue;
            }
            // An entry only this file holds: its own row, as a load would show it.
            auto row = std::make_shared<FileValueSet>(readRow->key);
            row->uuid = readRow->uuid;
            row->comment = readRow->comment;
            row->extras = readRow->extras;
            row->values.append(value);
            group->valueSets.append(row);
            candidates.append(row);
        }
    }
    if (!adopted.isEmpty() && m_hooks.adopted)
        m_hooks.adopted(group, adopted);
}

void GroupLoads::finish()
{
    while (!m_pending.empty()) {
        Request next = std::move(m_pending.front());
        m_pending.pop_front();
        // The latest selection wins: requests for groups the user has already left are skipped.
        if (next.group != m_hooks.selectedGroup()) {
            if (next.completion)
                next.completion();
            continue;
        }
        start(std::move(next));
        return;
    }
    m_loading = false;
    m_hooks.loadingChanged(false);
}

void GroupLoads::readAgain(const QList<FileGroupPtr> &groups, std::function<void()> completion)
{
    FileGroupPtr selected;
    for (const FileGroupPtr &group : groups) {
        if (group->status == LocalizableStatus::unloaded)
            continue;
        if (group == m_hooks.selectedGroup()) {
            selected = group;
            continue;
        }
        // Read again when it is next selected; waiting saves take their rows first.
        unload(group);
    }
    if (!selected)
        return completion();
    std::weak_ptr<bool> alive = m_alive;
    load(selected, true, [this, alive, selected, completion = std::move(completion)] {
        // Left before its rows were stored: it holds rows of files as they were, so it is read
        // when selected again.
        if (alive.lock() && m_hooks.selectedGroup() != selected)
            unload(selected);
        completion();
    });
}

void GroupLoads::unload(const FileGroupPtr &group)
{
    // Edits waiting for their delay go first, from these rows; what their writes find (a
    // conflict, the file gone) needs the rows too, so the rule is asked once they have reported.
    QSet<QString> uuids;
    QStringList paths;
    for (const FilePtr &file : group->files) {
        uuids.insert(file->uuid);
        paths.append(file->path);
    }
    m_saves.flush([&uuids](const QString &uuid) { return uuids.contains(uuid); });
    std::weak_ptr<bool> alive = m_alive;
    m_saves.whenReported(paths, [this, alive, group] {
        if (!alive.lock())
            return;
        if (!m_hooks.mayReplaceRows(*group)) {
            // Kept, holding what is not on disk: dropped once it is written or answered.
            m_replaceWhenWritten.insert(group->uuid);
            return;
        }
        m_replaceWhenWritten.remove(group->uuid);
        if (group == m_hooks.selectedGroup()) {
            // Selected again while its writes ran: it shows rows of files that have changed.
            load(group, true, {});
            return;
        }
        group->status = LocalizableStatus::unloaded;
        m_hooks.unloaded(group);
        m_queue->post(
            [rows = std::exchange(group->valueSets, {}), documents = std::exchange(group->documents, {})]() mutable {
                rows.clear();
                documents.clear();
            });
    });
}

void GroupLoads::changingFiles(const QList<FileGroupPtr> &groups, bool changing)
{
    for (const FileGroupPtr &group : groups) {
        if (changing) {
            ++m_changingFiles[group->uuid];
        } else if (--m_changingFiles[group->uuid] <= 0) {
            m_changingFiles.remove(group->uuid);
            replaceIfWritten(group);
        }
    }
}

void GroupLoads::replaceIfWritten(const FileGroupPtr &group)
{
    if (!group || !m_replaceWhenWritten.contains(group->uuid) || !m_hooks.mayReplaceRows(*group))
        return;
    m_replaceWhenWritten.remove(group->uuid);
    if (group == m_hooks.selectedGroup())
        load(group, true, {});
    else
        unload(group);
}

} // namespace varnolt
