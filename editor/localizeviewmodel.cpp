#include "editor/localizeviewmodel.h"

#include "core/extraskeys.h"
#include "core/filenotreaderror.h"
#include "core/projectfiledocument.h"
#include "core/sharedtext.h"
#include "core/uikitservices.h"
#include "editor/filesaveinput.h"
#include "editor/groupload.h"
#include "editor/localizesearcher.h"
#include "editor/noprojectstore.h"
#include "editor/sourcelanguage.h"
#include "formats/catalog/catalogshape.h"
#include "formats/catalog/xcodefileextra.h"
#include "formats/json/jsondocument.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/xml/resourcepatch.h"
#include "formats/languagefolders.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "formats/xml/xmlextraskeys.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/files.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// Developer diagnostics: off unless QT_LOGGING_RULES turns them on ("varnolt.editor.debug=true").
namespace {
Q_LOGGING_CATEGORY(lcEditor, "varnolt.editor", QtWarningMsg)
}

namespace varnolt {

namespace {

const QString kKeyColumn = QStringLiteral("key");
const QString kCommentColumn = QStringLiteral("comment");
const QString kUuidKey = QStringLiteral("uuid");

bool isTextColumn(const QString &column)
{
    return column == kKeyColumn || column == kCommentColumn;
}

/// The language a column names, for every column but "key" and "comment".
std::optional<Language> columnLanguage(const QString &column)
{
    if (isTextColumn(column))
        return std::nullopt;
    return Language::fromCode(column);
}

QString cellText(const FileValueSet &row, Language language)
{
    const auto value = valueFor(row.values, language);
    return value ? value->value : QString();
}

// The catalog `language`'s file of `group` holds as read or last written, or null.
std::shared_ptr<const LoadedCatalog> heldCatalog(const FileGroup &group, Language language)
{
    const FilePtr file = group.file(language);
    const auto slot = file ? group.documents.constFind(file->path) : group.documents.cend();
    return slot != group.documents.cend() && *slot ? catalogOfDocument((*slot)->document()) : nullptr;
}

// Why a catalog cell cannot take a value: how its language holds the entry, and the rows to
// edit instead ("…one, …other" for the forms of the entry).
Error shapeConflictError(const CatalogShapeConflict &conflict, Language language)
{
    // No row shows how the file holds it (an empty map, forms without a value): the shape alone.
    if (conflict.rowKeys.isEmpty())
        return makeError<CellReadOnlyError>(catalogShapeText(conflict.heldAs, language));
    const char16_t *key = conflict.heldAs == XcodeStringNode::plural   ? u"cell_shape_plural"
                          : conflict.heldAs == XcodeStringNode::device ? u"cell_shape_device"
                                                                       : u"cell_shape_plain";
    QStringList rows;
    for (const QString &rowKey : conflict.rowKeys) {
        const bool form = rowKey.size() > conflict.entryKey.size() && rowKey.startsWith(conflict.entryKey)
                          && rowKey[conflict.entryKey.size()] == u'.';
        rows.append(form ? u'\u2026' + rowKey.mid(conflict.entryKey.size() + 1) : rowKey);
    }
    return makeError<CellReadOnlyError>(UIText::format(key, language.localizedName()) + u' '
                                        + rows.join(QStringLiteral(", ")));
}

std::optional<XcodeFileExtra> xcodeExtra(const Extras &extras)
{
    const auto it = extras.constFind(ExtrasKey::XcodeExtras);
    if (it == extras.constEnd() || !it->canConvert<XcodeFileExtra>())
        return std::nullopt;
    return it->value<XcodeFileExtra>();
}

bool sameGroupSelection(const FileGroupPtr &a, const FileGroupPtr &b)
{
    if (!a || !b)
        return !a && !b;
    return a->uuid == b->uuid && a->status == b->status;
}

} // namespace

QString FileReadError::message() const
{
    return fileMessage(m_path, m_where.message());
}

QString MissingFilesError::message() const
{
    QStringList named;
    for (const QString &path : m_paths.first(std::min<qsizetype>(2, m_paths.size())))
        named.append(shownFileName(path));
    QString text = UIText::format(u"group_files_missing", QString::number(m_paths.size())) + u' '
                   + named.join(QStringLiteral(", "));
    if (m_paths.size() > named.size())
        text += u' ' + UIText::format(u"and_more_files", QString::number(m_paths.size() - named.size()));
    return text;
}

QString FileReadOnlyError::message() const
{
    return UIText::format(u"file_read_only", shownFileName(m_path)) + QStringLiteral(": ") + m_reason;
}

QString KeyRenameError::message() const
{
    switch (m_case) {
    case Case::empty:
        return UIText::text(u"message_please_fill_in_the_key");
    case Case::duplicate:
        return UIText::text(u"message_localizationKeyExists");
    case Case::whitespace:
        return UIText::text(u"key_contain_white_spaces");
    }
    return {};
}

const QString &LocalizeViewModel::fileWatchNotification()
{
    static const QString name = QStringLiteral("Notification.FileWatch");
    return name;
}

const QString &LocalizeViewModel::fileUnWatchNotification()
{
    static const QString name = QStringLiteral("Notification.FileUnWatch");
    return name;
}

QString LocalizeViewModel::fileSaveNotification(const QString &uuid)
{
    return QStringLiteral("Notification.FileSave.") + uuid;
}

QString LocalizeViewModel::groupDigest(const FileGroup &group)
{
    // No separator: stored settings rely on this exact text.
    return crypto::md5Hex(group.parentName + group.name);
}

LocalizeViewModel::LocalizeViewModel() : LocalizeViewModel(Dependencies{}) {}

LocalizeViewModel::LocalizeViewModel(Dependencies dependencies)
    : m_deps(std::move(dependencies)),
      m_ownCenter(m_deps.notificationCenter ? nullptr : std::make_unique<NotificationCenter>()),
      m_center(m_deps.notificationCenter ? *m_deps.notificationCenter : *m_ownCenter)
{
    if (!m_deps.projectStore)
        m_deps.projectStore = std::make_shared<NoProjectStore>();
    if (!m_deps.settings)
        m_deps.settings = std::make_shared<MemoryEditorSettings>();
    if (!m_deps.ui)
        m_deps.ui = makeConsoleUiKitServices();
    if (!m_deps.analytics)
        m_deps.analytics = std::make_shared<RecordingAnalytics>();

    m_queue = makeConcurrentQueue(QStringLiteral("rer.iderevuz.viewModel"), QoS::userInitiated);
    // Project saves and deletions keep the order they were asked in: a save of an edited project
    // must not land after its deletion and bring it back.
    m_storeQueue = makeSerialQueue(QStringLiteral("rer.iderevuz.viewModel.projects"), QoS::userInitiated);

    m_translateManager = m_deps.makeTranslateManager ? m_deps.makeTranslateManager() : nullptr;
    if (!m_translateManager)
        m_translateManager = std::make_shared<IdleTranslateManager>();
    std::weak_ptr<bool> alive = m_alive;
    m_bindings.push_back(m_translateManager->isTranslating().subscribe([this, alive](const bool &value) {
        if (alive.lock())
            isTranslating.set(value);
    }));

    FileSaves::Hooks saveHooks;
    saveHooks.writerFor = [this](const LocalizeProject &project) { return writerFor(project); };
    saveHooks.sourceLanguage = [this](const FileGroupPtr &group) { return sourceLanguage(*this, group); };
    saveHooks.showError = [this](const Error &error) { uiServices()->showError(error); };
    saveHooks.outsideChanges = [this](const QString &uuid, const FileSaves::Owner &owner, const File &file,
                                      const FileLines &saved, const QList<FileValueSetPtr> &rows,
                                      const OutsideChanges &outside) {
        m_held->takeOutsideChanges(uuid, owner, file, saved, rows, outside);
    };
    saveHooks.written = [this](const FileSaves::Owner &owner, const File &file, const FileLines &saved,
                               const QList<FileValueSetPtr> &rows, quint64 takenAt) {
        if (owner.group)
            m_held->written(owner.group->uuid, file, saved, rows, takenAt);
    };
    saveHooks.deletedOutside = [this](const QString &uuid, const FileSaves::Owner &owner, const File &file) {
        m_held->holdDeleted(uuid, owner, file);
    };
    saveHooks.reported = [this](const FileSaves::Owner &owner) { m_loads->replaceIfWritten(owner.group); };
    m_saves = std::make_unique<FileSaves>(m_deps.saveDelayMs, std::move(saveHooks));
    HeldSaves::Hooks heldHooks;
    heldHooks.cellChanged = [this](const QUuid &group, const QUuid &row, Language language) {
        Q_EMIT cellChanged(group, row, language);
    };
    heldHooks.rowsReplaced = [this](const QUuid &group) { Q_EMIT rowsReplaced(group); };
    heldHooks.descriptorsFor = [this](const FileGroupPtr &group) {
        return group == selectGroup() ? m_sortDescriptors : defaultSortDescriptors(group->languages());
    };
    heldHooks.conflictFound = [this](const QString &uuid, const QString &path, const QStringList &keys) {
        Q_EMIT saveConflictFound(uuid, path, keys);
    };
    heldHooks.deletedFound = [this](const QString &uuid, const QString &path) { Q_EMIT fileDeletedOutside(uuid, path); };
    heldHooks.answered = [this](const FileGroupPtr &group) {
        m_loads->replaceIfWritten(group);
        m_languages->answered();
    };
    heldHooks.rowsMissing = [this](const FileGroupPtr &group) { m_loads->replaceWhenWritten(group); };
    m_held = std::make_unique<HeldSaves>(*m_saves, std::move(heldHooks));
    GroupLoads::Hooks loadHooks;
    loadHooks.selectedGroup = [this] { return selectGroup(); };
    loadHooks.selectedProject = [this] { return selectProj.value(); };
    loadHooks.readerFor = [this](const LocalizeProject &project) { return readerFor(project); };
    loadHooks.writerFor = [this](const LocalizeProject &project) { return writerFor(project); };
    loadHooks.mayReplaceRows = [this](const FileGroup &group) { return mayReplaceRows(group); };
    loadHooks.loadingChanged = [this](bool loading) { isLoadingValueSets.set(loading); };
    loadHooks.sortByDefault = [this](const FileGroupPtr &group) {
        group->valueSets = sortedByDefault(group->valueSets, *group);
        Q_EMIT rowsReplaced(group->uuid);
    };
    loadHooks.stored = [this](const FileGroupPtr &group, const LocalizeProjectPtr &project,
                              const QList<VSSortDescriptor> &descriptors) {
        QList<LocalFileDocumentPtr> documents;
        for (const FileDocumentSlotPtr &slot : std::as_const(group->documents))
            if (const LocalFileDocumentPtr document = slot->document())
                documents.append(document);
        reportReadProblems(documents);
        // Kept on the main thread, where every reader of the descriptors runs.
        m_sortDescriptors = descriptors;
        if (project)
            m_groupProjects.insert(group->uuid, project);
        m_held->forgetRemovedRows(group->uuid);
        Q_EMIT rowsReplaced(group->uuid);
    };
    loadHooks.adopted = [this](const FileGroupPtr &group, const QList<LocalFileDocumentPtr> &documents) {
        reportReadProblems(documents);
        Q_EMIT rowsReplaced(group->uuid);
    };
    loadHooks.unloaded = [this](const FileGroupPtr &group) { m_held->forgetRemovedRows(group->uuid); };
    loadHooks.showError = [this](const Error &error) { uiServices()->showError(error); };
    NotificationCenter *center = &m_center;
    loadHooks.announce = [center](const QString &uuid) {
        center->post(LocalizeViewModel::fileWatchNotification(), {}, {{kUuidKey, uuid}});
    };
    loadHooks.inspectRows = m_deps.inspectLoadedRows;
    m_loads = std::make_unique<GroupLoads>(*m_saves, m_queue, std::move(loadHooks));
    LanguageChanges::Hooks languageHooks;
    languageHooks.writerFor = [this](const LocalizeProject &project) { return writerFor(project); };
    languageHooks.fileGroups = [this](const LocalizeProjectPtr &project) { return fileGroups(project); };
    languageHooks.heldPathIn = [this](const QList<FileGroupPtr> &groups) { return m_held->pathIn(groups); };
    languageHooks.announce = [center](const QString &uuid) {
        center->post(LocalizeViewModel::fileWatchNotification(), {}, {{kUuidKey, uuid}});
    };
    languageHooks.showWarning = [this](const QString &text) { uiServices()->showWarning(text); };
    m_languages = std::make_unique<LanguageChanges>(*m_saves, *m_loads, m_queue, std::move(languageHooks));

    subscribeFileWatchNotifications();

    // Consecutive selections of an equal group (same uuid and status) pass once.
    auto previous = std::make_shared<std::optional<FileGroupPtr>>();
    m_bindings.push_back(m_selectGroup.subscribe([this, alive, previous](const FileGroupPtr &group) {
        if (!alive.lock())
            return;
        if (*previous && sameGroupSelection(**previous, group))
            return;
        *previous = group;
        selectGroupDidChange(group);
    }));

    // A project's scan warning waits until the user is looking at that project.
    m_bindings.push_back(selectProj.subscribe([this, alive](const LocalizeProjectPtr &project) {
        if (!alive.lock() || !project)
            return;
        const auto unshown = m_unshownScanWarnings.constFind(project->id);
        if (unshown == m_unshownScanWarnings.constEnd())
            return;
        const QString text = *unshown;
        m_unshownScanWarnings.erase(unshown);
        uiServices()->showWarning(text);
    }));

    projects.set(m_deps.projectStore->fetchAllWithPaths());
    restoreLastSelectedGroup();
}

LocalizeViewModel::~LocalizeViewModel()
{
    // The last chance for edits still waiting for their delay. A language change still running
    // is not waited for here: the quit did that, and a teardown runs no more event loops. A file
    // that failed stays as it is: the quit has told the user it is not on disk.
    m_saves->flushAndWait(FileSaves::Failed::leave);
    m_loads->abandon();
    *m_alive = false;
    m_bindings.clear();
    m_watchFileSubscriber.cancel();
    m_unwatchFileSubscriber.cancel();
}

// Selection ------------------------------------------------------------------------------------

void LocalizeViewModel::setSelectGroup(FileGroupPtr group)
{
    m_selectGroup.set(std::move(group));
    updateSupportLangs();
}

Cancellable LocalizeViewModel::subscribeSelectGroup(std::function<void(const FileGroupPtr &)> handler, Queue *queue)
{
    return m_selectGroup.subscribe(std::move(handler), queue);
}

Cancellable LocalizeViewModel::subscribeLoadedGroup(std::function<void(const FileGroupPtr &)> handler)
{
    struct State {
        std::optional<FileGroupPtr> group;
        std::optional<bool> loading;
    };
    auto state = std::make_shared<State>();
    auto deliver = [state, handler = std::move(handler)] {
        if (state->group && state->loading && *state->group && !*state->loading)
            handler(*state->group);
    };
    auto tokens = std::make_shared<std::array<Cancellable, 2>>();
    (*tokens)[0] = m_selectGroup.subscribe(
        [state, deliver](const FileGroupPtr &group) {
            state->group = group;
            deliver();
        },
        &mainQueue());
    (*tokens)[1] = isLoadingValueSets.subscribe([state, deliver](const bool &loading) {
        state->loading = loading;
        deliver();
    });
    return Cancellable([tokens] {
        (*tokens)[0].cancel();
        (*tokens)[1].cancel();
    });
}

void LocalizeViewModel::selectGroupDidChange(const FileGroupPtr &group)
{
    if (!group)
        return;
    // The rows are read first: storing the choice writes the settings file through to the
    // disk, which may take tens of milliseconds that the read need not wait for.
    loadValueSets(group, false);
    m_deps.settings->setLocalizeLastSelectedId(groupDigest(*group));
}

void LocalizeViewModel::updateSupportLangs()
{
    const FileGroupPtr group = selectGroup();
    if (!group) {
        supportLangs.set({});
        return;
    }
    const QList<Language> languages = group->languages();
    QSet<Language> shown(languages.begin(), languages.end());
    for (const auto &[language, add] : m_languages->asked(selectProj.value())) {
        if (add)
            shown.insert(language);
        else
            shown.remove(language);
    }
    supportLangs.set(shown);
}

void LocalizeViewModel::restoreLastSelectedGroup()
{
    const QList<LocalizeProjectPtr> all = projects.value();
    if (all.isEmpty())
        return;
    const QString digest = m_deps.settings->localizeLastSelectedId();
    if (digest.isEmpty())
        return;
    for (const LocalizeProjectPtr &project : all) {
        for (const FileGroupPtr &group : fileGroups(project)) {
            if (groupDigest(*group) == digest) {
                // The first project holding a group with that digest is the one restored.
                selectProj.set(project);
                return;
            }
        }
    }
}

LocalizeSearcher &LocalizeViewModel::fileSearcher()
{
    if (!m_fileSearcher)
        m_fileSearcher = std::make_unique<LocalizeSearcher>(SearchConfiguration{});
    return *m_fileSearcher;
}

// Rows -----------------------------------------------------------------------------------------

std::shared_ptr<LocalFileReader> LocalizeViewModel::readerFor(const LocalizeProject &project)
{
    if (!m_deps.fileIO)
        return nullptr;
    auto &reader = m_readers[static_cast<int>(project.type)];
    if (!reader)
        reader = m_deps.fileIO->makeFileReader(project.type);
    return reader;
}

std::shared_ptr<LocalFileWriter> LocalizeViewModel::writerFor(const LocalizeProject &project)
{
    if (!m_deps.fileIO)
        return nullptr;
    auto &writer = m_writers[static_cast<int>(project.type)];
    if (!writer)
        writer = m_deps.fileIO->makeFileWriter(project.type);
    return writer;
}

QList<FileGroupPtr> LocalizeViewModel::fileGroups(const LocalizeProjectPtr &project)
{
    if (!project)
        return {};
    if (project->hasFileGroups())
        return project->fileGroups();
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    if (!reader)
        return {};
    Result<ProjectScan> scanned = reader->scan(*project);
    if (!scanned) {
        // Shown once: the empty list is kept, so later asks neither scan nor report again.
        uiServices()->showError(scanned.error());
        // Kept with the empty list, so the window can still say why the project shows nothing.
        project->setScanFailure(scanned.error() ? scanned.error()->message() : QString());
        project->setFileGroups({});
    } else {
        project->setUnrecognisedLanguageFolders(scanned->unrecognisedFolders);
        project->setRepeatedLanguageFolders(scanned->repeatedFolders);
        project->setScanWarnings(scanned->warnings);
        project->setDevelopmentLanguage(scanned->developmentLanguage);
        project->setFileGroups(std::move(scanned->groups));
        // Once per scan, so that a folder left out is never left out silently; over its own
        // project only: every project is scanned at start, and others are scanned whenever a
        // panel lists their groups. The project's row keeps it in its tool tip. A project not
        // yet added is the one its form shows.
        const QString warning =
            languagefolders::scanWarning(scanned->unrecognisedFolders, scanned->repeatedFolders, scanned->warnings);
        m_unshownScanWarnings.remove(project->id);
        if (!warning.isEmpty()) {
            const QString text = project->name + QStringLiteral(": ") + warning;
            const QList<LocalizeProjectPtr> added = projects.value();
            if (selectProj.value() == project || !added.contains(project))
                uiServices()->showWarning(text);
            else
                m_unshownScanWarnings.insert(project->id, text);
        }
    }
    return project->fileGroups();
}

void LocalizeViewModel::loadValueSets(const FileGroupPtr &group, bool force, std::function<void()> completion)
{
    if (!group)
        return;
    if (force) {
        QSet<QString> uuids;
        for (const FilePtr &file : group->files)
            uuids.insert(file->uuid);
        m_saves->retryFailed([&uuids](const QString &uuid) { return uuids.contains(uuid); });
    }
    m_loads->load(group, force, std::move(completion));
}

QList<FileValueSetPtr> LocalizeViewModel::sortedByDefault(const QList<FileValueSetPtr> &rows, const FileGroup &group)
{
    m_sortDescriptors = defaultSortDescriptors(group.languages());
    return sortedRows(rows, m_sortDescriptors);
}

void LocalizeViewModel::sortValueSets(const QList<VSSortDescriptor> &descriptors, std::function<void()> completion)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return;
    // The compared texts are copied here; the queue never reads rows the main thread may edit.
    auto snapshot = std::make_shared<const RowSortSnapshot>(snapshotForSort(group->valueSets, descriptors));
    std::weak_ptr<bool> alive = m_alive;
    m_queue->post([this, alive, group, snapshot, completion = std::move(completion)]() mutable {
        QList<FileValueSetPtr> sortedList = sortedRows(*snapshot);
        mainQueue().post([this, alive, group, snapshot, sortedList = std::move(sortedList),
                          completion = std::move(completion)] {
            if (!alive.lock())
                return;
            // Stored on the main thread; when an edit added or removed rows meanwhile, the
            // current rows are sorted again here so none is lost.
            if (group->valueSets == snapshot->rows)
                group->valueSets = sortedList;
            else
                group->valueSets = sortedRows(group->valueSets, snapshot->descriptors);
            m_sortDescriptors = snapshot->descriptors;
            Q_EMIT rowsReplaced(group->uuid);
            if (completion)
                completion();
        });
    });
}

