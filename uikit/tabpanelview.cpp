/*
 * Keeps a row of icon cells and a tab widget in step through one shared index. Applying items
 * rebuilds cells and pages together, so cell i and tab i both come from item i. A click on a cell,
 * or the action of a tool button, goes through select() to setCurrentIndex(), which updates
 * buttons, page and cells before it emits the change. The row's leading margin is worked out again
 * when the items change or the scroll viewport is resized.
 */
#include "uikit/tabpanelview.h"

#include "uikit/imageassets.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace varnolt {

TabPanelCell::TabPanelCell(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_imageButton = outlet<QToolButton>(QStringLiteral("imageButton"));
    m_imageButton->setAutoRaise(true);
    m_imageButton->setCheckable(true);
    setFixedSize(TabPanelView::iconWidth, TabPanelView::iconHeight);
}

void TabPanelCell::setItem(std::shared_ptr<const TabPanelItem> item)
{
    m_item = std::move(item);
    updateIcon();
}

// A click on the icon already selected unchecks its checkable button; the panel's click handler
// then ends here with true, which checks it again. Calling this before an item is set is fine, as
// updateIcon() then returns early.
void TabPanelCell::setSelected(bool selected)
{
    m_selected = selected;
    m_imageButton->setChecked(selected);
    updateIcon();
}

void TabPanelCell::updateIcon()
{
    if (!m_item)
        return;
    m_imageButton->setIcon(m_selected ? tinted(m_item->selectedIcon.isNull() ? m_item->icon : m_item->selectedIcon,
                                               palette().color(QPalette::Highlight))
                                      : m_item->icon);
}

TabPanelView::TabPanelView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_tabView = outlet<QTabWidget>(QStringLiteral("tabView"));
    m_scrollView = outlet<QScrollArea>(QStringLiteral("scrollView"));
    m_collectionView = outlet<QWidget>(QStringLiteral("collectionView"));
    m_toolButtonsView = outlet<QWidget>(QStringLiteral("toolButtonsView"));
    m_tabView->tabBar()->hide();
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(true);
    m_iconLayout = new QHBoxLayout(m_collectionView);
    m_iconLayout->setSpacing(iconSpacing);
    m_iconLayout->addStretch(1);
    m_scrollView->viewport()->installEventFilter(this);
    setEnableScroll(false);
    layoutIcons();
}

// Three icons use 2 * 10 + 3 * 15 = 65: a width of 200 gives (200 - 65) / 2 = 67, while a width of
// 80 gives 7, which is raised to 15.
int TabPanelView::leadingInset(int width, int count)
{
    const int used = count > 0 ? (count - 1) * iconSpacing + count * iconWidth : 0;
    if (width < used)
        return minimumInset;
    const int centred = (width - used) / 2;
    return centred >= minimumInset ? centred : minimumInset;
}

void TabPanelView::setEnableScroll(bool enable)
{
    m_enableScroll = enable;
    m_scrollView->setVisible(enable);
    m_toolButtonsView->setVisible(!enable);
}

void TabPanelView::applyItems(const QList<std::shared_ptr<const TabPanelItem>> &items)
{
    qDeleteAll(m_cells);
    m_cells.clear();
    while (m_tabView->count() > 0)
        m_tabView->removeTab(0);
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *cell = new TabPanelCell(m_collectionView);
        cell->setItem(items[i]);
        connect(cell->imageButton(), &QToolButton::clicked, this, [this, i] { select(i); });
        // Inserting at i keeps the constructor's stretch last, so spare width gathers behind the
        // icons.
        m_iconLayout->insertWidget(i, cell);
        m_cells.append(cell);
        m_tabView->addTab(items[i]->viewController ? items[i]->viewController.data() : new QWidget, QString());
    }
    layoutIcons();
    // The earlier selection is kept where it still fits: index 4 with two new items becomes 1.
    // With no items the old index stays stored and no signal is sent.
    if (!m_cells.isEmpty())
        setCurrentIndex(std::clamp(m_currentIndex, 0, int(m_cells.size()) - 1));
}

// A sender without the property reads as 0 and so selects the first tab.
void TabPanelView::onItemChange(QObject *sender)
{
    if (sender)
        select(sender->property("tab").toInt());
}

void TabPanelView::select(int index)
{
    setCurrentIndex(index);
}

void TabPanelView::setCurrentIndex(int index)
{
    // `buttons` and the cells may have fewer entries than there are tabs: each is checked.
    if (m_currentIndex >= 0 && m_currentIndex < buttons.size())
        buttons[m_currentIndex]->setChecked(false);
    // An index out of range is still stored and emitted; the page then stays as it was and no cell
    // is highlighted.
    m_currentIndex = index;
    if (index >= 0 && index < m_tabView->count())
        m_tabView->setCurrentIndex(index);
    if (index >= 0 && index < buttons.size())
        buttons[index]->setChecked(true);
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setSelected(i == index);
    emit currentIndexChanged(index);
}

bool TabPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize)
        layoutIcons();
    return QWidget::eventFilter(watched, event);
}

void TabPanelView::layoutIcons()
{
    const int width = m_scrollView->viewport()->width();
    m_iconLayout->setContentsMargins(leadingInset(width, int(m_items.size())), 0, minimumInset, 0);
}

} // namespace varnolt
