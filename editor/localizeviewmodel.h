#pragma once

#include "core/error.h"
#include "core/eventbus.h"
#include "core/language.h"
#include "core/localfileio.h"
#include "core/localizable.h"
#include "core/localizeproject.h"
#include "editor/editorservices.h"
#include "editor/editorstores.h"
#include "editor/filesaves.h"
#include "editor/groupload.h"
#include "editor/grouploads.h"
#include "editor/heldsaves.h"
#include "editor/languagechanges.h"
#include "editor/sortdescriptor.h"
#include "formats/catalog/catalogshape.h"
#include "platform/runtime/cancellable.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/published.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnolt {

class LocalizeSearcher;
class Queue;
class UiKitServices;

/// A file whose rows could not be read: the message names the file and, for a syntax error, the
/// line and column, which `where()` keeps as values.
class FileReadError final : public AppError {
public:
    FileReadError(QString path, ParseError where) : m_path(std::move(path)), m_where(std::move(where)) {}
    QString path() const { return m_path; }
    const ParseError &where() const { return m_where; }
    QString message() const override;
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_path;
    ParseError m_where;
};

/// Files of one group that are not on disk: one message for all of them, saying how many and
/// naming the first two.
class MissingFilesError final : public AppError {
public:
    explicit MissingFilesError(QStringList paths) : m_paths(std::move(paths)) {}
    const QStringList &paths() const { return m_paths; }
    QString message() const override;
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QStringList m_paths;
};

/// A file that opens read-only (it is never written from its rows): the message names the file
/// and says why.
class FileReadOnlyError final : public AppError {
public:
    FileReadOnlyError(QString path, QString reason) : m_path(std::move(path)), m_reason(std::move(reason)) {}
    QString path() const { return m_path; }
    const QString &reason() const { return m_reason; }
    QString message() const override;
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_path;
    QString m_reason;
};

/// A cell the user cannot edit here, with the reason (an untranslatable Android string outside
/// the default folder, a catalog entry held in another shape).
class CellReadOnlyError final : public AppError {
public:
    explicit CellReadOnlyError(QString reason) : m_reason(std::move(reason)) {}
    QString message() const override { return m_reason; }
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_reason;
};

/// A key rename that would break the group: empty, already used by another row, or holding
/// white space.
class KeyRenameError final : public AppError {
public:
    enum class Case { empty, duplicate, whitespace };
    KeyRenameError(Case kind, QString key) : m_case(kind), m_key(std::move(key)) {}
    Case kind() const { return m_case; }
    QString message() const override;

private:
    Case m_case;
    QString m_key;
};

/// What an edit operation did, for the undo command that registers its inverse: applied, left
/// everything as it was (the same text, or nothing to change), or refused, with the reason.
struct EditResult {
    enum class Outcome { applied, unchanged, refused };

    Outcome outcome = Outcome::unchanged;
    /// Why the edit was refused; null otherwise.
    Error refusal;
    /// The texts the edited cells held before, in the order the operation documents.
    QStringList previous;

    bool isApplied() const { return outcome == Outcome::applied; }
    bool isRefused() const { return outcome == Outcome::refused; }
    /// The first previous text: that of a one-cell edit.
    QString previousText() const { return previous.value(0); }

    static EditResult applied(QStringList previous) { return {Outcome::applied, {}, std::move(previous)}; }
    static EditResult unchanged(QStringList previous = {}) { return {Outcome::unchanged, {}, std::move(previous)}; }
    static EditResult refused(Error why, QStringList previous = {})
    {
        return {Outcome::refused, std::move(why), std::move(previous)};
    }
};

/// The editor's state: the projects, the selected project and file group, the rows of that
/// group (kept in the group), every edit of them, and the delayed save of edited files.
///
/// Threads: the selection, the rows, the dirty marks and the save subscriptions are read and
/// changed on the main thread only (not shared unguarded with the queues): rows are built on
/// the view model's queue from files and a project captured on the main thread and stored back
/// there; a column sort works on copied texts; a save takes its snapshot of the rows and clears
/// the file's dirty mark in one step on the main thread, then writes in the background.
///
/// Changes of the selected group's rows are announced on the main thread by the signals below,
/// for edits made through the view model (translation results included) and for loads: a table
/// model follows them and never polls.
class LocalizeViewModel final : public QObject, public EventBusIdentifiable {
    Q_OBJECT

public:
    /// A request of the parameter panel: add (false) or remove (true) a language column.
    using SupportLangAction = std::optional<std::pair<Language, bool>>;

