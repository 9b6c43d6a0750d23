/*
 * Defines the records for functions a chat query can declare or call, with the schema of their
 * parameters. JSONSchema maps parameter names to Property records; a Property can describe array
 * elements through Items, and Items can map names to Property again. ValueBox closes that cycle by
 * holding the inner record on the heap while keeping value semantics, so whole schemas can be
 * copied and compared. The JsonCoding specializations make the box disappear in the JSON and turn
 * the type enum into text.
 */
#pragma once

#include "chat/jsoncoding.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace varnolt::chat {

/// A value held on the heap so a record can hold its own kind; copies are deep and equality
/// compares the values.
template <typename T>
class ValueBox {
public:
    // Left implicit on purpose of use: JsonCoding<ValueBox<T>>::read returns a plain T and relies
    // on this conversion.
    ValueBox(T value) : m_value(std::make_unique<T>(std::move(value))) {}
    // Dereferences the source, so a box that was moved from must not be copied.
    ValueBox(const ValueBox &other) : m_value(std::make_unique<T>(*other.m_value)) {}
    ValueBox(ValueBox &&) noexcept = default;
    ValueBox &operator=(const ValueBox &other)
    {
        // The new copy is complete before the old value is released, so if copying throws, this
        // box keeps its value. A moved-from box can be assigned to and is usable again afterwards.
        if (this != &other)
            m_value = std::make_unique<T>(*other.m_value);
        return *this;
    }
    ValueBox &operator=(ValueBox &&) noexcept = default;

    T &operator*() { return *m_value; }
    // Hands out a const T, so constness reaches the held value; a bare unique_ptr would allow
    // changes through a const record.
    const T &operator*() const { return *m_value; }
    T *operator->() { return m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    // Compares contents, not pointers: two boxes with separate allocations but equal values are
    // equal. The defaulted comparison of Property depends on it.
    bool operator==(const ValueBox &other) const { return *m_value == *other.m_value; }

private:
    // Not null from construction until the box is moved from; the accessors and the comparison
    // rely on this and do not check.
    std::unique_ptr<T> m_value;
};

// Passes the value and its path straight through to the coding of T, so boxing a member leaves
// both its JSON form and the path in error messages unchanged.
template <typename T>
struct JsonCoding<ValueBox<T>> {
    static ValueBox<T> read(const JsonIn &in) { return JsonCoding<T>::read(in); }
    static QJsonValue write(const ValueBox<T> &box, const QString &path) { return JsonCoding<T>::write(*box, path); }
};

/// The parameters of a declared function, in the JSON-schema subset of the wire format. The
/// three records differ on purpose: the top level has integer bounds and no item keys.
struct JSONSchema {
    enum class JSONType { integer, string, boolean, array, object, number, null };

    // Declared ahead because Property refers to Items before it is defined. A pointer to an
    // incomplete type is allowed as a member, whereas holding an Items by value here would not
    // compile.
    struct Items;

    struct Property {
        JSONType type = JSONType::string;
        std::optional<QString> description;
        std::optional<QString> format;
        std::optional<ValueBox<Items>> items;
        std::optional<QList<QString>> required;
        std::optional<QString> pattern;
        std::optional<QString> const_; ///< "const"
        std::optional<QList<QString>> enumValues; ///< "enum"
        std::optional<qint64> multipleOf;
        // Fractional bounds such as 0.5 are possible here and in Items, but not at the top level.
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<qint64> minItems;
        std::optional<qint64> maxItems;
        std::optional<bool> uniqueItems;

        static Property fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Property &) const = default;
    };

    struct Items {
        JSONType type = JSONType::string;
        // Property is complete at this point, so the map needs no box.
        std::optional<QMap<QString, Property>> properties;
        std::optional<QString> pattern;
        std::optional<QString> const_;
        std::optional<QList<QString>> enumValues;
        std::optional<qint64> multipleOf;
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<qint64> minItems;
        std::optional<qint64> maxItems;
        std::optional<bool> uniqueItems;

        static Items fromJson(const JsonIn &in);
        void toJson(JsonOut &out) const;
        bool operator==(const Items &) const = default;
    };

    JSONType type = JSONType::object;
    std::optional<QMap<QString, Property>> properties;
    std::optional<QList<QString>> required;
    std::optional<QString> pattern;
    std::optional<QString> const_;
    std::optional<QList<QString>> enumValues;
    std::optional<qint64> multipleOf;
    // Must stay in step with the qint64 passed to readShared in JSONSchema::fromJson.
    std::optional<qint64> minimum;
    std::optional<qint64> maximum;

    static JSONSchema fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const JSONSchema &) const = default;
};

/// One function a chat query declares.
struct ChatFunctionDeclaration {
    QString name;
    QString description;
    JSONSchema parameters;

    static ChatFunctionDeclaration fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ChatFunctionDeclaration &) const = default;
};

/// A function call a caller may build for a query.
struct ChatQueryFunctionCall {
    std::optional<QString> name;
    std::optional<QString> arguments;

    static ChatQueryFunctionCall fromJson(const JsonIn &in);
    void toJson(JsonOut &out) const;
    bool operator==(const ChatQueryFunctionCall &) const = default;
};

// Has to be declared before code that reads or writes a JSONType is instantiated, or the general
// template would be chosen. The records above only declare their conversions, so this position is
// early enough.
template <>
struct JsonCoding<JSONSchema::JSONType> {
    static JSONSchema::JSONType read(const JsonIn &in);
    static QJsonValue write(JSONSchema::JSONType type, const QString &);
};

} // namespace varnolt::chat
