#pragma once

// String Catalogs as another program writes them: a JSON object in Xcode's layout.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace varnolt::test {

/// `value` in Xcode's layout: members sorted (as QJsonObject keeps them), two spaces a level,
/// " : " between a name and its value. Keys of plain ASCII letters sort as Xcode sorts them.
inline QByteArray xcodeCatalogText(const QJsonValue &value, const QByteArray &indent = {})
{
    if (!value.isObject())
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    const QJsonObject object = value.toObject();
    if (object.isEmpty())
        return "{\n\n" + indent + '}';
    QByteArray text = "{\n";
    for (auto it = object.begin(); it != object.end(); ++it) {
        text += indent + "  " + xcodeCatalogText(it.key()) + " : " + xcodeCatalogText(*it, indent + "  ");
        text += std::next(it) != object.end() ? ",\n" : "\n";
    }
    return text + indent + '}';
}

/// A unit of `value`, translated.
inline QJsonObject catalogUnit(const QString &value)
{
    return {{QStringLiteral("stringUnit"),
             QJsonObject{{QStringLiteral("state"), QStringLiteral("translated")}, {QStringLiteral("value"), value}}}};
}

/// Plural forms, each a unit: form name, value, form name, value...
inline QJsonObject catalogPluralForms(const QList<std::pair<QString, QString>> &forms)
{
    QJsonObject map;
    for (const auto &[form, value] : forms)
        map.insert(form, catalogUnit(value));
    return {{QStringLiteral("variations"), QJsonObject{{QStringLiteral("plural"), map}}}};
}

} // namespace varnolt::test