    /// The collaborators, passed in: the view model looks up no process-wide service. The
    /// program wires its own (`DatabaseProjectStore`, `UserEditorSettings`, the UI kit's
    /// services, the default notification centre); one left empty is a private stand-in of this
    /// view model that keeps nothing beyond it.
    struct Dependencies {
        /// None: no stored projects, and nothing is stored.
        std::shared_ptr<ProjectStore> projectStore;
        /// None: settings kept in memory (source language "en").
        std::shared_ptr<EditorSettings> settings;
        /// Makes the readers and writers projects are scanned, read and saved with; without it
        /// no project has groups and nothing is saved.
        std::shared_ptr<FileIOFactory> fileIO;
        /// Error toasts and assets; none: errors are printed to the console.
        std::shared_ptr<UiKitServices> ui;
        /// None: events are kept in a RecordingAnalytics until a reporter exists.
        std::shared_ptr<AnalyticsReporting> analytics;
        /// Makes the translation manager while the view model is built; none: an idle one.
        std::function<std::shared_ptr<TranslateManaging>()> makeTranslateManager;
        /// Where the file watch notifications are posted and observed; not owned, and must
        /// outlive the view model. None: a centre of this view model's own.
        NotificationCenter *notificationCenter = nullptr;
        /// Quiet time after the last edit of a file before it is written.
        int saveDelayMs = 1000;
        /// Sees the rows each load built, on the load's thread, before they are checked: where
        /// a test breaks a load on purpose. None in the program.
        std::function<void(QList<FileValueSetPtr> &rows)> inspectLoadedRows;
    };

    // Notification names shared with the table and the language operations.
    static const QString &fileWatchNotification();   ///< "Notification.FileWatch", userInfo "uuid"
    static const QString &fileUnWatchNotification(); ///< "Notification.FileUnWatch", userInfo "uuid"
    /// "Notification.FileSave." + the file's uuid: the name the save of a file was once announced
    /// by. Edits now arm the file's debounce directly; nothing posts it.
    static QString fileSaveNotification(const QString &uuid);

    /// The digest a group is remembered by across runs: MD5 of parent name + name, lowercase hex.
    static QString groupDigest(const FileGroup &group);

    /// Builds the state: queue, event bus, translation manager, file observers, the stored
    /// projects, and the project of the last selected group. Main thread. Without
    /// dependencies: private stand-ins only (see `Dependencies`).
    LocalizeViewModel();
    explicit LocalizeViewModel(Dependencies dependencies);
    ~LocalizeViewModel() override;
    LocalizeViewModel(const LocalizeViewModel &) = delete;
    LocalizeViewModel &operator=(const LocalizeViewModel &) = delete;

    // Published state. All set on the main thread, except isTranslating (the manager's thread).
    Published<SupportLangAction> supportLangAction;
    Published<QList<LocalizeProjectPtr>> projects;
    Published<QSet<Language>> supportLangs;
    Published<std::optional<Language>> sourceLang;
    Published<bool> isLoadingValueSets{false};
    Published<LocalizeProjectPtr> selectProj;
    Published<bool> isTranslating{false};
    Published<bool> canShowParamView{false};

    /// The selected file group. Assign through setSelectGroup so the languages follow.
    FileGroupPtr selectGroup() const { return m_selectGroup.value(); }
    /// Selects a group (null clears the selection): remembers it, loads its rows, then
    /// recomputes supportLangs.
    void setSelectGroup(FileGroupPtr group);
    /// Delivers the current group at once, then every assignment before it is stored.
    [[nodiscard]] Cancellable subscribeSelectGroup(std::function<void(const FileGroupPtr &)> handler,
                                                   Queue *queue = nullptr);
    /// The selected group each time it is selected or its loading ends, on the main queue,
    /// only while a group is selected and its rows are not loading.
    [[nodiscard]] Cancellable subscribeLoadedGroup(std::function<void(const FileGroupPtr &)> handler);

    QList<VSSortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    QStringList dirtyFilesUUids() const { return m_saves->markedFiles(); }
    /// Translation results are posted on it to every subscriber.
    std::shared_ptr<EventBus> eventBus() const override { return m_eventBus; }
    TranslateManaging &translateManager() { return *m_translateManager; }
    /// The settings the editor reads ("localizeSourceLang" among them).
    EditorSettings &settings() const { return *m_deps.settings; }
    /// The centre the file watch notifications go through.
    NotificationCenter &notificationCenter() const { return m_center; }
    /// The search over the rows, made on first use.
    LocalizeSearcher &fileSearcher();
    /// Installed by the table (its undoable insert); the add-key panel calls it.
    std::function<void(const QList<FileValueSetPtr> &)> addValueSetsHandler;

