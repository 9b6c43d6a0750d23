/*
 * Runs the Baidu translation engine against a local fake HTTP server and checks both sides of the
 * exchange: the signed form it sends and the translations or errors it makes of the answer. The
 * fixture puts an app id and a secret into an in-memory keychain, and engine() builds an engine
 * that reads them and talks to the fake server. A test first sets a scripted answer with route(),
 * then runs a request through EngineRun and waits, and finally lets checkedForm() inspect what
 * arrived. The route has to be in place before the run starts.
 */
#include "core/storage/keys.h"
#include "platform/crypto/crypto.h"
#include "platform/net/typedrequest.h"
#include "support/fakehttpserver.h"
#include "translation/baidutranslateengine.h"
#include "translation/translatetargets.h"
#include "translationtestsupport.h"
#include "webtestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kPath = QStringLiteral("/api/trans/vip/translate");
const QString kAppId = QStringLiteral("20150630000000001");
const QString kSecret = QStringLiteral("12345678901234567890");

// Builds a success answer with one result for each given text. The source text and the language
// codes are fixed, and tests for other languages use them as well, so a run must not depend on
// them matching the request.
QByteArray answer(const QStringList &dsts)
{
    QJsonArray results;
    for (const QString &dst : dsts)
        results.append(QJsonObject{{QStringLiteral("src"), QStringLiteral("x")}, {QStringLiteral("dst"), dst}});
    return QJsonDocument(QJsonObject{{QStringLiteral("from"), QStringLiteral("en")},
                                     {QStringLiteral("to"), QStringLiteral("fra")},
                                     {QStringLiteral("trans_result"), results}})
        .toJson(QJsonDocument::Compact);
}

QMap<QString, QString> formOf(const FakeHttpRequest &request)
{
    QMap<QString, QString> out;
    // A map drops the order of the fields and keeps only the last of two with the same name, so
    // checkedForm() checks the list of names separately.
    for (const auto &[name, value] : net::decodeForm(request.body))
        out.insert(name, value);
    return out;
}

class BaiduEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The credentials must be stored before a run, as the form carries the app id and its sign
        // needs the secret.
        storeNow(m_keychain, kAppId, Keys::baiduAppId);
        storeNow(m_keychain, kSecret, Keys::baiduAppSecret);
    }

    std::shared_ptr<BaiduTranslateEngine> engine(std::chrono::milliseconds idle = 5000ms)
    {
        BaiduTranslateEngine::Dependencies deps;
        deps.keychain = &m_keychain;
        // The address is looked up through the fixture, and the keychain is a plain pointer to its
        // member, so an engine must not be used after the fixture is gone.
        deps.addresses = [this] {
            TranslateServiceAddresses addresses;
            addresses.baidu = m_server.url().toString();
            return addresses;
        };
        deps.idleTimeout = idle;
        return std::make_shared<BaiduTranslateEngine>(std::move(deps));
    }

    /// The one form the server got, checked field by field and by its sign.
    QMap<QString, QString> checkedForm(int index = 0)
    {
        // The server keeps its requests for the whole test, so index counts from the first one
        // sent, not from the latest run.
        const QList<FakeHttpRequest> requests = m_server.requests();
        EXPECT_GT(requests.size(), index);
        // ASSERT cannot be used in a function that returns a value, so the missing request is
        // reported above and an empty form is returned instead of reading past the end.
        if (requests.size() <= index)
            return {};
        const FakeHttpRequest &request = requests[index];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, kPath);
        EXPECT_EQ(request.header("Content-type"), QByteArray("application/x-www-form-urlencoded"));
        EXPECT_FALSE(request.header("Authorization").has_value());
        QStringList names;
        for (const auto &field : net::decodeForm(request.body))
            names.append(field.first);
        EXPECT_EQ(names, (QStringList{u"q"_s, u"from"_s, u"to"_s, u"appid"_s, u"salt"_s, u"sign"_s}));
        const QMap<QString, QString> form = formOf(request);
        EXPECT_EQ(form.value(u"appid"_s), kAppId);
        // Ten digits with no leading zero, so the salt is the same whether it is read as text or
        // as a number.
        EXPECT_TRUE(QRegularExpression(u"^[1-9][0-9]{9}$"_s).match(form.value(u"salt"_s)).hasMatch()) << form.value(u"salt"_s).toStdString();
        // Computed again from the decoded fields: app id, text, salt and secret, in that order. A
        // sign made over the percent-encoded text would differ as soon as the text holds a space
        // or a "+".
        EXPECT_EQ(form.value(u"sign"_s), crypto::md5Hex(kAppId + form.value(u"q"_s) + form.value(u"salt"_s) + kSecret));
        EXPECT_FALSE(request.body.contains(kSecret.toUtf8()));
        return form;
    }

    FakeHttpServer m_server;
    Keychain m_keychain{std::make_shared<MemorySecretStore>()};
};

} // namespace

