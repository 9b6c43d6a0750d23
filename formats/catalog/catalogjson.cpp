/*
 * Writes a parsed JSON value back as text in Xcode's layout by recursing through arrays and
 * objects, appending to one buffer. Each level passes its deeper indentation down, while options,
 * and the key order that sorts object members, stay the same throughout.
 */
#include "formats/catalog/catalogjson.h"

#include "formats/catalog/catalogkeyorder.h"

#include <algorithm>

namespace varnolt::catalogjson {

void writeString(QByteArray &out, std::string_view text, const WriteOptions &options)
{
    jsontext::writeString(out, text, {options.escapeSlash});
}

void write(QByteArray &out, const Value &value, const QByteArray &indent,
           const WriteOptions &options, const CatalogKeyOrder &order)
{
    // The opening bracket follows whatever is already on the line, so `indent` is used only for
    // the closing one; with an indent of two spaces and the default unit, items get four.
    const QByteArray inner = indent + options.indentUnit;
    switch (value.kind) {
    case Value::Kind::null:
        out.append("null");
        return;
    case Value::Kind::boolean:
        out.append(value.boolean ? "true" : "false");
        return;
    case Value::Kind::number:
        // The number's own text is copied, so its digits and exponent survive without a conversion
        // to floating point.
        out.append(value.text.data(), qsizetype(value.text.size()));
        return;
    case Value::Kind::string:
        writeString(out, value.text, options);
        return;
    case Value::Kind::array:
        // Xcode writes an empty container with an empty line inside.
        out.append('[');
        out.append(options.lineBreak);
        // With no items the output is "[", two line breaks, the indent and "]".
        if (value.items.empty())
            out.append(options.lineBreak);
        for (size_t i = 0; i < value.items.size(); ++i) {
            out.append(inner);
            write(out, value.items[i], inner, options, order);
            if (i + 1 < value.items.size())
                out.append(',');
            out.append(options.lineBreak);
        }
        out.append(indent);
        out.append(']');
        return;
    case Value::Kind::object: {
        // Pointers are sorted, which leaves `value` untouched, and each name is converted once,
        // not at every comparison.
        std::vector<std::pair<QString, const Member *>> sorted;
        sorted.reserve(value.members.size());
        for (const Member &member : value.members)
            sorted.emplace_back(toQString(member.name), &member);
        // Stable, so members whose names compare equal keep their document order.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) {
            return order.lessThan(a.first, b.first);
        });
        out.append('{');
        out.append(options.lineBreak);
        if (sorted.empty())
            out.append(options.lineBreak);
        for (size_t i = 0; i < sorted.size(); ++i) {
            out.append(inner);
            writeString(out, sorted[i].second->name, options);
            out.append(" : ");
            write(out, sorted[i].second->value, inner, options, order);
            if (i + 1 < sorted.size())
                out.append(',');
            out.append(options.lineBreak);
        }
        out.append(indent);
        out.append('}');
        return;
    }
    }
}

} // namespace varnolt::catalogjson
