// The editor table: life cycle, the binding to the editor state, cells, toolbar and commands.
#include "editorui/localizecontentviewcontroller.h"

#include "editorui/contenttabletranslation.h"

#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "editorui/editortablemodel.h"
#include "editorui/frozenkeycolumn.h"
#include "editorui/fsearchview.h"
#include "editorui/localizededitorcell.h"
#include "editorui/localizededitorheaderview.h"
#include "editorui/savequestions.h"
#include "formats/languagefolders.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "platform/ui/uifileloader.h"
#include "text/uitext.h"
#include "uikit/toast/toast.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>

namespace varnolt {

// Shows the rows of the selected file group in a table and turns clicks, edits, toolbar items and
// commands into requests to the view model, the translator and the undo stack. The constructor
// builds the widgets only; the model, the cell delegates and the subscriptions come in
// bindViewModel, once a shown controller is handed its state. From then on a loaded group reaches
// rebuildTable through a debounce timer, while leaving a group clears its rows at once. The table
// and the frozen key column have a delegate each with the same handlers, so what concerns spinners
// or the source language goes through cells().
void registerEditorTableWidgets(UiWidgetRegistry &registry)
{
    registry.add<CountSearchField>();
    registry.add<FSearchView>();
    registry.add<EditableTableView>();
}

EditableTableView::EditableTableView(QWidget *parent) : PointerAwareTableView(parent)
{
    // A double click or the platform's edit key opens an editor; a single click on a selected
    // cell, or plain typing, does not.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

void EditableTableView::setFrozenColumn(FrozenKeyColumn *column)
{
    m_frozen = column;
}

void EditableTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // Qt also calls this when the current cell changes, so a press on a half-visible cell would
    // shift the table under the mouse. While either view handles the pointer the request is
    // dropped.
    if (handlingPointer() || (m_frozen && m_frozen->handlingPointer()))
        return;
    // The base class scrolls first, knowing nothing of the key column; the rest only corrects the
    // sideways position. A cell of the key column itself needs no correction.
    PointerAwareTableView::scrollTo(index, hint);
    if (!m_frozen || !index.isValid() || index.column() == m_frozen->keyColumn())
        return;
    QScrollBar *across = horizontalScrollBar();
    if (hint == PositionAtCenter) {
        // Centred in what the key column leaves; at the left edge it covers nothing.
        const int cellWidth = columnWidth(index.column());
        // The viewport position shifts with scrolling; adding the bar's value gives the column's
        // fixed place in the whole table width. Both are pixels because the table scrolls per
        // pixel.
        const int position = columnViewportPosition(index.column()) + across->value();
        const int covered = frozenWidth();
        // Middle of the cell minus middle of the free part. With a viewport of 800, a key column
        // covering 200 and a cell of width 140 at 1000: 1070 - (200 + 300) = 570, which puts the
        // cell at 430 to 570, around 500.
        const int centred = position + cellWidth / 2 - (covered + (viewport()->width() - covered) / 2);
        // A cell near the left edge would ask for a negative position, which becomes 0; the scroll
        // bar itself limits the other end.
        across->setValue(centred > 0 ? centred : 0);
        return;
    }
    // A cell brought into view must not stay under the key column drawn over the left edge.
    const int covered = m_frozen->coveredWidth();
    const int left = columnViewportPosition(index.column());
    // With 200 covered and the cell starting at 150, the table goes back by 50 and the cell starts
    // where the key column ends.
    if (covered > 0 && left < covered)
        across->setValue(across->value() - (covered - left));
}

int EditableTableView::frozenWidth() const
{
    // -1 stands for no key column; it and a hidden key column both count as no width.
    const int key = m_frozen ? m_frozen->keyColumn() : -1;
    if (key < 0 || isColumnHidden(key))
        return 0;
    // Limited to the viewport, so that the free part used for centring never becomes negative when
    // the key column is wider than the view.
    return std::min(columnWidth(key) + 1, viewport()->width());
}

const QString &LocalizeContentViewController::toolBarChangeValidationNotification()
{
    static const QString name = QStringLiteral("Notification.ToolBarChangeValidation");
    return name;
}

namespace {

UiWidgetRegistry &tableRegistry()
{
    // The static's initialiser runs once per process, so a second controller does not register the
    // classes again.
    static const bool registered = [] {
        registerEditorTableWidgets(uiWidgetRegistry());
        return true;
    }();
    Q_UNUSED(registered);
    return uiWidgetRegistry();
}

} // namespace

LocalizeContentViewController::LocalizeContentViewController(QWidget *parent)
    : ToolBarActionViewController(parent), NibLoadable(this)
{
    // Has to come before loadFromNib: the file names these widget classes, and the loader finds
    // them through the registry.
    tableRegistry();
    loadFromNib();
    m_tableView = outlet<QTableView>(QStringLiteral("tableView"));
    m_searchView = outlet<FSearchView>(QStringLiteral("searchView"));
    // A stack of its own lets edits be undone before the window sets one. It is a child of the
    // controller, and the member is only a guarded pointer to it.
    m_undoStack = new QUndoStack(this);

    QTableView &table = *m_tableView;
    table.verticalHeader()->hide();
    // Every row has one height: nothing is measured over thousands of rows.
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With fixed sections this one number is the height of each row.
    table.verticalHeader()->setDefaultSectionSize(LocalizedEditorCell::rowHeight);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // EditableTableView::scrollTo adds scroll bar values to pixel positions, which is only right
    // in per-pixel mode.
    table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table.setWordWrap(false);
    table.setTextElideMode(Qt::ElideRight);

    m_groupDebounce = new QTimer(this);
    m_groupDebounce->setSingleShot(true);
    m_groupDebounce->setInterval(groupDebounceMs);
    // A coarse timer may fire a twentieth late: the rows would wait for the timer, not the user.
    m_groupDebounce->setTimerType(Qt::PreciseTimer);
    connect(m_groupDebounce, &QTimer::timeout, this, [this] {
        // Each loaded group restarts the timer, so of several arriving less than 250 ms apart only
        // the last is built. The exchange also lets go of the group, so the timer does not keep it
        // alive.
        const FileGroupPtr group = std::exchange(m_debouncedGroup, nullptr);
        if (!group)
            return;
        // The status is part of the key: the same group in another status is built again.
        const std::pair<QUuid, int> key{group->uuid, int(group->status)};
        if (m_lastGroup && *m_lastGroup == key)
            return; // the same group in the same state: nothing to rebuild
        m_lastGroup = key;
        rebuildTable();
    });

    setUpFindBar();
    setUpHeaderView();

    m_emptyNote = new QLabel(m_tableView);
    m_emptyNote->setObjectName(QStringLiteral("emptyNote"));
    m_emptyNote->setAlignment(Qt::AlignCenter);
    m_emptyNote->setWordWrap(true);
    // Project names and folder paths are put in as they are; as plain text a "<" in them is not
    // read as markup.
    m_emptyNote->setTextFormat(Qt::PlainText);
    m_emptyNote->setContentsMargins(24, 24, 24, 24);
    m_emptyNote->setForegroundRole(QPalette::PlaceholderText);
    // The note lies over the viewport, and clicks on it have to reach the table below.
    m_emptyNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyNote->hide();
    // It covers the viewport, wherever the header and the find bar leave it.
    m_tableView->viewport()->installEventFilter(this);
}

bool LocalizeContentViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The note is a sibling of the viewport inside the table view, so the viewport's geometry can
    // be used without conversion. The event is only observed and goes on to the base class.
    if (m_tableView && watched == m_tableView->viewport() && m_emptyNote
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_emptyNote->setGeometry(m_tableView->viewport()->geometry());
    return ToolBarActionViewController::eventFilter(watched, event);
}

void LocalizeContentViewController::updateEmptyNote()
{
    LocalizeViewModel *vm = viewModel();
    // Without a view model there is no project either, and the next test then returns before vm is
    // used.
    const LocalizeProjectPtr project = vm ? vm->selectProj.value() : nullptr;
    // Its groups are asked of the project as the group list asks them: the reader runs once.
    if (!project || !vm->fileGroups(project).isEmpty()) {
        m_emptyNote->hide();
        return;
    }
    // What the scan told when it ran: its failure, else its warnings (a folder that could not be
    // listed is one of them).
    QString reason = project->scanFailure();
    if (reason.isEmpty())
        reason = languagefolders::scanWarning(project->unrecognisedLanguageFolders(), project->repeatedLanguageFolders(),
                                              project->scanWarnings());
    // A folder that could not be listed is only told of as the reader runs: one that is gone is
    // named here again, as the user then has it to find.
    if (reason.isEmpty()) {
        // Last source of a reason: the project's folders are looked up on disk, and each one
        // missing gives a line of its own.
        QStringList folders;
        for (const LocalizePath &folder : project->paths)
            folders.append(folder.path);
        // An iOS project can have a path besides its list of folders, and that one is checked too.
        if (project->type == LocalizeProjectType::ios && project->path)
            folders.append(*project->path);
        QStringList gone;
        for (const QString &folder : folders)
            if (!QFileInfo::exists(folder))
                gone.append(QDir::toNativeSeparators(folder) + QStringLiteral(": ") + UIText::text(u"message_folder_not_exist"));
        reason = gone.join(u'\n');
    }
    // Nothing failed, nothing was warned of and all folders exist: the project simply has no files
    // to show.
    if (reason.isEmpty())
        reason = UIText::text(u"project_holds_no_files");
    // The text is the project's name in a sentence, the reason below it, then after an empty line
    // the hint about the project menu.
    m_emptyNote->setText(UIText::format(u"project_shows_no_files", project->name) + u'\n' + reason
                         + QStringLiteral("\n\n") + UIText::text(u"project_menu_hint"));
    m_emptyNote->setGeometry(m_tableView->viewport()->geometry());
    m_emptyNote->show();
    m_emptyNote->raise();
}

LocalizeContentViewController::~LocalizeContentViewController()
{
    *m_alive = false;
    // The store subscription and the bindings end first, so that none of them calls into the
    // controller while it is taken apart.
    unsubscribeAppStore(this);
    for (Cancellable &binding : m_bindings)
        binding.cancel();
    if (LocalizeViewModel *vm = viewModel()) {
        // Another controller may have made itself the delegate since; only a registration of this
        // one is taken back.
        if (vm->fileSearcher().delegate() == this)
            vm->fileSearcher().setDelegate(nullptr);
        vm->addValueSetsHandler = {};
        // Edits whose save is still waiting are written now, not dropped.
        vm->cancelFileWatchers();
    }
}

LocalizeViewModel *LocalizeContentViewController::viewModel() const
{
    // Null until the first state arrives after a show, which is why callers test the result.
    return m_stateViewModel ? m_stateViewModel->publisher.get() : nullptr;
}

FileGroupPtr LocalizeContentViewController::selectedGroup() const
{
    LocalizeViewModel *vm = viewModel();
    return vm ? vm->selectGroup() : nullptr;
}

void LocalizeContentViewController::setUndoStack(QUndoStack *stack)
{
    // Steps on the former stack are not carried over. The guarded pointer turns null if the window
    // deletes its stack, and the code here tests it before use.
    m_undoStack = stack;
}

void LocalizeContentViewController::showEvent(QShowEvent *event)
{
    ToolBarActionViewController::showEvent(event);
    NotificationCenter::defaultCenter().post(toolBarChangeValidationNotification(),
                                             static_cast<CommandResponder *>(this));
    QPointer<LocalizeContentViewController> self(this);
    // Subscribed at each show and dropped at each hide. The test of m_stateViewModel keeps the
    // first state for good, so bindViewModel runs once however often the table is shown.
    subscribeModuleLocal(this, [self](const ModuleLocalPtr &state) {
        if (!self || self->m_stateViewModel || !state)
            return;
        self->m_stateViewModel = state;
        self->bindViewModel();
    });
}

void LocalizeContentViewController::hideEvent(QHideEvent *event)
{
    ToolBarActionViewController::hideEvent(event);
    unsubscribeAppStore(this);
}

QString LocalizeContentViewController::sourceLanguageCode() const
{
    LocalizeViewModel *vm = viewModel();
    // The namespace is spelled out because this method hides the free function of the same name.
    return vm ? varnolt::sourceLanguageCode(*vm, selectedGroup()) : QString();
}

void LocalizeContentViewController::bindViewModel()
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    // The translation side writes and shows results for the table's whole life.
    if (!m_translator)
        installTableTranslation(*this);
    // The handlers below are kept by other objects and may be called after the controller is gone;
    // they test this pointer, which is then null.
    QPointer<LocalizeContentViewController> self(this);

