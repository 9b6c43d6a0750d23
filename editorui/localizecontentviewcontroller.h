#pragma once

#include "core/language.h"
#include "core/localizable.h"
#include "editor/appstore.h"
#include "editor/localizesearcher.h"
#include "editor/sortdescriptor.h"
#include "editorui/frozenkeycolumn.h"
#include "editorui/fsearchview.h"
#include "editorui/toolbaractionviewcontroller.h"
#include "platform/runtime/cancellable.h"
#include "platform/ui/commandrouter.h"
#include "uikit/nibloadable.h"

#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QUndoStack>

class QLabel;

#include <functional>
#include <memory>
#include <optional>


namespace varnolt {

class EditorTableModel;
class LocalizedEditorCell;
class LocalizedEditorHeaderView;
class LocalizeViewModel;
class UiWidgetRegistry;

/// Adds the editor table's widget classes to the registry its Designer files are loaded with.
void registerEditorTableWidgets(UiWidgetRegistry &registry);

/// The table view of the editor: a text editor in a cell takes the keyboard at once. A click
/// never scrolls it (here or in the key column over its left edge); keyboard moves and find do,
/// to keep the current cell in view.
class EditableTableView : public PointerAwareTableView {
    Q_OBJECT

public:
    explicit EditableTableView(QWidget *parent = nullptr);
    /// The key column drawn over the left edge: cells scrolled to are not left under it, and a
    /// cell centred is centred in the part of the viewport it leaves.
    void setFrozenColumn(FrozenKeyColumn *column);
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

private:
    /// The width the key column will cover once the table is scrolled sideways.
    int frozenWidth() const;

    QPointer<FrozenKeyColumn> m_frozen;
};

/// Where the table's translations go. The translation side installs one; without it a cell's
/// translate ends its spinner at once.
class TableTranslator {
public:
    virtual ~TableTranslator() = default;
    /// Starts translating one cell; false when nothing could start (the cell then stops its
    /// spinner). The spinner runs until `LocalizeContentViewController::endTranslating`.
    virtual bool translateCell(const FileValueSetPtr &row, const QString &column) = 0;
    /// Starts translating a language column's rows without a value.
    virtual void translateColumn(const QString &column, const QList<FileValueSetPtr> &rows) = 0;
};

/// The editor window's main table: one row per key of the selected file group, the columns
/// "key", "comment" and one per language. Binds to the editor state of `appStore()` on its first
/// appearance; every edit it makes goes through one undoable operation below, each calling one
/// view-model edit and registering its inverse with the undo stack. Also the validator of the
/// window's commands ("delete:", "undo:", "redo:", "performFindPanelAction:").
class LocalizeContentViewController : public ToolBarActionViewController,
                                      public NibLoadable,
                                      public CommandResponder,
                                      public LocalizeSearchable {
    Q_OBJECT

public:
    static const QString &toolBarChangeValidationNotification(); ///< "Notification.ToolBarChangeValidation"

    explicit LocalizeContentViewController(QWidget *parent = nullptr);
    ~LocalizeContentViewController() override;

    // Outlets.
    QTableView *tableView() const { return m_tableView; }
    FSearchView *searchView() const { return m_searchView; }
    LocalizedEditorHeaderView *headerView() const { return m_headerView; }
    LocalizedEditorCell *cellDelegate() const { return m_cell; }
    /// The key column kept in view while the table scrolls sideways.
    FrozenKeyColumn *frozenKeyColumn() const { return m_frozenKeyColumn; }
    EditorTableModel *tableModel() const { return m_model; }
    /// Over the empty table of a project that shows no groups: why, and where to mend it.
    QLabel *emptyNote() const { return m_emptyNote; }

    const ModuleLocalPtr &stateViewModel() const { return m_stateViewModel; }
    LocalizeViewModel *viewModel() const;
    FileGroupPtr selectedGroup() const;

    /// The window's undo stack (its own one until the window gives its own). Null: edits register
    /// nothing.
    QUndoStack *undoStack() const { return m_undoStack; }
    void setUndoStack(QUndoStack *stack);

    /// The translation side; null restores the default (spinners end at once).
    void setTranslator(std::shared_ptr<TableTranslator> translator) { m_translator = std::move(translator); }
    /// The toolbar's "localizationAddKey": the window opens the add-key sheet (without its
    /// file-group menu); the sheet adds through the view model's `addValueSetsHandler`.
    std::function<void()> onAddKey;

    // Toolbar and validation.
    void handleToolBarItemAction(const QString &identifier, const std::optional<QVariantMap> &userInfo) override;
    void toolBarActionAddKey();
    void toolBarActionRefresh();
    bool validateToolbarItem(const QString &identifier) const;
    /// A menu item with an identifier is enabled while a group is selected.
    bool validateMenuItem(const QString &identifier) const;

    // Commands.
    bool respondsToCommand(const QString &command) const override;
    void performCommand(const QString &command, QObject *sender) override;
    bool validateCommand(const QString &command, QObject *sender) const override;

    // Undoable edits (also used by the translation results).
    void insertValueSets(const QList<FileValueSetPtr> &rows, bool registerUndo);
    void removeValueSets(const QList<FileValueSetPtr> &rows, bool registerUndo);
    /// Shows why an edit was refused: an info toast for 3 seconds.
    void showRefusal(const QString &message);
    /// Sets one cell after `validateEdit`; a refusal shows an info toast and reloads the cell.
    void setCellValue(const QString &text, const FileValueSetPtr &row, const QString &column);
    /// Fills the empty cells of a language column (translations).
    void setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column, const QStringList &values,
                         bool registerUndo);
    /// Sets the cells of a language column to the texts, empty ones included (undo and redo).
    void restoreColumnValues(const QList<FileValueSetPtr> &rows, const QString &column, const QStringList &values,
                             bool registerUndo);
    void clearColumnValues(const QList<FileValueSetPtr> &rows, const QString &column, bool registerUndo);
    /// The cell's clear action: empties the row's language values except the source language
    /// and "Base", as one undoable step.
    void clearRowValues(const FileValueSetPtr &row);
    void deleteSelectedRows();
    void reloadCells(const QList<FileValueSetPtr> &rows, const QStringList &columns);
    void selectAndCenterRow(int row);
    QList<FileValueSetPtr> valueSets(const QList<int> &rows) const;

