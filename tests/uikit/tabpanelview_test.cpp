/*
 * Checks a tab panel that switches a QTabWidget from its own icons or tool buttons while the
 * normal tab bar stays hidden. Items are applied first; a click on an icon, or a call with a
 * button that carries a tab number, then sets the current index, and the visible tab and the
 * highlight follow it. The last test creates widgets by class name through the registry.
 */
#include "screenshots.h"
#include "platform/ui/uifileloader.h"
#include "uikit/codeview.h"
#include "uikit/dropimageview.h"
#include "uikit/imageassets.h"
#include "uikit/nibloadable.h"
#include "uikit/textviews.h"
#include "uikit/tabpanelview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace varnolt {
namespace {

TEST(TabPanelViewTest, LeadingInsetCentresIconsThatFitElseStartsAt15)
{
    // The cases fit 20 pixels per icon and half of what is left over, but at least 15: 300 with 2
    // icons gives (300 - 40) / 2 = 130, while 46 with 1 gives 13 and is raised to 15.
    struct Case {
        int width, count, inset;
    };
    for (const Case c : {Case{300, 2, 130}, Case{100, 10, 15}, Case{300, 0, 150}, Case{40, 1, 15}, Case{45, 1, 15},
                         Case{46, 1, 15}, Case{100, 2, 30}, Case{39, 2, 15}, Case{20, 0, 15}})
        EXPECT_EQ(TabPanelView::leadingInset(c.width, c.count), c.inset) << c.width << " " << c.count;
}

QList<std::shared_ptr<const TabPanelItem>> threeItems()
{
    QList<std::shared_ptr<const TabPanelItem>> items;
    // The first and third items share their images, which gives the equality check in the next
    // test a pair that looks alike but is not the same item.
    for (const char16_t *name : {u"icon-error", u"sidebar.left", u"icon-error"})
        items.append(std::make_shared<TabPanelItem>(imageAsset(name), imageAsset(name),
                                                    new QLabel(u"Tab "_qs + QString::number(items.size() + 1))));
    return items;
}

TEST(TabPanelViewTest, ChoosingAnIconSelectsItsTabAndHighlightsIt)
{
    TabPanelView panel;
    panel.setEnableScroll(true);
    panel.resize(300, 160);
    const auto items = threeItems();
    panel.applyItems(items);
    panel.show();
    QApplication::processEvents();
    EXPECT_TRUE(panel.tabView()->tabBar()->isHidden());
    ASSERT_EQ(panel.cells().size(), 3);
    QTest::mouseClick(panel.cells()[2]->imageButton(), Qt::LeftButton);
    EXPECT_EQ(panel.currentIndex(), 2);
    EXPECT_EQ(panel.tabView()->currentIndex(), 2);
    EXPECT_TRUE(panel.cells()[2]->isSelected());
    EXPECT_FALSE(panel.cells()[0]->isSelected());
    // The icons stand centred in the row.
    const int row = panel.scrollView()->viewport()->width();
    // The position is mapped to the viewport because the inset counts from the edge of the row.
    EXPECT_EQ(panel.cells()[0]->mapTo(panel.scrollView()->viewport(), QPoint()).x(),
              TabPanelView::leadingInset(row, 3));
    test::saveScreenshot(&panel, u"tabpanelview"_qs);

    // Equality goes by identity.
    const TabPanelItem copy = *items[0];
    // A copy keeps the identity of its item.
    EXPECT_TRUE(copy == *items[0]);
    EXPECT_FALSE(*items[0] == *items[2]);
}

TEST(TabPanelViewTest, EnableScrollPicksIconsOrToolButtons)
{
    TabPanelView panel;
    panel.show();
    EXPECT_FALSE(panel.enableScroll());
    EXPECT_TRUE(panel.scrollView()->isHidden());
    EXPECT_FALSE(panel.toolButtonsView()->isHidden());
    panel.setEnableScroll(true);
    EXPECT_FALSE(panel.scrollView()->isHidden());
    EXPECT_TRUE(panel.toolButtonsView()->isHidden());
}

TEST(TabPanelViewTest, IndicesWithoutButtonsAreSkipped)
{
    TabPanelView panel;
    panel.applyItems(threeItems());
    QToolButton only;
    only.setCheckable(true);
    only.setProperty("tab", 0);
    panel.buttons = {&only};
    QToolButton sender;
    // Only index 0 has a button. The others still become the current index, even 7 and -1, which
    // have no tab, and leave that button unchecked.
    for (int index : {2, 0, 7, -1, 1}) {
        sender.setProperty("tab", index);
        panel.onItemChange(&sender);
        EXPECT_EQ(panel.currentIndex(), index);
        EXPECT_EQ(only.isChecked(), index == 0);
    }
    EXPECT_EQ(panel.tabView()->currentIndex(), 1);
}

TEST(TabPanelViewTest, TheNewViewsAreKnownToTheLoader)
{
    for (const char *name : {"CodeView", "AsyncLabel", "DropImageView", "TabPanelCell", "TabPanelView"}) {
        const UiWidgetRegistry::Factory *factory = uiWidgetRegistry().find(QString::fromLatin1(name));
        ASSERT_NE(factory, nullptr) << name;
        // The widget is created without a parent, so the pointer has to own it.
        std::unique_ptr<QWidget> widget((*factory)(nullptr));
        EXPECT_EQ(QString::fromLatin1(widget->metaObject()->className()), u"varnolt::"_qs + QString::fromLatin1(name));
    }
}

} // namespace
} // namespace varnolt
