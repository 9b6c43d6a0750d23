#pragma once

#include "core/usersettings.h"

#include <QString>

namespace varnolt {

/// The addresses of the web translation services, read at each request.
struct TranslateServiceAddresses {
    QString baidu;            ///< Baidu Translate's base address
    QString google;           ///< the cloud translation service's base address
    QString googleProjectId;  ///< the cloud project the service account belongs to
    QString googleTokenURL;   ///< the OAuth token endpoint, also the token's audience
    QString googleScope;      ///< the OAuth scopes, separated by blanks
    QString proxyHost;        ///< the product's AI proxy
    QString proxyPublicKey;   ///< its RSA public key as PEM text
    QString productWebsite;   ///< sent to the proxy as the referrer

    /// The values of the user's settings.
    static TranslateServiceAddresses fromSettings();
};

/// The settings behind the addresses that are translation's own (the proxy's are the chat
/// client's).
namespace WebServiceSettings {
/// "baiduTranslateURL": "https://fanyi-api.baidu.com".
const UserSetting<QString> &baiduTranslateURL();
/// "googleTranslateURL": "https://translation.googleapis.com".
const UserSetting<QString> &googleTranslateURL();
/// "googleProjectId": "".
const UserSetting<QString> &googleProjectId();
/// "googleTokenURL": "https://oauth2.googleapis.com/token".
const UserSetting<QString> &googleTokenURL();
/// "googleTokenScope": the cloud-translation and cloud-platform scopes, joined by a blank.
const UserSetting<QString> &googleTokenScope();
} // namespace WebServiceSettings

} // namespace varnolt
