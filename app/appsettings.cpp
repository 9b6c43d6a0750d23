#include "app/appsettings.h"

namespace varnolt {

const UserSetting<QString> &AppSettings::supportMailAddress()
{
    static const UserSetting<QString> setting(QStringLiteral("supportMailAddress"), [] { return QString(); });
    return setting;
}

} // namespace varnolt