// Edits ----------------------------------------------------------------------------------------

void LocalizeViewModel::touchFile(const FileGroupPtr &group, Language language)
{
    const FilePtr file = group->file(language);
    if (!file)
        return;
    // The save goes through this group and the project that read it, whatever is selected
    // when the delay ends.
    LocalizeProjectPtr project = m_groupProjects.value(group->uuid).lock();
    if (!project)
        project = selectProj.value();
    m_saves->mark(file, FileSaves::Owner{group, project, language});
}

EditResult LocalizeViewModel::addValueSets(const QList<FileValueSetPtr> &given)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    // Rows added to a group whose rows are not loaded would be saved as the whole file.
    if (group->status == LocalizableStatus::unloaded)
        return EditResult::refused(makeError<GroupLoadError>(group->name));
    const QList<FileValueSetPtr> before = group->valueSets;
    QList<FileValueSetPtr> all = before;
    // A row already back (taking a file's value in a conflict puts a removed row back) is not
    // added twice by the undo of its removal.
    QSet<QUuid> present;
    for (const FileValueSetPtr &row : before)
        present.insert(row->uuid);
    QList<FileValueSetPtr> rows;
    for (const FileValueSetPtr &row : given) {
        if (!present.contains(row->uuid))
            rows.append(row);
    }
    if (rows.isEmpty() && !given.isEmpty())
        return EditResult::unchanged();
    all.append(rows);
    QList<Language> languages;
    for (const FileValueSetPtr &row : rows) {
        for (const FileLineValuePtr &value : row->values)
            languages.append(value->language);
    }
    // All files or none: a row that would reach a file refused for writing adds nothing.
    for (const Language &language : std::as_const(languages)) {
        if (Error refused = refusedFile(*group, language))
            return refuseRows(std::move(refused));
    }
    // Nor does a catalog row whose value would stand beside another shape of its entry.
    if (group->fileType() == FileType::xcstrings) {
        const CatalogEntryRows entries(all);
        for (const FileValueSetPtr &row : rows) {
            for (const FileLineValuePtr &value : row->values) {
                if (const auto conflict = catalogShapeConflict(entries, heldCatalog(*group, value->language), *row,
                                                               value->language, row->key))
                    return refuseRows(shapeConflictError(*conflict, value->language));
            }
        }
    }
    all = sortedRows(all, m_sortDescriptors);
    group->valueSets = all;
    m_held->rowsAdded(group->uuid, rows);
    for (const Language &language : languages)
        touchFile(group, language);
    m_deps.analytics->report(AnalyticsEvent::localAddKeyValuePairs());

    // Sorting may also move rows edited since the last sort: then the rows are announced anew.
    QSet<QUuid> added;
    for (const FileValueSetPtr &row : rows)
        added.insert(row->uuid);
    QList<int> positions;
    qsizetype kept = 0;
    bool keptOrder = true;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (added.contains(all[i]->uuid))
            positions.append(int(i));
        else if (kept < before.size() && before[kept] == all[i])
            ++kept;
        else
            keptOrder = false;
    }
    if (keptOrder)
        Q_EMIT rowsInserted(group->uuid, positions);
    else
        Q_EMIT rowsReplaced(group->uuid);
    return EditResult::applied({});
}

