/*
 * Implements the path tracking, integer reading and text conversion beneath the JSON records.
 * Moving to a member extends a dotted path, and a failed read or write is thrown together with
 * that path, while parseJson returns bad text as an error in its Result.
 */
#include "chat/jsoncoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

namespace varnolt::chat {

QString JsonDecodingError::message() const
{
    // The path is empty for a failure at the root and for text that did not parse.
    if (m_path.isEmpty())
        return QStringLiteral("The data couldn't be read: %1.").arg(m_reason);
    return QStringLiteral("The data couldn't be read: %1 at \"%2\".").arg(m_reason, m_path);
}

QString JsonEncodingError::message() const
{
    return QStringLiteral("The data couldn't be written: %1 at \"%2\".").arg(m_reason, m_path);
}

QJsonObject JsonIn::object() const
{
    if (!m_value.isObject())
        fail(QStringLiteral("expected an object"));
    return m_value.toObject();
}

void JsonIn::fail(const QString &reason) const
{
    throw detail::DecodeFailure{m_path, reason};
}

JsonIn JsonIn::member(QLatin1StringView key) const
{
    const QString path = m_path.isEmpty() ? QString(key) : m_path + QLatin1Char('.') + key;
    // object() fails with the path of this value, not of the member. An absent key yields an
    // undefined value, not a failure: under "usage", key "total_tokens" gets the path
    // "usage.total_tokens".
    return JsonIn(object().value(key), path);
}

QString JsonOut::childPath(QLatin1StringView key) const
{
    return m_path.isEmpty() ? QString(key) : m_path + QLatin1Char('.') + key;
}

qint64 JsonCoding<qint64>::read(const JsonIn &in)
{
    if (!in.value().isDouble())
        in.fail(QStringLiteral("expected an integer"));
    // Qt keeps integers that fit exactly; anything else (1.5, 1e300) is not one.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 integer = in.value().toInteger(sentinel);
    // toInteger returns the sentinel for a number that is no exact qint64, but the sentinel is
    // itself a legal value. Comparing the double separates them: 1.5 differs and fails, while
    // -9223372036854775808 is equal and is returned.
    if (integer == sentinel && in.value().toDouble() != double(sentinel))
        in.fail(QStringLiteral("expected an integer"));
    return integer;
}

void detail::throwEncodingError(const QString &path, const QString &reason)
{
    throw EncodeFailure{path, reason};
}

Result<QJsonValue> detail::parseJson(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(makeError<JsonDecodingError>(QString(), QStringLiteral("not valid JSON (%1 at offset %2)")
                                                                              .arg(error.errorString())
                                                                              .arg(error.offset)));
    if (document.isArray())
        return document.array();
    return document.object();
}

QByteArray encodeValue(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Expects an array or an object; another kind, such as a string, converts to an empty object
    // and comes out as {}.
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace varnolt::chat
