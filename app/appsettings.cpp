#include "app/appsettings.h"

#include <QHostAddress>
#include <QUrl>

#include <map>
#include <memory>
#include <mutex>

namespace varnolt {

namespace {

const UserSetting<QString> &textSetting(const QString &key)
{
    // One accessor per key, made on first use and kept; the keys are few and fixed.
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<UserSetting<QString>>> settings;
    const std::lock_guard guard(lock);
    auto &setting = settings[key];
    if (!setting)
        setting = std::make_unique<UserSetting<QString>>(key, [] { return QString(); });
    return *setting;
}

} // namespace

const UserSetting<QString> &AppSettings::hostedBackendURL()
{
    return textSetting(QStringLiteral("hostedBackendURL"));
}

const UserSetting<QString> &AppSettings::hostedBackendKey()
{
    return textSetting(QStringLiteral("hostedBackendKey"));
}

const UserSetting<bool> &AppSettings::analyticsAllowed()
{
    static const UserSetting<bool> setting(QStringLiteral("analyticsAllowed"), [] { return false; });
    return setting;
}

const UserSetting<QString> &AppSettings::analyticsURL()
{
    return textSetting(QStringLiteral("analyticsURL"));
}

const UserSetting<bool> &AppSettings::crashReportsAllowed()
{
    static const UserSetting<bool> setting(QStringLiteral("crashReportsAllowed"), [] { return false; });
    return setting;
}

const UserSetting<QString> &AppSettings::crashReportURL()
{
    return textSetting(QStringLiteral("crashReportURL"));
}

const UserSetting<QString> &AppSettings::crashReportingSecret()
{
    return textSetting(QStringLiteral("crashReportingSecret"));
}

const UserSetting<QString> &AppSettings::supportMailAddress()
{
    return textSetting(QStringLiteral("supportMailAddress"));
}

bool isSecureServiceURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

const UserSetting<QByteArray> &AppSettings::mainWindowGeometry()
{
    static const UserSetting<QByteArray> setting(QStringLiteral("mainWindowGeometry"), [] { return QByteArray(); });
    return setting;
}

const UserSetting<QString> &AppSettings::mainWindowPaneWidths()
{
    return textSetting(QStringLiteral("mainWindowPaneWidths"));
}

} // namespace varnolt