    // A reload builds new rows: the undo steps of the old ones no longer apply. Connected before
    // the model, so it still holds the rows it showed.
    connect(vm, &LocalizeViewModel::rowsReplaced, this, [this](const QUuid &groupUuid) {
        const FileGroupPtr group = m_model ? m_model->group() : nullptr;
        if (!group || group->uuid != groupUuid || !m_undoStack)
            return;
        const QList<QUuid> shown = m_model->rowUuids();
        // An empty list on either side does not tell whether rows were replaced, so the undo steps
        // stay.
        if (shown.isEmpty() || group->valueSets.isEmpty())
            return;
        QSet<QUuid> now;
        for (const FileValueSetPtr &row : std::as_const(group->valueSets))
            now.insert(row->uuid);
        // One surviving row is enough to keep the steps. With A and B shown, a group now holding B
        // and C keeps them, and one holding C and D clears them.
        for (const QUuid &uuid : shown)
            if (now.contains(uuid))
                return;
        m_undoStack->clear();
    });

    m_model = new EditorTableModel(vm, this);
    m_tableView->setModel(m_model);
    m_cell = new LocalizedEditorCell(m_model, m_tableView);
    m_tableView->setItemDelegate(m_cell);
    m_cell->sourceLanguage = [self] { return self ? self->sourceLanguageCode() : QString(); };
    m_cell->refreshSourceLanguage();
    // Text committed in a cell is not written by the delegate: it goes to setCellValue, which can
    // refuse it or register an undo step.
    m_cell->onEndEditing = [self](const FileValueSetPtr &row, const QString &column, const QString &text) {
        if (self)
            self->setCellValue(text, row, column);
    };
    // Column and text are ignored, as clearing works on the whole row.
    m_cell->onClear = [self](const FileValueSetPtr &row, const QString &, const QString &) {
        if (self)
            self->clearRowValues(row);
    };
    m_cell->onTranslate = [self](const FileValueSetPtr &row, const QString &column, const QString &) {
        if (self)
            self->translateCell(row, column);
    };
    m_frozenKeyColumn = new FrozenKeyColumn(m_tableView, m_model);
    // A read-only cell tried says why, as a refused edit does.
    auto readOnlyTry = [self](const QString &reason) {
        if (self)
            self->showRefusal(reason);
    };
    // The outlet is typed as a plain QTableView, so the cast may give null; the table then works
    // without this hook.
    if (auto *table = dynamic_cast<PointerAwareTableView *>(m_tableView.data()))
        table->onReadOnlyTry = readOnlyTry;
    m_frozenKeyColumn->onReadOnlyTry = readOnlyTry;
    LocalizedEditorCell *keyCell = m_frozenKeyColumn->cell();
    // These are copies, so they have to be taken after the handlers of m_cell are set. An edit in
    // the frozen column then takes the same path as one in the table.
    keyCell->sourceLanguage = m_cell->sourceLanguage;
    keyCell->onEndEditing = m_cell->onEndEditing;
    keyCell->onClear = m_cell->onClear;
    keyCell->onTranslate = m_cell->onTranslate;
    keyCell->refreshSourceLanguage();
    m_frozenKeyColumn->onHeaderClicked = [self] {
        if (self)
            self->sortByColumn(EditorColumns::key);
    };
    if (auto *editable = qobject_cast<EditableTableView *>(m_tableView.data()))
        editable->setFrozenColumn(m_frozenKeyColumn);
    // A cell that shows new content has finished translating.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                for (LocalizedEditorCell *cell : cells()) {
                    // A change can span thousands of rows; a delegate without a running spinner
                    // skips the walk over them.
                    if (cell->runningSpinners() == 0)
                        continue;
                    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
                        const FileValueSetPtr row = m_model->rowAt(r);
                        // The row is tested in the loop condition, so an index without a row skips
                        // all its columns.
                        for (int c = topLeft.column(); row && c <= bottomRight.column(); ++c)
                            cell->stopSpinner(row->uuid, m_model->identifierAt(c));
                    }
                }
            });

    m_bindings.push_back(vm->isLoadingValueSets.subscribe(
        [self](const bool &loading) {
            if (self)
                self->showLoading(loading);
        },
        &mainQueue()));
    m_bindings.push_back(vm->subscribeLoadedGroup([self](const FileGroupPtr &group) {
        if (!self)
            return;
        // Only the newest group is kept; the timer's handler takes it from here and builds it.
        self->m_debouncedGroup = group;
        self->m_groupDebounce->start();
    }));
    // Another group selected (or none): the rows shown belong to the group left and must take no
    // edit, so they go at once, before the new group has loaded.
    m_bindings.push_back(vm->subscribeSelectGroup([self](const FileGroupPtr &group) {
        // The group objects are compared, not their uuids: selecting the object already shown
        // leaves the rows alone, and null counts as a different group.
        if (self && self->m_model && self->m_model->group() && self->m_model->group() != group)
            self->clearTable();
    }));
    // A subscription delivers only the new project, so the one before is kept here between calls.
    // Columns go when a project gives way to none; from one project to another they are left to
    // the group bindings.
    auto previousProject = std::make_shared<LocalizeProjectPtr>();
    m_bindings.push_back(vm->selectProj.subscribe(
        [self, previousProject](const LocalizeProjectPtr &project) {
            const LocalizeProjectPtr previous = std::exchange(*previousProject, project);
            if (self && previous && !project)
                self->removeAllColumns();
            if (self)
                self->updateEmptyNote();
        },
        &mainQueue()));
    m_bindings.push_back(vm->sourceLang.subscribe(
        [self](const std::optional<Language> &language) {
            if (!self || !language)
                return;
            for (LocalizedEditorCell *cell : self->cells())
                cell->refreshSourceLanguage();
            self->moveSourceLanguageColumn(*language);
        },
        &mainQueue()));
    m_bindings.push_back(vm->supportLangAction.subscribe([self](const LocalizeViewModel::SupportLangAction &action) {
        if (!self || !action)
            return;
        // The flag says what to do with the language: true removes its column, false adds it.
        if (action->second)
            self->removeLanguageColumn(action->first);
        else
            self->addLanguageColumn(action->first);
    }));
    // A save that found the disk changed under it asks the user, once it has reported, in one
    // box per file: a box already asking about it (a quit's among them) is that question's box.
    connect(vm, &LocalizeViewModel::saveConflictFound, this,
            [self, vm](const QString &uuid, const QString &path, const QStringList &keys) {
                // The window is only the box's parent; the question is still asked without one.
                SaveQuestions::of(*vm).askConflict(uuid, path, keys, self ? self->window() : nullptr);
            });
    connect(vm, &LocalizeViewModel::fileDeletedOutside, this, [self, vm](const QString &uuid, const QString &path) {
        SaveQuestions::of(*vm).askDeleted(uuid, path, self ? self->window() : nullptr);
    });
    // Rows from the add-key sheet enter by the same operation as other inserts, with undo
    // registered, so adding a key can be undone.
    vm->addValueSetsHandler = [self](const QList<FileValueSetPtr> &rows) {
        if (self)
            self->insertValueSets(rows, true);
    };
    // The searcher gets its rows from searchableValueSets and reports to searchResultDidChange;
    // the destructor takes this registration back.
    vm->fileSearcher().setDelegate(this);
    // The marks of a search follow the texts they mark.
    connect(vm, &LocalizeViewModel::cellChanged, this,
            [this](const QUuid &group, const QUuid &row) { markChangedRow(group, row); });
    // Both signals end in markChangedRow, whether one cell or a whole row changed.
    connect(vm, &LocalizeViewModel::rowChanged, this, &LocalizeContentViewController::markChangedRow);
}

