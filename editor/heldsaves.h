#pragma once

#include "core/language.h"
#include "core/localfileio.h"
#include "core/localizable.h"
#include "editor/filesaves.h"
#include "editor/sortdescriptor.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace varnolt {

struct OutsideChanges;

/// A file whose save waits for the user: entries someone else changed in it while they were
/// edited here (left as the file holds them), or the file deleted by someone else.
struct HeldSave {
    QString fileUuid;
    QString path;
    QUuid group;
    Language language;
    /// Deleted outside: nothing of it is written until the user chooses.
    bool deleted = false;
    /// The conflicting entries' keys, and each conflicting cell with the file's value (a file of
    /// several languages, a String Catalog, may have them in any of its languages).
    QStringList keys;
    struct Cell {
        QUuid row;
        Language language;
        std::optional<QString> fileValue;
    };
    QList<Cell> cells;
    /// Rows the table removed whose entries someone else changed (their cells are among
    /// `cells`): taking the file's puts them back with the file's values.
    QList<FileValueSetPtr> removedRows;
};

/// The saves held on the user's answer, and what an answer does: a save that found entries
/// edited here and changed outside, or its file deleted outside, keeps its edits in the table and
/// its file marked until the user chooses; the answer then writes what it says. Also keeps the
/// rows the table removed since each group's read, for a conflict over one of their entries.
/// Main thread.
class HeldSaves {
public:
    struct Hooks {
        std::function<void(const QUuid &group, const QUuid &row, Language language)> cellChanged;
        std::function<void(const QUuid &group)> rowsReplaced;
        /// The order rows put back are sorted in.
        std::function<QList<VSSortDescriptor>(const FileGroupPtr &group)> descriptorsFor;
        std::function<void(const QString &fileUuid, const QString &path, const QStringList &keys)> conflictFound;
        std::function<void(const QString &fileUuid, const QString &path)> deletedFound;
        /// An answer was given and its save started.
        std::function<void(const FileGroupPtr &group)> answered;
        /// Another program wrote values of entries no row of the group shows: the rows are to
        /// be read again once nothing of theirs waits to be written.
        std::function<void(const FileGroupPtr &group)> rowsMissing;
    };

    HeldSaves(FileSaves &saves, Hooks hooks);

    QList<HeldSave> all() const { return m_held; }
    bool isEmpty() const { return m_held.isEmpty(); }
    bool isHeld(const QString &fileUuid) const { return indexOf(fileUuid) >= 0; }
    bool hasHeld(const QUuid &group) const;
    /// The path of the first held save of `groups`, if any.
    std::optional<QString> pathIn(const QList<FileGroupPtr> &groups) const;
    bool isConflicted(const QUuid &row, Language language) const;

    /// After a save of `file` went through: cells of entries changed outside show the file's
    /// values; entries edited here too (in the save, or since it took its rows) hold the file's
    /// save for the user's answer. `rows`: the rows a save of several languages took.
    void takeOutsideChanges(const QString &fileUuid, const FileSaves::Owner &owner, const File &file,
                            const FileLines &saved, const QList<FileValueSetPtr> &rows, const OutsideChanges &outside);
    /// A save found its file deleted outside: held until the user chooses.
    void holdDeleted(const QString &fileUuid, const FileSaves::Owner &owner, const File &file);

    /// Keep Mine writes the table's values; otherwise the cells take the file's.
    void resolveConflicts(const QString &fileUuid, bool keepMine);
    /// Write again writes the file whole from the rows; otherwise its edits go and its cells
    /// show it gone (empty).
    void resolveDeletedFile(const QString &fileUuid, bool writeAgain);

    /// Rows the table removed from `group`, and rows it added back.
    void rowsRemoved(const QUuid &group, const QList<FileValueSetPtr> &rows);
    /// A write of `file` in `group` went through with `saved` (and `rows`, when it took them),
    /// taken at the saves' `takenAt` sequence: the rows removed before and not held are gone
    /// from that file.
    void written(const QUuid &group, const File &file, const FileLines &saved, const QList<FileValueSetPtr> &rows,
                 quint64 takenAt);
    void rowsAdded(const QUuid &group, const QList<FileValueSetPtr> &rows);
    /// The group's rows were read again or dropped: its removed rows are no longer its own.
    void forgetRemovedRows(const QUuid &group) { m_removedRows.remove(group); }

private:
    qsizetype indexOf(const QString &fileUuid) const;
    void putBackRemovedRows(const FileSaves::Owner &owner, const QList<FileValueSetPtr> &rows,
                            const QHash<QUuid, QList<const HeldSave::Cell *>> &cellsOfRow);

    FileSaves &m_saves;
    Hooks m_hooks;
    QList<HeldSave> m_held;
    QHash<QString, FileSaves::Owner> m_owners; ///< by file uuid, what each held save goes through
    /// A row removed from a group, and the files a write has removed it from since.
    struct RemovedRow {
        FileValueSetPtr row;
        QSet<QString> writtenTo; ///< paths
        quint64 removedAt = 0;   ///< the saves' sequence then
    };
    /// Rows removed from each group since it was read, by key.
    QHash<QUuid, QHash<QString, RemovedRow>> m_removedRows;
};

} // namespace varnolt
