/*
 * Checks how the chat records turn into JSON and back, without a client or a server. Texts are
 * decoded through decodeJson, and failurePath boils the outcome down to one string, so a table can
 * state either success or the key at which decoding stops. Encoded queries are parsed again by
 * objectOf and compared by their keys and values. Throughout, a field that is absent must stay
 * distinct from one that is zero or empty.
 */
#include "chat/chatmodels.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace varnolt;
using namespace varnolt::chat;

namespace {

// Text that is not a JSON object gives an empty object, so a broken encoding shows up as missing
// keys in the caller's checks.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Gives "<decoded>" on success. An empty string is a real answer and means that the outermost
// value itself has the wrong type, as for "[1,2]" below.
template <typename T>
QString failurePath(const QByteArray &json)
{
    const auto decoded = decodeJson<T>(QByteArrayView(json));
    if (decoded)
        return QStringLiteral("<decoded>");
    const auto *error = errorAs<JsonDecodingError>(decoded.error());
    return error ? error->path() : QStringLiteral("<other error>");
}

} // namespace

// Which JSON texts decode, and where the first that does not fails.
TEST(ChatModels, DecodingTable)
{
    struct Row {
        const char *name;
        QByteArray json;
        const char *stream; ///< "" decodes as ChatStreamResult, else the failing key path
        const char *result; ///< the same for ChatResult
    };
    // A fragment without braces, to be placed between an "id" and the "choices" of a row.
    const QByteArray answer = R"("object":"chat.completion","created":5,"model":"m")";
    // Each text is decoded as both types, and the path is that of the first key to fail.
    // {"id":"a","choices":[]} stops at "model" as a chunk, where "object" is optional, but at
    // "object" as a full answer. A null counts as absent: a chunk accepts it for "id", a full
    // answer does not.
    const Row rows[] = {
        {"minimal chunk", R"({"model":"m","choices":[]})", "", "id"},
        {"null id", R"({"id":null,"object":"o","created":1,"model":"m","choices":[]})", "", "id"},
        {"no model", R"({"id":"a","choices":[]})", "model", "object"},
        {"no choices", R"({"model":"m"})", "choices", "id"},
        {"unknown role", R"({"model":"m","choices":[{"index":0,"delta":{"role":"robot"}}]})", "choices[0].delta.role", "id"},
        {"index not an integer", R"({"model":"m","choices":[{"index":0.5,"delta":{}}]})", "choices[0].index", "id"},
        {"delta missing", R"({"model":"m","choices":[{"index":0}]})", "choices[0].delta", "id"},
        {"string created", R"({"model":"m","created":"5","choices":[]})", "created", "id"},
        {"whole answer", R"({"id":"a",)" + answer + R"(,"choices":[{"index":0,"message":{"role":"assistant","content":"x"}}]})",
         "choices[0].delta", ""},
        {"answer without usage total", R"({"id":"a",)" + answer
                                           + R"(,"choices":[],"usage":{"prompt_tokens":1,"completion_tokens":2}})",
         "usage.total_tokens", "usage.total_tokens"},
        {"message with unknown role", R"({"id":"a",)" + answer + R"(,"choices":[{"index":0,"message":{"role":"bot"}}]})",
         "choices[0].delta", "choices[0].message.role"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto expected = [](const char *path) { return *path ? QString::fromUtf8(path) : QStringLiteral("<decoded>"); };
        EXPECT_EQ(failurePath<ChatStreamResult>(row.json), expected(row.stream));
        EXPECT_EQ(failurePath<ChatResult>(row.json), expected(row.result));
    }
    EXPECT_EQ(failurePath<ChatStreamResult>("[1,2]"), QString());
}

TEST(ChatModels, DecodedValues)
{
    // The unknown key "extra" must be ignored, and a null "finish_reason" must read as absent.
    const auto chunk = decodeJson<ChatStreamResult>(QByteArrayView(
        R"({"model":"m","created":5,"choices":[{"index":0,"delta":{},"finish_reason":null},)"
        R"({"index":1,"delta":{"role":"assistant","content":""},"finish_reason":"stop"}],"extra":[1]})"));
    ASSERT_TRUE(chunk.has_value()) << chunk.error()->message().toStdString();
    EXPECT_FALSE(chunk->id.has_value());
    EXPECT_FALSE(chunk->object.has_value());
    EXPECT_EQ(chunk->created, 5.0);
    ASSERT_EQ(chunk->choices.size(), 2);
    EXPECT_EQ(chunk->choices[0].delta, ChatStreamResult::Choice::Delta{});
    EXPECT_FALSE(chunk->choices[0].finishReason.has_value());
    EXPECT_EQ(chunk->choices[1].delta.role, Chat::Role::assistant);
    // The optional has to hold a value here: a content of "" is an empty text, not a missing one.
    // QString() compares equal to any empty string.
    EXPECT_EQ(chunk->choices[1].delta.content, QString());
    EXPECT_EQ(chunk->choices[1].finishReason, QStringLiteral("stop"));

    const auto answer = decodeJson<ChatResult>(QByteArrayView(
        R"({"id":"a","object":"o","created":7,"model":"m","choices":[{"index":0,"message":)"
        R"({"role":"assistant","content":"hi","function_call":{"name":"f"}}}]})"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->created, 7.0);
    EXPECT_FALSE(answer->usage.has_value());
    // "arguments" is optional within a function call, so a name alone is enough.
    EXPECT_EQ(answer->choices[0].message.functionCall, (ChatFunctionCall{QStringLiteral("f"), std::nullopt}));

    const auto error = decodeJson<APIErrorResponse>(QByteArrayView(R"({"error":{"message":"m","param":null}})"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), QStringLiteral("m"));
    EXPECT_FALSE(error->error.type.has_value());
    EXPECT_FALSE(error->error.param.has_value());
    // The message is the one part of an error object that must be there; without it the text does
    // not decode as an error.
    EXPECT_FALSE(decodeJson<APIErrorResponse>(QByteArrayView(R"({"error":{"type":"t"}})")).has_value());
}

TEST(ChatModels, AbsentIsNotZero)
{
    ChatStreamResult absent;
    absent.model = QStringLiteral("m");
    ChatStreamResult zero = absent;
    zero.created = 0.0;
    // An optional that holds 0.0 differs from one that holds nothing, both in comparison and in
    // the JSON, where the absent fields leave no key.
    EXPECT_NE(absent, zero);
    const auto encoded = encodeJson(absent);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(objectOf(*encoded).keys(), (QStringList{QStringLiteral("choices"), QStringLiteral("model")}));
}

TEST(ChatModels, QueryEncoding)
{
    ChatQuery query;
    query.model = QStringLiteral("openai/gpt-4o-mini");
    // The second message has no content, so its JSON must consist of "role" alone, without a null
    // "content".
    query.messages = {{Chat::Role::system, QStringLiteral("prompt"), {}, {}}, {Chat::Role::user, std::nullopt, {}, {}}};
    auto encoded = encodeJson(query);
    ASSERT_TRUE(encoded.has_value());
    QJsonObject object = objectOf(*encoded);
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("stream")}));
    EXPECT_EQ(object.value(QStringLiteral("model")).toString(), QStringLiteral("openai/gpt-4o-mini"));
    EXPECT_EQ(object.value(QStringLiteral("stream")), QJsonValue(false));
    EXPECT_EQ(object.value(QStringLiteral("messages")).toArray().at(1).toObject(),
              QJsonObject({{QStringLiteral("role"), QStringLiteral("user")}}));

    // A list that is set but empty is still written, as []. In the same way a penalty of 0 is
    // written, since what counts is whether the optional holds a value.
    query.stop = QList<QString>{};
    query.topP = 0.5;
    query.maxTokens = 10;
    query.presencePenalty = 0;
    query.frequencyPenalty = 1;
    query.logitBias = QMap<QString, qint64>{{QStringLiteral("50256"), -100}};
    query.messages[0].functionCall = ChatFunctionCall{QStringLiteral("f"), QStringLiteral("{}")};
    object = objectOf(*encodeJson(query));
    for (const char *key : {"stop", "top_p", "max_tokens", "presence_penalty", "frequency_penalty", "logit_bias"})
        EXPECT_TRUE(object.contains(QLatin1String(key))) << key;
    EXPECT_EQ(object.value(QStringLiteral("stop")).toArray().size(), 0);
    EXPECT_TRUE(object.value(QStringLiteral("messages")).toArray().at(0).toObject().contains(QStringLiteral("function_call")));
    // The round trip needs every field set above to survive, including the empty list and the
    // nested function call.
    const auto back = decodeJson<ChatQuery>(QJsonValue(object));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, query);

    // Qt would write NaN as null; the query refuses instead.
    query.temperature = std::nan("");
    const auto refused = encodeJson(query);
    ASSERT_FALSE(refused.has_value());
    // The error names the key as it stands in the JSON, so the caller can tell which field held
    // the number.
    EXPECT_EQ(errorAs<JsonEncodingError>(refused.error())->path(), QStringLiteral("temperature"));
}

TEST(ChatModels, QueryAndMessageDecodingFailures)
{
    // A new query has `stream` false, but decoding does not fall back on that: the key is
    // required. The complete list of messages, though empty, is accepted.
    EXPECT_EQ(failurePath<ChatQuery>(R"({"model":"m","messages":[]})"), QStringLiteral("stream"));
    EXPECT_EQ(failurePath<ChatQuery>(R"({"model":"m","messages":[{"role":"narrator"}],"stream":true})"),
              QStringLiteral("messages[0].role"));
    EXPECT_EQ(failurePath<Chat>(R"({"content":"x"})"), QStringLiteral("role"));
}
