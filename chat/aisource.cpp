/*
 * Turns a choice of chat service and its settings into request addresses, and for the proxy into a
 * sealed authorization token. sourceAddress dispatches on the kind held by the variant: Azure goes
 * to azureAddress, the other two take a checked base from baseURL and put the endpoint path under
 * it. buildInAIToken serializes a BuildInAIAuth record as JSON and encrypts it with the public
 * key. Bad settings come back as error results, while an unknown source name in the constructor
 * ends the program.
 */
#include "chat/aisource.h"

#include "chat/chatmodels.h"
#include "core/usersettings.h"
#include "platform/crypto/crypto.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

namespace varnolt::chat {

using namespace Qt::StringLiterals;

// These texts are both written to JSON and matched by buildInServer, so changing one makes values
// stored earlier unreadable. A number outside the enum gives an empty string.
QString rawValue(BuildInServer server)
{
    switch (server) {
    case BuildInServer::default_:
        return u"default"_s;
    case BuildInServer::azure_us:
        return u"azure_us"_s;
    case BuildInServer::azure_ja:
        return u"azure_ja"_s;
    }
    return {};
}

QString title(BuildInServer server)
{
    switch (server) {
    case BuildInServer::default_:
        return u"Default"_s;
    case BuildInServer::azure_us:
        return u"Microsoft-US"_s;
    case BuildInServer::azure_ja:
        return u"Microsoft-Ja"_s;
    }
    return {};
}

// A new server must be added to this list as well as to the switches, or buildInServer will not
// find its text.
const QList<BuildInServer> &allBuildInServers()
{
    static const QList<BuildInServer> all{BuildInServer::default_, BuildInServer::azure_us, BuildInServer::azure_ja};
    return all;
}

std::optional<BuildInServer> buildInServer(const QString &text)
{
    for (BuildInServer server : allBuildInServers()) {
        // The comparison is exact and case-sensitive: "azure_us" matches, "Azure_US" does not.
        if (rawValue(server) == text)
            return server;
    }
    return std::nullopt;
}

BuildInServer JsonCoding<BuildInServer>::read(const JsonIn &in)
{
    const auto server = buildInServer(JsonCoding<QString>::read(in));
    // fail must not return, because the next statement dereferences the optional.
    if (!server)
        in.fail(u"not a proxy server"_s);
    return *server;
}

// The proxy host is copied from the settings at this moment, so a later change of the setting does
// not reach an existing source. The proxy's key and website stay absent, which leaves them to be
// looked up when a request is made.
AISource::AISource(const QString &name)
{
    if (name == u"openai"_s)
        emplace<ChatClientConfiguration>(ChatClientConfiguration{QString(), std::nullopt, QString(), 60});
    else if (name == u"azure"_s)
        emplace<AzureOpenAIConfiguration>(AzureOpenAIConfiguration{QString(), QString(), QString(), QString(), 60, QString()});
    else if (name == u"buildIn"_s)
        emplace<BuildInAIConfiguration>(BuildInAIConfiguration{UserSettings::buildInAIHost().value(), 120,
                                                               BuildInServer::default_, std::nullopt, std::nullopt});
    else
        qFatal("不应该调用");
}

double AISource::timeoutInterval() const
{
    // The generic lambda compiles because all three configurations have a field of this name; a
    // further alternative would need one too.
    return std::visit([](const auto &configuration) { return configuration.timeoutInterval; },
                      static_cast<const variant &>(*this));
}

namespace {

Error hostError(const QString &host, const QString &why)
{
    return makeError<ChatClientError>(ChatClientError::invalidHost(u"\"%1\" is not a usable host: %2"_s.arg(host, why)));
}

Error unusable(const QString &why)
{
    return makeError<ChatClientError>(ChatClientError::unusableSource(why));
}

// `path` (already percent-encoded) under the prefix of `base`.
QUrl underBase(QUrl base, const QString &encodedPath)
{
    // Both halves are already percent-encoded and are joined as they stand. StrictMode reads "%20"
    // as an escaped space, whereas DecodedMode would take the percent sign literally and escape it
    // again.
    base.setPath(base.path(QUrl::FullyEncoded) + encodedPath, QUrl::StrictMode);
    return base;
}

QString encodedPath(const QString &path)
{
    // The slash is exempt so that it still separates segments, while "?" becomes "%3F" and cannot
    // start a query.
    return QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

Result<QUrl> azureAddress(const AzureOpenAIConfiguration &azure, const QString &path)
{
    QUrl base;
    if (azure.endpoint.isEmpty()) {
        // Joined raw, a "/" or "?" in the name would move the request elsewhere.
        static const QRegularExpression label(u"^[A-Za-z0-9-]+$"_s);
        if (!label.match(azure.resourceName).hasMatch())
            return std::unexpected(hostError(azure.resourceName, u"an Azure resource name holds only letters, digits and hyphens"_s));
        base.setScheme(u"https"_s);
        base.setHost(azure.resourceName + u".openai.azure.com"_s);
    } else {
        // The fallback can be empty because this branch runs only with a non-empty endpoint.
        auto endpoint = baseURL(azure.endpoint, QString());
        if (!endpoint)
            return std::unexpected(endpoint.error());
        base = *endpoint;
    }
    if (azure.deployName.isEmpty())
        return std::unexpected(unusable(u"The Azure OpenAI deployment name is empty."_s));
    if (azure.apiVersion.isEmpty())
        return std::unexpected(unusable(u"The Azure OpenAI API version is empty."_s));
    // Only the model paths keep their "/v1" on Azure.
    const QString operationPath = path.startsWith(u"/v1/models"_s) ? path : path.mid(3);
    // The deployment name is encoded without exempting the slash, so it stays one segment. For the
    // deployment "my gpt" and the path "/v1/chat/completions", mid(3) leaves "/chat/completions"
    // and the result is "/openai/deployments/my%20gpt/chat/completions".
    QUrl url = underBase(base, u"/openai/deployments/"_s + QString::fromUtf8(QUrl::toPercentEncoding(azure.deployName))
                                   + encodedPath(operationPath));
    // Encoding the version turns "&" into "%26", so it cannot add a second query item.
    url.setQuery(u"api-version="_s + QString::fromUtf8(QUrl::toPercentEncoding(azure.apiVersion)), QUrl::StrictMode);
    return url;
}

} // namespace

Result<QUrl> baseURL(const QString &host, const QString &fallback)
{
    if (host.isEmpty()) {
        if (fallback.isEmpty())
            return std::unexpected(hostError(host, u"no host is set"_s));
        // The fallback is returned without the checks below, so callers must pass a complete URL.
        return QUrl(fallback);
    }
    // QUrl would read "localhost:8080" as scheme "localhost": a text without "://" is a host.
    const QString text = host.contains(u"://"_s) ? host : u"https://"_s + host;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(hostError(host, url.errorString()));
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https"_s && scheme != u"http"_s)
        return std::unexpected(hostError(host, u"only http and https are supported"_s));
    if (url.host().isEmpty())
        return std::unexpected(hostError(host, u"it names no host"_s));
    // The search for "@" also catches an empty user part, which userInfo() would not show. It
    // refuses an "@" in the path as well.
    if (!url.userInfo().isEmpty() || text.contains(QLatin1Char('@')))
        return std::unexpected(hostError(host, u"user names and passwords belong in the key, not the host"_s));
    if (url.hasQuery() || url.hasFragment())
        return std::unexpected(hostError(host, u"a query or fragment is not allowed"_s));
    QString path = url.path(QUrl::FullyEncoded);
    // Slashes go first, or "/proxy/v1/" would not be seen to end in "/v1". That path becomes
    // "/proxy", and an endpoint path can then be appended without a double slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Documentation gives base URLs ending in "/v1"; the endpoint paths bring their own.
    if (path.endsWith(u"/v1"_s))
        path.chop(3);
    // The result is put together from the checked parts alone. A URL without a port reports -1,
    // and setting -1 leaves the port unset.
    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    base.setPort(url.port());
    base.setPath(path, QUrl::TolerantMode);
    return base;
}

Result<QUrl> sourceAddress(const AISource &source, const QString &path)
{
    return std::visit(
        [&]<typename C>(const C &configuration) -> Result<QUrl> {
            if constexpr (std::is_same_v<C, AzureOpenAIConfiguration>) {
                return azureAddress(configuration, path);
            } else {
                const bool proxy = std::is_same_v<C, BuildInAIConfiguration>;
                // Tested before baseURL so that the message can name the setting. The empty
                // fallback below also keeps proxy requests from going to the public service.
                if (proxy && configuration.host.isEmpty())
                    return std::unexpected(
                        unusable(u"The AI proxy host is not set (setting \"buildInAIHost\"); nothing was sent."_s));
                auto base = baseURL(configuration.host, proxy ? QString() : u"https://api.openai.com"_s);
                if (!base)
                    return std::unexpected(base.error());
                return underBase(*base, encodedPath(path));
            }
        },
        static_cast<const AISource::variant &>(source));
}

BuildInAIAuth::BuildInAIAuth(BuildInServer server)
    : created(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0), server(server)
{
}

void BuildInAIAuth::toJson(JsonOut &out) const
{
    out.put("source"_L1, source);
    out.put("created"_L1, created);
    out.put("server"_L1, server);
    out.put("version"_L1, version);
}

Result<QString> buildInAIToken(BuildInServer server, const QString &publicKey)
{
    if (publicKey.trimmed().isEmpty())
        return std::unexpected(unusable(u"The AI proxy's public key is not set (setting \"buildInAIPublicKey\"); nothing was sent."_s));
    // Encoding runs inside catchCoding, so a coding failure comes back as an error result like the
    // other failures here.
    const auto record = detail::catchCoding([&] {
        JsonOut out;
        BuildInAIAuth(server).toJson(out);
        return encodeValue(out.object());
    });
    if (!record)
        return std::unexpected(record.error());
    // Whatever made the sealing fail, the caller gets the one message below, which points to the
    // key setting.
    auto sealed = crypto::rsaEncrypt(QString::fromUtf8(*record), publicKey);
    if (!sealed)
        return std::unexpected(unusable(
            u"The AI proxy token could not be made: the setting \"buildInAIPublicKey\" holds no 2048-bit RSA public key; nothing was sent."_s));
    return std::move(*sealed);
}

} // namespace varnolt::chat
