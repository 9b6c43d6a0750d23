#include "platform/crypto/crypto.h"
#include "support/rsatestkey.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;

TEST(SealWithPublicKey, OpensWithThePrivateKey)
{
    const RsaTestKey key;
    const QString text = QStringLiteral("{\"source\":\"Varnolt\",\"server\":\"azure_ja\"} é");
    const auto first = crypto::sealWithPublicKey(text, key.publicPem());
    const auto second = crypto::sealWithPublicKey(text, key.publicPem());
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
    EXPECT_EQ(key.open(crypto::sealWithPublicKey(QStringLiteral("x"), bare).value_or(QString())), QByteArray("x"));
    // 190 bytes is the most a 2048-bit key takes with OAEP and SHA-256.
    EXPECT_TRUE(crypto::sealWithPublicKey(QString(190, QLatin1Char('a')), key.publicPem()));
}

TEST(SealWithPublicKey, FailuresGiveNothing)
{
    const RsaTestKey key;
    QString crlf = key.publicPem();
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString blank = key.publicPem();
    blank.insert(40, QLatin1Char(' '));
    const struct {
        const char *name;
        QString text;
        QString key;
    } rows[] = {
        {"191 bytes", QString(191, QLatin1Char('a')), key.publicPem()},
        {"CRLF line ends", QStringLiteral("x"), crlf},
        {"a blank", QStringLiteral("x"), blank},
        {"1024-bit key", QStringLiteral("x"), RsaTestKey(1024).publicPem()},
        {"not base64", QStringLiteral("x"), QStringLiteral("-----BEGIN PUBLIC KEY-----\nnot*base64!\n-----END PUBLIC KEY-----")},
        {"base64 but no key", QStringLiteral("x"), QStringLiteral("AAAA")},
        {"empty key", QStringLiteral("x"), QString()},
    };
    for (const auto &row : rows)
        EXPECT_FALSE(crypto::sealWithPublicKey(row.text, row.key).has_value()) << row.name;
}
