/*
 * Checks reading, navigating, editing and writing of Xcode project files. The first tests feed
 * short texts to the property-list parser and compare a compact rendering or an error position.
 * The later ones load a project from a fixture or an inline text, change it through typed handles,
 * and compare the bytes it would write with the original, line by line. Handles act on the project
 * they came from, so an edit through one shows in the project's data. Several tests also read the
 * written bytes again, because what the edited project reports must agree with what a fresh load
 * finds.
 */
#include "platform/xcodeproj/xcodeproj.h"

#include "support/testfiles.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace varnolt::xcodeproj;
using namespace Qt::StringLiterals;

namespace {

// The folder comes from a macro set by the build, so the tests do not depend on the directory they
// are started in.
const QString kFixtures = QStringLiteral(VARNOLT_FIXTURES) + u"/xcodeproj"_s;
const QString kTiny = kFixtures + u"/Tiny/Tiny.xcodeproj"_s;

// A file that cannot be opened gives the same empty array as an empty file, so a caller sees the
// trouble only through its own comparison.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Tiny fixture as if its bundle stood at `bundle` (which need not exist).
XcodeProject tinyAt(const QString &bundle)
{
    // The bytes come from the fixture and the path is only handed along, so tests can expect fixed
    // paths such as /p/App/Resources on any machine, and nothing is written next to the fixture.
    auto project = XcodeProject::fromData(contents(kTiny + u"/project.pbxproj"_s), bundle);
    if (!project)
        ADD_FAILURE() << project.error().message().toStdString();
    return std::move(*project);
}

XcodeProject openProject(const QString &path)
{
    auto project = XcodeProject::open(path);
    if (!project)
        ADD_FAILURE() << project.error().message().toStdString();
    return std::move(*project);
}

// A compact rendering of a value for table comparisons: strings as written between «»,
// annotations after "#", data as <hex>.
QString render(const PlistValue &value)
{
    QString out;
    switch (value.type()) {
    case PlistValue::Type::string:
        // The annotation goes after the closing mark, so it cannot be taken for part of the text:
        // b followed by the comment ann renders as «b»#ann, while a string without one ends at the
        // mark.
        out = u"«"_s + value.toString() + u"»"_s;
        if (!value.annotation().isEmpty())
            out += u"#"_s + value.annotation();
        break;
    case PlistValue::Type::data:
        // Hex digits come out in lower case and without gaps, so <0fbd 7777> in the source renders
        // as <0fbd7777>.
        out = u"<"_s + QString::fromLatin1(value.toData().toHex()) + u">"_s;
        break;
    case PlistValue::Type::array: {
        QStringList items;
        for (const PlistValue &item : value.toArray())
            items.append(render(item));
        out = u"["_s + items.join(u',') + u"]"_s;
        break;
    }
    case PlistValue::Type::dictionary: {
        QStringList items;
        // Entries are rendered in the order the dictionary holds them, so a parser that reordered
        // keys would fail the comparison. Only the key's text is shown; a comment after a key
        // leaves no trace here.
        for (const auto &entry : value.toDictionary().entries())
            items.append(entry.key + u"="_s + render(entry.value));
        out = u"{"_s + items.join(u';') + u"}"_s;
        break;
    }
    }
    return out;
}

// The lines of `after` that are not in `before` and the reverse, for diffs that only add or
// only remove whole lines (enough for the writer's edits, which keep every other line).
struct LineDiff {
    QStringList added;
    QStringList removed;
};

// Works on whole lines, so a changed line appears once as removed and once as added. A carriage
// return stays part of its line, and a text that ends in a newline has an empty last line.
LineDiff diffLines(const QByteArray &before, const QByteArray &after)
{
    const QStringList a = QString::fromUtf8(before).split(u'\n');
    const QStringList b = QString::fromUtf8(after).split(u'\n');
    // Longest common subsequence; the files in these tests are small.
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Cell [i][j] holds how many lines the tails a[i..] and b[j..] have in common. The extra row
    // and column stay zero and stand for an empty tail, so the fill from the end can read i + 1
    // and j + 1 without a bounds check.
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    LineDiff diff;
    qsizetype i = 0;
    qsizetype j = 0;
    // Walks from the front and drops the line whose loss keeps the longer common tail; on a tie
    // the removal comes first. For x, y turned into y, x both tails score 1, so x is removed, y
    // matches and x is added at the end.
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            ++i;
            ++j;
        } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
            diff.removed.append(a[i++]);
        } else {
            diff.added.append(b[j++]);
        }
    }
    // One side is used up by now, so at most one of these two loops does anything, and the lines
    // left over belong wholly to the other side.
    while (i < n)
        diff.removed.append(a[i++]);
    while (j < m)
        diff.added.append(b[j++]);
    return diff;
}

// Marks every object changed without changing its content, so that all of them are
// re-serialised: the result must equal the input for a file in Xcode's layout.
void touchEveryObject(XcodeProject &project)
{
    // The loop variable is a copy of a handle, yet the edit reaches the project. The field is
    // taken away again at once, so the object's content is what it was while the project now
    // counts it as changed.
    for (PBXObject object : project.objects()) {
        object.setField(u"zzzTouched"_s, PlistValue(u"1"_s));
        object.removeField(u"zzzTouched"_s);
    }
}

QStringList projectFilesBelow(const QString &folder)
{
    QStringList result;
    // Looks for the inner project.pbxproj files, not for bundles. Callers that open a project
    // therefore pass on the folder that holds the file.
    QDirIterator it(folder, {u"project.pbxproj"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        result.append(it.next());
    // A directory walk promises no order, and sorting gives the same sequence of files on each
    // run.
    result.sort();
    return result;
}

// The objects of a project file as the independent reader sees them: id -> isa.
std::optional<QJsonObject> openstepObjects(const QString &python, const QString &file)
{
    QProcess process;
    // With -c the interpreter puts the first argument after the script into sys.argv[1], so the
    // path needs no quoting inside the script text.
    process.start(python, {u"-c"_s,
                           u"import json, openstep_plist, sys\n"
                           "d = openstep_plist.load(open(sys.argv[1], encoding='utf-8'))\n"
                           "print(json.dumps({k: v.get('isa') for k, v in d['objects'].items()}))\n"_s,
                           file});
    // A process that never started, one that runs longer than 60 seconds and one that exits with
    // an error all end as nullopt, which keeps them apart from a project with no objects.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

// ---- the property-list parser ----

TEST(XcodeProjPlist, ParsesEveryValueShape)
{
    struct Case {
        const char *input;
        const char16_t *expected;
    };
    // Two rows need a closer look. In \101\x the first escape is octal 101, that is 65 or 'A', and
    // the unknown escape gives its own letter, hence «Ax». In d/e//x the lone slash belongs to the
    // word, the double one starts a comment, and a line comment does not become an annotation.
    const Case cases[] = {
        // bare and quoted strings
        {"{a = b;}", u"{a=«b»}"},
        {"{key = some/path_1.2-x:$y;}", u"{key=«some/path_1.2-x:$y»}"},
        {"{\"a b\" = \"c d\";}", u"{a b=«c d»}"},
        {"{a = 'single quoted';}", u"{a=«single quoted»}"},
        {"{a = \"\";}", u"{a=«»}"},
        // escapes
        {"{a = \"q\\\"q\\\\b\";}", u"{a=«q\"q\\b»}"},
        {"{a = \"l1\\nl2\\tt\\r\";}", u"{a=«l1\nl2\tt\r»}"},
        {"{a = \"\\U00e9\\u263A\";}", u"{a=«é☺»}"},
        {"{a = \"\\101\\x\";}", u"{a=«Ax»}"},
        // UTF-8 as is
        {"{a = \"日本語 ✓\";}", u"{a=«日本語 ✓»}"},
        // comments anywhere white space may be; one right after a string is its annotation
        {"// head\n/* c */ { // line\n a /* k */ = ( b /* ann */, c, ); /* tail */ }",
         u"{a=[«b»#ann,«c»]}"},
        {"{a = b /*x*/;}", u"{a=«b»#x}"},
        {"{a = b/*x*/; c = d/e//x\n;}", u"{a=«b»#x;c=«d/e»}"},
        // data, arrays, dictionaries
        {"{d = <0fbd 7777>; e = <>;}", u"{d=<0fbd7777>;e=<>}"},
        {"{a = (); b = {}; c = (x, y); d = (x, y, );}", u"{a=[];b={};c=[«x»,«y»];d=[«x»,«y»]}"},
        {"{a = {b = {c = (d, {e = f;});};};}", u"{a={b={c=[«d»,{e=«f»}]}}}"},
        {"(a, \"b\", <00>)", u"[«a»,«b»,<00>]"},
        // the same bytes as an escaped string, an annotation and a bare word each read their own way
        {"{a = \"x\\ty\" /* x\\ty */; b = \"x\\ty\"; c = 'x y'; d = \"x y\"; e = x;}",
         u"{a=«x\ty»#x\\ty;b=«x\ty»;c=«x y»;d=«x y»;e=«x»}"},
    };
    // Each input is a complete text of its own, so a failing row points at one rule. The trace
    // names the input, since the assertion alone would not tell which row it was.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        auto value = parsePlist(QByteArrayView(c.input));
        ASSERT_TRUE(value.has_value()) << value.error().message().toStdString();
        EXPECT_EQ(render(*value), QString::fromUtf16(c.expected));
    }
}

TEST(XcodeProjPlist, BareWordsHoldExactlyTheirBytes)
{
    // Every byte value inside a long bare word, on both sides of a 16-byte step: the word holds
    // it only when it is one of a bare word's bytes; any other byte ends the word and, where a
    // ';' is wanted, fails the parse.
    const QByteArray bareBytes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$/:.-+";
    // Starts at 1 and so leaves out the zero byte. Values from 128 up are tried as single bytes,
    // which no bare word may hold.
    for (int c = 1; c < 256; ++c) {
        for (int position : {0, 7, 15, 16, 17, 31}) {
            // The 40 bytes after the tested one keep the word running well past the next 16-byte
            // step, and positions 15, 16 and 17 put the byte just before, on and just after that
            // boundary.
            const QByteArray word = QByteArray(position, 'a') + char(c) + QByteArray(40, 'b');
            const auto value = parsePlist("{k = " + word + ";}");
            // Success alone proves too little. A space at position 0 is skipped as white space and
            // the parse succeeds with only the b's, so the text read is compared with the whole
            // word as well.
            const bool whole = value.has_value() && value->toDictionary().string(u"k"_s) == QString::fromLatin1(word);
            EXPECT_EQ(whole, bareBytes.contains(char(c))) << "byte " << c << " at " << position;
        }
    }
    // A comment start inside a long word ends it, wherever it falls; a lone '/' does not.
    for (int position = 0; position < 40; ++position) {
        // Slash and x make a lone slash that must stay in the word, and the tail of 0 to 6 b's
        // varies the distance to the comment. At position 9 the head is nine a's, /x and two b's.
        const QByteArray head = QByteArray(position, 'a') + "/x" + QByteArray(position % 7, 'b');
        for (const QByteArray &comment : {QByteArray("//note\n"), QByteArray("/*note*/")}) {
            // The comment touches the word with no space between them, so the word has to end
            // because of the comment's first two characters. The line comment carries its own
            // newline, otherwise it would swallow the closing characters.
            const QByteArray text = "{k = " + head + comment + QByteArray(40, ' ') + ";}";
            const auto value = parsePlist(text);
            ASSERT_TRUE(value.has_value()) << text.constData();
            EXPECT_EQ(value->toDictionary().string(u"k"_s), QString::fromLatin1(head)) << text.constData();
        }
    }
}

// A parser that shares equal texts must not hand out one text for another that merely resembles
// it. The list read back has to match the expected one entry by entry, so a single mix-up shows.
TEST(XcodeProjPlist, TextsThatDifferInOneByteStayApart)
{
    // Lengths around the steps in which texts are hashed and compared (4, 8 and 24 bytes),
    // differing in the first, a middle or the last byte.
    QByteArray text = "(";
    QStringList expected;
    for (int length = 1; length <= 40; ++length) {
        // For length 1 the three positions coincide and the words a and b simply come three times.
        // Repeats are welcome here, since a text met again must still read as itself.
        for (int position : {0, length / 2, length - 1}) {
            QByteArray word(length, 'a');
            for (const char c : {'a', 'b'}) {
                // Writes a and then b into the same place, so two neighbouring words differ in
                // exactly this byte and agree in length and everything else.
                word[position] = c;
                text += word + ", ";
                expected.append(QString::fromLatin1(word));
            }
        }
    }
    // The last word is followed by a comma and a space. The parser accepts a comma before the
    // closing bracket, so the loop needs no special case for its final entry.
    text += ")";
    auto value = parsePlist(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toStringList(), expected);
}

TEST(XcodeProjPlist, TextsStayThemselvesWhenTheTableGrowsAndOutsideAscii)
{
    // Thousands of distinct texts (the table of one parse grows several times), each met again
    // after the growth; non-ASCII texts of equal byte length and texts that decode to the same
    // characters as an ASCII one only in length.
    QByteArray text = "(";
    QStringList expected;
    const QStringList odd{u"é"_s, u"ée"_s, u"eé"_s, u"aé"_s, u"Ω"_s, u"ΩΩ"_s, u"\u4e2d\u6587"_s, u"\u4e2d\u6588"_s,
                          u"😀"_s, u"😁"_s, u"ab"_s, u"abc"_s};
    // The second round writes the same words in the same order, which makes each one a lookup of a
    // text stored before the table grew.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            // 3001 is prime and does not divide 7919, so the 3000 values of i give 3000 different
            // numbers in scattered order: 0, 1917, 833 and so on.
            const QString word = u"w%1"_s.arg(i * 7919 % 3001);
            text += word.toUtf8() + ", ";
            expected.append(word);
        }
        for (const QString &word : odd) {
            // These words are written in quotes because bytes outside ASCII cannot stand in a bare
            // word.
            text += '"' + word.toUtf8() + "\", ";
            expected.append(word);
        }
    }
    text += ")";
    auto value = parsePlist(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toStringList(), expected);
}