EditResult LocalizeViewModel::removeValueSets(const QList<FileValueSetPtr> &rows)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    QSet<QUuid> removed;
    for (const FileValueSetPtr &row : rows)
        removed.insert(row->uuid);
    QList<FileValueSetPtr> remaining;
    QList<Language> languages;
    QSet<Language> seen;
    auto collect = [&](const FileValueSet &row) {
        for (const FileLineValuePtr &value : row.values) {
            if (!seen.contains(value->language)) {
                seen.insert(value->language);
                languages.append(value->language);
            }
        }
    };
    QList<int> positions;
    QList<FileValueSetPtr> removedRows;
    for (qsizetype i = 0; i < group->valueSets.size(); ++i) {
        const FileValueSetPtr &row = group->valueSets[i];
        if (removed.contains(row->uuid)) {
            // The files of the removed rows are written too, so that removing the last rows of
            // a language still reaches the disk.
            collect(*row);
            positions.append(int(i));
            removedRows.append(row);
        } else {
            remaining.append(row);
        }
    }
    if (positions.isEmpty())
        return EditResult::unchanged();
    // All files or none: the files the removed rows are in change, and none may be refused.
    const qsizetype changing = languages.size();
    for (const Language &language : std::as_const(languages)) {
        if (Error refused = refusedFile(*group, language))
            return refuseRows(std::move(refused));
    }
    for (const FileValueSetPtr &row : remaining)
        collect(*row);
    group->valueSets = remaining;
    m_held->rowsRemoved(group->uuid, removedRows);
    for (qsizetype i = 0; i < languages.size(); ++i) {
        // A refused file without the removed rows does not change: it is not marked unsaved.
        if (i >= changing && refusedFile(*group, languages[i]))
            continue;
        touchFile(group, languages[i]);
    }
    Q_EMIT rowsRemoved(group->uuid, positions);
    return EditResult::applied({});
}

