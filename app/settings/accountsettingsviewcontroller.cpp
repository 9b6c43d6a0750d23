#include "app/settings/accountsettingsviewcontroller.h"

#include "app/account/settingbuildinapiview.h"
#include "app/settings/settingopenapikeyview.h"
#include "platform/ui/uifileloader.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"

#include <QTabWidget>

namespace varnolt {

void registerAppWidgets(UiWidgetRegistry &registry)
{
    registry.add<SettingOpenAPIKeyView>();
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
    registerAppWidgets();
    loadFromNib();
    m_tabView = outlet<QTabWidget>(QStringLiteral("tabView"));
    m_tabView->setTabText(0, UIText::text(u"account_tab_chat"));
    m_tabView->setTabText(1, UIText::text(u"account_tab_hosted"));
}

} // namespace varnolt