// Line and column both count from 1. An error at the end of the text is reported one past the last
// character, so the six characters of an unfinished entry such as {a = b give column 7.
TEST(XcodeProjPlist, ReportsErrorsWithTheirPosition)
{
    struct Case {
        const char *input;
        int line;
        int column;
        const char16_t *contains;
    };
    // An unterminated string or comment is reported where it opens, not where the text runs out:
    // the quote in {a = "x;} is column 6. In the row with $(X) the dollar sign is a valid bare
    // word, so the complaint falls on the bracket after it, in column 7.
    const Case cases[] = {
        {"", 1, 1, u"no property list"},
        {"{a = b", 1, 7, u"';' was expected"},
        {"{a = ", 1, 6, u"end of text"},
        {"(a, ", 1, 5, u"end of text"},
        {"{a = \"x;}", 1, 6, u"unterminated quoted string"},
        {"{a = b}", 1, 7, u"';' was expected"},
        {"{a b;}", 1, 4, u"'=' was expected"},
        {"(a b)", 1, 4, u"',' or ')'"},
        {"<0f1>", 1, 5, u"odd number"},
        {"<0fzz>", 1, 4, u"invalid character in data"},
        {"{a = b; /* open", 1, 9, u"unterminated comment"},
        {"{a = b;} c", 1, 10, u"after the property list"},
        {"{a = @;}", 1, 6, u"unexpected character"},
        {"{\n  a = b;\n  c = ;\n}", 3, 7, u"unexpected character ';'"},
        {"{a = \"\\U\";}", 1, 7, u"hexadecimal"},
        {"{a = $(X);}", 1, 7, u"';' was expected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        auto value = parsePlist(QByteArrayView(c.input));
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().line, c.line);
        EXPECT_EQ(value.error().column, c.column);
        EXPECT_TRUE(value.error().description.contains(QString::fromUtf16(c.contains)))
            << value.error().description.toStdString();
    }
}

TEST(XcodeProjPlist, RefusesNestingDeeperThanTheLimit)
{
    // Without a limit, a parser that calls itself for each bracket could run out of stack on a
    // text like this. It has to come back with an ordinary error instead.
    const QByteArray deep = QByteArray(100000, '(') + QByteArray(100000, ')');
    auto value = parsePlist(deep);
    ASSERT_FALSE(value.has_value());
    // Offsets count from 0, so the bracket at offset N opens level N + 1. The first one beyond the
    // limit therefore stands at an offset equal to the limit.
    EXPECT_EQ(value.error().offset, kDefaultMaxPlistDepth);
    EXPECT_TRUE(value.error().description.contains(u"nesting"_s));

    // The limit itself is still allowed: ten levels pass with a limit of 10 and eleven do not.
    const QByteArray fits = QByteArray(10, '(') + QByteArray(10, ')');
    EXPECT_TRUE(parsePlist(fits, 10).has_value());
    EXPECT_FALSE(parsePlist(QByteArray(11, '(') + QByteArray(11, ')'), 10).has_value());
}

TEST(XcodeProjPlist, QuotesStringsAsXcodeDoes)
{
    // The writer leaves fewer texts bare than the reader accepts. A hyphen or a plus sign is fine
    // in a bare word when read, yet zh-Hans and a+b are written in quotes. The empty text needs
    // quotes too, since nothing at all would not be a value.
    const std::pair<QString, QString> cases[] = {
        {u"en"_s, u"en"_s},
        {u"text.plist.strings"_s, u"text.plist.strings"_s},
        {u"$(SRCROOT)/a"_s, u"\"$(SRCROOT)/a\""_s},
        {u"Sources/main_1.2:3$"_s, u"Sources/main_1.2:3$"_s},
        {u""_s, u"\"\""_s},
        {u"<group>"_s, u"\"<group>\""_s},
        {u"zh-Hans"_s, u"\"zh-Hans\""_s},
        {u"wrapper.app-extension"_s, u"\"wrapper.app-extension\""_s},
        {u"a b"_s, u"\"a b\""_s},
        {u"a+b"_s, u"\"a+b\""_s},
        {u"Tiny Äpp"_s, u"\"Tiny Äpp\""_s},
        {u"say \"hi\"\\"_s, u"\"say \\\"hi\\\"\\\\\""_s},
        {u"l1\nl2\t"_s, u"\"l1\\nl2\\t\""_s},
        // bare "//" would read back as a comment
        {u"https://example.com/x.git"_s, u"\"https://example.com/x.git\""_s},
    };
    for (const auto &[text, expected] : cases) {
        // The exact spelling matters, not only that it reads back: a value quoted differently from
        // Xcode would turn up as a changed line in a file that is otherwise kept byte for byte.
        EXPECT_EQ(quotedString(text), expected) << text.toStdString();
        // and it reads back as the same text
        auto back = parsePlist((u"{k = "_s + quotedString(text) + u";}"_s).toUtf8());
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        EXPECT_EQ(back->toDictionary().string(u"k"_s), text);
    }
}

// ---- loading ----

TEST(XcodeProject, LoadFailuresAreSmallValues)
{
    QTemporaryDir dir;
    // Nothing by that name exists in the new temporary folder, so the file cannot be read and the
    // error must say so instead of calling it a parse error.
    auto missing = XcodeProject::open(dir.filePath(u"Missing.xcodeproj"_s));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, XcodeProjectError::Kind::unreadable);

    struct Case {
        QByteArray data;
        XcodeProjectError::Kind kind;
    };
    // The first two rows fail as text: one ends too early, the other holds a byte that is never
    // valid in UTF-8. The rest are readable property lists that lack a usable root: no objects, an
    // array at the top, a root of another isa, a root id without an object, and a root that is a
    // plain string.
    const Case cases[] = {
        {"{objects = {", XcodeProjectError::Kind::parse},
        {"{a = \"\xff\";}", XcodeProjectError::Kind::parse},
        {"{archiveVersion = 1;}", XcodeProjectError::Kind::notAProject},
        {"(a, b)", XcodeProjectError::Kind::notAProject},
        {"{objects = {A = {isa = PBXGroup;};}; rootObject = A;}", XcodeProjectError::Kind::notAProject},
        {"{objects = {A = {isa = PBXProject;};}; rootObject = B;}", XcodeProjectError::Kind::notAProject},
        {"{objects = {A = x;}; rootObject = A;}", XcodeProjectError::Kind::notAProject},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        auto project = XcodeProject::fromData(c.data);
        ASSERT_FALSE(project.has_value());
        EXPECT_EQ(project.error().kind, c.kind);
        EXPECT_FALSE(project.error().message().isEmpty());
    }
    auto badUtf8 = XcodeProject::fromData("{\n a = \"\xc3\x28\";}");
    // 0xC3 announces a two-byte character but 0x28, an opening bracket, cannot continue it. The
    // error names the first byte of the broken character: offset 8, after the brace, the newline
    // and the six characters up to and including the quote.
    ASSERT_TRUE(badUtf8.error().parseError.has_value());
    EXPECT_EQ(badUtf8.error().parseError->line, 2);
    EXPECT_EQ(badUtf8.error().parseError->offset, 8);
    // Found wherever it stands in a long ASCII text, on both sides of each step the check takes.
    for (const qsizetype at : {qsizetype(7), qsizetype(8), qsizetype(31), qsizetype(32), qsizetype(33), qsizetype(70)}) {
        // The opening {a = " takes six bytes, so at - 6 fill bytes put the broken character
        // exactly at the wanted offset. 0xE2 0x82 needs a third byte of its own and gets a y.
        const QByteArray data = "{a = \"" + QByteArray(at - 6, 'x') + "\xe2\x82" + QByteArray(80, 'y') + "\";}";
        auto bad = XcodeProject::fromData(data);
        ASSERT_FALSE(bad.has_value());
        ASSERT_TRUE(bad.error().parseError.has_value());
        EXPECT_EQ(bad.error().parseError->offset, at);
    }
}

