#pragma once

#include "core/error.h"
#include "platform/net/typedrequest.h"
#include "translation/openairequests.h"
#include "translation/translatetypes.h"
#include "translation/webservicesettings.h"

#include <QStringList>

#include <optional>
#include <variant>

namespace varnolt {

/// One Baidu Translate request: its texts go as one form, one text per line, signed.
struct BaiDuTranslateRequest {
    TranslateScope scope;
    QString from;        ///< Baidu's code of the source language ("auto" when it has none)
    QString to;          ///< Baidu's code of the target language
    QStringList contents;
    QString appid;
    QString appSecret;   ///< only signs; never sent
    QString salt;        ///< ten random digits, new for every request

    /// The request for `lines` of `request`; none when Baidu cannot translate into its target.
    static std::optional<BaiDuTranslateRequest> make(const TranslateRequest &request, QStringList lines,
                                                     QString appid, QString appSecret);
    /// A new salt: a uniformly random number of ten digits.
    static QString newSalt();
    /// The contents joined by line feeds, as the form's "q".
    QString q() const { return contents.join(u'\n'); }
    /// MD5 of appid + q + salt + appSecret, over the text before form encoding.
    QString sign() const;
};

/// One request to the cloud translation service.
struct GoogleTranslateRequest {
    TranslateScope scope;
    QString sourceLanguageCode; ///< as the request has it
    QString targetLanguageCode; ///< as the request has it
    QStringList contents;

    /// None when the cloud service cannot translate into the request's target.
    static std::optional<GoogleTranslateRequest> make(const TranslateRequest &request);
};

/// The HTTP requests of the translation services, one target per remote operation.
namespace TranslateDataService {

struct BaiduTranslate {
    BaiDuTranslateRequest t;
};
struct GoogleTranslate {
    GoogleTranslateRequest t;
};
struct AuthToken {
    QString jwt;
};
/// The product's AI proxy; described in full, sent by nothing.
struct Completions {
    OpenAICompletionRequest completion;
};
struct ChatCompletions {
    OpenAIChatRequest completion;
};

using Target = std::variant<BaiduTranslate, GoogleTranslate, AuthToken, Completions, ChatCompletions>;

QString baseURL(const Target &target, const TranslateServiceAddresses &addresses);
QString path(const Target &target);
/// The headers as sent; the proxy targets' "Authorization" is sealed anew at each call and
/// fails without a usable public key.
Result<net::HttpHeaders> headers(const Target &target, const TranslateServiceAddresses &addresses);
net::StatusValidation validationType(const Target &target);
/// Whether the target declares bearer authorization (the proxy targets).
bool hasBearerAuthorization(const Target &target);
/// Whether the cloud service's interceptor adapts and may retry it: the cloud translation
/// requests, never the token request.
bool isIntercepted(const Target &target);
/// The whole request, or a `RequestError` (requestMapping) when the address or headers cannot
/// be made.
Result<net::RequestTarget> requestTarget(const Target &target, const TranslateServiceAddresses &addresses);

} // namespace TranslateDataService

} // namespace varnolt
