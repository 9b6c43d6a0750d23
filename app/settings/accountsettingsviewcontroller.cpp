/*
 * Builds the account preference pane from its nib and gives its tabs their titles. The custom
 * views are registered first, then the nib is loaded, and only then can the tab view be looked up.
 */
#include "app/settings/accountsettingsviewcontroller.h"

#include "app/account/settingbuildinapiview.h"
#include "app/settings/settingopenapikeyview.h"
#include "app/settings/settingwebserviceview.h"
#include "platform/ui/uifileloader.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"

#include <QTabWidget>

namespace varnolt {

void registerAppWidgets(UiWidgetRegistry &registry)
{
    registry.add<SettingOpenAPIKeyView>();
    registry.add<SettingBaiduView>();
    registry.add<SettingGoogleView>();
    registry.add<SettingBuildInAPIView>();
}

void registerAppWidgets()
{
    registerAppWidgets(uiWidgetRegistry());
}

AccountSettingsViewController::AccountSettingsViewController(QWidget *parent)
    : PreferencePane(QStringLiteral("account"), UIText::text(u"account"), templateIcon(imageAsset(u"person.circle")), parent),
      NibLoadable(this)
{
    // Must come before loadFromNib(), which needs the registered classes to create the pane's
    // views. It runs again for each pane built.
    registerAppWidgets();
    loadFromNib();
    m_tabView = outlet<QTabWidget>(QStringLiteral("tabView"));
    const std::pair<const char16_t *, const char16_t *> titles[] = {{u"chatTab", u"account_tab_chat"},
                                                                     {u"baiduTab", u"account_tab_baidu"},
                                                                     {u"googleTab", u"account_tab_google"},
                                                                     {u"hostedTab", u"account_tab_hosted"}};
    // Tabs are found by object name rather than position, so their order in the nib can change
    // without mixing up titles.
    for (const auto &[tab, title] : titles)
        m_tabView->setTabText(m_tabView->indexOf(outlet<QWidget>(QString::fromUtf16(tab))), UIText::text(title));
}

void AccountSettingsViewController::selectTab(const QString &tab)
{
    // Takes the name without its ending: "baidu" finds "baiduTab". findChild also searches deeper
    // widgets, so indexOf confirms a real page; an unknown name leaves the current tab.
    if (QWidget *page = findChild<QWidget *>(tab + QStringLiteral("Tab")); page && m_tabView->indexOf(page) >= 0)
        m_tabView->setCurrentWidget(page);
}

} // namespace varnolt
