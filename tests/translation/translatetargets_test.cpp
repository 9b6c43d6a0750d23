/*
 * Sends each kind of translation request to a local HTTP server and compares what arrives with
 * what the service expects. A target is first turned into a network request from a set of service
 * addresses, then sent by a real client, and the server's record of it is checked for path,
 * headers and body. A second test reads the proxy headers directly and opens their token with the
 * matching key. It also confirms that unusable addresses lead to an error result.
 */
#include "platform/net/typedrequest.h"
#include "support/fakehttpserver.h"
#include "support/handover.h"
#include "support/rsatestkey.h"
#include "translation/translatetargets.h"
#include "webtestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;
namespace TDS = varnolt::TranslateDataService;

namespace {

// Turns the callback style of the client into a blocking call. The handover is shared with the
// callback, so it stays valid even if the answer comes after this function has given up, and the
// client lives until the wait is over. A wait that ends without a result is returned as a default
// failure.
net::RequestResult sendAndWait(const net::RequestTarget &target)
{
    auto done = std::make_shared<Handover<net::RequestResult>>();
    net::RequestClient client(net::sharedHttpTransport());
    client.request(target, [done](net::RequestResult result) { done->put(std::move(result)); });
    return done->wait().value_or(std::unexpected(net::RequestFailure{}));
}

// A map makes the comparison independent of field order, but a repeated name would keep only its
// last value. Where order matters, compare the decoded list itself.
QMap<QString, QString> formOf(const QByteArray &body)
{
    QMap<QString, QString> out;
    for (const auto &[name, value] : net::decodeForm(body))
        out.insert(name, value);
    return out;
}

} // namespace

