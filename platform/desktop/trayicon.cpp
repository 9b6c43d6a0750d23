/*
 * Wraps a QSystemTrayIcon, which starts hidden until `show()`, and turns its activation signal
 * into a call of `onClick`; the other instance methods forward to it.
 */
#include "platform/desktop/trayicon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace varnolt {

TrayIcon::TrayIcon(const QIcon &icon, const QString &toolTip, QObject *parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(icon, this))
{
    m_icon->setToolTip(toolTip);
    // `onClick` is read at each click, so it may be set or replaced after construction; while it
    // is empty a click does nothing.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click arrives as a click first; the middle button is not ours.
        if (reason == QSystemTrayIcon::Trigger && onClick)
            onClick();
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// QSystemTrayIcon does not take ownership of the menu: the caller keeps it alive while it is set
// here.
void TrayIcon::setMenu(QMenu *menu)
{
    m_icon->setContextMenu(menu);
}

void TrayIcon::show()
{
    m_icon->show();
}

bool TrayIcon::isVisible() const
{
    return m_icon->isVisible();
}

QRect TrayIcon::geometry() const
{
    return m_icon->geometry();
}

QString TrayIcon::toolTip() const
{
    return m_icon->toolTip();
}

QIcon TrayIcon::icon() const
{
    return m_icon->icon();
}

} // namespace varnolt
