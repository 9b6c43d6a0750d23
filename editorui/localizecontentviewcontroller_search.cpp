// The editor table's find bar: the search field, stepping through matches and the highlights.
#include "editor/localizeviewmodel.h"
#include "editorui/editortablemodel.h"
#include "editorui/fsearchview.h"
#include "editorui/localizecontentviewcontroller.h"
#include "platform/runtime/queue.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QScrollBar>
#include <QTableView>

namespace varnolt {

// The bar's three actions are plain callbacks that Qt does not disconnect, so they hold a weak
// pointer. The signal connections below name this object as their context and end with it, so they
// can capture it directly.
void LocalizeContentViewController::setUpFindBar()
{
    FSearchView &bar = *m_searchView;
    QPointer<LocalizeContentViewController> self(this);
    bar.doneAction = [self] {
        if (self)
            self->closeFindBar();
    };
    bar.lAction = [self] {
        if (self && self->m_searchView->isSearching && self->viewModel())
            self->viewModel()->fileSearcher().selectPreviousResult();
    };
    bar.rAction = [self] {
        if (self && self->m_searchView->isSearching && self->viewModel())
            self->viewModel()->fileSearcher().selectNextResult();
    };
    CountSearchField *field = bar.textField();
    connect(field, &CountSearchField::searchingStarted, this, [this] { m_searchView->isSearching = true; });
    connect(field, &CountSearchField::searchingEnded, this, [this] { m_searchView->isSearching = false; });
    // Each change of the text starts a search at once, also when the field becomes empty; only the
    // buttons depend on there being text.
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) {
        searchVisibleRows(text);
        m_searchView->isButtonsEnable = !text.isEmpty();
        m_searchView->updateButtonsEnabled();
    });
    // Return repeats the search with the same text. This is useful after scrolling, since a search
    // takes only the rows in view at that moment.
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (m_searchView->isSearching)
            searchVisibleRows(m_searchView->textField()->text());
    });
}

// The command is recognised by the shortcut of the action that sent it, not by its name or
// identity. An action without a shortcut does nothing here, and giving a menu item another
// shortcut means changing the comparisons below as well.
void LocalizeContentViewController::performFindPanelAction(QObject *sender)
{
    const auto *action = qobject_cast<const QAction *>(sender);
    if (!viewModel() || !selectedGroup() || !action || action->shortcut().isEmpty())
        return;
    const QKeyCombination combination = action->shortcut()[0];
    // Other modifier bits, such as the keypad one, are masked out so that they cannot spoil the
    // exact comparisons. Only the first chord of the shortcut is looked at.
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() &
                                            (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = combination.key();
    LocalizeSearcher &searcher = viewModel()->fileSearcher();
    if (key == Qt::Key_G && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (m_searchView->isSearching)
            searcher.selectPreviousResult();
    } else if (key == Qt::Key_G && modifiers == Qt::ControlModifier) {
        if (m_searchView->isSearching)
            searcher.selectNextResult();
    } else if (key == Qt::Key_F && modifiers == Qt::ControlModifier) {
        showFindBar();
    }
}

void LocalizeContentViewController::showFindBar()
{
    m_searchView->show();
    QPointer<LocalizeContentViewController> self(this);
    // Focus is set in a later task, after the bar has been shown, and only if the controller still
    // exists by then.
    mainQueue().post([self] {
        if (self && self->window())
            self->m_searchView->textField()->setFocus(Qt::ShortcutFocusReason);
    });
}

// Ends the search but leaves the text in the field. That is why searchShownRowsAgain checks
// whether the bar is hidden: otherwise the old text would be searched again at the next rebuild of
// the table.
void LocalizeContentViewController::closeFindBar()
{
    m_searchView->isSearching = false;
    m_searchView->hide();
    m_tableView->clearSelection();
    if (LocalizeViewModel *vm = viewModel()) {
        LocalizeSearcher &searcher = vm->fileSearcher();
        searcher.clearHighlights();
        searcher.setSearchResult(SearchResult{});
        searcher.setSearchActive(false);
        // The delegate is told of the empty result directly, with a request to repaint, so that
        // the count and the painted highlights go away together.
        if (LocalizeSearchable *delegate = searcher.delegate())
            delegate->searchResultDidChange(SearchResult{}, true);
    }
    QPointer<LocalizeContentViewController> self(this);
    mainQueue().post([self] {
        if (self)
            self->m_tableView->setFocus(Qt::OtherFocusReason);
    });
}

// Gives the first and last row in view, both inclusive, or an empty list when the table has no
// rows. Callers check for a size of two before they read it.
QList<int> LocalizeContentViewController::visibleRows() const
{
    if (!m_model || m_model->rowCount() == 0)
        return {};
    const int first = std::max(0, m_tableView->rowAt(0));
    // rowAt() gives -1 below the last row. With five rows of 30 pixels in a viewport 400 pixels
    // high, the lookup at 399 finds nothing, so the last row, 4, is taken and the range is 0 to 4.
    int last = m_tableView->rowAt(m_tableView->viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    return {first, last};
}

// Hands only the rows in view to the searcher, which keeps the work for each keystroke bound to
// the height of the table and not to the size of the group.
void LocalizeContentViewController::searchVisibleRows(const QString &text)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm || !selectedGroup() || !m_model)
        return;
    QList<FileValueSetPtr> rows;
    const QList<int> range = visibleRows();
    if (range.size() == 2)
        for (int r = range[0]; r <= range[1]; ++r)
            if (FileValueSetPtr row = m_model->rowAt(r))
                rows.append(row);
    m_searchView->isSearching = true;
    vm->fileSearcher().search(text, rows);
}

// Called when the table's content has been replaced or cleared. With the bar open, text in it and
// a group in the table, the new rows are searched; in every other case the highlights, the result
// and the shown count are reset, so nothing from the earlier rows stays behind.
void LocalizeContentViewController::searchShownRowsAgain()
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    const QString text = m_searchView->textField()->text();
    if (!m_searchView->isHidden() && !text.isEmpty() && m_model && m_model->group()) {
        searchVisibleRows(text);
        return;
    }
    LocalizeSearcher &searcher = vm->fileSearcher();
    searcher.clearHighlights();
    searcher.setSearchResult(SearchResult{});
    searchResultDidChange(SearchResult{}, false);
}

// Gives a logical column, as the model's index() expects, or -1 if the row has no highlight in a
// visible column.
int LocalizeContentViewController::matchColumn(int row) const
{
    const FileValueSetPtr set = m_model ? m_model->rowAt(row) : nullptr;
    if (!set)
        return -1;
    // The first cell with a highlight, in the order the user sees the columns.
    const QHeaderView *header = m_tableView->horizontalHeader();
    // Walks by visual position because columns can be dragged. If fr stands before de and both
    // cells have a match, fr is the answer, whatever their logical order.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (m_tableView->isColumnHidden(column))
            continue;
        const QString identifier = m_model->identifierAt(column);
        bool marked = false;
        if (identifier == EditorColumns::key) {
            marked = !keyRange(*set).isEmpty();
        } else if (identifier == EditorColumns::comment) {
            marked = !commentRange(*set).isEmpty();
        } else if (const auto language = Language::fromCode(identifier)) {
            const FileLineValuePtr value = valueFor(set->values, *language);
            marked = value && !valueRange(*value).isEmpty();
        }
        if (marked)
            return column;
    }
    return -1;
}

// The row must already be selected and centred; this settles only the sideways position. The
// parameter across is the horizontal scroll value from before that step, and it is put back when
// the match is in the key column or no column has one.
void LocalizeContentViewController::centreMatch(int row, int across)
{
    const int column = matchColumn(row);
    if (column < 0 || m_model->identifierAt(column) == EditorColumns::key) {
        // The key column is always in view: the table stays where the user had it sideways.
        m_tableView->horizontalScrollBar()->setValue(across);
        return;
    }
    const QModelIndex index = m_model->index(row, column);
    // NoUpdate moves the current cell to the match while the whole row stays selected.
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_tableView->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Brings highlights and count up to date after a change to one row, without a new search and
// without moving the selection or the scroll position. Changes in a group other than the one shown
// are ignored, as are changes while no search is active.
void LocalizeContentViewController::markChangedRow(const QUuid &group, const QUuid &row)
{
    LocalizeViewModel *vm = viewModel();
    const FileGroupPtr shown = m_model ? m_model->group() : nullptr;
    if (!vm || !shown || shown->uuid != group || !vm->fileSearcher().isSearchActive())
        return;
    const FileValueSetPtr changed = m_model->rowAt(m_model->rowOf(row));
    if (!changed)
        return;
    LocalizeSearcher &searcher = vm->fileSearcher();
    searcher.markRow(changed);
    m_searchView->searchCount = int(searcher.searchResult().count);
    m_searchView->textField()->count = int(searcher.searchResult().count);
    m_searchView->textField()->updateCountLabel();
    m_tableView->viewport()->update();
}

// The whole group in its own order, not just the rows in view. searchResultDidChange reads the
// result's row as an index into this same list.
QList<FileValueSetPtr> LocalizeContentViewController::searchableValueSets() const
{
    const FileGroupPtr group = selectedGroup();
    return group ? group->valueSets : QList<FileValueSetPtr>{};
}

void LocalizeContentViewController::searchResultDidChange(const SearchResult &result, bool reloadVisibleRows)
{
    if (result.row != SearchResult::notFound && m_model) {
        const FileGroupPtr group = selectedGroup();
        // The searcher counts in the group's rows; the table shows the same rows in the same order.
        const FileValueSetPtr row = group ? group->valueSets.value(result.row) : nullptr;
        // The index is translated through the row's uuid into a table position. If the group has
        // no row at that index, value() gives null and the number is used as it is;
        // selectAndCenterRow then ignores it if it is out of range.
        const int shown = row ? m_model->rowOf(row->uuid) : int(result.row);
        // Must be read before selectAndCenterRow, which may scroll sideways to the first column;
        // centreMatch needs the position the user had.
        const int across = m_tableView->horizontalScrollBar()->value();
        selectAndCenterRow(shown);
        centreMatch(shown, across);
        QPointer<LocalizeContentViewController> self(this);
        // The row is selected once more in a later task. The table may have become shorter by
        // then, so the upper bound is checked again.
        mainQueue().post([self, shown] {
            if (self && self->m_model && shown < self->m_model->rowCount())
                self->m_tableView->selectionModel()->select(self->m_model->index(shown, 0),
                                                            QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
        });
    }
    // The count is updated even when there is no row to go to, so a search without matches also
    // replaces the old number.
    m_searchView->searchCount = int(result.count);
    m_searchView->textField()->count = int(result.count);
    m_searchView->textField()->updateCountLabel();
    if (reloadVisibleRows && m_model && m_model->rowCount() > 0)
        m_tableView->viewport()->update(); // the cells paint the new highlights
}

} // namespace varnolt
