/*
 * Lists the selected project's file groups beside the editor table and keeps the list and the view
 * model in step. A row the user picks passes the guard, reaches selectionDidChange and goes to the
 * model; a group selected elsewhere comes back through a subscription and just moves the current
 * row, with signals blocked so that it does not echo. The rows and m_groups share their indexes
 * and are rebuilt together in reloadData, so a row number is valid for both. Smaller changes
 * redraw single cells, and bursts of them are gathered into one queued pass. The splitter pane
 * around the list remembers the width the user gave it apart from the width it has at the moment.
 */
#include "editorui/localizedsideviewcontroller.h"

#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "editorui/localizedfilecell.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "uikit/pinning.h"
#include "uikit/toast/toast.h"
#include "uikit/yieldingpane.h"

#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace varnolt {

HideFrameOutlineView::HideFrameOutlineView(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
}

// NoUpdate keeps the selection as it is, yet Qt may still move the current index, so a refused
// move is put right afterwards by selectionShouldChange. An invalid index, such as a click below
// the last row, is not put to the guard.
QItemSelectionModel::SelectionFlags HideFrameOutlineView::selectionCommand(const QModelIndex &index,
                                                                           const QEvent *event) const
{
    // Only the user's changes ask (mouse and keys arrive with an event or as keyboard moves);
    // a change made in code goes through the selection model directly.
    if (selectionGuard && index.isValid() && !selectionGuard(index.row()))
        return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
}

LocalizedSideViewController::LocalizedSideViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outlineView = new HideFrameOutlineView(this);
    layout->addWidget(m_outlineView);
    m_outlineView->selectionGuard = [this](int row) { return selectionShouldChange(row); };
    connect(m_outlineView, &QListWidget::itemSelectionChanged, this, &LocalizedSideViewController::selectionDidChange);
    // The state can be reported more than once, or as null. The first one that is not null is
    // bound and later ones are ignored, since bind adds subscriptions and connections without
    // removing earlier ones and a second call would double them.
    subscribeModuleLocal(this, [this](const ModuleLocalPtr &state) {
        if (!m_stateViewModel && state)
            bind(state);
    });
}

LocalizedSideViewController::~LocalizedSideViewController()
{
    // The subscription made in the constructor captures this, so it has to end before the object
    // is gone.
    unsubscribeAppStore(this);
}

// Runs once, from the constructor's subscription. The callbacks kept in m_bindings hold a QPointer
// and test it, because one delivered through the main queue can arrive when the widget no longer
// exists; the Qt connections end by themselves with their receiver.
void LocalizedSideViewController::bind(const ModuleLocalPtr &state)
{
    m_stateViewModel = state;
    LocalizeViewModel &vm = *state->publisher;
    QPointer<LocalizedSideViewController> self(this);
    // A load that ends redraws the selected group's row (its progress).
    auto lastLoading = std::make_shared<std::optional<bool>>();
    m_bindings.push_back(vm.isLoadingValueSets.subscribe([self, lastLoading](const bool &loading) {
        // The optional starts empty and so equals neither true nor false: the first report passes,
        // and after it just real changes do. Of those, the ones to false go on to the redraw.
        if (*lastLoading == loading)
            return;
        *lastLoading = loading;
        if (loading || !self || !self->m_stateViewModel)
            return;
        if (FileGroupPtr group = self->m_stateViewModel->publisher->selectGroup())
            self->reloadRow(group);
    }));
    // So does the end of a translation run.
    auto previous = std::make_shared<std::optional<bool>>();
    m_bindings.push_back(vm.translateManager().isTranslating().subscribe([self, previous](const bool &translating) {
        // Ended needs a true followed by a false. For the first report value_or(false) stands in
        // for the missing value, so an idle start is not taken for the end of a run.
        const bool ended = previous->value_or(false) && !translating;
        *previous = translating;
        if (!ended)
            return;
        // The redraw waits its turn on the main queue and asks for the selected group when it
        // runs, not when it is posted, as the selection may have moved in between.
        mainQueue().post([self] {
            if (self && self->m_stateViewModel)
                if (FileGroupPtr group = self->m_stateViewModel->publisher->selectGroup())
                    self->reloadRow(group);
        });
    }));
    // Keys added or removed, values edited or translated, rows read again, languages added or
    // removed: the progress of the group shown changes with them.
    connect(&vm, &LocalizeViewModel::rowsInserted, this, [this](const QUuid &group) { progressChanged(group); });
    connect(&vm, &LocalizeViewModel::rowsRemoved, this, [this](const QUuid &group) { progressChanged(group); });
    connect(&vm, &LocalizeViewModel::rowsReplaced, this, [this](const QUuid &group) { progressChanged(group); });
    connect(&vm, &LocalizeViewModel::cellChanged, this, [this](const QUuid &group) { progressChanged(group); });
    // A language changes the files of every group of the project.
    m_bindings.push_back(vm.supportLangs.subscribe([self](const QSet<Language> &) {
        if (self)
            self->progressChanged(QUuid());
    }));
    // The row follows the selected group, wherever it was chosen.
    m_bindings.push_back(vm.subscribeSelectGroup(
        [self](const FileGroupPtr &group) {
            if (self)
                self->showSelectedGroup(group);
        },
        &mainQueue()));
    // The whole list only when the selected project really changes.
    auto lastProject = std::make_shared<std::optional<LocalizeProjectPtr>>();
    m_bindings.push_back(vm.selectProj.subscribe(
        [self, lastProject](const LocalizeProjectPtr &project) {
            // The outer optional tells "no report yet" from "reported: no project". The first
            // report leaves switched false, so reloadData may bring back the group chosen last
            // instead of taking the first one.
            bool switched = false;
            if (*lastProject) {
                // Two nulls or two equal projects cause no rebuild. The same id with other content
                // rebuilds the list with switched false; another id, or null on one side, rebuilds
                // it with switched true.
                const LocalizeProjectPtr &before = **lastProject;
                if ((!before && !project) || (before && project && *before == *project))
                    return;
                // The same project edited keeps its selection as the editor decides.
                switched = !before || !project || before->id != project->id;
            }
            *lastProject = project;
            if (self)
                self->reloadData(switched);
        },
        &mainQueue()));
}

