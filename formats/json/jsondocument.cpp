/*
 * Treats parsed JSON as a flat series of leaves and writes values back in the style of an existing
 * file. One walk builds the dotted key and the path of each leaf, and the counting pass follows
 * the same array rule so that both agree. detectLayout samples line break, indent, separator and
 * escapes from the file's bytes, and render applies such a Layout to the text it makes. Offsets
 * stored in a Value refer to the buffer it was parsed from, so that same buffer must be passed
 * along with it.
 */
#include "formats/json/jsondocument.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace varnolt::jsondoc {

using jsontext::Value;

namespace {

// Line breaks are left out on purpose of the count: lineIndent relies on this to stay within its
// line.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Which optional escapes the file's strings use: "\/" for "/", and "\u" for non-ASCII
// characters (only when no string holds them unescaped).
jsontext::StringEscapes detectEscapes(QByteArrayView bytes)
{
    // The bytes parse: a backslash lies only within a string and starts an escape there, so
    // the escapes are found by going from backslash to backslash, as memchr does quickly; a
    // byte past ASCII, too, is only in a string (or in the byte order mark).
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    bool slash = false;
    bool escapedNonAscii = false;
    for (qsizetype i = 0; i < size;) {
        const void *found = std::memchr(data + i, '\\', size_t(size - i));
        if (!found)
            break;
        i = static_cast<const char *>(found) - data + 1;
        if (i == size)
            break;
        // The character after the backslash is consumed with it. In `\\/` the second backslash is
        // thus used up and the slash is not mistaken for an escaped one.
        const char next = data[i++];
        if (next == '/') {
            slash = true;
        } else if (next == 'u' && i + 3 < size) {
            int code = 0;
            for (int k = 0; k < 4; ++k)
                code = code * 16 + std::max(0, jsontext::hexDigitValue(data[i + k]));
            if (code >= 0x80)
                escapedNonAscii = true;
            i += 4;
        }
    }
    if (!escapedNonAscii)
        return {slash, false};
    // The byte order mark is itself made of bytes past ASCII; without skipping it, a fully escaped
    // file would seem to hold raw characters.
    const qsizetype mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const bool rawNonAscii = std::any_of(data + mark, data + size, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return {slash, !rawNonAscii};
}

// Goes depth first, with `path` shared by the whole recursion: a step is appended before a child
// and removed after it. A visitor that keeps the path needs its own copy.
void walk(const Value &node, JSONPath &path, const QString &key, bool inArray, const LeafVisitor &visitor)
{
    auto child = [&](const QString &name, const Value &value, bool parentIsArray) {
        // Both key and path must be empty to mean the root. A root member named "" also has an
        // empty key, but its path has one step, so its child "a" becomes ".a".
        const QString childKey = key.isEmpty() && path.isEmpty() ? name : key + u'.' + name;
        path.append(name);
        walk(value, path, childKey, parentIsArray, visitor);
        path.removeLast();
    };
    switch (node.kind) {
    case Value::Kind::object:
        if (visitor.onRepeated && node.members.size() > 1) {
            std::unordered_set<std::string_view> names;
            for (const auto &member : node.members) {
                if (!names.insert(member.name).second)
                    visitor.onRepeated(key.isEmpty() && path.isEmpty() ? jsontext::toQString(member.name)
                                                                        : key + u'.' + jsontext::toQString(member.name));
            }
        }
        // Repeated members are each visited, so the same key can reach `visit` more than once.
        for (const auto &member : node.members)
            child(jsontext::toQString(member.name), member.value, false);
        return;
    case Value::Kind::array:
        // An array inside an array has no key of its own to flatten into: it is one line.
        if (inArray)
            break;
        // Called before the items, and for an empty array too, which yields no leaf and would
        // otherwise go unnoticed.
        if (visitor.onArray)
            visitor.onArray(key);
        // For {"a":[1,[2,3]]} the leaves are "a.0" with 1 and "a.1" with the whole inner array.
        for (size_t i = 0; i < node.items.size(); ++i)
            child(QString::number(i), node.items[i], true);
        return;
    default:
        break;
    }
    if (visitor.visit)
        visitor.visit(path, key, node);
}

} // namespace

Layout detectLayout(QByteArrayView bytes, const Value &root)
{
    Layout layout;
    const qsizetype firstBreak = bytes.indexOf('\n');
    // The first line break decides for the whole file. Requiring an index above 0 keeps the look
    // at the preceding byte in range.
    if (firstBreak > 0 && bytes[firstBreak - 1] == '\r')
        layout.lineBreak = QByteArrayLiteral("\r\n");
    if (!root.members.empty()) {
        const qsizetype nameBegin = root.members.front().nameBegin;
        // The indent is sampled only when the first member starts on a later line than the opening
        // brace; for {"a":1} the default unit stays.
        if (bytes.first(nameBegin).lastIndexOf('\n') > root.begin) {
            const QByteArray indent = lineIndent(bytes, nameBegin);
            if (!indent.isEmpty())
                layout.indentUnit = indent;
        }
        // The separator is whatever stands between the closing quote and the value, blanks
        // included: `"a" : 1` gives ` : `.
        const qsizetype nameEnd = stringEnd(bytes, nameBegin);
        const qsizetype valueBegin = root.members.front().value.begin;
        if (nameEnd > 0 && valueBegin > nameEnd)
            layout.separator = bytes.sliced(nameEnd, valueBegin - nameEnd).toByteArray();
    }
    layout.escapes = detectEscapes(bytes);
    return layout;
}

void forEachLeaf(const Value &root, const LeafVisitor &visitor)
{
    JSONPath path;
    walk(root, path, QString(), false, visitor);
}

namespace {

// Mirrors the cases of walk without building keys; a change to what counts as a leaf has to be
// made in both.
qsizetype leaves(const Value &node, bool inArray)
{
    qsizetype count = 0;
    switch (node.kind) {
    case Value::Kind::object:
        for (const auto &member : node.members)
            count += leaves(member.value, false);
        return count;
    case Value::Kind::array:
        if (inArray)
            return 1;
        for (const Value &item : node.items)
            count += leaves(item, true);
        return count;
    default:
        return 1;
    }
}

} // namespace

// For {"a":{"b":1},"c":[2,[3,4]]} the count is 3: one under "a", then 2 and the inner array as
// one. Empty objects and arrays add nothing.
qsizetype leafCount(const Value &root)
{
    return leaves(root, false);
}

namespace {

// Names are compared within one object only, so the same name in two sibling objects is no repeat.
bool hasRepeated(const Value &node)
{
    if (node.kind == Value::Kind::object) {
        std::unordered_set<std::string_view> names;
        for (const auto &member : node.members) {
            if (!names.insert(member.name).second || hasRepeated(member.value))
                return true;
        }
    } else if (node.kind == Value::Kind::array) {
        for (const Value &item : node.items) {
            if (hasRepeated(item))
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<QString> firstRepeatedKey(const Value &root)
{
    // Found without building any key: the key is made once, for the member found.
    std::optional<QString> found;
    LeafVisitor visitor;
    // The walk cannot be stopped early, so later reports are ignored. An object reports its own
    // repeats before its children are entered, so an outer repeat wins over a deeper one that
    // stands earlier.
    visitor.onRepeated = [&](const QString &key) {
        if (!found)
            found = key;
    };
    if (!hasRepeated(root))
        return std::nullopt;
    forEachLeaf(root, visitor);
    return found;
}

JSONNodeType nodeType(const Value &node)
{
    switch (node.kind) {
    case Value::Kind::null:
        return JSONNodeType::null;
    case Value::Kind::boolean:
        return JSONNodeType::boolean;
    case Value::Kind::number:
        return JSONNodeType::number;
    case Value::Kind::string:
        return JSONNodeType::string;
    case Value::Kind::array:
        return JSONNodeType::array;
    case Value::Kind::object:
        return JSONNodeType::object;
    }
    return JSONNodeType::unknown;
}

QString leafText(const Value &node, QByteArrayView source)
{
    switch (node.kind) {
    case Value::Kind::null:
        return QStringLiteral("null");
    case Value::Kind::boolean:
        return node.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::number:
    case Value::Kind::string:
        return jsontext::toQString(jsontext::textOf(node, source));
    case Value::Kind::array:
    case Value::Kind::object: {
        // Its strings may have been left in the source: the node is read again, decoded.
        std::optional<Value> decoded;
        // A node whose range does not lie in `source`, or whose slice does not parse, is rendered
        // as it stands.
        if (node.begin >= 0 && node.end <= source.size()) {
            if (auto parsed = jsontext::parse(source.sliced(node.begin, node.end - node.begin)))
                decoded = std::move(*parsed);
        }
        QByteArray text;
        // The default layout is used, so the text does not depend on the style of the file.
        render(text, decoded ? *decoded : node, QByteArray(), Layout());
        return QString::fromUtf8(text);
    }
    }
    return QStringLiteral("unknown");
}

void render(QByteArray &out, const Value &value, const QByteArray &indent, const Layout &layout, bool compact)
{
    switch (value.kind) {
    case Value::Kind::null:
        out.append("null");
        return;
    case Value::Kind::boolean:
        out.append(value.boolean ? "true" : "false");
        return;
    case Value::Kind::number:
        // Numbers are written from their stored text, never converted, so their spelling and
        // precision survive.
        out.append(value.text.data(), qsizetype(value.text.size()));
        return;
    case Value::Kind::string:
        jsontext::writeString(out, value.text, layout.escapes);
        return;
    case Value::Kind::array:
    case Value::Kind::object:
        break;
    }
    const bool isObject = value.kind == Value::Kind::object;
    const size_t count = isObject ? value.members.size() : value.items.size();
    out.append(isObject ? '{' : '[');
    // Empty containers close at once, with no line break even when the output is not compact.
    if (count == 0) {
        out.append(isObject ? '}' : ']');
        return;
    }
    // `indent` belongs to the line the container starts on. It is not written before the opening
    // bracket, only before the closing one, so the caller positions the first line.
    const QByteArray inner = indent + layout.indentUnit;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            out.append(compact ? QByteArrayLiteral(", ") : QByteArrayLiteral(","));
        if (!compact) {
            out.append(layout.lineBreak);
            out.append(inner);
        }
        const Value *child = nullptr;
        if (isObject) {
            jsontext::writeString(out, value.members[i].name, layout.escapes);
            out.append(layout.separator);
            child = &value.members[i].value;
        } else {
            child = &value.items[i];
        }
        render(out, *child, inner, layout, compact);
    }
    if (!compact) {
        out.append(layout.lineBreak);
        out.append(indent);
    }
    out.append(isObject ? '}' : ']');
}

// Follows the JSON grammar by moving one index forward; the text passes only if that index reaches
// the end.
bool isJSONNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    if (i < n && text[i] == u'-')
        ++i;
    if (i >= n)
        return false;
    // A leading zero stands alone: for "01" the index stays at 1, no later part matches, and the
    // final comparison with 2 fails.
    if (text[i] == u'0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < n && text[i] == u'.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

// Accepts only the spelling walk gives an index, so "0" and "10" pass while "01" gives -1. The
// limit of nine digits rules out overflow.
qsizetype arrayIndex(const QString &step)
{
    if (step.isEmpty() || step.size() > 9 || (step.size() > 1 && step[0] == u'0'))
        return -1;
    qsizetype index = 0;
    for (const QChar c : step) {
        if (c < u'0' || c > u'9')
            return -1;
        index = index * 10 + (c.unicode() - u'0');
    }
    return index;
}

// `pos` may be anywhere in the line: the search goes back to the line's start, then takes its
// leading blanks.
QByteArray lineIndent(QByteArrayView bytes, qsizetype pos)
{
    qsizetype start = pos;
    while (start > 0 && bytes[start - 1] != '\n')
        --start;
    qsizetype end = start;
    while (end < bytes.size() && isBlank(bytes[end]))
        ++end;
    return bytes.sliced(start, end - start).toByteArray();
}

// `pos` is the opening quote and the result lies just past the closing one. In `"a\"b"` from 0,
// the backslash at 2 skips the quote at 3, the one at 5 closes, and 6 is returned; an unclosed
// string gives -1.
qsizetype stringEnd(QByteArrayView bytes, qsizetype pos)
{
    for (qsizetype i = pos + 1; i < bytes.size(); ++i) {
        if (bytes[i] == '\\')
            ++i;
        else if (bytes[i] == '"')
            return i + 1;
    }
    return -1;
}

} // namespace varnolt::jsondoc
