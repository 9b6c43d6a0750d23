#pragma once

#include "platform/runtime/cancellable.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace varnolt {

/// A view that receives the main window's toolbar actions ("Notification.ToolBarItemAction",
/// object: the item identifier) while it is visible, through `handleToolBarItemAction`.
class ToolBarActionViewController : public QWidget {
    Q_OBJECT

public:
    static const QString &toolBarItemActionNotification(); ///< "Notification.ToolBarItemAction"

    explicit ToolBarActionViewController(QWidget *parent = nullptr);
    ~ToolBarActionViewController() override;

    /// Observes the toolbar actions; replaces an earlier subscription.
    virtual void subscribeToolBarItemActions();
    /// One toolbar action; nothing here.
    virtual void handleToolBarItemAction(const QString &identifier, const std::optional<QVariantMap> &userInfo);

    bool isReceivingToolBarActions() const { return m_toolBarItemActionSubscriber.isActive(); }

protected:
    /// viewWillAppear: subscribes.
    void showEvent(QShowEvent *event) override;
    /// viewWillDisappear: unsubscribes.
    void hideEvent(QHideEvent *event) override;

private:
    Cancellable m_toolBarItemActionSubscriber;
};

} // namespace varnolt
