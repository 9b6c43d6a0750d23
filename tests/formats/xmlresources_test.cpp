// Android string resources: the layout of a res folder and the rows read from a file's bytes.

#include "core/extraskeys.h"
#include "core/localizeproject.h"
#include "core/uikitservices.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcelayout.h"
#include "formats/xml/xmlfilereadeerror.h"
#include "formats/xml/xmlfilereader.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace varnolt;

namespace {

// It returns void because ASSERT_TRUE leaves its function with a plain return. A failed write
// therefore ends only this helper, and the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(test::writeFileBytes(path, bytes)) << path.toStdString();
}

// This content passes the pre-scan, so where a test puts it into drawable or values-night, the
// folder alone can be the reason that the file is left out.
const QByteArray kOneString = "<resources>\n    <string name=\"a\">A</string>\n</resources>\n";

// Pass std::nullopt as the language for a project without one; leaving the argument out gives
// English. Each folder becomes one localize path, in the order given.
std::shared_ptr<LocalizeProject> project(QStringList resFolders, std::optional<Language> language = Language::english())
{
    QList<LocalizePath> paths;
    for (const QString &folder : resFolders)
        paths.append(LocalizePath(folder, QStringLiteral("P")));
    // value(0) gives an empty string for an empty list, where first() would not be allowed, so
    // project({}) can build the project without folders that EmptyFolders needs.
    return std::make_shared<LocalizeProject>(QStringLiteral("P"), QStringLiteral("App"), LocalizeProjectType::xml,
                                             std::nullopt, resFolders.value(0), paths, language);
}

// Flattens groups into one string each, such as "arrays: en=values/arrays.xml,
// fr=values-fr/arrays.xml". Nothing is sorted here, so comparing the result also checks the order
// of the groups and of the files within them.
QStringList describe(const QList<FileGroupPtr> &groups, const QString &root)
{
    QStringList out;
    for (const auto &group : groups) {
        QStringList files;
        for (const auto &file : group->files)
            files.append(file->language.code() + u'=' + QDir(root).relativeFilePath(file->path));
        out.append(group->name + QStringLiteral(": ") + files.join(QStringLiteral(", ")));
    }
    return out;
}

// Gives the rows of a read in entry order. A refused read records a failure and gives an empty
// list, so a caller that indexes the rows has to check their number first.
QList<FileLineValueHolder> rows(const QByteArray &bytes)
{
    auto file = resources::read(bytes);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(file) << (file ? "" : file.error().description.toStdString());
    QList<FileLineValueHolder> lines;
    if (file) {
        for (const auto &entry : file->entries)
            lines.append(entry.line);
    }
    return lines;
}

// Joins the rows into one line for comparison. The comment keeps its own spaces and the " #"
// appears only when there is one: key a, value A and comment " two " give "a=A # two ", with the
// space at the end.
QString summary(const QList<FileLineValueHolder> &lines)
{
    QStringList out;
    for (const auto &line : lines)
        out.append(line.key + u'=' + line.value + (line.comment.isEmpty() ? QString() : QStringLiteral(" #") + line.comment));
    return out.join(u" | ");
}

} // namespace

