#pragma once

#include "core/localizable.h"
#include "editor/appstore.h"
#include "platform/runtime/cancellable.h"

#include <QListWidget>
#include <QSet>
#include <QUuid>
#include <QSplitter>
#include <QWidget>

#include <functional>

class QAbstractItemView;

namespace varnolt {

class LocalizedFileCell;

/// The group list: one flat level, no disclosure triangles and no indentation. Before any change
/// of selection, by mouse or keyboard, it asks `selectionGuard`; a refusal keeps the selection.
class HideFrameOutlineView : public QListWidget {
    Q_OBJECT

public:
    explicit HideFrameOutlineView(QWidget *parent = nullptr);

    /// Asked with the row the user is moving to.
    std::function<bool(int row)> selectionGuard;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
};

/// The selected project's file groups, in the order its reader found them. Choosing a row
/// selects the group; while a translation runs the choice is refused with an info toast.
class LocalizedSideViewController : public QWidget {
    Q_OBJECT

public:
    explicit LocalizedSideViewController(QWidget *parent = nullptr);
    ~LocalizedSideViewController() override;

    HideFrameOutlineView *outlineView() const { return m_outlineView; }
    const ModuleLocalPtr &stateViewModel() const { return m_stateViewModel; }
    /// The groups shown, top to bottom.
    const QList<FileGroupPtr> &groups() const { return m_groups; }
    /// The cell of a row.
    LocalizedFileCell *cell(int row) const;
    /// How many times the whole list was rebuilt.
    int reloadCount() const { return m_reloadCount; }

    /// Redraws the row that shows `group`, if any.
    void reloadRow(const FileGroupPtr &group);

private:
    void bind(const ModuleLocalPtr &state);
    /// Rebuilds the list of the selected project's groups. `followProject`: another project was
    /// chosen, so a group of the project left is no longer shown: its first group is selected, or
    /// none when it has no group. The first list, when the project the editor restored at start
    /// holds the group chosen last in an earlier run and no group is chosen yet, selects it.
    void reloadData(bool followProject = false);
    /// The group of the list whose digest the editor stored at its last selection, or null.
    FileGroupPtr lastSelectedGroup() const;
    bool selectionShouldChange(int row) const;
    /// The rows or languages of the group with `uuid` changed (a null uuid: of every group): its
    /// progress is redrawn once the current burst of changes is over.
    void progressChanged(const QUuid &uuid);
    void redrawChangedProgress();
    void showSelectedGroup(const FileGroupPtr &group);
    void selectionDidChange();

    HideFrameOutlineView *m_outlineView;
    ModuleLocalPtr m_stateViewModel;
    CancellableSet m_bindings;
    QList<FileGroupPtr> m_groups;
    int m_reloadCount = 0;
    QSet<QUuid> m_changedProgress;
    bool m_allProgressChanged = false;
    bool m_progressRedrawQueued = false;
};

/// The group list beside the editor table, in a splitter; the group pane keeps 200 to 600 pixels.
/// The table is handed in (or set later), so the panes build without it. The list keeps the
/// width the user gave it while the table has its room; narrower, the list yields first.
class SideBarLocalizeViewController : public QWidget {
    Q_OBJECT

public:
    explicit SideBarLocalizeViewController(QWidget *contentViewController = nullptr, QWidget *parent = nullptr);
    ~SideBarLocalizeViewController() override;

    /// The width the table keeps before the side panes yield theirs: two columns at the width
    /// they start at.
    static constexpr int kTableRoom = 400;
    /// The least width the table is given, which the window's least width makes room for: a key
    /// column and a language column at their least widths, with the table's frame.
    static constexpr int kTableMinimum = 2 * 140 + 20;

    LocalizedSideViewController *sideBarViewController() const { return m_sideBarViewController; }
    QWidget *contentViewController() const { return m_contentViewController; }
    /// Puts the table in the right pane, replacing any widget there.
    void setContentViewController(QWidget *content);
    QSplitter *splitView() const { return m_splitView; }
    const ModuleLocalPtr &stateViewModel() const { return m_stateViewModel; }
    /// The width the user gave the group list (it is narrower while the table lacks its room);
    /// a width set is kept within the list's range.
    int groupListWidth() const;
    void setGroupListWidth(int width);
    /// The width that gives the list its width and the table its room.
    int wantedWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void layOutPanes();

    QSplitter *m_splitView;
    int m_groupListWidth = 240;
    LocalizedSideViewController *m_sideBarViewController;
    QWidget *m_contentViewController = nullptr;
    ModuleLocalPtr m_stateViewModel;
};

/// The main window's content: the group list and the table.
class SideBarContentViewController : public QWidget {
    Q_OBJECT

public:
    explicit SideBarContentViewController(QWidget *contentViewController = nullptr, QWidget *parent = nullptr);

    SideBarLocalizeViewController *localizedViewController() const { return m_localizedViewController; }

private:
    SideBarLocalizeViewController *m_localizedViewController;
};

/// Selects exactly `row` and scrolls it to the middle of the view.
void selectRowAndCenter(QAbstractItemView *view, int row, bool animated);

} // namespace varnolt