void LocalizedSideViewController::reloadData(bool followProject)
{
    // Counted first, so the run that builds the first list sees 1 further down. The group of an
    // earlier session is therefore brought back at most once and cannot override a later choice.
    ++m_reloadCount;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    const LocalizeProjectPtr project = vm.selectProj.value();
    m_groups = project ? vm.fileGroups(project) : QList<FileGroupPtr>();
    // Clearing the list and setting its current item would emit itemSelectionChanged, and
    // selectionDidChange would write those passing states to the model as the user's choice. The
    // block lasts to the end of the method, which is why each branch below that moves the row also
    // calls setSelectGroup itself.
    const QSignalBlocker blocker(m_outlineView);
    m_outlineView->clear();
    const FileGroupPtr selected = vm.selectGroup();
    for (const FileGroupPtr &group : std::as_const(m_groups)) {
        auto *item = new QListWidgetItem(m_outlineView);
        auto *cell = new LocalizedFileCell;
        cell->fileGroup = group;
        cell->sourceLanguageCode = sourceLanguageCode(vm, group);
        cell->configure();
        // Just the height matters: a vertical list stretches its rows to the width of the view.
        item->setSizeHint(QSize(0, 30));
        // The cell widget paints the name; screen readers and test automation read it here.
        item->setData(Qt::AccessibleTextRole, group->name);
        // The list owns the cell from here on and removes it with its item, so a cell pointer must
        // not be kept across a rebuild.
        m_outlineView->setItemWidget(item, cell);
        if (selected && group == selected)
            m_outlineView->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    // At start the editor brings back the project of the group chosen last; the list brings
    // back the group, as the user left it.
    if (m_reloadCount == 1 && project && !selected) {
        // The group returned is an element of m_groups, so indexOf finds it and the row is valid.
        if (const FileGroupPtr last = lastSelectedGroup()) {
            m_outlineView->setCurrentRow(int(m_groups.indexOf(last)), QItemSelectionModel::ClearAndSelect);
            vm.setSelectGroup(last);
            return;
        }
    }
    // An edited project leaves the model's selection alone, even if no row shows that group now.
    // After a switch, a selected group that is also in the new list stays selected.
    if (!followProject || (selected && m_groups.contains(selected)))
        return;
    // The list never stays without a selection while it has rows, as the table must not keep
    // showing (and taking edits for) a group of another project.
    if (m_groups.isEmpty()) {
        if (selected)
            vm.setSelectGroup(nullptr);
        return;
    }
    m_outlineView->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    vm.setSelectGroup(m_groups.first());
}

// The settings hold a digest of the group, so the digest of each listed group is computed and
// compared, and the first match wins. Null means that no state is bound, nothing was stored, or
// the stored group is not in this list.
FileGroupPtr LocalizedSideViewController::lastSelectedGroup() const
{
    const QString digest = m_stateViewModel ? m_stateViewModel->publisher->settings().localizeLastSelectedId() : QString();
    if (digest.isEmpty())
        return nullptr;
    for (const FileGroupPtr &group : m_groups)
        if (LocalizeViewModel::groupDigest(*group) == digest)
            return group;
    return nullptr;
}

void LocalizedSideViewController::showSelectedGroup(const FileGroupPtr &group)
{
    // Null or a group that is not listed leaves the current row where it is. After a refused move
    // the current row differs from the selected group's row, so the test below lets the correction
    // through.
    const qsizetype row = group ? m_groups.indexOf(group) : -1;
    if (row < 0 || m_outlineView->currentRow() == row)
        return;
    const QSignalBlocker blocker(m_outlineView);
    m_outlineView->setCurrentRow(int(row), QItemSelectionModel::ClearAndSelect);
}

LocalizedFileCell *LocalizedSideViewController::cell(int row) const
{
    // A row outside the list has no item and yields null, so callers test the result before they
    // use it.
    return qobject_cast<LocalizedFileCell *>(m_outlineView->itemWidget(m_outlineView->item(row)));
}

// Finds the group in two steps: by content among the groups of every project, then by pointer in
// m_groups. The caller may thus hold another object with equal content and still reach the row. A
// group whose project is not the one listed ends with row -1 and nothing is drawn.
void LocalizedSideViewController::reloadRow(const FileGroupPtr &group)
{
    if (!m_stateViewModel || !group)
        return;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    FileGroupPtr found;
    for (const LocalizeProjectPtr &project : vm.projects.value()) {
        for (const FileGroupPtr &candidate : vm.fileGroups(project))
            if (*candidate == *group) {
                found = candidate;
                break;
            }
        if (found)
            break;
    }
    const qsizetype row = found ? m_groups.indexOf(found) : -1;
    if (row < 0)
        return;
    if (LocalizedFileCell *rowCell = cell(int(row))) {
        // Asked for again on each redraw, so the cell shows the present source language and not
        // the one from the last rebuild.
        rowCell->sourceLanguageCode = sourceLanguageCode(vm, found);
        rowCell->configure();
    }
}

// Notes what changed and queues at most one redraw. If 500 cells of one group change in a row, the
// set holds one uuid, one call is queued and the cell is configured once.
void LocalizedSideViewController::progressChanged(const QUuid &uuid)
{
    if (uuid.isNull())
        m_allProgressChanged = true;
    else
        m_changedProgress.insert(uuid);
    if (m_progressRedrawQueued)
        return;
    // A column filled announces every cell: the count is taken once, after the burst.
    m_progressRedrawQueued = true;
    QMetaObject::invokeMethod(this, &LocalizedSideViewController::redrawChangedProgress, Qt::QueuedConnection);
}

void LocalizedSideViewController::redrawChangedProgress()
{
    // The flag and both stores are emptied before any drawing, so a change announced while the
    // cells are redrawn queues a new pass instead of being lost.
    m_progressRedrawQueued = false;
    const bool all = std::exchange(m_allProgressChanged, false);
    const QSet<QUuid> changed = std::exchange(m_changedProgress, {});
    if (!m_stateViewModel)
        return;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    // Rows are matched by uuid at this point, as the list may have been rebuilt since the call was
    // queued. A uuid whose group has left the list matches no row and is dropped.
    for (qsizetype row = 0; row < m_groups.size(); ++row) {
        const FileGroupPtr &group = m_groups.at(row);
        if (!all && !changed.contains(group->uuid))
            continue;
        if (LocalizedFileCell *rowCell = cell(int(row))) {
            rowCell->sourceLanguageCode = sourceLanguageCode(vm, group);
            rowCell->configure();
        }
    }
}

bool LocalizedSideViewController::selectionShouldChange(int row) const
{
    // Without a bound state there is no translation to protect, so the move is allowed.
    if (!m_stateViewModel)
        return true;
    // Staying on the selected group is no change.
    if (row >= 0 && row < m_groups.size() && m_groups.at(row) == m_stateViewModel->publisher->selectGroup())
        return true;
    if (m_stateViewModel->publisher->translateManager().isTranslating().value()) {
        Toast::shared().show(ToastKind::info, nullptr, UIText::text(u"cannot_switch_files"), std::nullopt, 3);
        // The refused move may still have taken the current row along; put it back.
        QPointer<const LocalizedSideViewController> self(this);
        // Queued so that it runs after Qt has finished the move being refused; done at once, the
        // row could be moved again. The casts are needed because the guard is const while the
        // correction changes the list.
        QMetaObject::invokeMethod(
            const_cast<LocalizedSideViewController *>(this),
            [self] {
                if (self && self->m_stateViewModel)
                    const_cast<LocalizedSideViewController *>(self.data())
                        ->showSelectedGroup(self->m_stateViewModel->publisher->selectGroup());
            },
            Qt::QueuedConnection);
        return false;
    }
    return true;
}

void LocalizedSideViewController::selectionDidChange()
{
    // The row is -1 when nothing is current, and it is checked against m_groups before it is used
    // as an index.
    const int row = m_outlineView->currentRow();
    if (row < 0 || row >= m_groups.size() || !m_stateViewModel)
        return;
    // Selecting the group that the model already has is skipped, so the model is not set again for
    // nothing.
    if (m_stateViewModel->publisher->selectGroup() != m_groups.at(row))
        m_stateViewModel->publisher->setSelectGroup(m_groups.at(row));
}

SideBarLocalizeViewController::SideBarLocalizeViewController(QWidget *contentViewController, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitView = new QSplitter(Qt::Horizontal, this);
    m_splitView->setHandleWidth(1);
    // Otherwise a drag past the list's least width would fold the pane away altogether.
    m_splitView->setChildrenCollapsible(false);
    layout->addWidget(m_splitView);
    m_sideBarViewController = new LocalizedSideViewController;
    m_sideBarViewController->setMinimumWidth(200);
    m_sideBarViewController->setMaximumWidth(600);
    m_splitView->addWidget(m_sideBarViewController);
    // The list has stretch 0 and the table gets 1 in setContentViewController, so the splitter
    // gives added width to the table.
    m_splitView->setStretchFactor(0, 0);
    // A plain widget stands in when no table is given, so the splitter has its two panes before
    // the sizes are set.
    setContentViewController(contentViewController ? contentViewController : new QWidget);
    m_splitView->setSizes({m_groupListWidth, kTableRoom});
    // Only a drag of the divider changes the width the list comes back to.
    connect(m_splitView, &QSplitter::splitterMoved, this,
            [this] { m_groupListWidth = m_sideBarViewController->width(); });
}

SideBarLocalizeViewController::~SideBarLocalizeViewController()
{
    // A widget destroyed while it is shown does not pass through this class's hideEvent any more,
    // so the subscription is ended here too.
    unsubscribeAppStore(this);
}

void SideBarLocalizeViewController::setContentViewController(QWidget *content)
{
    // The old pane is deleted from the event loop, so this may be called from one of its own
    // handlers. The widget passed in must not be null, nor the one already in place, which would
    // be deleted.
    if (m_contentViewController)
        m_contentViewController->deleteLater();
    m_contentViewController = content;
    // Raises the minimum but does not lower it: kTableMinimum is 2 * 140 + 20 = 300, so content
    // asking for 0 gets 300 and content asking for 350 keeps 350.
    content->setMinimumWidth(std::max(content->minimumWidth(), kTableMinimum));
    m_splitView->addWidget(content);
    m_splitView->setStretchFactor(1, 1);
}

int SideBarLocalizeViewController::groupListWidth() const
{
    return m_groupListWidth;
}

void SideBarLocalizeViewController::setGroupListWidth(int width)
{
    // The limits are read from the list pane, where the constructor set 200 and 600: a width of
    // 150 becomes 200 and 900 becomes 600.
    m_groupListWidth = std::clamp(width, m_sideBarViewController->minimumWidth(), m_sideBarViewController->maximumWidth());
    layOutPanes();
}

int SideBarLocalizeViewController::wantedWidth() const
{
    // With the starting width this is 240 + 1 + 400 = 641.
    return m_groupListWidth + m_splitView->handleWidth() + kTableRoom;
}

void SideBarLocalizeViewController::layOutPanes()
{
    // The remembered width is passed in, not the present one, so a list that was narrowed for want
    // of room can get its width back.
    layOutYieldingPane(m_splitView, 0, m_groupListWidth, kTableRoom);
}

void SideBarLocalizeViewController::resizeEvent(QResizeEvent *event)
{
    // The layout has given the splitter its new width by now.
    QWidget::resizeEvent(event);
    layOutPanes();
}

void SideBarLocalizeViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layOutPanes();
    // Renewed on each show because hideEvent ends it. The first state that is not null is kept
    // from then on, also while the pane is hidden.
    subscribeModuleLocal(this, [this](const ModuleLocalPtr &state) {
        if (!m_stateViewModel)
            m_stateViewModel = state;
    });
    // The parameter pane stays collapsed until a group is chosen.
    if (m_stateViewModel && !m_stateViewModel->publisher->selectGroup())
        m_stateViewModel->publisher->canShowParamView.set(false);
}

void SideBarLocalizeViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    unsubscribeAppStore(this);
}

SideBarContentViewController::SideBarContentViewController(QWidget *contentViewController, QWidget *parent)
    : QWidget(parent), m_localizedViewController(new SideBarLocalizeViewController(contentViewController))
{
    pinEdges(m_localizedViewController, this);
}

void selectRowAndCenter(QAbstractItemView *view, int row, bool animated)
{
    // The row is counted below the view's root index, so a view that shows a subtree works too. A
    // row the model does not have gives an invalid index and changes nothing.
    const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
    if (!index.isValid())
        return;
    // Two steps on the selection model: this one clears the old selection and takes the whole row,
    // the next moves the current index with NoUpdate so that it leaves that selection alone.
    // Keyboard moves then start from the new row.
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Item views scroll in steps; "animated" has no smoother form here.
    Q_UNUSED(animated);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

} // namespace varnolt