// Nothing is edited, so the output has to be the input whatever its layout. That includes fixtures
// that Xcode itself would have written differently.
TEST(XcodeProject, EveryFixtureWritesBackByteForByte)
{
    const QStringList files = projectFilesBelow(kFixtures);
    // The tests name three fixture projects, and a scan that found fewer would let the loop pass
    // without checking much.
    ASSERT_GE(files.size(), 3);
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray original = contents(file);
        XcodeProject project = openProject(QFileInfo(file).path());
        EXPECT_FALSE(project.hasChanges());
        EXPECT_EQ(project.data(), original);
    }
}

TEST(XcodeProject, ReserialisedObjectsKeepXcodeLayout)
{
    // Only fixtures in Xcode's own layout can pass this. The Compact fixture has no section
    // comments and would rightly come out with other lines once its objects are serialised anew.
    for (const QString &name : {u"Tiny"_s, u"Bare"_s}) {
        const QString bundle = kFixtures + u'/' + name + u'/' + name + u".xcodeproj"_s;
        XcodeProject project = openProject(bundle);
        touchEveryObject(project);
        // The change flag is checked first. If touching the objects had no effect, data() would
        // return the original bytes and the comparison below would prove nothing.
        EXPECT_TRUE(project.hasChanges());
        const LineDiff diff = diffLines(contents(bundle + u"/project.pbxproj"_s), project.data());
        EXPECT_EQ(diff.added, QStringList()) << name.toStdString();
        EXPECT_EQ(diff.removed, QStringList()) << name.toStdString();
    }
}

TEST(XcodeProject, CorpusProjectsWriteBackByteForByte)
{
    // The projects come from a folder named in the environment, since they are not among the
    // fixtures. Without it the test is reported as skipped, not as passed.
    const QString corpus = qEnvironmentVariable("VARNOLT_CORPUS");
    if (corpus.isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    const QStringList files = projectFilesBelow(corpus);
    ASSERT_FALSE(files.isEmpty());
    const QString python = varnolt::test::openstepPython();
    int compared = 0;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray original = contents(file);
        XcodeProject project = openProject(QFileInfo(file).path());
        // This comparison has to come before the objects are touched, as it covers the untouched
        // path, where the original bytes are kept.
        EXPECT_EQ(project.data(), original);
        // Every object re-serialised in Xcode's layout reproduces the file as well.
        touchEveryObject(project);
        const QByteArray rewritten = project.data();
        // Only the first differing line of each side is reported. A whole diff of a large project
        // would bury the one line that shows which layout rule was missed.
        if (rewritten != original) {
            const LineDiff diff = diffLines(original, rewritten);
            ADD_FAILURE() << "first lines that differ:\n-" << diff.removed.value(0).toStdString() << "\n+"
                          << diff.added.value(0).toStdString();
        }
        if (!python.isEmpty()) {
            // The outside reader is given the original file, so this checks the parser and not the
            // writer. The number of objects is compared, which would reveal one skipped or read
            // twice.
            const auto objects = openstepObjects(python, file);
            ASSERT_TRUE(objects.has_value());
            EXPECT_EQ(objects->size(), project.objects().size());
            // Counts the files that really went through the outside reader, to be held against the
            // number of files found.
            ++compared;
        }
    }
    if (!python.isEmpty())
        varnolt::test::expectCompared(u"openstep_plist"_s, compared, int(files.size()));
}

// ---- typed access ----

TEST(XcodeProject, TypedAccessToTheObjects)
{
    XcodeProject project = openProject(kTiny);
    const PBXProject root = project.rootObject();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.id(), u"D00000000000000000000001"_s);
    // Regions are expected in the order of the file, Base included, though it is no language code.
    EXPECT_EQ(root.knownRegions(), (QStringList{u"en"_s, u"Base"_s, u"de"_s, u"zh-Hans"_s}));
    EXPECT_EQ(root.mainGroup().id(), u"C10000000000000000000001"_s);
    EXPECT_EQ(project.projects().size(), 1);

    // variant groups in file order, their children and kinds
    const QList<PBXVariantGroup> variantGroups = project.variantGroups();
    ASSERT_EQ(variantGroups.size(), 2);
    EXPECT_EQ(variantGroups[0].name(), u"Localizable.strings"_s);
    EXPECT_EQ(variantGroups[1].name(), u"Main.storyboard"_s);
    // A field that is not there reads as no value, which differs from an empty text. The name of
    // this group comes from its own name field.
    EXPECT_FALSE(variantGroups[0].path().has_value());
    const QList<PBXFileElement> children = variantGroups[1].children();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].name(), u"Base"_s);
    EXPECT_EQ(children[0].path(), u"Base.lproj/Main.storyboard"_s);
    EXPECT_EQ(children[0].as<PBXFileReference>().lastKnownFileType(), u"file.storyboard"_s);
    EXPECT_TRUE(children[1].as<PBXFileReference>());
    // as<> yields an invalid handle when the object is of another kind, and a handle tests as
    // false then. A variant group does count as a group, as the check two lines below shows, so
    // code written for groups takes both.
    EXPECT_FALSE(children[1].as<PBXGroup>());
    EXPECT_FALSE(variantGroups[0].as<PBXFileReference>());
    EXPECT_TRUE(variantGroups[0].as<PBXGroup>());

    // the child-to-parent index
    EXPECT_EQ(children[0].parent().id(), variantGroups[1].id());
    // The parent is a group known by its path alone. name() must report that as missing and must
    // not fall back to the last part of the path.
    EXPECT_EQ(variantGroups[1].parent().name(), std::nullopt);
    EXPECT_EQ(variantGroups[1].parent().path(), u"Resources"_s);
    EXPECT_FALSE(root.mainGroup().parent());

    // file references: the String Catalog, a product with only an explicit type
    const QList<PBXFileReference> references = project.fileReferences();
    EXPECT_EQ(references.size(), 9);
    const auto catalog = project.object(u"A10000000000000000000005"_s).as<PBXFileReference>();
    EXPECT_EQ(catalog.lastKnownFileType(), u"text.json.xcstrings"_s);
    EXPECT_EQ(catalog.parent().path(), u"Resources"_s);
    const auto product = project.object(u"A10000000000000000000006"_s).as<PBXFileReference>();
    // A built product carries only the explicit type. The last known type must stay empty, so a
    // caller can tell which of the two the file holds.
    EXPECT_EQ(product.explicitFileType(), u"wrapper.application"_s);
    EXPECT_FALSE(product.lastKnownFileType().has_value());

    // a target, its resources phase and its build files
    const QList<PBXNativeTarget> targets = project.nativeTargets();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0].name(), u"Tiny"_s);
    EXPECT_EQ(root.targets(), targets);
    EXPECT_EQ(targets[0].buildPhases().size(), 2);
    const PBXResourcesBuildPhase resources = targets[0].resourcesBuildPhase();
    ASSERT_TRUE(resources);
    const QList<PBXBuildFile> files = resources.files();
    ASSERT_EQ(files.size(), 3);
    // Build files come in the order of the phase, so index 0 is the variant group and index 2 the
    // catalog. A build file may refer to a variant group as a whole instead of to its single
    // files.
    EXPECT_EQ(files[0].fileRef().id(), variantGroups[0].id());
    EXPECT_TRUE(files[0].fileRef().as<PBXVariantGroup>());
    EXPECT_EQ(files[2].fileRef().id(), catalog.id());

    // build configurations and settings
    const QList<XCBuildConfiguration> configurations = targets[0].buildConfigurationList().buildConfigurations();
    ASSERT_EQ(configurations.size(), 1);
    EXPECT_EQ(configurations[0].name(), u"Debug"_s);
    const PlistDictionary settings = configurations[0].buildSettings();
    EXPECT_EQ(settings.string(u"PRODUCT_BUNDLE_IDENTIFIER"_s), u"com.example.tiny"_s);
    EXPECT_EQ(settings.string(u"INFOPLIST_KEY_CFBundleDisplayName"_s), u"Tiny Äpp"_s);
    EXPECT_EQ(settings.value(u"LD_RUNPATH_SEARCH_PATHS"_s)->toStringList(),
              (QStringList{u"$(inherited)"_s, u"@executable_path/Frameworks"_s}));
    // The bracketed condition is part of the key. Asking for the name without it would be a
    // different setting.
    EXPECT_EQ(root.buildConfigurationList().buildConfigurations()[0].buildSetting(
                  u"CODE_SIGN_IDENTITY[sdk=iphoneos*]"_s)->toString(),
              u"iPhone Developer"_s);

    // a synchronized folder and its exception set
    const QList<PBXFileSystemSynchronizedRootGroup> synchronized = project.synchronizedRootGroups();
    ASSERT_EQ(synchronized.size(), 1);
    EXPECT_EQ(synchronized[0].path(), u"Widgets"_s);
    EXPECT_EQ(synchronized[0].parent().id(), root.mainGroup().id());
    const auto exceptions = synchronized[0].exceptions();
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions[0].membershipExceptions(), (QStringList{u"Info.plist"_s, u"Read Me.md"_s}));
    // Handles compare equal when they stand for the same object, even though this one was reached
    // through the exception set and the other through the list of targets.
    EXPECT_EQ(exceptions[0].target(), targets[0]);

    // unknown ids give invalid handles that read as empty
    const PBXObject missing = project.object(u"FFFFFFFFFFFFFFFFFFFFFFFF"_s);
    // Because an invalid handle answers with empty values, chained calls such as a parent's parent
    // need a check only at the end.
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.isa().isEmpty());
    EXPECT_FALSE(missing.as<PBXGroup>());
}