void LocalizeContentViewController::showLoading(bool loading)
{
    Toast &toast = Toast::shared();
    if (loading) {
        toast.viewModel().configuration = ToastConfiguration::loading();
        toast.present(this);
        return;
    }
    // Only the loading box goes: a toast shown since then stays.
    mainQueue().postAfter(loadingDismissDelayMs, [] {
        // Fetched anew and without capturing the controller, which may be gone when the delay is
        // over. A load that takes 50 ms shows its box for about 650 ms.
        Toast &shared = Toast::shared();
        if (shared.viewModel().showToast() && shared.viewModel().configuration == ToastConfiguration::loading())
            shared.dismiss();
    });
}

void LocalizeContentViewController::setUpHeaderView()
{
    m_headerView = new LocalizedEditorHeaderView(m_tableView);
    QPointer<LocalizeContentViewController> self(this);
    m_headerView->onColumn = [self](const QString &column) {
        if (self)
            self->translateColumn(column);
    };
    m_headerView->onMinus = [self](const QString &column) {
        if (self)
            self->confirmClearColumn(column);
    };
    // Replaces the header the table came with, so the click and move connections below are made to
    // the new one.
    m_tableView->setHorizontalHeader(m_headerView);
    m_headerView->setMinimumSectionSize(140);
    m_headerView->setStretchLastSection(false);
    // Gives the logical section, which is the model's column even after sections were dragged.
    // Before the state is bound there is no model and a click does nothing.
    connect(m_headerView, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (m_model)
            sortByColumn(m_model->identifierAt(logical));
    });
    connect(m_headerView, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        // Qt reports a move after making it, so a refused one is undone by moving back: a drag
        // from 3 to 0 is followed by moveSection(0, 3). That reports a move as well, and the flag
        // keeps it from being checked and reversed in turn.
        if (!m_fixingMove && !shouldMoveColumn(from, to)) {
            m_fixingMove = true;
            m_headerView->moveSection(to, from);
            m_fixingMove = false;
        }
    });
}

