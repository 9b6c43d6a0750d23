/*
 * Checks how function declarations and their JSON Schema types turn into JSON and back, and how a
 * chat query carries them to a server. The first two tests work on the encoder and decoder alone:
 * exact bytes, accepted and refused input, copies and nesting depth. The last sends a query
 * through ChatClient to a fake HTTP server and looks at both the parsed answer and the recorded
 * request.
 */
#include "chat/chatclient.h"
#include "support/fakehttpserver.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <future>

using namespace varnolt;
using namespace varnolt::chat;
using namespace varnolt::test;

namespace {

template <typename T>
bool decodes(const QByteArray &json)
{
    return decodeJson<T>(QByteArrayView(json)).has_value();
}

// The expected bytes in WireForm spell this schema out, so a change here has to be made there too.
JSONSchema weatherSchema()
{
    JSONSchema::Property unit;
    unit.type = JSONSchema::JSONType::string;
    unit.enumValues = QList<QString>{QStringLiteral("celsius"), QStringLiteral("fahrenheit")};
    JSONSchema::Property city;
    city.type = JSONSchema::JSONType::string;
    city.description = QStringLiteral("The city");
    JSONSchema schema;
    schema.type = JSONSchema::JSONType::object;
    schema.properties = QMap<QString, JSONSchema::Property>{{QStringLiteral("city"), city}, {QStringLiteral("unit"), unit}};
    schema.required = QList<QString>{QStringLiteral("city")};
    return schema;
}

} // namespace

TEST(FunctionDeclarations, WireForm)
{
    const ChatFunctionDeclaration weather{QStringLiteral("weather"), QStringLiteral("Gets the weather"), weatherSchema()};
    // The comparison is byte for byte: members in alphabetical order, no spaces. Unset optional
    // fields do not appear, so city has no enum and unit no description.
    EXPECT_EQ(*encodeJson(weather),
              QByteArray(R"({"description":"Gets the weather","name":"weather","parameters":{"properties":{)"
                         R"("city":{"description":"The city","type":"string"},)"
                         R"("unit":{"enum":["celsius","fahrenheit"],"type":"string"}},"required":["city"],"type":"object"}})"));
    EXPECT_EQ(*encodeJson(ChatQueryFunctionCall{QStringLiteral("f"), std::nullopt}), QByteArray(R"({"name":"f"})"));
    EXPECT_EQ(decodeJson<ChatQueryFunctionCall>(QByteArrayView("{}")), (ChatQueryFunctionCall{}));
    EXPECT_EQ(decodeJson<ChatFunctionCall>(QByteArrayView("{}")), (ChatFunctionCall{}));

    const struct {
        const char *json;
        bool schema;   ///< decodes as the top-level schema
        bool property; ///< decodes as a property
    } rows[] = {
        {R"({"type":"integer","minimum":1})", true, true},
        {R"({"type":"integer","minimum":1.5})", false, true},
        {R"({"type":"integer","maximum":2.5})", false, true},
        {R"({"type":"Integer"})", false, false},
        {R"({"type":"int"})", false, false},
        {R"({"minimum":1})", false, false},
        {R"({"type":"string","const":1})", false, false},
        {R"({"type":"string","const":"x","multipleOf":2,"unknown":true})", true, true},
        {R"({"type":"array","minItems":1,"uniqueItems":true})", true, true},
    };
    // Each text is read as both types because they differ on bounds: the top level wants whole
    // numbers, a property takes fractions, so a minimum of 1.5 gives false and true. Both need an
    // exactly spelled type and a string const, and both skip unknown keys.
    for (const auto &row : rows) {
        EXPECT_EQ(decodes<JSONSchema>(row.json), row.schema) << row.json;
        EXPECT_EQ(decodes<JSONSchema::Property>(row.json), row.property) << row.json;
    }
    // The top level has no item keys; items have no "required".
    JSONSchema::Items items;
    items.type = JSONSchema::JSONType::number;
    items.minItems = 1;
    items.minimum = 0.5;
    EXPECT_EQ(*encodeJson(items), QByteArray(R"({"minItems":1,"minimum":0.5,"type":"number"})"));
    // Decoding accepts items and description here but does not keep them, so encoding again leaves
    // only the type.
    const auto schema = decodeJson<JSONSchema>(QByteArrayView(R"({"type":"object","items":{"type":"string"},"description":"d"})"));
    ASSERT_TRUE(schema);
    EXPECT_EQ(*encodeJson(*schema), QByteArray(R"({"type":"object"})"));
}

TEST(FunctionDeclarations, DeepNestingCopiesAndLimits)
{
    // property -> items -> properties["p"] -> ... fifty levels down.
    JSONSchema::Property leaf;
    leaf.type = JSONSchema::JSONType::string;
    JSONSchema::Property property = leaf;
    // Each round adds three nested JSON objects: the array property, its items and their
    // properties. Fifty rounds around the leaf make 151 levels, which the reader must still
    // accept.
    for (int level = 0; level < 50; ++level) {
        JSONSchema::Items items;
        items.type = JSONSchema::JSONType::object;
        items.properties = QMap<QString, JSONSchema::Property>{{QStringLiteral("p"), property}};
        JSONSchema::Property outer;
        outer.type = JSONSchema::JSONType::array;
        outer.items = items;
        property = outer;
    }
    const auto encoded = encodeJson(property);
    ASSERT_TRUE(encoded);
    const auto read = decodeJson<JSONSchema::Property>(QByteArrayView(*encoded));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, property);

    JSONSchema::Property copy = *read;
    JSONSchema::Property *deepest = &copy;
    // The walk ends at the leaf, the one property without items. Writing there must leave *read
    // unchanged, which would fail if a copy shared its nested items with the source.
    while (deepest->items)
        deepest = &(*deepest->items)->properties->first();
    deepest->description = QStringLiteral("changed");
    EXPECT_NE(copy, *read);
    EXPECT_EQ(*read, property);

    // A hostile nesting is refused by the reader, never by the stack.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_FALSE(decodes<JSONSchema::Property>(deep));
    QByteArray nested;
    // Same shape as the fifty-level schema and correctly closed, as each round opens three braces
    // and gets three back. At 15001 nested objects, only the depth is left as a reason to refuse
    // it.
    for (int i = 0; i < 5000; ++i)
        nested += R"({"type":"array","items":{"type":"object","properties":{"p":)";
    nested += R"({"type":"string"})";
    for (int i = 0; i < 5000; ++i)
        nested += "}}}";
    EXPECT_FALSE(decodes<JSONSchema::Property>(nested));
}

TEST(FunctionDeclarations, QueryWithFunctionsOnTheWire)
{
    FakeHttpServer server;
    server.route("POST", QStringLiteral("/v1/chat/completions"),
                 FakeHttpScript::json(200, R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,)"
                                           R"("message":{"role":"assistant","function_call":{"name":"weather","arguments":"{}"}}}]})"));
    ChatClient client(ChatClient::Configuration{QStringLiteral("sk"), std::nullopt, server.url().toString(), 5});
    ChatQuery query;
    query.model = QStringLiteral("m");
    query.messages = {{Chat::Role::user, QStringLiteral("Weather in Oslo?"), {}, {}}};
    query.functions = QList<ChatFunctionDeclaration>{{QStringLiteral("weather"), QStringLiteral("Gets the weather"), weatherSchema()}};
    std::promise<std::optional<QString>> called;
    client.chats(query, [&](Result<ChatResult> r) {
        // A failed result, an empty choices list and a missing function call all become nullopt,
        // so the promise is set in each case and the comparison fails instead of waiting.
        called.set_value(r ? r->choices.value(0).message.functionCall.value_or(ChatFunctionCall{}).name : std::nullopt);
    });
    EXPECT_EQ(called.get_future().get(), QStringLiteral("weather"));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray body = server.requests()[0].body;
    EXPECT_EQ(decodeJson<ChatQuery>(QByteArrayView(body)), query);
    // The round trip above would also pass if writer and reader shared a wrong key, so the name is
    // looked up in the raw JSON.
    const QStringList keys = QJsonDocument::fromJson(body).object().keys();
    EXPECT_TRUE(keys.contains(QStringLiteral("functions")));
}
