#include "editor/heldsaves.h"

#include "core/outsidechanges.h"

#include <QSet>

#include <algorithm>

namespace varnolt {

namespace {

// The text of `row`'s cell in `language` ("" when it has none).
QString cellValue(const FileValueSet &row, Language language)
{
    for (const FileLineValuePtr &value : row.values) {
        if (value->language == language)
            return value->value;
    }
    return {};
}

} // namespace

HeldSaves::HeldSaves(FileSaves &saves, Hooks hooks) : m_saves(saves), m_hooks(std::move(hooks)) {}

qsizetype HeldSaves::indexOf(const QString &fileUuid) const
{
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        if (m_held[i].fileUuid == fileUuid)
            return i;
    }
    return -1;
}

bool HeldSaves::hasHeld(const QUuid &group) const
{
    return std::any_of(m_held.cbegin(), m_held.cend(), [&group](const HeldSave &held) { return held.group == group; });
}

std::optional<QString> HeldSaves::pathIn(const QList<FileGroupPtr> &groups) const
{
    for (const HeldSave &held : m_held) {
        for (const FileGroupPtr &group : groups) {
            if (group->uuid == held.group)
                return held.path;
        }
    }
    return std::nullopt;
}

bool HeldSaves::isConflicted(const QUuid &row, Language language) const
{
    for (const HeldSave &held : m_held) {
        for (const HeldSave::Cell &cell : held.cells) {
            if (cell.row == row && cell.language == language)
                return true;
        }
    }
    return false;
}

void HeldSaves::rowsRemoved(const QUuid &group, const QList<FileValueSetPtr> &rows)
{
    for (const FileValueSetPtr &row : rows)
        m_removedRows[group].insert(row->key, {row, {}, m_saves.sequence()});
}

void HeldSaves::written(const QUuid &group, const File &file, const FileLines &saved, const QList<FileValueSetPtr> &rows,
                        quint64 takenAt)
{
    const auto removed = m_removedRows.find(group);
    if (removed == m_removedRows.end() || removed->isEmpty())
        return;
    // What the write still held of them: a row taken before the removal, or its key's line.
    QSet<QString> held;
    for (qsizetype i = 0; i < saved.size(); ++i) {
        if (removed->contains(saved.record(i).key))
            held.insert(saved.record(i).key);
    }
    QSet<QUuid> heldRows;
    for (const FileValueSetPtr &row : rows)
        heldRows.insert(row->uuid);
    for (auto it = removed->begin(); it != removed->end(); ++it) {
        // A write that took its lines before this removal (before the row was put back and
        // removed again, its report late) lacks the row for an earlier removal, not this one.
        if (takenAt > it->removedAt && !held.contains(it.key()) && !heldRows.contains(it->row->uuid))
            it->writtenTo.insert(file.path);
    }
}

void HeldSaves::rowsAdded(const QUuid &group, const QList<FileValueSetPtr> &rows)
{
    if (const auto removed = m_removedRows.find(group); removed != m_removedRows.end()) {
        for (const FileValueSetPtr &row : rows)
            removed->remove(row->key);
    }
}

