// Damaged and hostile .strings files: never a crash, never a silent change to what was not edited.

#include "formats/xcode/stringsfile.h"

#include <gtest/gtest.h>

using namespace varnolt;

namespace {

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// The reader's lines as writer lines, with the first value replaced by `edit`.
QList<strings::WriteLine> editFirst(const strings::FileContent &content, const QString &edit)
{
    QList<strings::WriteLine> lines;
    for (const strings::Line &line : strings::lines(content, {}))
        lines.append({line.key, line.value, line.comment, line.index});
    if (!lines.isEmpty())
        lines.front().value = edit;
    return lines;
}

} // namespace

// Text whose bytes decoding cannot give back is shown but never written from its rows.
TEST(HostileStrings, TextThatDoesNotReEncodeIsShownButNotWritten)
{
    // "k" = "v"; // in UTF-16BE with a stray last byte (inside the comment).
    const QByteArray bytes =
        fs::encodeText(QStringLiteral("\"k\" = \"v\"; //"), fs::TextEncoding::utf16BE, true) + hex("0a");
    const auto content = strings::load(bytes);
    ASSERT_TRUE(content.has_value()) << content.error().message().toStdString();
    ASSERT_EQ(strings::lines(*content, {}).size(), 1);
    EXPECT_EQ(strings::lines(*content, {}).front().value, QStringLiteral("v"));
    EXPECT_FALSE(content->writeRefusal.isEmpty());
    // Unedited it keeps its bytes; an edit is refused with the reason.
    EXPECT_EQ(strings::apply(*content, editFirst(*content, QStringLiteral("v")), {}), bytes);
    const auto edited = strings::apply(*content, editFirst(*content, QStringLiteral("w")), {});
    ASSERT_FALSE(edited.has_value());
    EXPECT_TRUE(edited.error().contains(QStringLiteral("odd number of bytes"))) << edited.error().toStdString();
}

// Binary property lists whose strings libplist cannot hand back as stored.
TEST(HostileStrings, BinaryPropertyListStringsAreCheckedBeforeLibplistSeesThem)
{
    // A key holding U+0000 made libplist assert (the program died on opening the project).
    const auto nulKey = strings::load(
        hex("62706c6973743030d101026200e900005178080b100000000000000101000000000000000300000000000000000000000000000012"));
    ASSERT_FALSE(nulKey.has_value());
    EXPECT_TRUE(nulKey.error().reason.contains(QStringLiteral("NUL"))) << nulKey.error().reason.toStdString();

    // An edit of "a" used to change the untouched "b": bytes FF FE in an ASCII-typed string came
    // back as U+07FE, and "é\0y" as "é\0\0". Now they read, and refuse a changed write.
    const struct {
        const char *name;
        const char *bytes;
        const char *reason;
    } cases[] = {
        {"ASCII-typed string with bytes FF FE",
         "62706c6973743030d2010203045161516251785473fffe74080d0f11130000000000000101000000000000000500000000000000"
         "000000000000000018",
         "ASCII"},
        {"UTF-16 value holding U+0000",
         "62706c6973743030d2010203045161516251786300e900000079080d0f1113000000000000010100000000000000050000000000"
         "000000000000000000001a",
         "NUL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = hex(c.bytes);
        const auto content = strings::load(bytes);
        ASSERT_TRUE(content.has_value()) << content.error().message().toStdString();
        ASSERT_EQ(strings::lines(*content, {}).size(), 2);
        EXPECT_EQ(strings::lines(*content, {}).front().key, QStringLiteral("a"));
        EXPECT_EQ(strings::apply(*content, editFirst(*content, QStringLiteral("x")), {}), bytes);
        const auto edited = strings::apply(*content, editFirst(*content, QStringLiteral("y")), {});
        ASSERT_FALSE(edited.has_value());
        EXPECT_TRUE(edited.error().contains(QString::fromLatin1(c.reason))) << edited.error().toStdString();
    }
}