// The paths are worked out from the project text alone, as the bundle's folder does not exist.
// That folder is the source root from which relative paths start.
TEST(XcodeProject, FullPathsBySourceTree)
{
    XcodeProject project = tinyAt(u"/home/u/Tiny/Tiny.xcodeproj"_s);
    const QString root = u"/home/u/Tiny"_s;
    // A path relative to its group collects the folders of the groups above it, and a group
    // without a path adds nothing, so the variant group has the same folder as Resources.
    // SOURCE_ROOT skips the groups, an absolute path stays as it is, and a build folder is unknown
    // here, so only the written name comes back.
    const std::pair<const char16_t *, QString> cases[] = {
        {u"C10000000000000000000001", root},                                 // main group
        {u"C10000000000000000000004", root + u"/App/Resources"_s},          // nested "<group>"
        {u"C30000000000000000000001", root + u"/App/Resources"_s},          // variant group without path
        {u"A10000000000000000000001", root + u"/App/Resources/en.lproj/Localizable.strings"_s},
        {u"A10000000000000000000005", root + u"/App/Resources/Localizable.xcstrings"_s},
        {u"A10000000000000000000008", root + u"/Config/Shared.xcconfig"_s}, // SOURCE_ROOT
        {u"A10000000000000000000009", u"/opt/tools/Tools.txt"_s},           // <absolute>
        {u"A10000000000000000000006", u"Tiny.app"_s},                       // BUILT_PRODUCTS_DIR: as written
        {u"E20000000000000000000001", root + u"/Widgets"_s},                // synchronized folder
    };
    for (const auto &[id, expected] : cases) {
        const auto element = project.object(QString::fromUtf16(id)).as<PBXFileElement>();
        ASSERT_TRUE(element) << QString::fromUtf16(id).toStdString();
        const auto path = project.fullPath(element);
        ASSERT_TRUE(path.has_value()) << path.error().message().toStdString();
        EXPECT_EQ(*path, expected);
    }
    // another source root, ".." resolved
    const auto other = project.fullPath(project.object(u"A10000000000000000000001"_s).as<PBXFileElement>(), u"/x/y/.."_s);
    // The given root replaces the one derived from the bundle, and /x/y/.. is first reduced to /x.
    EXPECT_EQ(other.value_or(QString()), u"/x/App/Resources/en.lproj/Localizable.strings"_s);

    // an element in no group has no "<group>" path
    auto orphan = XcodeProject::fromData("{objects = {P = {isa = PBXProject; mainGroup = G;}; G = {isa = PBXGroup; "
                                         "children = ();}; F = {isa = PBXFileReference; path = a.strings; sourceTree = "
                                         "\"<group>\";};}; rootObject = P;}",
                                         u"/p/P.xcodeproj"_s);
    ASSERT_TRUE(orphan.has_value());
    const auto noPath = orphan->fullPath(orphan->object(u"F"_s).as<PBXFileElement>());
    ASSERT_FALSE(noPath.has_value());
    // F is listed by no group, so there is nothing its path could be relative to. That is an error
    // and not a guess such as the source root.
    EXPECT_EQ(noPath.error().kind, XcodeProjectError::Kind::noPath);
}

TEST(XcodeProject, HostileReferencesEndInsteadOfLooping)
{
    // groups that are each other's children, a group that holds itself, a build file of itself
    auto project = XcodeProject::fromData(
        "{objects = {P = {isa = PBXProject; mainGroup = M;}; M = {isa = PBXGroup; children = (A);};"
        " A = {isa = PBXGroup; children = (B); path = a;}; B = {isa = PBXGroup; children = (A, F); path = b;};"
        " S = {isa = PBXGroup; children = (S); path = s;};"
        " F = {isa = PBXFileReference; path = f.strings; sourceTree = \"<group>\";};"
        " X /* X */ = {isa = PBXBuildFile; fileRef = X /* X */;};}; rootObject = P;}",
        u"/p/P.xcodeproj"_s);
    ASSERT_TRUE(project.has_value());
    for (const PBXFileElement &element : project->objects<PBXFileElement>()) {
        int steps = 0;
        // The limit of 100 is only there to end the test. The project has six elements, so a chain
        // that long would mean the parents form a loop.
        for (PBXGroup group = element.parent(); group && steps < 100; group = group.parent())
            ++steps;
        EXPECT_LT(steps, 100) << element.id().toStdString();
        (void)project->fullPath(element);
    }
    // B lists A as its child, but A keeps M as its parent. The way up from F is therefore B, A, M,
    // which gives the folders a and b once each.
    EXPECT_EQ(project->fullPath(project->object(u"F"_s).as<PBXFileElement>()).value_or(QString()),
              u"/p/a/b/f.strings"_s);
    // The name shown for a build file comes from the file it refers to, and X refers to itself.
    // Renaming it makes the project refresh the comments, which must end here and leave a file
    // that can be read.
    PBXObject self = project->object(u"X"_s);
    self.setField(u"name"_s, PlistValue(u"renamed"_s));
    EXPECT_TRUE(XcodeProject::fromData(project->data()).has_value());
}

// The main group is the top of every path: a group that lists it (when the file is read, or
// by a later change of its children) never becomes its parent, and the cycle is told.
TEST(XcodeProject, TheMainGroupNeverTakesAParent)
{
    auto project = XcodeProject::fromData(
        "{objects = {P = {isa = PBXProject; mainGroup = M;}; A = {isa = PBXGroup; children = (M, F); path = a;};"
        " M = {isa = PBXGroup; children = (A, B);}; B = {isa = PBXGroup; children = (); path = b;};"
        " F = {isa = PBXFileReference; path = f.strings; sourceTree = \"<group>\";};}; rootObject = P;}",
        u"/p/P.xcodeproj"_s);
    ASSERT_TRUE(project.has_value());
    const PBXGroup main = project->rootObject().mainGroup();
    EXPECT_FALSE(main.parent());
    // F is inside A and A is inside the main group. Had M taken A as its parent, the way up would
    // go round between the two and the path would have no end.
    EXPECT_EQ(project->fullPath(project->object(u"F"_s).as<PBXFileElement>()).value_or(QString()), u"/p/a/f.strings"_s);
    ASSERT_EQ(project->groupCycles().size(), 1);
    // The cycle is told from the main group down and back to it, so its name comes first and last.
    // The main group has neither name nor path and is shown as P.
    EXPECT_EQ(project->groupCycles()[0].names, (QStringList{u"P"_s, u"a"_s, u"P"_s}));
    EXPECT_FALSE(project->groupCycles()[0].detached);

    PBXObject b = project->object(u"B"_s);
    // Closes a second loop, M to B and back, by an edit instead of by the file. The answers must
    // be the same as if it had been read that way.
    b.setField(u"children"_s, PlistValue(PlistArray{PlistValue(u"M"_s)}));
    EXPECT_FALSE(main.parent());
    EXPECT_EQ(project->groupCycles().size(), 2);
    EXPECT_EQ(project->fullPath(project->object(u"F"_s).as<PBXFileElement>()).value_or(QString()), u"/p/a/f.strings"_s);
}

TEST(XcodeProject, FileTypesFromTheExtension)
{
    EXPECT_EQ(fileTypeForExtension(u"fr.lproj/Localizable.strings"_s), u"text.plist.strings"_s);
    EXPECT_EQ(fileTypeForExtension(u"Localizable.xcstrings"_s), u"text.json.xcstrings"_s);
    EXPECT_EQ(fileTypeForExtension(u"Main.storyboard"_s), u"file.storyboard"_s);
    // The extension is compared without regard to case.
    EXPECT_EQ(fileTypeForExtension(u"View.XIB"_s), u"file.xib"_s);
    EXPECT_EQ(fileTypeForExtension(u"Info.plist"_s), u"text.plist.xml"_s);
    EXPECT_EQ(fileTypeForExtension(u"Plurals.stringsdict"_s), u"text.plist.stringsdict"_s);
    // A name without an extension still gets a type, the general one, and does not fail.
    EXPECT_EQ(fileTypeForExtension(u"noextension"_s), u"file"_s);
}

// ---- editing ----

TEST(XcodeProject, AddedReferenceLandsSortedInItsSectionWithXcodeAnnotations)
{
    XcodeProject project = tinyAt(u"/p/Tiny.xcodeproj"_s);
    const QByteArray original = contents(kTiny + u"/project.pbxproj"_s);
    auto group = project.object(u"C30000000000000000000001"_s).as<PBXVariantGroup>();
    auto added = project.addFileReference(group, u"/p/App/Resources/fr.lproj/Localizable.strings"_s);
    ASSERT_TRUE(added.has_value()) << added.error().message().toStdString();
    // The name becomes the text of the comments that stand beside this id. Without it they would
    // show the file's own name, as they do for references that have only a path.
    added->setName(u"fr"_s);
    const QString id = added->id();
    // An id is 24 upper-case hex digits, the form of Xcode's own. It is new on each run, so the
    // expected lines below are built with it and not written out.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{24}$"_s).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(added->path(), u"fr.lproj/Localizable.strings"_s);
    EXPECT_EQ(added->lastKnownFileType(), u"text.plist.strings"_s);
    EXPECT_EQ(added->parent(), group);
    EXPECT_EQ(project.fullPath(*added).value_or(QString()), u"/p/App/Resources/fr.lproj/Localizable.strings"_s);
    // A new child goes to the end of its group, whatever its id; only the section of the objects
    // is sorted.
    EXPECT_EQ(group.childIds().last(), id);

    const QByteArray written = project.data();
    const LineDiff diff = diffLines(original, written);
    EXPECT_EQ(diff.removed, QStringList());
    EXPECT_EQ(diff.added,
              (QStringList{u"\t\t%1 /* fr */ = {isa = PBXFileReference; lastKnownFileType = text.plist.strings; "
                           "name = fr; path = fr.lproj/Localizable.strings; sourceTree = \"<group>\"; };"_s.arg(id),
                           u"\t\t\t\t%1 /* fr */,"_s.arg(id)}));

    // inside the PBXFileReference section, between the neighbours Xcode's sort gives
    const QString text = QString::fromUtf8(written);
    const qsizetype begin = text.indexOf(u"/* Begin PBXFileReference section */"_s);
    const qsizetype end = text.indexOf(u"/* End PBXFileReference section */"_s);
    const qsizetype at = text.indexOf(u"\t\t"_s + id + u" /* fr */ = {"_s);
    EXPECT_LT(begin, at);
    EXPECT_LT(at, end);
    QStringList sectionIds;
    // Cuts out the section and takes the id from each object line: two tabs, then 24 characters.
    // File references stand on one line each, so no field line can slip into the list.
    for (const QString &line : text.mid(begin, end - begin).split(u'\n')) {
        if (line.startsWith(u"\t\t"_s))
            sectionIds.append(line.mid(2, 24));
    }
    EXPECT_TRUE(std::is_sorted(sectionIds.cbegin(), sectionIds.cend()));
    EXPECT_TRUE(XcodeProject::fromData(written).has_value());

    // the same path again reuses the reference
    auto again = project.addFileReference(group, u"/p/App/Resources/fr.lproj/../fr.lproj/Localizable.strings"_s);
    // The detour through .. leads to the same file. Paths are compared after they are resolved, so
    // the call returns the first reference and leaves the written bytes as they were.
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id(), id);
    EXPECT_EQ(project.data(), written);
    // an existing child too
    auto existing = project.addFileReference(group, u"/p/App/Resources/de.lproj/Localizable.strings"_s);
    // The German file was in the group from the start. Adding it again must not give it a second
    // reference, which would show the file twice in Xcode.
    EXPECT_EQ(existing.value().id(), u"A10000000000000000000002"_s);
}