// Which folders are language folders, and of which language.
TEST(XMLLayout, LanguageOfFolder)
{
    struct Case {
        const char *folder;
        std::optional<Language> language;
    };
    // The two plain names give English, the language handed in as second argument. The codes in,
    // iw and ji are the old forms of id, he and yi and must lead to the same languages. An
    // expected std::nullopt covers both qualifiers that name no language, such as night, and
    // language qualifiers that find no match, such as nb-rNO.
    const Case cases[] = {
        {"values", Language::english()},
        {"values.old", Language::english()}, // its name less extension is "values"
        {"values-fr", Language::french()},
        {"values-zh-rCN", Language::chineseSimplified()},
        {"values-zh", Language::chinesePRC()},
        {"values-zh-rTW", Language::chineseTaiwan()},
        {"values-in-rID", Language::indonesian()},
        {"values-in", Language::indonesian()},
        {"values-iw", Language::hebrew()},
        {"values-ji", Language::yiddish()},
        {"values-pt-rBR", Language::portugueseBrazil()},
        {"values-b+es+419", Language::spanishLatinAmerica()},
        {"values-night", std::nullopt},
        {"values-land", std::nullopt},
        {"values-v28", std::nullopt},
        {"values-nb-rNO", std::nullopt},
        {"values-b+sr+Latn", std::nullopt},
        {"drawable", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto language = resources::languageOfFolder(QString::fromLatin1(c.folder), Language::english());
        EXPECT_EQ(language, c.language) << c.folder;
    }
    // languageOfFolder gives none for all four of these names, so this second function is what
    // tells an unmatched language from a qualifier of another sort.
    EXPECT_TRUE(resources::looksLikeLanguageQualifier(QStringLiteral("values-nb-rNO")));
    EXPECT_TRUE(resources::looksLikeLanguageQualifier(QStringLiteral("values-b+sr+Latn")));
    EXPECT_FALSE(resources::looksLikeLanguageQualifier(QStringLiteral("values-night")));
    EXPECT_FALSE(resources::looksLikeLanguageQualifier(QStringLiteral("values-v28")));
}

// The pre-scan finds a string resource start tag anywhere, across lines too.
TEST(XMLLayout, PreScan)
{
    struct Case {
        QByteArray bytes;
        bool counts;
    };
    // The names must match whole: strings and string-arrays only begin like resource tags and do
    // not count. In the case that is not UTF-8, C3 opens a sequence of two bytes and 28 cannot
    // continue it, so the file does not count although its string tag is readable.
    const Case cases[] = {
        {"<resources><string name=\"a\">A</string></resources>", true},
        {"<resources>\n<string\n  name=\"a\">\nA\n</string></resources>", true},
        {"<resources>\n  <string-array name=\"a\">\n    <item>x</item>\n  </string-array>\n</resources>", true},
        {"<resources>\n  <plurals name=\"a\">\n    <item quantity=\"one\">x</item>\n  </plurals>\n</resources>", true},
        {"<resources><color name=\"c\">#fff</color><dimen name=\"d\">1dp</dimen></resources>", false},
        {"<resources><strings/><string-arrays/></resources>", false},
        {"<resources><string name=\"a\">\xC3\x28</string></resources>", false}, // not UTF-8
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resources::containsStringResources(c.bytes), c.counts) << c.bytes.constData();
}

// Groups of a project: one per resource file name, a file per language folder, sorted by name.
TEST(XMLLayout, Groups)
{
    QTemporaryDir dir;
    const QString res = dir.filePath(QStringLiteral("app/src/main/res"));
    // Every folder gets the same strings.xml, so the folder name alone decides what becomes of it.
    // values-night names no language, while values-nb and values-nb-rNO compete for one.
    for (const char *folder : {"values", "values-fr", "values-zh-rCN", "values-night", "values-en-rGB", "values-nb",
                               "values-nb-rNO"})
        writeFile(res + u'/' + QString::fromLatin1(folder) + QStringLiteral("/strings.xml"), kOneString);
    // The start tag is broken after its name, so this file counts only if the pre-scan looks
    // beyond single lines.
    writeFile(res + QStringLiteral("/values/arrays.xml"),
              "<resources>\n  <string-array\n   name=\"a\">\n    <item>x</item>\n  </string-array>\n</resources>\n");
    // No file named colors.xml holds strings, so no colors group may appear.
    writeFile(res + QStringLiteral("/values/colors.xml"), "<resources><color name=\"c\">#fff</color></resources>");
    // The content would count, but drawable is no values folder, so no icon group may appear
    // either.
    writeFile(res + QStringLiteral("/drawable/icon.xml"), kOneString);
    // A file that fails the pre-scan still belongs to the group of its name.
    writeFile(res + QStringLiteral("/values-fr/arrays.xml"), "<resources/>");

    XMLFileReader reader;
    auto groups = reader.fileGroups(*project({res}));
    ASSERT_TRUE(groups);
    // The order is part of the check, as describe keeps it. The folder values-zh-rCN is listed
    // under the script code zh-Hans, not under a region code.
    EXPECT_EQ(describe(*groups, res),
              (QStringList{u"arrays: en=values/arrays.xml, fr=values-fr/arrays.xml"_qs,
                           u"strings: en=values/strings.xml, en-GB=values-en-rGB/strings.xml, fr=values-fr/strings.xml, "
                           "nb=values-nb/strings.xml, zh-Hans=values-zh-rCN/strings.xml"_qs}));
    // The first group is arrays, since groups are sorted by name. Its parent name is the full path
    // of the res folder, not a relative one.
    EXPECT_EQ(groups->first()->parentName, res);
    EXPECT_EQ(groups->first()->files.first()->type, FileType::xml);
    // Norwegian Bokmål has its folder already, so the region form is a second one: left out.
    EXPECT_TRUE(reader.unknownLanguageFolders().isEmpty());
    // The entry names the folder left out, its language and the folder that keeps that language.
    // Such a folder is reported here and not among the unknown ones, though languageOfFolder by
    // itself finds no language for it.
    EXPECT_EQ(reader.repeatedLanguageFolders(),
              (QList<RepeatedLanguageFolder>{{u"values-nb-rNO"_qs, *Language::fromCode(u"nb"_qs), u"values-nb"_qs, true}}));
}

// A project without res folders fails; a res folder without strings is a toast, the others stay.
TEST(XMLLayout, EmptyFolders)
{
    // Declared before the reader because the reader's callback holds a reference to this list.
    QList<Error> warnings;
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good"));
    // Two ways to have no strings: this folder has a fitting file but only under drawable, while
    // the next has a values folder with nothing but colors in it.
    const QString noValues = dir.filePath(QStringLiteral("novalues"));
    const QString noStrings = dir.filePath(QStringLiteral("nostrings"));
    writeFile(good + QStringLiteral("/values/strings.xml"), kOneString);
    writeFile(noValues + QStringLiteral("/drawable/a.xml"), kOneString);
    writeFile(noStrings + QStringLiteral("/values/colors.xml"), "<resources><color name=\"c\">#fff</color></resources>");

    XMLFileReader reader({}, [&warnings](const Error &error) { warnings.append(error); });
    // The temporary project lives until the end of this full expression, which is long enough for
    // the call.
    auto none = reader.fileGroups(*project({}));
    // This has to be fatal: the lines below take the error, which a successful result does not
    // have.
    ASSERT_FALSE(none);
    ASSERT_NE(errorAs<XMLFileReadeError>(none.error()), nullptr);
    EXPECT_EQ(none.error()->message(), u"No localization files found"_qs);

    // The good folder stands between the two without strings, so its group shows that a bad folder
    // before it does not end the search.
    auto groups = reader.fileGroups(*project({noValues, good, noStrings}));
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->size(), 1);
    // The list is not cleared between the calls. One warning each for noValues and noStrings makes
    // 2, so the failed call above reported its error through its result alone.
    EXPECT_EQ(warnings.size(), 2);

    // Another kind, or no project language: no groups and no error.
    auto other = project({good});
    // The folder does hold strings, so only the changed type can be why no groups come back.
    other->type = LocalizeProjectType::json;
    EXPECT_TRUE(reader.fileGroups(*other)->isEmpty());
    EXPECT_TRUE(reader.fileGroups(*project({good}, std::nullopt))->isEmpty());
}

