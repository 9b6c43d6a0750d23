/*
 * Ties a toolbar subscription to the widget's visibility: `showEvent` subscribes, `hideEvent`
 * cancels, and the destructor cancels what is left. In between, a notification is unpacked and
 * passed to the virtual `handleToolBarItemAction`, which does nothing unless a subclass overrides
 * it.
 */
#include "editorui/toolbaractionviewcontroller.h"

#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"

#include <QPointer>

namespace varnolt {

const QString &ToolBarActionViewController::toolBarItemActionNotification()
{
    static const QString name = QStringLiteral("Notification.ToolBarItemAction");
    return name;
}

ToolBarActionViewController::ToolBarActionViewController(QWidget *parent) : QWidget(parent) {}

ToolBarActionViewController::~ToolBarActionViewController()
{
    m_toolBarItemActionSubscriber.cancel();
}

void ToolBarActionViewController::subscribeToolBarItemActions()
{
    // A QPointer becomes null when the widget is destroyed, so a notification handled after that
    // is dropped instead of reaching a dead object.
    QPointer<ToolBarActionViewController> self(this);
    m_toolBarItemActionSubscriber = NotificationCenter::defaultCenter().addObserver(
        toolBarItemActionNotification(),
        [self](const Notification &notification) {
            if (!self)
                return;
            // The pointer form of any_cast yields null for an object of another type instead of
            // throwing, so such notifications are ignored.
            const QString *identifier = std::any_cast<QString>(&notification.object);
            if (!identifier)
                return;
            std::optional<QVariantMap> userInfo;
            if (!notification.userInfo.isEmpty())
                userInfo = notification.userInfo;
            self->handleToolBarItemAction(*identifier, userInfo);
        },
        &mainQueue());
}

void ToolBarActionViewController::handleToolBarItemAction(const QString &, const std::optional<QVariantMap> &) {}

void ToolBarActionViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    subscribeToolBarItemActions();
}

void ToolBarActionViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_toolBarItemActionSubscriber.cancel();
}

} // namespace varnolt