TEST(XcodeProject, SectionMarkersInsideObjectsAreText)
{
    // A value may hold a marker's text (a script, say): only the markers between objects count.
    // Emptying the variant group section must take its own markers, as when the values hold
    // other text. One object stands outside every section, as a hand-edited file may have it.
    const QByteArray sectionBegin = "/* Begin PBXVariantGroup section */\n";
    // The text from the id up to its isa line occurs where the group is defined, not where it is
    // merely listed, so it gives a sure place to insert a field.
    const QByteArray group = "C30000000000000000000001 /* Localizable.strings */ = {\n\t\t\tisa = PBXVariantGroup;\n";
    const auto project = [&](const QByteArray &beginText, const QByteArray &endText) {
        QByteArray text = contents(kTiny + u"/project.pbxproj"_s);
        // Goes in directly before the real marker, between two sections. The second insertion
        // searches the text again and so is not thrown off by the bytes added here.
        text.insert(text.indexOf(sectionBegin),
                    "\t\tD90000000000000000000001 = {isa = PBXBuildFile; script = \"" + beginText + "\"; };\n");
        text.insert(text.indexOf(group) + group.size(), "\t\t\tscript = \"" + endText + "\";\n");
        return text;
    };
    const auto emptied = [](const QByteArray &text) {
        auto project = XcodeProject::fromData(text, u"/p/Tiny.xcodeproj"_s);
        EXPECT_TRUE(project.has_value());
        if (!project)
            return QByteArray();
        // The inserted texts must survive plain reading and writing before anything is deleted;
        // otherwise a difference later on could not be blamed on the deletion.
        EXPECT_EQ(project->data(), text);
        project->deleteObject(project->object(u"C30000000000000000000001"_s));
        project->deleteObject(project->object(u"C30000000000000000000002"_s));
        return project->data();
    };
    // The doubled backslash leaves an escape in the file, not a line break, so the fake marker
    // stays inside one quoted string on one line.
    const QByteArray fake = "\\n/* Begin PBXVariantGroup section */\\n";
    // Takes the result for harmless text and puts the fake marker in afterwards. The text in the
    // group needs no such step, as it goes away with the group.
    const QByteArray expected = emptied(project("placeholder", "end")).replace("placeholder", fake);
    // The real marker ends in a line break and the fake one in an escape, so this search finds
    // only a real one.
    ASSERT_FALSE(expected.contains(sectionBegin));
    EXPECT_EQ(emptied(project(fake, "\\n/* End PBXVariantGroup section */\\n")), expected);
}

// The target is given as a full path and the project must find the written form that leads back to
// it. Asking for the full path of the new reference closes that circle.
TEST(XcodeProject, AddedReferencePathsFollowTheSourceTree)
{
    struct Case {
        QString bundle;
        QString target;
        QString sourceTree;
        QString expectedPath;
    };
    // The variant group has no folder of its own, so paths start at App/Resources. From there
    // /p/Other is reached by going up twice, hence ../../Other/x.strings. A relative bundle path
    // with a relative target works the same way and must not be made absolute.
    const Case cases[] = {
        {u"/p/Tiny.xcodeproj"_s, u"/p/App/Resources/fr.lproj/L.strings"_s, u"<group>"_s, u"fr.lproj/L.strings"_s},
        {u"/p/Tiny.xcodeproj"_s, u"/p/Other/x.strings"_s, u"<group>"_s, u"../../Other/x.strings"_s},
        {u"rel/Tiny.xcodeproj"_s, u"rel/App/Resources/fr.lproj/L.strings"_s, u"<group>"_s, u"fr.lproj/L.strings"_s},
        {u"/p/Tiny.xcodeproj"_s, u"/p/Config/y.xcconfig"_s, u"SOURCE_ROOT"_s, u"Config/y.xcconfig"_s},
        {u"/p/Tiny.xcodeproj"_s, u"/abs/z.txt"_s, u"<absolute>"_s, u"/abs/z.txt"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        XcodeProject project = tinyAt(c.bundle);
        auto group = project.object(u"C30000000000000000000001"_s).as<PBXGroup>();
        auto added = project.addFileReference(group, c.target, c.sourceTree);
        ASSERT_TRUE(added.has_value()) << added.error().message().toStdString();
        EXPECT_EQ(added->path(), c.expectedPath);
        EXPECT_EQ(added->sourceTree(), c.sourceTree);
        EXPECT_EQ(project.fullPath(*added).value_or(QString()), c.target);
    }
}

TEST(XcodeProject, AddedReferencesMakeTheirSectionWhenItIsMissing)
{
    // Xcode layout without a PBXFileReference section: a new section before PBXGroup
    {
        XcodeProject project = openProject(kFixtures + u"/Bare/Bare.xcodeproj"_s);
        // Added in the order b, a, so that the order of insertion and the order of names differ in
        // what is checked below.
        auto first = project.addFileReference(project.rootObject().mainGroup(), project.sourceRoot() + u"/b.xcstrings"_s);
        auto second = project.addFileReference(project.rootObject().mainGroup(), project.sourceRoot() + u"/a.strings"_s);
        ASSERT_TRUE(first && second);
        const QString text = QString::fromUtf8(project.data());
        // The ids are random and either may be the smaller one. The section is sorted by id, so
        // the expected text has to be put together from whichever comes first.
        const QString low = std::min(first->id(), second->id());
        const QString high = std::max(first->id(), second->id());
        const auto line = [&](const QString &id) {
            const QString path = id == first->id() ? u"b.xcstrings"_s : u"a.strings"_s;
            const QString type = id == first->id() ? u"text.json.xcstrings"_s : u"text.plist.strings"_s;
            return u"\t\t%1 /* %2 */ = {isa = PBXFileReference; lastKnownFileType = %3; path = %2; sourceTree = "
                   "\"<group>\"; };\n"_s.arg(id, path, type);
        };
        // The expected text includes the blank line after the new section and the first line of
        // the next. A section put in the wrong place or with the wrong spacing would not match.
        const QString section = u"/* Begin PBXFileReference section */\n"_s + line(low) + line(high)
                                + u"/* End PBXFileReference section */\n\n/* Begin PBXGroup section */\n"_s;
        EXPECT_TRUE(text.contains(section)) << text.toStdString();
        // In the group the references stand in the order they were added, unlike in the section
        // above.
        EXPECT_TRUE(text.contains(u"\t\t\tchildren = (\n\t\t\t\t%1 /* b.xcstrings */,\n\t\t\t\t%2 /* a.strings */,\n"
                                  "\t\t\t);"_s.arg(first->id(), second->id())));
    }
    // a file without section comments: placed by id among the objects, still readable
    {
        XcodeProject project = openProject(kFixtures + u"/Compact/Compact.xcodeproj"_s);
        auto group = project.object(u"0B"_s).as<PBXVariantGroup>();
        auto added = project.addFileReference(group, project.sourceRoot() + u"/Resources/fr.lproj/Localizable.strings"_s);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(added->path(), u"fr.lproj/Localizable.strings"_s);
        // This layout has no fixed form to compare with, so the result is read again and judged by
        // its content: the old child first, then the new one.
        auto reread = XcodeProject::fromData(project.data(), project.path());
        ASSERT_TRUE(reread.has_value()) << reread.error().message().toStdString() << project.data().toStdString();
        EXPECT_EQ(reread->object(u"0B"_s).as<PBXGroup>().childIds(), (QStringList{u"0D"_s, added->id()}));
        EXPECT_EQ(reread->object(added->id()).isa(), u"PBXFileReference"_s);
    }
}

TEST(XcodeProject, DeletingAnObjectRemovesItsLinesAndReferences)
{
    const QByteArray original = contents(kTiny + u"/project.pbxproj"_s);
    {
        // a file reference: its line and its entry in the variant group
        XcodeProject project = openProject(kTiny);
        // Deleting also strikes the id from the lists that name it. An id left behind in the group
        // would point to nothing.
        project.deleteObject(project.object(u"A10000000000000000000002"_s));
        EXPECT_FALSE(project.object(u"A10000000000000000000002"_s));
        EXPECT_EQ(project.object(u"C30000000000000000000001"_s).as<PBXGroup>().childIds(),
                  QStringList{u"A10000000000000000000001"_s});
        const LineDiff diff = diffLines(original, project.data());
        EXPECT_EQ(diff.added, QStringList());
        ASSERT_EQ(diff.removed.size(), 2);
        EXPECT_TRUE(diff.removed[0].startsWith(u"\t\tA10000000000000000000002 /* de */ = {isa = PBXFileReference;"_s));
        EXPECT_EQ(diff.removed[1], u"\t\t\t\tA10000000000000000000002 /* de */,"_s);
    }
    {
        // a variant group that a target builds: its build file goes too, from the phase as well
        XcodeProject project = openProject(kTiny);
        // The group's build file would be useless without it and is deleted along, which in turn
        // takes an entry out of the resources phase: three files become two. The two language
        // files lose only their entries here; their own definitions remain.
        project.deleteObject(project.object(u"C30000000000000000000001"_s));
        EXPECT_FALSE(project.object(u"B10000000000000000000001"_s));
        EXPECT_EQ(project.nativeTargets()[0].resourcesBuildPhase().files().size(), 2);
        const LineDiff diff = diffLines(original, project.data());
        EXPECT_EQ(diff.added, QStringList());
        // The lines are in file order, not in the order of deletion: the build file's section, the
        // list of the parent group, the phase, and then the group's own block.
        EXPECT_EQ(diff.removed,
                  (QStringList{
                      u"\t\tB10000000000000000000001 /* Localizable.strings in Resources */ = {isa = PBXBuildFile; "
                      "fileRef = C30000000000000000000001 /* Localizable.strings */; };"_s,
                      u"\t\t\t\tC30000000000000000000001 /* Localizable.strings */,"_s,
                      u"\t\t\t\tB10000000000000000000001 /* Localizable.strings in Resources */,"_s,
                      u"\t\tC30000000000000000000001 /* Localizable.strings */ = {"_s,
                      u"\t\t\tisa = PBXVariantGroup;"_s,
                      u"\t\t\tchildren = ("_s,
                      u"\t\t\t\tA10000000000000000000001 /* en */,"_s,
                      u"\t\t\t\tA10000000000000000000002 /* de */,"_s,
                      u"\t\t\t);"_s,
                      u"\t\t\tname = Localizable.strings;"_s,
                      u"\t\t\tsourceTree = \"<group>\";"_s,
                      u"\t\t};"_s,
                  }));
    }
}

// Begin and end markers around nothing would not match what Xcode writes. The blank line beside
// the section has to go as well, so that its neighbours are again one blank line apart.
TEST(XcodeProject, ASectionLeftEmptyGoesWithItsMarkers)
{
    XcodeProject project = openProject(kTiny);
    // The two variant groups are the whole section. It is the second deletion that empties it.
    project.deleteObject(project.object(u"C30000000000000000000001"_s));
    project.deleteObject(project.object(u"C30000000000000000000002"_s));
    const QString text = QString::fromUtf8(project.data());
    EXPECT_FALSE(text.contains(u"PBXVariantGroup section"_s));
    EXPECT_TRUE(text.contains(u"/* End PBXSourcesBuildPhase section */\n\n/* Begin XCBuildConfiguration section */\n"_s));
    EXPECT_TRUE(XcodeProject::fromData(project.data()).has_value());

    // the last section of the table: the blank line before it goes
    XcodeProject bare = openProject(kFixtures + u"/Bare/Bare.xcodeproj"_s);
    bare.deleteObject(bare.object(u"F20000000000000000000001"_s));
    // The last section has no successor whose spacing could be kept, so here the end marker before
    // it is followed directly by the closing brace of the table.
    EXPECT_TRUE(QString::fromUtf8(bare.data()).contains(u"/* End XCBuildConfiguration section */\n\t};\n"_s));
}

TEST(XcodeProject, WindowsLineEndsStayWindowsLineEnds)
{
    QByteArray crlf = contents(kTiny + u"/project.pbxproj"_s);
    // Made from the LF fixture, so both forms have the same content and can be compared with each
    // other.
    crlf.replace("\n", "\r\n");
    auto project = XcodeProject::fromData(crlf, u"/p/Tiny.xcodeproj"_s);
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->data(), crlf);
    auto group = project->object(u"C30000000000000000000001"_s).as<PBXVariantGroup>();
    ASSERT_TRUE(project->addFileReference(group, u"/p/App/Resources/fr.lproj/Localizable.strings"_s).has_value());
    project->deleteObject(project->object(u"A10000000000000000000003"_s));
    const QByteArray written = project->data();
    // Each CRLF contains one LF, so equal counts mean that no line end was written without its
    // carriage return.
    EXPECT_EQ(written.count("\n"), written.count("\r\n"));
    // two lines added (the reference and its child entry), two removed (the same for Base)
    EXPECT_EQ(written.count("\r\n"), crlf.count("\r\n"));
    EXPECT_TRUE(XcodeProject::fromData(written).has_value());

    // A section left empty goes with the same blank line as in a file with LF line ends.
    const struct {
        QString project;
        QStringList deleted;
    } sections[] = {
        {u"Tiny"_s, {u"C30000000000000000000001"_s, u"C30000000000000000000002"_s}},
        {u"Bare"_s, {u"F20000000000000000000001"_s}},
    };
    for (const auto &section : sections) {
        SCOPED_TRACE(section.project.toStdString());
        const QString bundle = kFixtures + u'/' + section.project + u'/' + section.project + u".xcodeproj"_s;
        const QByteArray lf = contents(bundle + u"/project.pbxproj"_s);
        QByteArray windows = lf;
        windows.replace("\n", "\r\n");
        // The same deletions are made in both forms of the file. The LF result, converted
        // afterwards, is the expected one, which ties the Windows case to the behaviour checked in
        // the test before.
        auto lfProject = XcodeProject::fromData(lf, bundle);
        auto windowsProject = XcodeProject::fromData(windows, bundle);
        ASSERT_TRUE(lfProject.has_value() && windowsProject.has_value());
        for (const QString &id : section.deleted) {
            lfProject->deleteObject(lfProject->object(id));
            windowsProject->deleteObject(windowsProject->object(id));
        }
        QByteArray expected = lfProject->data();
        expected.replace("\n", "\r\n");
        // Compared as standard strings, which the test framework prints readably when they differ.
        EXPECT_EQ(windowsProject->data().toStdString(), expected.toStdString());
    }
}