    // Cell and header handlers.
    void translateCell(const FileValueSetPtr &row, const QString &column);
    /// A translation of a cell ended: its spinner stops.
    void endTranslating(const FileValueSetPtr &row, const QString &column);
    void translateColumn(const QString &column);
    void confirmClearColumn(const QString &column);

    // Columns.
    QStringList columnIdentifiers() const;
    /// The current columns' identifiers in display order.
    QStringList displayedColumnIdentifiers() const;
    /// The width of a new column of a build with `count` identifiers.
    int columnWidth(int count) const;
    static int columnWidth(int tableWidth, int count);
    void rebuildTable();
    void removeAllColumns();
    /// Shows no group: columns, rows and undo steps of the group left go at once.
    void clearTable();
    void rebuildColumns();
    void addColumn(const QString &code);
    void removeColumn(const QString &code);
    void moveSourceLanguageColumn(const Language &language);
    void addLanguageColumn(const Language &language);
    void removeLanguageColumn(const Language &language);
    /// The table's sort descriptors, first one deciding.
    QList<VSSortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    /// A click on the header of `column`.
    void sortByColumn(const QString &column);

    // Find bar.
    void performFindPanelAction(QObject *sender);
    void showFindBar();
    void closeFindBar();
    QList<FileValueSetPtr> searchableValueSets() const override;
    void searchResultDidChange(const SearchResult &result, bool reloadVisibleRows) override;

    /// Time after loading ends before the loading overlay goes.
    static constexpr int loadingDismissDelayMs = 600;
    /// Quiet time of the group binding.
    static constexpr int groupDebounceMs = 250;

Q_SIGNALS:
    /// The columns were built anew for a group.
    void tableRebuilt();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Adds (`add`) or removes the language through the view model; the column follows.
    void changeLanguageColumn(const Language &language, bool add);
    /// Shows or hides `emptyNote` for the selected project.
    void updateEmptyNote();
    void bindViewModel();
    void showLoading(bool loading);
    void setUpFindBar();
    void setUpHeaderView();
    void makeColumn(const QString &identifier, int count);
    bool shouldMoveColumn(int from, int to) const;
    void searchVisibleRows(const QString &text);
    /// The find bar's count and marks follow the table shown: the rows of another group, or of
    /// the group read again, are searched with the bar's text; with no rows shown, or nothing
    /// to look for, the count empties.
    void searchShownRowsAgain();
    /// The model column of the first highlighted cell of `row` in display order, or -1.
    int matchColumn(int row) const;
    /// Brings the current match's cell to the middle of the view, sideways too; a match in the
    /// key column puts the table back at `across`.
    void centreMatch(int row, int across);
    /// A row of `group` whose texts changed takes the search's marks of its new texts.
    void markChangedRow(const QUuid &group, const QUuid &row);
    QList<int> visibleRows() const;
    void pushCommand(class QUndoCommand *command);
    /// The table's cell delegates: its own and the frozen key column's.
    QList<LocalizedEditorCell *> cells() const;
    QString sourceLanguageCode() const;

    QPointer<QTableView> m_tableView;
    QPointer<FSearchView> m_searchView;
    LocalizedEditorHeaderView *m_headerView = nullptr;
    QLabel *m_emptyNote = nullptr;
    LocalizedEditorCell *m_cell = nullptr;
    QPointer<FrozenKeyColumn> m_frozenKeyColumn;
    EditorTableModel *m_model = nullptr;
    QPointer<QUndoStack> m_undoStack;
    std::shared_ptr<TableTranslator> m_translator;
    ModuleLocalPtr m_stateViewModel;
    CancellableSet m_bindings;
    QList<VSSortDescriptor> m_sortDescriptors;
    std::optional<std::pair<QUuid, int>> m_lastGroup; ///< the last group built (uuid, status)
    class QTimer *m_groupDebounce = nullptr;
    FileGroupPtr m_debouncedGroup;
    bool m_fixingMove = false;
    QHash<QString, VSSortDescriptor> m_prototypes; ///< per column, the descriptor a header click uses
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnolt
