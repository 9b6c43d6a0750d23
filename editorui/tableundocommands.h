#pragma once

#include "core/localizable.h"

#include <QPointer>
#include <QStringList>
#include <QUndoCommand>

namespace varnolt {

class LocalizeContentViewController;

/// One undoable edit of the editor table. It is pushed after its edit was made, so the push does
/// not make it again; undo and redo go through the table's view model. A table that is gone
/// makes both do nothing.
class TableEditCommand : public QUndoCommand {
public:
    explicit TableEditCommand(LocalizeContentViewController *table);
    void undo() final;
    void redo() final;

protected:
    virtual void apply(LocalizeContentViewController &table) = 0;
    virtual void revert(LocalizeContentViewController &table) = 0;

private:
    QPointer<LocalizeContentViewController> m_table;
    bool m_made = true;
};

/// Rows added (a new key, or a removal undone).
class InsertRowsCommand final : public TableEditCommand {
public:
    InsertRowsCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows);

private:
    void apply(LocalizeContentViewController &table) override;
    void revert(LocalizeContentViewController &table) override;
    QList<FileValueSetPtr> m_rows;
};

/// Rows removed by `delete:`.
class RemoveRowsCommand final : public TableEditCommand {
public:
    RemoveRowsCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows);

private:
    void apply(LocalizeContentViewController &table) override;
    void revert(LocalizeContentViewController &table) override;
    QList<FileValueSetPtr> m_rows;
};

/// One cell set: a key, a comment or a value.
class SetCellCommand final : public TableEditCommand {
public:
    SetCellCommand(LocalizeContentViewController *table, FileValueSetPtr row, QString column, QString before,
                   QString after);

private:
    void apply(LocalizeContentViewController &table) override;
    void revert(LocalizeContentViewController &table) override;
    FileValueSetPtr m_row;
    QString m_column;
    QString m_before;
    QString m_after;
};

/// Cells of one language column set to texts (translations filling a column); undo and redo
/// restore the exact texts through `restoreColumnValues`.
class SetColumnCommand final : public TableEditCommand {
public:
    SetColumnCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows, QString column,
                     QStringList before, QStringList after);

private:
    void apply(LocalizeContentViewController &table) override;
    void revert(LocalizeContentViewController &table) override;
    QList<FileValueSetPtr> m_rows;
    QString m_column;
    QStringList m_before;
    QStringList m_after;
};

/// A language column emptied after the clear-column alert.
class ClearColumnCommand final : public TableEditCommand {
public:
    ClearColumnCommand(LocalizeContentViewController *table, QList<FileValueSetPtr> rows, QString column,
                       QStringList before);

private:
    void apply(LocalizeContentViewController &table) override;
    void revert(LocalizeContentViewController &table) override;
    QList<FileValueSetPtr> m_rows;
    QString m_column;
    QStringList m_before;
};

/// A row's translations emptied by the key cell's clear button.
class ClearRowCommand final : public TableEditCommand {
public:
    ClearRowCommand(LocalizeContentViewController *table, FileValueSetPtr row, QStringList columns,
                    QStringList before);

private:
    void apply(LocalizeContentViewController &table) override;
    void revert(LocalizeContentViewController &table) override;
    FileValueSetPtr m_row;
    QStringList m_columns;
    QStringList m_before;
};

} // namespace varnolt