TEST(XcodeProject, TruncatedFilesFailCleanly)
{
    const QByteArray whole = contents(kTiny + u"/project.pbxproj"_s);
    // Tries each length from nothing up to one byte short of the whole, so a cut falls inside
    // every kind of token the file has.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        auto project = XcodeProject::fromData(whole.first(length));
        // Only a cut inside the trailing white space can still be a whole project.
        if (project.has_value()) {
            // Without its last byte, the newline, the text is still complete. Any shorter cut
            // loses the closing brace and must give an error.
            EXPECT_GE(length, whole.size() - 1) << length;
        }
    }
}

TEST(XcodeProject, ManyAddsAndDeletesKeepEverySectionSortedAndTouchOnlyTheirLines)
{
    const QByteArray original = contents(kTiny + u"/project.pbxproj"_s);
    XcodeProject project = tinyAt(u"/p/Tiny.xcodeproj"_s);
    // Two variant groups and an ordinary one take turns, so each receives ten of the thirty files
    // and the edits are spread over several blocks.
    const QStringList groups{u"C30000000000000000000001"_s, u"C30000000000000000000002"_s, u"C10000000000000000000004"_s};
    QStringList addedIds;
    for (int i = 0; i < 30; ++i) {
        auto group = project.object(groups[i % 3]).as<PBXGroup>();
        // Each number gives a folder and file name of its own. A repeated path would return the
        // earlier reference and the line count below would be off.
        auto added = project.addFileReference(group, u"/p/App/Resources/l%1.lproj/File%1.strings"_s.arg(i));
        ASSERT_TRUE(added.has_value());
        addedIds.append(added->id());
    }
    const QStringList deleted{u"A10000000000000000000001"_s, u"A10000000000000000000004"_s, u"A10000000000000000000009"_s};
    for (const QString &id : deleted)
        project.deleteObject(project.object(id));

    const QByteArray written = project.data();
    auto reread = XcodeProject::fromData(written);
    ASSERT_TRUE(reread.has_value()) << reread.error().message().toStdString();
    for (const QString &id : addedIds)
        EXPECT_EQ(reread->object(id).isa(), u"PBXFileReference"_s);
    for (const QString &id : deleted)
        EXPECT_FALSE(reread->object(id));

    // ids ascend inside every section
    QString section;
    QStringList ids;
    // Collects ids from one begin marker to the next end marker and judges them there. An object's
    // first line has exactly two tabs and more than the 24 characters of an id after them, which
    // rules out field lines and the short closing line of a block.
    for (const QString &line : QString::fromUtf8(written).split(u'\n')) {
        if (line.startsWith(u"/* Begin "_s)) {
            ids.clear();
            section = line;
        } else if (line.startsWith(u"/* End "_s)) {
            EXPECT_TRUE(std::is_sorted(ids.cbegin(), ids.cend())) << section.toStdString();
        } else if (line.startsWith(u"\t\t"_s) && !line.startsWith(u"\t\t\t"_s) && line.size() > 26) {
            ids.append(line.mid(2, 24));
        }
    }
    // only the lines of the added and deleted references, and their entries in the groups
    const LineDiff diff = diffLines(original, written);
    // Thirty references with two lines each, the definition and the entry in a group, make 60.
    // Three deletions take two lines each, which makes 6.
    EXPECT_EQ(diff.added.size(), 60);
    EXPECT_EQ(diff.removed.size(), 6);
    for (const QString &line : diff.removed)
        EXPECT_TRUE(std::any_of(deleted.cbegin(), deleted.cend(), [&line](const QString &id) { return line.contains(id); }))
            << line.toStdString();
}

// The parser may refuse a damaged file or read it, but what it reads it must give back. The
// replacement characters are those with a meaning in the format, as they change the structure more
// often than random bytes would.
TEST(XcodeProject, DamagedBytesNeverBreakReadingOrRewriting)
{
    const QByteArray whole = contents(kTiny + u"/project.pbxproj"_s);
    const char replacements[] = {'{', '}', '(', ')', ';', '=', '"', '/', '*', '\\', ',', '<', '>', ' ', '\n', 'A'};
    // A fixed seed makes each run try the same damage, so a round number in a failure can be
    // looked up again.
    QRandomGenerator random(20261213);
    int readable = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = whole;
        // One to three hits per round. A hit may land on a byte that already has that value, which
        // makes the round easier but not wrong.
        for (int flips = 1 + random.bounded(3); flips > 0; --flips)
            damaged[random.bounded(int(damaged.size()))] = replacements[random.bounded(int(sizeof replacements))];
        auto project = XcodeProject::fromData(damaged, u"/p/Tiny.xcodeproj"_s);
        if (!project)
            continue;
        ++readable;
        // Checked before the objects are touched: a damaged file that still reads is written back
        // with its damage, byte for byte.
        ASSERT_EQ(project->data(), damaged) << round;
        touchEveryObject(*project);
        // What was read is written back readable (the damage may have moved a comment).
        EXPECT_TRUE(XcodeProject::fromData(project->data()).has_value()) << round;
    }
    // Most damage lands in names and paths, which still read.
    EXPECT_GT(readable, 100) << readable;
}

TEST(XcodeProject, AddAndDeleteInOneSession)
{
    XcodeProject project = tinyAt(u"/p/Tiny.xcodeproj"_s);
    auto group = project.object(u"C30000000000000000000002"_s).as<PBXVariantGroup>();
    auto added = project.addFileReference(group, u"/p/App/Resources/fr.lproj/Main.strings"_s);
    ASSERT_TRUE(added.has_value());
    // The deletion has to take back both things the addition did, the definition and the group's
    // entry, and the section must be left with its old spacing. The result is then equal to the
    // fixture and not merely equivalent.
    project.deleteObject(*added);
    EXPECT_EQ(project.data(), contents(kTiny + u"/project.pbxproj"_s));
}