// Toolbar and validation ------------------------------------------------------------------------

void LocalizeContentViewController::handleToolBarItemAction(const QString &identifier,
                                                            const std::optional<QVariantMap> &)
{
    if (identifier == u"localizationAddKey")
        toolBarActionAddKey();
    else if (identifier == u"localizationRefresh")
        toolBarActionRefresh();
}

void LocalizeContentViewController::toolBarActionAddKey()
{
    // Needs both a group to add to and a window that has set the handler.
    if (selectedGroup() && onAddKey)
        onAddKey();
}

void LocalizeContentViewController::toolBarActionRefresh()
{
    const FileGroupPtr group = selectedGroup();
    if (!group)
        return;
    // Reading the files again replaces the rows that the undo steps refer to.
    if (m_undoStack)
        m_undoStack->clear();
    QPointer<LocalizeContentViewController> self(this);
    // No test of the view model is needed here, as a selected group can only come from one. The
    // callback may come late, so it checks that controller and model still exist.
    viewModel()->loadValueSets(group, true, [self] {
        if (self && self->m_model) {
            self->m_model->syncRows();
            self->m_tableView->viewport()->update();
        }
    });
}

bool LocalizeContentViewController::validateToolbarItem(const QString &identifier) const
{
    // Without a group every item is off, refresh included; with one, only the identifiers listed
    // below are on.
    if (!selectedGroup())
        return false;
    static const QStringList enabled{QStringLiteral("localizationAddKey"), QStringLiteral("fileLanguages"),
                                     QStringLiteral("localizationRefresh"), QStringLiteral("toolbarSearchItem"),
                                     QStringLiteral("toolbarSourceLangItem"), QStringLiteral("rightSidebar")};
    return enabled.contains(identifier);
}

