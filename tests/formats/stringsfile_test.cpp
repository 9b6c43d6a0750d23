/*
 * Checks reading and writing of .strings files through load, lines, apply and spliceValues, on
 * fixtures, small tables and random texts from seeded generators. Text or bytes go through load to
 * a FileContent, lines turns that into the rows a reader shows, and the write tests hand such
 * rows, edited or not, to apply and read the result again. A row's index ties it to its entry in
 * the file, so rows stay valid only for the content they were read from. The splice tests at the
 * end hold a shorter way of writing, straight from the bytes, to what apply writes. The random
 * tests also count the texts that got through, so that they cannot pass by skipping nearly all of
 * them.
 */
#include "formats/xcode/stringsfile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using namespace varnolt;
using namespace varnolt::strings;

namespace {

// The check here does not stop the caller: when the file does not open, the failure is recorded
// and empty bytes come back.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VARNOLT_FIXTURES "/xcode/strings/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Does not stop the test on a load error: it records the failure and returns an empty FileContent.
// Callers that index into the rows should therefore assert their number first.
FileContent loaded(const QByteArray &bytes)
{
    auto content = load(bytes);
    // The conditional is needed because error() may be asked for only when there is no value.
    EXPECT_TRUE(content.has_value()) << (content ? "" : content.error().message().toStdString());
    return content ? *content : FileContent{};
}

// Turns rows as read into rows to write, keeping each index so that apply can find the entry
// again. The edited mark is not set here; a test that changes a comment has to set commentEdited
// itself, or the file's own comment stays.
QList<WriteLine> asWriteLines(const QList<Line> &lines)
{
    QList<WriteLine> out;
    for (const auto &line : lines)
        out.append({line.key, line.value, line.comment, line.index});
    return out;
}

// Goes the whole way from text to text in UTF-8: load, apply, decode. A refused write records a
// failure and gives an empty string, which the caller then compares as well.
QString applied(const QString &text, const QList<WriteLine> &lines, ReadFilter filter = {})
{
    auto content = loaded(text.toUtf8());
    auto bytes = apply(content, lines, filter);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

// A line for the case tables; index -1 is a new line without a read position.
struct L {
    const char *key;
    const char *value;
    // A leading "!" is a mark for toLines and not part of the comment.
    const char *comment;
    // The position among the file's entries from 0, counting those the reader skips, not the
    // position among the rows shown.
    int index;
};

// A comment starting with "!" is marked as edited (without the "!").
QList<WriteLine> toLines(std::initializer_list<L> lines)
{
    QList<WriteLine> out;
    for (const auto &l : lines) {
        QString comment = QString::fromUtf8(l.comment);
        // "!new" gives the comment "new" marked as edited, and "!" alone gives an empty edited
        // comment, which asks for the comment to be removed. Without the "!" the text is handed
        // over unmarked.
        const bool edited = comment.startsWith(u'!');
        out.append({QString::fromUtf8(l.key), QString::fromUtf8(l.value), edited ? comment.mid(1) : comment,
                    l.index < 0 ? std::nullopt : std::optional<int>(l.index), edited});
    }
    return out;
}

// One row the reader must show, written as UTF-8 literals.
struct Expected {
    const char *key;
    const char *value;
    const char *comment;
};

// The comment cleaning written the plain way, one character at a time: what the reader's
// faster cleaning must give for every input.
QString plainCleanComment(QString raw)
{
    // Must come first, so that the steps below meet a Windows line end as one "\n". A "\r" that
    // stands alone is kept here and counts as white space later.
    raw.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString out;
    const qsizetype len = raw.size();
    qsizetype p = 0;
    // The bound on q + 1 keeps the test inside the text, so a lone "/" or "*" as the last
    // character is never taken for a marker.
    auto at = [&](qsizetype q, char16_t a, char16_t b) { return q + 1 < len && raw[q] == a && raw[q + 1] == b; };
    while (p < len) {
        // An opening marker goes together with all white space after it, line breaks included. For
        // "// a\n// b" this drops "// ", keeps "a" and the line break, drops the second "// " and
        // leaves "a\nb".
        if (at(p, u'/', u'*') || at(p, u'/', u'/')) {
            p += 2;
            while (p < len && raw[p].isSpace())
                ++p;
            continue;
        }
        qsizetype q = p;
        while (q < len && raw[q].isSpace())
            ++q;
        if (at(q, u'*', u'/')) {
            p = q + 2;
            continue;
        }
        // The run is copied without the character after it, so that the next turn can still see an
        // opening marker there.
        if (q > p) {
            out += raw.mid(p, q - p);
            p = q;
            continue;
        }
        out += raw[p++];
    }
    // The two ends are trimmed differently: only line breaks go at the start, so an indent that is
    // left there survives, while any white space goes at the end.
    qsizetype b = 0, e = out.size();
    while (b < e && (out[b] == u'\n' || out[b] == u'\r'))
        ++b;
    while (e > b && out[e - 1].isSpace())
        --e;
    return out.mid(b, e - b);
}

} // namespace

// The cleaning copies runs of plain text whole: the same text as one character at a time, for
// the shapes that matter and for random runs of the characters it looks at.
TEST(StringsParse, CommentCleaningMatchesThePlainWay)
{
    const QStringList cases = {
        QStringLiteral("/* a */"), QStringLiteral("// a\r\n// b\r\n"), QStringLiteral("/*\r\n a\r\n */\r\n\r\n"),
        QStringLiteral("/**/"), QStringLiteral("/* a * / b */"), QStringLiteral("// x */ y"), QStringLiteral("/* \r */"),
        QStringLiteral("a\r\r\n\nb"), QStringLiteral("/* caf\u00e9 \U0001F600 */\n"), QString(),
    };
    for (const QString &raw : cases)
        EXPECT_EQ(cleanComment(raw), plainCleanComment(raw)) << raw.toStdString();
    // The fixed seed makes a failing round come up again on the next run with the same standard
    // library.
    std::mt19937 random(11);
    // "/" and "*" stand in it twice, so that markers come up more often. U+3000 is white space
    // outside ASCII, which isSpace() accepts, so a cleaning that knows only ASCII blanks would
    // differ here.
    const QString alphabet = QStringLiteral("/*/* \t\r\nab\u00e9\u3000");
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        QString raw;
        // Lengths run from 0 to 24, so the empty text is tried too.
        for (int n = length(random); n > 0; --n)
            raw += alphabet[pick(random)];
        ASSERT_EQ(cleanComment(raw), plainCleanComment(raw)) << raw.toStdString();
    }
}