std::expected<void, Error> LocalizeViewModel::validateEdit(const FileValueSet &row, const QString &column,
                                                           const std::optional<QString> &newText) const
{
    return validateEdit(selectGroup(), row, column, newText);
}

std::expected<void, Error> LocalizeViewModel::validateEdit(const FileGroupPtr &group, const FileValueSet &row,
                                                           const QString &column,
                                                           const std::optional<QString> &newText) const
{
    if (!group)
        return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    if (Error readOnly = readOnlyCell(group, row, column))
        return std::unexpected(std::move(readOnly));
    if (column != kKeyColumn) {
        if (newText)
            return validateValue(group, row, column, *newText);
        return {};
    }
    if (group->fileType() == FileType::xcstrings) {
        if (row.key.isEmpty())
            return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::keyIsEmpty));
        for (const FileLineValuePtr &value : row.values) {
            if (const auto extra = xcodeExtra(value->extras)) {
                if (extra->hasVariation())
                    return std::unexpected(
                        makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::modifyKeyNotSupport));
                break;
            }
        }
        // Under its new key a plain row's values must not land beside the forms of that entry.
        if (newText && !newText->isEmpty() && *newText != row.key) {
            m_catalogEntries.update(group->valueSets);
            for (const FileLineValuePtr &value : row.values) {
                if (const auto conflict = catalogShapeConflict(m_catalogEntries, heldCatalog(*group, value->language),
                                                               row, value->language, *newText))
                    return std::unexpected(shapeConflictError(*conflict, value->language));
            }
        }
    }
    if (group->fileType() == FileType::xml) {
        // Array and plurals keys are made from the element's name and the item's place or
        // quantity; the file has no single name to change.
        const QString kind = row.extras.value(XMLExtrasKey::XMLStringNodeName).toString();
        if (kind == rawValue(XMLStringNodeName::stringArray) || kind == rawValue(XMLStringNodeName::plurals))
            return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::modifyKeyNotSupport));
    }
    if (!newText || *newText == row.key)
        return {};
    // A renamed key must still work as a key: the same checks as a new key.
    const QString &key = *newText;
    if (key.isEmpty())
        return std::unexpected(makeError<KeyRenameError>(KeyRenameError::Case::empty, key));
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); }))
        return std::unexpected(makeError<KeyRenameError>(KeyRenameError::Case::whitespace, key));
    const QString normalized = normalizedKey(key);
    for (const FileValueSetPtr &other : group->valueSets) {
        if (other->uuid != row.uuid && normalizedKey(other->key) == normalized)
            return std::unexpected(makeError<KeyRenameError>(KeyRenameError::Case::duplicate, key));
    }
    return {};
}

