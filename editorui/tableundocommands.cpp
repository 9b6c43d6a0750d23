/*
 * Pairs each table edit with its inverse for the undo stack. QUndoStack calls `redo` when a
 * command is pushed; the base class swallows that first call and sends later ones to `apply`, and
 * `undo` to `revert`. Row commands call the table itself, while the others write through its view
 * model and do nothing when it has none. The commands keep the rows and texts they need, not row
 * numbers.
 */
#include "editorui/tableundocommands.h"

#include "editor/localizeviewmodel.h"
#include "editorui/localizecontentviewcontroller.h"

namespace varnolt {

TableEditCommand::TableEditCommand(LocalizeContentViewController *table) : m_table(table) {}

void TableEditCommand::redo()
{
    // `m_made` starts true and is cleared by the first call, so in the sequence push, undo, redo
    // only the last step reaches `apply`. Pushing a command whose edit was not made yet would lose
    // that edit.
    if (std::exchange(m_made, false))
        return; // the edit was made before it was pushed
    if (m_table)
        apply(*m_table);
}

void TableEditCommand::undo()
{
    if (m_table)
        revert(*m_table);
}

InsertRowsCommand::InsertRowsCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows)
    : TableEditCommand(table), m_rows(std::move(rows))
{
}

void InsertRowsCommand::apply(LocalizeContentViewController &table)
{
    table.insertValueSets(m_rows, false);
}

void InsertRowsCommand::revert(LocalizeContentViewController &table)
{
    // The mirror of `RemoveRowsCommand`: the same two table calls with `apply` and `revert`
    // swapped, both working on the same `m_rows`.
    table.removeValueSets(m_rows, false);
}

RemoveRowsCommand::RemoveRowsCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows)
    : TableEditCommand(table), m_rows(std::move(rows))
{
}

void RemoveRowsCommand::apply(LocalizeContentViewController &table)
{
    table.removeValueSets(m_rows, false);
}

void RemoveRowsCommand::revert(LocalizeContentViewController &table)
{
    table.insertValueSets(m_rows, false);
}

SetCellCommand::SetCellCommand(LocalizeContentViewController *table, FileValueSetPtr row, QString column,
                               QString before, QString after)
    : TableEditCommand(table), m_row(std::move(row)), m_column(std::move(column)), m_before(std::move(before)),
      m_after(std::move(after))
{
}

void SetCellCommand::apply(LocalizeContentViewController &table)
{
    if (LocalizeViewModel *vm = table.viewModel())
        vm->setValue(m_after, m_row, m_column);
}

void SetCellCommand::revert(LocalizeContentViewController &table)
{
    if (LocalizeViewModel *vm = table.viewModel())
        vm->setValue(m_before, m_row, m_column);
}

SetColumnCommand::SetColumnCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows, QString column,
                                   QStringList before, QStringList after)
    : TableEditCommand(table), m_rows(std::move(rows)), m_column(std::move(column)), m_before(std::move(before)),
      m_after(std::move(after))
{
}

void SetColumnCommand::apply(LocalizeContentViewController &table)
{
    if (LocalizeViewModel *vm = table.viewModel())
        vm->restoreColumnValues(m_rows, m_column, m_after);
}

void SetColumnCommand::revert(LocalizeContentViewController &table)
{
    if (LocalizeViewModel *vm = table.viewModel())
        vm->restoreColumnValues(m_rows, m_column, m_before);
}

ClearColumnCommand::ClearColumnCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows,
                                       QString column, QStringList before)
    : TableEditCommand(table), m_rows(std::move(rows)), m_column(std::move(column)), m_before(std::move(before))
{
}

// Clearing needs no texts of its own, so the command keeps only the old ones; undo hands them back
// with the same rows and column.
void ClearColumnCommand::apply(LocalizeContentViewController &table)
{
    if (LocalizeViewModel *vm = table.viewModel())
        vm->clearColumnValues(m_rows, m_column);
}

void ClearColumnCommand::revert(LocalizeContentViewController &table)
{
    if (LocalizeViewModel *vm = table.viewModel())
        vm->restoreColumnValues(m_rows, m_column, m_before);
}

ClearRowCommand::ClearRowCommand(LocalizeContentViewController *table, FileValueSetPtr row, QStringList columns,
                                 QStringList before)
    : TableEditCommand(table), m_row(std::move(row)), m_columns(std::move(columns)), m_before(std::move(before))
{
}

void ClearRowCommand::apply(LocalizeContentViewController &table)
{
    if (LocalizeViewModel *vm = table.viewModel())
        vm->clearValues(m_row, m_columns);
}

void ClearRowCommand::revert(LocalizeContentViewController &table)
{
    LocalizeViewModel *vm = table.viewModel();
    if (!vm)
        return;
    // `m_before[i]` is the old text of `m_columns[i]`. The view model restores by column, so the
    // row goes back in one-row calls: columns en and fr with Hello and Salut make two calls. The
    // double bound ends the loop at the shorter list.
    for (qsizetype i = 0; i < m_columns.size() && i < m_before.size(); ++i)
        vm->restoreColumnValues({m_row}, m_columns[i], {m_before[i]});
}

} // namespace varnolt
