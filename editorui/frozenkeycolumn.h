#pragma once

#include <QPointer>
#include <QTableView>

#include <functional>

namespace varnolt {

class EditorTableModel;
class LocalizedEditorCell;

/// The "key" column drawn again over the left edge of the editor table while the table is
/// scrolled sideways, so the row being edited stays named whichever language is in view. It
/// shares the table's model and selection and scrolls up and down with it; its cells have their
/// own delegate (hover buttons, editing) whose handlers the table's controller installs.
class FrozenKeyColumn final : public QTableView {
    Q_OBJECT

public:
    FrozenKeyColumn(QTableView *table, EditorTableModel *model);

    LocalizedEditorCell *cell() const { return m_cell; }
    /// The width the column covers at the table's left edge while it is shown, else 0.
    int coveredWidth() const;
    /// Shows or hides the column for the table's sideways position, and follows its geometry.
    void follow();
    /// A click on the column's title.
    std::function<void()> onHeaderClicked;

    /// The model column of "key", or -1.
    int keyColumn() const;

private:
    void hideOtherColumns();

    QPointer<QTableView> m_table;
    EditorTableModel *m_model;
    LocalizedEditorCell *m_cell;
};

} // namespace varnolt
