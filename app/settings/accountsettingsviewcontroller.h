#pragma once

#include "app/settings/preferencepane.h"
#include "uikit/nibloadable.h"

class QTabWidget;

namespace varnolt {

class UiWidgetRegistry;

/// Adds the widget classes of the settings window's Designer files. Repeating it does no harm.
void registerAppWidgets(UiWidgetRegistry &registry);
void registerAppWidgets();

/// The Account pane: a tab with the chat service's address and key, one with each web
/// translation service's account, and one with the hosted account.
class AccountSettingsViewController final : public PreferencePane, public NibLoadable {
    Q_OBJECT

public:
    explicit AccountSettingsViewController(QWidget *parent = nullptr);

    QTabWidget *tabView() const { return m_tabView; }
    /// Shows the tab "chat", "baidu", "google" or "hosted"; another name changes nothing.
    void selectTab(const QString &tab);

private:
    QTabWidget *m_tabView;
};

} // namespace varnolt
