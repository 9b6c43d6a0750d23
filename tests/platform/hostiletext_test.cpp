// Damaged text files: decoding gives back every byte, or says which it cannot.

#include "platform/fs/files.h"

#include <gtest/gtest.h>

using namespace varnolt;

namespace {

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

} // namespace

TEST(HostileText, ExactDecodingsGiveBackEveryByte)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        // A second byte order mark is text, not a marker to drop.
        {"second UTF-8 mark", hex("efbbbfefbbbf7a")},
        {"second UTF-16BE mark", hex("feff" "feff" "007a")},
        {"second UTF-16LE mark", hex("fffe" "fffe" "7a00")},
        {"mark in the middle", hex("efbbbf61efbbbf62")},
        {"empty UTF-16", hex("feff")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = fs::decodeText(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(decoded->isExact()) << decoded->loss.toStdString();
        EXPECT_EQ(fs::encodeText(decoded->text, decoded->encoding, decoded->byteOrderMark), c.bytes);
    }
}

TEST(HostileText, InexactDecodingsSayWhatTheyCannotGiveBack)
{
    for (const QByteArray &bytes : {hex("feff00"), hex("fffe7a0062"), hex("feff007a00")}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const auto decoded = fs::decodeText(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_FALSE(decoded->isExact());
        EXPECT_TRUE(decoded->loss.contains(QStringLiteral("odd number of bytes"))) << decoded->loss.toStdString();
    }
}
