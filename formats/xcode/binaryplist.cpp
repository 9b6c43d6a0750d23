#include "formats/xcode/binaryplist.h"

#include <QChar>
#include <QList>
#include <QSet>
#include <QStringView>

#include <cstring>
#include <vector>

namespace varnolt::binaryplist {

namespace {

// What the strings of the file allow, read from the raw objects: libplist is asked for nothing
// before this passed.
struct RawCheck {
    QString unreadable; ///< why the file cannot be read at all
    QString unwritable; ///< why it can be read but not written back unchanged
};

RawCheck checkRaw(QByteArrayView bytes)
{
    RawCheck out;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const quint64 n = quint64(bytes.size());
    auto damaged = [&out] {
        out.unreadable = QStringLiteral("the binary property list is damaged");
        return out;
    };
    auto bigEndian = [p](quint64 at, int size) {
        quint64 v = 0;
        for (int k = 0; k < size; ++k)
            v = v << 8 | p[at + k];
        return v;
    };
    constexpr quint64 headerSize = 8, trailerSize = 32;
    if (n < headerSize + trailerSize)
        return damaged();
    const quint64 trailer = n - trailerSize;
    const int offsetSize = p[trailer + 6];
    const int refSize = p[trailer + 7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || table < headerSize || table > trailer
        || count > (trailer - table) / quint64(offsetSize))
        return damaged();
    // The length of the object at `at` and where its content starts.
    auto lengthOf = [&](quint64 at, quint64 &length, quint64 &content) {
        length = p[at] & 0x0F;
        content = at + 1;
        if (length != 0x0F)
            return true;
        if (content >= trailer || (p[content] & 0xF0) != 0x10 || (p[content] & 0x0F) > 3)
            return false;
        const int size = 1 << (p[content] & 0x0F);
        if (content + 1 + quint64(size) > trailer)
            return false;
        length = bigEndian(content + 1, size);
        content += 1 + quint64(size);
        return true;
    };
    enum Flag : uchar { nul = 1, nonAscii = 2, halfPair = 4, key = 8 };
    std::vector<uchar> flags(count, 0);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 at = bigEndian(table + i * quint64(offsetSize), offsetSize);
        if (at < headerSize || at >= table)
            return damaged();
        quint64 length = 0, content = 0;
        const int type = p[at] >> 4;
        if (type != 0x5 && type != 0x6 && type != 0xD)
            continue;
        if (!lengthOf(at, length, content))
            return damaged();
        const quint64 available = table - content;
        if (type == 0x5) {
            if (length > available)
                return damaged();
            for (quint64 k = 0; k < length; ++k) {
                if (p[content + k] == 0)
                    flags[i] |= nul;
                else if (p[content + k] >= 0x80)
                    flags[i] |= nonAscii;
            }
        } else if (type == 0x6) {
            if (length > available / 2)
                return damaged();
            for (quint64 k = 0; k < length; ++k) {
                const char16_t u = char16_t(bigEndian(content + 2 * k, 2));
                if (u == 0)
                    flags[i] |= nul;
                if (QChar::isHighSurrogate(u)) {
                    const bool paired = k + 1 < length && QChar::isLowSurrogate(char16_t(bigEndian(content + 2 * k + 2, 2)));
                    if (!paired)
                        flags[i] |= halfPair;
                    else
                        ++k;
                } else if (QChar::isLowSurrogate(u)) {
                    flags[i] |= halfPair;
                }
            }
        } else {
            if (length > available / quint64(refSize))
                return damaged();
            for (quint64 k = 0; k < length; ++k) {
                const quint64 ref = bigEndian(content + k * quint64(refSize), refSize);
                if (ref >= count)
                    return damaged();
                flags[ref] |= key;
            }
        }
    }
    uchar all = 0;
    for (const uchar f : flags) {
        if ((f & key) && (f & nul)) {
            out.unreadable = QStringLiteral("a key of the binary property list holds a NUL character");
            return out;
        }
        all |= f;
    }
    if (all & nul)
        out.unwritable = QStringLiteral("a text holds a NUL character");
    else if (all & nonAscii)
        out.unwritable = QStringLiteral("a text stored as ASCII holds other bytes");
    else if (all & halfPair)
        out.unwritable = QStringLiteral("a text holds half a surrogate pair");
    return out;
}

// Deeper nesting than this is no file of ours; it is not written back.
constexpr int maxDepth = 512;

// Whether two nodes hold the same value, deeply; strings and data byte for byte.
bool same(plist_t a, plist_t b, int depth)
{
    if (depth > maxDepth)
        return false;
    const plist_type type = plist_get_node_type(a);
    if (type != plist_get_node_type(b))
        return false;
    switch (type) {
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t na = 0, nb = 0;
        const char *pa = plist_get_string_ptr(a, &na);
        const char *pb = plist_get_string_ptr(b, &nb);
        return na == nb && (na == 0 || (pa && pb && std::memcmp(pa, pb, size_t(na)) == 0));
    }
    case PLIST_DATA: {
        uint64_t na = 0, nb = 0;
        const char *pa = plist_get_data_ptr(a, &na);
        const char *pb = plist_get_data_ptr(b, &nb);
        return na == nb && (na == 0 || (pa && pb && std::memcmp(pa, pb, size_t(na)) == 0));
    }
    case PLIST_BOOLEAN: {
        uint8_t va = 0, vb = 0;
        plist_get_bool_val(a, &va);
        plist_get_bool_val(b, &vb);
        return va == vb;
    }
    case PLIST_UINT: {
        uint64_t va = 0, vb = 0;
        plist_get_uint_val(a, &va);
        plist_get_uint_val(b, &vb);
        return va == vb;
    }
    case PLIST_UID: {
        uint64_t va = 0, vb = 0;
        plist_get_uid_val(a, &va);
        plist_get_uid_val(b, &vb);
        return va == vb;
    }
    case PLIST_REAL: {
        double va = 0, vb = 0;
        plist_get_real_val(a, &va);
        plist_get_real_val(b, &vb);
        return std::memcmp(&va, &vb, sizeof va) == 0;
    }
    case PLIST_DATE: {
        int32_t sa = 0, ua = 0, sb = 0, ub = 0;
        plist_get_date_val(a, &sa, &ua);
        plist_get_date_val(b, &sb, &ub);
        return sa == sb && ua == ub;
    }
    case PLIST_ARRAY: {
        const uint32_t n = plist_array_get_size(a);
        if (n != plist_array_get_size(b))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            if (!same(plist_array_get_item(a, i), plist_array_get_item(b, i), depth + 1))
                return false;
        }
        return true;
    }
    case PLIST_DICT: {
        if (plist_dict_get_size(a) != plist_dict_get_size(b))
            return false;
        QList<std::pair<QString, plist_t>> items;
        forEachItem(a, [&](const QString &key, plist_t value) { items.append({key, value}); });
        qsizetype k = 0;
        bool equal = true;
        forEachItem(b, [&](const QString &key, plist_t value) {
            equal = equal && k < items.size() && items[k].first == key && same(items[k].second, value, depth + 1);
            ++k;
        });
        return equal && k == items.size();
    }
    default:
        return true;
    }
}

} // namespace