bool LocalizeContentViewController::validateMenuItem(const QString &identifier) const
{
    return !identifier.isEmpty() && selectedGroup();
}

bool LocalizeContentViewController::respondsToCommand(const QString &command) const
{
    static const QStringList commands{QStringLiteral("delete:"), QStringLiteral("undo:"), QStringLiteral("redo:"),
                                      QStringLiteral("performFindPanelAction:")};
    return commands.contains(command);
}

bool LocalizeContentViewController::validateCommand(const QString &command, QObject *) const
{
    // Undo and redo depend on the stack alone, not on a selected group.
    if (command == u"undo:")
        return m_undoStack && m_undoStack->canUndo();
    if (command == u"redo:")
        return m_undoStack && m_undoStack->canRedo();
    // The selection model is null until the table has a model, so it is tested before it is asked.
    if (command == u"delete:")
        return selectedGroup() && m_tableView->selectionModel() && m_tableView->selectionModel()->hasSelection();
    // What remains, the find command among it, is enabled whenever a group is selected.
    return validateMenuItem(command);
}

void LocalizeContentViewController::performCommand(const QString &command, QObject *sender)
{
    // Without a stack, undo and redo match no branch and do nothing.
    if (command == u"delete:")
        deleteSelectedRows();
    else if (command == u"undo:" && m_undoStack)
        m_undoStack->undo();
    else if (command == u"redo:" && m_undoStack)
        m_undoStack->redo();
    else if (command == u"performFindPanelAction:")
        performFindPanelAction(sender);
}

