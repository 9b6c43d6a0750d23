#include "formats/xcode/binaryplist.h"

#include "formats/xml/xmlspans.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringView>

#include <cstring>
#include <utility>
#include <vector>

namespace varnolt::binaryplist {

namespace {

// What the strings of the file allow, read from the raw objects: libplist is asked for nothing
// before this passed.
struct RawCheck {
    QString unreadable; ///< why the file cannot be read at all
    QString unwritable; ///< why it can be read but not written back unchanged
};

// The frame of a binary property list: its trailer and offset table, checked to lie within
// the bytes.
struct Raw {
    const uchar *p = nullptr;
    quint64 trailer = 0;
    int offsetSize = 0;
    int refSize = 0;
    quint64 count = 0;
    quint64 top = 0;
    quint64 table = 0;

    static constexpr quint64 headerSize = 8;

    static std::optional<Raw> open(QByteArrayView bytes)
    {
        Raw raw;
        raw.p = reinterpret_cast<const uchar *>(bytes.data());
        const quint64 n = quint64(bytes.size());
        constexpr quint64 trailerSize = 32;
        if (n < headerSize + trailerSize)
            return std::nullopt;
        raw.trailer = n - trailerSize;
        raw.offsetSize = raw.p[raw.trailer + 6];
        raw.refSize = raw.p[raw.trailer + 7];
        raw.count = raw.bigEndian(raw.trailer + 8, 8);
        raw.top = raw.bigEndian(raw.trailer + 16, 8);
        raw.table = raw.bigEndian(raw.trailer + 24, 8);
        if (raw.offsetSize < 1 || raw.offsetSize > 8 || raw.refSize < 1 || raw.refSize > 8 || raw.table < headerSize
            || raw.table > raw.trailer || raw.count > (raw.trailer - raw.table) / quint64(raw.offsetSize))
            return std::nullopt;
        return raw;
    }

    quint64 bigEndian(quint64 at, int size) const
    {
        quint64 v = 0;
        for (int k = 0; k < size; ++k)
            v = v << 8 | p[at + k];
        return v;
    }

    /// Where object `i` starts; 0 when that lies outside the objects.
    quint64 offsetOf(quint64 i) const
    {
        const quint64 at = bigEndian(table + i * quint64(offsetSize), offsetSize);
        return at < headerSize || at >= table ? 0 : at;
    }

