// Damaged and hostile files: decoding gives back every byte or says which it cannot, and the
// project file keeps what it cannot write as UTF-8 the way it was written.

#include "platform/fs/files.h"
#include "platform/xcodeproj/xcodeproj.h"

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
        // Longer than the pieces the check encodes at a time, a pair across their border.
        {"long UTF-8", QByteArray(65535, 'a') + hex("f09f9880") + "b"},
        {"long UTF-16", fs::encodeText(QString(65535, u'a') + QStringLiteral("\U0001F600b"), fs::TextEncoding::utf16LE, true)},
        {"long UTF-16, half a pair", hex("fffe") + fs::encodeText(QString(65535, u'a') + QChar(0xD83D) + u'b', fs::TextEncoding::utf16LE, false)},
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

// Half a surrogate pair has no UTF-8 form: a re-written object keeps it as its escape.
TEST(HostileProjectFile, LoneSurrogateEscapeSurvivesARewrittenObject)
{
    const QByteArray project = "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjects = {\n"
                               "\t\tA1 = {isa = PBXFileReference; name = \"a\\UD83Db\\udc00\"; path = x.strings; "
                               "sourceTree = \"<group>\"; };\n"
                               "\t\tP1 = {isa = PBXProject; knownRegions = (en, ); };\n"
                               "\t};\n\trootObject = P1;\n}\n";
    auto loaded = xcodeproj::XcodeProject::fromData(project);
    ASSERT_TRUE(loaded.has_value());
    xcodeproj::PBXObject object = loaded->object(QStringLiteral("A1"));
    const QString name = QStringLiteral("a") + QChar(0xD83D) + u'b' + QChar(0xDC00);
    ASSERT_EQ(object.string(QStringLiteral("name")), name);

    object.setField(QStringLiteral("path"), xcodeproj::PlistValue(QStringLiteral("y.strings")));
    const QByteArray written = loaded->data();
    EXPECT_TRUE(written.contains("name = \"a\\UD83Db\\UDC00\";")) << written.toStdString();
    auto reread = xcodeproj::XcodeProject::fromData(written);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->object(QStringLiteral("A1")).string(QStringLiteral("name")), name);
}