TEST(BaiduRequest, SignIsTheDigestOfTheTextBeforeEncoding)
{
    BaiDuTranslateRequest request{{}, u"en"_s, u"zh"_s, {u"apple"_s}, u"2015063000000001"_s, u"12345678"_s, u"1435660288"_s};
    // md5sum of "2015063000000001apple143566028812345678"
    EXPECT_EQ(request.sign(), u"f89f9594663708c1605f3d736d01d2d4"_s);
    // Several texts are signed as one, joined with line breaks, just as they are sent in q.
    request.contents = {u"1+1=2 & 😀"_s, u"second"_s};
    request.appSecret = u"1234567890123456"_s;
    request.appid = u"2015063000000001"_s;
    // md5sum of the same fields with "1+1=2 & 😀\nsecond" as q, over its UTF-8 bytes
    EXPECT_EQ(request.sign(), u"8a9310c4bc86b4282f6707b0b78ddc04"_s);

    const TranslateRequest source = textRequest(u"en"_s, u"fr"_s, {u"Hello"_s});
    const auto first = BaiDuTranslateRequest::make(source, {u"Hello"_s}, u"a"_s, u"b"_s);
    const auto second = BaiDuTranslateRequest::make(source, {u"Hello"_s}, u"a"_s, u"b"_s);
    ASSERT_TRUE(first && second);
    // Each request draws its own salt, so the same text with the same credentials still gets a
    // different sign.
    EXPECT_NE(first->salt, second->salt);
    EXPECT_NE(first->sign(), second->sign());
    // The salt is random, so one draw proves little. Repeating it gives a value that came out too
    // short, such as one with nine digits, a chance to show.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(BaiDuTranslateRequest::newSalt().size(), 10);
}

TEST_F(BaiduEngineTest, TwoTextsComeBackOnePerText)
{
    m_server.route("POST", kPath, FakeHttpScript::json(200, answer({u"Bonjour"_s, u"Monde"_s})));
    const auto result = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hello"_s, u"World"_s})).wait();
    ASSERT_TRUE(result.has_value()) << result.error()->message().toStdString();
    EXPECT_EQ(result->translations, (QStringList{u"Bonjour"_s, u"Monde"_s}));
    const auto form = checkedForm();
    EXPECT_EQ(form.value(u"q"_s), u"Hello\nWorld"_s);
    EXPECT_EQ(form.value(u"from"_s), u"en"_s);
    EXPECT_EQ(form.value(u"to"_s), u"fra"_s);
}

// Each text goes as its lines; blank lines stay home and come back where they were.
TEST_F(BaiduEngineTest, LineBreaksInsideATextKeepTheAnswersInPlace)
{
    // The second answer holds a line break itself, so three results carry four lines: Un, Deux,
    // Trois, Quatre. They match the four lines that were sent, One, Two, Three and Four. The empty
    // line and the one with two spaces are put back from the original, along with the "\r\n" after
    // the first line.
    m_server.route("POST", kPath, FakeHttpScript::json(200, answer({u"Un"_s, u"Deux\nTrois"_s, u"Quatre"_s})));
    const QString text = u"One\r\nTwo\n\n  \nThree"_s;
    const auto result = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {text, u"Four"_s})).wait();
    ASSERT_TRUE(result.has_value()) << result.error()->message().toStdString();
    EXPECT_EQ(result->translations, (QStringList{u"Un\r\nDeux\n\n  \nTrois"_s, u"Quatre"_s}));
    EXPECT_EQ(checkedForm().value(u"q"_s), u"One\nTwo\nThree\nFour"_s);

    // One answer too many or too few is an error, never a shifted column.
    m_server.route("POST", kPath, FakeHttpScript::json(200, answer({u"Un"_s, u"Deux"_s})));
    // Two answer lines for four sent lines cannot be assigned to their texts, so the whole run
    // fails.
    const auto shifted = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {text, u"Four"_s})).wait();
    EXPECT_EQ(translateErrorCode(shifted), TranslateErrorCode(TranslateErrorCode::Case::translationsNotEqualOrigin));
}

TEST_F(BaiduEngineTest, AwkwardTextArrivesUnchanged)
{
    const QString text = u"a+b & c=d 100% 😀"_s;
    m_server.route("POST", kPath, FakeHttpScript::json(200, answer({text})));
    const auto result = EngineRun(engine(), textRequest(u"en"_s, u"de"_s, {text})).wait();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(checkedForm().value(u"q"_s), text);
    const QByteArray body = m_server.requests().first().body;
    // Checks the raw bytes, since decoding would hide the difference: a space must go as "%20" and
    // a real plus as "%2B". The emoji goes as its four UTF-8 bytes.
    EXPECT_TRUE(body.startsWith("q=a%2Bb%20%26%20c%3Dd%20100%25%20%F0%9F%98%80&")) << body.toStdString();
}

