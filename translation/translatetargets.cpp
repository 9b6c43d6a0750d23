/*
 * Turns translation requests into HTTP requests for the translation services. For Baidu and the
 * cloud service, `make` checks the target language and builds the service's own request, or
 * returns none. Wrapped in a `Target`, a request goes to `requestTarget`, which joins address and
 * path, checks the URL, gets the headers and then fills in the rest. Each part depends on the
 * alternative the `Target` holds. Nothing is sent here.
 */
#include "translation/translatetargets.h"

#include "chat/aisource.h"
#include "core/errors.h"
#include "platform/crypto/crypto.h"
#include "translation/translatelanguages.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>

namespace varnolt {

std::optional<BaiDuTranslateRequest> BaiDuTranslateRequest::make(const TranslateRequest &request, QStringList lines,
                                                                  QString appid, QString appSecret)
{
    // The target has no fallback: an unknown code, or a language whose Baidu code is "none", ends
    // here without a request. An unknown or unsupported source still gives one, with "auto".
    const std::optional<Language> target = Language::fromCode(request.to);
    if (!target || baiduCode(*target) == u"none")
        return std::nullopt;
    // The source goes through Baidu's codes too ("ja" is "jp" there); one Baidu has no code
    // for is left to Baidu's own detection.
    const std::optional<Language> source = Language::fromCode(request.from);
    const QString from = source && baiduCode(*source) != u"none" ? baiduCode(*source) : QStringLiteral("auto");
    return BaiDuTranslateRequest{request.scope, from,          baiduCode(*target), std::move(lines),
                                 std::move(appid), std::move(appSecret), newSalt()};
}

QString BaiDuTranslateRequest::newSalt()
{
    // The upper bound is exclusive, so the salt runs from 1000000000 to 9999999999 and has ten
    // digits without padding. Both bounds are 64-bit because the upper one does not fit in 32
    // bits.
    return QString::number(QRandomGenerator::system()->bounded(Q_INT64_C(1000000000), Q_INT64_C(10000000000)));
}

QString BaiDuTranslateRequest::sign() const
{
    // For appid "A", lines "x" and "y", salt "1234567890" and secret "S", the digest is taken over
    // "Ax", a line feed, then "y1234567890S". The service computes the same, so the order of the
    // parts must not change.
    return crypto::md5Hex(appid + q() + salt + appSecret);
}

std::optional<GoogleTranslateRequest> GoogleTranslateRequest::make(const TranslateRequest &request)
{
    const std::optional<Language> target = Language::fromCode(request.to);
    // `googleCode` only decides whether the target can be served; the request carries both
    // language codes unchanged, and the source is not checked.
    if (!target || googleCode(*target) == u"none")
        return std::nullopt;
    GoogleTranslateRequest out{request.scope, request.from, request.to, {}};
    // Keeps the order of the contents, so translations can be matched to them by position; the
    // scene is left out.
    for (const TranslateContent &content : request.contents)
        out.contents.append(content.content);
    return out;
}

namespace TranslateDataService {

namespace {

// Merges several lambdas into one visitor, so `std::visit` picks the one for the alternative held.
// A `Target` alternative without a matching lambda fails to compile, unlike in the functions below
// that test with `holds_alternative`.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

const QByteArray kContentType = "Content-type"; // spelled as the services have always been sent it

} // namespace

QString baseURL(const Target &target, const TranslateServiceAddresses &addresses)
{
    return std::visit(Overloaded{
                          [&](const BaiduTranslate &) { return addresses.baidu + QStringLiteral("/api/trans/vip/translate"); },
                          [&](const GoogleTranslate &) {
                              // With project id "demo" this ends in
                              // "/v3/projects/demo:translateText". The whole path is already part
                              // of the base here, so `path` adds nothing for this target.
                              return addresses.google + QStringLiteral("/v3/projects/") + addresses.googleProjectId
                                  + QStringLiteral(":translateText");
                          },
                          [&](const AuthToken &) { return addresses.googleTokenURL; },
                          [&](const Completions &) { return addresses.proxyHost; },
                          [&](const ChatCompletions &) { return addresses.proxyHost; },
                      },
                      target);
}

QString path(const Target &target)
{
    if (std::holds_alternative<Completions>(target))
        return QStringLiteral("/v1/completions");
    if (std::holds_alternative<ChatCompletions>(target))
        return QStringLiteral("/v1/chat/completions");
    return {};
}

Result<net::HttpHeaders> headers(const Target &target, const TranslateServiceAddresses &addresses)
{
    if (std::holds_alternative<GoogleTranslate>(target))
        return net::HttpHeaders{{kContentType, "application/json;charset=utf-8"}};
    if (std::holds_alternative<BaiduTranslate>(target) || std::holds_alternative<AuthToken>(target))
        return net::HttpHeaders{{kContentType, "application/x-www-form-urlencoded"}};
    // The proxy's token holds the moment it was made, so it is sealed anew each time.
    const Result<QString> token = chat::buildInAIToken(chat::BuildInServer::default_, addresses.proxyPublicKey);
    if (!token)
        return std::unexpected(token.error());
    return net::HttpHeaders{{kContentType, "application/json;charset=utf-8"},
                            {"HTTP-Referer", addresses.productWebsite.toUtf8()},
                            {"X-Title", "Varnolt"},
                            {"Authorization", "Bearer " + token->toUtf8()}};
}

net::StatusValidation validationType(const Target &target)
{
    if (std::holds_alternative<GoogleTranslate>(target) || std::holds_alternative<AuthToken>(target))
        return net::StatusValidation::successCodes;
    return net::StatusValidation::any;
}

bool hasBearerAuthorization(const Target &target)
{
    return std::holds_alternative<Completions>(target) || std::holds_alternative<ChatCompletions>(target);
}

bool isIntercepted(const Target &target)
{
    return std::holds_alternative<GoogleTranslate>(target);
}

namespace {

std::variant<std::monostate, QJsonObject, net::FormFields> task(const Target &target)
{
    using Body = std::variant<std::monostate, QJsonObject, net::FormFields>;
    // Each lambda names `Body` as its return type because `std::visit` needs the same type from
    // all of them.
    return std::visit(Overloaded{
                          [](const BaiduTranslate &baidu) -> Body {
                              const BaiDuTranslateRequest &t = baidu.t;
                              // `sign` covers the same joined contents, appid and salt that the
                              // form carries, so a change to one of them must reach both.
                              // `appSecret` goes into the signature only.
                              return net::FormFields{{QStringLiteral("q"), t.q()},           {QStringLiteral("from"), t.from},
                                                     {QStringLiteral("to"), t.to},           {QStringLiteral("appid"), t.appid},
                                                     {QStringLiteral("salt"), t.salt},       {QStringLiteral("sign"), t.sign()}};
                          },
                          [](const GoogleTranslate &google) -> Body {
                              const GoogleTranslateRequest &t = google.t;
                              return QJsonObject{{QStringLiteral("sourceLanguageCode"), t.sourceLanguageCode},
                                                 {QStringLiteral("targetLanguageCode"), t.targetLanguageCode},
                                                 {QStringLiteral("contents"), QJsonArray::fromStringList(t.contents)},
                                                 {QStringLiteral("mimeType"), QStringLiteral("text/plain")}};
                          },
                          [](const AuthToken &token) -> Body {
                              return net::FormFields{
                                  {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:jwt-bearer")},
                                  {QStringLiteral("assertion"), token.jwt}};
                          },
                          [](const Completions &completions) -> Body { return completions.completion.parameters(); },
                          [](const ChatCompletions &chat) -> Body { return chat.completion.parameters(); },
                      },
                      target);
}

} // namespace

Result<net::RequestTarget> requestTarget(const Target &target, const TranslateServiceAddresses &addresses)
{
    const QString address = baseURL(target, addresses) + path(target);
    const QUrl url(address, QUrl::StrictMode);
    // Parsing alone is not enough: with an empty proxy host the chat address is just
    // "/v1/chat/completions", which parses as a relative URL but has no host, and is refused here.
    // The test comes before the headers, so no token is sealed for an unusable address.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::unexpected(makeError<RequestError>(
            RequestError::Case::requestMapping,
            makeError<PlatformError>(URLErrorCode::unsupportedURL,
                                     QStringLiteral("The address \"%1\" is not a valid URL.").arg(address))));
    Result<net::HttpHeaders> fields = headers(target, addresses);
    if (!fields)
        return std::unexpected(makeError<RequestError>(RequestError::Case::requestMapping, fields.error()));
    net::RequestTarget out;
    out.url = url;
    out.method = "POST";
    out.headers = std::move(*fields);
    out.body = task(target);
    out.validation = validationType(target);
    out.intercepted = isIntercepted(target);
    return out;
}

} // namespace TranslateDataService

} // namespace varnolt
