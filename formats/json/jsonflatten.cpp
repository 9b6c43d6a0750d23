#include "formats/json/jsonflatten.h"

#include "core/extraskeys.h"
#include "core/sharedtext.h"
#include "formats/json/jsondocument.h"
#include "formats/json/jsonfilereadeerror.h"

namespace varnolt {

QString JSONSyntaxError::message() const
{
    return QStringLiteral("%1 (line %2, column %3)").arg(m_where.reason).arg(m_where.line).arg(m_where.column);
}

bool isBlankJSON(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

Result<JSONReadResult> readJSONLines(const QByteArray &bytes)
{
    JSONReadResult result;
    result.snapshot.bytesAsRead = bytes;
    if (isBlankJSON(bytes))
        return result;
    // The texts are decoded straight into the lines, not kept in the tree as well.
    auto root = jsontext::parse(bytes, {.decodeStrings = false});
    if (!root) {
        // Line and column of the offset, both from 1; the column counts characters.
        const QByteArrayView before = bytes.first(std::min(root.error().offset, bytes.size()));
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        ParseError where{root.error().message, int(before.count('\n')) + 1,
                         int(QString::fromUtf8(before.sliced(lineStart)).size()) + 1};
        return std::unexpected(makeError<JSONSyntaxError>(std::move(where)));
    }
    if (!root->isObject())
        return std::unexpected(makeError<JSONFileReadeError>(JSONFileReadeError::Case::notValidJSONObject));

    const jsondoc::Layout layout = jsondoc::detectLayout(bytes, *root);
    JSONFileExtra &structure = result.snapshot.structure;
    structure.indentUnit = layout.indentUnit;
    structure.lineBreak = layout.lineBreak;
    structure.escapesSlash = layout.escapes.slash;
    structure.escapesNonAscii = layout.escapes.nonAscii;
    // Sized once: a large file's lines would otherwise be copied as the list grows.
    const qsizetype count = jsondoc::leafCount(*root);
    result.lines.reserve(count);
    QHash<JSONPath, QString> shown;
    shown.reserve(count);
    // The values cut from a few large buffers, which the rows keep as they are: the values
    // shown then share the rows' texts instead of holding a copy of each beside them.
    SharedTextBuffer texts(bytes.size() / 2);
    // Working fields of this call only: two reads on one reader may run at the same time.
    jsondoc::LeafVisitor visitor;
    visitor.onArray = [&](const QString &key) { structure.keysArray.insert(key); };
    visitor.onRepeated = [&](const QString &key) {
        if (!result.snapshot.repeatedKeys.contains(key))
            result.snapshot.repeatedKeys.append(key);
    };
    visitor.visit = [&](const JSONPath &path, const QString &key, const jsontext::Value &node) {
        const JSONNodeType type = jsondoc::nodeType(node);
        if (type == JSONNodeType::boolean)
            structure.keysBool.insert(key, node.boolean);
        FileLineValueHolder line;
        line.key = key;
        line.value = texts.copy(jsondoc::leafText(node, bytes));
        line.originalIndex = int(result.lines.size());
        line.extras.insert(ExtrasKey::JSONStringNodeName, rawValue(type));
        line.extras.insert(ExtrasKey::JSONPath, path);
        shown.insert(path, line.value);
        result.lines.append(std::move(line));
    };
    jsondoc::forEachLeaf(*root, visitor);
    result.snapshot.shown = JSONShownValues(std::move(shown));
    return result;
}

QString rawValue(JSONNodeType type)
{
    switch (type) {
    case JSONNodeType::number:
        return QStringLiteral("number");
    case JSONNodeType::string:
        return QStringLiteral("string");
    case JSONNodeType::boolean:
        return QStringLiteral("bool");
    case JSONNodeType::array:
        return QStringLiteral("array");
    case JSONNodeType::object:
        return QStringLiteral("object");
    case JSONNodeType::null:
        return QStringLiteral("null");
    case JSONNodeType::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<JSONNodeType> jsonNodeTypeFromRawValue(const QString &text)
{
    for (const JSONNodeType type : {JSONNodeType::number, JSONNodeType::string, JSONNodeType::boolean,
                                    JSONNodeType::array, JSONNodeType::object, JSONNodeType::null,
                                    JSONNodeType::unknown}) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

} // namespace varnolt