EditResult LocalizeViewModel::setValue(const QString &text, const FileValueSetPtr &row, const QString &column)
{
    return setValue(text, row, column, selectGroup());
}

Error LocalizeViewModel::readOnlyCell(const FileValueSet &row, const QString &column) const
{
    return readOnlyCell(selectGroup(), row, column);
}

Error LocalizeViewModel::readOnlyCell(const FileGroupPtr &group, const FileValueSet &row, const QString &column) const
{
    if (!group)
        return {};
    // Rows never loaded (or whose load was refused) hold nothing of the files: no cell of them
    // reaches a file.
    if (group->status == LocalizableStatus::unloaded)
        return makeError<GroupLoadError>(group->name);
    auto fileError = [&](Language language) { return refusedFile(*group, language); };
    if (column == kKeyColumn || column == kCommentColumn) {
        // The key and comment reach every file of the row.
        for (const FileLineValuePtr &value : row.values) {
            if (Error error = fileError(value->language))
                return error;
        }
        return {};
    }
    const auto language = columnLanguage(column);
    if (!language)
        return {};
    if (Error error = fileError(*language))
        return error;
    if (group->fileType() == FileType::xml && resources::untranslatable(row.extras)) {
        const FilePtr file = group->file(*language);
        if (file && !resources::inDefaultFolder(file->path))
            return makeError<CellReadOnlyError>(UIText::text(u"cell_untranslatable"));
    }
    // A catalog value goes where a read finds it again, never beside another shape of its entry.
    if (group->fileType() == FileType::xcstrings) {
        m_catalogEntries.update(group->valueSets);
        if (const auto conflict = catalogShapeConflict(m_catalogEntries, heldCatalog(*group, *language), row, *language))
            return shapeConflictError(*conflict, *language);
        // A value of another shape of the entry waits on the user's answer: Keep Mine writes
        // that shape over this cell's value.
        if (!m_held->isEmpty()) {
            const CatalogOtherShapes others = catalogOtherShapes(m_catalogEntries, row, *language);
            for (const FileValueSet *other : others.rows) {
                if (m_held->isConflicted(other->uuid, *language))
                    return makeError<CellReadOnlyError>(UIText::format(u"answer_open_question_first", others.entryKey));
            }
        }
    }
    return {};
}

