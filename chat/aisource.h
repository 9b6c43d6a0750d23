#pragma once

#include "chat/jsoncoding.h"
#include "core/error.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace varnolt::chat {

/// The account settings of an OpenAI-compatible service.
struct ChatClientConfiguration {
    QString token;                                 ///< sent as a bearer token, also when empty
    std::optional<QString> organizationIdentifier; ///< sent as "OpenAI-Organization" when present
    /// Empty: the public service. A host or host:port means https; an http or https URL may
    /// carry a port and a path prefix.
    QString host;
    double timeoutInterval = 60; ///< seconds a request may go without data
};

/// One model deployment of an Azure OpenAI resource.
struct AzureOpenAIConfiguration {
    QString apiKey;       ///< sent as "api-key"
    QString resourceName; ///< the first label of the service's host name
    QString deployName;   ///< a path segment of every address
    QString apiVersion;   ///< the "api-version" query value
    double timeoutInterval = 60;
    /// Empty: "https://" + resource name + ".openai.azure.com". Otherwise a base URL (a host, or
    /// an http or https URL with a port and path prefix) in its place, for gateways and tests.
    QString endpoint;
};

/// The server behind the product's AI proxy.
enum class BuildInServer { default_, azure_us, azure_ja };

QString rawValue(BuildInServer server);
/// Display text only; never parsed.
QString title(BuildInServer server);
/// The case whose raw value is exactly `text`.
std::optional<BuildInServer> buildInServer(const QString &text);
const QList<BuildInServer> &allBuildInServers();

/// The product's AI proxy.
struct BuildInAIConfiguration {
    QString host; ///< a host, or an http or https URL with a port; empty sends nothing
    double timeoutInterval = 120;
    BuildInServer server = BuildInServer::default_;
    /// The proxy's public key as PEM text; absent: the "buildInAIPublicKey" setting at each request.
    std::optional<QString> publicKey;
    /// Sent as "HTTP-Referer" unless empty; absent: the "productWebsite" setting at each request.
    std::optional<QString> website;
};

/// Which kind of service a request goes to, with its settings.
class AISource : public std::variant<ChatClientConfiguration, AzureOpenAIConfiguration, BuildInAIConfiguration> {
public:
    using variant::variant;
    /// The default source of "openai", "azure" or "buildIn" (exactly); any other name is a
    /// programming error and stops the program.
    explicit AISource(const QString &name);

    double timeoutInterval() const;
};

/// The base URL a D11 host setting names (`fallback` for an empty one), or why it cannot form one.
Result<QUrl> baseURL(const QString &host, const QString &fallback);
/// The address of the endpoint `path` ("/v1/chat/completions") for `source`; Azure drops the
/// "/v1" of all but the model paths and goes under its deployment.
Result<QUrl> sourceAddress(const AISource &source, const QString &path);

/// The authorization record sealed into every proxy request's bearer token.
struct BuildInAIAuth {
    QString source = QStringLiteral("Varnolt");
    double created = 0; ///< seconds since 1970 with their fraction
    BuildInServer server = BuildInServer::default_;
    qint64 version = 2;

    /// A record made now.
    explicit BuildInAIAuth(BuildInServer server = BuildInServer::default_);

    void toJson(JsonOut &out) const;
};

/// A new proxy token for `server`: the record of this moment, sealed under `publicKey`. An
/// empty key or one that cannot seal gives an error that names the setting.
Result<QString> buildInAIToken(BuildInServer server, const QString &publicKey);

template <>
struct JsonCoding<BuildInServer> {
    static BuildInServer read(const JsonIn &in);
    static QJsonValue write(BuildInServer server, const QString &) { return rawValue(server); }
};

} // namespace varnolt::chat
