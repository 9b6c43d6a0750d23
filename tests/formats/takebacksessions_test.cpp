// Sessions of saves, each step taken back last first, give Android and JSON files their bytes
// as read: one case per shape that once did not (the fuzz entry points' seeds hold them too).

#include "json_fuzz.h"
#include "resource_sequence.h"

#include <gtest/gtest.h>

using namespace varnolt;
using namespace varnolt::test;

namespace {

using Step = SessionStep;
using Kind = Step::Kind;

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

} // namespace

TEST(TakeBackSessions, AndroidFiles)
{
    const QByteArray commentedCData = kDeclaration
        + "<resources>\n"
          "    <!-- Greeting on the start screen -->\n"
          "    <string name=\"b\" tools:ignore=\"Typos\" xmlns:tools=\"http://schemas.android.com/tools\">"
          "<![CDATA[<b>%s</b> & more]]></string>\n"
          "    <string name=\"z\">Z</string>\n"
          "</resources>\n";
    const struct {
        const char *name;
        QByteArray bytes;
        QList<Step> steps;
        bool defaultFolder;
        // Where nodes share lines (no real file does), an element whose bytes as read find no
        // place stands in its order as read, with its comment: white space may differ there.
        bool exact = true;
    } cases[] = {
        // Rows 0: b, 1: z.
        {"an emptied translation given back", commentedCData, {{Kind::empty, 0}}, false},
        {"an edited row removed", commentedCData, {{Kind::edit, 0}, {Kind::remove, 0}}, false},
        {"an emptied row of the default folder removed", commentedCData, {{Kind::empty, 0}, {Kind::remove, 0}}, true},
        {"an emptied translation given another text", commentedCData, {{Kind::empty, 0}, {Kind::edit, 0}}, false},
        {"two removals after a comment of no row",
         kDeclaration
             + "<resources>\n    <!-- c1 -->\n    <!-- c2 -->\n    <string name=\"f\">F</string>\n"
               "    <string name=\"q\">Q</string>\n</resources>\n",
         {{Kind::remove, 0}, {Kind::remove, 1}},
         false},
        {"a self-closing element beside a comment, with an addition",
         kDeclaration + "<resources>\n    <!-- d -->\n    <string name=\"w\"/> <!-- t -->\n</resources>\n",
         {{Kind::add, 0}, {Kind::remove, 0}, {Kind::removeAdded, 0}},
         false,
         false},
        {"the last element edited on the end tag's line, with an addition",
         kDeclaration + "<resources>\n    <string name=\"a\">A</string>\n    <string name=\"b\">B</string></resources>\n",
         {{Kind::edit, 1}, {Kind::add, 0}},
         false},
        {"two elements of one line removed in turn",
         kDeclaration + "<resources>\n    <string name=\"a\">A</string> <string name=\"b\">B</string>\n</resources>\n",
         {{Kind::remove, 0}, {Kind::remove, 1}},
         false,
         false},
        {"every item of an array removed in turn",
         kDeclaration
             + "<resources>\n    <string-array name=\"days\">\n        <!-- first -->\n        <item>Mo</item>\n"
               "        <item>Di</item>\n    </string-array>\n    <string name=\"z\">Z</string>\n</resources>\n",
         {{Kind::edit, 0}, {Kind::remove, 1}, {Kind::remove, 0}},
         false},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_TRUE(resourceSequenceTakenBack(c.bytes, c.steps, c.defaultFolder, &why, c.exact)) << c.name << "\n"
                                                                                        << why.toStdString();
    }
}

TEST(TakeBackSessions, JSONFiles)
{
    using JSONKind = SessionStep::Kind;
    const QList<SessionStep> refilled = {{JSONKind::add, 0}, {JSONKind::remove, 0}, {JSONKind::removeAdded, 0}};
    const struct {
        const char *name;
        QByteArray bytes;
        QList<SessionStep> steps;
    } cases[] = {
        {"a one-line object emptied and filled again", "{\"a\": \"x\"}", refilled},
        {"the closing brace on the last member's line", "{\n  \"a\": \"x\"}\n", refilled},
        {"a root indented by four spaces", "{\n    \"a\": \"x\"\n}\n", refilled},
        {"an emptied text removed", "{\n  \"a\": \"x\",\n  \"b\": \"y\"\n}\n", {{JSONKind::empty, 0}, {JSONKind::remove, 0}}},
        // A text written with escapes keeps them, however it comes back.
        {"a text of escapes removed", "{\n  \"a\": \"\\u00e9\\u00e8\",\n  \"b\": \"y\"\n}\n", {{JSONKind::remove, 0}}},
        {"a text of escapes emptied", "{\n  \"a\": \"\\u00e9\",\n  \"b\": \"y\"\n}\n", {{JSONKind::empty, 0}}},
        {"a text of escapes edited, then removed", "{\n  \"a\": \"\\u00e9\",\n  \"b\": \"y\"\n}\n",
         {{JSONKind::edit, 0}, {JSONKind::remove, 0}}},
        {"the only member, a text of escapes, removed", "{\n  \"a\": \"\\u00e9\"\n}\n", {{JSONKind::remove, 0}}},
        {"a text of escapes in an object, removed", "{\n  \"o\": {\n    \"a\": \"\\u00e9\"\n  }\n}\n",
         {{JSONKind::remove, 0}}},
        {"a text of escapes in an object, its neighbour removed too",
         "{\n  \"o\": {\n    \"a\": \"\\u00e9\",\n    \"b\": \"B\"\n  }\n}\n", {{JSONKind::remove, 0}, {JSONKind::remove, 1}}},
        {"a text of escapes emptied, then removed", "{\n  \"b\": \"y\",\n  \"a\": \"\\u00e9\"\n}\n",
         {{JSONKind::empty, 1}, {JSONKind::remove, 1}, {JSONKind::remove, 0}}},
    };
    for (const auto &c : cases) {
        const auto read = readJSONLines(c.bytes);
        ASSERT_TRUE(read) << c.name;
        QString why;
        EXPECT_TRUE(jsonSequenceTakenBack(c.bytes, *read, c.steps, &why)) << c.name << "\n" << why.toStdString();
    }
}

// A text row removed and a row added as a member of an object under its name: the object our
// write made goes with its last member, so the text comes back as read.
TEST(TakeBackSessions, JSONTextReplacedByAnObject)
{
    const QByteArray cases[] = {
        "{\n  \"a\": \"A\"\n}\n",
        "{\n  \"a\": \"A\",\n  \"b\": \"B\"\n}\n",
        "{\n  \"z\": {\n    \"y\": \"Y\"\n  },\n  \"a\": \"A\"\n}",
    };
    for (const QByteArray &bytes : cases) {
        const auto read = readJSONLines(bytes);
        ASSERT_TRUE(read);
        for (qsizetype pick = 0; pick < read->lines.size(); ++pick) {
            QString why;
            EXPECT_TRUE(jsonTextTurnedObjectTakenBack(bytes, *read, pick, &why)) << bytes.toStdString() << "\n"
                                                                               << why.toStdString();
        }
    }
}
