#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <cmath>
#include <optional>

namespace varnolt::chat {

/// A JSON text that is not the expected record; names the key path of the first fault
/// ("choices[0].delta.role").
class JsonDecodingError final : public AppError {
public:
    JsonDecodingError(QString path, QString reason) : m_path(std::move(path)), m_reason(std::move(reason)) {}
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }
    QString message() const override;

private:
    QString m_path;
    QString m_reason;
};

/// A record that cannot be written as JSON (a number that is not finite).
class JsonEncodingError final : public AppError {
public:
    JsonEncodingError(QString path, QString reason) : m_path(std::move(path)), m_reason(std::move(reason)) {}
    QString path() const { return m_path; }
    QString message() const override;

private:
    QString m_path;
    QString m_reason;
};

class JsonIn;

/// How a type is read and written; records give `static T fromJson(const JsonIn &)` and
/// `void toJson(JsonOut &) const`.
template <typename T>
struct JsonCoding;

/// One JSON value being read, with the key path that led to it. Reading throws internally;
/// `decodeJson` turns the first fault into a `JsonDecodingError`.
class JsonIn {
public:
    JsonIn(const QJsonValue &value, QString path) : m_value(value), m_path(std::move(path)) {}

    const QJsonValue &value() const { return m_value; }
    const QString &path() const { return m_path; }

    /// A required member: present, not null, of the type.
    template <typename T>
    T get(QLatin1StringView key) const
    {
        const JsonIn member = this->member(key);
        if (member.m_value.isUndefined() || member.m_value.isNull())
            member.fail(member.m_value.isNull() ? QStringLiteral("null where a value is required")
                                                : QStringLiteral("missing"));
        return JsonCoding<T>::read(member);
    }
    /// An optional member: missing or null give nothing; a present value must be of the type.
    template <typename T>
    std::optional<T> optional(QLatin1StringView key) const
    {
        const JsonIn member = this->member(key);
        if (member.m_value.isUndefined() || member.m_value.isNull())
            return std::nullopt;
        return JsonCoding<T>::read(member);
    }

    /// This value as an object; fails when it is another type.
    QJsonObject object() const;
    [[noreturn]] void fail(const QString &reason) const;

private:
    JsonIn member(QLatin1StringView key) const;

    QJsonValue m_value;
    QString m_path;
};

/// Builds one JSON object; absent optional members are left out, never written as null.
class JsonOut {
public:
    explicit JsonOut(QString path = {}) : m_path(std::move(path)) {}

    template <typename T>
    void put(QLatin1StringView key, const T &value)
    {
        m_object.insert(key, JsonCoding<T>::write(value, childPath(key)));
    }
    template <typename T>
    void put(QLatin1StringView key, const std::optional<T> &value)
    {
        if (value)
            put(key, *value);
    }
    QJsonObject object() const { return m_object; }

private:
    QString childPath(QLatin1StringView key) const;

    QString m_path;
    QJsonObject m_object;
};

namespace detail {
[[noreturn]] void throwEncodingError(const QString &path, const QString &reason);
struct DecodeFailure {
    QString path;
    QString reason;
};
struct EncodeFailure {
    QString path;
    QString reason;
};
} // namespace detail

template <>
struct JsonCoding<QString> {
    static QString read(const JsonIn &in)
    {
        if (!in.value().isString())
            in.fail(QStringLiteral("expected a string"));
        return in.value().toString();
    }
    static QJsonValue write(const QString &value, const QString &) { return value; }
};

template <>
struct JsonCoding<bool> {
    static bool read(const JsonIn &in)
    {
        if (!in.value().isBool())
            in.fail(QStringLiteral("expected a Boolean"));
        return in.value().toBool();
    }
    static QJsonValue write(bool value, const QString &) { return value; }
};