// Translation hooks -----------------------------------------------------------------------------

void LocalizeContentViewController::translateCell(const FileValueSetPtr &row, const QString &column)
{
    // The tests stop at the first failure, so the translator is asked only with a group and a row
    // at hand. If nothing started, no result will come to end the spinner, so it is ended here.
    const bool started = m_translator && selectedGroup() && row && m_translator->translateCell(row, column);
    if (!started)
        endTranslating(row, column);
}

void LocalizeContentViewController::endTranslating(const FileValueSetPtr &row, const QString &column)
{
    if (!row)
        return;
    // Either delegate may be the one showing the spinner, so both are told.
    for (LocalizedEditorCell *cell : cells())
        cell->stopSpinner(row->uuid, column);
}

QList<LocalizedEditorCell *> LocalizeContentViewController::cells() const
{
    // Empty before the state is bound, so loops over it do nothing. The frozen column's delegate
    // is left out once that column is gone.
    QList<LocalizedEditorCell *> out;
    if (m_cell)
        out.append(m_cell);
    if (m_frozenKeyColumn)
        out.append(m_frozenKeyColumn->cell());
    return out;
}

void LocalizeContentViewController::translateColumn(const QString &column)
{
    const FileGroupPtr group = selectedGroup();
    const auto language = Language::fromCode(column);
    // The code has to come back unchanged from Language. Columns that are no language are refused,
    // and so is a code that Language would spell differently, since results are stored under the
    // column's identifier.
    if (!group || !language || language->code() != column || !m_translator)
        return;
    // Only rows still without a value in this language are passed on, so existing translations are
    // not requested again.
    m_translator->translateColumn(column, group->untranslatedValueSets(*language));
}

} // namespace varnolt
