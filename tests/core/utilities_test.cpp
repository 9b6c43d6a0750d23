/*
 * Checks the small helpers the rest of the core leans on: parsing one strings entry, removing a
 * shared object from a list, reading a result, log prefixes, JSON formatting, decoding a
 * signature, and building the login request. The tests share no variables and can run in any
 * order. Refused input shows up as an empty optional, a null pointer or a failed result, so the
 * tests look at that before they read a value. The login test is the one that touches stored
 * settings, and it puts them back before it goes on.
 */
#include "core/storage/signature.h"
#include "core/utilities.h"

#include "core/errors.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <QJsonDocument>
#include <QJsonObject>

using namespace varnolt;

TEST(KeyValuePair, ReadsEntryLines)
{
    // A row whose expected value is nullopt must be refused as a whole, not matched in part: "a" =
    // "b" = "c" must not come back as a and b. In the row ending with two backslashes, the pair is
    // one escape, so the quote after it closes the value. The empty entry expects null strings,
    // which Qt compares equal to empty ones.
    const struct {
        QString line;
        std::optional<std::pair<QString, QString>> expected;
    } cases[] = {
        // Quoted key and value, with or without blanks, an optional ";".
        {QStringLiteral(R"("a" = "b")"), std::pair{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(R"("a"="b")"), std::pair{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(R"(  "a"	 =  "b" ;  )"), std::pair{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(R"("" = "")"), std::pair{QString(), QString()}},
        // A comment after the entry is not part of it, whatever it holds.
        {QStringLiteral(R"("a" = "b"; // "x" = "y")"), std::pair{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(R"("a" = "b"; /* "x" = "y"; */)"), std::pair{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(R"("a" = "b"; /* 1 */ /* 2 */ // 3)"), std::pair{QStringLiteral("a"), QStringLiteral("b")}},
        // A comment marker inside a quoted text is text.
        {QStringLiteral(R"("url" = "http://x.org/*"; // c)"), std::pair{QStringLiteral("url"), QStringLiteral("http://x.org/*")}},
        // Escapes come back as written.
        {QStringLiteral(R"("say \"hi\"" = "a \"b\" \\ \n";)"), std::pair{QStringLiteral(R"(say \"hi\")"), QStringLiteral(R"(a \"b\" \\ \n)")}},
        {QStringLiteral(R"("k" = "ends with \\";)"), std::pair{QStringLiteral("k"), QStringLiteral(R"(ends with \\)")}},
        // Unquoted tokens, as the platform's parser reads them.
        {QStringLiteral(R"(key_1 = "v";)"), std::pair{QStringLiteral("key_1"), QStringLiteral("v")}},
        {QStringLiteral(R"("k" = value.2;)"), std::pair{QStringLiteral("k"), QStringLiteral("value.2")}},
        {QStringLiteral(u"\"\u4f60\u597d\" = \"\U0001F600\";"), std::pair{QStringLiteral(u"\u4f60\u597d"), QStringLiteral(u"\U0001F600")}},
        // Not one entry.
        {QString(), std::nullopt},
        {QStringLiteral("// \"a\" = \"b\";"), std::nullopt},
        {QStringLiteral(R"("a" = "b" = "c")"), std::nullopt},
        {QStringLiteral(R"("a" = "b" "c";)"), std::nullopt},
        {QStringLiteral(R"("a" = "b)"), std::nullopt},
        {QStringLiteral(R"("a" "b")"), std::nullopt},
        {QStringLiteral(R"("a" = "b";;)"), std::nullopt},
        {QStringLiteral(R"("a" = "b"; junk)"), std::nullopt},
        {QStringLiteral(R"(a b = "c";)"), std::nullopt},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // line tells which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(RegEx::keyValuePair(c.line), c.expected) << c.line.toStdString();
}

TEST(KeyValuePair, LongLinesStayLinear)
{
    // Long runs of one character are where a backtracking pattern gets expensive, since it can
    // retry many split points. The run of asterisks matters most, because any of them could be the
    // start of the comment's end.
    const QString value(60000, u'x');
    const QString comment = QStringLiteral("/* ") + QString(60000, u'*') + QStringLiteral(" */");
    const auto pair = RegEx::keyValuePair(QStringLiteral("\"k\" = \"") + value + QStringLiteral("\"; ") + comment);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->second.size(), 60000);
    // The closing quote is missing, so the match has to fail after reading the whole value, which
    // is the costly path for backtracking.
    EXPECT_FALSE(RegEx::keyValuePair(QStringLiteral("\"k\" = \"") + value));
}

TEST(Utilities, RemoveObjectByIdentity)
{
    struct Item {
        int value;
        // Equality by value makes the two items equal, so a removal that compared the pointed-to
        // items would be caught.
        bool operator==(const Item &) const = default;
    };
    auto a = std::make_shared<Item>(Item{1});
    auto equalToA = std::make_shared<Item>(Item{1});
    // The equal but different object stands first on purpose. Comparing values would remove it and
    // leave {a, a}; comparing pointers leaves {equalToA, a}.
    QList<std::shared_ptr<Item>> list{equalToA, a, a};
    EXPECT_EQ(removeObject(list, a), a);
    EXPECT_EQ(list, (QList<std::shared_ptr<Item>>{equalToA, a})) << "only the first occurrence of the same object";
    // A new object with the same value is not in the list, so nothing is returned and the size
    // stays 2.
    EXPECT_EQ(removeObject(list, std::make_shared<Item>(Item{1})), nullptr);
    EXPECT_EQ(list.size(), 2);
}

TEST(Utilities, ResultAccessors)
{
    const Result<int> success = 3;
    const Result<int> failure = std::unexpected(makeError<BookError>(BookError::failed()));
    EXPECT_TRUE(isSuccess(success));
    EXPECT_FALSE(isFailure(success));
    EXPECT_EQ(successValue(success), 3);
    EXPECT_FALSE(failureError(success));
    EXPECT_TRUE(isFailure(failure));
    EXPECT_EQ(successValue(failure), std::nullopt);
    ASSERT_TRUE(failureError(failure));
    EXPECT_EQ(failureError(failure)->message(), BookError::failed().message());
}

TEST(Utilities, LogPrefixes)
{
    // Writing a type's prefix and reading it back must give the same type, so no two of these four
    // may share a prefix.
    for (LogType type : {LogType::defaultType, LogType::error, LogType::success, LogType::warn})
        EXPECT_EQ(logTypeFromPrefix(logPrefix(type)), type);
    EXPECT_EQ(logPrefix(LogType::error), QStringLiteral("\u274C\u274C\u274C"));
    // One cross is only part of the three-cross error prefix, and a part is not recognised.
    EXPECT_EQ(logTypeFromPrefix(QStringLiteral("\u274C")), std::nullopt);
}

TEST(Utilities, PrettyJSON)
{
    EXPECT_EQ(prettyJSON(QByteArrayLiteral("not json")), std::nullopt);
    EXPECT_EQ(prettyJSON(QByteArrayLiteral("3")), std::nullopt);
    const auto pretty = prettyJSON(QByteArrayLiteral(R"({"a":1})"));
    ASSERT_TRUE(pretty);
    // Asks for more than one line break without fixing the exact indentation; the next check
    // parses the text again to show the content survived.
    EXPECT_GT(pretty->count(u'\n'), 1);
    EXPECT_EQ(QJsonDocument::fromJson(pretty->toUtf8()).object().value(u"a").toInt(), 1);
}

TEST(Utilities, SignatureDecodingAndDescription)
{
    // The data field is optional: left out, it decodes to nullopt and is described as "nil".
    const auto onlyRequired = Signature::decode(QByteArrayLiteral(R"({"code": 0, "msg": "ok"})"));
    ASSERT_TRUE(onlyRequired);
    EXPECT_EQ(onlyRequired->code, 0);
    EXPECT_EQ(onlyRequired->data, std::nullopt);
    EXPECT_EQ(onlyRequired->description(),
              QStringLiteral("Signature : \n - code = 0 \n - data = nil \n - msg = ok \n\n"));
    EXPECT_EQ(Signature::decode(QByteArrayLiteral(R"({"code": 1, "data": "d", "msg": ""})"))->data, QStringLiteral("d"));

    // In order: no msg, no code, code as text, a fractional code, data that is a number, and an
    // array instead of an object. A wrong type is refused rather than converted, even for the
    // optional field.
    for (const QByteArray &json : {QByteArrayLiteral(R"({"code": 0})"), QByteArrayLiteral(R"({"msg": "x"})"),
                                  QByteArrayLiteral(R"({"code": "0", "msg": "x"})"), QByteArrayLiteral(R"({"code": 1.5, "msg": "x"})"),
                                  QByteArrayLiteral(R"({"code": 0, "msg": "x", "data": 5})"), QByteArrayLiteral("[]")}) {
        const auto decoded = Signature::decode(json);
        ASSERT_FALSE(decoded) << json.toStdString();
        ASSERT_TRUE(errorAs<BookError>(decoded.error()));
        EXPECT_EQ(errorAs<BookError>(decoded.error())->kind(), BookError::Case::decode);
    }
}

TEST(Utilities, LoginRequestNeedsAnHttpsHost)
{
    const DataService login = DataService::login(QStringLiteral("me@example.com"), QStringLiteral("  secret "));
    // The last entry has the right scheme but names no host, so checking the prefix alone would
    // not be enough.
    for (const QString &host : {QString(), QStringLiteral("http://backend.example"), QStringLiteral("backend.example"),
                                QStringLiteral("ftp://backend.example"), QStringLiteral("https://")})
        EXPECT_FALSE(login.request(host)) << host.toStdString();

    // The host is a setting without a built-in value: nothing to send to until it is set.
    {
        test::TempHome home;
        EXPECT_FALSE(login.request());
        // The same login object gives a request once the setting exists, so the host is looked up
        // at the call and not when the object is made.
        QSettings().setValue(DataService::hostSettingKey(), QStringLiteral("https://configured.example"));
        ASSERT_TRUE(login.request());
        EXPECT_EQ(login.request()->url().host(), QStringLiteral("configured.example"));
        QSettings().remove(DataService::hostSettingKey());
    }

    // The trailing slash must not be doubled when the path is appended.
    const auto request = login.request(QStringLiteral("https://backend.example/"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url(), QUrl(QStringLiteral("https://backend.example/booktest/record/insertv2")));
    EXPECT_EQ(request->method, QByteArrayLiteral("POST"));
    EXPECT_EQ(request->headers.value(0), (QPair<QByteArray, QByteArray>{"Content-type", "application/json"}));
    const QJsonObject body = QJsonDocument::fromJson(request->body).object();
    EXPECT_EQ(body.value(u"email").toString(), QStringLiteral("me@example.com"));
    // The spaces around the password are part of it and must reach the body untrimmed.
    EXPECT_EQ(body.value(u"password").toString(), QStringLiteral("  secret "));
    EXPECT_TRUE(request->acceptsStatus(200));
    EXPECT_FALSE(request->acceptsStatus(401)) << "a refused login is not a success";
    EXPECT_FALSE(request->acceptsStatus(500));
}
