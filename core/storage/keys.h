#pragma once

#include "core/error.h"
#include "core/storage/secretstore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace varnolt {

class Queue;

/// The keychain items; each is stored under the keychain's prefix followed by the case name.
enum class Keys {
    googleAccessToken,       ///< bearer token of the cloud translation service
    googleAccessTokenExpire, ///< its expiry: decimal seconds since 1970
    appleAccessToken,        ///< reserved
    appleAccessTokenExpire,  ///< reserved
    chatAPIKey,              ///< API key of the chat-model service
    chatAPIURL,              ///< host of the chat-model service
    googlePrivateKeyId,      ///< reserved
    googlePrivateKey,        ///< reserved
    googleEmail,             ///< reserved
    baiduAppId,              ///< reserved
    baiduAppSecret,          ///< reserved
};

/// The case name, e.g. "chatAPIKey".
QString rawValue(Keys key);
/// The case whose name is exactly `text` (letter case counts), or none.
std::optional<Keys> keysFromRawValue(const QString &text);
/// Every case in declaration order.
const QList<Keys> &allKeys();
size_t qHash(Keys key, size_t seed = 0) noexcept;

/// The outcome of a keychain write.
using KeychainCompletion = std::function<void(std::expected<void, Error>)>;

/// Keychain items under a fixed name prefix. Reads are synchronous on the caller's thread; writes
/// and deletes are queued and run one at a time in the order given, and each reports its outcome
/// to its completion (on the write queue's thread). A write that the service refuses or does not
/// answer in time keeps the previous value; when the service cannot be used at all, the value is
/// kept in memory for the rest of the run, never in a file, and the failure is still reported so
/// that the user can be told.
class Keychain {
public:
    static QString defaultPrefix() { return QStringLiteral("com.quorvane.varnolt."); }

    explicit Keychain(std::shared_ptr<SecretStore> store, QString prefix = defaultPrefix());
    Keychain(const Keychain &) = delete;
    Keychain &operator=(const Keychain &) = delete;

    /// Prefix + case name.
    QString itemName(Keys key) const;

    /// The item as text (UTF-8); nothing when it is absent or cannot be read.
    std::optional<QString> get(Keys key) const;
    std::optional<QByteArray> getData(Keys key) const;

    /// Stores `value`, or deletes the item when it is absent.
    void set(const std::optional<QString> &value, Keys key, KeychainCompletion completion = {});
    void setData(const std::optional<QByteArray> &data, Keys key, KeychainCompletion completion = {});

    /// Replaces the store (tests; before first use).
    void setStore(std::shared_ptr<SecretStore> store);

private:
    std::shared_ptr<SecretStore> store() const;

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QString m_prefix;
    std::shared_ptr<Queue> m_writes;
};

/// The program's keychain: the user's Secret Service under service "com.quorvane.varnolt",
/// created on first use.
Keychain &keychain();

/// Writes (or, for an absent value, deletes) an item of the program's keychain in the background.
void setKeychainValue(const std::optional<QString> &value, Keys key, KeychainCompletion completion = {});
void setKeychainData(const std::optional<QByteArray> &data, Keys key, KeychainCompletion completion = {});

} // namespace varnolt
