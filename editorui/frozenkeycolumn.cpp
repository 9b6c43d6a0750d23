#include "editorui/frozenkeycolumn.h"

#include "editorui/editortablemodel.h"
#include "editorui/localizededitorcell.h"

#include <QHeaderView>
#include <QScrollBar>

namespace varnolt {

bool PointerAwareTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (QTableView::edit(index, trigger, event))
        return true;
    constexpr EditTriggers tries = DoubleClicked | EditKeyPressed | AnyKeyPressed;
    // Typing says why even where it opens no editor: the user expected their text to go in.
    const bool tried = (editTriggers() & trigger) || trigger == AnyKeyPressed;
    if (onReadOnlyTry && index.isValid() && (trigger & tries) && tried) {
        const QVariant reason = index.data(EditorTableModel::ReadOnlyRole);
        if (reason.isValid())
            onReadOnlyTry(reason.toString());
    }
    return false;
}

FrozenKeyColumn::FrozenKeyColumn(QTableView *table, EditorTableModel *model)
    : PointerAwareTableView(table), m_table(table), m_model(model)
{
    setObjectName(QStringLiteral("frozenKeyColumn"));
    setModel(model);
    setSelectionModel(table->selectionModel());
    setSelectionBehavior(table->selectionBehavior());
    setSelectionMode(table->selectionMode());
    setEditTriggers(table->editTriggers());
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(table->verticalHeader()->defaultSectionSize());
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(table->horizontalHeader()->minimumSectionSize());
    // Titled as the table's own header is.
    horizontalHeader()->setDefaultAlignment(table->horizontalHeader()->defaultAlignment());
    // A thin line on its right edge tells it apart from the cells sliding under it.
    setStyleSheet(QStringLiteral("FrozenKeyColumn { border-right: 1px solid palette(mid); }"));

    m_cell = new LocalizedEditorCell(model, this);
    setItemDelegate(m_cell);
    // An edit that ends with the table back at its left edge leaves nothing to cover.
    connect(m_cell, &QAbstractItemDelegate::closeEditor, this,
            [this] { QMetaObject::invokeMethod(this, &FrozenKeyColumn::follow, Qt::QueuedConnection); });

    QScrollBar *ours = verticalScrollBar();
    QScrollBar *theirs = table->verticalScrollBar();
    connect(theirs, &QScrollBar::rangeChanged, ours, &QScrollBar::setRange);
    connect(theirs, &QScrollBar::valueChanged, ours, &QScrollBar::setValue);
    connect(ours, &QScrollBar::valueChanged, theirs, &QScrollBar::setValue);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FrozenKeyColumn::follow);
    connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &FrozenKeyColumn::follow);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical == keyColumn()) {
            setColumnWidth(logical, size);
            follow();
        }
    });
    connect(table->horizontalHeader(), &QHeaderView::geometriesChanged, this, &FrozenKeyColumn::follow);
    // Its header's border is the key column's while it covers the table's: a drag or a double
    // click on it resizes the table's column, which this one then follows.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_table && logical == keyColumn() && m_table->columnWidth(logical) != size)
            m_table->setColumnWidth(logical, size);
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
        if (onHeaderClicked)
            onHeaderClicked();
    });
    for (auto signal : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(model, signal, this, &FrozenKeyColumn::hideOtherColumns);
    connect(model, &QAbstractItemModel::modelReset, this, &FrozenKeyColumn::hideOtherColumns);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FrozenKeyColumn::hideOtherColumns);
    // The find bar closing, a window resize: the viewport changes size without a scroll bar or
    // the header telling of it, and the column must cover it exactly.
    table->viewport()->installEventFilter(this);
    table->viewport()->stackUnder(this);
    hideOtherColumns();
}

bool FrozenKeyColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (m_table && watched == m_table->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        follow();
    return PointerAwareTableView::eventFilter(watched, event);
}

void FrozenKeyColumn::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // A click scrolls nothing: the column follows the table, never the other way round.
    if (handlingPointer())
        return;
    PointerAwareTableView::scrollTo(index, hint);
}

int FrozenKeyColumn::keyColumn() const
{
    return m_model->columnOf(EditorColumns::key);
}

void FrozenKeyColumn::hideOtherColumns()
{
    const int key = keyColumn();
    for (int column = 0; column < m_model->columnCount(); ++column)
        setColumnHidden(column, column != key);
    if (key >= 0 && m_table)
        setColumnWidth(key, m_table->columnWidth(key));
    follow();
}

int FrozenKeyColumn::coveredWidth() const
{
    return isVisible() ? width() : 0;
}

void FrozenKeyColumn::follow()
{
    if (!m_table)
        return;
    const int key = keyColumn();
    // Shown only once the key column has begun to slide out; an edit under way keeps it.
    const bool scrolled = m_table->horizontalScrollBar()->value() > 0;
    const bool wanted = key >= 0 && !m_table->isColumnHidden(key) && (scrolled || state() == EditingState);
    if (!wanted) {
        if (isVisible())
            hide();
        return;
    }
    const QRect viewport = m_table->viewport()->geometry();
    QHeaderView *header = m_table->horizontalHeader();
    const int headerHeight = header->isVisible() ? header->height() : 0;
    horizontalHeader()->setFixedHeight(headerHeight);
    if (headerHeight == 0)
        horizontalHeader()->hide();
    else
        horizontalHeader()->show();
    const int width = std::min(m_table->columnWidth(key) + 1, viewport.width());
    setGeometry(viewport.left(), viewport.top() - headerHeight, width, viewport.height() + headerHeight);
    if (verticalScrollBar()->value() != m_table->verticalScrollBar()->value()) {
        verticalScrollBar()->setRange(m_table->verticalScrollBar()->minimum(), m_table->verticalScrollBar()->maximum());
        verticalScrollBar()->setValue(m_table->verticalScrollBar()->value());
    }
    if (!isVisible()) {
        show();
        raise();
    }
}

} // namespace varnolt
