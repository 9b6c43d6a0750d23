#pragma once

#include "core/usersettings.h"

namespace varnolt {

/// Settings of the application shell.
class AppSettings {
public:
    AppSettings() = delete;
    /// "supportMailAddress": where feedback mails go; "" hides the Feedback menu item.
    static const UserSetting<QString> &supportMailAddress();
};

} // namespace varnolt
