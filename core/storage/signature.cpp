/*
 * Parses a JSON reply into a Signature and lists its fields for the console dump. The byte
 * overload only makes sure the text is a JSON object, then passes it to the object overload, which
 * checks the fields; both report each failure as the same decode error.
 */
#include "core/storage/signature.h"

#include "core/errors.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace varnolt {

namespace {

Error decodeError() { return makeError<BookError>(BookError::decode()); }

} // namespace

Result<Signature> Signature::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(decodeError());
    return decode(document.object());
}

Result<Signature> Signature::decode(const QJsonObject &object)
{
    const QJsonValue code = object.value(u"code");
    const QJsonValue msg = object.value(u"msg");
    const QJsonValue data = object.value(u"data");
    // "code" must be a whole number that fits an int, as a strict decoder reads it.
    if (!code.isDouble() || std::trunc(code.toDouble()) != code.toDouble()
        || std::abs(code.toDouble()) > double(std::numeric_limits<int>::max()))
        return std::unexpected(decodeError());
    if (!msg.isString())
        return std::unexpected(decodeError());
    // Absent and null "data" both pass and leave the optional empty; a number or an object fails
    // the whole decode.
    if (!data.isUndefined() && !data.isNull() && !data.isString())
        return std::unexpected(decodeError());

    Signature signature;
    // The cast is exact after the checks above: 200.0 becomes 200, while 1.5 and 3000000000 were
    // rejected.
    signature.code = int(code.toDouble());
    signature.msg = msg.toString();
    if (data.isString())
        signature.data = data.toString();
    return signature;
}

QList<QPair<QString, QString>> Signature::describedFields() const
{
    // Text "abc" in data is listed as Optional("abc"), and missing data as nil.
    return {
        {QStringLiteral("code"), QString::number(code)},
        {QStringLiteral("data"), data ? QStringLiteral("Optional(\"%1\")").arg(*data) : QStringLiteral("nil")},
        {QStringLiteral("msg"), msg},
    };
}

} // namespace varnolt
