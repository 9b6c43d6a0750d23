#pragma once

#include "core/error.h"
#include "core/utilities.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace varnolt {

/// The response envelope of the maker's backend: {"code": int, "data": text?, "msg": text}.
class Signature final : public ModleDescription {
public:
    int code = 0;
    std::optional<QString> data;
    QString msg;

    /// Fails with `BookError::decode` when "code" or "msg" is missing or of another type.
    static Result<Signature> decode(const QByteArray &json);
    static Result<Signature> decode(const QJsonObject &object);

protected:
    QString describedTypeName() const override { return QStringLiteral("Signature"); }
    QList<QPair<QString, QString>> describedFields() const override;
};

} // namespace varnolt