void HeldSaves::takeOutsideChanges(const QString &uuid, const FileSaves::Owner &owner, const File &file,
                                   const FileLines &saved, const QList<FileValueSetPtr> &rows,
                                   const OutsideChanges &outside)
{
    if (!owner.group)
        return;
    HeldSave held;
    held.fileUuid = uuid;
    held.path = file.path;
    held.group = owner.group->uuid;
    held.language = file.language;
    // The rows the save took, by key: what it wrote of a language other than the file's own.
    QHash<QString, FileValueSetPtr> savedRows;
    if (!outside.otherLanguages.isEmpty()) {
        for (const FileValueSetPtr &row : rows)
            savedRows.insert(row->key, row);
    }
    auto hold = [&](const QString &key, const QUuid &row, Language language, const std::optional<QString> &fileValue) {
        if (!held.keys.contains(key))
            held.keys.append(key);
        held.cells.append({row, language, fileValue});
    };
    bool rowsMissing = false;
    auto take = [&](Language language, const OutsideChanges &changes, bool ownLanguage) {
        // What the save took of each changed entry.
        QHash<QString, QString> savedValues;
        if (ownLanguage) {
            for (qsizetype i = 0; i < saved.size(); ++i) {
                const QString &key = saved.record(i).key;
                if (changes.values.contains(key))
                    savedValues.insert(key, saved.value(i));
            }
        } else {
            for (auto it = changes.values.cbegin(); it != changes.values.cend(); ++it) {
                if (const FileValueSetPtr row = savedRows.value(it.key()))
                    savedValues.insert(it.key(), cellValue(*row, language));
            }
        }
        const QSet<QString> conflicts(changes.conflicts.cbegin(), changes.conflicts.cend());
        for (const FileValueSetPtr &row : std::as_const(owner.group->valueSets)) {
            const auto value = changes.values.constFind(row->key);
            if (value == changes.values.cend())
                continue;
            const QString now = cellValue(*row, language);
            // Edited in the save, or since the save took its rows (while the write ran): the
            // file's value is the other program's, and the user's edit is not written over it.
            const bool editedSince = now != savedValues.value(row->key) && now != value->value_or(QString());
            if (conflicts.contains(row->key) || editedSince) {
                hold(row->key, row->uuid, language, *value);
                m_hooks.cellChanged(owner.group->uuid, row->uuid, language);
                continue;
            }
            if (now == value->value_or(QString()))
                continue;
            row->setValue(value->value_or(QString()), language);
            m_hooks.cellChanged(owner.group->uuid, row->uuid, language);
        }
        // A conflict over an entry whose row the table removed, in the save or since it took
        // its rows.
        const QHash<QString, RemovedRow> removed = m_removedRows.value(owner.group->uuid);
        QStringList removedConflicts = changes.conflicts;
        for (auto it = changes.values.cbegin(); it != changes.values.cend(); ++it) {
            if (savedValues.contains(it.key()) && !removedConflicts.contains(it.key()))
                removedConflicts.append(it.key());
        }
        for (const QString &key : std::as_const(removedConflicts)) {
            const FileValueSetPtr row = removed.value(key).row;
            if (!row || std::any_of(owner.group->valueSets.cbegin(), owner.group->valueSets.cend(),
                                    [&key](const FileValueSetPtr &shown) { return shown->key == key; }))
                continue;
            hold(key, row->uuid, language, changes.values.value(key));
            if (!held.removedRows.contains(row))
                held.removedRows.append(row);
        }
        for (auto it = changes.values.cbegin(); it != changes.values.cend() && !rowsMissing; ++it) {
            const QString &key = it.key();
            if (!it->has_value() || it->value().isEmpty() || (removedConflicts.contains(key) && removed.contains(key)))
                continue;
            rowsMissing = std::none_of(owner.group->valueSets.cbegin(), owner.group->valueSets.cend(),
                                       [&key](const FileValueSetPtr &shown) { return shown->key == key; });
        }
    };
    take(file.language, outside, true);
    for (auto it = outside.otherLanguages.cbegin(); it != outside.otherLanguages.cend(); ++it) {
        if (const auto language = Language::fromCode(it.key()); language && *it)
            take(*language, **it, false);
    }
    if (rowsMissing && m_hooks.rowsMissing)
        m_hooks.rowsMissing(owner.group);
    if (held.cells.isEmpty())
        return;
    // The cells keep the edits: the file stays marked, its save waits for the user.
    m_saves.hold(uuid, owner);
    if (const qsizetype at = indexOf(uuid); at >= 0)
        m_held.removeAt(at);
    m_held.append(held);
    m_owners.insert(uuid, owner);
    m_hooks.conflictFound(uuid, file.path, held.keys);
}

void HeldSaves::holdDeleted(const QString &uuid, const FileSaves::Owner &owner, const File &file)
{
    if (isHeld(uuid))
        return;
    HeldSave held;
    held.fileUuid = uuid;
    held.path = file.path;
    held.group = owner.group ? owner.group->uuid : QUuid();
    held.language = file.language;
    held.deleted = true;
    m_saves.hold(uuid, owner);
    m_held.append(held);
    m_owners.insert(uuid, owner);
    m_hooks.deletedFound(uuid, file.path);
}

