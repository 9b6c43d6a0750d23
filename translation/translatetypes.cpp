/*
 * Gives a scope its keys and name, and turns contents and responses into JSON and back. Writing
 * keeps a fixed key order; reading checks the shape before taking any text and reports a mismatch
 * as a message. A response's id, scope, index, group and failures are not part of its JSON.
 */
#include "translation/translatetypes.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace varnolt {

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Throws unless the value is a string, so callers test `is_string` first.
QString text(const nlohmann::ordered_json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QStringList TranslateScope::keys() const
{
    if (const All *all = asAll()) {
        QStringList codes = all->keyValueSets.keys();
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    // A scope without a row still gives one entry, an empty key.
    if (const Key *key = asKey())
        return {key->valueSet ? key->valueSet->key : QString()};
    if (const ValueSet *cell = asValueSet())
        return {cell->valueSet ? cell->valueSet->key : QString()};
    QStringList keys;
    for (const FileValueSetPtr &row : asColumn()->valueSets)
        keys.append(row->key);
    return keys;
}

QString TranslateScope::name() const
{
    // `kind` casts the variant's index to `Case`, so the enumerators and the variant's
    // alternatives must stay in the same order.
    switch (kind()) {
    case Case::all:
        return QStringLiteral("all");
    case Case::key:
        return QStringLiteral("key");
    case Case::valueSet:
        return QStringLiteral("valueSet");
    case Case::column:
        return QStringLiteral("column");
    }
    return {};
}

QByteArray TranslateContent::toJson() const
{
    // The ordered type keeps insertion order; the plain `json` type would sort the keys and put
    // "content" before "scene".
    nlohmann::ordered_json object;
    object["scene"] = utf8(scene);
    object["content"] = utf8(content);
    return QByteArray::fromStdString(object.dump());
}

std::expected<TranslateContent, QString> TranslateContent::fromJson(const QByteArray &json)
{
    // With exceptions turned off, malformed text gives a discarded value, which the next test
    // catches.
    const auto object = nlohmann::ordered_json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::unexpected(QStringLiteral("not a JSON object"));
    for (const char *key : {"scene", "content"}) {
        // `contains` comes first because reading a missing key of a const object is undefined.
        if (!object.contains(key) || !object[key].is_string())
            return std::unexpected(QStringLiteral("missing text \"%1\"").arg(QString::fromLatin1(key)));
    }
    return TranslateContent{text(object["scene"]), text(object["content"])};
}

QByteArray TranslateResponse::toJson() const
{
    nlohmann::ordered_json object;
    auto list = nlohmann::ordered_json::array();
    for (const QString &translation : translations)
        list.push_back(utf8(translation));
    object["translations"] = std::move(list);
    object["to"] = utf8(to);
    return QByteArray::fromStdString(object.dump());
}

std::expected<TranslateResponse, QString> TranslateResponse::fromJson(const QByteArray &json)
{
    const auto object = nlohmann::ordered_json::parse(json.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::unexpected(QStringLiteral("not a JSON object"));
    if (!object.contains("translations") || !object["translations"].is_array())
        return std::unexpected(QStringLiteral("missing list \"translations\""));
    if (!object.contains("to") || !object["to"].is_string())
        return std::unexpected(QStringLiteral("missing text \"to\""));
    TranslateResponse response;
    for (const auto &item : object["translations"]) {
        // One item that is not text refuses the whole response: skipping it would shift the later
        // translations to wrong positions.
        if (!item.is_string())
            return std::unexpected(QStringLiteral("\"translations\" holds a value that is not text"));
        response.translations.append(text(item));
    }
    response.to = text(object["to"]);
    return response;
}

} // namespace varnolt
