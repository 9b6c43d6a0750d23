#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace varnolt {

/// The user's settings store (organisation "com.quorvane.varnolt"). Every reader and writer of
/// the program's settings goes through a store made here, so that all of them share one file.
std::unique_ptr<QSettings> makeUserDefaults();

/// One typed setting: a read gives the stored value, or the default while none is stored; a
/// write stores the value at once. Safe from any thread; nothing is cached.
template <typename T>
class UserSetting {
public:
    /// `makeDefault` runs once, at the first read that needs the default.
    UserSetting(QString key, std::function<T()> makeDefault) : m_key(std::move(key)), m_makeDefault(std::move(makeDefault)) {}

    QString key() const { return m_key; }

    T value() const
    {
        const std::unique_ptr<QSettings> settings = makeUserDefaults();
        const QVariant stored = settings->value(m_key);
        if (!stored.isValid())
            return defaultValue();
        return stored.value<T>();
    }

    void set(const T &value) const
    {
        const std::unique_ptr<QSettings> settings = makeUserDefaults();
        settings->setValue(m_key, QVariant::fromValue(value));
        settings->sync();
    }

    T defaultValue() const
    {
        std::call_once(m_defaultOnce, [this] { m_default = m_makeDefault(); });
        return *m_default;
    }

private:
    QString m_key;
    std::function<T()> m_makeDefault;
    mutable std::once_flag m_defaultOnce;
    mutable std::optional<T> m_default;
};

/// The program's settings, each a shared accessor named after its key and created on first
/// use.
class UserSettings {
public:
    UserSettings() = delete;

    /// "localizeSourceLang": the code translations start from; defaults to the user's first
    /// preferred language (see `defaultSourceLanguage`), worked out once per run.
    static const UserSetting<QString> &localizeSourceLang();
    /// "moduleKey": the module field last used in the key-adding panel; "".
    static const UserSetting<QString> &moduleKey();
    /// "autoJoin": the join check box of the key-adding views; true.
    static const UserSetting<bool> &autoJoin();
    /// "localizeLastSelectedId": the digest of the last selected file group; "".
    static const UserSetting<QString> &localizeLastSelectedId();
    /// "translateEngine": "google", "baidu" or "chatGPT"; "chatGPT".
    static const UserSetting<QString> &translateEngine();
    /// "translateModel_v3": the chat model name; "gpt-4".
    static const UserSetting<QString> &translateModel_v3();
    /// "buildInServer": "default", "azure_us" or "azure_ja"; "default".
    static const UserSetting<QString> &buildInServer();
    /// "buildInAIHost": the AI proxy's base URL (a host, or an http or https URL with a port); "".
    static const UserSetting<QString> &buildInAIHost();
    /// "buildInAIPublicKey": the AI proxy's RSA public key as PEM text; "".
    static const UserSetting<QString> &buildInAIPublicKey();
    /// "productWebsite": the product's web address, sent to the AI proxy as the referrer; "".
    static const UserSetting<QString> &productWebsite();
};

/// The source language a fresh user starts with: the first preferred language when it is a known
/// language code; otherwise its shorter forms down to the language part ("de-XY" gives "de");
/// "en-US" when none is known or the list is empty.
QString defaultSourceLanguage(const QStringList &preferredLanguages);

} // namespace varnolt
