/*
 * Reads small JSON texts into rows, changes some rows and writes them back over the bytes,
 * comparing the outcome byte for byte in nearly every writer test. A write is given the bytes as
 * they are now, the snapshot of the read, the rows and a structure, and it returns new bytes or an
 * error. Tests that save more than once copy `shown` from the result into the snapshot before the
 * next write, and `moved` too where members come or go, because the snapshot has to describe the
 * file as last saved. The rows themselves keep the keys and paths they were first read with.
 */
#include "formats/json/jsonfilereadeerror.h"
#include "json_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnolt;
using namespace Qt::StringLiterals;
using test::JSONEdit;
using Op = JSONEdit::Op;

namespace {

// Empty for a row that carries no kind, such as one added by key alone.
QString kindOf(const FileLineValueHolder &line)
{
    return line.extras.value(ExtrasKey::JSONStringNodeName).toString();
}

// Empty for a row without a path. Unlike the key, the path tells a dotted name from nested ones:
// "a.b" is one step, a member b inside a is two.
QStringList pathOf(const FileLineValueHolder &line)
{
    return line.extras.value(ExtrasKey::JSONPath).toStringList();
}

// "key=value:kind" for every line, in order.
QStringList summary(const QList<FileLineValueHolder> &lines)
{
    QStringList out;
    for (const auto &line : lines)
        out.append(line.key + u'=' + line.value + u':' + kindOf(line));
    return out;
}

} // namespace

// What each kind of member reads as: nested objects flatten to dotted keys, array elements to
// their index, numbers keep the text the file writes.
TEST(JSONReader, FlattensMembersInReadingOrder)
{
    // The raw strings leave the backslashes for the reader to decode. An array inside an array is
    // not flattened: [1, 2] becomes one row whose value is the array laid out again over four
    // lines, not the file's own spelling. Empty containers give no row, and two members may share
    // the key a.b, in which case both rows are kept in file order.
    const struct {
        const char *name;
        QByteArray text;
        std::vector<const char *> lines;
    } cases[] = {
        {"nested object", R"({"a": {"b": "x", "c": 2}})", {"a.b=x:string", "a.c=2:number"}},
        {"array of kinds", R"({"list": ["x", true, null]})", {"list.0=x:string", "list.1=true:bool", "list.2=null:null"}},
        {"object in array", R"({"items": [{"id": 1}]})", {"items.0.id=1:number"}},
        {"number texts kept", R"({"a": 1.0, "b": 1e3, "c": -0.50})", {"a=1.0:number", "b=1e3:number", "c=-0.50:number"}},
        {"escapes read", R"({"s": "caf\u00e9 \"q\" a\/b\n"})", {"s=café \"q\" a/b\n:string"}},
        {"array in array as JSON text", R"({"m": [[1, 2], []]})", {"m.0=[\n  1,\n  2\n]:array", "m.1=[]:array"}},
        {"empty containers give no rows", R"({"e": {}, "l": [], "t": "x"})", {"t=x:string"}},
        {"flat and nested share a key", R"({"a.b": "flat", "a": {"b": "nested"}})", {"a.b=flat:string", "a.b=nested:string"}},
    };
    for (const auto &c : cases) {
        const auto read = readJSONLines(c.text);
        ASSERT_TRUE(read.has_value()) << c.name;
        QStringList expected;
        for (const char *line : c.lines)
            expected.append(QString::fromUtf8(line));
        EXPECT_EQ(summary(read->lines), expected) << c.name;
        // The index counts rows, not members of the file: in the case with an empty object and an
        // empty array before "t", the row of "t" has index 0.
        for (qsizetype i = 0; i < read->lines.size(); ++i)
            EXPECT_EQ(read->lines[i].originalIndex, int(i)) << c.name;
    }
}

TEST(JSONReader, RemembersArraysBooleansPathsAndLayout)
{
    QByteArray twelve = "{\r\n    \"list\": [";
    // Gives "0", "1" and so on up to "11", with a comma before each element but the first.
    for (int i = 0; i < 12; ++i)
        twelve += (i ? ", \"" : "\"") + QByteArray::number(i) + '"';
    twelve += "],\r\n    \"on\": false,\r\n    \"empty\": [],\r\n    \"a.b\": \"flat\",\r\n    \"a\": {\"b\": \"nested\"}\r\n}\r\n";
    const auto read = readJSONLines(twelve);
    ASSERT_TRUE(read.has_value());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(read->lines[i].key, QStringLiteral("list.%1").arg(i));
        EXPECT_EQ(read->lines[i].value, QString::number(i));
    }
    const JSONFileExtra &structure = read->snapshot.structure;
    // The empty array is named as well although it has no row; this is the one place that tells it
    // was an array.
    EXPECT_EQ(structure.keysArray, (QSet<QString>{QStringLiteral("list"), QStringLiteral("empty")}));
    EXPECT_EQ(structure.keysBool, (QHash<QString, bool>{{QStringLiteral("on"), false}}));
    EXPECT_EQ(structure.indentUnit, QByteArray("    "));
    EXPECT_EQ(structure.lineBreak, QByteArray("\r\n"));
    // The flat member and the nested one keep apart through their paths.
    EXPECT_EQ(pathOf(read->lines[13]), QStringList{QStringLiteral("a.b")});
    // The list takes rows 0 to 11 and "on" row 12, and the empty array takes none, so the flat
    // member is row 13 and the nested one row 14. Both have the key a.b; the number of steps in
    // their paths differs.
    EXPECT_EQ(pathOf(read->lines[14]), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // `shown` is looked up by path, with an array index as a step of plain text.
    EXPECT_EQ(read->snapshot.shown.value(QStringList{QStringLiteral("list"), QStringLiteral("3")}), QStringLiteral("3"));
}

// Three outcomes are kept apart: a blank file reads as no rows and counts as readable, so it can
// be written to; valid JSON whose root is no object gives notValidJSONObject; text that is not
// JSON gives an error of some other type.
TEST(JSONReader, EmptyFilesAndFailures)
{
    for (const QByteArray &blank : {QByteArray(), QByteArray(" \n\t\r\n")}) {
        const auto read = readJSONLines(blank);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->lines.isEmpty());
        EXPECT_TRUE(read->snapshot.readable);
    }
    for (const QByteArray &notObject : {QByteArray("[1, 2]"), QByteArray("\"text\""), QByteArray("12")}) {
        const auto read = readJSONLines(notObject);
        ASSERT_FALSE(read.has_value());
        const auto *error = errorAs<JSONFileReadeError>(read.error());
        ASSERT_NE(error, nullptr) << notObject.constData();
        EXPECT_EQ(error->kind(), JSONFileReadeError::Case::notValidJSONObject);
    }
    // An unclosed object, a number with a leading zero, a second document after the first, and 300
    // open braces, which have to end in an ordinary error too.
    for (const QByteArray &broken : {QByteArray("{"), QByteArray("{\"a\": 01}"), QByteArray("{} {}"),
                                    QByteArray(300, '{')}) {
        const auto read = readJSONLines(broken);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(errorAs<JSONFileReadeError>(read.error()), nullptr); // not shown as a toast
    }
}

// Every case edits a small hand-written file and compares the whole result.
TEST(JSONWriter, EditsOnlyWhatChanged)
{
    // 1.0 and 1e3 would change their spelling if numbers were parsed and printed again, so they
    // betray a writer that touches more than the edit. The empty array stands last, which is why
    // the expected texts add new root members after "l": [].
    const QByteArray nested = "{\n  \"title\": \"Hello\",\n  \"count\": 1.0,\n  \"big\": 1e3,\n  \"on\": true,\n"
                              "  \"none\": null,\n  \"menu\": {\n    \"open\": \"Open\"\n  },\n"
                              "  \"list\": [\"a\", \"b\"],\n  \"m\": [[1, 2]],\n  \"e\": {},\n  \"l\": []\n}\n";
    // Builds the expected file from `nested`. QByteArray::replace changes every occurrence, so
    // `from` has to be a text found once; that is why "1.0," carries its comma. A text not found
    // would leave the file unchanged and so expect no edit at all.
    auto with = [&](const char *from, const char *to) {
        QByteArray out = nested;
        out.replace(from, to);
        return out;
    };
    // An edited member keeps its kind while the text fits it: 2.50 typed over 1.0 stays a bare
    // number, false stays a Boolean, and the text for m.0 goes in as JSON. Two kinds give way: an
    // emptied number becomes "" and a null given text becomes a string.
    const struct {
        const char *name;
        QByteArray before;
        // Applied in order. An added "7" without a kind is written as text, while the same "7"
        // with the kind number is a bare 7. Without a path the key finds the place: menu.close
        // joins the object menu, x.y makes a new object, and a.d stays one dotted name in a file
        // that writes its keys flat. The list holds elements 0 and 1, so list.2 appends.
        QList<JSONEdit> edits;
        QByteArray after;
    } cases[] = {
        {"no edit", nested, {}, nested},
        {"string with quote, backslash and line break", nested, {{Op::set, "title", "Say \"hi\"\\\n"}},
         with("\"Hello\"", "\"Say \\\"hi\\\"\\\\\\n\"")},
        {"number as typed", nested, {{Op::set, "count", "2.50"}}, with("1.0,", "2.50,")},
        {"Boolean", nested, {{Op::set, "on", "false"}}, with("true", "false")},
        {"null edited to text", nested, {{Op::set, "none", "nothing"}}, with("null", "\"nothing\"")},
        {"array element held as JSON text", nested, {{Op::set, "m.0", "[1, 2, 3]"}}, with("[[1, 2]]", "[[1, 2, 3]]")},
        {"cleared value stays as empty string", nested, {{Op::set, "title", ""}}, with("\"Hello\"", "\"\"")},
        {"cleared number stays as empty string", nested, {{Op::set, "count", ""}}, with("1.0,", "\"\",")},
        {"new key continues an existing object", nested, {{Op::add, "menu.close", "Close"}},
         with("\"Open\"\n", "\"Open\",\n    \"close\": \"Close\"\n")},
        {"new key at its path from another file", nested,
         {{Op::add, "e.k", "v", {"e", "k"}, "string"}}, with("\"e\": {}", "\"e\": {\n    \"k\": \"v\"\n  }")},
        {"new nested key", nested, {{Op::add, "x.y", "7"}},
         with("\"l\": []\n}", "\"l\": [],\n  \"x\": {\n    \"y\": \"7\"\n  }\n}")},
        {"new number keeps its kind when it is one", nested, {{Op::add, "n", "7", {"n"}, "number"}},
         with("\"l\": []\n}", "\"l\": [],\n  \"n\": 7\n}")},
        {"index one past the end appends", nested, {{Op::add, "list.2", "c"}}, with("\"b\"]", "\"b\", \"c\"]")},
        {"deleted row removes its member", nested, {{Op::remove, "big", ""}}, with("  \"big\": 1e3,\n", "")},
        {"renamed row moves its member to the end", nested, {{Op::rename, "title", "heading"}},
         with("  \"title\": \"Hello\",\n", "").replace("\"l\": []\n}", "\"l\": [],\n  \"heading\": \"Hello\"\n}")},
        {"deleting every member leaves the object", nested, {{Op::remove, "menu.open", ""}},
         with("{\n    \"open\": \"Open\"\n  }", "{}")},
        {"deleting an array element", nested, {{Op::remove, "list.0", ""}}, with("[\"a\", \"b\"]", "[\"b\"]")},
        {"flat file stays flat", "{\n\t\"a.b\": \"1\",\n\t\"a.c\": \"2\"\n}", {{Op::add, "a.d", "3"}},
         "{\n\t\"a.b\": \"1\",\n\t\"a.c\": \"2\",\n\t\"a.d\": \"3\"\n}"},
        {"flat key beside a text of its prefix", "{\"a\": \"x\", \"a.b\": \"y\"}", {{Op::add, "a.c", "z"}},
         "{\"a\": \"x\", \"a.b\": \"y\", \"a.c\": \"z\"}"},
        {"slash escapes kept", "{\"u\": \"a\\/b\", \"v\": \"x\"}", {{Op::set, "v", "c/d"}},
         "{\"u\": \"a\\/b\", \"v\": \"c\\/d\"}"},
        {"slash not escaped where the file does not", "{\"u\": \"a/b\", \"v\": \"x\"}", {{Op::set, "v", "c/d"}},
         "{\"u\": \"a/b\", \"v\": \"c/d\"}"},
        {"unicode escapes kept", "{\"u\": \"caf\\u00e9\", \"v\": \"x\"}", {{Op::set, "v", "né 😀"}},
         "{\"u\": \"caf\\u00e9\", \"v\": \"n\\u00e9 \\ud83d\\ude00\"}"},
        {"an escaped backslash before a slash is no slash escape", "{\"u\": \"a\\\\/b\", \"v\": \"x\"}",
         {{Op::set, "v", "c/d"}}, "{\"u\": \"a\\\\/b\", \"v\": \"c/d\"}"},
        {"an escaped backslash before u is no unicode escape", "{\"u\": \"a\\\\u00e9\", \"v\": \"x\"}",
         {{Op::set, "v", "né"}}, "{\"u\": \"a\\\\u00e9\", \"v\": \"né\"}"},
        {"unicode escapes kept after a byte order mark", "\xEF\xBB\xBF{\"u\": \"caf\\u00e9\", \"v\": \"x\"}",
         {{Op::set, "v", "né"}}, "\xEF\xBB\xBF{\"u\": \"caf\\u00e9\", \"v\": \"n\\u00e9\"}"},
        {"1e3 and \\u00e9 untouched beside an edit", "{\"n\": 1e3, \"u\": \"\\u00e9\", \"v\": \"x\"}",
         {{Op::set, "v", "y"}}, "{\"n\": 1e3, \"u\": \"\\u00e9\", \"v\": \"y\"}"},
        {"delete first", "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}", {{Op::remove, "a", ""}},
         "{\n  \"b\": 2,\n  \"c\": 3\n}"},
        {"delete middle", "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}", {{Op::remove, "b", ""}},
         "{\n  \"a\": 1,\n  \"c\": 3\n}"},
        {"delete last", "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}", {{Op::remove, "c", ""}},
         "{\n  \"a\": 1,\n  \"b\": 2\n}"},
        {"delete two and add one", "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}",
         {{Op::remove, "b", ""}, {Op::remove, "c", ""}, {Op::add, "d", "4"}}, "{\n  \"a\": 1,\n  \"d\": \"4\"\n}"},
        {"CRLF file", "{\r\n  \"a\": {\r\n    \"b\": \"x\"\r\n  }\r\n}\r\n", {{Op::set, "a.b", "y"}, {Op::add, "c.d", "z"}},
         "{\r\n  \"a\": {\r\n    \"b\": \"y\"\r\n  },\r\n  \"c\": {\r\n    \"d\": \"z\"\r\n  }\r\n}\r\n"},
        {"4-space file", "{\n    \"a\": {\n        \"b\": \"x\"\n    }\n}", {{Op::add, "a.c", "y"}, {Op::add, "d.e", "z"}},
         "{\n    \"a\": {\n        \"b\": \"x\",\n        \"c\": \"y\"\n    },\n    \"d\": {\n        \"e\": \"z\"\n    }\n}"},
        {"compact file", "{\"a\":{\"b\":\"x\"}}", {{Op::add, "a.c", "y"}}, "{\"a\":{\"b\":\"x\",\"c\":\"y\"}}"},
        {"separator with a space before the colon", "{\n  \"a\" : \"x\"\n}", {{Op::add, "b", "y"}},
         "{\n  \"a\" : \"x\",\n  \"b\" : \"y\"\n}"},
        {"byte order mark kept", "\xEF\xBB\xBF{\"a\": \"x\"}", {{Op::set, "a", "y"}}, "\xEF\xBB\xBF{\"a\": \"y\"}"},
    };
    for (const auto &c : cases) {
        // rewriteJSON passes an empty structure here, so arrays and layout must be found from the
        // file's bytes and its snapshot.
        const auto written = test::rewriteJSON(c.before, c.edits);
        // gtest evaluates the streamed text only when the check fails, so error() is not called on
        // a result that holds bytes.
        ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error()->debugDescription().toStdString();
        EXPECT_EQ(*written, c.after) << c.name << "\n--- got ---\n" << written->constData();
    }
}

// Values that the member cannot hold, and keys with no place: the file stays as it was and
// the error names the key.
TEST(JSONWriter, RefusesWhatWouldChangeAMembersKind)
{
    const QByteArray file = "{\"n\": 1, \"b\": true, \"m\": [[1]], \"t\": \"x\", \"l\": [\"a\"], \"o\": {\"k\": \"v\"}}";
    using Case = JSONFileWriteError::Case;
    // Each case breaks one rule. The leading space in " 2" is enough to make it no number. The
    // list has one element, so list.1 would append while list.5 leaves a gap. t and n hold plain
    // values, so nothing can go inside them, and a text under "o" would take the place of a whole
    // object.
    const struct {
        const char *name;
        JSONEdit edit;
        Case expected;
    } cases[] = {
        {"text for a number", {Op::set, "n", "one"}, Case::notNumber},
        {"spaced number", {Op::set, "n", " 2"}, Case::notNumber},
        {"text for a Boolean", {Op::set, "b", "yes"}, Case::notBoolean},
        {"invalid JSON for an array element", {Op::set, "m.0", "[1,"}, Case::notJSON},
        {"path through a string", {Op::add, "t.sub", "y"}, Case::pathBlocked},
        {"path through a number", {Op::add, "n.sub", "y"}, Case::pathBlocked},
        {"index past the end", {Op::add, "l.5", "y"}, Case::pathBlocked},
        {"key naming an object", {Op::add, "o", "y"}, Case::pathBlocked},
    };
    for (const auto &c : cases) {
        const auto written = test::rewriteJSON(file, {c.edit});
        ASSERT_FALSE(written.has_value()) << c.name;
        const auto *error = errorAs<JSONFileWriteError>(written.error());
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(error->kind(), c.expected) << c.name;
        // The error carries the key as the row has it, so that the message can point the user to
        // the row.
        EXPECT_EQ(error->key(), QString::fromUtf8(c.edit.key)) << c.name;
        EXPECT_TRUE(error->message().contains(QString::fromUtf8(c.edit.key))) << c.name;
    }
}

// The same refusal for three reasons: a snapshot marked unreadable although the bytes now parse,
// bytes cut off in the middle, and bytes whose root is an array.
TEST(JSONWriter, NeverWritesAFileThatDidNotParse)
{
    JSONReadSnapshot unreadable;
    unreadable.readable = false;
    // The key exists in the first file and the value suits it, so there the snapshot's flag alone
    // causes the refusal.
    FileLineValueHolder line{QStringLiteral("a"), QStringLiteral("x"), {}, {}, {}, {}, {}};
    // The null pointers are cast because every pair in the braces must have the same type; a bare
    // nullptr would deduce a different one.
    for (const auto &[before, read] : {std::pair{QByteArray("{\"a\": \"y\"}"), &unreadable},
                                       std::pair{QByteArray("{\"a\": "), static_cast<JSONReadSnapshot *>(nullptr)},
                                       std::pair{QByteArray("[\"a\"]"), static_cast<JSONReadSnapshot *>(nullptr)}}) {
        const auto written = writeJSONLines(before, read, {line}, {});
        ASSERT_FALSE(written.has_value()) << before.constData();
        EXPECT_EQ(errorAs<JSONFileWriteError>(written.error())->kind(), JSONFileWriteError::Case::unreadable);
    }
}

// A member changed by someone else after the rows were read keeps that change, and a write
// after our own write knows what it wrote.
TEST(JSONWriter, KeepsChangesMadeOutsideSinceTheRead)
{
    const QByteArray asRead = "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}\n";
    const QByteArray changedOutside = "{\n  \"a\": \"outside\",\n  \"b\": \"2\",\n  \"c\": \"new\"\n}\n";
    auto read = readJSONLines(asRead);
    ASSERT_TRUE(read.has_value());
    auto lines = read->lines;
    // b is now the only row that differs from what the snapshot says was shown.
    lines[1].value = QStringLiteral("edited");
    const auto first = writeJSONLines(changedOutside, &read->snapshot, lines, {});
    ASSERT_TRUE(first.has_value());
    // Row a still says "1", as when it was read, so it counts as unedited and the text "outside"
    // stays. c has no row, but it was not there at the read either, so its absence is not taken
    // for a removal.
    EXPECT_EQ(first->bytes, QByteArray("{\n  \"a\": \"outside\",\n  \"b\": \"edited\",\n  \"c\": \"new\"\n}\n"));

    JSONReadSnapshot afterWrite = read->snapshot;
    // The same rows are sent again with the first write's record, so none of them counts as an
    // edit. Row a still says "1" while the file says "outside", and that must not be written over.
    afterWrite.shown = first->shown;
    const auto second = writeJSONLines(first->bytes, &afterWrite, lines, {});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->bytes, first->bytes);
}

// An edit saved and then taken back gives the member its bytes as read, however the file
// mixed its escapes, while another member's edit stays; a member that others changed since
// keeps their change.
TEST(JSONWriter, AnEditTakenBackGivesTheBytesAsRead)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"slash escaped in one place, not the other", R"({"app": "rat/\/e", "other": "x"})"},
        {"escaped and raw non-ASCII", "{\"app\": \"\\u00e9 \xc3\xa9\", \"other\": \"x\"}"},
        {"escaped printable character", R"({"app": "\u0041b\tc", "other": "x"})"},
        {"nested, in an array", R"({"list": [{"app": "a\/b/c"}], "other": "x"})"},
        {"empty string", R"({"app": "", "other": "x"})"},
        {"null, given text", R"({"app": null, "other": "x"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readJSONLines(c.bytes);
        ASSERT_TRUE(read.has_value());
        QList<FileLineValueHolder> lines = read->lines;
        // The first row is the one edited and taken back, the second is an edit that stays.
        ASSERT_EQ(lines.size(), 2);
        const QString old = lines[0].value;
        lines[0].value = QStringLiteral("edited");
        lines[1].value = QStringLiteral("y");
        const auto edited = writeJSONLines(c.bytes, &read->snapshot, lines, read->snapshot.structure);
        ASSERT_TRUE(edited.has_value());
        // The edit is in the file before it is taken back.
        const auto reread = readJSONLines(edited->bytes);
        ASSERT_TRUE(reread.has_value()) << edited->bytes.toStdString();
        ASSERT_EQ(reread->lines.size(), 2) << edited->bytes.toStdString();
        EXPECT_EQ(reread->lines[0].key, lines[0].key);
        EXPECT_EQ(reread->lines[0].value.toStdString(), "edited") << edited->bytes.toStdString();
        EXPECT_EQ(reread->lines[1].value.toStdString(), "y") << edited->bytes.toStdString();
        JSONReadSnapshot afterEdit = read->snapshot;
        // `moved` is not carried over because no member is removed or added here.
        afterEdit.shown = edited->shown;
        // In the null case this puts back the text null, which must come out as the file's bare
        // null and not as a quoted string.
        lines[0].value = old;
        const auto undone = writeJSONLines(edited->bytes, &afterEdit, lines, read->snapshot.structure);
        ASSERT_TRUE(undone.has_value());
        // The bytes as read with only the other member's edit in them.
        QByteArray expected = c.bytes;
        expected.replace(R"("other": "x")", R"("other": "y")");
        EXPECT_EQ(undone->bytes.toStdString(), expected.toStdString());
    }
}

// A value typed where the file held no member when read, saved, and taken back leaves the file
// as read: the member goes, with the objects and arrays made for it, and a blank file is blank
// again. A member read empty and emptied again stays.
TEST(JSONWriter, AValueTypedWhereTheFileHeldNoneAndTakenBackIsAbsentAgain)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList path;
    } cases[] = {
        {"member", "{\n  \"a\": \"1\"\n}\n", {u"b"_s}},
        {"in a new object", "{\n  \"a\": \"1\"\n}\n", {u"menu"_s, u"open"_s}},
        {"in an object that stays", "{\n  \"menu\": {\n    \"a\": \"1\"\n  }\n}\n", {u"menu"_s, u"open"_s}},
        {"in a new array", "{\"a\": \"1\"}", {u"items"_s, u"0"_s, u"id"_s}},
        {"blank file", "", {u"a"_s}},
        {"empty object kept", "{\"menu\": {}}", {u"menu"_s, u"open"_s}},
        {"empty object spanning lines kept", "{\"menu\": {\n  }}", {u"menu"_s, u"open"_s}},
        {"empty root spanning lines", "{\n  }", {u"a"_s}},
    };
    // Taken back by emptying the value, or by removing the row (an undo of its insertion).
    for (const auto &c : cases) {
        // Each case runs twice from a fresh read, since emptying the value and removing the row
        // have to end in the same bytes.
        for (const bool removeRow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (removeRow ? ", row removed" : ", value emptied"));
            const auto read = readJSONLines(c.bytes);
            ASSERT_TRUE(read.has_value());
            JSONFileExtra structure = read->snapshot.structure;
            // A path step "0" could be the name of a member as well as an index. The file holds no
            // "items" to tell which, so the structure says that it is an array. The other cases do
            // not use that name.
            structure.keysArray.insert(u"items"_s);
            QList<FileLineValueHolder> lines = read->lines;
            FileLineValueHolder typed;
            typed.key = c.path.join(u'.');
            typed.value = u"typed"_s;
            typed.extras.insert(ExtrasKey::JSONPath, c.path);
            typed.extras.insert(ExtrasKey::JSONStringNodeName, u"string"_s);
            lines.append(typed);
            const auto added = writeJSONLines(c.bytes, &read->snapshot, lines, structure);
            ASSERT_TRUE(added.has_value());
            // Without this check a write that added nothing would pass, as the file would already
            // equal the bytes as read.
            ASSERT_TRUE(added->bytes.contains("\"typed\"")) << added->bytes.constData();
            // Only the two records of the write are replaced; the rest of the snapshot still
            // describes the file before the row was typed.
            JSONReadSnapshot afterAdd = read->snapshot;
            afterAdd.shown = added->shown;
            afterAdd.moved = added->moved;
            if (removeRow)
                lines.removeLast();
            else
                lines.last().value.clear();
            const auto undone = writeJSONLines(added->bytes, &afterAdd, lines, structure);
            ASSERT_TRUE(undone.has_value());
            EXPECT_EQ(undone->bytes.toStdString(), c.bytes.toStdString());
        }
    }
    // The opposite case: this member was read as "", so emptying it again must leave the member
    // with an empty string rather than drop it.
    const QByteArray emptyAsRead = R"({"a": "", "b": "1"})";
    const auto read = readJSONLines(emptyAsRead);
    ASSERT_TRUE(read.has_value());
    QList<FileLineValueHolder> lines = read->lines;
    lines[0].value = u"typed"_s;
    const auto edited = writeJSONLines(emptyAsRead, &read->snapshot, lines, read->snapshot.structure);
    ASSERT_TRUE(edited.has_value());
    JSONReadSnapshot afterEdit = read->snapshot;
    afterEdit.shown = edited->shown;
    lines[0].value.clear();
    const auto emptied = writeJSONLines(edited->bytes, &afterEdit, lines, read->snapshot.structure);
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied->bytes, emptyAsRead);
}

// U+FEFF right after a member name's or value's opening quote is a character like any other
// (only one at the very start of the file is a byte order mark): its row is named with it, an
// edit or removal reaches its member, and a name without it is another name.
TEST(JSONWriter, AByteOrderMarkInsideANameOrValueIsText)
{
    // The three bytes are U+FEFF in UTF-8, and `mark` is the same character as one UTF-16 unit.
    // One stands at the start of a name and one at the start of a value.
    const QByteArray bom = "\xEF\xBB\xBF";
    const QString mark = QString(QChar(0xFEFF));
    const QByteArray bytes = "{\"" + bom + "a\": \"x\", \"b\": \"" + bom + "y\"}";
    const auto read = readJSONLines(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(summary(read->lines), QStringList({mark + u"a=x:string"_s, u"b="_s + mark + u"y:string"_s}));

    // The last case changes a value by the mark alone. Old and new text look the same on screen,
    // yet it has to count as an edit and take the three bytes out of the file.
    const struct {
        const char *what;
        std::function<void(QList<FileLineValueHolder> &)> edit;
        QByteArray expected;
    } cases[] = {
        {"edit", [](auto &lines) { lines[0].value = u"NEW"_s; },
         "{\"" + bom + "a\": \"NEW\", \"b\": \"" + bom + "y\"}"},
        {"removal", [](auto &lines) { lines.removeFirst(); }, "{\"b\": \"" + bom + "y\"}"},
        {"value edited to the text less the mark", [](auto &lines) { lines[1].value = u"y"_s; },
         "{\"" + bom + "a\": \"x\", \"b\": \"y\"}"},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case, since an edit may remove a row and shift the indexes the
        // others use.
        QList<FileLineValueHolder> lines = read->lines;
        c.edit(lines);
        const auto written = writeJSONLines(bytes, &read->snapshot, lines, read->snapshot.structure);
        ASSERT_TRUE(written.has_value()) << c.what;
        EXPECT_EQ(written->bytes.toStdString(), c.expected.toStdString()) << c.what;
    }

    // Two names that differ by the mark are two members, not one named twice.
    const auto two = readJSONLines("{\"" + bom + "a\": \"x\", \"a\": \"y\"}");
    ASSERT_TRUE(two.has_value());
    EXPECT_TRUE(two->snapshot.repeatedKeys.isEmpty());
    EXPECT_EQ(summary(two->lines), QStringList({mark + u"a=x:string"_s, u"a=y:string"_s}));
    // The file's own byte order mark is none of its text.
    const auto marked = readJSONLines(bom + "{\"a\": \"x\"}");
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(summary(marked->lines), QStringList{u"a=x:string"_s});
}

// A blank file (a new language's) gets a whole document from the rows of the file they were
// read from: its paths, arrays, Booleans, numbers, indentation and line break.
TEST(JSONWriter, WritesABlankFileWhole)
{
    // Tabs, CRLF, a number, a Boolean, an object within an array and a name with a dot in it:
    // things the text of the rows alone would not settle.
    const QByteArray source = "{\r\n\t\"a\": {\r\n\t\t\"b\": \"x\",\r\n\t\t\"n\": 2\r\n\t},\r\n\t\"list\": [true, {\"id\": \"i\"}],"
                              "\r\n\t\"k.dot\": \"flat\"\r\n}\r\n";
    auto read = readJSONLines(source);
    ASSERT_TRUE(read.has_value());
    for (const QByteArray &blank : {QByteArray(), QByteArray("\n  \n")}) {
        // No snapshot is passed, since these rows were not read from the blank file; the layout
        // comes from the structure of their source.
        const auto written = writeJSONLines(blank, nullptr, read->lines, read->snapshot.structure);
        ASSERT_TRUE(written.has_value());
        // Not a copy of the source: the array stood on one line there and is spread over several
        // here, as the document is laid out anew. "k.dot" stays a single member because its path
        // has one step.
        EXPECT_EQ(written->bytes, QByteArray("{\r\n\t\"a\": {\r\n\t\t\"b\": \"x\",\r\n\t\t\"n\": 2\r\n\t},\r\n\t\"list\": [\r\n\t\ttrue,"
                                             "\r\n\t\t{\r\n\t\t\t\"id\": \"i\"\r\n\t\t}\r\n\t],\r\n\t\"k.dot\": \"flat\"\r\n}\r\n"));
    }
    // Rows without a value there leave a blank file as it is.
    const auto nothing = writeJSONLines(QByteArray("\n"), nullptr, {}, {});
    ASSERT_TRUE(nothing.has_value());
    // Even the lone line break stays, and no empty object is written.
    EXPECT_EQ(nothing->bytes, QByteArray("\n"));
}

// Removing an array element moves the later ones up; rows read before still reach them (the
// editor keeps their keys until the group is read again).
TEST(JSONWriter, FindsArrayElementsWhereARemovalMovedThem)
{
    // The third element is an object, so the row after the removal has to be found through a
    // longer path, list.2.id.
    const QByteArray before = "{\"list\": [\"a\", \"b\", {\"id\": \"c\"}]}";
    const auto read = readJSONLines(before);
    ASSERT_TRUE(read.has_value());
    auto lines = read->lines;
    lines.removeFirst(); // list.0
    const auto first = writeJSONLines(before, &read->snapshot, lines, {});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->bytes, QByteArray("{\"list\": [\"b\", {\"id\": \"c\"}]}"));

    JSONReadSnapshot afterFirst = read->snapshot;
    afterFirst.shown = first->shown;
    // Maps a path as read to where the member is now: list.1 to list.0, and list.2.id to
    // list.1.id. Taken literally, the row list.1 would point at the object now standing at index
    // 1, and list.2 at nothing.
    afterFirst.moved = first->moved;
    // The rows still carry their first keys, so lines[0] is the one read as list.1.
    lines[0].value = QStringLiteral("B");  // list.1
    lines[1].value = QStringLiteral("C");  // list.2.id
    const auto second = writeJSONLines(first->bytes, &afterFirst, lines, {});
    ASSERT_TRUE(second.has_value()) << second.error()->debugDescription().toStdString();
    EXPECT_EQ(second->bytes, QByteArray("{\"list\": [\"B\", {\"id\": \"C\"}]}"));
}

namespace {

/// A file as the writer leaves it, with what its rows were shown, for the next write.
struct Saved {
    QByteArray bytes;
    // `shown` and `moved` come from the latest write; all else stays from the first read, as
    // writeWithout passes it on from step to step.
    JSONReadSnapshot snapshot;
};

/// Writes the read lines whose keys `absent` does not name, in an order the editor may give
/// (lines put back last), and re-reads the result.
Saved writeWithout(const Saved &now, const QList<FileLineValueHolder> &read, const QStringList &absent,
                   const QString &what)
{
    QList<FileLineValueHolder> lines;
    for (const auto &line : read) {
        if (!absent.contains(line.key))
            lines.append(line);
    }
    // Rows whose members the file holds now come first, and rows being put back follow, each part
    // in reading order. With b gone from a, b, c, d and now returning, the writer is given a, c,
    // d, b, so the order of the rows cannot tell it where b belongs.
    std::stable_partition(lines.begin(), lines.end(), [&](const auto &line) { return now.snapshot.shown.contains(pathOf(line)); });
    const auto written = writeJSONLines(now.bytes, &now.snapshot, lines, now.snapshot.structure);
    EXPECT_TRUE(written.has_value()) << what.toStdString() << ": " << (written ? "" : written.error()->debugDescription().toStdString());
    // An ASSERT cannot be used in a function that returns a value, so a failed write is recorded
    // and the old state handed back for the caller to go on with.
    if (!written)
        return now;
    // What re-reads: the rows written, in reading order (array elements by their values, as
    // their keys follow their places).
    const bool arrays = !now.snapshot.structure.keysArray.isEmpty();
    auto seen = [&](const QList<FileLineValueHolder> &of) {
        QStringList out;
        for (const auto &line : of) {
            // The rows in `read` are filtered by `absent`, but those read back are all listed; the
            // address tells which list it is. Once list.0 is removed, the element read as list.1
            // comes back as list.0, and filtering by key would hide it.
            if (!absent.contains(line.key) || &of != &read)
                out.append((arrays ? QString() : line.key) + u'=' + line.value + u':' + kindOf(line));
        }
        return out.join(u'\n');
    };
    const auto reread = readJSONLines(written->bytes);
    EXPECT_TRUE(reread.has_value()) << what.toStdString() << ": " << written->bytes.toStdString();
    // The check above does not stop the function, so the result is tested again before it is used.
    if (reread) {
        EXPECT_EQ(seen(reread->lines).toStdString(), seen(read).toStdString())
            << what.toStdString() << ": " << written->bytes.toStdString();
    }
    Saved next{written->bytes, now.snapshot};
    next.snapshot.shown = written->shown;
    next.snapshot.moved = written->moved;
    return next;
}

} // namespace

// Rows removed and put back (an undo) give their members back at their places with their bytes
// as read, one at a time or together, in either order: every step re-reads as the rows it wrote,
// and the last gives the file as read. Rows read beside them still reach their members after.
TEST(JSONWriter, RemovedMembersPutBackGetTheirBytesAtTheirPlaces)
{
    // Uneven on purpose: no space after one colon, two after another, a blank line between members
    // and mixed escapes. A member put back with standard spacing or fresh escaping would show up
    // in the comparison. The nested file likewise has objects on one line beside one spread over
    // several.
    const QByteArray flat = "{\n  \"a\": \"A\",\n  \"b\":\"B \\/ \\u00e9\",\n\n  \"c\" :  \"C\",\n  \"d\": 4\n}\n";
    const QByteArray nested = "{\r\n\t\"menu\": {\r\n\t\t\"open\": \"Open\",\r\n\t\t\"close\": \"Close\"\r\n\t},\r\n"
                              "\t\"solo\": {\"only\": \"O\"},\r\n\t\"deep\": {\"in\": {\"x\": \"X\"}, \"y\": \"Y\"},\r\n"
                              "\t\"tail\": true\r\n}\r\n";
    const QByteArray arrays = R"({"list": ["a", "b", {"id": "c"}, "d"], "grid": [[1, 2], "e"], "k": "v"})";
    // Each step lists every key absent at that write, not what changes. "the middle of three"
    // first writes without a, b and c, then without a and c, which brings back b alone, and the
    // final write after the steps brings back the other two.
    const struct {
        const char *name;
        QByteArray bytes;
        QList<QStringList> steps; // keys absent at each write; the file as read follows
    } cases[] = {
        {"first", flat, {{u"a"_s}}},
        {"middle", flat, {{u"b"_s}}},
        {"last", flat, {{u"d"_s}}},
        {"every member", flat, {{u"a"_s, u"b"_s, u"c"_s, u"d"_s}, {u"a"_s, u"d"_s}}},
        {"two adjacent, the later first", flat, {{u"b"_s, u"c"_s}, {u"b"_s}}},
        {"two adjacent, the earlier first", flat, {{u"b"_s, u"c"_s}, {u"c"_s}}},
        {"two adjacent together", flat, {{u"b"_s, u"c"_s}}},
        {"the middle of three", flat, {{u"a"_s, u"b"_s, u"c"_s}, {u"a"_s, u"c"_s}}},
        {"one removed as another comes back", flat, {{u"b"_s}, {u"c"_s}}},
        {"nested member", nested, {{u"menu.open"_s}, {u"menu.open"_s, u"menu.close"_s}, {u"menu.close"_s}}},
        {"only member of an object", nested, {{u"solo.only"_s}}},
        {"last member of an object", nested, {{u"menu.close"_s}}},
        {"deeper, with the member after", nested, {{u"deep.in.x"_s, u"deep.y"_s}, {u"deep.y"_s}}},
        {"first element", arrays, {{u"list.0"_s}}},
        {"elements around an object", arrays, {{u"list.1"_s, u"list.3"_s}, {u"list.3"_s}}},
        {"every element with a row", arrays, {{u"list.0"_s, u"list.1"_s, u"list.3"_s}, {u"list.1"_s}}},
        {"array in an array", arrays, {{u"grid.0"_s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readJSONLines(c.bytes);
        ASSERT_TRUE(read.has_value());
        Saved now{c.bytes, read->snapshot};
        // Each write starts from the bytes and snapshot the one before it left, so an error in the
        // record of one step reaches the next.
        for (qsizetype i = 0; i < c.steps.size(); ++i)
            now = writeWithout(now, read->lines, c.steps[i], u"step "_s + QString::number(i + 1));
        // Nothing is absent now, so this write must restore whatever is still missing.
        now = writeWithout(now, read->lines, {}, u"all put back"_s);
        EXPECT_EQ(now.bytes.toStdString(), c.bytes.toStdString());
        // Every row still reaches its own member.
        QList<FileLineValueHolder> edited = read->lines;
        // Only string rows are edited, as this text would be refused for a number or a Boolean.
        // Each row gets its own key as value, so an edit that lands on another member is seen.
        for (auto &line : edited) {
            if (kindOf(line) == u"string")
                line.value = line.key + u'!';
        }
        const auto written = writeJSONLines(now.bytes, &now.snapshot, edited, now.snapshot.structure);
        ASSERT_TRUE(written.has_value());
        const auto reread = readJSONLines(written->bytes);
        ASSERT_TRUE(reread.has_value());
        // Keys are compared here even for the file with arrays: every element is back, so each has
        // the index it was read with.
        EXPECT_EQ(summary(reread->lines).join(u'\n').toStdString(), summary(edited).join(u'\n').toStdString())
            << written->bytes.toStdString();
    }
}

// A row put back while another was edited: only the edit's line differs from the file as read.
// Put back with another value, the member still takes its place.
TEST(JSONWriter, ARowPutBackBesideAnEditKeepsTheEditAlone)
{
    const QByteArray bytes = "{\n  \"a\": \"A\",\n  \"b\": \"B\",\n  \"c\": \"C\"\n}\n";
    const auto read = readJSONLines(bytes);
    ASSERT_TRUE(read.has_value());
    QList<FileLineValueHolder> lines = read->lines;
    lines.removeAt(1);
    const auto removed = writeJSONLines(bytes, &read->snapshot, lines, read->snapshot.structure);
    ASSERT_TRUE(removed.has_value());
    // Used by both writes below, which each start from the file without b.
    JSONReadSnapshot after = read->snapshot;
    after.shown = removed->shown;
    after.moved = removed->moved;

    lines = read->lines;
    // b returns and c is edited in the same write, so the writer must find b's place between a and
    // c while changing the member after it.
    lines[2].value = u"Edited"_s;
    const auto putBack = writeJSONLines(removed->bytes, &after, lines, read->snapshot.structure);
    ASSERT_TRUE(putBack.has_value());
    EXPECT_EQ(putBack->bytes, QByteArray("{\n  \"a\": \"A\",\n  \"b\": \"B\",\n  \"c\": \"Edited\"\n}\n"));

    lines = read->lines;
    // The bytes as read no longer fit this value, yet b still has to land between a and c.
    lines[1].value = u"Other"_s;
    const auto changed = writeJSONLines(removed->bytes, &after, lines, read->snapshot.structure);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->bytes, QByteArray("{\n  \"a\": \"A\",\n  \"b\": \"Other\",\n  \"c\": \"C\"\n}\n"));
}

// An object naming a member twice: the rows show the later one and cannot tell them apart, so
// the file is refused for writing, naming the key, whether it held the name when read or since.
TEST(JSONWriter, RefusesAFileThatNamesAMemberTwice)
{
    // The key is the full one from the root, with the index for elements: only the second element
    // repeats k, hence list.1.k. The k in the first element belongs to another object and is no
    // repeat.
    const struct {
        const char *bytes;
        const char *key;
    } cases[] = {
        {R"({"a": "1", "a": "2", "b": "x"})", "a"},
        {R"({"menu": {"open": "O", "close": "C", "open": "P"}})", "menu.open"},
        {R"({"list": [{"k": 1}, {"k": 2, "k": 3}]})", "list.1.k"},
    };
    for (const auto &c : cases) {
        const auto read = readJSONLines(c.bytes);
        // Reading succeeds, since the rows can still be shown; only writing is refused.
        ASSERT_TRUE(read) << c.bytes;
        EXPECT_EQ(read->snapshot.repeatedKeys, QStringList{QString::fromUtf8(c.key)}) << c.bytes;
        // Removing and editing are both refused. The text "9" suits a string and a number alike,
        // so the refusal cannot come from the member's kind.
        for (const JSONEdit &edit : {JSONEdit{Op::remove, c.key, ""}, JSONEdit{Op::set, c.key, "9"}}) {
            const auto written = test::rewriteJSON(c.bytes, {edit});
            ASSERT_FALSE(written) << c.bytes;
            const auto *error = errorAs<JSONFileWriteError>(written.error());
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind(), JSONFileWriteError::Case::repeatedKey);
            EXPECT_TRUE(error->message().contains(QString::fromUtf8(c.key))) << error->message().toStdString();
        }
        // Read without the repeat, repeated since: refused as well.
        const auto clean = readJSONLines(R"({"a": "1"})");
        ASSERT_TRUE(clean);
        // This snapshot names no repeated key and its row is unedited, so the repeat has to be
        // found in the bytes at the time of writing.
        EXPECT_FALSE(writeJSONLines(c.bytes, &clean->snapshot, clean->lines, {})) << c.bytes;
    }
    // The same name in two different objects is allowed: a.x and b.x are separate keys.
    const auto unique = readJSONLines(R"({"a": {"x": 1}, "b": {"x": 2}})");
    ASSERT_TRUE(unique);
    EXPECT_TRUE(unique->snapshot.repeatedKeys.isEmpty());
}
