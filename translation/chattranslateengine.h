#pragma once

#include "chat/chatclient.h"
#include "translation/translationengine.h"

#include <QMutex>

#include <functional>
#include <memory>

namespace varnolt {

/// The default engine: each batch is one streamed chat with an OpenAI-compatible service, its
/// client made from the keychain item chatAPIKey and the host setting "chatAPIURL".
class ChatTranslateEngine final : public TranslationEngine {
public:
    struct Dependencies {
        std::shared_ptr<TranslateSettings> settings;
        /// The host setting, read each time the client is rebuilt; none: the public service.
        std::function<QString()> chatHost;
        /// None: the process's shared transport.
        net::HttpTransport *transport = nullptr;
        /// Seconds a stream may go without data.
        double idleTimeout = 60;
    };

    explicit ChatTranslateEngine(Dependencies dependencies);

    TranslateEngine kind() const override { return TranslateEngine::chatGPT; }
    void translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done) override;
    /// Later batches use a client made from the new key and host; running ones keep theirs.
    void accountSettingsChanged() override;

    /// The client the next batch starts with: made from the key and host stored now, so a
    /// change takes effect with the next batch, announced or not.
    std::shared_ptr<chat::ChatClient> client() const;

    /// The system message: the fixed instructions, then "<source> to <target>:" in English names.
    static QString prompt(const QString &fromEnglishName, const QString &toEnglishName);
    /// The user message: the compact JSON array of {"scene", "content"} in content order.
    static QString userMessage(const QList<TranslateContent> &contents);
    /// The answer's translations, or none when it is not a JSON array of strings. A single
    /// Markdown code fence around the whole answer is removed first.
    static std::optional<QStringList> parseAnswer(const QString &answer);

private:
    struct Account {
        QString token;
        QString host;
        friend bool operator==(const Account &, const Account &) = default;
    };
    Account account() const;
    std::shared_ptr<chat::ChatClient> makeClient(const Account &account) const;

    Dependencies m_deps;
    mutable QMutex m_mutex;
    mutable std::shared_ptr<chat::ChatClient> m_client;
    mutable Account m_clientAccount; ///< what m_client was made from
};

/// The program's engines: the chat engine for `chatGPT`, Baidu for `baidu`,
/// the cloud service for `google`.
TranslationEngineFactory programTranslationEngines(std::shared_ptr<TranslateSettings> settings,
                                                   std::function<QString()> chatHost);

} // namespace varnolt
