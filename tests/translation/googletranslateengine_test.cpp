/*
 * Runs the Google translation engine against a local fake HTTP server that plays both the
 * translate address and the token address. The fixture fills an in-memory keychain with an account
 * and a test key, and engine() builds an engine that reads this keychain, the server's addresses
 * and a clock fixed by the test. A run sends the stored token; when the service answers 401, the
 * engine signs a JWT, trades it for a new token, stores that and sends the request again. The
 * server records every request it gets, so the tests judge the engine by the number, order and
 * content of requests as well as by its results.
 */
#include "core/storage/keys.h"
#include "platform/net/typedrequest.h"
#include "support/fakehttpserver.h"
#include "support/rsatestkey.h"
#include "translation/googletranslateengine.h"
#include "translationtestsupport.h"
#include "webtestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

using namespace varnolt;
using namespace varnolt::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The project id in this path has to match the googleProjectId that engine() passes, or requests
// miss the route.
const QString kService = QStringLiteral("/v3/projects/shop-42:translateText");
const QString kEmail = QStringLiteral("translator@shop-42.iam.gserviceaccount.com");
const QString kKeyId = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kScope = QStringLiteral("https://www.googleapis.com/auth/cloud-translation https://www.googleapis.com/auth/cloud-platform");
// A quarter of a second has an exact binary form, so sums such as kNow + 3500 can be compared with
// == and printed without rounding noise.
constexpr double kNow = 1700000000.25;

// Each text comes back with a tilde in front, "Hello" as "~Hello", so a test can tell a
// translation from its source and see that the order was kept.
FakeHttpScript translated(const QJsonArray &contents)
{
    QJsonArray translations;
    for (const QJsonValue &content : contents)
        translations.append(QJsonObject{{QStringLiteral("translatedText"), u'~' + content.toString()},
                                        {QStringLiteral("detectedLanguageCode"), QStringLiteral("en")}});
    return FakeHttpScript::json(200, QJsonDocument(QJsonObject{{QStringLiteral("translations"), translations},
                                                               {QStringLiteral("model"), QStringLiteral("nmt")}})
                                         .toJson(QJsonDocument::Compact));
}

// The key parameter lets a test deliver the token under another member name, such as id_token.
FakeHttpScript tokenAnswer(const char *key = "access_token", const QString &token = QStringLiteral("tok-1"))
{
    return FakeHttpScript::json(200, QJsonDocument(QJsonObject{{QString::fromLatin1(key), token},
                                                               {QStringLiteral("expires_in"), 3599},
                                                               {QStringLiteral("token_type"), QStringLiteral("Bearer")}})
                                         .toJson(QJsonDocument::Compact));
}

QJsonObject jsonPart(const QByteArray &part)
{
    // JWT parts use the URL alphabet and carry no padding, which fromBase64 accepts. Text that is
    // no JSON object gives an empty object, so a comparison fails instead of crashing.
    return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).object();
}

class GoogleEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account is stored but no access token, so a test that doesn't call storeToken()
        // starts with a renewal.
        storeNow(m_keychain, kEmail, Keys::googleEmail);
        storeNow(m_keychain, kKeyId, Keys::googlePrivateKeyId);
        storeNow(m_keychain, m_key.privatePem(), Keys::googlePrivateKey);
        m_server.route("POST", QStringLiteral("/token"), tokenAnswer());
        acceptToken(QStringLiteral("tok-1"));
    }

    /// The service translates for `token` and answers 401 to any other.
    void acceptToken(const QString &token)
    {
        // The responder runs for each request and holds its own copy of the token. Routing the
        // same method and path again replaces the earlier answer, which the tests use to change
        // the service halfway through.
        m_server.route("POST", kService, FakeHttpServer::Responder([token](const FakeHttpRequest &request) {
                           if (request.header("Authorization") != "Bearer " + token.toUtf8())
                               return FakeHttpScript::json(401, R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})");
                           return translated(QJsonDocument::fromJson(request.body)[u"contents"].toArray());
                       }));
    }

    // Each call builds a new engine, so a token passes from one run to the next through the
    // keychain alone. The dependencies point into the fixture, and the engine must not outlive it.
    std::shared_ptr<GoogleTranslateEngine> engine(std::chrono::milliseconds idle = 5000ms)
    {
        GoogleTranslateEngine::Dependencies deps;
        deps.keychain = &m_keychain;
        deps.addresses = [this] {
            TranslateServiceAddresses addresses;
            addresses.google = m_server.url().toString();
            addresses.googleProjectId = QStringLiteral("shop-42");
            addresses.googleTokenURL = m_server.url(QStringLiteral("/token")).toString();
            addresses.googleScope = kScope;
            return addresses;
        };
        // The clock is read anew on each call, and the atomic allows that from a thread other than
        // the test's.
        deps.now = [this] { return m_now.load(); };
        deps.idleTimeout = idle;
        return std::make_shared<GoogleTranslateEngine>(std::move(deps));
    }

    QList<FakeHttpRequest> requestsTo(const QString &path) const
    {
        QList<FakeHttpRequest> out;
        for (const FakeHttpRequest &request : m_server.requests()) {
            if (request.path == path)
                out.append(request);
        }
        return out;
    }
    // A missing header is listed as "(none)", which keeps it apart from "Bearer " with an empty
    // token.
    QByteArrayList authorizations() const
    {
        QByteArrayList out;
        for (const FakeHttpRequest &request : requestsTo(kService))
            out.append(request.header("Authorization").value_or("(none)"));
        return out;
    }

    void storeToken(const QString &token, const QString &expiry)
    {
        storeNow(m_keychain, token, Keys::googleAccessToken);
        storeNow(m_keychain, expiry, Keys::googleAccessTokenExpire);
    }

    /// `failed`, as a bare BookError or under the service's message.
    static bool isFailed(const Result<TranslateResponse> &result)
    {
        if (bookErrorCase(result) == BookError::Case::failed)
            return true;
        // A success has no error to look into, so both pointers stay null and the answer is false.
        const auto *translate = result ? nullptr : errorAs<TranslateError>(result.error());
        const auto *raw = translate ? errorAs<BookError>(translate->rawError) : nullptr;
        return raw && raw->kind() == BookError::Case::failed;
    }

    // The private half goes into the keychain in SetUp(), and the same key later checks the
    // signature the engine made.
    RsaTestKey m_key;
    FakeHttpServer m_server;
    Keychain m_keychain{std::make_shared<MemorySecretStore>()};
    std::atomic<double> m_now{kNow};
};

} // namespace

// A fresh home: "Bearer " alone, a 401, one token request, the retry with the new token.
TEST_F(GoogleEngineTest, AFreshHomeObtainsTheTokenAndSendsAgain)
{
    const auto result = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hello"_s, u"World"_s})).wait();
    ASSERT_TRUE(result.has_value()) << result.error()->message().toStdString();
    EXPECT_EQ(result->translations, (QStringList{u"~Hello"_s, u"~World"_s}));
    // With nothing stored the header is still sent, with an empty token, and the 401 to it is what
    // starts the renewal.
    EXPECT_EQ(authorizations(), (QByteArrayList{"Bearer ", "Bearer tok-1"}));

    const QList<FakeHttpRequest> service = requestsTo(kService);
    EXPECT_EQ(service[0].header("Content-type"), QByteArray("application/json;charset=utf-8"));
    // This is the body of the second attempt, so it also shows that the retry repeats the whole
    // request.
    EXPECT_EQ(QJsonDocument::fromJson(service[1].body).object(),
              (QJsonObject{{u"sourceLanguageCode"_s, u"en"_s},
                           {u"targetLanguageCode"_s, u"fr"_s},
                           {u"contents"_s, QJsonArray{u"Hello"_s, u"World"_s}},
                           {u"mimeType"_s, u"text/plain"_s}}));

    const QList<FakeHttpRequest> tokens = requestsTo(u"/token"_s);
    ASSERT_EQ(tokens.size(), 1);
    // The token request must not carry the bearer header that the translate requests get.
    EXPECT_FALSE(tokens[0].header("Authorization").has_value());
    EXPECT_EQ(tokens[0].header("Content-type"), QByteArray("application/x-www-form-urlencoded"));
    const net::FormFields form = net::decodeForm(tokens[0].body);
    ASSERT_EQ(form.size(), 2);
    EXPECT_EQ(form[0], std::pair(u"grant_type"_s, u"urn:ietf:params:oauth:grant-type:jwt-bearer"_s));
    EXPECT_EQ(form[1].first, u"assertion"_s);

    const QByteArray jwt = form[1].second.toLatin1();
    EXPECT_FALSE(jwt.contains('=')) << "base64url without padding";
    const QByteArrayList parts = jwt.split('.');
    ASSERT_EQ(parts.size(), 3);
    // RS256 signs the two encoded parts joined by a dot, so the check takes them as sent, before
    // any decoding.
    EXPECT_TRUE(m_key.verifyRS256(parts[0] + '.' + parts[1], QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding)));
    EXPECT_EQ(jsonPart(parts[0]), (QJsonObject{{u"typ"_s, u"JWT"_s}, {u"alg"_s, u"RS256"_s}, {u"kid"_s, kKeyId}}));
    // The expiry is the issue time plus 3500 seconds: 1700000000.25 gives 1700003500.25. The
    // audience is the token address itself.
    EXPECT_EQ(jsonPart(parts[1]), (QJsonObject{{u"iat"_s, kNow},
                                               {u"exp"_s, kNow + 3500},
                                               {u"iss"_s, kEmail},
                                               {u"sub"_s, kEmail},
                                               {u"aud"_s, m_server.url(u"/token"_s).toString()},
                                               {u"scope"_s, kScope}}));

    EXPECT_EQ(m_keychain.get(Keys::googleAccessToken), u"tok-1"_s);
    // The stored expiry is that of the signed JWT, 3500 seconds ahead, and not the 3599 the token
    // answer names.
    EXPECT_EQ(m_keychain.get(Keys::googleAccessTokenExpire), u"1700003500.25"_s);
    // The text must read back as the same double, so it needs all 17 digits here; a rounded 0.3
    // would be another number.
    EXPECT_EQ(GoogleRequestInterceptor::expiryText(0.1 + 0.2), u"0.30000000000000004"_s);
}

TEST_F(GoogleEngineTest, TheStoredTokenIsRenewedOnlyWhenItCannotServe)
{
    // The service accepts only tok-1, so the two rows with a stale token can succeed only through
    // one token request each. The last row must get by without one.
    const struct {
        const char *name;
        QString token;
        QString expiry;
        int tokenRequests;
    } rows[] = {
        {"expiry equal to now", u"stale"_s, GoogleRequestInterceptor::expiryText(kNow), 1},
        {"expiry not a number", u"stale"_s, u"abc"_s, 1},
        {"valid token", u"tok-1"_s, GoogleRequestInterceptor::expiryText(kNow + 100), 0},
    };
    // The server keeps its record across the rows, so the expected count is a running total: 1, 2
    // and 2 again.
    int expectedTokens = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        storeToken(row.token, row.expiry);
        const auto result = EngineRun(engine(), textRequest(u"en"_s, u"de"_s, {u"Hi"_s})).wait();
        ASSERT_TRUE(result.has_value()) << result.error()->message().toStdString();
        expectedTokens += row.tokenRequests;
        EXPECT_EQ(requestsTo(u"/token"_s).size(), expectedTokens);
    }
}

TEST_F(GoogleEngineTest, BatchesRefusedTogetherShareOneRenewal)
{
    // The token answer is held up for 300 ms, so that the second run's 401 can arrive while the
    // first run's renewal is still under way.
    FakeHttpScript slowToken = tokenAnswer();
    slowToken.splitAt = {5};
    slowToken.pauseMs = 300;
    m_server.route("POST", u"/token"_s, slowToken);
    // Both runs must use the same engine, since separate engines would have no renewal to share.
    const auto shared = engine();
    EngineRun first(shared, textRequest(u"en"_s, u"fr"_s, {u"One"_s}));
    EngineRun second(shared, textRequest(u"en"_s, u"fr"_s, {u"Two"_s}));
    ASSERT_TRUE(first.wait().has_value());
    ASSERT_TRUE(second.wait().has_value());
    EXPECT_EQ(requestsTo(u"/token"_s).size(), 1);
    // Four requests reach the service: two refused with the empty token, then one retry for each
    // run with the shared token.
    EXPECT_EQ(authorizations().count("Bearer tok-1"), 2);
    EXPECT_EQ(authorizations().count("Bearer "), 2);
}

TEST_F(GoogleEngineTest, WhatIsNeverRetried)
{
    // 401 again after the renewal: failed, and no third attempt.
    acceptToken(u"something else"_s);
    // The token address still hands out tok-1 while the service now wants another token, so the
    // renewed one is refused as well.
    EXPECT_TRUE(isFailed(EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait()));
    EXPECT_EQ(requestsTo(kService).size(), 2);
    EXPECT_EQ(requestsTo(u"/token"_s).size(), 1);

    for (const int status : {403, 500}) {
        SCOPED_TRACE(status);
        m_server.route("POST", kService, FakeHttpScript::json(status, R"({"error":{"message":"Billing is off."}})"));
        // This counts requests to both addresses, so a token request after a 403 or 500 would show
        // up just as a second attempt would.
        const int before = m_server.requests().size();
        const auto result = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait();
        EXPECT_TRUE(isFailed(result));
        // The message inside the error body becomes the text of the failure.
        EXPECT_EQ(translateErrorCode(result), TranslateErrorCode::fail(u"Billing is off."_s));
        EXPECT_EQ(m_server.requests().size(), before + 1);
    }
}