bool isBinary(QByteArrayView bytes)
{
    return bytes.startsWith("bplist");
}

QString lossRefusal(const QString &reason)
{
    return QStringLiteral("The file cannot be saved without changing text you did not edit: %1.").arg(reason);
}

QString repeatedKeyRefusal(const QString &key)
{
    return QStringLiteral("The file holds the key \"%1\" more than once; it cannot be saved until that is fixed "
                          "in the file.")
        .arg(key);
}

QString Parsed::writeRefusal() const
{
    if (repeatedKey)
        return repeatedKeyRefusal(*repeatedKey);
    if (!lossy.isEmpty())
        return lossRefusal(lossy);
    return {};
}

std::expected<Parsed, QString> parse(QByteArrayView bytes)
{
    if (!isBinary(bytes))
        return std::unexpected(QStringLiteral("not a binary property list"));
    const RawCheck check = checkRaw(bytes);
    if (!check.unreadable.isEmpty())
        return std::unexpected(check.unreadable);
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    Parsed out;
    out.root.reset(root);
    if (!root)
        return std::unexpected(QStringLiteral("the binary property list cannot be read"));
    if (plist_get_node_type(root) != PLIST_DICT)
        return std::unexpected(QStringLiteral("the property list is not a dictionary"));
    out.lossy = check.unwritable;
    out.repeatedKey = repeatedKey(root);
    return out;
}

std::optional<QString> repeatedKey(plist_t dict)
{
    QSet<QString> seen;
    std::optional<QString> out;
    forEachItem(dict, [&](const QString &key, plist_t) {
        if (out)
            return;
        const qsizetype before = seen.size();
        seen.insert(key);
        if (seen.size() == before)
            out = key;
    });
    return out;
}

QString stringOf(plist_t node)
{
    uint64_t length = 0;
    const char *p = plist_get_string_ptr(node, &length);
    return p ? QString::fromUtf8(p, qsizetype(length)) : QString();
}

std::expected<QByteArray, QString> encode(plist_t root)
{
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    if (!bin)
        return std::unexpected(QStringLiteral("the property list cannot be encoded"));
    QByteArray bytes(bin, qsizetype(length));
    plist_to_bin_free(bin);
    // What libplist wrote must read back as what it was given, or the write would change text.
    auto reread = parse(bytes);
    if (!reread || !same(root, reread->root.get(), 0))
        return std::unexpected(lossRefusal(QStringLiteral("the property list would not read back as it was")));
    return bytes;
}

} // namespace varnolt::binaryplist
