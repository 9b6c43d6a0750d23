#pragma once

#include "core/error.h"
#include "core/language.h"
#include "core/localfileio.h"
#include "core/localizable.h"
#include "core/localizeproject.h"
#include "editor/filewritequeue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnolt {

struct OutsideChanges;
class Debouncer;
class SaveRowsSnapshots;

/// A file that could not be written back; the message names the file.
class FileSaveError final : public AppError {
public:
    FileSaveError(QString path, Error cause) : m_path(std::move(path)), m_cause(std::move(cause)) {}
    QString path() const { return m_path; }
    const Error &cause() const { return m_cause; }
    QString message() const override;
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_path;
    Error m_cause;
};

/// A file's name as messages show it: its folder and its name.
QString shownFileName(const QString &path);
/// "<shown name>: <reason>", the file named once: a reason that starts by naming `path` (as the
/// writers and readers word their failures) loses that start.
QString fileMessage(const QString &path, const QString &reason);

/// Where one edited file stands on its way to disk. Every crossing of the saves with the other
/// roads asks this one value.
enum class SaveState {
    waiting,  ///< edited; its save delay runs
    due,      ///< its delay ended: saved by the batch running now
    writing,  ///< its write is queued or running, or its report is not in yet; no edit since
    deferred, ///< edited while a write of its file was out: saved at that write's report (or
              ///< while its saves are paused: saved when they resume)
    failed,   ///< its write failed: tried again at its next edit or a save the user starts
    refused,  ///< refused before a write (rows never read, no writer, its language twice): as failed
    held,     ///< waits for the user's answer (a conflict, the file deleted outside)
};

/// Every edited file on its way to disk, and its state (`SaveState`, one value per file in one
/// map). A file edited is marked; its delay ends in a batch saved in slices on the main thread;
/// each save takes its snapshot and clears the mark in one step, then writes on the file's lane.
/// A failed write marks the file again and says so once; it is tried again at the next edit of
/// the file or when the user starts a save (`retryFailed`), never by itself. A file dropped
/// (`unmark`) while its write is out is forgotten: that write's report marks nothing and asks
/// nothing. Main thread.
class FileSaves {
public:
    /// What a save of one file goes through: the group and project it was edited in.
    struct Owner {
        FileGroupPtr group;
        LocalizeProjectPtr project;
        Language language;
    };

    /// What the saves ask of, and tell, the editor around them.
    struct Hooks {
        std::function<std::shared_ptr<LocalFileWriter>(const LocalizeProject &)> writerFor;
        std::function<std::optional<Language>(const FileGroupPtr &)> sourceLanguage;
        std::function<void(const Error &)> showError;
        /// A write went through and found entries changed on disk by another program.
        std::function<void(const QString &fileUuid, const Owner &owner, const File &file, const FileLines &saved,
                           const QList<FileValueSetPtr> &rows, const OutsideChanges &outside)>
            outsideChanges;
        /// A write went through: the lines it wrote of the file, the rows it took (for a
        /// writer that reads them), and the `sequence()` they were taken at.
        std::function<void(const Owner &owner, const File &file, const FileLines &saved,
                           const QList<FileValueSetPtr> &rows, quint64 takenAt)>
            written;
        /// A write found its file deleted by another program; the file stays marked.
        std::function<void(const QString &fileUuid, const Owner &owner, const File &file)> deletedOutside;
        /// A write of the owner's group reported (after the hooks above).
        std::function<void(const Owner &owner)> reported;
    };

    FileSaves(int saveDelayMs, Hooks hooks);
    ~FileSaves();
    FileSaves(const FileSaves &) = delete;
    FileSaves &operator=(const FileSaves &) = delete;

    /// The file gets its own save delay (once; watched again, it keeps it).
    void watch(const QString &fileUuid);
    /// Writes the file's waiting edits, then forgets its delay.
    void unwatch(const QString &fileUuid);
    /// Writes every waiting edit and forgets every delay: nothing is saved by delay afterwards.
    void cancelWatchers();
    int watchedCount() const { return int(m_delays.size()); }

    /// An edit of `file` in `owner`'s group: marked, its failure forgotten, its delay restarted.
    /// The same file marked through another group object is saved from that group first.
    void mark(const FilePtr &file, const Owner &owner);
    /// Marked again without a new edit (an answer, a put-back): nothing restarts. A held file is
    /// let go: the answer saves it.
    void markAgain(const QString &fileUuid, const Owner &owner);
    /// Marked and held for the user's answer: not written until `markAgain` lets it go.
    void hold(const QString &fileUuid, const Owner &owner);
    /// Its edits are dropped (a file removed, or deleted outside and given up); a write of it
    /// still out reports nothing.
    void unmark(const QString &fileUuid);

