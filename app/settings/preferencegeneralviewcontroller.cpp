/*
 * Runs the General pane, which holds the switch for starting at login. The constructor builds the
 * form, takes its outlets and sets the box from the present login state before it connects the
 * click. A click then goes through launchAtLoginAction, which writes the new state and, if that
 * fails, puts the box back and shows the error in a toast.
 */
#include "app/settings/preferencegeneralviewcontroller.h"

#include "platform/desktop/desktopentry.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"
#include "uikit/toast/toast.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>

namespace varnolt {

PreferenceGeneralViewController::PreferenceGeneralViewController(QWidget *parent)
    : PreferencePane(QStringLiteral("general"), UIText::text(u"general"), templateIcon(imageAsset(u"gearshape")), parent),
      NibLoadable(this)
{
    loadFromNib();
    m_universalLabel = outlet<QLabel>(QStringLiteral("universalLabel"));
    m_launchAtLoginButton = outlet<QAbstractButton>(QStringLiteral("launchAtLoginButton"));
    m_launchAtLoginButton->setChecked(startsAtLogin());
    // clicked comes from a press, not from setChecked, so setting the box in code never writes the
    // login entry.
    connect(m_launchAtLoginButton, &QAbstractButton::clicked, this, [this] { launchAtLoginAction(); });
    applyTexts();
}

void PreferenceGeneralViewController::applyTexts()
{
    m_launchAtLoginButton->setText(UIText::text(u"launch_at_login"));
    m_universalLabel->setText(UIText::text(u"universal") + u':');
}

void PreferenceGeneralViewController::launchAtLoginAction()
{
    const bool on = m_launchAtLoginButton->isChecked();
    const auto changed = setStartsAtLogin(on, QCoreApplication::applicationFilePath());
    if (changed)
        return;
    // The box shows what is really set up.
    const QSignalBlocker blocker(m_launchAtLoginButton);
    m_launchAtLoginButton->setChecked(startsAtLogin());
    Toast::shared().show(ToastKind::error, this, UIText::text(u"launch_at_login_failed"), changed.error());
}

} // namespace varnolt
