/*
 * Names the secret items and puts a keychain in front of a SecretStore. A read looks in the
 * in-memory session first and then asks the store on the caller's own thread, while a write or
 * delete is posted to a serial queue, calls the store there, updates the session by the outcome
 * and then runs the completion. A read straight after a set can therefore still give the old
 * value; code that needs the new one waits for the completion. Queued writes share the store
 * pointer and the session with the keychain through one mutex-guarded block.
 */
#include "core/storage/keys.h"

#include "platform/runtime/queue.h"

#include <QDebug>

namespace varnolt {

QString rawValue(Keys key)
{
    // There is no default case, so a compiler that checks enum switches can point out a new key
    // without a text. The texts are part of the stored item names: changing one makes the item
    // saved under the old name unreachable.
    switch (key) {
    case Keys::googleAccessToken:
        return QStringLiteral("googleAccessToken");
    case Keys::googleAccessTokenExpire:
        return QStringLiteral("googleAccessTokenExpire");
    case Keys::appleAccessToken:
        return QStringLiteral("appleAccessToken");
    case Keys::appleAccessTokenExpire:
        return QStringLiteral("appleAccessTokenExpire");
    case Keys::chatAPIKey:
        return QStringLiteral("chatAPIKey");
    case Keys::chatAPIURL:
        return QStringLiteral("chatAPIURL");
    case Keys::googlePrivateKeyId:
        return QStringLiteral("googlePrivateKeyId");
    case Keys::googlePrivateKey:
        return QStringLiteral("googlePrivateKey");
    case Keys::googleEmail:
        return QStringLiteral("googleEmail");
    case Keys::baiduAppId:
        return QStringLiteral("baiduAppId");
    case Keys::baiduAppSecret:
        return QStringLiteral("baiduAppSecret");
    }
    return {};
}

std::optional<Keys> keysFromRawValue(const QString &text)
{
    for (Keys key : allKeys()) {
        if (rawValue(key) == text)
            return key;
    }
    return std::nullopt;
}

const QList<Keys> &allKeys()
{
    // Kept by hand beside the enum: a key missing here still gets its text from rawValue but is
    // never found by keysFromRawValue, which searches this list.
    static const QList<Keys> keys{Keys::googleAccessToken,  Keys::googleAccessTokenExpire, Keys::appleAccessToken,
                                  Keys::appleAccessTokenExpire, Keys::chatAPIKey,          Keys::chatAPIURL,
                                  Keys::googlePrivateKeyId, Keys::googlePrivateKey,        Keys::googleEmail,
                                  Keys::baiduAppId,         Keys::baiduAppSecret};
    return keys;
}

size_t qHash(Keys key, size_t seed) noexcept
{
    return qHash(rawValue(key), seed);
}

// ---- Keychain ----

struct Keychain::Shared {
    mutable std::mutex lock;
    std::shared_ptr<SecretStore> store;
    // Values that could not reach any secret service; kept for this run only.
    QHash<QString, QByteArray> session;
};

Keychain::Keychain(std::shared_ptr<SecretStore> store, QString prefix)
    : m_shared(std::make_shared<Shared>()),
      m_prefix(std::move(prefix)),
      m_writes(makeSerialQueue(QStringLiteral("varnolt.keychain.writes"), QoS::userInitiated))
{
    m_shared->store = std::move(store);
}

QString Keychain::itemName(Keys key) const
{
    return m_prefix + rawValue(key);
}

std::shared_ptr<SecretStore> Keychain::store() const
{
    // Hands out a counted copy, so a store replaced by setStore meanwhile stays alive until the
    // caller's work with it ends, and the lock is not held during a slow store call.
    std::lock_guard guard(m_shared->lock);
    return m_shared->store;
}

void Keychain::setStore(std::shared_ptr<SecretStore> store)
{
    std::lock_guard guard(m_shared->lock);
    m_shared->store = std::move(store);
    m_shared->session.clear();
}

std::optional<QByteArray> Keychain::getData(Keys key) const
{
    const QString name = itemName(key);
    {
        std::lock_guard guard(m_shared->lock);
        // The session wins over the store because it holds a value that the service was not able
        // to take.
        if (const auto it = m_shared->session.constFind(name); it != m_shared->session.cend())
            return *it;
    }
    Result<std::optional<QByteArray>> item = store()->read(name);
    if (!item) {
        // Only the item's name is printed, never a value.
        qWarning().noquote() << QStringLiteral("Keychain item %1 cannot be read: %2").arg(name, item.error()->message());
        return std::nullopt;
    }
    return *item;
}

std::optional<QString> Keychain::get(Keys key) const
{
    std::optional<QByteArray> data = getData(key);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

void Keychain::set(const std::optional<QString> &value, Keys key, KeychainCompletion completion)
{
    setData(value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt, key, std::move(completion));
}

void Keychain::setData(const std::optional<QByteArray> &data, Keys key, KeychainCompletion completion)
{
    // Captures the shared block and the finished name rather than `this`, so a queued write does
    // not depend on the Keychain object still existing.
    m_writes->post([shared = m_shared, name = itemName(key), data, completion = std::move(completion)] {
        std::shared_ptr<SecretStore> store;
        {
            std::lock_guard guard(shared->lock);
            // Picked when the write runs, not when it was queued, so a write still waiting when
            // setStore is called goes to the new store.
            store = shared->store;
        }
        std::expected<void, Error> result = data ? store->write(name, *data) : store->remove(name);
        {
            // A service that refused, or did not answer yet, keeps the previous value; one that
            // could not be used at all leaves the value in memory for this run.
            std::lock_guard guard(shared->lock);
            // Null on success and for an error of another type; such an error, like denied or
            // timedOut, leaves the session as it was.
            const auto *failure = result ? nullptr : errorAs<SecretStoreError>(result.error());
            if (result)
                shared->session.remove(name);
            else if (failure && (failure->kind() == SecretStoreError::Kind::unavailable
                                 || failure->kind() == SecretStoreError::Kind::other)) {
                if (data)
                    shared->session.insert(name, *data);
                else
                    shared->session.remove(name);
            }
        }
        if (!result)
            qWarning().noquote() << QStringLiteral("Keychain item %1 cannot be written: %2").arg(name, result.error()->message());
        // Called after the lock is released, since a completion that reads the keychain would
        // otherwise lock the same mutex twice.
        if (completion)
            completion(result);
    });
}

Keychain &keychain()
{
    // Never deleted, so code that still runs while the program exits finds a live object.
    static Keychain *shared = new Keychain(std::make_shared<KeychainSecretStore>(QStringLiteral("com.quorvane.varnolt")));
    return *shared;
}

void setKeychainValue(const std::optional<QString> &value, Keys key, KeychainCompletion completion)
{
    keychain().set(value, key, std::move(completion));
}

void setKeychainData(const std::optional<QByteArray> &data, Keys key, KeychainCompletion completion)
{
    keychain().setData(data, key, std::move(completion));
}

} // namespace varnolt
