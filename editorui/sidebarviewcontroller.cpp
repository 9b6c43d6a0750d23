/*
 * Shows the projects as a list and keeps it in step with the editor's view model in both
 * directions. Changes of the projects or the selected project arrive through the subscriptions
 * made in bind, which drop repeats and post the rest to the main queue, where reload rebuilds the
 * rows and selectRow moves the highlight with the list's signals blocked. A row the user picks
 * goes back through selectionDidChange. Row numbers index m_sideBarItems directly, so the rows and
 * that list have to be replaced together. The new, edit and delete actions do nothing until a
 * state is bound.
 */
#include "editorui/sidebarviewcontroller.h"

#include "editor/localizeviewmodel.h"
#include "editorui/newprojectwindow.h"
#include "formats/languagefolders.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "uikit/alert.h"
#include "uikit/imageassets.h"

#include <QHelpEvent>
#include <QMenu>
#include <QPointer>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnolt {

bool sameProject(const LocalizeProjectPtr &a, const LocalizeProjectPtr &b)
{
    if (!a || !b)
        return !a && !b;
    // The pointer comparison comes first as a shortcut; two separate objects are still the same
    // project when their contents are equal.
    return a == b || *a == *b;
}

bool sameProjects(const QList<LocalizeProjectPtr> &a, const QList<LocalizeProjectPtr> &b)
{
    if (a.size() != b.size())
        return false;
    // Compares position by position, so the same projects in another order count as a change and
    // the list is reloaded.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameProject(a[i], b[i]))
            return false;
    return true;
}

SideBarOutlineView::SideBarOutlineView(QWidget *parent) : QListWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(18, 18));
}

// Answers tool tip events itself once toolTipForRow is set and returns true, so the base class
// does not handle them as well. Without the callback the events take the usual way.
bool SideBarOutlineView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTipForRow) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        // Beside the rows the index is invalid; the text is then empty, and a tip still showing
        // from another row is hidden.
        const QString text = index.isValid() ? toolTipForRow(index.row()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        return true;
    }
    return QListWidget::viewportEvent(event);
}

QString projectToolTip(const LocalizeProject &project)
{
    const QString warning =
        languagefolders::scanWarning(project.unrecognisedLanguageFolders(), project.repeatedLanguageFolders(),
                                     project.scanWarnings());
    // Without a warning the tip is the name alone; otherwise the warning starts on the line below
    // it.
    if (warning.isEmpty())
        return project.name;
    return project.name + u'\n' + warning;
}

SideBarViewController::SideBarViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(4);
    m_newProjectButton = new QToolButton(this);
    m_newProjectButton->setObjectName(QStringLiteral("newProjectButton"));
    m_newProjectButton->setIcon(templateIcon(imageAsset(u"plus")));
    m_newProjectButton->setAutoRaise(true);
    m_newProjectButton->setFocusPolicy(Qt::NoFocus);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    bar->addStretch();
    bar->addWidget(m_newProjectButton);
    layout->addLayout(bar);
    m_outlineView = new SideBarOutlineView(this);
    m_outlineView->setObjectName(QStringLiteral("projectOutlineView"));
    // The row is checked against the items because it is used as an index into them. The text is
    // made anew for each tip from the project as it is then.
    m_outlineView->toolTipForRow = [this](int row) {
        return row >= 0 && row < m_sideBarItems.size() ? projectToolTip(*m_sideBarItems.at(row)) : QString();
    };
    layout->addWidget(m_outlineView, 1);
    connect(m_newProjectButton, &QToolButton::clicked, this, &SideBarViewController::newProjectAction);
    connect(m_outlineView, &QListWidget::itemSelectionChanged, this, &SideBarViewController::selectionDidChange);
    m_outlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outlineView, &QWidget::customContextMenuRequested, this, &SideBarViewController::showProjectMenu);
    // Only the first state that is not null is bound; later ones are ignored, so the subscriptions
    // are made once.
    subscribeModuleLocal(this, [this](const ModuleLocalPtr &state) {
        if (!m_stateViewModel && state)
            bind(state);
    });
}

SideBarViewController::~SideBarViewController()
{
    unsubscribeAppStore(this);
    // The project window is a child of the main window, not of this pane, so it has to be deleted
    // here to go with the pane. The pointer is null when the window was never opened.
    delete m_newProjectWindow;
}

void SideBarViewController::bind(const ModuleLocalPtr &state)
{
    m_stateViewModel = state;
    LocalizeViewModel &vm = *state->publisher;
    // The posted blocks can run after this pane is gone, so they hold a guarded pointer and test
    // it first.
    QPointer<SideBarViewController> self(this);
    // Repeats are dropped before the main-queue hop, so the list reloads once per real change.
    auto lastProjects = std::make_shared<std::optional<QList<LocalizeProjectPtr>>>();
    // The optional tells "nothing received yet" from an empty list: a first value passes even when
    // it holds no projects.
    m_bindings.push_back(vm.projects.subscribe([self, lastProjects](const QList<LocalizeProjectPtr> &projects) {
        if (*lastProjects && sameProjects(**lastProjects, projects))
            return;
        *lastProjects = projects;
        mainQueue().post([self, projects] {
            if (self)
                self->reload(projects);
        });
    }));
    auto lastSelected = std::make_shared<LocalizeProjectPtr>();
    m_bindings.push_back(vm.selectProj.subscribe([self, lastSelected](const LocalizeProjectPtr &project) {
        // A null selection is dropped, so the highlight stays on the last project.
        if (!project || sameProject(*lastSelected, project))
            return;
        *lastSelected = project;
        mainQueue().post([self, project] {
            if (self)
                self->selectRow(project);
        });
    }));
}