    /// Writes the file now, through its owner, unless it waits for an answer or is refused
    /// (said once). `language`: which file of a shared uuid (a String Catalog); else the owner's.
    /// `rows`: copies of rows shared with other saves of the same moment.
    void save(const QString &fileUuid, std::optional<Language> language = std::nullopt,
              SaveRowsSnapshots *rows = nullptr);
    /// No save of these files is written until `resume`: one that comes due waits (its edits
    /// stay marked). For a change of the files themselves, which reads and writes them.
    void pause(const QSet<QString> &fileUuids);
    /// Ends a `pause`: the saves that came due meanwhile are written now.
    void resume(const QSet<QString> &fileUuids);
    /// Writes the waiting files `which` picks; failed ones wait for `retryFailed`.
    void flush(const std::function<bool(const QString &fileUuid)> &which);
    /// A save the user started: failed files among `which` are written by the next flush.
    void retryFailed(const std::function<bool(const QString &fileUuid)> &which);
    /// Whether a blocking flush tries the failed files again.
    enum class Failed { retry, leave };
    /// Writes everything waiting (with `Failed::retry` failed files too, and those whose write on
    /// its way now fails) and blocks until every write finished; their reports are delivered
    /// before it returns. For quitting, and saves the user starts; `Failed::leave` for the last
    /// chance of a teardown, after the user was told which files are not on disk.
    bool flushAndWait(Failed failed = Failed::retry);

    /// The file's state; none when nothing of it waits (never edited, or written and reported).
    std::optional<SaveState> state(const QString &fileUuid) const;
    /// Whether an edit of the file waits to be written (every state but `writing`).
    bool isMarked(const QString &fileUuid) const;
    bool hasFailed(const QString &fileUuid) const;
    bool isHeld(const QString &fileUuid) const { return state(fileUuid) == SaveState::held; }
    /// The marked files, once per mark, in the order of the marks.
    QStringList markedFiles() const;
    /// Whether an edit of `group`'s files is not on disk yet: any state, or a write of its path
    /// not reported.
    bool hasUnwritten(const FileGroup &group) const;
    /// Whether any edit is marked or any write has not reported.
    bool hasPending() const;
    /// The files whose writes have not reported yet.
    QStringList unreportedPaths() const { return m_unreportedPaths.keys(); }

    /// Runs `fn` on the main thread once every write of `paths` queued so far has reported (at
    /// once, before returning, when none is out).
    void whenReported(const QStringList &paths, std::function<void()> fn);

    /// Edits in order: a read started at `sequence()` misses an edit of a file whose
    /// `editedAt()` is later.
    quint64 sequence() const { return m_sequence; }
    quint64 editedAt(const QString &fileUuid) const { return m_editedAt.value(fileUuid); }

    /// The lanes the writes run on; a read of a file waits on its lane.
    FileWriteQueue &writes() { return m_writes; }

private:
    /// One edited file: its state and what its save goes through.
    struct Entry {
        SaveState state = SaveState::waiting;
        Owner owner;
        /// The sequence of each mark not yet taken by a save (repeats kept).
        QList<quint64> marks;
        /// Which file of a shared uuid a due or deferred save writes.
        Language language;
        /// The path whose write's report starts a deferred save; empty: started by `resume`.
        QString deferredPath;
    };

    void arm(const QString &fileUuid, Language language);
    void saveDueFiles();
    void prepareSave(const FileGroupPtr &group, const FilePtr &file, const LocalizeProjectPtr &project);
    void reported(const QString &uuid, const Owner &owner, const File &file, const FileWriteQueue::WriteResult &result);
    void report(const QString &path);
    Entry &markEntry(const QString &fileUuid, const Owner &owner);

    int m_delayMs;
    Hooks m_hooks;
    /// Every file with an edit not yet on disk, by uuid.
    QHash<QString, Entry> m_files;
    QHash<QString, std::shared_ptr<Debouncer>> m_delays;
    /// Files whose saves wait for `resume`, with how many pauses hold them.
    QHash<QString, int> m_paused;
    /// The rows shared by the slices of one batch of due saves.
    std::unique_ptr<SaveRowsSnapshots> m_dueRows;
    quint64 m_sequence = 0;
    QHash<QString, quint64> m_editedAt;
    /// Writes handed to the lanes and not yet reported, in all and by path.
    int m_unreported = 0;
    QHash<QString, int> m_unreportedPaths;
    struct Waiter {
        QStringList paths;
        std::function<void()> fn;
    };
    QList<Waiter> m_waiters;
    FileWriteQueue m_writes;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnolt
