// The editor table's undoable edits: each calls one view-model edit and pushes its inverse.
#include "editor/localizeviewmodel.h"
#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizededitorcell.h"
#include "editorui/tableundocommands.h"
#include "platform/runtime/queue.h"
#include "uikit/alert.h"
#include "uikit/toast/toast.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>

namespace varnolt {

namespace {

// Result i belongs to rows i, and setColumnValues relies on this when it compares two such lists
// by index. Each row is dereferenced unchecked, so the list must hold no null pointers.
QStringList texts(const QList<FileValueSetPtr> &rows, const QString &column)
{
    QStringList out;
    out.reserve(rows.size());
    for (const FileValueSetPtr &row : rows)
        out.append(EditorTableModel::cellText(*row, column));
    return out;
}

// Parsing alone is not enough: the parsed language has to give back exactly the same code. A
// spelling that parses but comes back as a different code is turned down, as are column names that
// do not parse.
bool isLanguageCode(const QString &column)
{
    const auto language = Language::fromCode(column);
    return language && language->code() == column;
}

} // namespace

// Takes ownership: the command goes to the stack or is deleted here, so callers must not touch it
// afterwards. QUndoStack::push calls redo() at once, while the callers in this file push only
// after their edit has been applied, so a command meets its first redo() with the change already
// in place.
void LocalizeContentViewController::pushCommand(QUndoCommand *command)
{
    if (m_undoStack)
        m_undoStack->push(command);
    else
        delete command;
}

void LocalizeContentViewController::insertValueSets(const QList<FileValueSetPtr> &rows, bool registerUndo)
{
    LocalizeViewModel *vm = viewModel();
    const FileGroupPtr group = selectedGroup();
    if (!vm || !group || rows.isEmpty())
        return;
    // Taken before the insertion, because afterwards new rows and rows the group already had look
    // alike. If the group holds A and B and the call brings B and C, only C counts as inserted.
    QSet<QUuid> before;
    for (const FileValueSetPtr &row : std::as_const(group->valueSets))
        before.insert(row->uuid);
    if (!vm->addValueSets(rows).isApplied())
        return;
    QList<QUuid> inserted;
    for (const FileValueSetPtr &row : rows)
        if (!before.contains(row->uuid))
            inserted.append(row->uuid);
    if (inserted.isEmpty())
        return;
    if (registerUndo)
        pushCommand(new InsertRowsCommand(this, rows));
    // A single new row is selected and scrolled to; after a larger insertion the selection stays
    // as it is. The row is looked up by uuid when the task runs, since its position is not known
    // before the table has changed.
    if (inserted.size() == 1) {
        // After the table has taken the insertion.
        QPointer<LocalizeContentViewController> self(this);
        const QUuid uuid = inserted.first();
        mainQueue().post([self, uuid] {
            if (self && self->m_model)
                self->selectAndCenterRow(self->m_model->rowOf(uuid));
        });
    }
}

// Null entries and rows that are not in the selected group are dropped first, so the model call
// and the undo step both work on the same filtered list. If nothing is left, neither happens.
void LocalizeContentViewController::removeValueSets(const QList<FileValueSetPtr> &rows, bool registerUndo)
{
    LocalizeViewModel *vm = viewModel();
    const FileGroupPtr group = selectedGroup();
    if (!vm || !group)
        return;
    QSet<QUuid> present;
    for (const FileValueSetPtr &row : std::as_const(group->valueSets))
        present.insert(row->uuid);
    QList<FileValueSetPtr> removed;
    for (const FileValueSetPtr &row : rows)
        if (row && present.contains(row->uuid))
            removed.append(row);
    if (removed.isEmpty() || !vm->removeValueSets(removed).isApplied())
        return;
    if (registerUndo)
        pushCommand(new RemoveRowsCommand(this, removed));
}

void LocalizeContentViewController::showRefusal(const QString &message)
{
    // Over the key window's content; a window without focus still shows it over itself.
    QWidget *host = Toast::defaultHost() ? nullptr : window();
    Toast::shared().show(ToastKind::info, host, message, std::nullopt, 3);
}

void LocalizeContentViewController::setCellValue(const QString &text, const FileValueSetPtr &row,
                                                 const QString &column)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm || !row)
        return;
    // Shared by both ways an edit can be turned down, by the check beforehand and by the model
    // call itself. The stored value has not changed then, so the cell is refreshed after the
    // message is shown.
    auto refuse = [&](const Error &why) {
        showRefusal(why ? why->message() : QString());
        reloadCells({row}, {column});
    };
    if (auto valid = vm->validateEdit(*row, column, text); !valid) {
        refuse(valid.error());
        return;
    }
    const EditResult result = vm->setValue(text, row, column);
    if (result.isRefused()) {
        refuse(result.refusal);
        return;
    }
    // Only an applied edit gets an undo step. A result that is neither refused nor applied ends
    // here without a message or a step.
    if (result.isApplied())
        pushCommand(new SetCellCommand(this, row, column, result.previousText(), text));
}

void LocalizeContentViewController::setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                                    const QStringList &values, bool registerUndo)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    // The texts are read before and after the edit, and the difference between the two lists
    // decides what the undo step holds. With texts "" and "Hi" before and "A" and "Hi" after, the
    // step covers the first row only, from "" to "A".
    const QStringList before = texts(rows, column);
    if (!vm->setColumnValues(rows, column, values).isApplied())
        return;
    if (!registerUndo)
        return;
    // Only the cells that were empty were filled: the step holds exactly those.
    const QStringList after = texts(rows, column);
    QList<FileValueSetPtr> changed;
    QStringList was;
    QStringList now;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (before[i] != after[i]) {
            changed.append(rows[i]);
            was.append(before[i]);
            now.append(after[i]);
        }
    }
    if (!changed.isEmpty())
        pushCommand(new SetColumnCommand(this, changed, column, was, now));
}

// Unlike setColumnValues, this takes the old texts from the edit result instead of comparing
// snapshots, and its step covers all the rows passed in. The values are matched to the rows by
// position.
void LocalizeContentViewController::restoreColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                                        const QStringList &values, bool registerUndo)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    const EditResult result = vm->restoreColumnValues(rows, column, values);
    if (result.isApplied() && registerUndo)
        pushCommand(new SetColumnCommand(this, rows, column, result.previous, values));
}

void LocalizeContentViewController::clearColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                                      bool registerUndo)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    const EditResult result = vm->clearColumnValues(rows, column);
    if (result.isApplied() && registerUndo)
        pushCommand(new ClearColumnCommand(this, rows, column, result.previous));
}

// Clears the translations of one row and keeps its key, comment and source text. Without a source
// language that parses nothing is cleared, because the column to spare would be unknown.
void LocalizeContentViewController::clearRowValues(const FileValueSetPtr &row)
{
    LocalizeViewModel *vm = viewModel();
    const auto source = Language::fromCode(sourceLanguageCode());
    if (!vm || !row || !source)
        return;
    QStringList targets;
    for (const QString &column : displayedColumnIdentifiers()) {
        // With the columns key, comment, en, Base, de and fr and the source language en, the
        // targets are de and fr. They follow the order on screen, and the undo step receives this
        // same list next to the previous texts.
        if (column == source->code() || column == EditorColumns::comment || column == EditorColumns::key ||
            column == u"Base" || !isLanguageCode(column))
            continue;
        targets.append(column);
    }
    const EditResult result = vm->clearValues(row, targets);
    if (result.isApplied())
        pushCommand(new ClearRowCommand(this, row, targets, result.previous));
}

void LocalizeContentViewController::deleteSelectedRows()
{
    if (!m_model || !m_tableView->selectionModel())
        return;
    // selectedRows() gives one index for each fully selected row, in no promised order; valueSets
    // then sorts them and turns them into row objects, so the removal no longer depends on
    // positions.
    QList<int> indexes;
    for (const QModelIndex &index : m_tableView->selectionModel()->selectedRows())
        indexes.append(index.row());
    if (indexes.isEmpty())
        return;
    removeValueSets(valueSets(indexes), true);
}

// Positions come out ascending and without repeats, so 4, 1, 4 gives the rows at 1 and 4.
// Positions with no row are skipped, which means the result can be shorter than the input and must
// not be matched to it by index.
QList<FileValueSetPtr> LocalizeContentViewController::valueSets(const QList<int> &rows) const
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<FileValueSetPtr> out;
    for (int r : std::as_const(sorted))
        if (FileValueSetPtr row = m_model ? m_model->rowAt(r) : nullptr)
            out.append(row);
    return out;
}

// Rows are passed on by uuid, not by position, so a caller needs no knowledge of where they stand
// in the table now. Null rows are skipped.
void LocalizeContentViewController::reloadCells(const QList<FileValueSetPtr> &rows, const QStringList &columns)
{
    if (!m_model || !selectedGroup())
        return;
    QList<QUuid> uuids;
    for (const FileValueSetPtr &row : rows)
        if (row)
            uuids.append(row->uuid);
    m_model->refreshCells(uuids, columns);
}

void LocalizeContentViewController::selectAndCenterRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    // The current index moves first with NoUpdate, which leaves the selection alone; the next call
    // then replaces the selection with the whole row. scrollTo with PositionAtCenter can also move
    // the table sideways, which is why searchResultDidChange saves the horizontal position before
    // it calls this.
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_tableView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_tableView->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void LocalizeContentViewController::confirmClearColumn(const QString &column)
{
    const FileGroupPtr group = selectedGroup();
    if (!group || !isLanguageCode(column))
        return;
    // The alert is answered later, when this controller may be gone or another group may be
    // selected. Hence the weak pointer, and the group is asked for again on OK instead of being
    // captured here.
    QPointer<LocalizeContentViewController> self(this);
    Alert::show(
        AlertField::clearColumn(),
        [self, column](AlertButton button) {
            if (!self || button != AlertButton::ok)
                return;
            if (const FileGroupPtr current = self->selectedGroup())
                self->clearColumnValues(current->valueSets, column, true);
        },
        this);
}

} // namespace varnolt