void SideBarViewController::reload(const QList<LocalizeProjectPtr> &projects)
{
    m_sideBarItems = projects;
    // Clearing and refilling would otherwise report selection changes, and selectionDidChange
    // could write them back to the view model.
    const QSignalBlocker blocker(m_outlineView);
    m_outlineView->clear();
    for (const LocalizeProjectPtr &project : projects) {
        auto *item = new QListWidgetItem(iconFromAsset(icon(project->type)), project->name, m_outlineView);
        item->setSizeHint(QSize(0, 36));
        // Leaves out the dragging, dropping and checking that a list item allows by default.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // Clearing the rows lost the highlight, so it is put back from the view model. If the selected
    // project is not in the new list, no row is highlighted.
    if (m_stateViewModel)
        if (const LocalizeProjectPtr selected = m_stateViewModel->publisher->selectProj.value())
            selectRow(selected);
}

void SideBarViewController::selectRow(const LocalizeProjectPtr &project)
{
    // Looks for the same pointer, unlike sameProject: an equal copy held in another object is not
    // found, and the highlight then stays as it is.
    const qsizetype row = m_sideBarItems.indexOf(project);
    if (row < 0 || m_outlineView->currentRow() == row)
        return;
    // Without the blocker the new highlight would count as the user's choice and set selectProj
    // again.
    const QSignalBlocker blocker(m_outlineView);
    m_outlineView->clearSelection();
    m_outlineView->setCurrentRow(int(row), QItemSelectionModel::ClearAndSelect);
    m_outlineView->scrollToItem(m_outlineView->item(int(row)));
}

void SideBarViewController::selectionDidChange()
{
    const QList<QListWidgetItem *> selected = m_outlineView->selectedItems();
    // An empty selection (a click beside the rows) keeps the selected project.
    if (selected.isEmpty() || !m_stateViewModel)
        return;
    const int row = m_outlineView->row(selected.first());
    // The value set here comes back through the subscription in bind; selectRow then finds the row
    // already current and stops.
    if (row >= 0 && row < m_sideBarItems.size())
        m_stateViewModel->publisher->selectProj.set(m_sideBarItems.at(row));
}

// Needs a bound state, which both callers check before they call it.
LocalizeNewProjectWindowViewController *SideBarViewController::projectWindow()
{
    if (!m_newProjectWindow) {
        // Owned by the main window, in front of which it stays.
        m_newProjectWindow = new LocalizeNewProjectWindowViewController(m_stateViewModel->publisher, window());
        QPointer<SideBarViewController> self(this);
        m_newProjectWindow->onDone = [self](LogicOperation operation, const LocalizeProjectPtr &project) {
            if (!self || !self->m_stateViewModel)
                return;
            LocalizeViewModel &vm = *self->m_stateViewModel->publisher;
            switch (operation) {
            case LogicOperation::add:
                vm.appendProject(project);
                break;
            case LogicOperation::update: {
                // Read before updateProject runs, so the comparison below is with the project that
                // was on show when the edit came in.
                const LocalizeProjectPtr shown = vm.selectProj.value();
                vm.updateProject(project);
                // The project edited while shown is shown as edited: its groups, found anew.
                if (shown && shown->id == project->id && vm.projects.value().contains(project))
                    vm.selectProj.set(project);
                break;
            }
            case LogicOperation::remove:
                break;
            }
        };
    }
    return m_newProjectWindow;
}

void SideBarViewController::newProjectAction()
{
    if (!m_stateViewModel)
        return;
    // The window is kept between uses, so the current projects are handed over at each opening.
    // The null project stands for a new one.
    projectWindow()->show(m_stateViewModel->publisher->projects.value(), nullptr);
}

void SideBarViewController::editProjectAction(const LocalizeProjectPtr &project)
{
    if (!m_stateViewModel || !project)
        return;
    projectWindow()->show(m_stateViewModel->publisher->projects.value(), project);
}

void SideBarViewController::deleteProjectAction(const LocalizeProjectPtr &project)
{
    if (!m_stateViewModel || !project)
        return;
    QPointer<SideBarViewController> self(this);
    // The answer comes in a callback, so the pane and its state are tested again then. Buttons
    // other than delete change nothing.
    Alert::show(AlertField::delete_(), [self, project](AlertButton button) {
        if (self && self->m_stateViewModel && button == AlertButton::delete_)
            self->m_stateViewModel->publisher->removeProject(project);
    }, window());
}

void SideBarViewController::showProjectMenu(const QPoint &pos)
{
    const QModelIndex index = m_outlineView->indexAt(pos);
    if (!index.isValid() || index.row() >= m_sideBarItems.size())
        return;
    // The actions keep the project itself, not its row number, since the rows may be rebuilt while
    // the menu is open.
    const LocalizeProjectPtr project = m_sideBarItems.at(index.row());
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("projectMenu"));
    // popup returns at once, so the menu deletes itself after closing; m_projectMenu is a QPointer
    // and turns null with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SideBarViewController> self(this);
    QAction *edit = menu->addAction(UIText::text(u"edit_this_project"));
    edit->setObjectName(QStringLiteral("editProject"));
    connect(edit, &QAction::triggered, this, [self, project] {
        if (self)
            self->editProjectAction(project);
    });
    QAction *remove = menu->addAction(UIText::text(u"delete_this_project"));
    remove->setObjectName(QStringLiteral("deleteProject"));
    connect(remove, &QAction::triggered, this, [self, project] {
        if (self)
            self->deleteProjectAction(project);
    });
    m_projectMenu = menu;
    // The position is given in viewport coordinates, as indexAt above takes it, so the viewport
    // does the mapping to the screen.
    menu->popup(m_outlineView->viewport()->mapToGlobal(pos));
}

} // namespace varnolt
