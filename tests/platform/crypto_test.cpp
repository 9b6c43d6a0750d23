#include "platform/crypto/crypto.h"
#include "support/rsatestkey.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;

TEST(RsaEncrypt, OpensWithThePrivateKey)
{
    const RsaTestKey key;
    const QString text = QStringLiteral("{\"source\":\"Varnolt\",\"server\":\"azure_ja\"} é");
    const auto first = crypto::rsaEncrypt(text, key.publicPem());
    const auto second = crypto::rsaEncrypt(text, key.publicPem());
    ASSERT_TRUE(first && second);
    // OAEP is randomised: the same text seals differently each time.
    EXPECT_NE(*first, *second);
    for (const QString &sealed : {*first, *second}) {
        EXPECT_EQ(sealed.size(), 344);
        EXPECT_TRUE(sealed.endsWith(QStringLiteral("==")));
        EXPECT_EQ(key.open(sealed), text.toUtf8());
    }
    // Only the base64 lines, without the marker lines, are read as well.
    QString bare = key.publicPem();
    bare.remove(QStringLiteral("-----BEGIN PUBLIC KEY-----\n")).remove(QStringLiteral("\n-----END PUBLIC KEY-----"));
    EXPECT_EQ(key.open(crypto::rsaEncrypt(QStringLiteral("x"), bare).value_or(QString())), QByteArray("x"));
    // A key whose lines end in CRLF reads the same.
    QString crlf = key.publicPem();
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(key.open(crypto::rsaEncrypt(QStringLiteral("y"), crlf).value_or(QString())), QByteArray("y"));
    // 190 bytes is the most a 2048-bit key takes with OAEP and SHA-256.
    EXPECT_EQ(key.open(crypto::rsaEncrypt(QString(190, QLatin1Char('a')), key.publicPem()).value_or(QString())),
              QByteArray(190, 'a'));
}

TEST(RsaEncrypt, FailuresGiveNothing)
{
    const RsaTestKey key;
    QString blank = key.publicPem();
    blank.insert(40, QLatin1Char(' '));
    const struct {
        const char *name;
        QString text;
        QString key;
    } rows[] = {
        {"191 bytes", QString(191, QLatin1Char('a')), key.publicPem()},
        {"a blank", QStringLiteral("x"), blank},
        {"1024-bit key", QStringLiteral("x"), RsaTestKey(1024).publicPem()},
        {"not base64", QStringLiteral("x"), QStringLiteral("-----BEGIN PUBLIC KEY-----\nnot*base64!\n-----END PUBLIC KEY-----")},
        {"base64 but no key", QStringLiteral("x"), QStringLiteral("AAAA")},
        {"empty key", QStringLiteral("x"), QString()},
        {"garbage", QStringLiteral("x"), QStringLiteral("-----BEGIN PUBLIC KEY-----\nQUJDREVGR0g=\n-----END PUBLIC KEY-----")},
    };
    for (const auto &row : rows)
        EXPECT_FALSE(crypto::rsaEncrypt(row.text, row.key).has_value()) << row.name;
}

TEST(SignRS256, VerifiesWithThePublicKey)
{
    const RsaTestKey key;
    const QByteArray data = "eyJhbGciOiJSUzI1NiJ9.eyJpc3MiOiJ4In0";
    const auto signature = crypto::signRS256(data, key.privatePem());
    ASSERT_TRUE(signature.has_value()) << signature.error().toStdString();
    EXPECT_EQ(signature->size(), 256);
    EXPECT_TRUE(key.verifyRS256(data, *signature));
    EXPECT_FALSE(key.verifyRS256(data + "x", *signature));
    // PKCS#1 v1.5 is deterministic: the same data signs the same.
    EXPECT_EQ(crypto::signRS256(data, key.privatePem()).value_or(QByteArray()), *signature);

    for (const QString &bad : {QString(), QStringLiteral("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
                               key.publicPem()})
        EXPECT_FALSE(crypto::signRS256(data, bad).has_value());
}
