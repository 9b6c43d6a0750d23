/*
 * Converts the proxy's request bodies to JSON text and, for chat requests, back. Writing uses an
 * ordered JSON type, so members appear in the order they are assigned. Reading checks the members
 * it needs before taking values out, and reports a bad body as an error text instead of throwing.
 */
#include "translation/openairequests.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

namespace varnolt {

namespace {

using Json = nlohmann::ordered_json;

QJsonObject asObject(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isObject() ? document.object() : QJsonObject();
}

// The presence test must come first: indexing a const object with an absent key is undefined in
// this library.
bool isText(const Json &object, const char *key)
{
    return object.contains(key) && object[key].is_string();
}

QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QByteArray OpenAIChatRequest::toJson() const
{
    Json object;
    Json list = Json::array();
    // Each inner pair starts with a string, which makes the library build an object rather than an
    // array of arrays.
    for (const OpenAIChatMessage &message : messages)
        list.push_back(Json{{"role", message.role.toStdString()}, {"content", message.content.toStdString()}});
    object["messages"] = std::move(list);
    object["model"] = model.toStdString();
    object["temperature"] = temperature;
    object["stream"] = stream;
    return QByteArray::fromStdString(object.dump());
}

std::expected<OpenAIChatRequest, QString> OpenAIChatRequest::fromJson(const QByteArray &json)
{
    // With exceptions turned off, a syntax error gives a discarded value, tested next.
    const Json object = Json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::unexpected(QStringLiteral("not a JSON object"));
    // The conversions below throw on a wrong type, so all are checked here. A whole number such as
    // 1 passes as a temperature, unknown members are ignored, and an empty message list is
    // accepted.
    if (!object.contains("messages") || !object["messages"].is_array() || !isText(object, "model")
        || !object.contains("temperature") || !object["temperature"].is_number() || !object.contains("stream")
        || !object["stream"].is_boolean())
        return std::unexpected(QStringLiteral("a required member is missing or of another type"));
    OpenAIChatRequest request;
    for (const Json &message : object["messages"]) {
        if (!message.is_object() || !isText(message, "role") || !isText(message, "content"))
            return std::unexpected(QStringLiteral("a message lacks its role or content"));
        request.messages.append({text(message["role"]), text(message["content"])});
    }
    request.model = text(object["model"]);
    request.temperature = object["temperature"].get<double>();
    request.stream = object["stream"].get<bool>();
    return request;
}

// The member order of toJson is lost here, as QJsonObject keeps its keys sorted.
QJsonObject OpenAIChatRequest::parameters() const
{
    return asObject(toJson());
}

QByteArray OpenAICompletionRequest::toJson() const
{
    Json object;
    object["prompt"] = prompt.toStdString();
    object["model"] = model.toStdString();
    object["temperature"] = temperature;
    object["stream"] = stream;
    return QByteArray::fromStdString(object.dump());
}

QJsonObject OpenAICompletionRequest::parameters() const
{
    return asObject(toJson());
}

} // namespace varnolt