    /// The project's groups: asked of its reader the first time and kept in the project; a scan
    /// that fails is reported once and leaves the list empty. Main thread.
    QList<FileGroupPtr> fileGroups(const LocalizeProjectPtr &project);

    /// Recomputes supportLangs from the selected group, with the language changes of its
    /// project asked for and not completed applied in order: a request waiting its turn shows
    /// as asked.
    void updateSupportLangs();

    // Rows of a group.
    /// Builds (first time or force) or re-sorts the group's rows. A request made while another
    /// load runs waits for it; the rows are stored only while the group is still selected, and
    /// replace the rows shown only when none of the group's edits waits to be written. A forced
    /// build is a save the user started: the group's failed saves are tried again first.
    void loadValueSets(const FileGroupPtr &group, bool force, std::function<void()> completion = {});
    /// Sorts the selected group's rows by the table's descriptors; completion on the main thread.
    void sortValueSets(const QList<VSSortDescriptor> &descriptors, std::function<void()> completion = {});
    /// The default order: key, each language of the group, comment. Stores those descriptors.
    QList<FileValueSetPtr> sortedByDefault(const QList<FileValueSetPtr> &rows, const FileGroup &group);

    // Edits of the selected group's rows; each marks the touched files for saving.
    /// Adds rows (sorted in by the table's descriptors); applied unless no group is selected, its
    /// rows are not loaded, or a file the rows have values in is refused for writing (then
    /// nothing changes and the reason is shown).
    EditResult addValueSets(const QList<FileValueSetPtr> &rows);
    /// Removes the rows; unchanged when none of them is in the group; refused, changing nothing
    /// and showing the reason, when a file that holds one of them is refused for writing.
    EditResult removeValueSets(const QList<FileValueSetPtr> &rows);
    /// Checks a cell edit before it is made: a group must be selected; a key must stay a usable
    /// key; a String Catalog key of a plural or device form cannot be renamed.
    std::expected<void, Error> validateEdit(const FileValueSet &row, const QString &column,
                                            const std::optional<QString> &newText = std::nullopt) const;
    /// Why the cell of `row` in `column` of the selected group cannot be edited: its file opens
    /// read-only, the row is an untranslatable Android string outside the default folder, or a
    /// String Catalog's language holds the row's entry in another shape (plain, plural or device
    /// forms) than the cell's value would be written in. Null for an editable cell.
    Error readOnlyCell(const FileValueSet &row, const QString &column) const;
    Error readOnlyCell(const FileGroupPtr &group, const FileValueSet &row, const QString &column) const;
    /// Sets one cell ("key", "comment" or a language code); `previous` holds its previous text.
    /// A key that validateEdit refuses is refused and stays.
    EditResult setValue(const QString &text, const FileValueSetPtr &row, const QString &column);
    /// The same in `group`, selected or not: a result arriving later still reaches its file.
    EditResult setValue(const QString &text, const FileValueSetPtr &row, const QString &column,
                        const FileGroupPtr &group);
    /// Fills the empty cells of a language column; returns the previous (empty) texts of the
    /// cells it filled.
    EditResult setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                               const QStringList &values);
    /// The same in `group`, selected or not.
    EditResult setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                               const QString &column, const QStringList &values);
    /// Sets every given cell of a language column to its text, empty ones included, and returns
    /// the previous texts in row order: the column undo and redo.
    EditResult restoreColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                   const QStringList &values);
    /// Empties a language column of the rows; returns the previous texts in row order.
    EditResult clearColumnValues(const QList<FileValueSetPtr> &rows, const QString &column);
    /// Empties the row's cells of the given language columns ("key", "comment" and unknown
    /// codes are skipped); returns the previous texts of the columns cleared.
    EditResult clearValues(const FileValueSetPtr &row, const QStringList &columns);

    // Saving.
    /// Waits for a running language change (bounded; not for one that waits for the user's
    /// answer), then writes every edited file now (snapshot here, writes in the background) and
    /// waits until every write finished; failures are marked and reported before it returns.
    /// Called when the program quits: false means an edit did not reach its file or a language
    /// change has not ended.
    bool flushPendingSavesBlocking();
    /// How long the quit waits for a running language change.
    static constexpr int kLanguageChangeBoundMs = 10000;
    /// The same without blocking: once a running language change has ended or waits for an
    /// answer, starts writing every edited file (failed ones once more) and returns; `written`
    /// runs on the main thread once no write is on its way, edits made meanwhile written too.
    /// The window answers while it waits. For a quit.
    void flushPendingSavesInEventLoop(std::function<void()> written);
    /// The files whose writes have not reported yet.
    QStringList pathsBeingWritten() const;
    /// Stops watching files; edits waiting for their save are written first.
    void cancelFileWatchers();
    /// Whether an edited file is waiting for its save, or a save has not reported back yet.
    bool hasPendingSaves() const;

    /// A file whose save waits for the user's answer.
    using HeldSave = varnolt::HeldSave;
    /// The files whose saves wait for the user's choice, in the order they were found.
    QList<HeldSave> heldSaves() const;
    bool hasHeldSaves() const { return !m_held->isEmpty(); }
    /// The one rule of every road that replaces or drops the rows of `group` (a load's store, a
    /// reread, Refresh, an unload, a language change, a project switch): only when none of its
    /// edits waits for its delay, is being written, failed, or is held on the user's answer.
    bool mayReplaceRows(const FileGroup &group) const;
    /// Whether the cell of `row` in `language` holds an edit whose entry its file changed too.
    bool isConflicted(const QUuid &row, Language language) const;
    /// The user's choice for the conflicting entries of a file: keep the table's values (they
    /// are written now) or take the file's (the cells get them; nothing of them is written).
    void resolveConflicts(const QString &fileUuid, bool keepMine);
    /// The user's choice for a file deleted outside: write it again, whole, from the table, or
    /// drop its edits (its cells then show the file as gone: empty).
    void resolveDeletedFile(const QString &fileUuid, bool writeAgain);

    // Languages of the selected project.
    using LanguageCompletion = std::function<void(const std::expected<void, Error> &)>;
    /// Adds `language` to every group of the selected project through its writer; the new files
    /// are watched for saving, one "Notification.FileWatch" each, and the loaded groups that got
    /// one are read again (the selected one before `completion` runs on the main thread, so a
    /// file that was already there shows its values). Fails with noProj, noProjPath (Xcode
    /// projects only), the writer's error, or OpenQuestionError, changing nothing, while a save
    /// of the project waits for the user's answer (also one that the waiting saves it writes
    /// first find).
    void addLanguage(Language language, LanguageCompletion completion = {});
    /// Removes `language` from every group of the selected project; waiting saves of the
    /// project's files are written first, so none re-creates a removed file. The loaded groups
    /// that lost a file are read again, as after an add.
    void removeLanguage(Language language, LanguageCompletion completion = {});
    /// Whether a language change was asked for and has not completed (it may wait for an answer,
    /// or its turn).
    bool isChangingLanguage() const;
    /// Each language change asked for and not completed, in words ("adding French"), the
    /// running one first: what a quit waits for besides the writes.
    QStringList languageChangesUnderWay() const;
    /// Forgets the language changes that have not started and returns them in words: a quit
    /// that asks nothing lets only the running one end.
    QStringList dropWaitingLanguageChanges();
    /// Runs `fn` on the main thread once no language change runs (at once when none does).
    void whenLanguageChangeFinished(std::function<void()> fn);
    /// Blocks, delivering the calls posted to the main thread but no user input, until no
    /// language change runs, each running one waits for the user's answer, or `boundMs` passed.
    /// True when none runs.
    bool waitForLanguageChange(int boundMs);

    // Project list.
    /// Appends a new project, selects it and stores it.
    void appendProject(const LocalizeProjectPtr &project);
    /// Replaces the project with the same id; clears the selected group when the project no
    /// longer has a group with its digest; stores the project in the background.
    void updateProject(const LocalizeProjectPtr &project);
    /// Removes this very object from the list, selects the last remaining project (or none) and
    /// deletes the project's stored row in the background.
    void removeProject(const LocalizeProjectPtr &project);

    // Analytics.
    /// The project's bundle identifiers and display names, asked of its reader once and kept.
    QSet<QString> bundleIds(const LocalizeProjectPtr &project);
    QSet<QString> bundleDisplayNames(const LocalizeProjectPtr &project);
    /// Reports an event through the editor's analytics reporter.
    void reportAnalytics(const AnalyticsEvent &event);