TEST_F(GoogleEngineTest, TokenAnswers)
{
    // The row with status 400 carries a usable access_token, so nothing but the status can make it
    // fail.
    const struct {
        const char *name;
        FakeHttpScript answer;
        bool works;
    } rows[] = {
        {"id_token only", tokenAnswer("id_token", u"tok-1"_s), true},
        {"neither", FakeHttpScript::json(200, R"({"token_type":"Bearer"})"), false},
        {"status 400", FakeHttpScript::json(400, R"({"error":"invalid_grant","access_token":"tok-1"})"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A token left by an earlier row would be used without asking the token address, so it is
        // removed first.
        storeNow(m_keychain, std::nullopt, Keys::googleAccessToken);
        m_server.route("POST", u"/token"_s, row.answer);
        const auto result = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait();
        EXPECT_EQ(result.has_value(), row.works);
        if (!row.works) {
            EXPECT_TRUE(isFailed(result));
        }
    }
    // A key that cannot sign: nothing reaches the token endpoint.
    storeNow(m_keychain, std::nullopt, Keys::googleAccessToken);
    storeNow(m_keychain, u"not a key"_s, Keys::googlePrivateKey);
    // The rows above already made token requests, so the count is compared with its value before
    // this run.
    const int tokens = requestsTo(u"/token"_s).size();
    EXPECT_TRUE(isFailed(EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait()));
    EXPECT_EQ(requestsTo(u"/token"_s).size(), tokens);
}

TEST_F(GoogleEngineTest, LanguagesContentsAndAnswers)
{
    // A valid token keeps the token address out of this test, so the requests recorded are
    // translate requests.
    storeToken(u"tok-1"_s, GoogleRequestInterceptor::expiryText(kNow + 1000));
    // These targets are refused before anything is sent, as the empty request list below shows.
    for (const QString &to : {u"pt-BR"_s, u"Base"_s, u"xx-nope"_s}) {
        const auto refused = EngineRun(engine(), textRequest(u"en"_s, to, {u"Hi"_s})).wait();
        EXPECT_EQ(translateErrorCode(refused), TranslateErrorCode(TranslateErrorCode::Case::unsupportedLanguage));
    }
    EXPECT_TRUE(m_server.requests().isEmpty());

    // "Base" is refused as a target but accepted as a source, and goes out unchanged.
    ASSERT_TRUE(EngineRun(engine(), textRequest(u"Base"_s, u"fr"_s, {u"Hi"_s})).wait().has_value());
    EXPECT_EQ(QJsonDocument::fromJson(requestsTo(kService).last().body)[u"sourceLanguageCode"].toString(), u"Base"_s);

    const auto none = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {})).wait();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->translations.isEmpty());
    // The request before this one held "Hi", so an empty array in the last body means the empty
    // list was really sent.
    EXPECT_EQ(QJsonDocument::fromJson(requestsTo(kService).last().body)[u"contents"].toArray(), QJsonArray());

    // A 200 without the translations member is a decoding error and not an empty success.
    m_server.route("POST", kService, FakeHttpScript::json(200, R"({"glossaryTranslations":[]})"));
    EXPECT_EQ(bookErrorCase(EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait()), BookError::Case::decode);
}

TEST_F(GoogleEngineTest, StoppingAndSilence)
{
    storeToken(u"tok-1"_s, GoogleRequestInterceptor::expiryText(kNow + 1000));
    FakeHttpScript silent;
    silent.neverAnswer = true;
    m_server.route("POST", kService, silent);
    EngineRun stopped(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s}));
    // Waiting for the request makes sure that cancel() meets a call in flight and not one that
    // hasn't started.
    ASSERT_TRUE(m_server.waitForRequests(1));
    stopped.cancel();
    EXPECT_EQ(bookErrorCase(stopped.wait()), BookError::Case::cancel);
    // Cancelling must also drop the connection, not just report the end to the caller.
    EXPECT_TRUE(m_server.waitForClosedConnections(1));

    // The service is still silent here, so the short idle limit ends the run, and the error is a
    // timeout and not a cancel.
    EXPECT_EQ(bookErrorCase(EngineRun(engine(300ms), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait()),
              BookError::Case::timeout);
}

TEST_F(GoogleEngineTest, TheGermanColumnIsWrittenToItsFile)
{
    auto settings = std::make_shared<MemoryTranslateSettings>();
    settings->setTranslateEngine(u"google"_s);
    settings->setChatAPIKey(u"sk"_s);
    settings->setCloudCredentials(true);
    const auto added = translateShopGermanColumn(engine(), settings);
    ASSERT_TRUE(added.has_value());
    // The tilde shows that the text written to the file came through the fake service.
    EXPECT_EQ(*added, QByteArray("\"Banana\" = \"~Banana\";\n"));
}