Error LocalizeViewModel::refusedFile(const FileGroup &group, Language language) const
{
    const FilePtr file = group.file(language);
    if (!file)
        return {};
    // Its removal asked for: an edit now would be written to a file the removal deletes.
    if (m_languages->isRemoving(group.uuid, language))
        return makeError<CellReadOnlyError>(UIText::format(u"cell_language_being_removed", language.localizedName()));
    if (Error repeated = saveRefusal(group, *file))
        return repeated;
    const auto slot = group.documents.constFind(file->path);
    const LocalFileDocumentPtr document = slot != group.documents.cend() ? (*slot)->document() : nullptr;
    // Rows that were never read with the file hold none of its entries: its save would refuse
    // the edit, so the cell takes none.
    if (!document && group.status != LocalizableStatus::unloaded)
        return makeError<FileReadOnlyError>(file->path, FileNotReadError(file->path).message());
    if (!document || !document->isReadOnly())
        return {};
    return makeError<FileReadOnlyError>(file->path, document->readOnlyReason());
}

EditResult LocalizeViewModel::refuseRows(Error why)
{
    // Said here: the add-key panel, the table and its undo all reach the rows through this.
    uiServices()->showError(why);
    return EditResult::refused(std::move(why));
}

std::expected<void, Error> LocalizeViewModel::validateValue(const FileGroupPtr &group, const FileValueSet &row,
                                                            const QString &column, const QString &text) const
{
    if (group->fileType() != FileType::json)
        return {};
    const auto language = columnLanguage(column);
    if (!language)
        return {};
    const FileLineValuePtr value = valueFor(row.values, *language);
    if (!value)
        return {};
    // A number or Boolean member keeps its kind in the file: other text could never be saved.
    const auto kind = jsonNodeTypeFromRawValue(value->extras.value(ExtrasKey::JSONStringNodeName).toString());
    if (kind == JSONNodeType::number && !jsondoc::isJSONNumber(text))
        return std::unexpected(makeError<JSONFileWriteError>(JSONFileWriteError::Case::notNumber, row.key));
    if (kind == JSONNodeType::boolean && text != u"true" && text != u"false")
        return std::unexpected(makeError<JSONFileWriteError>(JSONFileWriteError::Case::notBoolean, row.key));
    return {};
}

EditResult LocalizeViewModel::setValue(const QString &text, const FileValueSetPtr &row, const QString &column,
                                       const FileGroupPtr &group)
{
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    if (!row)
        return EditResult::unchanged();

    if (column == kKeyColumn) {
        const QString old = row->key;
        if (text == old)
            return EditResult::unchanged({old});
        if (auto valid = validateEdit(group, *row, column, text); !valid)
            return EditResult::refused(valid.error(), {old}); // the key stays as it is
        row->key = text;
        m_catalogEntries.invalidate();
        for (const Language &language : row->languages())
            touchFile(group, language);
        Q_EMIT rowChanged(group->uuid, row->uuid);
        return EditResult::applied({old});
    }

    if (column == kCommentColumn) {
        const QString old = row->comment;
        if (text == old)
            return EditResult::unchanged({old});
        if (Error readOnly = readOnlyCell(group, *row, column))
            return EditResult::refused(std::move(readOnly), {old});
        row->comment = text;
        QList<QUuid> changed{row->uuid};
        if (group->fileType() == FileType::xcstrings) {
            // A String Catalog keeps one comment per entry: the rows of its variations share it.
            if (const auto extra = xcodeExtra(row->extras)) {
                for (const FileValueSetPtr &other : group->valueSets) {
                    const auto otherExtra = xcodeExtra(other->extras);
                    if (other != row && otherExtra && otherExtra->uuid == extra->uuid && other->comment != text) {
                        other->comment = text;
                        changed.append(other->uuid);
                    }
                }
            }
        }
        for (const Language &language : row->languages())
            touchFile(group, language);
        for (const QUuid &uuid : changed)
            Q_EMIT rowChanged(group->uuid, uuid);
        return EditResult::applied({old});
    }

    const auto language = columnLanguage(column);
    if (!language)
        return EditResult::unchanged();
    const QString old = cellText(*row, *language);
    if (text == old)
        return EditResult::unchanged({old});
    if (auto valid = validateEdit(group, *row, column, text); !valid)
        return EditResult::refused(valid.error(), {old});
    row->setValue(text, *language);
    touchFile(group, *language);
    Q_EMIT cellChanged(group->uuid, row->uuid, *language);
    return EditResult::applied({old});
}

EditResult LocalizeViewModel::writeColumn(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                                          const QString &column, const QStringList &values, bool fillOnly)
{
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    const auto language = columnLanguage(column);
    if (rows.size() != values.size() || !language)
        return EditResult::unchanged();
    QStringList previous;
    previous.reserve(rows.size());
    QList<QUuid> changed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString old = cellText(*rows[i], *language);
        if (fillOnly && !old.isEmpty())
            continue;
        // Cells that cannot be edited keep their text; a fill passes them by.
        if (old != values[i] && !validateEdit(group, *rows[i], column, values[i])) {
            if (!fillOnly)
                previous.append(old);
            continue;
        }
        if (old != values[i]) {
            rows[i]->setValue(values[i], *language);
            changed.append(rows[i]->uuid);
        }
        previous.append(old);
    }
    // A column whose texts all stayed as they were is not written.
    if (changed.isEmpty())
        return EditResult::unchanged(previous);
    touchFile(group, *language);
    for (const QUuid &uuid : changed)
        Q_EMIT cellChanged(group->uuid, uuid, *language);
    return EditResult::applied(previous);
}

