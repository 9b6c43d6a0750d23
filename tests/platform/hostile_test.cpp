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

// A text decoded a piece at a time is the text decoded whole, wherever the pieces end; a text
// that does not decode exactly as a whole gives no last piece.
TEST(HostileText, PiecesDecodeAsTheWhole)
{
    const QString mixed = QStringLiteral("a\u00e9\u4e2d\U0001F600b") + QChar(0xFEFF) + QStringLiteral("c\n");
    const QByteArray cases[] = {
        fs::encodeText(mixed, fs::TextEncoding::utf8, false),
        fs::encodeText(mixed, fs::TextEncoding::utf8, true),
        fs::encodeText(mixed, fs::TextEncoding::utf16LE, true),
        fs::encodeText(mixed, fs::TextEncoding::utf16BE, true),
        fs::encodeText(QStringLiteral("\"k\" = \"\U0001F600\";"), fs::TextEncoding::utf16LE, false),
        hex("efbbbfefbbbf7a"),
        hex("feff" "feff" "007a"),
        hex("feff"),
        hex("fffe") + fs::encodeText(QStringLiteral("ab") + QChar(0xD83D) + u'b', fs::TextEncoding::utf16LE, false),
        hex("fffe") + fs::encodeText(QStringLiteral("ab") + QChar(0xDE00) + u'b', fs::TextEncoding::utf16LE, false),
        // Not exact: invalid UTF-8 here and at the end, half a character of UTF-16.
        QByteArray("ab\xc3\x28" "cd"),
        QByteArray("abc\xe4\xb8"),
        QByteArray("\x80\x80\x80\x80\x80"),
        hex("fffe7a0062"),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const auto whole = fs::decodeText(bytes);
        const bool exact = whole && whole->isExact();
        for (qsizetype size : {1, 2, 3, 4, 5, 7, 1024}) {
            SCOPED_TRACE(size);
            fs::TextPieces pieces(bytes);
            QString text;
            bool failed = false;
            while (!pieces.atEnd() && !failed)
                failed = !pieces.next(text, size);
            EXPECT_EQ(failed, !exact);
            if (exact) {
                EXPECT_EQ(text, whole->text);
                EXPECT_EQ(pieces.encoding(), whole->encoding);
                EXPECT_EQ(pieces.byteOrderMark(), whole->byteOrderMark);
            }
        }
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