// Rows of one file: keys, values, comments as the reader gives them.
TEST(XMLReading, Rows)
{
    struct Case {
        const char *what;
        QByteArray body; // inside <resources>
        QString rows;
    };
    // Whether entities are resolved depends on the element's content: "Tom &amp; Jerry" is plain
    // text and reads as "Tom & Jerry", but next to a child element the "&amp;" stays as written.
    // Android's backslash escapes are left alone in either form. For array keys only item elements
    // advance the number, so foo between R and G leaves G at colors_1. A plurals item without a
    // quantity gives no row, and an empty string element gives a row with an empty value while an
    // empty array gives none.
    const Case cases[] = {
        {"entities resolved", "<string name=\"title\">Tom &amp; Jerry&#8230;</string>", u"title=Tom & Jerry…"_qs},
        {"markup read as written",
         "<string name=\"w\">Hello <xliff:g id=\"n\">%s</xliff:g>!</string>",
         u"w=Hello <xliff:g id=\"n\">%s</xliff:g>!"_qs},
        {"markup keeps entities as written", "<string name=\"b\">A &amp; <b>B</b></string>", u"b=A &amp; <b>B</b>"_qs},
        {"escapes stay", "<string name=\"d\">Don\\'t \\\"x\\\" \\n \\@ %1$s</string>", u"d=Don\\'t \\\"x\\\" \\n \\@ %1$s"_qs},
        {"CDATA as text", "<string name=\"c\"><![CDATA[<b>bold</b> & more]]></string>", u"c=<b>bold</b> & more"_qs},
        {"white space kept", "<string name=\"s\">  two  spaces\n  </string>", u"s=  two  spaces\n  "_qs},
        {"array items count items only",
         "<string-array name=\"colors\"><item>R</item><!-- g --><foo>x</foo><item>G</item><item>B</item></string-array>",
         u"colors_0=R | colors_1=G # g  | colors_2=B"_qs},
        {"plurals keys take the quantity",
         "<plurals name=\"days\"><item quantity=\"one\">1 day</item><item>no quantity</item><item quantity=\"other\">%d days</item></plurals>",
         u"days_one=1 day | days_other=%d days"_qs},
        {"the second of two comments", "<!-- one --><!-- two --><string name=\"a\">A</string>", u"a=A # two "_qs},
        {"a comment before a colour stays pending",
         "<!-- c --><color name=\"x\">#fff</color><string name=\"a\">A</string>", u"a=A # c "_qs},
        {"a comment before an array belongs to none of its items, nor to the string after it",
         "<!-- arr --><string-array name=\"l\"><item>x</item></string-array><string name=\"a\">A</string>",
         u"l_0=x | a=A"_qs},
        {"nor does one before plurals",
         "<!-- p --><plurals name=\"p\"><item quantity=\"one\">x</item></plurals><string name=\"a\">A</string>",
         u"p_one=x | a=A"_qs},
        {"a string without name makes no row and keeps the comment",
         "<!-- k --><string>x</string><string name=\"a\">A</string>", u"a=A # k "_qs},
        {"an empty array gives nothing", "<string-array name=\"e\"/><string name=\"a\"/>", u"a="_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(summary(rows("<resources>" + c.body + "</resources>")), c.rows) << c.what;
}

// Extras and positions that the writer relies on.
TEST(XMLReading, ExtrasAndPositions)
{
    // One element of each kind, the last with markup inside. The tools prefix is not declared on
    // the root, and its attributes are still read under their names as written.
    const auto lines = rows("<resources>\n  <string name=\"a\" translatable=\"false\" tools:ignore=\"X\">A</string>\n"
                            "  <string-array name=\"l\" tools:ignore=\"Y\">\n    <item>x</item>\n  </string-array>\n"
                            "  <plurals name=\"p\">\n    <item quantity=\"one\">1</item>\n  </plurals>\n"
                            "  <string name=\"m\">a<b>b</b></string>\n</resources>");
    // Fatal, because the lines below index the list up to 3.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].extras.value(XMLExtrasKey::XMLStringNodeName).toString(), u"string"_qs);
    EXPECT_EQ(lines[0].extras.value(ExtrasKey::XMLAttributes).toMap(),
              (QVariantMap{{u"name"_qs, u"a"_qs}, {u"translatable"_qs, u"false"_qs}, {u"tools:ignore"_qs, u"X"_qs}}));
    // An array item carries the name of its container and not "item", which is how the kind of a
    // row can be told from its extras.
    EXPECT_EQ(lines[1].extras.value(XMLExtrasKey::XMLStringNodeName).toString(), u"string-array"_qs);
    // The container's attributes have a key of their own, so they do not mix with those of the
    // item.
    EXPECT_EQ(lines[1].extras.value(ExtrasKey::XMLParentAttributes).toMap(),
              (QVariantMap{{u"name"_qs, u"l"_qs}, {u"tools:ignore"_qs, u"Y"_qs}}));
    EXPECT_EQ(lines[2].extras.value(XMLExtrasKey::XMLStringNodeName).toString(), u"plurals"_qs);
    EXPECT_EQ(lines[2].extras.value(ExtrasKey::XMLAttributes).toMap(), (QVariantMap{{u"quantity"_qs, u"one"_qs}}));
    // The flag is set only for a value read as markup. For plain text the key is missing
    // altogether rather than false, as the next line checks.
    EXPECT_TRUE(lines[3].extras.value(XMLExtrasKey::XMLInnerXML).toBool());
    EXPECT_FALSE(lines[0].extras.contains(XMLExtrasKey::XMLInnerXML));
    // Positions grow in document order and never repeat within a file.
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_GT(*lines[i].originalIndex, *lines[i - 1].originalIndex);
}

// Files that give no rows: not well-formed (an empty file among them for the reader), another root.
TEST(XMLReading, NoRows)
{
    // Only bytes that are not well-formed are refused here: the string is still open when the root
    // ends. Another root or mere white space is a successful read without entries.
    EXPECT_FALSE(resources::read("<resources><string name=\"a\">x</resources>"));
    EXPECT_TRUE(resources::read("<manifest><string name=\"a\">x</string></manifest>")->entries.isEmpty());
    EXPECT_TRUE(resources::read("  \n")->entries.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values/strings.xml"));
    XMLFileReader reader;
    // Through the reader a refused file looks like one without rows: readValues gives an empty
    // list for both contents. Each round writes over the same path.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("<resources><string name=\"a\">x</resources>")}) {
        writeFile(path, bytes);
        EXPECT_TRUE(reader.readValues(reader.makeFile(path, Language::english())).isEmpty());
    }
    // A repeated key does not make the read fail. It is listed once, although two elements have
    // it.
    const auto repeated = resources::read("<resources><string name=\"a\">1</string><string name=\"a\">2</string></resources>");
    EXPECT_EQ(repeated->repeatedKeys, QStringList{u"a"_qs});
}

// An array or plurals named twice is refused for writing (an item put back could not tell which
// one it came from), also when no item key repeats; one name for two kinds is no repetition.
TEST(XMLReading, ArraysAndPluralsNamedTwiceAreRepeatedKeys)
{
    // The repeated name is that of the container, not of an item. In the first case the keys
    // days_one and days_other differ, yet days is listed. In the second the other item has no
    // quantity and gives no row, and in the third the second array is empty, but both names still
    // count. The last uses x for three kinds and lists nothing.
    const struct {
        const char *bytes;
        QStringList repeated;
    } cases[] = {
        {"<resources><plurals name=\"days\"><item quantity=\"one\">a</item></plurals>"
         "<plurals name=\"days\"><item quantity=\"other\">b</item></plurals></resources>",
         {u"days"_qs}},
        {"<resources><plurals name=\"days\"><item quantity=\"one\">a</item></plurals>"
         "<plurals name=\"days\"><item count=\"other\">b</item></plurals></resources>",
         {u"days"_qs}},
        {"<resources><string-array name=\"c\"><item>a</item></string-array>"
         "<string-array name=\"c\"/></resources>",
         {u"c"_qs}},
        {"<resources><string-array name=\"x\"><item>a</item></string-array>"
         "<plurals name=\"x\"><item quantity=\"one\">b</item></plurals><string name=\"x\">c</string></resources>",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto read = resources::read(QByteArray(c.bytes));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->repeatedKeys, c.repeated);
    }
}