    /// The length of the object at `at` and where its content starts.
    bool lengthOf(quint64 at, quint64 &length, quint64 &content) const
    {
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
    }
};

RawCheck checkRaw(QByteArrayView bytes)
{
    RawCheck out;
    auto damaged = [&out] {
        out.unreadable = QStringLiteral("the binary property list is damaged");
        return out;
    };
    const auto opened = Raw::open(bytes);
    if (!opened)
        return damaged();
    const Raw &raw = *opened;
    const uchar *p = raw.p;
    const quint64 count = raw.count, table = raw.table;
    const int refSize = raw.refSize;
    auto bigEndian = [&raw](quint64 at, int size) { return raw.bigEndian(at, size); };
    enum Flag : uchar { nul = 1, nonAscii = 2, halfPair = 4, key = 8 };
    std::vector<uchar> flags(count, 0);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 at = raw.offsetOf(i);
        if (at == 0)
            return damaged();
        quint64 length = 0, content = 0;
        const int type = p[at] >> 4;
        if (type != 0x5 && type != 0x6 && type != 0xD)
            continue;
        // A long length can carry the content past the objects.
        if (!raw.lengthOf(at, length, content) || content > table)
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

// Objects as stored, each given a number that two objects (of one file or two) share exactly
// when their stored forms are alike: marker, width and payload bytes, and the numbers of the
// objects they hold; only the width of a length and the reference numbers may differ. Shared
// objects are numbered once, so a file of many references to few objects stays cheap.
class StoredForms {
public:
    /// The number of object `ref` of `raw`, or -1 when its form cannot be told (damaged, a
    /// kind this reader does not know, a cycle, too deep).
    int of(const Raw &raw, std::vector<int> &memo, quint64 ref, int depth)
    {
        if (ref >= raw.count || depth > maxDepth)
            return -1;
        if (memo[ref] != unknown)
            return memo[ref] == visiting ? -1 : memo[ref];
        memo[ref] = visiting;
        const int id = compute(raw, memo, ref, depth);
        memo[ref] = id;
        return id;
    }

    static constexpr int unknown = -2;
    static constexpr int visiting = -3;

private:
    QHash<QByteArray, int> m_ids;

    int compute(const Raw &raw, std::vector<int> &memo, quint64 ref, int depth)
    {
        const quint64 at = raw.offsetOf(ref);
        if (at == 0)
            return -1;
        const uchar marker = raw.p[at];
        const int type = marker >> 4;
        QByteArray form(1, char(marker));
        auto payload = [&](quint64 from, quint64 size) {
            if (from > raw.trailer || size > raw.trailer - from)
                return false;
            form.append(reinterpret_cast<const char *>(raw.p + from), qsizetype(size));
            return true;
        };
        auto number = [&form](quint64 v) { form.append(reinterpret_cast<const char *>(&v), sizeof v); };
        quint64 length = 0, content = 0;
        switch (type) {
        case 0x0: // null, false, true, fill
            break;
        case 0x1: // integer and real: the width is part of the marker
        case 0x2:
            if ((marker & 0x0F) > 4 || !payload(at + 1, quint64(1) << (marker & 0x0F)))
                return -1;
            break;
        case 0x3:
            if (marker != 0x33 || !payload(at + 1, 8))
                return -1;
            break;
        case 0x8: // uid
            if (!payload(at + 1, quint64(marker & 0x0F) + 1))
                return -1;
            break;
        case 0x4:
        case 0x5:
        case 0x6: {
            form = QByteArray(1, char(type << 4));
            if (!raw.lengthOf(at, length, content) || (type == 0x6 && length > raw.trailer))
                return -1;
            number(length);
            if (!payload(content, type == 0x6 ? 2 * length : length))
                return -1;
            break;
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            form = QByteArray(1, char(type << 4));
            if (!raw.lengthOf(at, length, content))
                return -1;
            const quint64 refs = type == 0xD ? 2 * length : length;
            if (length > raw.trailer || content > raw.trailer || refs > (raw.trailer - content) / quint64(raw.refSize))
                return -1;
            number(length);
            for (quint64 k = 0; k < refs; ++k) {
                const int child = of(raw, memo, raw.bigEndian(content + k * quint64(raw.refSize), raw.refSize),
                                     depth + 1);
                if (child < 0)
                    return -1;
                number(quint64(child));
            }
            break;
        }
        default:
            return -1;
        }
        const auto found = m_ids.constFind(form);
        if (found != m_ids.cend())
            return *found;
        const int id = int(m_ids.size());
        m_ids.insert(form, id);
        return id;
    }
};

// A top-level item of a file as stored: its key's text and the forms of key and value.
struct StoredItem {
    QString key;
    int keyForm = -1;
    int valueForm = -1;
};

// The top-level items of a binary property list whose root is a dictionary; none when the file
// cannot be followed.
std::optional<QList<StoredItem>> storedItems(QByteArrayView bytes, StoredForms &forms)
{
    const auto raw = Raw::open(bytes);
    if (!raw || raw->top >= raw->count)
        return std::nullopt;
    const quint64 at = raw->offsetOf(raw->top);
    quint64 length = 0, content = 0;
    if (at == 0 || raw->p[at] >> 4 != 0xD || !raw->lengthOf(at, length, content)
        || length > (raw->trailer - content) / quint64(2 * raw->refSize))
        return std::nullopt;
    std::vector<int> memo(raw->count, StoredForms::unknown);
    QList<StoredItem> out;
    for (quint64 k = 0; k < length; ++k) {
        StoredItem item;
        const quint64 keyRef = raw->bigEndian(content + k * quint64(raw->refSize), raw->refSize);
        const quint64 valueRef = raw->bigEndian(content + (length + k) * quint64(raw->refSize), raw->refSize);
        item.keyForm = forms.of(*raw, memo, keyRef, 0);
        item.valueForm = forms.of(*raw, memo, valueRef, 0);
        if (item.keyForm < 0 || item.valueForm < 0)
            return std::nullopt;
        // The key's text (the forms above vouched for its bounds).
        const quint64 keyAt = raw->offsetOf(keyRef);
        quint64 keyLength = 0, keyContent = 0;
        raw->lengthOf(keyAt, keyLength, keyContent);
        const auto *text = reinterpret_cast<const char *>(raw->p + keyContent);
        if (raw->p[keyAt] >> 4 == 0x5) {
            item.key = QString::fromLatin1(text, qsizetype(keyLength));
        } else if (raw->p[keyAt] >> 4 == 0x6) {
            item.key.resize(qsizetype(keyLength));
            for (quint64 u = 0; u < keyLength; ++u)
                item.key[qsizetype(u)] = QChar(char16_t(raw->bigEndian(keyContent + 2 * u, 2)));
        } else {
            return std::nullopt;
        }
        out.append(std::move(item));
    }
    return out;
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

QString textOf(const char *utf8, qsizetype size)
{
    return xmlspans::utf8Text(QByteArrayView(utf8, size));
}

QString stringOf(plist_t node)
{
    uint64_t length = 0;
    const char *p = plist_get_string_ptr(node, &length);
    return p ? textOf(p, qsizetype(length)) : QString();
}

bool equal(plist_t a, plist_t b)
{
    return same(a, b, 0);
}

namespace {

// `root` with the keys `putBack` back at their places in `readKeys` (the order they were read
// in): each right after the nearest key read before it that stays, else right before the
// nearest one read after it; in read order among themselves.
Plist placedAsRead(plist_t root, const QStringList &readKeys, const QSet<QString> &putBack)
{
    QHash<QString, QStringList> before, after;
    QStringList pending;
    QString last;
    QSet<QString> present;
    forEachItem(root, [&](const QString &key, plist_t) { present.insert(key); });
    for (const QString &key : readKeys) {
        if (putBack.contains(key)) {
            (last.isNull() ? pending : after[last]).append(key);
        } else if (present.contains(key)) {
            if (!pending.isEmpty())
                before.insert(key, std::exchange(pending, {}));
            last = key;
        }
    }
    Plist out(plist_new_dict());
    auto add = [&](const QString &key) {
        const QByteArray name = key.toUtf8();
        plist_dict_set_item(out.get(), name.constData(), plist_copy(plist_dict_get_item(root, name.constData())));
    };
    forEachItem(root, [&](const QString &key, plist_t) {
        if (putBack.contains(key))
            return;
        for (const QString &k : before.value(key))
            add(k);
        add(key);
        for (const QString &k : after.value(key))
            add(k);
    });
    for (const QString &k : std::as_const(pending))
        add(k);
    return out;
}

} // namespace

std::expected<QByteArray, QString> encode(plist_t root, QByteArrayView original, const QSet<QString> &touched,
                                          QByteArrayView asReadBytes)
{
    auto unchanged = [] {
        return std::unexpected(lossRefusal(QStringLiteral("the property list would not read back as it was")));
    };
    StoredForms forms;
    const auto before = storedItems(original, forms);
    if (!before)
        return unchanged();
    // What the rows were first read from, when it can be written itself.
    std::optional<Parsed> asRead;
    if (isBinary(asReadBytes)) {
        if (auto read = parse(asReadBytes); read && read->writeRefusal().isEmpty())
            asRead = std::move(*read);
    }
    std::optional<QList<StoredItem>> readItems;
    Plist placed;
    if (asRead) {
        readItems = storedItems(asReadBytes, forms);
        QSet<QString> had, putBack;
        for (const auto &item : *before)
            had.insert(item.key);
        QStringList readKeys;
        forEachItem(asRead->root.get(), [&](const QString &key, plist_t) {
            readKeys.append(key);
            if (!had.contains(key) && plist_dict_get_item(root, key.toUtf8().constData()))
                putBack.insert(key);
        });
        if (!putBack.isEmpty()) {
            placed = placedAsRead(root, readKeys, putBack);
            root = placed.get();
        }
        // Everything back: the file as read, whatever form the encoder would give it.
        if (same(root, asRead->root.get(), 0))
            return QByteArray(asReadBytes.data(), asReadBytes.size());
    }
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
        return unchanged();
    // libplist gives back values, not their stored forms: an item nobody edited must also keep
    // its kind, width and encoding (a 4-byte real, a UTF-16 text of plain letters, a wide
    // integer), its place among the others, and every byte of what it holds.
    const auto after = storedItems(bytes, forms);
    if (!after)
        return unchanged();
    auto untouched = [&touched](const QList<StoredItem> &items) {
        QList<StoredItem> out;
        for (const auto &item : items) {
            if (!touched.contains(item.key))
                out.append(item);
        }
        return out;
    };
    auto lost = [](const QString &key) {
        return std::unexpected(lossRefusal(QStringLiteral("the entry \"%1\" would not be stored as it was").arg(key)));
    };
    const QList<StoredItem> kept = untouched(*before), written = untouched(*after);
    for (qsizetype k = 0; k < kept.size(); ++k) {
        if (k >= written.size() || written[k].key != kept[k].key || written[k].keyForm != kept[k].keyForm
            || written[k].valueForm != kept[k].valueForm)
            return lost(kept[k].key);
    }
    if (written.size() != kept.size())
        return unchanged();
    // An item taken back to what was read is held to its form as read, as an untouched one.
    if (readItems) {
        QHash<QString, const StoredItem *> read;
        for (const auto &item : *readItems)
            read.insert(item.key, &item);
        for (const auto &item : *after) {
            const StoredItem *was = read.value(item.key);
            if (!was || !touched.contains(item.key))
                continue;
            const QByteArray name = item.key.toUtf8();
            if (!same(plist_dict_get_item(root, name.constData()), plist_dict_get_item(asRead->root.get(), name.constData()), 0))
                continue;
            if (item.keyForm != was->keyForm || item.valueForm != was->valueForm)
                return lost(item.key);
        }
    }
    return bytes;
}

} // namespace varnolt::binaryplist