// What the reader takes from each comment shape, marker inside quotes and entry inside a comment.
TEST(StringsParse, CommentShapes)
{
    const auto content = loaded(fixture(QStringLiteral("comments.strings")));
    const auto got = lines(content, {});
    // Comments in a row before an entry are joined with the blank line between them kept, as the
    // first row shows. The rows "sameLine", "trailing" and "between" must have no comment, and
    // what looks like a comment inside the quotes of "markers" must stay part of the key.
    const Expected expected[] = {
        {"line", "1", "Header of the file\n\nLine comment before an entry"},
        {"block", "2", "Block comment"},
        {"shaped", "3", "first\nmiddle\nlast"},
        {"sameLine", "4", ""},
        {"trailing", "5", ""},
        {"afterTrailing", "6", "belongs to the next entry"},
        {"afterCommentedOut", "7", "\"commentedOut\" = \"x\";"},
        {"markers", "a // not a comment /* nor this */", ""},
        {"indented", "8", "indented"},
        {"between", "9", ""},
    };
    // Stops the test on a wrong count, since the loop uses the same i for both lists.
    ASSERT_EQ(got.size(), std::size(expected));
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(got[i].key, QString::fromUtf8(expected[i].key));
        EXPECT_EQ(got[i].value, QString::fromUtf8(expected[i].value));
        EXPECT_EQ(got[i].comment, QString::fromUtf8(expected[i].comment));
    }
    // The empty value is an entry the reader skips, but it still counts for the positions.
    EXPECT_EQ(content.entries.size(), 11);
    // Ten rows are shown for eleven entries, yet the last row has index 10: indexes count entries,
    // not rows. Writing relies on this to find the right entry.
    EXPECT_EQ(got.last().index, 10);
}

// The reader hands on a value as it stands between the quotes, backslashes included, and does not
// decode it. A real line break inside quotes also stays one, as the last entry shows for key and
// value.
TEST(StringsParse, EscapesStayAsWritten)
{
    const auto got = lines(loaded(fixture(QStringLiteral("escapes.strings"))), {});
    ASSERT_EQ(got.size(), 6);
    EXPECT_EQ(got[0].value, QStringLiteral(R"(Hello \"World\")"));
    EXPECT_EQ(got[1].value, QStringLiteral(R"(line1\nline2)"));
    EXPECT_EQ(got[2].value, QStringLiteral(R"(caf\U00E9)"));
    EXPECT_EQ(got[3].value, QStringLiteral(R"(C:\\path\\)"));
    EXPECT_EQ(got[5].key, QStringLiteral("raw\nkey"));
    EXPECT_EQ(got[5].value, QStringLiteral("raw\nvalue"));
}

// A key without "=" reads as its own value, so "keyOnly" appears on both sides. Bare tokens may
// hold characters such as ".", "-", ":", "/" and "$".
TEST(StringsParse, BareTokensAndKeyOnlyEntries)
{
    const auto got = lines(loaded(fixture(QStringLiteral("unquoted.strings"))), {});
    QStringList pairs;
    for (const auto &line : got)
        pairs.append(line.key + u'=' + line.value);
    EXPECT_EQ(pairs, QStringList({QStringLiteral("bare=value"), QStringLiteral("quotedKey=bareValue"),
                                  QStringLiteral("bare.key-with:chars/and$more=x"), QStringLiteral("123=456"),
                                  QStringLiteral("keyOnly=keyOnly"), QStringLiteral("spaced=v"),
                                  QStringLiteral("a=b"), QStringLiteral("c=d")}));
}

// The last entry of a key wins and also sets the place of the row. Here "a" stands at 0 and 2, so
// the rows are "b" and then "a" with value "3" and index 2.
TEST(StringsParse, DuplicateKeysReadTheLastValue)
{
    const auto got = lines(loaded("\"a\" = \"1\";\n\"b\" = \"2\";\n\"a\" = \"3\";\n"), {});
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].key, QStringLiteral("b"));
    EXPECT_EQ(got[1].value, QStringLiteral("3"));
    EXPECT_EQ(got[1].index, 2);
}

TEST(StringsParse, Errors)
{
    struct Case {
        const char *text;
        int line;
    };
    const Case cases[] = {
        {"\"a\" = \"1\"\n\"b\" = \"2\";\n", 2},  // missing ";"
        {"\"a\" = \"1;\n", 2},                   // unterminated quote
        {"\"a\" = \"1\"", 1},                    // no final ";"
        {"\"a\" = { b = c; };\n", 1},            // not a text value
        {"\u00e9 = x;\n", 1},                    // not a bare character
        {"\"a\" = b c;\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Each text is tried twice, as decoded text through parse and as bytes through load, and
        // both must report the same place and reason.
        auto parsed = parse(QString::fromUtf8(c.text));
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().line, c.line);
        // Loading the file keeps the place as values, for the message that shows it.
        auto loadedError = load(QByteArray(c.text));
        ASSERT_FALSE(loadedError.has_value());
        EXPECT_EQ(loadedError.error().line, c.line);
        EXPECT_EQ(loadedError.error().column, parsed.error().column);
        EXPECT_EQ(loadedError.error().reason, parsed.error().message);
    }
    // The length 3 is given because the literal holds a NUL, at which a plain C string would end.
    // After the UTF-16 mark come three bytes, so the last one is half of a code unit and load must
    // refuse the file.
    EXPECT_FALSE(load(QByteArray("\xff\xfe\x00", 3).append('\x01').append('\xd8')).has_value());
}

// Neither text may be cut. The comment must come out at exactly 60000 characters because the
// markers and the blanks beside them are not part of it.
TEST(StringsParse, LongCommentAndValue)
{
    const QString longComment = QStringLiteral("/* ") + QString(60000, u'x') + QStringLiteral(" */\n");
    const QString longValue(60000, u'y');
    const auto got = lines(loaded((longComment + QStringLiteral("\"k\" = \"") + longValue + QStringLiteral("\";\n")).toUtf8()), {});
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].comment.size(), 60000);
    EXPECT_EQ(got[0].value, longValue);
}

