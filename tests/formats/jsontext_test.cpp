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
