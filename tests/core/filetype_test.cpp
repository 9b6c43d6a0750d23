/*
 * Covers the conversions between file types and their raw texts, the type chosen from a file name,
 * the ordering and hashing of types, and the options for writing files. Raw texts are the common
 * ground: they must convert back to the same type, and they also decide the sort order. Converting
 * from a raw value is strict, with nullopt for anything unlisted, while a file name without a
 * known extension gives FileType::unknown.
 */
#include "core/filetype.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <map>

using namespace varnolt;

TEST(FileType, FromRawValue)
{
    for (const FileType type : allFileTypes())
        EXPECT_EQ(fileTypeFromRawValue(rawValue(type)), type);
    // Raw values are matched with their case, so "Strings" and "XML" are refused, as is a null
    // string.
    for (const QString &text : {QStringLiteral("Strings"), QStringLiteral("XML"),
                               QStringLiteral("txt"), QString()})
        EXPECT_EQ(fileTypeFromRawValue(text), std::nullopt) << text.toStdString();
    EXPECT_EQ(allFileTypes().size(), 10);
}

TEST(FileType, FromFileName)
{
    // Here, in contrast to raw values, case is ignored: "strings.XML" gives xml. The extension is
    // taken from the last part of the path, so the dot in "/a.json/file" belongs to a folder and
    // the type is unknown.
    const std::pair<const char16_t *, FileType> cases[] = {
        {u"Localizable.strings", FileType::strings},
        {u"strings.XML", FileType::xml},
        {u"/p/values-fr/strings.xml", FileType::xml},
        {u"en/app.Json", FileType::json},
        {u"Main.storyboard", FileType::storyboard},
        {u"README", FileType::unknown},
        {u"notes.txt", FileType::unknown},
        {u"trailing.", FileType::unknown},
        {u"/a.json/file", FileType::unknown},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(rawValue(fileTypeFromFileName(QString::fromUtf16(name))), rawValue(type))
            << QString::fromUtf16(name).toStdString();
}

TEST(FileType, OrderIsByRawValueText)
{
    QList<FileType> types = allFileTypes();
    std::sort(types.begin(), types.end());
    QStringList texts;
    for (const FileType type : types)
        texts.append(rawValue(type));
    EXPECT_EQ(texts.join(u' '), QStringLiteral("config intentdefinition json plist storyboard strings "
                                               "unknown xcstrings xib xml"));
    // The texts share "st" and differ at the third letter, where "o" comes before "r".
    EXPECT_TRUE(FileType::storyboard < FileType::strings);
    EXPECT_TRUE(FileType::strings < FileType::unknown);
    EXPECT_TRUE(FileType::xml >= FileType::xib);
    EXPECT_FALSE(FileType::json > FileType::json);

    // Standard containers use the same order, not declaration order.
    const std::map<FileType, int> map = {{FileType::strings, 0}, {FileType::config, 1}};
    // strings is inserted first, but "config" sorts before "strings", so config heads the map.
    EXPECT_EQ(map.begin()->first, FileType::config);
    EXPECT_EQ(QSet<FileType>(types.cbegin(), types.cend()).size(), 10);
}

TEST(LocalFileWriteOptions, RawValuesAndDefault)
{
    EXPECT_EQ(localFileCommentStyleFromRawValue(0), LocalFileCommentStyle::block);
    EXPECT_EQ(localFileCommentStyleFromRawValue(1), LocalFileCommentStyle::line);
    // These numbers work as a stored format, so values just past the end of a range, and negative
    // ones, must give nullopt and not a neighbouring option.
    EXPECT_EQ(localFileCommentStyleFromRawValue(2), std::nullopt);
    EXPECT_EQ(localFileWriteOrderFromRawValue(3), LocalFileWriteOrder::alphabeticallyDescending);
    EXPECT_EQ(localFileWriteOrderFromRawValue(4), std::nullopt);
    EXPECT_EQ(localFileWriteOrderFromRawValue(-1), std::nullopt);
    EXPECT_EQ(emptyLinesFromRawValue(2), EmptyLines::beforeComments);
    EXPECT_EQ(emptyLinesFromRawValue(3), std::nullopt);

    const LocalFileWriteOptions options = LocalFileWriteOptions::projectDefault();
    EXPECT_EQ(options.commentStyle, LocalFileCommentStyle::line);
    EXPECT_EQ(options.writeOrder, LocalFileWriteOrder::sameAsOriginal);
    EXPECT_EQ(options.emptyLines, EmptyLines::beforeComments);
    LocalFileWriteOptions other = options;
    EXPECT_EQ(other, options);
    // Equal options must hash alike, or a hash container would fail to find an equal key.
    EXPECT_EQ(qHash(other), qHash(options));
    // Changing a single field of the copy has to be enough to make the two unequal.
    other.emptyLines = EmptyLines::never;
    EXPECT_NE(other, options);
}