Q_SIGNALS:
    /// The rows of `group` were replaced as a whole: loaded, reloaded or sorted anew.
    void rowsReplaced(const QUuid &group);
    /// Rows were added to `group`; `positions` are their places in the new rows, ascending.
    void rowsInserted(const QUuid &group, const QList<int> &positions);
    /// Rows were removed from `group`; `positions` were their places in the old rows, ascending.
    void rowsRemoved(const QUuid &group, const QList<int> &positions);
    /// The cell of `row` in `language` changed.
    void cellChanged(const QUuid &group, const QUuid &row, const Language &language);
    /// The key or comment of `row` changed (every cell of the row may show it).
    void rowChanged(const QUuid &group, const QUuid &row);
    /// A save of the file found `keys` changed on disk by someone else while they were edited
    /// here: the file keeps its values, the cells keep theirs, and the file's save waits for
    /// resolveConflicts().
    void saveConflictFound(const QString &fileUuid, const QString &path, const QStringList &keys);
    /// A save found the file deleted by someone else: nothing of it is written until
    /// resolveDeletedFile().
    void fileDeletedOutside(const QString &fileUuid, const QString &path);

private:
    void selectGroupDidChange(const FileGroupPtr &group);
    void restoreLastSelectedGroup();
    void subscribeFileWatchNotifications();
    void watchFile(const QString &uuid);
    void unwatchFile(const QString &uuid);
    void touchFile(const FileGroupPtr &group, Language language);
    /// Sets a language column's cells; `fillOnly` leaves cells that already hold text alone.
    EditResult writeColumn(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                           const QString &column, const QStringList &values, bool fillOnly);
    std::expected<void, Error> validateEdit(const FileGroupPtr &group, const FileValueSet &row,
                                            const QString &column, const std::optional<QString> &newText) const;
    /// A value text its file can hold: a JSON number or Boolean member takes no other text.
    std::expected<void, Error> validateValue(const FileGroupPtr &group, const FileValueSet &row,
                                             const QString &column, const QString &text) const;
    /// Why `language`'s file of `group` may not be written (read-only, or its language twice in
    /// the group), or null.
    Error refusedFile(const FileGroup &group, Language language) const;
    /// Refuses an insertion or removal of rows, telling the user why.
    EditResult refuseRows(Error why);

    void changeLanguage(bool add, Language language, LanguageCompletion completion);
    std::shared_ptr<LocalFileReader> readerFor(const LocalizeProject &project);
    std::shared_ptr<LocalFileWriter> writerFor(const LocalizeProject &project);
    std::shared_ptr<UiKitServices> uiServices() const;
    void reportStoreFailure(const std::expected<void, Error> &result);
    /// Tells the user of the files among `documents` that could not be read, are missing, or
    /// open read-only.
    void reportReadProblems(const QList<LocalFileDocumentPtr> &documents);

    Dependencies m_deps;
    std::unique_ptr<NotificationCenter> m_ownCenter; ///< when none was passed in
    NotificationCenter &m_center;
    std::shared_ptr<Queue> m_queue;
    std::shared_ptr<Queue> m_storeQueue;
    std::shared_ptr<EventBus> m_eventBus = std::make_shared<EventBus>();
    std::shared_ptr<TranslateManaging> m_translateManager;
    std::unique_ptr<LocalizeSearcher> m_fileSearcher;
    Published<FileGroupPtr> m_selectGroup;
    QList<VSSortDescriptor> m_sortDescriptors;
    CancellableSet m_bindings;

    /// The shown catalog group's rows by entry, for the shape rule asked about every painted cell.
    mutable CatalogEntryRows m_catalogEntries;
    Cancellable m_watchFileSubscriber;
    Cancellable m_unwatchFileSubscriber;
    /// Every edit on its way to disk; before the held saves, which answer through it.
    std::unique_ptr<FileSaves> m_saves;
    std::unique_ptr<HeldSaves> m_held;

    /// Every road that reads, reads again or drops a group's rows, under the rule above.
    std::unique_ptr<GroupLoads> m_loads;
    /// Languages added and removed, a road under the same rule.
    std::unique_ptr<LanguageChanges> m_languages;
    /// Scan warnings of projects not selected when scanned, by project id: shown when selected.
    QHash<QString, QString> m_unshownScanWarnings;
    /// Paths of files deleted outside that the user chose to leave gone (their edits dropped):
    /// their absence is no news at the next read. Forgotten once such a file reads again.
    QSet<QString> m_leftGone;
    /// The project whose reader built a group's rows: the one its edits are saved through.
    QHash<QUuid, std::weak_ptr<LocalizeProject>> m_groupProjects;
    QHash<int, std::shared_ptr<LocalFileReader>> m_readers;
    QHash<int, std::shared_ptr<LocalFileWriter>> m_writers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnolt
