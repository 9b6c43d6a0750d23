#include "formats/jsontext/jsontext.h"

#include <gtest/gtest.h>

using namespace varnolt;

namespace {

// Members and items down to `depth`, with their ranges; deeper containers by their range alone.
void expectKeptTo(const jsontext::Value &shallow, const jsontext::Value &full, int depth)
{
    EXPECT_EQ(shallow.kind, full.kind);
    EXPECT_EQ(shallow.begin, full.begin);
    EXPECT_EQ(shallow.end, full.end);
    const bool container = full.kind == jsontext::Value::Kind::object || full.kind == jsontext::Value::Kind::array;
    if (container && depth <= 0) {
        EXPECT_TRUE(shallow.members.empty() && shallow.items.empty());
        return;
    }
    EXPECT_EQ(shallow.text, full.text);
    ASSERT_EQ(shallow.members.size(), full.members.size());
    for (size_t i = 0; i < full.members.size(); ++i) {
        EXPECT_EQ(shallow.members[i].name, full.members[i].name);
        EXPECT_EQ(shallow.members[i].nameBegin, full.members[i].nameBegin);
        expectKeptTo(shallow.members[i].value, full.members[i].value, depth - 1);
    }
    ASSERT_EQ(shallow.items.size(), full.items.size());
    for (size_t i = 0; i < full.items.size(); ++i)
        expectKeptTo(shallow.items[i], full.items[i], depth - 1);
}

} // namespace

// What a parse keeps only to a depth it checks all the same: every fault deeper down fails it at
// the same place, and what it keeps is what a whole parse gives.
TEST(JsonText, ParseKeepingTwoLevelsChecksEveryLevel)
{
    const char *texts[] = {
        R"({"a":{"b":{"c":[1,{"d":"\u00e9\/"}],"e":null},"f":true},"g":[{"h":[]}],"i":"x"})",
        R"({"a":{"b":{"c":"unterminated}}})",
        R"({"a":{"b":{"c":"bad \q escape"}}})",
        R"({"a":{"b":{"c":"\ud800 lone"}}})",
        "{\"a\":{\"b\":{\"c\":\"\xC0\x80 overlong\"}}}",
        R"({"a":{"b":{"c":01}}})",
        R"({"a":{"b":{"c" 1}}})",
        R"({"a":{"b":[1,,2]}})",
        R"({"a":{"b":{"c":tru}}})",
        R"({"a":{"b":{"c":1}} trailing})",
        R"({"a":{"b":{"c":{"d":{"e":{}}}}}})",
    };
    for (const char *text : texts) {
        jsontext::ParseOptions deepLimit;
        deepLimit.maxDepth = 5;
        jsontext::ParseOptions shallowOptions = deepLimit;
        shallowOptions.keepDepth = 2;
        const auto full = jsontext::parse(QByteArrayView(text), deepLimit);
        const auto shallow = jsontext::parse(QByteArrayView(text), shallowOptions);
        ASSERT_EQ(shallow.has_value(), full.has_value()) << text;
        if (!full) {
            EXPECT_EQ(shallow.error().offset, full.error().offset) << text;
            EXPECT_EQ(shallow.error().message, full.error().message) << text;
            continue;
        }
        expectKeptTo(*shallow, *full, 2);
    }
}

namespace {

// The kept tree against the whole one: the root and the containers along `paths` keep
// everything a whole parse gives them, every other container its kind and range alone.
void expectKeptAlong(const jsontext::Value &kept, const jsontext::Value &full, bool along, const char *where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(kept.kind, full.kind);
    EXPECT_EQ(kept.begin, full.begin);
    EXPECT_EQ(kept.end, full.end);
    const bool container = full.kind == jsontext::Value::Kind::object || full.kind == jsontext::Value::Kind::array;
    const bool empty = full.members.empty() && full.items.empty();
    if (!along) {
        EXPECT_EQ(kept.collapsed, container && !empty);
        EXPECT_TRUE(kept.members.empty() && kept.items.empty());
        return;
    }
    EXPECT_FALSE(kept.collapsed);
    ASSERT_EQ(kept.members.size(), full.members.size());
    ASSERT_EQ(kept.items.size(), full.items.size());
}

} // namespace

// A parse along a few paths keeps the containers on them and collapses the rest, and checks
// everything as a whole parse does; the repeated-name check looks into every object.
TEST(JsonText, ParseAlongPathsKeepsTheirContainersAndChecksEveryObject)
{
    const QByteArray text = R"({"a": {"b": {"c": "x", "d": [1, {"e": 2}]}, "f": {"g": 3}},
                                "h": [[1], {"i": {"j": 4}}, {"k": 5}], "l": {}, "m": "n"})";
    jsontext::KeptPaths paths;
    paths.add({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("1")});
    paths.add({QStringLiteral("h"), QStringLiteral("1")});
    bool repeated = false;
    const auto full = jsontext::parse(text);
    const auto kept = jsontext::parse(text, {.decodeStrings = false, .keptPaths = &paths, .repeatedName = &repeated});
    ASSERT_TRUE(full && kept);
    EXPECT_FALSE(repeated);
    const auto &root = *kept;
    expectKeptAlong(root, *full, true, "root");
    const auto &a = root.members[0].value;
    expectKeptAlong(a, full->members[0].value, true, "a");
    expectKeptAlong(a.members[0].value, full->members[0].value.members[0].value, true, "a.b");
    const auto &d = a.members[0].value.members[1].value;
    expectKeptAlong(d, full->members[0].value.members[0].value.members[1].value, true, "a.b.d");
    expectKeptAlong(d.items[1], full->members[0].value.members[0].value.members[1].value.items[1], true, "a.b.d.1");
    expectKeptAlong(a.members[1].value, full->members[0].value.members[1].value, false, "a.f");
    const auto &h = root.members[1].value;
    expectKeptAlong(h, full->members[1].value, true, "h");
    expectKeptAlong(h.items[0], full->members[1].value.items[0], false, "h.0");
    expectKeptAlong(h.items[1], full->members[1].value.items[1], true, "h.1");
    expectKeptAlong(h.items[1].members[0].value, full->members[1].value.items[1].members[0].value, false, "h.1.i");
    expectKeptAlong(h.items[2], full->members[1].value.items[2], false, "h.2");
    expectKeptAlong(root.members[2].value, full->members[2].value, false, "l (empty)");
    // Names and scalars of kept containers are there; a string's text is left in the bytes.
    EXPECT_EQ(a.members[1].name, "f");
    EXPECT_EQ(root.members[3].value.kind, jsontext::Value::Kind::string);
    EXPECT_EQ(jsontext::textOf(root.members[3].value, text), "n");

    // Repeated names, in kept and collapsed objects alike (an escape names the same member).
    const struct {
        const char *text;
        bool repeated;
    } cases[] = {
        {R"({"a": {"b": 1, "b": 2}})", true},
        {R"({"z": {"q": {"b": 1, "c": 2, "b": 3}}})", true},
        {R"({"z": [{"x": 1}, {"y": 1, "\u0079": 2}]})", true},
        {R"({"z": {"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "i": 9, "a": 10}})", true},
        {R"({"a": 1, "z": {"a": 1}, "y": [{"a": 1}, {"a": 2}]})", false},
        {R"({"z": {"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "i": 9, "j": 10}})", false},
    };
    jsontext::KeptPaths alongA;
    alongA.add({QStringLiteral("a")});
    for (const auto &c : cases) {
        bool found = false;
        ASSERT_TRUE(jsontext::parse(QByteArrayView(c.text), {.keptPaths = &alongA, .repeatedName = &found})) << c.text;
        EXPECT_EQ(found, c.repeated) << c.text;
    }

    // Faults below collapsed containers fail the parse where a whole parse fails.
    for (const char *bad : {R"({"a": 1, "z": {"q": [1, 2,]}})", R"({"z": {"q": "\x"}})", R"({"z": [{"y" 1}]})"}) {
        const auto whole = jsontext::parse(QByteArrayView(bad));
        const auto along = jsontext::parse(QByteArrayView(bad), {.keptPaths = &alongA});
        ASSERT_FALSE(whole || along) << bad;
        EXPECT_EQ(along.error().offset, whole.error().offset) << bad;
    }
}
