#pragma once

#include "app/settings/preferencepane.h"
#include "uikit/nibloadable.h"

class QAbstractButton;
class QLabel;

namespace varnolt {

/// The General pane: start at login, which is the XDG autostart entry of the running program.
/// The state is read once, when the pane is made; afterwards the check box shows what the user
/// last chose.
class PreferenceGeneralViewController final : public PreferencePane, public NibLoadable {
    Q_OBJECT

public:
    explicit PreferenceGeneralViewController(QWidget *parent = nullptr);

    QLabel *universalLabel() const { return m_universalLabel; }
    QAbstractButton *launchAtLoginButton() const { return m_launchAtLoginButton; }

    void launchAtLoginAction();

private:
    void applyTexts();

    QLabel *m_universalLabel;
    QAbstractButton *m_launchAtLoginButton;
};

} // namespace varnolt
