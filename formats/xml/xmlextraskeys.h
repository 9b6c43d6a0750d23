#pragma once

#include <QString>

#include <optional>

/// Extras keys of Android resource lines beyond the shared ones in core/extraskeys.h
/// ("XMLAttributes", "XMLParentAttributes").
namespace varnolt::XMLExtrasKey {

/// line, row: the kind of element the line came from ("string", "string-array", "plurals").
/// Android reader -> Android writer (where a new element of the row goes).
inline const QString XMLStringNodeName = QStringLiteral("XMLStringNodeName");
/// line, value: the comment the file gave the line ("" for none). Android reader -> Android
/// writer, which finds in the rows' values every comment the resource's files held: a row
/// comment among them was taken over, not typed.
inline const QString XMLComment = QStringLiteral("XMLComment");
/// line, row: true when the value was read as the element's inner XML (it held child elements).
/// Android reader -> Android writer (a new element in another language is written as markup).
inline const QString XMLInnerXML = QStringLiteral("XMLInnerXML");

} // namespace varnolt::XMLExtrasKey

namespace varnolt {

/// The kinds of element that make rows.
enum class XMLStringNodeName { string, stringArray, plurals };

/// "string", "string-array", "plurals".
QString rawValue(XMLStringNodeName name);
/// The kind with that text; none for any other.
std::optional<XMLStringNodeName> xmlStringNodeNameFromRawValue(const QString &text);

} // namespace varnolt

namespace varnolt::XMLExtrasKey {

/// file: the folders a write of the file may land in (QStringList: its res folder and the
/// project's root). Android reader -> Android writer, which refuses targets outside them.
inline const QString projectRoots = QStringLiteral("projectRoots");

} // namespace varnolt::XMLExtrasKey