TEST(XcodeProject, SettingANameUpdatesTheObjectAndEveryAnnotationOfIt)
{
    XcodeProject project = openProject(kTiny);
    auto catalog = project.object(u"A10000000000000000000005"_s).as<PBXFileReference>();
    catalog.setName(u"Strings Catalog"_s);
    EXPECT_EQ(catalog.name(), u"Strings Catalog"_s);
    // One name stands on four lines: the build file's, the reference's own, the group's entry and
    // the phase's entry. The last reads "in Resources", so it depends on the name only through the
    // build file.
    const LineDiff diff = diffLines(contents(kTiny + u"/project.pbxproj"_s), project.data());
    EXPECT_EQ(diff.added,
              (QStringList{
                  u"\t\tB10000000000000000000003 /* Strings Catalog in Resources */ = {isa = PBXBuildFile; fileRef = "
                  "A10000000000000000000005 /* Strings Catalog */; };"_s,
                  u"\t\tA10000000000000000000005 /* Strings Catalog */ = {isa = PBXFileReference; lastKnownFileType = "
                  "text.json.xcstrings; name = \"Strings Catalog\"; path = Localizable.xcstrings; sourceTree = "
                  "\"<group>\"; };"_s,
                  u"\t\t\t\tA10000000000000000000005 /* Strings Catalog */,"_s,
                  u"\t\t\t\tB10000000000000000000003 /* Strings Catalog in Resources */,"_s,
              }));
    EXPECT_EQ(diff.removed.size(), 4);

    // a name that would end a comment cannot break the file
    catalog.setName(u"a */ b"_s);
    auto reread = XcodeProject::fromData(project.data());
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->object(catalog.id()).as<PBXFileReference>().name(), u"a */ b"_s);
    EXPECT_TRUE(project.data().contains("/* a * / b in Resources */"));

    // the same name again changes nothing
    XcodeProject same = openProject(kTiny);
    same.object(u"A10000000000000000000001"_s).as<PBXFileReference>().setName(u"en"_s);
    // Setting a value that is already there must not count as a change, or a project would be
    // offered for saving without reason.
    EXPECT_FALSE(same.hasChanges());
}

TEST(XcodeProject, KnownRegionsChildrenAndBuildSettingsChangeOnlyTheirLines)
{
    const QByteArray original = contents(kTiny + u"/project.pbxproj"_s);
    {
        XcodeProject project = openProject(kTiny);
        PBXProject root = project.rootObject();
        QStringList regions = root.knownRegions();
        regions.removeAll(u"de"_s);
        regions.append(u"pt-BR"_s);
        root.setKnownRegions(regions);
        const LineDiff diff = diffLines(original, project.data());
        // The list is set as a whole, yet the regions that stay keep their lines. The new one is
        // in quotes because of its hyphen.
        EXPECT_EQ(diff.removed, QStringList{u"\t\t\t\tde,"_s});
        EXPECT_EQ(diff.added, QStringList{u"\t\t\t\t\"pt-BR\","_s});
        EXPECT_EQ(project.rootObject().knownRegions(),
                  (QStringList{u"en"_s, u"Base"_s, u"zh-Hans"_s, u"pt-BR"_s}));
    }
    {
        // children replaced: order kept, annotations kept
        XcodeProject project = openProject(kTiny);
        auto group = project.object(u"C30000000000000000000002"_s).as<PBXGroup>();
        QList<PBXFileElement> children = group.children();
        std::reverse(children.begin(), children.end());
        group.setChildren(children);
        const LineDiff diff = diffLines(original, project.data());
        // The two children change places. A line diff sees that as one line taken out and put back
        // further down, with its comment still beside it.
        EXPECT_EQ(diff.removed, QStringList{u"\t\t\t\tA10000000000000000000003 /* Base */,"_s});
        EXPECT_EQ(diff.added, QStringList{u"\t\t\t\tA10000000000000000000003 /* Base */,"_s});
    }
    {
        XcodeProject project = openProject(kTiny);
        XCBuildConfiguration configuration = project.nativeTargets()[0].buildConfigurationList().buildConfigurations()[0];
        // The setting exists and is replaced where it stands. The next one is new and is written
        // ahead of it although it was set later, so its place does not follow the order of the
        // calls.
        configuration.setBuildSetting(u"MARKETING_VERSION"_s, PlistValue(u"2.0"_s));
        configuration.setBuildSetting(u"INFOPLIST_KEY_NSHumanReadableCopyright"_s, PlistValue(u"© 2026"_s));
        // The result tells whether the key was there, and removing an unknown one does nothing.
        EXPECT_TRUE(configuration.removeBuildSetting(u"PRODUCT_NAME"_s));
        EXPECT_FALSE(configuration.removeBuildSetting(u"NOT_THERE"_s));
        const LineDiff diff = diffLines(original, project.data());
        EXPECT_EQ(diff.removed, (QStringList{u"\t\t\t\tMARKETING_VERSION = 1.0;"_s,
                                             u"\t\t\t\tPRODUCT_NAME = \"$(TARGET_NAME)\";"_s}));
        EXPECT_EQ(diff.added, (QStringList{u"\t\t\t\tINFOPLIST_KEY_NSHumanReadableCopyright = \"© 2026\";"_s,
                                           u"\t\t\t\tMARKETING_VERSION = 2.0;"_s}));
    }
}

// Every element's parent as the edited project has it, against a project read from its bytes.
QMap<QString, QString> parentIds(const XcodeProject &project)
{
    QMap<QString, QString> result;
    // An element without a group gets an entry too. A parent lost on one side then shows as a
    // different value and not as a missing key.
    for (const PBXFileElement &element : project.objects<PBXFileElement>())
        result.insert(element.id(), element.parent().id());
    return result;
}

