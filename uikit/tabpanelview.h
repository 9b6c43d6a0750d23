#pragma once

#include "uikit/nibloadable.h"

#include <QIcon>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace varnolt {

/// One tab of a panel: its icons and its content. Equal by `uuid`.
class TabPanelItem {
public:
    TabPanelItem(QIcon icon, QIcon selectedIcon, QWidget *viewController)
        : uuid(QUuid::createUuid()), icon(std::move(icon)), selectedIcon(std::move(selectedIcon)),
          viewController(viewController)
    {
    }

    const QUuid uuid;
    const QIcon icon;
    const QIcon selectedIcon;
    const QPointer<QWidget> viewController;

    friend bool operator==(const TabPanelItem &a, const TabPanelItem &b) { return a.uuid == b.uuid; }
};

/// The icon of one tab, from its Designer file.
class TabPanelCell : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit TabPanelCell(QWidget *parent = nullptr);

    std::shared_ptr<const TabPanelItem> item() const { return m_item; }
    void setItem(std::shared_ptr<const TabPanelItem> item);
    bool isSelected() const { return m_selected; }
    /// On: the selected icon, tinted in the accent colour.
    void setSelected(bool selected);
    QToolButton *imageButton() const { return m_imageButton; }

private:
    void updateIcon();

    QToolButton *m_imageButton;
    std::shared_ptr<const TabPanelItem> m_item;
    bool m_selected = false;
};

/// A row of small icons, scrolling sideways, paired with a tab widget whose own tab bar is
/// hidden: choosing an icon selects the tab of the same index and highlights the icon.
class TabPanelView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    static constexpr int iconWidth = 15;
    static constexpr int iconHeight = 27;
    static constexpr int iconSpacing = 10;
    static constexpr int minimumInset = 15;

    explicit TabPanelView(QWidget *parent = nullptr);

    /// The icons' leading inset in a row `width` wide: centred when `count` icons fit, else 15.
    static int leadingInset(int width, int count);

    bool canTabChange = true; // not read by the panel

    bool enableScroll() const { return m_enableScroll; }
    /// Shows the scrolling icons (true) or the tool buttons (false).
    void setEnableScroll(bool enable);

    int currentIndex() const { return m_currentIndex; }
    /// Selects the tab and highlights its icon and its button, where they exist.
    void setCurrentIndex(int index);

    QList<std::shared_ptr<const TabPanelItem>> items() const { return m_items; }
    /// Shows one icon per item and adds each item's content as a tab.
    void applyItems(const QList<std::shared_ptr<const TabPanelItem>> &items);

    /// One button per tab, indexed like the tabs; its `tab` property names its index.
    QList<QAbstractButton *> buttons;
    /// The action of a tool button: selects the tab whose index is the sender's "tab" property.
    void onItemChange(QObject *sender);

    QTabWidget *tabView() const { return m_tabView; }
    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *toolButtonsView() const { return m_toolButtonsView; }
    QList<TabPanelCell *> cells() const { return m_cells; }

signals:
    void currentIndexChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void select(int index);
    void layoutIcons();

    QTabWidget *m_tabView;
    QScrollArea *m_scrollView;
    QWidget *m_collectionView;
    QHBoxLayout *m_iconLayout;
    QWidget *m_toolButtonsView;
    bool m_enableScroll = false;
    int m_currentIndex = 0;
    QList<std::shared_ptr<const TabPanelItem>> m_items;
    QList<TabPanelCell *> m_cells;
};

} // namespace varnolt