TEST(StringsParse, Encodings)
{
    struct Case {
        const char *file;
        // The encoding and the mark are kept in the content because the writer needs them to give
        // back the same kind of file. The second case has no mark, so its byte order has to be
        // told from the bytes themselves.
        fs::TextEncoding encoding;
        bool bom;
        int lines;
    };
    const Case cases[] = {
        {"utf16le_bom.strings", fs::TextEncoding::utf16LE, true, 2},
        {"utf16be_nobom.strings", fs::TextEncoding::utf16BE, false, 2},
        {"utf8_bom.strings", fs::TextEncoding::utf8, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const auto content = loaded(fixture(QString::fromUtf8(c.file)));
        EXPECT_EQ(content.format, FileContent::Format::text);
        EXPECT_EQ(content.encoding, c.encoding);
        EXPECT_EQ(content.byteOrderMark, c.bom);
        EXPECT_EQ(lines(content, {}).size(), c.lines);
    }
    const auto bom = lines(loaded(fixture(QStringLiteral("utf16le_bom.strings"))), {});
    EXPECT_EQ(bom[0].value, QStringLiteral("Grüß dich"));
    EXPECT_EQ(bom[0].comment, QStringLiteral("UTF-16 with a byte order mark"));
}

// A value from a binary list is shown in the same form as one from a text file: a quote appears as
// \" and a line break as \n. Rows can then be handled alike for both formats.
TEST(StringsParse, BinaryPropertyListValuesInWrittenForm)
{
    const auto content = loaded(fixture(QStringLiteral("binary.strings")));
    EXPECT_EQ(content.format, FileContent::Format::binaryPropertyList);
    const auto got = lines(content, {});
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].key, QStringLiteral("first"));
    EXPECT_EQ(got[1].value, QStringLiteral(R"(Say \"hi\"\nplease)"));
}

// Every fixture written back from its own lines is byte-identical.
TEST(StringsWrite, UneditedIsByteIdentical)
{
    for (const char *name : {"comments.strings", "escapes.strings", "unquoted.strings", "crlf.strings",
                             "utf16le_bom.strings", "utf16be_nobom.strings", "utf8_bom.strings", "binary.strings"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = fixture(QString::fromUtf8(name));
        const auto content = loaded(bytes);
        // The filter must be the one the rows were read with. It lets apply tell an entry the
        // reader skipped, which has no row and stays, from one whose row was taken away.
        auto out = apply(content, asWriteLines(lines(content, {})), {});
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, bytes);
    }
}

TEST(StringsWrite, EditsChangeOnlyTheirEntry)
{
    struct Case {
        const char *name;
        const char *text;
        // The full set of rows after the edit, not just the changed ones: an entry that was shown
        // and has no row here is removed.
        QList<WriteLine> lines;
        const char *expected;
    };
    // A lone backslash at the end is doubled, since it would otherwise escape the closing quote.
    // Removing "a" at index 2 must also remove "a" at index 0, or the old value "1" would come
    // back into effect. A row with index -1 is first matched by key, so the key a"b finds the
    // entry written as a\"b and is not appended a second time.
    const Case cases[] = {
        {"value edit keeps spacing and comments",
         "/* c */\n\"a\"   =  \"1\";  // x\n\"b\"=\"2\";\n",
         toLines({{"a", "one", "c", 0}, {"b", "2", "x", 1}}),
         "/* c */\n\"a\"   =  \"one\";  // x\n\"b\"=\"2\";\n"},
        {"raw quote and line break are escaped",
         "\"a\" = \"1\";\n",
         toLines({{"a", "say \"hi\"\nnow", "", 0}}),
         "\"a\" = \"say \\\"hi\\\"\\nnow\";\n"},
        {"escaped quote stays, lone trailing backslash doubled",
         "\"a\" = \"1\";\n",
         toLines({{"a", "x \\\" y\\", "", 0}}),
         "\"a\" = \"x \\\" y\\\\\";\n"},
        {"bare value stays bare when it can",
         "a = b;\nc = d;\n",
         toLines({{"a", "e", "", 0}, {"c", "two words", "", 1}}),
         "a = e;\nc = \"two words\";\n"},
        {"key-only entry gets a value",
         "keyOnly;\n",
         toLines({{"keyOnly", "v", "", 0}}),
         "keyOnly = \"v\";\n"},
        {"removed entry goes with its adjacent comment",
         "/* header */\n\n/* about a */\n\"a\" = \"1\";\n\"b\" = \"2\";\n",
         toLines({{"b", "2", "", 1}}),
         "/* header */\n\n\"b\" = \"2\";\n"},
        {"emptied value removes the entry",
         "\"a\" = \"1\";\n\"b\" = \"2\";\n",
         toLines({{"a", "", "", 0}, {"b", "2", "", 1}}),
         "\"b\" = \"2\";\n"},
        {"entry the reader skipped is kept",
         "\"a\" = \"\";\n\"b\" = \"2\";\n",
         toLines({{"b", "3", "", 1}}),
         "\"a\" = \"\";\n\"b\" = \"3\";\n"},
        {"new entries appended in the writer's layout",
         "\"a\" = \"1\";",
         toLines({{"a", "1", "", 0}, {"n", "new", "", -1}, {"m", "more", "two\nlines", -1}}),
         "\"a\" = \"1\";\n\"n\" = \"new\";\n\n// two\n// lines\n\"m\" = \"more\";\n"},
        {"renamed key keeps its place and comment",
         "// c\n\"old\" = \"1\";\n\"b\" = \"2\";\n",
         toLines({{"new", "1", "c", 0}, {"b", "2", "", 1}}),
         "// c\n\"new\" = \"1\";\n\"b\" = \"2\";\n"},
        {"edited comments in the entry's own style",
         "/* old */\n\"a\" = \"1\";\n\"b\" = \"2\";\n// gone\n\"c\" = \"3\";\n",
         toLines({{"a", "1", "!new", 0}, {"b", "2", "!added", 1}, {"c", "3", "!", 2}}),
         "/* new */\n\"a\" = \"1\";\n// added\n\"b\" = \"2\";\n\"c\" = \"3\";\n"},
        {"a comment not marked edited leaves the file's own",
         "/* Creat per */\n\"a\" = \"1\";\n\"b\" = \"2\";\n",
         toLines({{"a", "1", "Created by", 0}, {"b", "3", "other language", 1}}),
         "/* Creat per */\n\"a\" = \"1\";\n\"b\" = \"3\";\n"},
        {"renamed key with an edited comment",
         "\"old\" = \"1\";\n",
         toLines({{"new", "1", "!c", 0}}),
         "// c\n\"new\" = \"1\";\n"},
        {"removing a key drops its earlier duplicates",
         "\"a\" = \"1\";\n\"b\" = \"2\";\n\"a\" = \"3\";\n",
         toLines({{"b", "2", "", 1}}),
         "\"b\" = \"2\";\n"},
        {"editing a duplicated key edits the one in effect",
         "\"a\" = \"1\";\n\"a\" = \"3\";\n",
         toLines({{"a", "4", "", 1}}),
         "\"a\" = \"1\";\n\"a\" = \"4\";\n"},
        {"a key held raw matches its escaped entry",
         "\"a\\\"b\" = \"1\";\n\"c\" = \"2\";\n",
         toLines({{"a\"b", "1", "", -1}, {"c", "3", "", 1}}),
         "\"a\\\"b\" = \"1\";\n\"c\" = \"3\";\n"},
        {"first entry of an empty file has no blank line",
         "",
         toLines({{"k", "v", "c", -1}}),
         "// c\n\"k\" = \"v\";\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applied(QString::fromUtf8(c.text), c.lines), QString::fromUtf8(c.expected));
    }
}

// Changes one value and adds one entry in a file with Windows line ends, then changes a value in a
// UTF-16 file. What is new has to take on the line ends, byte order and mark of the file.
TEST(StringsWrite, KeepsLineEndsAndEncoding)
{
    const auto crlf = loaded(fixture(QStringLiteral("crlf.strings")));
    auto edited = asWriteLines(lines(crlf, {}));
    edited[1].value = QStringLiteral("zwei");
    // The empty index makes this a new entry. Its blank line, comment and entry must all end in
    // "\r\n" like the rest of the file.
    edited.append({QStringLiteral("three"), QStringLiteral("3"), QStringLiteral("new"), {}});
    auto out = apply(crlf, edited, {});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, QByteArray("/* Windows line ends */\r\n\"one\" = \"1\";\r\n\r\n// second\r\n\"two\" = \"zwei\";\r\n"
                               "\r\n// new\r\n\"three\" = \"3\";\r\n"));

    const QByteArray bytes = fixture(QStringLiteral("utf16le_bom.strings"));
    const auto utf16 = loaded(bytes);
    auto lines16 = asWriteLines(lines(utf16, {}));
    lines16[1].value = QStringLiteral("🙂");
    auto out16 = apply(utf16, lines16, {});
    ASSERT_TRUE(out16.has_value());
    EXPECT_TRUE(out16->startsWith("\xff\xfe"));
    const auto reread = loaded(*out16);
    EXPECT_EQ(reread.encoding, fs::TextEncoding::utf16LE);
    EXPECT_EQ(lines(reread, {})[1].value, QStringLiteral("🙂"));
    // The emoji takes two UTF-16 code units, so four bytes both before and after. Any other
    // difference in size would mean that something besides the value changed.
    EXPECT_EQ(out16->size(), bytes.size()); // one emoji for another: same length
}

// Changes the first of three entries, removes the third and adds one, which makes three again. The
// result must still begin with the signature of a binary list, and the kept entries must come
// before the added one.
TEST(StringsWrite, BinaryPropertyListStaysBinary)
{
    const auto content = loaded(fixture(QStringLiteral("binary.strings")));
    auto edited = asWriteLines(lines(content, {}));
    edited[0].value = QStringLiteral(R"(Neu \"x\")");
    edited.removeAt(2);
    edited.append({QStringLiteral("added"), QStringLiteral("A"), {}, {}});
    auto out = apply(content, edited, {});
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->startsWith("bplist00"));
    const auto got = lines(loaded(*out), {});
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].value, QStringLiteral(R"(Neu \"x\")"));
    EXPECT_EQ(got[1].key, QStringLiteral("quoted"));
    EXPECT_EQ(got[2].key, QStringLiteral("added"));
}

TEST(StringsWrite, BinaryPropertyListRefusesATextItWouldCutShort)
{
    // A NUL cannot pass through the property-list library; writing would truncate the value.
    const auto content = loaded(fixture(QStringLiteral("binary.strings")));
    auto edited = asWriteLines(lines(content, {}));
    // In the raw literal this is a backslash escape of six characters, not a NUL. It only becomes
    // one when the written form is decoded for the list.
    edited[0].value = QStringLiteral(R"(before\U0000after)");
    const auto out = apply(content, edited, {});
    ASSERT_FALSE(out.has_value());
    // The refusal has to name its cause, because the text "before" written without a word would
    // look like a success.
    EXPECT_TRUE(out.error().contains(QStringLiteral("NUL")));
}

TEST(StringsWrite, WrittenValuesReadBack)
{
    // Whatever the editor hands over, the file stays readable and gives the value back.
    const QString values[] = {QStringLiteral("plain"), QStringLiteral("a \"b\" c"), QStringLiteral("end\\"),
                              QStringLiteral("two\nlines"), QStringLiteral("/* not a comment */"),
                              QStringLiteral("// nor this"), QStringLiteral("semi; colon = sign")};
    for (const auto &value : values) {
        SCOPED_TRACE(value.toStdString());
        const QString out = applied(QStringLiteral("\"k\" = \"v\";\n"), {{QStringLiteral("k"), value, {}, 0}});
        const auto got = lines(loaded(out.toUtf8()), {});
        ASSERT_EQ(got.size(), 1);
        // Rows hold the written form, so the raw value must be escaped before the comparison: a
        // value ending in one backslash reads back with two, and a line break reads back as \n.
        EXPECT_EQ(got[0].value, escapeForQuotes(value));
    }
}

// Entries added to a file whose end is a comment still read back.
TEST(StringsWrite, AppendedEntriesReadBack)
{
    // An entry put straight after any of these would be swallowed by the comment: the first ends
    // without a line break, and the other two never close theirs.
    for (const char *text : {"\"a\" = \"1\";\n// last", "\"a\" = \"1\";\n/* open", "\"a\" = \"1\"; /* open\n"}) {
        SCOPED_TRACE(text);
        const QString out = applied(QString::fromUtf8(text), toLines({{"a", "1", "", 0}, {"n", "new", "", -1}}));
        const auto got = lines(loaded(out.toUtf8()), {});
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[1].key, QStringLiteral("n"));
        // Whatever is needed to end the comment may only be added after the old text, which stays
        // as it was.
        EXPECT_TRUE(out.startsWith(QString::fromUtf8(text)));
    }
}

// Random texts made of the format's tricky pieces: whatever parses writes back unchanged, and
// every value edit leaves a file that reads back with the same keys and the written values.
TEST(StringsWrite, RandomTextsRoundTrip)
{
    const char *pieces[] = {"\"", "\\", "/*", "*/", "//", "\n", "\r\n", "=", ";", " ", "a", "b", "\u00e9",
                            "\"k\" = \"v\";", "x = y;", "\"q\\\"\" = \"\\\\\";", "/* c */", "// c\n"};
    // The engine's numbers are fixed by the standard, and taking them with % instead of a
    // distribution gives the same texts with each standard library.
    std::mt19937 random(20261213);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = int(random() % 12) + 1;
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
        const QByteArray bytes = text.toUtf8();
        auto content = load(bytes);
        // Many of the mixtures are not valid files. They are skipped here and only the others are
        // counted.
        if (!content)
            continue;
        ++parsed;
        SCOPED_TRACE(text.toStdString());
        const auto read = lines(*content, {});
        auto same = apply(*content, asWriteLines(read), {});
        ASSERT_TRUE(same.has_value());
        ASSERT_EQ(*same, bytes);

        auto edited = asWriteLines(read);
        for (qsizetype i = 0; i < edited.size(); ++i) {
            // Puts the three hard characters into one value: a quote, a line break and a backslash
            // at the end. It must be written as n\"e\nw\\.
            edited[i].value = QStringLiteral("n\"e\nw\\");
            // Only the even rows get a new comment, so changed and kept comments stand next to
            // each other.
            if (i % 2 == 0) {
                edited[i].comment = QStringLiteral("z");
                edited[i].commentEdited = true;
            }
        }
        auto out = apply(*content, edited, {});
        ASSERT_TRUE(out.has_value());
        auto reread = load(*out);
        ASSERT_TRUE(reread.has_value()) << out->toStdString();
        const auto again = lines(*reread, {});
        // A different count would mean that an edit swallowed an entry or split one. The loop
        // below also needs the lists to be of equal length.
        ASSERT_EQ(again.size(), read.size()) << out->toStdString();
        for (qsizetype i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].key, read[i].key);
            EXPECT_EQ(again[i].value, escapeForQuotes(edited[i].value));
            // An unattached comment jammed against the replaced ones may join them on the next
            // read; the edited text itself must be there, last.
            if (edited[i].commentEdited) {
                EXPECT_TRUE(again[i].comment.endsWith(edited[i].comment)) << out->toStdString();
            }
        }
    }
    // Without this the test would still pass if load refused nearly all the texts.
    EXPECT_GT(parsed, 300);
}

// Random texts again: removing every other entry and adding one leaves exactly those keys.
TEST(StringsWrite, RandomRemovalsAndAdditions)
{
    const char *pieces[] = {"\n", "\r\n", " ", ";", "\"k\" = \"v\";", "x = y;", "\"q\" = \"1\";", "/* c */",
                            "// c\n", "\"k2\";", "a=b;", "\"e\" = \"\";"};
    std::mt19937 random(1213);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = int(random() % 14) + 1;
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
        auto content = load(text.toUtf8());
        if (!content)
            continue;
        SCOPED_TRACE(text.toStdString());
        const auto read = lines(*content, {});
        QList<WriteLine> kept;
        QStringList expected;
        for (qsizetype i = 0; i < read.size(); ++i) {
            // Keeps rows 1, 3, 5 and so on. Of three rows only the middle one stays, still with
            // the index it had when read.
            if (i % 2 == 1) {
                kept.append({read[i].key, read[i].value, read[i].comment, read[i].index});
                expected.append(read[i].key);
            }
        }
        kept.append({QStringLiteral("added"), QStringLiteral("new"), QStringLiteral("about it"), {}});
        expected.append(QStringLiteral("added"));
        auto out = apply(*content, kept, {});
        ASSERT_TRUE(out.has_value());
        auto reread = load(*out);
        ASSERT_TRUE(reread.has_value()) << out->toStdString();
        QStringList keys;
        for (const auto &line : lines(*reread, {}))
            keys.append(line.key);
        // Compares the order too: kept keys as before and the added one last. If a removal left an
        // earlier entry of the same key behind, that key would turn up again here.
        EXPECT_EQ(keys, expected) << out->toStdString();
    }
}

namespace {

// The parse a write hands on must be exactly the parse of the bytes it wrote.
void expectSameContent(const FileContent &kept, const FileContent &fresh)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The text is compared
    // first because the positions below mean little when the texts differ.
    ASSERT_EQ(kept.text, fresh.text);
    ASSERT_EQ(kept.originalBytes, fresh.originalBytes);
    EXPECT_EQ(kept.encoding, fresh.encoding);
    EXPECT_EQ(kept.byteOrderMark, fresh.byteOrderMark);
    EXPECT_EQ(kept.writeRefusal, fresh.writeRefusal);
    ASSERT_EQ(kept.entries.size(), fresh.entries.size());
    for (qsizetype k = 0; k < kept.entries.size(); ++k) {
        const Entry &a = kept.entries[k];
        const Entry &b = fresh.entries[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(a.key, b.key);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.comment, b.comment);
        // Positions are the part most easily left stale: an edit that changes a length has to move
        // those of the entries after it.
        EXPECT_EQ(a.keyBegin, b.keyBegin);
        EXPECT_EQ(a.keyEnd, b.keyEnd);
        EXPECT_EQ(a.valueBegin, b.valueBegin);
        EXPECT_EQ(a.valueEnd, b.valueEnd);
        EXPECT_EQ(a.end, b.end);
        EXPECT_EQ(a.valueQuoted, b.valueQuoted);
        ASSERT_EQ(a.comments.size(), b.comments.size());
        // Comments carry positions of their own, and these have to move along with the entry.
        for (qsizetype c = 0; c < a.comments.size(); ++c) {
            EXPECT_EQ(a.comments[c].begin, b.comments[c].begin);
            EXPECT_EQ(a.comments[c].end, b.comments[c].end);
            EXPECT_EQ(a.comments[c].gapEnd, b.comments[c].gapEnd);
        }
    }
}

} // namespace

// Successive writes of random texts, each from the parse the write before handed on: that parse
// is the parse of the written bytes (entries re-read only around the changes), and each write
// gives the bytes a write from a fresh parse gives.
TEST(StringsWrite, KeptParseIsTheParseOfTheWrittenBytes)
{
    const char *pieces[] = {"\n", "\r\n", " ", ";", "\"k\" = \"v\";", "x = y;", "\"q\" = \"1\";", "/* c */",
                            "// c\n", "\"k2\";", "a=b;", "\"e\" = \"\";", "/* open", "\"r\\\"\" = \"\\\\\";"};
    const char *values[] = {"1", "a longer value", "", "n\"e\nw\\", "\u00e9\u00e8", "x"};
    std::mt19937 random(20261214);
    int kept = 0;
    for (int round = 0; round < 1500; ++round) {
        QString text;
        const int count = int(random() % 14) + 1;
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
        auto start = load(text.toUtf8());
        if (!start)
            continue;
        SCOPED_TRACE(text.toStdString());
        FileContent content = *start;
        QList<WriteLine> rows = asWriteLines(lines(content, {}));
        for (int write = 0; write < 4; ++write) {
            // Edit, clear, comment, remove or add a few lines.
            for (auto &row : rows) {
                // Two of the six outcomes change a row, one its value and one its comment, and the
                // other four leave it alone. The empty value in the table clears a row, which
                // removes its entry.
                switch (random() % 6) {
                case 0: row.value = QString::fromUtf8(values[random() % std::size(values)]); break;
                case 1:
                    row.comment = QStringLiteral("note %1").arg(write);
                    row.commentEdited = true;
                    break;
                default: break;
                }
            }
            // The test for an empty list comes first, since the % by the size would otherwise
            // divide by zero.
            if (!rows.isEmpty() && random() % 3 == 0)
                rows.removeAt(qsizetype(random() % rows.size()));
            // The number of the write makes the key a new one each time, so these rows do not
            // repeat each other's key.
            if (random() % 3 == 0)
                rows.append({QStringLiteral("new%1").arg(write), QStringLiteral("v"), QStringLiteral("c"), {}});
            std::optional<FileContent> after;
            // This call is given a key index and a place for the new parse, while the next one
            // gets neither. Both must agree on whether they write and on the bytes.
            auto out = apply(content, KeyIndex::of(content.entries), rows, {}, LocalFileCommentStyle::line,
                             EmptyLines::beforeComments, nullptr, &after);
            auto plain = apply(content, rows, {});
            ASSERT_EQ(out.has_value(), plain.has_value());
            if (!out)
                break;
            ASSERT_EQ(*out, *plain);
            auto fresh = load(*out);
            ASSERT_TRUE(fresh.has_value()) << out->toStdString();
            // The writer may leave this empty, so it is checked only when it is there and counted
            // for the check at the end.
            if (after) {
                ++kept;
                SCOPED_TRACE(out->toStdString());
                expectSameContent(*after, *fresh);
            }
            // The next write goes on from the fresh parse, and the rows are read again because
            // removals and additions shift the indexes.
            content = *fresh;
            rows = asWriteLines(lines(content, {}));
        }
    }
    EXPECT_GT(kept, 1000);
}

namespace {

// Rows as a reader made them, for spliceValues().
struct Row {
    // The index of the entry the row came from, or -1 for a row that is new.
    qsizetype entry = -1;
    QString key, value;
    // Empty when nobody touched the comment. A text equal to the entry's comment is present here
    // but changes nothing.
    std::optional<QString> typed;
};

// Shows a list of Row through the interface spliceValues reads from. It copies nothing: the list
// has to outlive the object, and the references and pointers it gives out point into that list.
class Rows final : public RowsAsRead {
public:
    explicit Rows(const QList<Row> &rows) : m_rows(rows) {}
    qsizetype size() const override { return m_rows.size(); }
    qsizetype entry(qsizetype r) const override { return m_rows[r].entry; }
    const QString &key(qsizetype r) const override { return m_rows[r].key; }
    const QString &value(qsizetype r) const override { return m_rows[r].value; }
    const QString *typedComment(qsizetype r) const override { return m_rows[r].typed ? &*m_rows[r].typed : nullptr; }

private:
    const QList<Row> &m_rows;
};

} // namespace

// Values spliced into the bytes as read are byte for byte what a plan of the whole file writes,
// in every encoding and line end; anything but a change of values is left to that plan.
TEST(StringsWrite, SplicedValuesAreWhatAWholePlanWrites)
{
    const char *pieces[] = {"\n", "\r\n", "\r", " ", "\"k\" = \"v\";", "x = y;", "\"q\" = \"1\";", "/* c */",
                            "// c\n", "\"k2\";", "a=b;", "\"e\" = \"\";", "\"w\" = \" \";", "/* open",
                            "\"r\\\"\" = \"\\\\\";", "\"\u00e9\" = \"\U0001F600\";", "\"k\" = \"again\";"};
    // Each of these reads back exactly as it stands here. The last one holds a quote that is
    // already escaped, so writing it must not escape it again.
    const char *values[] = {"1", "a longer value", "needs quotes", "\u00e9\u00e8", "\U0001F600 pair", "x",
                            "esc\\\"aped"};
    const struct {
        fs::TextEncoding encoding;
        bool mark;
    } encodings[] = {{fs::TextEncoding::utf8, false}, {fs::TextEncoding::utf8, true},
                     {fs::TextEncoding::utf16LE, true}, {fs::TextEncoding::utf16BE, true},
                     {fs::TextEncoding::utf16LE, false}, {fs::TextEncoding::utf16BE, false}};
    std::mt19937 random(20261215);
    int spliced = 0, declined = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = int(random() % 12) + 1;
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
        const auto &encoding = encodings[random() % std::size(encodings)];
        const QByteArray bytes = fs::encodeText(text, encoding.encoding, encoding.mark);
        auto start = load(bytes);
        if (!start)
            continue;
        SCOPED_TRACE(bytes.toHex().toStdString());
        const FileContent &content = *start;
        ReadFilter filter;
        // Switches the hiding of blank values on in about half the rounds. When it is on, the
        // entry with the value " " has no row, and that must not count as a removal.
        filter.ignoreOnlyWhitespaceValues = random() % 2;
        // The rows a reader makes, and what they showed.
        QList<Row> rows;
        // What the reader displayed for each key before the edits, which the whole write is given
        // as well.
        QHash<QString, QString> shown;
        for (const Line &line : lines(content, filter)) {
            rows.append({line.index, line.key, line.value, {}});
            shown.insert(line.key, line.value);
        }
        // A few edits; `onlyValues` while each keeps the rows as the reader's but for values
        // that read back as written.
        bool onlyValues = true;
        for (Row &row : rows) {
            switch (random() % 8) {
            case 0:
            case 1: {
                row.value = QString::fromUtf8(values[random() % std::size(values)]);
                // An entry whose form the edit changes is left to the whole plan, which keeps its
                // form as read for the value taken back.
                const Entry &entry = content.entries[row.entry];
                // Only a real change counts: giving an entry the value it already has leaves the
                // round a pure change of values.
                if (row.value != entry.value && editChangesForm(entry))
                    onlyValues = false;
                break;
            }
            case 2:
                // The comment the entry has: no change.
                row.typed = content.entries[row.entry].comment;
                break;
            case 3:
                if (random() % 4 == 0) {
                    row.typed = QStringLiteral("typed");
                    onlyValues = onlyValues && content.entries[row.entry].comment == *row.typed;
                }
                break;
            case 4:
                if (random() % 4 == 0) {
                    // An empty value removes the entry, and a raw line break is written as \n, so
                    // the row would not read back as it is. Neither is a plain replacement of a
                    // value.
                    row.value = random() % 2 ? QString() : QStringLiteral("line\nbreak");
                    onlyValues = false;
                }
                break;
            default: break;
            }
        }
        if (!rows.isEmpty() && random() % 8 == 0) {
            rows.removeAt(qsizetype(random() % rows.size()));
            onlyValues = false;
        }
        if (random() % 8 == 0) {
            rows.append({-1, QStringLiteral("new"), QStringLiteral("N"), {}});
            onlyValues = false;
        }
        QList<WriteLine> writeLines;
        // A typed comment is handed over as edited, even when it is the same as the one in the
        // file.
        for (const Row &row : rows)
            writeLines.append({row.key, row.value, row.typed.value_or(QString()), int(row.entry), bool(row.typed)});
        const auto whole = apply(content, writeLines, filter, LocalFileCommentStyle::line, EmptyLines::beforeComments,
                                 &shown);
        const std::optional<QByteArray> splice = spliceValues(bytes, Rows(rows), filter);
        // Decoded and walked a few bytes at a time, wherever the pieces end: the same.
        for (qsizetype pieceBytes : {1, 2, 3, 5, 16}) {
            SpliceHints hints;
            hints.pieceBytes = pieceBytes;
            ASSERT_EQ(spliceValues(bytes, Rows(rows), filter, hints), splice) << pieceBytes;
        }
        if (splice) {
            ++spliced;
            // A splice may exist only where the whole write succeeds too. The round may hold more
            // than value changes as long as the bytes are the same.
            ASSERT_TRUE(whole.has_value());
            ASSERT_EQ(*splice, *whole);
            // A read of the bytes shows the rows as they are.
            auto reread = load(*splice);
            ASSERT_TRUE(reread.has_value());
            const QList<Line> again = lines(*reread, filter);
            ASSERT_EQ(again.size(), rows.size());
            for (qsizetype r = 0; r < rows.size(); ++r)
                EXPECT_EQ(again[r].value, rows[r].value);
            // The next save, told which values changed since these rows were checked against
            // these bytes, looks only at those: the same bytes as a check of every row.
            QList<Row> later = rows;
            QList<qsizetype> changed;
            for (qsizetype r = 0; r < later.size(); ++r) {
                if (random() % 3 == 0) {
                    later[r].value = QString::fromUtf8(values[random() % std::size(values)]);
                    // Listed even when the drawn value equals the old one, so the list may name
                    // too many rows but never too few.
                    changed.append(r);
                }
            }
            // The yardstick: the same rows spliced without hints. It may be a refusal, and the
            // hinted calls must then refuse as well.
            const auto checked = spliceValues(*splice, Rows(later), filter);
            for (qsizetype pieceBytes : {2, 1024}) {
                SpliceHints hints;
                // A promise by the caller, which holds here because a file with a repeated key is
                // not spliced in the first place.
                hints.keysUnique = true;
                hints.changedRows = changed;
                hints.pieceBytes = pieceBytes;
                ASSERT_EQ(spliceValues(*splice, Rows(later), filter, hints), checked) << pieceBytes;
            }
            // Marks a walk of the bytes as read left, moved by the splice, are where a walk of
            // the bytes spliced finds the same entries, and a walk from them makes the same
            // splice.
            for (qsizetype stride : {1, 2, 3}) {
                SCOPED_TRACE(stride);
                EntryMarks marks{stride, {}};
                SpliceHints first;
                first.pieceBytes = 3;
                first.marks = &marks;
                // Besides the edits, this walk fills in the marks through the pointer in the
                // hints. They are positions in the old bytes until shiftedBy moves them.
                const auto edits = spliceValueEdits(bytes, Rows(rows), filter, first);
                ASSERT_TRUE(edits.has_value());
                EntryMarks moved = marks.shiftedBy(*edits);
                EntryMarks walked{stride, {}};
                SpliceHints fresh;
                fresh.marks = &walked;
                // The rows already match these bytes, so nothing is left to change. The call is
                // made for the marks it leaves behind.
                ASSERT_TRUE(spliceValueEdits(*splice, Rows(rows), filter, fresh).has_value());
                // Moving may drop marks but must not invent any. The moved ones are then compared
                // with as many from the start of the fresh walk, for which they must not be
                // longer.
                ASSERT_LE(moved.bytes.size(), walked.bytes.size());
                ASSERT_EQ(moved.bytes, walked.bytes.first(moved.bytes.size()));
                // A read's marks of every entry are those of the walk.
                ASSERT_EQ(EntryMarks::of(content, bytes, stride).bytes, marks.bytes);
                for (qsizetype pieceBytes : {2, 1024}) {
                    // A fresh copy for each size, since the walk gets a pointer it can write
                    // through and would otherwise hand altered marks to the next turn.
                    EntryMarks given = moved;
                    SpliceHints hints;
                    hints.keysUnique = true;
                    hints.changedRows = changed;
                    hints.pieceBytes = pieceBytes;
                    hints.marks = &given;
                    ASSERT_EQ(spliceValues(*splice, Rows(later), filter, hints), checked) << pieceBytes;
                }
            }
        } else {
            ++declined;
            // Declined only where the plan has more to do than values, or cannot say.
            const bool repeated = KeyIndex::of(content.entries).hasDuplicates;
            // Checks one direction only: a refusal is wrong when just values changed, no key
            // repeats and the file can be written.
            EXPECT_FALSE(onlyValues && !repeated && content.writeRefusal.isEmpty()) << text.toStdString();
        }
    }
    // Both outcomes need enough rounds, or one half of the test would check next to nothing.
    EXPECT_GT(spliced, 1000);
    EXPECT_GT(declined, 300);
}

// Marks after an edit move by what it added or took; one the edit touches, and every mark
// after it, is dropped.
TEST(StringsWrite, EntryMarksMoveWithTheEdits)
{
    const QList<qsizetype> marks{0, 10, 20, 30};
    const struct {
        // Each edit replaces the bytes from the first position up to, but not including, the
        // second. An edit with two equal positions inserts.
        QList<std::pair<ByteEdits::Place, QByteArray>> edits;
        // Replacing 5 to 7 by four bytes adds two, so 10 becomes 12 while 0 stays. With two edits
        // the changes add up: 30 gains 1 and loses 5, which gives 26. An edit that ends exactly at
        // a mark touches it: 15 to 20 drops the mark at 20 and the one after it.
        QList<qsizetype> moved;
    } cases[] = {
        {{}, {0, 10, 20, 30}},
        {{{{5, 7}, "abcd"}}, {0, 12, 22, 32}},
        {{{{12, 15}, ""}}, {0, 10, 17, 27}},
        {{{{2, 3}, "xx"}, {{22, 28}, "y"}}, {0, 11, 21, 26}},
        {{{{31, 40}, ""}}, {0, 10, 20, 30}},
        {{{{10, 10}, "in"}}, {0}},
        {{{{15, 20}, "z"}}, {0, 10}},
        {{{{0, 1}, "zz"}}, {}},
    };
    for (const auto &c : cases) {
        ByteEdits edits;
        for (const auto &[place, piece] : c.edits)
            edits.append(place, piece);
        const EntryMarks moved = EntryMarks{2, marks}.shiftedBy(edits);
        EXPECT_EQ(moved.bytes, c.moved);
        EXPECT_EQ(moved.stride, 2);
    }
}

TEST(StringsWrite, SpliceDeclinesWhatItCannotTell)
{
    const QByteArray text = "\"a\" = \"A\";\n\"b\" = \"B\";\n";
    const QList<Row> asRead = {{0, QStringLiteral("a"), QStringLiteral("A"), {}}, {1, QStringLiteral("b"), QStringLiteral("B"), {}}};
    // Unchanged: the very bytes.
    const auto same = spliceValues(text, Rows(asRead), {});
    ASSERT_TRUE(same);
    // Asks for the same buffer, not just equal bytes: when nothing changed, no copy may be made.
    EXPECT_TRUE(same->isSharedWith(text));

    QList<Row> edited = asRead;
    edited[1].value = QStringLiteral("new");
    EXPECT_EQ(spliceValues(text, Rows(edited), {}), QByteArray("\"a\" = \"A\";\n\"b\" = \"new\";\n"));
    // Each case breaks one thing a splice relies on: keys that occur once, and one row for each
    // shown entry with the key found there. The row given twice still makes two rows for two
    // entries, so comparing the counts alone would not catch it.
    const struct {
        const char *name;
        QByteArray bytes;
        QList<Row> rows;
    } declined[] = {
        {"a key twice", "\"a\" = \"A\";\n\"b\" = \"B\";\n\"a\" = \"A\";\n", edited},
        {"a renamed row", text, {{0, QStringLiteral("z"), QStringLiteral("A"), {}}, edited[1]}},
        {"a row of a position twice", text, {edited[1], edited[1]}},
        {"a row the file does not hold", text, {asRead[0], {5, QStringLiteral("b"), QStringLiteral("B"), {}}}},
        {"an entry with no row", text, {edited[1]}},
        {"not a text", QByteArray("bplist00\xd1\x01\x02QaQA\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03"
                                  "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f", 48),
         {{0, QStringLiteral("a"), QStringLiteral("B"), {}}}},
        {"not UTF-8", "\"a\" = \"\xc3\x28\";\n\"b\" = \"B\";\n", edited},
        {"does not parse", "\"a\" = \"A\";\n\"b\" = \"B\"\n", edited},
    };
    for (const auto &c : declined) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(spliceValues(c.bytes, Rows(c.rows), {}));
        // Small pieces must not hide the reason to refuse, even when it shows only near the end,
        // as with the missing last ";".
        EXPECT_FALSE(spliceValues(c.bytes, Rows(c.rows), {}, {.keysUnique = false, .changedRows = {}, .pieceBytes = 3}));
    }
    // A value the reader would hide: a read of the bytes would not show the row.
    ReadFilter blanksHidden;
    blanksHidden.ignoreOnlyWhitespaceValues = true;
    QList<Row> blank = asRead;
    blank[1].value = QStringLiteral("  ");
    // With blanks hidden, a read of the result would show one row instead of two, so the splice
    // must refuse. The same rows pass on the next line, where the filter does not hide them.
    EXPECT_FALSE(spliceValues(text, Rows(blank), blanksHidden));
    EXPECT_TRUE(spliceValues(text, Rows(blank), {}));
}