template <>
struct JsonCoding<double> {
    static double read(const JsonIn &in)
    {
        if (!in.value().isDouble())
            in.fail(QStringLiteral("expected a number"));
        return in.value().toDouble();
    }
    // Qt would write NaN and infinity as null; JSON has no form for them.
    static QJsonValue write(double value, const QString &path)
    {
        if (!std::isfinite(value))
            detail::throwEncodingError(path, QStringLiteral("a number that is not finite"));
        return value;
    }
};

template <>
struct JsonCoding<qint64> {
    static qint64 read(const JsonIn &in);
    static QJsonValue write(qint64 value, const QString &) { return value; }
};

template <typename T>
struct JsonCoding<QList<T>> {
    static QList<T> read(const JsonIn &in)
    {
        if (!in.value().isArray())
            in.fail(QStringLiteral("expected an array"));
        const QJsonArray array = in.value().toArray();
        QList<T> list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const JsonIn element(array.at(i), in.path() + QStringLiteral("[%1]").arg(i));
            if (element.value().isNull())
                element.fail(QStringLiteral("null where a value is required"));
            list.append(JsonCoding<T>::read(element));
        }
        return list;
    }
    static QJsonValue write(const QList<T> &list, const QString &path)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < list.size(); ++i)
            array.append(JsonCoding<T>::write(list[i], path + QStringLiteral("[%1]").arg(i)));
        return array;
    }
};

template <typename T>
struct JsonCoding<QMap<QString, T>> {
    static QMap<QString, T> read(const JsonIn &in)
    {
        const QJsonObject object = in.object();
        QMap<QString, T> map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const JsonIn member(it.value(), in.path().isEmpty() ? it.key() : in.path() + QLatin1Char('.') + it.key());
            if (member.value().isNull())
                member.fail(QStringLiteral("null where a value is required"));
            map.insert(it.key(), JsonCoding<T>::read(member));
        }
        return map;
    }
    static QJsonValue write(const QMap<QString, T> &map, const QString &path)
    {
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), JsonCoding<T>::write(it.value(), path + QLatin1Char('.') + it.key()));
        return object;
    }
};

/// Records: read through their `fromJson`, written through their `toJson`.
template <typename T>
    requires requires(const JsonIn &in, const T &value, JsonOut &out) {
        { T::fromJson(in) } -> std::same_as<T>;
        value.toJson(out);
    }
struct JsonCoding<T> {
    static T read(const JsonIn &in)
    {
        in.object();
        return T::fromJson(in);
    }
    static QJsonValue write(const T &value, const QString &path)
    {
        JsonOut out(path);
        value.toJson(out);
        return out.object();
    }
};

/// Compact JSON text of an object or array.
QByteArray encodeValue(const QJsonValue &value);

namespace detail {
Result<QJsonValue> parseJson(QByteArrayView bytes);
template <typename F>
auto catchCoding(F &&f) -> Result<decltype(f())>
{
    try {
        return f();
    } catch (const DecodeFailure &failure) {
        return std::unexpected(makeError<JsonDecodingError>(failure.path, failure.reason));
    } catch (const EncodeFailure &failure) {
        return std::unexpected(makeError<JsonEncodingError>(failure.path, failure.reason));
    }
}
} // namespace detail

/// Reads `T` from a parsed JSON value.
template <typename T>
Result<T> decodeJson(const QJsonValue &value)
{
    return detail::catchCoding([&] { return JsonCoding<T>::read(JsonIn(value, {})); });
}

/// Reads `T` from JSON text. The parser refuses nesting deeper than Qt's limit of 1024.
template <typename T>
Result<T> decodeJson(QByteArrayView bytes)
{
    const auto parsed = detail::parseJson(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    return decodeJson<T>(*parsed);
}

/// Writes `value` as compact JSON text, or the error of a member that has no JSON form.
template <typename T>
Result<QByteArray> encodeJson(const T &value)
{
    return detail::catchCoding([&] { return encodeValue(JsonCoding<T>::write(value, {})); });
}

} // namespace varnolt::chat
