#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <expected>
#include <mutex>
#include <optional>

namespace varnolt {

/// Why a secret could not be read or written.
class SecretStoreError final : public AppError {
public:
    enum class Kind {
        unavailable, ///< no secret service is reachable
        denied,      ///< the service or the user refused
        timedOut,    ///< the service did not answer in time (a locked keyring waiting on a prompt)
        other,
    };
    SecretStoreError(Kind kind, QString description) : m_kind(kind), m_description(std::move(description)) {}
    Kind kind() const { return m_kind; }
    QString message() const override { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};

/// Where secrets are kept, by item name. Calls are synchronous and safe from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    /// The item's bytes; nothing when there is no such item.
    virtual Result<std::optional<QByteArray>> read(const QString &name) = 0;
    /// Stores the bytes, replacing an item of that name.
    virtual std::expected<void, Error> write(const QString &name, const QByteArray &data) = 0;
    /// Deletes the item; an item that does not exist is no failure.
    virtual std::expected<void, Error> remove(const QString &name) = 0;
};

/// Secrets held in memory only, for tests.
class MemorySecretStore final : public SecretStore {
public:
    Result<std::optional<QByteArray>> read(const QString &name) override;
    std::expected<void, Error> write(const QString &name, const QByteArray &data) override;
    std::expected<void, Error> remove(const QString &name) override;
    /// Every stored item name.
    QStringList names() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_items;
};

/// The user's keychain through the freedesktop Secret Service (QtKeychain), under one service
/// name. There is no clear-text fallback. All keychain jobs of the process run on one thread of
/// their own; a call waits for its job at most `timeoutMs`, so a keyring that waits on an unlock
/// prompt fails the call instead of hanging it.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, int timeoutMs = 20000);
    Result<std::optional<QByteArray>> read(const QString &name) override;
    std::expected<void, Error> write(const QString &name, const QByteArray &data) override;
    std::expected<void, Error> remove(const QString &name) override;

private:
    QString m_service;
    int m_timeoutMs;
};

} // namespace varnolt
