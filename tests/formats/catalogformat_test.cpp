/*
 * Exercises String Catalog handling below the editor, in layers: JSON text to a tree of values and
 * back, the order of members, and the typed model decoded from that tree. The JSON tests fix what
 * is refused, which byte ranges are recorded and how the output is laid out. The model tests go
 * from text through parse and StringCatalog::decode, then check both what is kept and where a
 * failure is reported. At the end, cut and altered copies of a fixture go through the same steps.
 * The tests share no state.
 */
#include "formats/catalog/catalogjson.h"
#include "formats/catalog/catalogkeyorder.h"
#include "formats/catalog/stringcatalog.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace varnolt;
namespace json = varnolt::catalogjson;

namespace {

// Joins both stages under one error type: a parse error is reduced to its message, while a model
// error passes through as the text that names the place.
std::expected<StringCatalog, QString> decode(const char *text)
{
    auto document = json::parse(QByteArrayView(text));
    if (!document)
        return std::unexpected(document.error().message);
    return StringCatalog::decode(*document);
}

} // namespace

// Texts the parser must refuse: a catalog built from them would be wrong or unsafe.
TEST(CatalogJson, RefusesMalformedText)
{
    // The brackets balance, so the 300 levels of depth are the only reason to refuse this text.
    const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    // Each text has one defect. In the invalid UTF-8 case, C3 opens a two-byte sequence but 28 is
    // no continuation byte. In the overlong case, C0 AF would decode to 2F, a plain slash, which
    // must be written as one byte.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"trailing content", "{} {}"},
        {"raw control character", "{\"a\" : \"x\ny\"}"},
        {"lone high surrogate", "{\"a\" : \"\\ud83d\"}"},
        {"lone low surrogate", "{\"a\" : \"\\ude00\"}"},
        {"invalid UTF-8", "{\"a\" : \"\xC3\x28\"}"},
        {"overlong UTF-8", "{\"a\" : \"\xC0\xAF\"}"},
        {"leading zero", "{\"a\" : 01}"},
        {"bad escape", "{\"a\" : \"\\x\"}"},
        {"missing comma", "{\"a\" : 1 \"b\" : 2}"},
        {"unterminated", "{\"a\" : \"x"},
        {"nesting deeper than the limit", deep},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(json::parse(c.text).has_value()) << c.name;
}

TEST(CatalogJson, DecodesEscapesAndRecordsRanges)
{
    // Starts with a byte order mark, which the parser has to accept and still count in its
    // offsets.
    const QByteArray text = "\xEF\xBB\xBF{\n  \"k\\/\\u00e9\" : \"a\\n\\\"\\ud83d\\ude00\",\n  \"n\" : -1.5e3\n}";
    const auto document = json::parse(text);
    ASSERT_TRUE(document.has_value());
    ASSERT_EQ(document->members.size(), 2u);
    const json::Member &first = document->members[0];
    EXPECT_EQ(first.name, "k/\xC3\xA9");
    // The surrogate pair becomes one character: D83D gives 3D shifted left by 10, DE00 gives 200,
    // and with 10000 added the result is 1F600, four bytes in UTF-8.
    EXPECT_EQ(first.value.text, "a\n\"\xF0\x9F\x98\x80");
    // Ranges point into the raw text, not the decoded name. After three bytes of mark, the brace,
    // a newline and two spaces, the name begins at 7; its quoted, still escaped form takes 11
    // bytes, and the space and colon make 13.
    EXPECT_EQ(text.mid(first.nameBegin, 13), QByteArray("\"k\\/\\u00e9\" :"));
    // The value's range includes both quotes, and its end lies one past the last byte.
    EXPECT_EQ(text.mid(first.value.begin, first.value.end - first.value.begin),
              QByteArray("\"a\\n\\\"\\ud83d\\ude00\""));
    EXPECT_EQ(document->members[1].value.text, "-1.5e3"); // numbers keep their text
}

TEST(CatalogJson, WritesXcodeLayout)
{
    // The members come in as b, a, C and must go out as a, b, C; an order by byte value would put
    // the capital first. Array elements keep their order, and the empty object is written with a
    // blank line between its braces.
    const QByteArray text = "{\"b\":{},\"a\":[1,\"x/y\"],\"C\":{\"z\":null,\"y\":true}}";
    const auto document = json::parse(text);
    ASSERT_TRUE(document.has_value());
    const CatalogKeyOrder order;
    QByteArray plain;
    json::write(plain, *document, QByteArray(), {}, order);
    EXPECT_EQ(plain, QByteArray("{\n"
                                "  \"a\" : [\n"
                                "    1,\n"
                                "    \"x/y\"\n"
                                "  ],\n"
                                "  \"b\" : {\n"
                                "\n"
                                "  },\n"
                                "  \"C\" : {\n"
                                "    \"y\" : true,\n"
                                "    \"z\" : null\n"
                                "  }\n"
                                "}"));
    QByteArray escaped;
    json::WriteOptions options;
    options.escapeSlash = true;
    // The slash is escaped only because the option asks for it; the layout above leaves it bare.
    // Tab has a short escape, while the byte 01 has none and needs the four-digit form.
    json::writeString(escaped, "x/y\t\x01", options);
    EXPECT_EQ(escaped, QByteArray("\"x\\/y\\t\\u0001\""));
}

// Xcode's member order: case-insensitive, punctuation before letters, digit runs as numbers,
// a prefix before its extensions.
TEST(CatalogKeyOrder, SortsAsXcode)
{
    // The pairs isolate one rule at a time. For accessibility.z and Account, the letters agree up
    // to e against o, so case does not decide. For item 2 and item 10, the digit runs compare as 2
    // and 10. The pair a and A differs in case alone and still gets a fixed order, so sorting is
    // repeatable.
    const CatalogKeyOrder order;
    const struct {
        const char *first;
        const char *second;
    } cases[] = {
        {"", "a"},
        {"#%@", "%@"},
        {"%lld. ", "accessibility"},
        {"accessibility.z", "Account"},
        {"Account", "account.action"},
        {"app-account", "AppAccount"},
        {"item 2", "item 10"},
        {"few", "many"},
        {"one", "other"},
        {"comment", "extractionState"},
        {"extractionState", "localizations"},
        {"localizations", "shouldTranslate"},
        {"stringUnit", "substitutions"},
        {"substitutions", "variations"},
        {"a", "A"},
    };
    for (const auto &c : cases) {
        const QString a = QString::fromUtf8(c.first), b = QString::fromUtf8(c.second);
        EXPECT_LT(order.compare(a, b), 0) << c.first << " < " << c.second;
        // Checked in both directions, since a comparison that sorts must reverse its sign when its
        // arguments are swapped.
        EXPECT_GT(order.compare(b, a), 0) << c.second << " > " << c.first;
    }
    EXPECT_EQ(order.compare(QStringLiteral("same"), QStringLiteral("same")), 0);
}

TEST(StringCatalogModel, DecodesTheOpenParts)
{
    const auto catalog = decode(R"({"sourceLanguage":"en","version":"1.1","strings":{
        "":{},
        "a":{"localizations":null,"x-future":[1]},
        "b":{"extractionState":"weird","localizations":{"xx-Unknown":{"stringUnit":{"state":"new","value":"v"},
             "variations":{}}}},
        "c":{"localizations":{"de":{"substitutions":{"n":{"formatSpecifier":"lld"}}},
             "en":{"variations":{"device":{"watch9":{"stringUnit":{"state":"translated","value":"w"}}},
             "plural":{"several":{"stringUnit":{"state":"translated","value":"p"}}}}}}}
    },"extra":{"kept":true}})");
    ASSERT_TRUE(catalog.has_value()) << catalog.error().toStdString();
    EXPECT_EQ(catalog->version, QStringLiteral("1.1"));
    ASSERT_EQ(catalog->strings.size(), 4u);
    // An empty key is an ordinary entry, and entries are reached here by their position in the
    // text above.
    EXPECT_EQ(catalog->strings[0].first, QString());
    // A null here counts as absent, and it is not kept as an unknown member either: the count of 1
    // below is x-future alone.
    EXPECT_FALSE(catalog->strings[1].second.localizations.has_value());
    EXPECT_EQ(catalog->strings[1].second.unknownMembers.size(), 1u);
    const StringEntry &b = catalog->strings[2].second;
    EXPECT_EQ(b.extractionState->rawValue, QStringLiteral("weird"));
    const StringLocalization *unknown = b.localizations->value(StringLanguage(u"xx-Unknown"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->stringUnit->state.rawValue, QStringLiteral("new"));
    // An empty variations object is present but holds neither map, which is different from having
    // no variations.
    ASSERT_TRUE(unknown->variations.has_value());
    EXPECT_FALSE(unknown->variations->device.has_value());
    EXPECT_FALSE(unknown->variations->plural.has_value());
    const StringLocalization *en = catalog->strings[3].second.localizations->value(StringLanguage(u"en"));
    // Device and plural names outside the known set stay reachable by their raw text.
    EXPECT_NE(en->variations->device->value(StringVariations::DeviceKey(u"watch9")), nullptr);
    EXPECT_NE(en->variations->plural->value(StringVariations::PluralKey(u"several")), nullptr);
    ASSERT_EQ(catalog->unknownMembers.size(), 1u);
    // Xcode leaves "argNum" out of substitutions that take their argument in order.
    const auto &substitutions =
        *catalog->strings[3].second.localizations->value(StringLanguage(u"de"))->substitutions;
    EXPECT_FALSE(substitutions.at(0).second.argNum.has_value());

    // Encoding through the model keeps what it does not name.
    const json::Value encoded = catalog->encode();
    EXPECT_NE(encoded.member("extra"), nullptr);
    const json::Value *a = encoded.member("strings")->member("a");
    EXPECT_NE(a->member("x-future"), nullptr);
    // The null was read as absent, so encoding writes no member for it.
    EXPECT_EQ(a->member("localizations"), nullptr);
    const auto again = StringCatalog::decode(encoded);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->strings.size(), 4u);
}

TEST(StringCatalogModel, FailsWholeOnMissingOrMistypedRequiredKeys)
{
    // The message names where the document does not fit.
    const struct {
        const char *name;
        const char *text;
        const char *error;
    } cases[] = {
        {"no version", R"({"sourceLanguage":"en","strings":{}})", "/version: missing"},
        {"no strings", R"({"sourceLanguage":"en","version":"1.0"})", "/strings: missing"},
        {"null source language", R"({"sourceLanguage":null,"strings":{},"version":"1.0"})",
         "/sourceLanguage: not a string"},
        {"unit without state",
         R"({"sourceLanguage":"en","version":"1.0","strings":{"k":{"localizations":{"en":{"stringUnit":{"value":"v"}}}}}})",
         "/strings/k/localizations/en/stringUnit/state: missing"},
        {"unit without value",
         R"({"sourceLanguage":"en","version":"1.0","strings":{"k":{"localizations":{"en":{"stringUnit":{"state":"new"}}}}}})",
         "/strings/k/localizations/en/stringUnit/value: missing"},
        {"argNum as text",
         R"({"sourceLanguage":"en","version":"1.0","strings":{"k":{"localizations":{"en":{"substitutions":{"c":{"argNum":"1","formatSpecifier":"lld"}}}}}}})",
         "/strings/k/localizations/en/substitutions/c/argNum: not an integer"},
        {"argNum with a fraction",
         R"({"sourceLanguage":"en","version":"1.0","strings":{"k":{"localizations":{"en":{"substitutions":{"c":{"argNum":1.5,"formatSpecifier":"lld"}}}}}}})",
         "/strings/k/localizations/en/substitutions/c/argNum: not an integer"},
        {"plural form as text",
         R"({"sourceLanguage":"en","version":"1.0","strings":{"k":{"localizations":{"en":{"variations":{"plural":{"one":"x"}}}}}}})",
         "/strings/k/localizations/en/variations/plural/one: not an object"},
        {"comment as number", R"({"sourceLanguage":"en","version":"1.0","strings":{"k":{"comment":3}}})",
         "/strings/k/comment: not a string"},
        {"entry as text", R"({"sourceLanguage":"en","version":"1.0","strings":{"k":"v"}})", "/strings/k: not an object"},
        {"top level array", R"([])", "/: not an object"},
    };
    for (const auto &c : cases) {
        const auto decoded = decode(c.text);
        // Stops at once, because reading error() from a result that holds a value is undefined.
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error().toStdString(), c.error) << c.name;
    }
}

// Damaged files (cut short, bytes changed) must fail cleanly, never crash or hang.
TEST(CatalogJson, SurvivesDamagedText)
{
    QFile file(QStringLiteral(VARNOLT_FIXTURES "/catalog/Localizable.xcstrings"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The longest cut ends just before the last closing brace, so each prefix is incomplete. For a
    // text of two braces and a newline, that brace is at 1 and the lengths tried are 0 and 1.
    for (qsizetype length = 0; length <= text.lastIndexOf('}'); ++length) {
        // The view ends at the cut while the rest of the text still follows in memory, so a parser
        // reading past its length would find valid bytes and wrongly succeed.
        const auto document = json::parse(QByteArrayView(text.constData(), length));
        EXPECT_FALSE(document.has_value()) << "cut at " << length;
    }
    std::uint32_t state = 12345; // a fixed sequence, so a failure repeats
    auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2 to the 32nd, as the generator needs. The shift drops
        // the low bits, which repeat with short periods in this kind of generator.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        // A new copy each round keeps the damage to at most one byte; writing to it detaches it
        // from text.
        QByteArray damaged = text;
        damaged[qsizetype(next() % damaged.size())] = char(next() & 0xFF);
        if (const auto document = json::parse(damaged))
            decoded += StringCatalog::decode(*document).has_value();
    }
    // Shows that some altered texts got through both stages, so the loop also exercised the
    // model's decoding and not just the parser's refusals.
    EXPECT_GT(decoded, 0);
}