TEST(XcodeProject, ParentsAndAnnotationsAfterEditsAreThoseOfTheWrittenFile)
{
    auto project = XcodeProject::fromData(
        "{objects = {\n"
        "P = {isa = PBXProject; mainGroup = M;};\n"
        "M = {isa = PBXGroup; children = (A /* a */, B /* b */);};\n"
        "A /* a */ = {isa = PBXGroup; children = (F1 /* f1.strings */, F2 /* f2.strings */); path = a;};\n"
        "B /* b */ = {isa = PBXGroup; children = (F3 /* f3.strings */); path = b;};\n"
        "F1 /* f1.strings */ = {isa = PBXFileReference; path = f1.strings; sourceTree = \"<group>\";};\n"
        "F2 /* f2.strings */ = {isa = PBXFileReference; path = f2.strings; sourceTree = \"<group>\";};\n"
        "F3 /* f3.strings */ = {isa = PBXFileReference; path = f3.strings; sourceTree = \"<group>\";};\n"
        "X /* f1.strings */ = {isa = PBXBuildFile; fileRef = F1 /* f1.strings */;};\n"
        "}; rootObject = P;}\n",
        u"/p/P.xcodeproj"_s);
    ASSERT_TRUE(project.has_value());
    // Handles are fetched anew for each use, so no step relies on one that was taken before an
    // earlier edit.
    auto group = [&](const char16_t *id) { return project->object(QString::fromUtf16(id)).as<PBXGroup>(); };
    auto element = [&](const char16_t *id) { return project->object(QString::fromUtf16(id)).as<PBXFileElement>(); };
    auto withChild = [](const PBXGroup &g, const PBXFileElement &child) {
        QList<PBXFileElement> children = g.children();
        children.append(child);
        return children;
    };
    auto without = [](const PBXGroup &g, const QString &id) {
        QList<PBXFileElement> children = g.children();
        children.removeIf([&id](const PBXFileElement &child) { return child.id() == id; });
        return children;
    };
    struct Step {
        const char *what;
        std::function<void()> edit;
    };
    // The steps build on each other and their order matters. A first takes F3, which B lists as
    // well; A comes earlier in the file and becomes the parent. B then lets go of F3 and nothing
    // changes. F1 leaves A and has no parent until B takes it. After that B goes into A, and M
    // gives up both groups.
    const Step steps[] = {
        {"a file also listed by an earlier group belongs to that one",
         [&] { group(u"A").setChildren(withChild(group(u"A"), element(u"F3"))); }},
        {"a later group letting go changes nothing", [&] { group(u"B").setChildren({}); }},
        {"a file let go by its group has none", [&] { group(u"A").setChildren(without(group(u"A"), u"F1"_s)); }},
        {"a file without group joins one", [&] { group(u"B").setChildren({element(u"F1")}); }},
        {"a group under another", [&] { group(u"A").setChildren(withChild(group(u"A"), element(u"B"))); }},
        {"groups left holding each other", [&] { group(u"M").setChildren({}); }},
        {"a cycle broken again", [&] { group(u"B").setChildren({element(u"F3")}); }},
        {"the main group takes them back", [&] { group(u"M").setChildren({element(u"A"), element(u"B")}); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        // A fresh load works out the parents from the bytes alone, while the edited project had to
        // keep its index up to date step by step. Checking after each step shows which edit made
        // them differ.
        auto written = XcodeProject::fromData(project->data(), u"/p/P.xcodeproj"_s);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(parentIds(*project), parentIds(*written));
        for (const PBXFileElement &e : project->objects<PBXFileElement>())
            (void)project->fullPath(e); // ends
    }

    // A reference added after the first rename is renamed with the others.
    element(u"F2").setName(u"one"_s);
    // Adds one more place that names F2, made after its first rename. If the project remembered
    // only the places known at that time, this one would keep the old name.
    group(u"B").setChildren(withChild(group(u"B"), element(u"F2")));
    element(u"F2").setName(u"two"_s);
    const QByteArray text = project->data();
    // The three places are the definition and the lists of A and B.
    EXPECT_EQ(text.count("F2 /* two */"), 3) << text.toStdString();
    EXPECT_FALSE(text.contains("/* one */")) << text.toStdString();
    // No group lists F1 any more, but the build file X still refers to it. X is in no build phase,
    // so its comment is the bare name without "in" and a phase.
    element(u"F1").setName(u"uno"_s);
    EXPECT_TRUE(project->data().contains("X /* uno */ = {isa = PBXBuildFile; fileRef = F1 /* uno */; };"))
        << project->data().toStdString();
}

// Deleting looks only at the objects that name what goes; what it leaves must still be what a
// scan of every object would leave, and the parents those of the written file.
TEST(XcodeProject, DeletionsReachEveryReferrerAndKeepTheParentsOfTheWrittenFile)
{
    auto project = XcodeProject::fromData(
        "{objects = {\n"
        "P = {isa = PBXProject; mainGroup = M; targets = (T);};\n"
        "M = {isa = PBXGroup; children = (A, B, F3);};\n"
        "A = {isa = PBXGroup; children = (F1, F2); path = a;};\n"
        "B = {isa = PBXGroup; children = (F2, F4, A); path = b;};\n"
        "F1 = {isa = PBXFileReference; path = f1.strings; sourceTree = \"<group>\";};\n"
        "F2 = {isa = PBXFileReference; path = f2.strings; sourceTree = \"<group>\";};\n"
        "F3 = {isa = PBXFileReference; path = f3.strings; sourceTree = \"<group>\";};\n"
        "F4 = {isa = PBXFileReference; path = first.strings; sourceTree = \"<group>\";};\n"
        "F4 = {isa = PBXFileReference; path = second.strings; sourceTree = \"<group>\";};\n"
        "X = {isa = PBXBuildFile; fileRef = F1;};\n"
        "Y = {isa = PBXBuildFile; fileRef = F3; settings = {ATTRIBUTES = (F1, F3);};};\n"
        "R = {isa = PBXResourcesBuildPhase; files = (X, Y);};\n"
        "T = {isa = PBXNativeTarget; buildPhases = (R); name = t;};\n"
        "}; rootObject = P;}\n",
        u"/p/P.xcodeproj"_s);
    ASSERT_TRUE(project.has_value());
    // An id may occur twice in a file, and this lookup then gives the first object, which the step
    // on F4 relies on.
    auto object = [&](const char16_t *id) { return project->object(QString::fromUtf16(id)); };
    auto group = [&](const char16_t *id) { return object(id).as<PBXGroup>(); };
    struct Step {
        const char *what;
        std::function<void()> edit;
        const char *goneLines; ///< every line of the written file that must not be there afterwards
    };
    // Each step starts from what the one before left. M first takes F1 as well, so that F1
    // outlives group A. Deleting A leaves F2 with B. Deleting F1 takes X along, and with it an
    // entry of R, and strikes F1 from the list inside Y's settings. Deleting B leaves F2 in no
    // group.
    const Step steps[] = {
        {"a file listed by a group before the first deletion",
         [&] {
             QList<PBXFileElement> children = group(u"M").children();
             children.append(object(u"F1").as<PBXFileElement>());
             group(u"M").setChildren(children);
         },
         ""},
        {"a group whose file another group also lists", [&] { project->deleteObject(object(u"A")); }, "A = "},
        {"the first of a repeated id", [&] { project->deleteObject(object(u"F4")); }, "first.strings"},
        {"a file that a build file builds and a dictionary names",
         [&] { project->deleteObject(object(u"F1")); }, "X = "},
        {"a group that holds its only parent link", [&] { project->deleteObject(object(u"B")); }, "B = "},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        const QByteArray text = project->data();
        auto written = XcodeProject::fromData(text, u"/p/P.xcodeproj"_s);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(parentIds(*project), parentIds(*written));
        // An empty text would be found in any file, so it stands for a step that removes no line.
        if (*step.goneLines) {
            EXPECT_FALSE(text.contains(step.goneLines)) << text.toStdString();
        }
        // No list names a deleted object.
        for (const PBXObject &o : project->objects()) {
            const PlistDictionary fields = o.fields();
            // Every list in this project holds ids, so each item must still lead to an object.
            // This looks at the fields of an object only; the list nested in Y's settings is
            // covered by the full text at the end.
            for (const PlistDictionary::Entry &entry : fields.entries()) {
                for (const QString &item : entry.value.toStringList())
                    EXPECT_TRUE(project->object(item) || item.contains(u'.')) << item.toStdString();
            }
        }
    }
    // Two objects shared this id. With the first gone, the lookup must reach the second and not
    // report the id as deleted.
    EXPECT_EQ(object(u"F4").as<PBXFileElement>().path(), u"second.strings"_s);
    // Both groups that listed F2 are deleted. The file itself stays in the project without a
    // parent, as deleting a group does not delete its files.
    EXPECT_FALSE(object(u"F2").as<PBXFileElement>().parent());
    EXPECT_EQ(object(u"F3").as<PBXFileElement>().parent().id(), u"M"_s);
    EXPECT_EQ(object(u"R").strings(u"files"_s), QStringList{u"Y"_s});
    // Shows exactly which parts were written anew. The lists of M, Y and R lost an entry and have
    // the writer's spacing, with a comma after the last item; the other objects keep their
    // original bytes.
    EXPECT_EQ(project->data().toStdString(),
              "{objects = {\n"
              "P = {isa = PBXProject; mainGroup = M; targets = (T);};\n"
              "M = {isa = PBXGroup; children = (F3, ); };\n"
              "F2 = {isa = PBXFileReference; path = f2.strings; sourceTree = \"<group>\";};\n"
              "F3 = {isa = PBXFileReference; path = f3.strings; sourceTree = \"<group>\";};\n"
              "F4 = {isa = PBXFileReference; path = second.strings; sourceTree = \"<group>\";};\n"
              "Y = {isa = PBXBuildFile; fileRef = F3; settings = {ATTRIBUTES = (F3, ); }; };\n"
              "R = {isa = PBXResourcesBuildPhase; files = (Y, ); };\n"
              "T = {isa = PBXNativeTarget; buildPhases = (R); name = t;};\n"
              "}; rootObject = P;}\n");
}

// The id index of a project of some size stays exact through many deletions and additions.
TEST(XcodeProject, EveryObjectStaysFoundThroughManyDeletionsAndAdditions)
{
    constexpr int groups = 30;
    constexpr int perGroup = 50;
    // F followed by the number padded with zeros to 23 digits gives 24 characters, the length of a
    // real id, and distinct numbers give distinct ids.
    auto fileId = [](int i) { return u"F%1"_s.arg(i, 23, 10, QChar(u'0')); };
    QByteArray text = "{objects = {\nP = {isa = PBXProject; mainGroup = M;};\nM = {isa = PBXGroup; children = (";
    for (int g = 0; g < groups; ++g)
        text += "G" + QByteArray::number(g) + ", ";
    text += ");};\n";
    for (int g = 0; g < groups; ++g) {
        text += "G" + QByteArray::number(g) + " = {isa = PBXGroup; path = g" + QByteArray::number(g) + "; children = (";
        // File number g * 50 + k belongs to group g, so the 30 groups share 1500 files and none is
        // listed twice.
        for (int k = 0; k < perGroup; ++k)
            text += fileId(g * perGroup + k).toUtf8() + ", ";
        text += ");};\n";
    }
    for (int i = 0; i < groups * perGroup; ++i)
        text += fileId(i).toUtf8() + " = {isa = PBXFileReference; path = f" + QByteArray::number(i) + ".strings;};\n";
    text += "}; rootObject = P;}\n";
    auto project = XcodeProject::fromData(text, u"/p/P.xcodeproj"_s);
    ASSERT_TRUE(project.has_value());

    QList<int> order;
    for (int i = 0; i < groups * perGroup; ++i)
        order.append(i);
    // The shuffled order spreads the deletions over the whole index, and the fixed seed repeats
    // them on the next run.
    QRandomGenerator random(11);
    std::shuffle(order.begin(), order.end(), random);
    QSet<QString> present;
    for (int i = 0; i < groups * perGroup; ++i)
        present.insert(fileId(i));
    auto check = [&] {
        // Walks over all the first ids, deleted ones included, so an id that is still found after
        // its deletion fails as surely as one that was lost. The second loop adds the ids made by
        // the additions and checks that each lookup gives the object with that very id.
        for (int i = 0; i < groups * perGroup; ++i)
            ASSERT_EQ(bool(project->object(fileId(i))), present.contains(fileId(i))) << i;
        for (const QString &id : std::as_const(present))
            ASSERT_EQ(project->object(id).id(), id);
    };
    for (int n = 0; n < 1000; ++n) {
        project->deleteObject(project->object(fileId(order[n])));
        present.remove(fileId(order[n]));
        // True for n = 0, 100 and so on up to 900, which makes ten additions. The full check runs
        // only then, as it looks up every id and would be slow after each deletion.
        if (n % 100 == 0) {
            // additions fill the slots that deletions emptied
            auto added = project->addFileReference(project->object(u"G%1"_s.arg(n % groups)).as<PBXGroup>(),
                                                   u"/p/g%1/new%2.strings"_s.arg(n % groups).arg(n));
            ASSERT_TRUE(added.has_value());
            present.insert(added->id());
            check();
        }
    }
    check();
    auto reread = XcodeProject::fromData(project->data(), u"/p/P.xcodeproj"_s);
    ASSERT_TRUE(reread.has_value());
    QSet<QString> written;
    for (const PBXFileReference &reference : reread->fileReferences())
        written.insert(reference.id());
    // 1500 files less 1000 deletions plus ten additions leave 510 references, and the written file
    // must hold exactly those.
    EXPECT_EQ(written, present);
    EXPECT_EQ(parentIds(*project), parentIds(*reread));
}

TEST(XcodeProject, WritesAtomicallyInsideTheAllowedRoots)
{
    QTemporaryDir dir;
    // Works on a copy, since this test really writes and the fixture must stay as it is for the
    // others.
    const QString copy = varnolt::test::copyFixture(u"xcodeproj/Tiny"_s, dir.path());
    const QString bundle = copy + u"/Tiny.xcodeproj"_s;
    const QString file = bundle + u"/project.pbxproj"_s;
    const QByteArray original = contents(file);

    XcodeProject project = openProject(bundle);
    // Writing without a change must succeed and leave the same bytes.
    ASSERT_TRUE(project.write().has_value());
    EXPECT_EQ(contents(file), original);

    project.rootObject().setKnownRegions({u"en"_s});
    QTemporaryDir elsewhere;
    // The second argument lists the folders in which writing is allowed. The project lies in none
    // of them, so the call has to fail before it touches the file, as the comparison after it
    // confirms.
    auto refused = project.write({}, {elsewhere.path()});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, XcodeProjectError::Kind::writeFailed);
    EXPECT_EQ(contents(file), original);

    // The same change goes through once the list names the folder that holds the bundle, so it was
    // the folder and not the edit that caused the refusal. The refused attempt has not lost the
    // pending change either.
    ASSERT_TRUE(project.write({}, {copy}).has_value());
    EXPECT_EQ(contents(file), project.data());
    EXPECT_EQ(openProject(bundle).rootObject().knownRegions(), QStringList{u"en"_s});
}

// Reading a file back with the code that wrote it could hide a mistake made on both sides. Here a
// separate parser has to accept the result.
TEST(XcodeProject, WrittenProjectReadsWithAnIndependentReader)
{
    const QString python = varnolt::test::openstepPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openstep_plist is not installed";
    QTemporaryDir dir;
    const QString copy = varnolt::test::copyFixture(u"xcodeproj/Tiny"_s, dir.path());
    const QString bundle = copy + u"/Tiny.xcodeproj"_s;

    XcodeProject project = openProject(bundle);
    auto group = project.object(u"C30000000000000000000001"_s).as<PBXVariantGroup>();
    auto added = project.addFileReference(group, copy + u"/App/Resources/fr.lproj/Localizable.strings"_s);
    ASSERT_TRUE(added.has_value());
    added->setName(u"fr"_s);
    project.deleteObject(project.object(u"A10000000000000000000002"_s));
    ASSERT_TRUE(project.write().has_value());

    const auto objects = openstepObjects(python, bundle + u"/project.pbxproj"_s);
    ASSERT_TRUE(objects.has_value());
    // One reference was added and one deleted, so the number of objects is the same as in the
    // fixture. The deleted one was in a group but had no build file of its own that would have
    // gone with it.
    EXPECT_EQ(objects->size(), 29);
    EXPECT_EQ(objects->value(added->id()).toString(), u"PBXFileReference"_s);
    EXPECT_FALSE(objects->contains(u"A10000000000000000000002"_s));
    EXPECT_EQ(objects->value(u"C30000000000000000000001"_s).toString(), u"PBXVariantGroup"_s);
}
