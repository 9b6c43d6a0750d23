/*
 * Converts function declarations, function calls and the JSON-schema records that describe
 * parameters to and from JSON. A declaration reads its schema, whose properties map leads to
 * Property, whose items lead to Items, which may hold properties again, so reading and writing
 * follow the nesting of the data. Members common to the schema records go through the shared
 * helper templates, and each record handles its remaining keys itself. The type names are
 * translated in both directions through one table.
 */
#include "chat/functions.h"

namespace varnolt::chat {

using namespace Qt::StringLiterals;

namespace {

// Single source for both directions of the type coding. It covers the seven enumerators; a new one
// needs a row here, or its text is refused on reading and it is written as an empty string.
constexpr std::pair<JSONSchema::JSONType, QLatin1StringView> typeTexts[] = {
    {JSONSchema::JSONType::integer, "integer"_L1}, {JSONSchema::JSONType::string, "string"_L1},
    {JSONSchema::JSONType::boolean, "boolean"_L1}, {JSONSchema::JSONType::array, "array"_L1},
    {JSONSchema::JSONType::object, "object"_L1},   {JSONSchema::JSONType::number, "number"_L1},
    {JSONSchema::JSONType::null, "null"_L1},
};

// The members every schema record shares, read and written in table order.
template <typename Record, typename Bound>
void readShared(Record &record, const JsonIn &in)
{
    // Works on each record type by member name, so Property, Items and JSONSchema must keep these
    // members under identical names.
    record.pattern = in.optional<QString>("pattern"_L1);
    record.const_ = in.optional<QString>("const"_L1);
    record.enumValues = in.optional<QList<QString>>("enum"_L1);
    record.multipleOf = in.optional<qint64>("multipleOf"_L1);
    // Bound cannot be deduced, so callers name it, and it must match the type of the record's
    // minimum and maximum. With double for a JSONSchema, a bound of 1.5 would be read and then
    // converted to the qint64 1 without an error; with qint64 the integer coding refuses it.
    record.minimum = in.optional<Bound>("minimum"_L1);
    record.maximum = in.optional<Bound>("maximum"_L1);
}

template <typename Record>
void writeShared(const Record &record, JsonOut &out)
{
    // No Bound parameter is needed for writing, because put receives the member with its own type.
    out.put("pattern"_L1, record.pattern);
    out.put("const"_L1, record.const_);
    out.put("enum"_L1, record.enumValues);
    out.put("multipleOf"_L1, record.multipleOf);
    out.put("minimum"_L1, record.minimum);
    out.put("maximum"_L1, record.maximum);
}

template <typename Record>
void readItemCounts(Record &record, const JsonIn &in)
{
    // Kept apart from readShared because JSONSchema has no such members and would not compile with
    // it.
    record.minItems = in.optional<qint64>("minItems"_L1);
    record.maxItems = in.optional<qint64>("maxItems"_L1);
    record.uniqueItems = in.optional<bool>("uniqueItems"_L1);
}

template <typename Record>
void writeItemCounts(const Record &record, JsonOut &out)
{
    out.put("minItems"_L1, record.minItems);
    out.put("maxItems"_L1, record.maxItems);
    out.put("uniqueItems"_L1, record.uniqueItems);
}

} // namespace

JSONSchema::JSONType JsonCoding<JSONSchema::JSONType>::read(const JsonIn &in)
{
    const QString text = JsonCoding<QString>::read(in);
    // The match is exact and case-sensitive: "integer" gives JSONType::integer, while "Integer"
    // matches no row and falls through to the failure.
    for (const auto &[type, name] : typeTexts) {
        if (text == name)
            return type;
    }
    // fail throws, which is why no value is returned after it.
    in.fail(u"not a JSON schema type"_s);
}

QJsonValue JsonCoding<JSONSchema::JSONType>::write(JSONSchema::JSONType type, const QString &)
{
    for (const auto &[each, name] : typeTexts) {
        if (each == type)
            return QString(name);
    }
    // Reached only for a value outside the table, such as an integer cast to the enum.
    return QString();
}

JSONSchema::Property JSONSchema::Property::fromJson(const JsonIn &in)
{
    Property property;
    property.type = in.get<JSONType>("type"_L1);
    property.description = in.optional<QString>("description"_L1);
    property.format = in.optional<QString>("format"_L1);
    // The box breaks the type cycle between Property and Items; the nested value is still read as
    // a plain Items object, with no extra level in the JSON.
    property.items = in.optional<ValueBox<Items>>("items"_L1);
    property.required = in.optional<QList<QString>>("required"_L1);
    readShared<Property, double>(property, in);
    readItemCounts(property, in);
    return property;
}

void JSONSchema::Property::toJson(JsonOut &out) const
{
    out.put("type"_L1, type);
    out.put("description"_L1, description);
    out.put("format"_L1, format);
    out.put("items"_L1, items);
    out.put("required"_L1, required);
    writeShared(*this, out);
    writeItemCounts(*this, out);
}

JSONSchema::Items JSONSchema::Items::fromJson(const JsonIn &in)
{
    Items items;
    items.type = in.get<JSONType>("type"_L1);
    // Each map value is a full Property, which may hold items of its own. The recursion ends where
    // the data has no further "properties" or "items".
    items.properties = in.optional<QMap<QString, Property>>("properties"_L1);
    readShared<Items, double>(items, in);
    readItemCounts(items, in);
    return items;
}

void JSONSchema::Items::toJson(JsonOut &out) const
{
    out.put("type"_L1, type);
    out.put("properties"_L1, properties);
    writeShared(*this, out);
    writeItemCounts(*this, out);
}

JSONSchema JSONSchema::fromJson(const JsonIn &in)
{
    JSONSchema schema;
    schema.type = in.get<JSONType>("type"_L1);
    schema.properties = in.optional<QMap<QString, Property>>("properties"_L1);
    schema.required = in.optional<QList<QString>>("required"_L1);
    // The top level takes whole-number bounds and skips readItemCounts, so keys such as "minItems"
    // at this level are not read and are gone after a round trip.
    readShared<JSONSchema, qint64>(schema, in);
    return schema;
}

void JSONSchema::toJson(JsonOut &out) const
{
    out.put("type"_L1, type);
    out.put("properties"_L1, properties);
    out.put("required"_L1, required);
    writeShared(*this, out);
}

ChatFunctionDeclaration ChatFunctionDeclaration::fromJson(const JsonIn &in)
{
    return {in.get<QString>("name"_L1), in.get<QString>("description"_L1), in.get<JSONSchema>("parameters"_L1)};
}

void ChatFunctionDeclaration::toJson(JsonOut &out) const
{
    out.put("name"_L1, name);
    out.put("description"_L1, description);
    out.put("parameters"_L1, parameters);
}

ChatQueryFunctionCall ChatQueryFunctionCall::fromJson(const JsonIn &in)
{
    return {in.optional<QString>("name"_L1), in.optional<QString>("arguments"_L1)};
}

void ChatQueryFunctionCall::toJson(JsonOut &out) const
{
    out.put("name"_L1, name);
    out.put("arguments"_L1, arguments);
}

} // namespace varnolt::chat
