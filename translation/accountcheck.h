#pragma once

#include "core/storage/keys.h"
#include "platform/net/httptransport.h"
#include "translation/translatelanguages.h"
#include "translation/webservicesettings.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace varnolt {

/// An account of a web translation service as typed, before it is saved.
struct WebServiceAccount {
    TranslateEngine engine = TranslateEngine::baidu;
    /// The keychain items the engine reads (baiduAppId and baiduAppSecret; googleEmail,
    /// googlePrivateKeyId and googlePrivateKey).
    QHash<Keys, QString> items;
    /// Where the requests go; the cloud account's project is its googleProjectId.
    TranslateServiceAddresses addresses;
};

/// Whether an account works: one small request (one word into German) through the engine itself,
/// with the typed account kept apart from the saved one (a cloud token it gets is not kept).
/// `done` gets none when the service translated it, else why not; it runs on the main thread.
/// `transport` none: the process's shared one.
void checkAccount(const WebServiceAccount &account, std::function<void(std::optional<QString> failure)> done,
                  net::HttpTransport *transport = nullptr,
                  std::chrono::milliseconds idleTimeout = std::chrono::milliseconds(30000));

} // namespace varnolt
