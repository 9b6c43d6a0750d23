#pragma once

// Binary property lists assembled object by object, for shapes libplist would never write.

#include <QByteArray>
#include <QList>

namespace varnolt::test {

/// An ASCII-typed string object holding `bytes` as they are (fewer than 15).
inline QByteArray asciiObject(const QByteArray &bytes)
{
    return char(0x50 | bytes.size()) + bytes;
}

/// A UTF-16 string object of `units` big-endian units (fewer than 15).
inline QByteArray utf16Object(const QList<char16_t> &units)
{
    QByteArray out(1, char(0x60 | units.size()));
    for (char16_t u : units)
        out += char(u >> 8), out += char(u & 0xFF);
    return out;
}

/// A dictionary object of (key object, value object) references (fewer than 15 pairs).
inline QByteArray dictObject(const QList<std::pair<int, int>> &items)
{
    QByteArray out(1, char(0xD0 | items.size()));
    for (const auto &item : items)
        out += char(item.first);
    for (const auto &item : items)
        out += char(item.second);
    return out;
}

/// The file of `objects` (object 0 the root), with one-byte offsets and references.
inline QByteArray binaryPlist(const QList<QByteArray> &objects)
{
    QByteArray out = "bplist00";
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        offsets += char(out.size());
        out += object;
    }
    const auto tableAt = out.size();
    out += offsets;
    auto be64 = [](quint64 v) {
        QByteArray b(8, '\0');
        for (int k = 7; k >= 0; --k, v >>= 8)
            b[k] = char(v & 0xFF);
        return b;
    };
    out += QByteArray(6, '\0') + char(1) + char(1) + be64(quint64(objects.size())) + be64(0) + be64(quint64(tableAt));
    return out;
}

} // namespace varnolt::test
