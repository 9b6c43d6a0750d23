#pragma once

#include <QString>

/// Keys of the extras maps (`Extras`) that carry format data between readers, editor and
/// writers. Each key names which side writes it and which reads it; keep both sides in sync.
namespace varnolt::ExtrasKey {

/// line, row: attributes of the Android resource node. Android XML reader -> Android XML writer.
inline const QString XMLAttributes = QStringLiteral("XMLAttributes");
/// line, row: attributes of the parent node (string-array, plurals). Android XML reader -> writer.
inline const QString XMLParentAttributes = QStringLiteral("XMLParentAttributes");
/// file: which flattened keys of the file were arrays or Booleans. JSON reader -> JSON writer.
inline const QString JSONExtras = QStringLiteral("JSONExtras");
/// line, value: the JSON type of the node that held the text. JSON reader -> JSON writer.
inline const QString JSONStringNodeName = QStringLiteral("JSONStringNodeName");
/// line, value: the member names from the file's root to the value (a QStringList; array
/// indices as decimal text), so that a flat member "a.b" and a nested a -> b stay apart.
/// JSON reader -> JSON writer (finds the member to edit, or where a missing one goes).
inline const QString JSONPath = QStringLiteral("JSONPath");
/// line, value: variation path of a String Catalog value (plural or device form).
/// String Catalog reader -> editor (refuses key edits of such rows) and String Catalog writer.
inline const QString XcodeExtras = QStringLiteral("XcodeExtras");
/// file: the targets of an Xcode project whose build phases hold the file. Xcode reader ->
/// Info.plist writer.
inline const QString targetsUuids = QStringLiteral("targetsUuids");
inline const QString targetsNames = QStringLiteral("targetsNames");
/// row: search highlights of key and comment, and whether the row matches. Editor search ->
/// editor table.
inline const QString keyRange = QStringLiteral("keyRange");
inline const QString commentRange = QStringLiteral("commentRange");
inline const QString hasSearch = QStringLiteral("hasSearch");
/// value: search highlights of the value. Editor search -> editor table.
inline const QString valueRange = QStringLiteral("valueRange");
/// file: the folders a write of the file may land in (QStringList: the project's root folder
/// and the folder holding the project file). Project scan -> File::allowedRoots, which every
/// writer checks its target against.
inline const QString projectRoots = QStringLiteral("projectRoots");
/// save: the code of the group's source language. Editor's save -> String Catalog writer, which
/// gives a catalog it writes anew that source language.
inline const QString sourceLanguage = QStringLiteral("sourceLanguage");
/// row: the comment the row was built with (taken from one of its files). Editor's row build ->
/// writers, which tell a comment the user typed from one taken over from another language.
inline const QString commentAsRead = QStringLiteral("commentAsRead");

} // namespace varnolt::ExtrasKey
