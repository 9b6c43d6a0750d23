#pragma once

#include <QPointer>
#include <QTableView>

#include <functional>

namespace varnolt {

class EditorTableModel;
class LocalizedEditorCell;

/// A table view that knows while it handles a mouse press, move or release: the current cell a
/// click sets must not scroll it.
class PointerAwareTableView : public QTableView {
public:
    using QTableView::QTableView;
    bool handlingPointer() const { return m_pointerDepth > 0; }

    /// Told why, when a double click, typing or the edit key finds a cell that cannot be edited:
    /// otherwise nothing would happen where the user expects an editor.
    std::function<void(const QString &reason)> onReadOnlyTry;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override
    {
        const Handling handling(m_pointerDepth);
        QTableView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const Handling handling(m_pointerDepth);
        QTableView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const Handling handling(m_pointerDepth);
        QTableView::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const Handling handling(m_pointerDepth);
        QTableView::mouseDoubleClickEvent(event);
    }

private:
    struct Handling {
        explicit Handling(int &depth) : depth(depth) { ++depth; }
        ~Handling() { --depth; }
        int &depth;
    };

    int m_pointerDepth = 0;
};

/// The "key" column drawn again over the left edge of the editor table while the table is
/// scrolled sideways, so the row being edited stays named whichever language is in view. It
/// shares the table's model and selection and scrolls up and down with it; its cells have their
/// own delegate (hover buttons, editing) whose handlers the table's controller installs.
class FrozenKeyColumn final : public PointerAwareTableView {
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
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideOtherColumns();

    QPointer<QTableView> m_table;
    EditorTableModel *m_model;
    LocalizedEditorCell *m_cell;
};

} // namespace varnolt
