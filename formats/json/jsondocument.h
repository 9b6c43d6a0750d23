#pragma once

#include "formats/json/jsonfileextra.h"
#include "formats/jsontext/jsontext.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// What the JSON reader and writer share about one document: which nodes become lines, the
// text a line shows, and the layout the file is written in.
namespace varnolt::jsondoc {

/// How a file lays out its text, for new text to look like the old.
struct Layout {
    QByteArray indentUnit = QByteArrayLiteral("  ");
    QByteArray lineBreak = QByteArrayLiteral("\n");
    /// Between a member's name and its value.
    QByteArray separator = QByteArrayLiteral(": ");
    jsontext::StringEscapes escapes;
};

/// The layout of a parsed file: indentation of the root's first member, the first line break,
/// the first name/value separator, and the escapes its strings already use.
Layout detectLayout(QByteArrayView bytes, const jsontext::Value &root);

/// Calls `visit` for every node that becomes a line, in document order: scalars, and arrays
/// that are elements of arrays (shown as JSON text). `onArray` gets the dotted key of every
/// other array, empty ones included. Objects and arrays are walked, not visited.
struct LeafVisitor {
    std::function<void(const JSONPath &path, const QString &key, const jsontext::Value &node)> visit;
    std::function<void(const QString &key)> onArray;
    /// The dotted key of a member whose name its object gives more than once (once per repeat).
    std::function<void(const QString &key)> onRepeated;
};
void forEachLeaf(const jsontext::Value &root, const LeafVisitor &visitor);
/// How many nodes forEachLeaf visits.
qsizetype leafCount(const jsontext::Value &root);

/// The dotted key of the first member whose name its object gives twice, or none.
std::optional<QString> firstRepeatedKey(const jsontext::Value &root);

/// The kind a node is recorded with.
JSONNodeType nodeType(const jsontext::Value &node);
/// The text a line shows for a node parsed from `source`: a string as it reads, a number as
/// written in the file, "true"/"false", "null", an array as indented JSON text.
QString leafText(const jsontext::Value &node, QByteArrayView source);

/// Appends `value` as JSON text in `layout`: one member or element per line, `indent` being
/// the indentation of the line the value starts on; empty containers as "{}" and "[]".
/// Numbers keep their text. `compact` writes everything on one line instead.
void render(QByteArray &out, const jsontext::Value &value, const QByteArray &indent, const Layout &layout,
            bool compact = false);

/// Whether `text` is exactly one JSON number (no surrounding space).
bool isJSONNumber(QStringView text);
/// The decimal index a path step names in an array, or -1 ("0", "12"; not "01", "-1", "1e2").
qsizetype arrayIndex(const QString &step);

/// The spaces and tabs that begin the line holding byte `pos`.
QByteArray lineIndent(QByteArrayView bytes, qsizetype pos);
/// Offset just past the string literal starting at `pos` (its opening quote).
qsizetype stringEnd(QByteArrayView bytes, qsizetype pos);

} // namespace varnolt::jsondoc