TEST_F(BaiduEngineTest, LanguagesGoAsBaiduCodes)
{
    const struct {
        QString from, to, sentFrom, sentTo;
    } rows[] = {
        {u"ja"_s, u"en"_s, u"jp"_s, u"en"_s},
        {u"en"_s, u"zh-Hant"_s, u"en"_s, u"cht"_s},
        {u"en-US"_s, u"ja"_s, u"en"_s, u"jp"_s},
        {u"Base"_s, u"de"_s, u"auto"_s, u"de"_s},
    };
    // Index of the next request on the server, which keeps those of the earlier rows. After the
    // loop it is also the number of requests expected in all.
    int sent = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.to.toStdString());
        m_server.route("POST", kPath, FakeHttpScript::json(200, answer({u"x"_s})));
        ASSERT_TRUE(EngineRun(engine(), textRequest(row.from, row.to, {u"Hi"_s})).wait().has_value());
        const auto form = checkedForm(sent++);
        EXPECT_EQ(form.value(u"from"_s), row.sentFrom);
        EXPECT_EQ(form.value(u"to"_s), row.sentTo);
    }
    // These targets are refused before anything is sent, which the unchanged request count below
    // proves. "Base" is fine as a source, where it goes as "auto", but it names no language to
    // translate into.
    for (const QString &to : {u"el"_s, u"Base"_s, u"xx-nope"_s}) {
        const auto refused = EngineRun(engine(), textRequest(u"en"_s, to, {u"Hi"_s})).wait();
        EXPECT_EQ(translateErrorCode(refused), TranslateErrorCode(TranslateErrorCode::Case::unsupportedLanguage));
    }
    EXPECT_EQ(m_server.requests().size(), sent);
}

TEST_F(BaiduEngineTest, ServiceErrorsAndBadAnswers)
{
    // Each row expects one kind of error and leaves the other empty. A code counts the same as
    // text or as a number, and one without a case of its own keeps the service's message with the
    // code behind it. The HTML page fails as an unreadable answer, not by its status 500.
    const struct {
        const char *name;
        FakeHttpScript script;
        std::optional<TranslateErrorCode> code;
        std::optional<BookError::Case> book;
    } rows[] = {
        {"52001 as text", FakeHttpScript::json(200, R"({"error_code":"52001","error_msg":"TIMEOUT"})"),
         TranslateErrorCode(TranslateErrorCode::Case::timeout), std::nullopt},
        {"58001 as number", FakeHttpScript::json(200, R"({"error_code":58001,"error_msg":"INVALID_TO_PARAM"})"),
         TranslateErrorCode(TranslateErrorCode::Case::unsupportedLanguage), std::nullopt},
        {"54001", FakeHttpScript::json(200, R"({"error_code":"54001","error_msg":"Invalid Sign"})"),
         TranslateErrorCode::fail(u"Invalid Sign (54001)"_s), std::nullopt},
        {"other shape", FakeHttpScript::json(200, R"({"result":[]})"), std::nullopt, BookError::Case::decode},
        {"html 500", [] {
             FakeHttpScript page;
             page.status = 500;
             page.headers = {{"Content-Type", "text/html"}};
             page.body = "<html><body>Internal Server Error</body></html>";
             return page;
         }(),
         std::nullopt, BookError::Case::decode},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        m_server.route("POST", kPath, row.script);
        const auto result = EngineRun(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait();
        ASSERT_FALSE(result.has_value());
        // Both kinds are compared in each row, so an error reported as the wrong kind fails as
        // well.
        EXPECT_EQ(translateErrorCode(result), row.code);
        EXPECT_EQ(bookErrorCase(result), row.book);
    }
}

TEST_F(BaiduEngineTest, StoppingAndSilence)
{
    FakeHttpScript silent;
    silent.neverAnswer = true;
    m_server.route("POST", kPath, silent);
    EngineRun stopped(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s}));
    // Makes sure the request is really on its way, so that cancel() has to break off an open
    // connection. Without the wait this could turn into the early case below.
    ASSERT_TRUE(m_server.waitForRequests(1));
    stopped.cancel();
    EXPECT_EQ(bookErrorCase(stopped.wait()), BookError::Case::cancel);
    EXPECT_TRUE(m_server.waitForClosedConnections(1));

    // Stopped right after it was handed over: still nothing but a cancel.
    EngineRun early(engine(), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s}));
    early.cancel();
    EXPECT_EQ(bookErrorCase(early.wait()), BookError::Case::cancel);

    // A short idle limit keeps the test quick. The server is still silent, and as nobody cancels
    // this run, it must end as a timeout.
    const auto quiet = EngineRun(engine(300ms), textRequest(u"en"_s, u"fr"_s, {u"Hi"_s})).wait();
    EXPECT_EQ(bookErrorCase(quiet), BookError::Case::timeout);
}

TEST_F(BaiduEngineTest, TheGermanColumnIsWrittenToItsFile)
{
    m_server.route("POST", kPath, FakeHttpScript::json(200, answer({u"Banane"_s})));
    // The settings name this engine and say that its credentials exist, while the credentials
    // themselves come from the fixture's keychain.
    auto settings = std::make_shared<MemoryTranslateSettings>();
    settings->setTranslateEngine(u"baidu"_s);
    settings->setChatAPIKey(u"sk"_s);
    settings->setBaiduCredentials(true);
    const auto added = translateShopGermanColumn(engine(), settings);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, QByteArray("\"Banana\" = \"Banane\";\n"));
    // One request is enough for the column, and checkedForm() relies on it being the first.
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(checkedForm().value(u"to"_s), u"de"_s);
}