EditResult LocalizeViewModel::setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                               const QStringList &values)
{
    return writeColumn(selectGroup(), rows, column, values, true);
}

EditResult LocalizeViewModel::setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                                               const QString &column, const QStringList &values)
{
    return writeColumn(group, rows, column, values, true);
}

EditResult LocalizeViewModel::restoreColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                                   const QStringList &values)
{
    return writeColumn(selectGroup(), rows, column, values, false);
}

EditResult LocalizeViewModel::clearColumnValues(const QList<FileValueSetPtr> &rows, const QString &column)
{
    return writeColumn(selectGroup(), rows, column, QStringList(rows.size()), false);
}

EditResult LocalizeViewModel::clearValues(const FileValueSetPtr &row, const QStringList &columns)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    if (!row || columns.isEmpty())
        return EditResult::unchanged();
    QStringList previous;
    bool changed = false;
    for (const QString &column : columns) {
        const auto language = columnLanguage(column);
        if (!language)
            continue;
        const QString old = cellText(*row, *language);
        if (!old.isEmpty() && !readOnlyCell(group, *row, column)) {
            row->setValue(QString(), *language);
            touchFile(group, *language);
            Q_EMIT cellChanged(group->uuid, row->uuid, *language);
            changed = true;
        }
        previous.append(old);
    }
    return changed ? EditResult::applied(previous) : EditResult::unchanged(previous);
}

// Saving ---------------------------------------------------------------------------------------

void LocalizeViewModel::subscribeFileWatchNotifications()
{
    std::weak_ptr<bool> alive = m_alive;
    m_watchFileSubscriber = m_center.addObserver(
        fileWatchNotification(),
        [this, alive](const Notification &notification) {
            if (alive.lock())
                watchFile(notification.userInfo.value(kUuidKey).toString());
        },
        &mainQueue());
    m_unwatchFileSubscriber = m_center.addObserver(
        fileUnWatchNotification(),
        [this, alive](const Notification &notification) {
            if (alive.lock())
                unwatchFile(notification.userInfo.value(kUuidKey).toString());
        },
        &mainQueue());
}

void LocalizeViewModel::watchFile(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    m_saves->watch(uuid);
    qCDebug(lcEditor).noquote() << QStringLiteral("watch - watcher count: ") + QString::number(m_saves->watchedCount())
            + QStringLiteral(" -- ") + uuid;
}

void LocalizeViewModel::unwatchFile(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    m_saves->unwatch(uuid);
    qCDebug(lcEditor).noquote() << QStringLiteral("unwatch - watcher count: ") + QString::number(m_saves->watchedCount());
}

bool LocalizeViewModel::mayReplaceRows(const FileGroup &group) const
{
    return !m_saves->hasUnwritten(group) && !m_held->hasHeld(group.uuid);
}

QList<LocalizeViewModel::HeldSave> LocalizeViewModel::heldSaves() const
{
    return m_held->all();
}

bool LocalizeViewModel::isConflicted(const QUuid &row, Language language) const
{
    return m_held->isConflicted(row, language);
}

void LocalizeViewModel::resolveConflicts(const QString &fileUuid, bool keepMine)
{
    m_held->resolveConflicts(fileUuid, keepMine);
}

void LocalizeViewModel::resolveDeletedFile(const QString &fileUuid, bool writeAgain)
{
    if (!writeAgain) {
        for (const HeldSave &held : m_held->all())
            if (held.fileUuid == fileUuid && held.deleted)
                m_leftGone.insert(held.path);
    }
    m_held->resolveDeletedFile(fileUuid, writeAgain);
}

// Languages -----------------------------------------------------------------------------------

void LocalizeViewModel::addLanguage(Language language, LanguageCompletion completion)
{
    changeLanguage(true, language, std::move(completion));
}

void LocalizeViewModel::removeLanguage(Language language, LanguageCompletion completion)
{
    changeLanguage(false, language, std::move(completion));
}

void LocalizeViewModel::changeLanguage(bool add, Language language, LanguageCompletion completion)
{
    m_languages->change(add, language, selectProj.value(), std::move(completion));
}

bool LocalizeViewModel::isChangingLanguage() const
{
    return m_languages->isRunning();
}

QStringList LocalizeViewModel::languageChangesUnderWay() const
{
    return m_languages->described();
}

QStringList LocalizeViewModel::dropWaitingLanguageChanges()
{
    QStringList dropped = m_languages->dropNotStarted();
    if (!dropped.isEmpty())
        updateSupportLangs();
    return dropped;
}

void LocalizeViewModel::whenLanguageChangeFinished(std::function<void()> fn)
{
    m_languages->whenFinished(std::move(fn));
}

bool LocalizeViewModel::waitForLanguageChange(int boundMs)
{
    return m_languages->waitUntilFinished(boundMs);
}

void LocalizeViewModel::reportReadProblems(const QList<LocalFileDocumentPtr> &documents)
{
    // A file that could not be read shows none of its entries and is never written: the user
    // learns which one, and where it broke. A file refused for writing opens read-only, saying
    // why once. Files that are not there at all are told of together, once for the group: a
    // group that names a folder without files would otherwise flood the window with one message
    // per language. One the user chose to leave gone is none.
    QList<LocalFileDocumentPtr> missing;
    for (const LocalFileDocumentPtr &document : documents) {
        if (document->error && !document->bytes && !fs::exists(document->path)) {
            if (!m_leftGone.contains(document->path))
                missing.append(document);
            continue;
        }
        m_leftGone.remove(document->path);
        if (document->error)
            uiServices()->showError(makeError<FileReadError>(document->path, *document->error));
        else if (document->writeRefusal)
            uiServices()->showError(makeError<FileReadOnlyError>(document->path, *document->writeRefusal));
    }
    if (missing.size() == 1) {
        uiServices()->showError(makeError<FileReadError>(missing.first()->path, *missing.first()->error));
    } else if (missing.size() > 1) {
        QStringList paths;
        for (const LocalFileDocumentPtr &document : std::as_const(missing))
            paths.append(document->path);
        paths.sort();
        uiServices()->showError(makeError<MissingFilesError>(paths));
    }
}

