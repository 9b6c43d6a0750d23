#pragma once

#include "editor/appstore.h"
#include "core/localizeproject.h"
#include "platform/runtime/cancellable.h"

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace varnolt {

class LocalizeNewProjectWindowViewController;

/// The project list: never takes the keyboard focus, so typing stays in the table.
class SideBarOutlineView : public QListWidget {
    Q_OBJECT

public:
    explicit SideBarOutlineView(QWidget *parent = nullptr);

    /// The tool tip of a row, asked each time one is shown (what a project holds changes after
    /// its rows were made).
    std::function<QString(int row)> toolTipForRow;

protected:
    bool viewportEvent(QEvent *event) override;
};

/// A project row's tool tip: its name, and the folders its scan found naming no language.
QString projectToolTip(const LocalizeProject &project);

/// The left pane: one 36-pixel row per project with its kind's icon. Choosing a row selects the
/// project; a click on empty space keeps it. Its "+" button opens the project window, made on
/// first use and kept. A row's context menu edits the project in that window or deletes it,
/// also when the project shows no groups (its folder moved or gone).
class SideBarViewController : public QWidget {
    Q_OBJECT

public:
    explicit SideBarViewController(QWidget *parent = nullptr);
    ~SideBarViewController() override;

    SideBarOutlineView *outlineView() const { return m_outlineView; }
    QToolButton *newProjectButton() const { return m_newProjectButton; }
    const QList<LocalizeProjectPtr> &sideBarItems() const { return m_sideBarItems; }
    const ModuleLocalPtr &stateViewModel() const { return m_stateViewModel; }
    /// Null until the first use.
    LocalizeNewProjectWindowViewController *newProjectWindow() const { return m_newProjectWindow; }

    /// Selects the project's row without changing the view model.
    void selectRow(const LocalizeProjectPtr &project);
    /// Shows the project window for a new project.
    void newProjectAction();
    /// Shows the project window filled with `project`, whose edit replaces it.
    void editProjectAction(const LocalizeProjectPtr &project);
    /// Asks to delete `project` and, confirmed, removes it.
    void deleteProjectAction(const LocalizeProjectPtr &project);
    /// The project menu while it is open, else null.
    QMenu *projectMenu() const { return m_projectMenu; }

private:
    void bind(const ModuleLocalPtr &state);
    void reload(const QList<LocalizeProjectPtr> &projects);
    void selectionDidChange();
    void showProjectMenu(const QPoint &pos);
    LocalizeNewProjectWindowViewController *projectWindow();

    SideBarOutlineView *m_outlineView;
    QToolButton *m_newProjectButton;
    QList<LocalizeProjectPtr> m_sideBarItems;
    ModuleLocalPtr m_stateViewModel;
    CancellableSet m_bindings;
    LocalizeNewProjectWindowViewController *m_newProjectWindow = nullptr;
    QPointer<QMenu> m_projectMenu;
};

/// Whether two project lists hold equal projects in the same order.
bool sameProjects(const QList<LocalizeProjectPtr> &a, const QList<LocalizeProjectPtr> &b);
/// Whether two selected projects are equal (both none, or equal projects).
bool sameProject(const LocalizeProjectPtr &a, const LocalizeProjectPtr &b);

} // namespace varnolt