void HeldSaves::resolveConflicts(const QString &fileUuid, bool keepMine)
{
    const qsizetype at = indexOf(fileUuid);
    if (at < 0 || m_held[at].deleted)
        return;
    const HeldSave held = m_held.takeAt(at);
    const FileSaves::Owner owner = m_owners.take(fileUuid);
    if (owner.group) {
        QHash<QUuid, QList<const HeldSave::Cell *>> cellsOfRow;
        for (const HeldSave::Cell &cell : held.cells)
            cellsOfRow[cell.row].append(&cell);
        for (const FileValueSetPtr &row : std::as_const(owner.group->valueSets)) {
            for (const HeldSave::Cell *cell : cellsOfRow.value(row->uuid)) {
                if (!keepMine)
                    row->setValue(cell->fileValue.value_or(QString()), cell->language);
                m_hooks.cellChanged(owner.group->uuid, row->uuid, cell->language);
            }
        }
        if (!keepMine && !held.removedRows.isEmpty())
            putBackRemovedRows(owner, held.removedRows, cellsOfRow);
    }
    // The file was told what the cells were shown from now on: the table's values are written
    // as edits, the file's values taken leave their entries as they are.
    m_saves.markAgain(fileUuid, owner);
    m_saves.save(fileUuid, held.language);
    if (m_hooks.answered)
        m_hooks.answered(owner.group);
}

void HeldSaves::putBackRemovedRows(const FileSaves::Owner &owner, const QList<FileValueSetPtr> &rows,
                                   const QHash<QUuid, QList<const HeldSave::Cell *>> &cellsOfRow)
{
    // Back as each file holds it: the file's value where it was asked about; where a write
    // removed the entry, none (a value there would be written into that file again); where the
    // removal never reached the file (its write failed, or has not run), the row's own.
    const FileGroupPtr &group = owner.group;
    const QHash<QString, RemovedRow> removed = m_removedRows.value(group->uuid);
    QList<FilePtr> unreached;
    QList<FileValueSetPtr> all = group->valueSets;
    for (const FileValueSetPtr &row : rows) {
        if (group->valueSets.contains(row))
            continue;
        const QList<const HeldSave::Cell *> cells = cellsOfRow.value(row->uuid);
        const RemovedRow entry = removed.value(row->key);
        QList<FileLineValuePtr> kept;
        for (const FileLineValuePtr &value : std::as_const(row->values)) {
            const bool asked = std::any_of(cells.cbegin(), cells.cend(), [&](const HeldSave::Cell *cell) {
                return cell->language == value->language;
            });
            const FilePtr file = group->file(value->language);
            if (asked || !file || entry.row != row || entry.writtenTo.contains(file->path))
                continue;
            kept.append(value);
            if (!value->value.isEmpty() && !unreached.contains(file))
                unreached.append(file);
        }
        row->values = kept;
        for (const HeldSave::Cell *cell : cells) {
            if (cell->fileValue)
                row->setValue(*cell->fileValue, cell->language);
        }
        all.append(row);
        m_removedRows[group->uuid].remove(row->key);
    }
    group->valueSets = sortedRows(all, m_hooks.descriptorsFor(group));
    m_hooks.rowsReplaced(group->uuid);
    // A write of the removal on its way now: the file then needs the row's value again.
    for (const FilePtr &file : std::as_const(unreached)) {
        if (m_saves.state(file->uuid) != SaveState::writing)
            continue;
        m_saves.markAgain(file->uuid, {group, owner.project, file->language});
        m_saves.save(file->uuid, file->language);
    }
}

void HeldSaves::resolveDeletedFile(const QString &fileUuid, bool writeAgain)
{
    const qsizetype at = indexOf(fileUuid);
    if (at < 0 || !m_held[at].deleted)
        return;
    const HeldSave held = m_held.takeAt(at);
    const FileSaves::Owner owner = m_owners.take(fileUuid);
    if (!owner.group)
        return;
    if (writeAgain) {
        // Written as a new file, whole, from the rows.
        const FileDocumentSlotPtr slot = owner.group->documentSlot(held.path);
        slot->setDocument(nullptr);
        slot->savedLines.reset();
        m_saves.markAgain(fileUuid, owner);
        m_saves.save(fileUuid, held.language);
        if (m_hooks.answered)
            m_hooks.answered(owner.group);
        return;
    }
    // The edits go; the cells show the file as it is: gone.
    m_saves.unmark(fileUuid);
    QList<Language> languages;
    for (const FilePtr &file : std::as_const(owner.group->files)) {
        if (file->uuid == fileUuid && file->path == held.path)
            languages.append(file->language);
    }
    for (const FileValueSetPtr &row : std::as_const(owner.group->valueSets)) {
        for (const Language &language : std::as_const(languages)) {
            if (!cellValue(*row, language).isEmpty()) {
                row->setValue(QString(), language);
                m_hooks.cellChanged(owner.group->uuid, row->uuid, language);
            }
        }
    }
    if (m_hooks.answered)
        m_hooks.answered(owner.group);
}

} // namespace varnolt