void LocalizeViewModel::reportStoreFailure(const std::expected<void, Error> &result)
{
    // The list on screen has already changed; the user must learn that it was not stored.
    if (!result)
        uiServices()->showError(result.error());
}

std::shared_ptr<UiKitServices> LocalizeViewModel::uiServices() const
{
    return m_deps.ui;
}

bool LocalizeViewModel::flushPendingSavesBlocking()
{
    // A language change running writes the project's files and its project file: the quit waits
    // for it, bounded, before the last saves.
    const bool changed = m_languages->waitUntilFinished(kLanguageChangeBoundMs);
    return m_saves->flushAndWait() && changed;
}

void LocalizeViewModel::flushPendingSavesInEventLoop(std::function<void()> written)
{
    m_saves->retryFailed([](const QString &) { return true; });
    // Each round writes what waits now and waits for every write on its way; a round that
    // started nothing new ends the wait. A failed file is not tried again in a later round.
    // The waiter of a round holds the next one.
    auto round = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakRound = round;
    std::weak_ptr<bool> alive = m_alive;
    *round = [this, alive, weakRound, written = std::move(written)] {
        if (!alive.lock())
            return;
        // A running language change writes the project's files and its project file first; one
        // that waits for an answer goes on once the quit has asked it.
        if (m_languages->isRunning() && !m_languages->waitsForAnswers())
            return m_languages->whenSettled([next = weakRound.lock()] { (*next)(); });
        m_saves->flush([](const QString &) { return true; });
        const QStringList out = m_saves->unreportedPaths();
        if (out.isEmpty())
            return written();
        m_saves->whenReported(out, [next = weakRound.lock()] { (*next)(); });
    };
    (*round)();
}

QStringList LocalizeViewModel::pathsBeingWritten() const
{
    return m_saves->unreportedPaths();
}

void LocalizeViewModel::cancelFileWatchers()
{
    m_saves->cancelWatchers();
    m_watchFileSubscriber.cancel();
    m_unwatchFileSubscriber.cancel();
    qCDebug(lcEditor).noquote() << QStringLiteral("cancel - watcher count: ") + QString::number(m_saves->watchedCount());
}

bool LocalizeViewModel::hasPendingSaves() const
{
    return m_saves->hasPending();
}

// Projects -------------------------------------------------------------------------------------

void LocalizeViewModel::appendProject(const LocalizeProjectPtr &project)
{
    if (!project)
        return;
    QList<LocalizeProjectPtr> list = projects.value();
    list.append(project);
    projects.set(list);
    selectProj.set(project);
    reportStoreFailure(m_deps.projectStore->saveWithPaths(*project));
    fileGroups(project);
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    auto *bundleReader = dynamic_cast<BundleValueReader *>(reader.get());
    const QSet<QString> names = project->bundleDisplayNames(bundleReader);
    const QSet<QString> bundleIds = project->bundleIds(bundleReader);
    m_deps.analytics->report(AnalyticsEvent::createLocal(QStringList(names.begin(), names.end()),
                                                         QStringList(bundleIds.begin(), bundleIds.end())));
}

QSet<QString> LocalizeViewModel::bundleIds(const LocalizeProjectPtr &project)
{
    if (!project)
        return {};
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    return project->bundleIds(dynamic_cast<BundleValueReader *>(reader.get()));
}

QSet<QString> LocalizeViewModel::bundleDisplayNames(const LocalizeProjectPtr &project)
{
    if (!project)
        return {};
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    return project->bundleDisplayNames(dynamic_cast<BundleValueReader *>(reader.get()));
}

void LocalizeViewModel::reportAnalytics(const AnalyticsEvent &event)
{
    m_deps.analytics->report(event);
}

void LocalizeViewModel::updateProject(const LocalizeProjectPtr &project)
{
    if (!project)
        return;
    QList<LocalizeProjectPtr> list = projects.value();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const LocalizeProjectPtr &p) { return p->id == project->id; });
    if (it == list.end())
        return;
    *it = project;
    projects.set(list);

    const FileGroupPtr selected = selectGroup();
    bool keep = false;
    if (selected) {
        const QString digest = groupDigest(*selected);
        const QList<FileGroupPtr> groups = fileGroups(project);
        keep = std::any_of(groups.begin(), groups.end(),
                           [&](const FileGroupPtr &g) { return groupDigest(*g) == digest; });
    }
    if (!keep)
        setSelectGroup(nullptr);

    m_storeQueue->post([this, alive = std::weak_ptr<bool>(m_alive), store = m_deps.projectStore, project] {
        auto result = store->saveReplacingPaths(*project);
        if (!result)
            mainQueue().post([this, alive, result] {
                if (alive.lock())
                    reportStoreFailure(result);
            });
    });
}

void LocalizeViewModel::removeProject(const LocalizeProjectPtr &project)
{
    if (!project)
        return;
    QList<LocalizeProjectPtr> list = projects.value();
    const auto it = std::find(list.begin(), list.end(), project);
    if (it != list.end()) {
        list.erase(it);
        projects.set(list);
    }
    m_unshownScanWarnings.remove(project->id);
    selectProj.set(list.isEmpty() ? nullptr : list.last());
    if (!selectProj.value())
        setSelectGroup(nullptr);
    if (list.isEmpty())
        canShowParamView.set(false);
    m_storeQueue->post([this, alive = std::weak_ptr<bool>(m_alive), store = m_deps.projectStore, project] {
        auto result = store->deleteProject(*project);
        if (!result)
            mainQueue().post([this, alive, result] {
                if (alive.lock())
                    reportStoreFailure(result);
            });
    });
}

} // namespace varnolt
