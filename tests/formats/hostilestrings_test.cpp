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
    ASSERT_TRUE(content.has_value()) << content.error().toStdString();
    ASSERT_EQ(strings::lines(*content, {}).size(), 1);
    EXPECT_EQ(strings::lines(*content, {}).front().value, QStringLiteral("v"));
    EXPECT_FALSE(content->writeRefusal.isEmpty());
    // Unedited it keeps its bytes; an edit is refused with the reason.
    EXPECT_EQ(strings::apply(*content, editFirst(*content, QStringLiteral("v")), {}), bytes);
    const auto edited = strings::apply(*content, editFirst(*content, QStringLiteral("w")), {});
    ASSERT_FALSE(edited.has_value());
    EXPECT_TRUE(edited.error().contains(QStringLiteral("odd number of bytes"))) << edited.error().toStdString();
}
