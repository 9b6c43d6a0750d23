/*
 * Defines the translation services' settings with their defaults, and gathers them with the shared
 * proxy and website settings into one set of addresses. Each accessor returns the same setting
 * object on every call, and fromSettings() reads the current values through them.
 */
#include "translation/webservicesettings.h"

namespace varnolt {

namespace WebServiceSettings {

const UserSetting<QString> &baiduTranslateURL()
{
    // A function-local static is built on the first call, safely even if several threads arrive
    // together, so the returned reference can be kept and used later.
    static const UserSetting<QString> setting(QStringLiteral("baiduTranslateURL"),
                                              [] { return QStringLiteral("https://fanyi-api.baidu.com"); });
    return setting;
}

const UserSetting<QString> &googleTranslateURL()
{
    static const UserSetting<QString> setting(QStringLiteral("googleTranslateURL"),
                                              [] { return QStringLiteral("https://translation.googleapis.com"); });
    return setting;
}

const UserSetting<QString> &googleProjectId()
{
    static const UserSetting<QString> setting(QStringLiteral("googleProjectId"), [] { return QString(); });
    return setting;
}

const UserSetting<QString> &googleTokenURL()
{
    static const UserSetting<QString> setting(QStringLiteral("googleTokenURL"),
                                              [] { return QStringLiteral("https://oauth2.googleapis.com/token"); });
    return setting;
}

const UserSetting<QString> &googleTokenScope()
{
    // OAuth separates scopes with blanks.
    static const UserSetting<QString> setting(QStringLiteral("googleTokenScope"), [] {
        // The two literals join into one string, and the blank at the end of the first is the
        // separator. Without it the two scopes would run together into one.
        return QStringLiteral("https://www.googleapis.com/auth/cloud-translation "
                              "https://www.googleapis.com/auth/cloud-platform");
    });
    return setting;
}

} // namespace WebServiceSettings

TranslateServiceAddresses TranslateServiceAddresses::fromSettings()
{
    // The result holds the values as they were at this call, so a later change to a setting shows
    // up only in the next one. A new field in the struct needs its own line here, or it stays
    // empty.
    TranslateServiceAddresses addresses;
    addresses.baidu = WebServiceSettings::baiduTranslateURL().value();
    addresses.google = WebServiceSettings::googleTranslateURL().value();
    addresses.googleProjectId = WebServiceSettings::googleProjectId().value();
    addresses.googleTokenURL = WebServiceSettings::googleTokenURL().value();
    addresses.googleScope = WebServiceSettings::googleTokenScope().value();
    addresses.proxyHost = UserSettings::buildInAIHost().value();
    addresses.proxyPublicKey = UserSettings::buildInAIPublicKey().value();
    addresses.productWebsite = UserSettings::productWebsite().value();
    return addresses;
}

} // namespace varnolt