// Every target as the server receives it: address, method, headers and body.
TEST(TranslateDataService, TargetsAsTheServerSeesThem)
{
    FakeHttpServer server;
    const RsaTestKey proxyKey;
    // Each service address points at the same server, so the path alone shows which one a target
    // used.
    TranslateServiceAddresses addresses;
    addresses.baidu = server.url().toString();
    addresses.google = server.url().toString();
    addresses.googleProjectId = u"shop-42"_s;
    addresses.googleTokenURL = server.url(u"/oauth/token"_s).toString();
    addresses.proxyHost = server.url(u"/proxy"_s).toString();
    addresses.proxyPublicKey = proxyKey.publicPem();
    addresses.productWebsite = u"https://varnolt.example"_s;

    // The plus sign, the spaces and the ampersand all have a meaning in form bodies. If they were
    // not encoded, the second text would come back changed or split into another field.
    const TranslateRequest request = textRequest(u"en"_s, u"fr"_s, {u"Hello"_s, u"a+b & c"_s});
    // The request is kept in a variable because the expected form takes its salt and signature
    // from the same object that is sent.
    const BaiDuTranslateRequest baidu =
        *BaiDuTranslateRequest::make(request, {u"Hello"_s, u"a+b & c"_s}, u"20240000000000001"_s, u"secret"_s);
    OpenAIChatRequest chat;
    chat.messages = {{u"user"_s, u"Hi"_s}};
    chat.model = u"gpt-4"_s;
    OpenAICompletionRequest completion;
    completion.prompt = u"Hi"_s;
    completion.model = u"davinci"_s;

    // One row per target, with what the server should see. The proxy column stands for three
    // headers at once: authorization, title and referer.
    const struct {
        const char *name;
        TDS::Target target;
        QString path;
        QByteArray contentType;
        net::StatusValidation validation;
        bool proxy;
        std::function<void(const QByteArray &body)> checkBody;
    } rows[] = {
        {"baiduTranslate", TDS::BaiduTranslate{baidu}, u"/api/trans/vip/translate"_s, "application/x-www-form-urlencoded",
         net::StatusValidation::any, false,
         [&](const QByteArray &body) {
             // The texts travel as one field joined by a line break, and the language fr becomes
             // fra here, while the Google row keeps fr.
             EXPECT_EQ(formOf(body), (QMap<QString, QString>{{u"q"_s, u"Hello\na+b & c"_s},
                                                             {u"from"_s, u"en"_s},
                                                             {u"to"_s, u"fra"_s},
                                                             {u"appid"_s, u"20240000000000001"_s},
                                                             {u"salt"_s, baidu.salt},
                                                             {u"sign"_s, baidu.sign()}}));
         }},
        {"googleTranslate", TDS::GoogleTranslate{*GoogleTranslateRequest::make(request)},
         u"/v3/projects/shop-42:translateText"_s, "application/json;charset=utf-8", net::StatusValidation::successCodes,
         false,
         [](const QByteArray &body) {
             EXPECT_EQ(QJsonDocument::fromJson(body).object(),
                       (QJsonObject{{u"sourceLanguageCode"_s, u"en"_s},
                                    {u"targetLanguageCode"_s, u"fr"_s},
                                    {u"contents"_s, QJsonArray{u"Hello"_s, u"a+b & c"_s}},
                                    {u"mimeType"_s, u"text/plain"_s}}));
         }},
        {"authToken", TDS::AuthToken{u"a.b.c"_s}, u"/oauth/token"_s, "application/x-www-form-urlencoded",
         net::StatusValidation::successCodes, false,
         [](const QByteArray &body) {
             // Compared as a list, so the order of the two fields is checked as well.
             EXPECT_EQ(net::decodeForm(body), (net::FormFields{{u"grant_type"_s, u"urn:ietf:params:oauth:grant-type:jwt-bearer"_s},
                                                               {u"assertion"_s, u"a.b.c"_s}}));
         }},
        {"completions", TDS::Completions{completion}, u"/proxy/v1/completions"_s, "application/json;charset=utf-8",
         net::StatusValidation::any, true,
         [&](const QByteArray &body) { EXPECT_EQ(QJsonDocument::fromJson(body).object(), completion.parameters()); }},
        {"chatCompletions", TDS::ChatCompletions{chat}, u"/proxy/v1/chat/completions"_s, "application/json;charset=utf-8",
         net::StatusValidation::any, true,
         [&](const QByteArray &body) { EXPECT_EQ(QJsonDocument::fromJson(body).object(), chat.parameters()); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A 500 tells the two validation modes apart: the request reaches the server either way,
        // but only a target that accepts any status gets the answer as a result.
        server.route("POST", row.path, FakeHttpScript::json(500, "{}"));
        const Result<net::RequestTarget> target = TDS::requestTarget(row.target, addresses);
        ASSERT_TRUE(target.has_value()) << target.error()->message().toStdString();
        EXPECT_EQ(target->validation, row.validation);
        // Only the Google target is marked as intercepted; the token request must not be, although
        // it belongs to the same service.
        EXPECT_EQ(target->intercepted, std::holds_alternative<TDS::GoogleTranslate>(row.target));
        // The server keeps its requests across rows, so the count is taken before sending. Exactly
        // one more afterwards means that the 500 was not retried.
        const int before = server.requests().size();
        const net::RequestResult result = sendAndWait(*target);
        // A 500 is an answer only where every status is accepted.
        EXPECT_EQ(result.has_value(), row.validation == net::StatusValidation::any);
        ASSERT_EQ(server.requests().size(), before + 1);
        const FakeHttpRequest seen = server.requests().last();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.path, row.path);
        EXPECT_EQ(seen.header("Content-type"), row.contentType);
        // The names are compared exactly as sent, so another capitalization of the header fails
        // here.
        EXPECT_TRUE(std::any_of(seen.headers.begin(), seen.headers.end(), [](const auto &h) { return h.first == "Content-type"; }))
            << "spelled with a lower-case t";
        EXPECT_EQ(seen.header("Authorization").has_value(), row.proxy);
        // For targets outside the proxy the header has to be absent, not merely empty, which is
        // why the expected value is an empty optional.
        EXPECT_EQ(seen.header("X-Title"), row.proxy ? std::optional<QByteArray>("Varnolt") : std::nullopt);
        EXPECT_EQ(seen.header("HTTP-Referer"), row.proxy ? std::optional<QByteArray>("https://varnolt.example") : std::nullopt);
        row.checkBody(seen.body);
    }
}

// The proxy's token is sealed anew each time, and opens to the authorization record.
TEST(TranslateDataService, ProxyTokensAreFreshAndOpenToTheRecord)
{
    const RsaTestKey key;
    TranslateServiceAddresses addresses;
    addresses.proxyHost = u"https://proxy.example"_s;
    addresses.proxyPublicKey = key.publicPem();
    QList<QByteArray> tokens;
    for (int i = 0; i < 2; ++i) {
        // Both rounds use identical input, so any difference between the tokens comes from the
        // sealing itself.
        const auto headers = TDS::headers(TDS::ChatCompletions{}, addresses);
        ASSERT_TRUE(headers.has_value());
        for (const auto &[name, value] : *headers) {
            if (name == "Authorization") {
                EXPECT_TRUE(value.startsWith("Bearer "));
                // Drops the seven characters of "Bearer " and keeps the bare token.
                tokens.append(value.mid(7));
            }
        }
    }
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_NE(tokens[0], tokens[1]);
    for (const QByteArray &token : tokens) {
        // Opening works only if the token was sealed with the public half of this key, so it
        // proves that the configured key was used.
        const std::optional<QByteArray> opened = key.open(QString::fromLatin1(token));
        ASSERT_TRUE(opened.has_value());
        const QJsonObject record = QJsonDocument::fromJson(*opened).object();
        QStringList names = record.keys();
        names.sort();
        // The whole list of names is compared, so an added field fails the test just as a missing
        // one does.
        EXPECT_EQ(names, (QStringList{u"created"_s, u"server"_s, u"source"_s, u"version"_s}));
        EXPECT_EQ(record[u"source"_s].toString(), u"Varnolt"_s);
        EXPECT_EQ(record[u"server"_s].toString(), u"default"_s);
        EXPECT_EQ(record[u"version"_s].toInt(), 2);
        // Only a lower bound is checked, which lets the value differ from run to run.
        EXPECT_GT(record[u"created"_s].toDouble(), 1.7e9);
    }

    // Without a usable key nothing can be sent; the program does not stop.
    addresses.proxyPublicKey.clear();
    // The proxy host is still set, so the missing key is the only reason for this failure. The
    // line after it covers addresses that were never filled in.
    EXPECT_FALSE(TDS::requestTarget(TDS::Completions{}, addresses).has_value());
    EXPECT_FALSE(TDS::requestTarget(TDS::AuthToken{u"x"_s}, TranslateServiceAddresses{}).has_value());
}
