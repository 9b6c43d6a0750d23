#pragma once

#include <QString>

#include <mutex>
#include <optional>

namespace varnolt {

/// What translation reads of the user's settings and keychain, at each use.
class TranslateSettings {
public:
    virtual ~TranslateSettings() = default;
    /// "translateEngine": "google", "baidu" or "chatGPT".
    virtual QString translateEngine() const = 0;
    virtual void setTranslateEngine(const QString &engine) = 0;
    /// "translateModel_v3": the chat model name.
    virtual QString translateModel() const = 0;
    /// The keychain item chatAPIKey; none when it is absent.
    virtual std::optional<QString> chatAPIKey() const = 0;
    /// Whether the cloud translation service's account (e-mail, key id, private key) is set.
    virtual bool hasCloudCredentials() const = 0;
    /// Whether Baidu's app id and key are set.
    virtual bool hasBaiduCredentials() const = 0;
};

/// The program's settings and keychain.
class UserTranslateSettings final : public TranslateSettings {
public:
    QString translateEngine() const override;
    void setTranslateEngine(const QString &engine) override;
    QString translateModel() const override;
    std::optional<QString> chatAPIKey() const override;
    bool hasCloudCredentials() const override;
    bool hasBaiduCredentials() const override;
};

/// Settings kept in memory; for tools and tests.
class MemoryTranslateSettings final : public TranslateSettings {
public:
    QString translateEngine() const override { return locked(m_engine); }
    QString translateModel() const override { return locked(m_model); }
    std::optional<QString> chatAPIKey() const override { return locked(m_chatAPIKey); }
    bool hasCloudCredentials() const override { return locked(m_cloud); }
    bool hasBaiduCredentials() const override { return locked(m_baidu); }

    void setTranslateEngine(const QString &engine) override { store(m_engine, engine); }
    void setTranslateModel(const QString &model) { store(m_model, model); }
    void setChatAPIKey(const std::optional<QString> &key) { store(m_chatAPIKey, key); }
    void setCloudCredentials(bool present) { store(m_cloud, present); }
    void setBaiduCredentials(bool present) { store(m_baidu, present); }

private:
    template <typename T>
    T locked(const T &field) const
    {
        std::lock_guard lock(m_mutex);
        return field;
    }
    template <typename T>
    void store(T &field, const T &value)
    {
        std::lock_guard lock(m_mutex);
        field = value;
    }

    mutable std::mutex m_mutex;
    QString m_engine = QStringLiteral("chatGPT");
    QString m_model = QStringLiteral("gpt-4");
    std::optional<QString> m_chatAPIKey;
    bool m_cloud = false;
    bool m_baidu = false;
};

} // namespace varnolt
