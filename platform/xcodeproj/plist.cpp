#include "platform/xcodeproj/plist.h"

#include "platform/xcodeproj/plistparser.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace varnolt::xcodeproj {

namespace {

const PlistDictionary &emptyDictionary()
{
    static const PlistDictionary empty;
    return empty;
}

// Xcode's order of keys: "isa" first, then by name.
bool keyLess(const QString &a, const QString &b)
{
    if (a == b)
        return false;
    if (a == u"isa"_s)
        return true;
    if (b == u"isa"_s)
        return false;
    return a < b;
}

} // namespace

// ---- PlistValue ----

PlistValue::PlistValue() = default;

PlistValue::PlistValue(QString text, QString annotation)
    : m_text(std::move(text)), m_annotation(std::move(annotation))
{
}

PlistValue::PlistValue(PlistArray array)
    : m_payload(std::make_shared<const Payload>(Payload{Type::array, {}, std::move(array), {}}))
{
}

PlistValue::PlistValue(PlistDictionary dictionary)
    : m_payload(std::make_shared<const Payload>(Payload{Type::dictionary, {}, {}, std::move(dictionary)}))
{
}

PlistValue PlistValue::fromData(QByteArray data)
{
    PlistValue value;
    value.m_payload = std::make_shared<const Payload>(Payload{Type::data, std::move(data), {}, {}});
    return value;
}

const QByteArray &PlistValue::toData() const
{
    static const QByteArray empty;
    return isData() ? m_payload->data : empty;
}

const PlistArray &PlistValue::toArray() const
{
    static const PlistArray empty;
    return isArray() ? m_payload->array : empty;
}

PlistValue PlistValue::fromStringList(const QStringList &texts)
{
    PlistArray items;
    items.reserve(texts.size());
    for (const QString &text : texts)
        items.append(PlistValue(text));
    return PlistValue(std::move(items));
}

const PlistDictionary &PlistValue::toDictionary() const
{
    return isDictionary() ? m_payload->dictionary : emptyDictionary();
}

QStringList PlistValue::toStringList() const
{
    QStringList result;
    for (const PlistValue &item : toArray()) {
        if (item.isString())
            result.append(item.m_text);
    }
    return result;
}

bool PlistValue::operator==(const PlistValue &other) const
{
    if (type() != other.type())
        return false;
    switch (type()) {
    case Type::string:
        return m_text == other.m_text;
    case Type::data:
        return toData() == other.toData();
    case Type::array:
        return toArray() == other.toArray();
    case Type::dictionary:
        return toDictionary() == other.toDictionary();
    }
    return false;
}

// ---- PlistDictionary ----

QStringList PlistDictionary::keys() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        result.append(entry.key);
    return result;
}

bool PlistDictionary::contains(const QString &key) const
{
    return find(key) != nullptr;
}

const PlistValue *PlistDictionary::find(const QString &key) const
{
    for (const Entry &entry : m_entries) {
        if (entry.key == key)
            return &entry.value;
    }
    return nullptr;
}

std::optional<PlistValue> PlistDictionary::value(const QString &key) const
{
    if (const PlistValue *found = find(key))
        return *found;
    return std::nullopt;
}

std::optional<QString> PlistDictionary::string(const QString &key) const
{
    const PlistValue *found = find(key);
    if (found && found->isString())
        return found->toString();
    return std::nullopt;
}

void PlistDictionary::insert(const QString &key, const PlistValue &value)
{
    for (Entry &entry : m_entries) {
        if (entry.key == key) {
            entry.value = value;
            return;
        }
    }
    const bool sorted = std::is_sorted(m_entries.cbegin(), m_entries.cend(),
                                       [](const Entry &a, const Entry &b) { return keyLess(a.key, b.key); });
    auto position = m_entries.end();
    if (sorted) {
        position = std::upper_bound(m_entries.begin(), m_entries.end(), key,
                                    [](const QString &k, const Entry &entry) { return keyLess(k, entry.key); });
    }
    m_entries.insert(position, Entry{key, value, {}});
}

void PlistDictionary::append(const QString &key, const PlistValue &value, const QString &keyAnnotation)
{
    m_entries.append(Entry{key, value, keyAnnotation});
}

bool PlistDictionary::remove(const QString &key)
{
    return m_entries.removeIf([&key](const Entry &entry) { return entry.key == key; }) > 0;
}

bool PlistDictionary::operator==(const PlistDictionary &other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key != other.m_entries[i].key || !(m_entries[i].value == other.m_entries[i].value))
            return false;
    }
    return true;
}

QString PlistParseError::message() const
{
    return u"line %1, column %2: %3"_s.arg(line).arg(column).arg(description);
}

// ---- quoting ----

namespace {

// True when the surrogate at `i` is one half of a well-formed pair.
bool pairedSurrogate(const QString &text, qsizetype i)
{
    if (text.at(i).isHighSurrogate())
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    return i > 0 && text.at(i - 1).isHighSurrogate();
}

bool isBareCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$'
           || c == u'/' || c == u':' || c == u'.';
}

} // namespace

QString quotedString(const QString &text)
{
    // "//" would start a comment when read back bare.
    bool bare = !text.isEmpty() && !text.contains(u"//"_s);
    for (qsizetype i = 0; bare && i < text.size(); ++i)
        bare = isBareCharacter(text.at(i).unicode());
    if (bare)
        return text;

    QString result;
    result.reserve(text.size() + 2);
    result.append(u'"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            result.append(u"\\\""_s);
            break;
        case u'\\':
            result.append(u"\\\\"_s);
            break;
        case u'\n':
            result.append(u"\\n"_s);
            break;
        case u'\t':
            result.append(u"\\t"_s);
            break;
        case u'\r':
            result.append(u"\\r"_s);
            break;
        default:
            if (c < 0x20)
                result.append(u"\\U%1"_s.arg(int(c), 4, 16, QChar(u'0')));
            else if (ch.isSurrogate() && !pairedSurrogate(text, i))
                // UTF-8 has no form for half a pair: keep the escape it was read from.
                result.append(u"\\U"_s + QString::number(c, 16).toUpper());
            else
                result.append(ch);
        }
    }
    result.append(u'"');
    return result;
}

// ---- parser ----

namespace detail {

// Gives the parser the containers it fills without copying their items.
struct PlistBuilder {
    static PlistDictionary dictionary(QList<PlistDictionary::Entry> entries)
    {
        PlistDictionary dictionary;
        dictionary.m_entries = std::move(entries);
        return dictionary;
    }
    // The texts of a new string value, for the parser to read into in place.
    static QString &text(PlistValue &value) { return value.m_text; }
    static QString &annotation(PlistValue &value) { return value.m_annotation; }
};

namespace {

constexpr std::array<bool, 256> kBareBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
                   || c == '/' || c == ':' || c == '.' || c == '-' || c == '+';
    }
    return table;
}();

constexpr std::array<bool, 256> kSpaceBytes = [] {
    std::array<bool, 256> table{};
    for (const char c : {' ', '\t', '\n', '\r', '\f', '\v'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// White space and '/', which may start a comment.
constexpr std::array<bool, 256> kGapBytes = [] {
    std::array<bool, 256> table = kSpaceBytes;
    table['/'] = true;
    return table;
}();

bool isBareByte(char c)
{
    return kBareBytes[static_cast<unsigned char>(c)];
}

// The end of the bare-word bytes other than '/' that start at `from`: where a byte that is
// not one stands, or a '/', or `size`.
qsizetype bareRunEnd(const char *bytes, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#ifdef __SSE2__
    // Sixteen bytes at a time. Bytes from 0x80 compare as negative and so fall in no range.
    const auto within = [](__m128i x, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(char(high + 1))));
    };
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        // Setting 0x20 folds the capitals onto the small letters, and nothing else onto them.
        __m128i bare = within(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'z');
        bare = _mm_or_si128(bare, within(x, '0', ':')); // digits and ':'
        bare = _mm_or_si128(bare, within(x, '-', '.'));
        bare = _mm_or_si128(bare, _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
        bare = _mm_or_si128(bare, _mm_cmpeq_epi8(x, _mm_set1_epi8('$')));
        bare = _mm_or_si128(bare, _mm_cmpeq_epi8(x, _mm_set1_epi8('+')));
        const unsigned stops = unsigned(_mm_movemask_epi8(bare)) ^ 0xffffu;
        if (stops != 0)
            return i + qsizetype(__builtin_ctz(stops));
    }
#endif
    while (i < size && isBareByte(bytes[i]) && bytes[i] != '/')
        ++i;
    return i;
}

// The first `c` at or after `from` and before `size`, or -1. Inline, for the short distances
// of a comment's end, where a call to memchr costs more than the search.
qsizetype findByte(const char *bytes, qsizetype from, qsizetype size, char c)
{
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, wanted)));
        if (found != 0)
            return i + qsizetype(__builtin_ctz(found));
    }
#endif
    for (; i < size; ++i) {
        if (bytes[i] == c)
            return i;
    }
    return -1;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

__extension__ using Wide = unsigned __int128;

quint64 fold(quint64 a, quint64 b)
{
    const Wide product = static_cast<Wide>(a) * b;
    return quint64(product) ^ quint64(product >> 64);
}

quint64 load64(const char *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return word;
}

quint64 load32(const char *p)
{
    quint32 word;
    std::memcpy(&word, p, 4);
    return word;
}

constexpr quint64 kHighBits = 0x8080808080808080ull;

// A seeded hash for the short texts of a property list, inlined where Qt's is a call away.
// Every byte passes through one of the loaded words, so `high` also learns, for free,
// whether any byte is outside ASCII.
quint64 hashBytes(QByteArrayView bytes, quint64 seed, quint64 &high)
{
    const char *p = bytes.data();
    const std::size_t n = std::size_t(bytes.size());
    constexpr quint64 k1 = 0xa0761d6478bd642full;
    constexpr quint64 k2 = 0xe7037ed1a0b428dbull;
    quint64 h = seed ^ (n * k1);
    quint64 seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const quint64 word = load64(p + i);
        seen |= word;
        h = fold(word ^ k1, h ^ k2);
    }
    if (i < n) {
        quint64 tail;
        if (n >= 8)
            tail = load64(p + n - 8); // overlaps what was hashed: still a function of the bytes
        else if (n >= 4)
            tail = (load32(p) << 32) | load32(p + n - 4);
        else
            tail = (quint64(quint8(p[0])) << 16) | (quint64(quint8(p[n / 2])) << 8) | quint8(p[n - 1]);
        seen |= tail;
        h = fold(tail ^ k2, h ^ k1);
    }
    high = seen & kHighBits;
    return fold(h, k2 ^ n);
}

// True when no byte of `bytes` is outside ASCII.
bool isAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    quint64 seen = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8)
        seen |= load64(p + i);
    for (; i < n; ++i)
        seen |= quint8(p[i]);
    return (seen & kHighBits) == 0;
}

// ASCII decodes as Latin-1 does, and Qt widens Latin-1 without the checks UTF-8 needs.
QString decode(QByteArrayView bytes, bool ascii)
{
    return ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

// The UTF-16 text `chars` holds the ASCII `bytes` (both `n` long).
bool sameAscii(const QChar *chars, const char *bytes, qsizetype n)
{
#ifdef __SSE2__
    if (n >= 8) {
        const __m128i zero = _mm_setzero_si128();
        auto same8 = [&](qsizetype at) {
            const __m128i wide =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes + at)), zero);
            const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi16(wide, have)) == 0xffff;
        };
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            if (!same8(i))
                return false;
        }
        // The last characters again, overlapping what was compared.
        return i == n || same8(n - 8);
    }
#endif
    for (qsizetype i = 0; i < n; ++i) {
        if (chars[i].unicode() != char16_t(quint8(bytes[i])))
            return false;
    }
    return true;
}

// The texts of one parse by their bytes. A project file names the same keys, kinds and paths
// thousands of times; each distinct text is decoded and allocated once and shared after.
// Only bytes that decode the same wherever they stand come here (no escapes).
class TextTable {
public:
    explicit TextTable(qsizetype textSize)
    {
        // A project file holds a distinct text (other than an id) in about every 256 of its
        // bytes; room for them below the load at which the table grows.
        std::size_t count = 1024;
        while (count * 5 < std::size_t(textSize / 256) * 8)
            count *= 2;
        m_slots.resize(count);
    }

    QString text(QByteArrayView bytes)
    {
        // An object id (24 characters) comes back two or three times, far apart: in a large
        // file each return would cost two cache misses (its slot, its characters), more than
        // a copy of its own.
        if (bytes.size() == kIdLength)
            return decode(bytes, isAscii(bytes));
        if (m_used * 8 >= m_slots.size() * 5)
            grow();
        quint64 high = 0;
        const quint64 hash = hashBytes(bytes, m_seed, high);
        const bool ascii = high == 0;
        // The slot comes from the low bits of the tag, so that growing needs no hashing again.
        const quint32 tag = quint32(hash);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.size < 0) {
                slot.tag = tag;
                slot.size = qint32(bytes.size());
                slot.text = decode(bytes, ascii);
                ++m_used;
                return slot.text;
            }
            // The text itself is compared: it lies beside the count that sharing it touches anyway.
            if (slot.tag == tag && slot.size == bytes.size() && sameText(slot.text, bytes, ascii))
                return slot.text;
        }
    }

private:
    static constexpr qsizetype kIdLength = 24;

    struct Slot {
        quint32 tag = 0;  ///< low half of the hash
        qint32 size = -1; ///< of the UTF-8 bytes; -1 for a free slot
        QString text;
    };

    static bool sameText(const QString &text, QByteArrayView bytes, bool ascii)
    {
        if (ascii)
            return text.size() == bytes.size() && sameAscii(text.constData(), bytes.data(), bytes.size());
        return QtPrivate::equalStrings(QStringView(text), QUtf8StringView(bytes));
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (Slot &slot : old) {
            if (slot.size < 0)
                continue;
            std::size_t i = slot.tag & mask;
            while (m_slots[i].size >= 0)
                i = (i + 1) & mask;
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    // Seeded per process, so that a hostile file cannot be made of colliding texts.
    quint64 m_seed = QHashSeed::globalSeed();
};

class Parser {
public:
    Parser(QByteArrayView text, int maxDepth, ObjectsLayout *layout)
        : m_text(text), m_maxDepth(maxDepth), m_layout(layout), m_texts(text.size())
    {
    }

    std::expected<PlistValue, PlistParseError> run()
    {
        if (!skipSpace())
            return std::unexpected(*m_error);
        if (m_pos >= m_text.size())
            return fail(m_pos, u"the text holds no property list"_s);
        PlistValue root;
        if (!parseValue(0, root, true))
            return std::unexpected(*m_error);
        if (!skipSpace())
            return std::unexpected(*m_error);
        if (m_pos < m_text.size())
            return fail(m_pos, u"unexpected text after the property list"_s);
        return root;
    }

private:
    std::unexpected<PlistParseError> fail(qsizetype offset, const QString &description)
    {
        setError(offset, description);
        return std::unexpected(*m_error);
    }

    void setError(qsizetype offset, const QString &description)
    {
        if (m_error)
            return;
        PlistParseError error;
        error.offset = offset;
        error.description = description;
        const QByteArrayView before = m_text.first(std::min(offset, m_text.size()));
        error.line = int(before.count('\n')) + 1;
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        error.column = int(offset - lineStart) + 1;
        m_error = error;
    }

    char at(qsizetype i) const { return i < m_text.size() ? m_text[i] : '\0'; }

    // The offset of the first "*/" from `from`, or -1.
    qsizetype commentEnd(qsizetype from) const
    {
        const char *const bytes = m_text.data();
        const qsizetype size = m_text.size();
        for (qsizetype star = findByte(bytes, from, size, '*'); star >= 0; star = findByte(bytes, star + 1, size, '*')) {
            if (star + 1 < m_text.size() && m_text[star + 1] == '/')
                return star;
        }
        return -1;
    }

    // Skips white space and comments; false (error set) on an unterminated comment.
    bool skipSpace()
    {
        // Most gaps between tokens are none or one space: settled here, inline.
        const char *const bytes = m_text.data();
        const qsizetype size = m_text.size();
        if (m_pos < size && !kGapBytes[static_cast<unsigned char>(bytes[m_pos])])
            return true;
        if (m_pos + 1 < size && bytes[m_pos] == ' ' && !kGapBytes[static_cast<unsigned char>(bytes[m_pos + 1])]) {
            ++m_pos;
            return true;
        }
        return skipLongerSpace();
    }

    bool skipLongerSpace()
    {
        const char *const bytes = m_text.data();
        const qsizetype size = m_text.size();
        while (m_pos < size) {
            qsizetype i = m_pos;
            while (i < size && kSpaceBytes[static_cast<unsigned char>(bytes[i])])
                ++i;
            m_pos = i;
            if (i >= size)
                break;
            const char c = bytes[i];
            if (c == '/' && at(m_pos + 1) == '*') {
                const qsizetype close = commentEnd(m_pos + 2);
                if (close < 0) {
                    setError(m_pos, u"unterminated comment"_s);
                    return false;
                }
                m_pos = close + 2;
            } else if (c == '/' && at(m_pos + 1) == '/') {
                const qsizetype newline = findByte(bytes, m_pos + 2, size, '\n');
                m_pos = newline < 0 ? m_text.size() : newline + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // A "/* ... */" that follows on the same line becomes the annotation of what precedes it.
    QString takeAnnotation()
    {
        qsizetype i = m_pos;
        while (i < m_text.size() && (m_text[i] == ' ' || m_text[i] == '\t'))
            ++i;
        if (at(i) != '/' || at(i + 1) != '*')
            return {};
        const qsizetype close = commentEnd(i + 2);
        if (close < 0)
            return {}; // skipSpace() reports it
        QByteArrayView inner = m_text.sliced(i + 2, close - i - 2);
        if (inner.startsWith(' '))
            inner = inner.sliced(1);
        if (inner.endsWith(' '))
            inner.chop(1);
        m_pos = close + 2;
        return inner.isEmpty() ? QString() : m_texts.text(inner);
    }

    // A string value (bare or quoted) with the annotation after it, into `out`, a new value.
    bool parseString(PlistValue &out)
    {
        return parseText(PlistBuilder::text(out), PlistBuilder::annotation(out));
    }

    // A string (bare or quoted) and the annotation after it.
    bool parseText(QString &text, QString &annotation)
    {
        const char c = m_text[m_pos];
        if (c == '"' || c == '\'') {
            if (!parseQuoted(text))
                return false;
        } else {
            const qsizetype start = m_pos;
            const char *const bytes = m_text.data();
            const qsizetype size = m_text.size();
            qsizetype end = bareRunEnd(bytes, start, size);
            // A "//" or "/*" inside a bare word starts a comment: stop before it.
            while (end < size && bytes[end] == '/' && !(end + 1 < size && (bytes[end + 1] == '/' || bytes[end + 1] == '*')))
                end = bareRunEnd(bytes, end + 1, size);
            m_pos = end;
            if (m_pos == start) {
                setError(start, u"a value was expected"_s);
                return false;
            }
            text = m_texts.text(m_text.sliced(start, m_pos - start));
        }
        annotation = takeAnnotation();
        return true;
    }

    bool parseValue(int depth, PlistValue &out, bool isRoot = false)
    {
        if (m_pos >= m_text.size()) {
            setError(m_pos, u"unexpected end of text, a value was expected"_s);
            return false;
        }
        const char c = m_text[m_pos];
        if (c == '{' || c == '(') {
            if (depth >= m_maxDepth) {
                setError(m_pos, u"nesting deeper than %1 levels"_s.arg(m_maxDepth));
                return false;
            }
            if (c == '(')
                return parseArray(depth + 1, out);
            PlistDictionary dictionary;
            if (!parseDictionary(depth + 1, isRoot, dictionary))
                return false;
            out = PlistValue(std::move(dictionary));
            return true;
        }
        if (c == '<')
            return parseData(out);
        if (c == '"' || c == '\'' || isBareByte(c))
            return parseString(out);
        setError(m_pos, u"unexpected character '%1'"_s.arg(QString::fromUtf8(m_text.sliced(m_pos, 1))));
        return false;
    }

    bool parseQuoted(QString &result)
    {
        const char quote = m_text[m_pos];
        const qsizetype start = m_pos;
        ++m_pos;
        // Most strings hold no escape: their bytes are their text.
        qsizetype end = m_pos;
        while (end < m_text.size() && m_text[end] != quote && m_text[end] != '\\')
            ++end;
        if (end < m_text.size() && m_text[end] == quote) {
            result = m_texts.text(m_text.sliced(m_pos, end - m_pos));
            m_pos = end + 1;
            return true;
        }
        qsizetype runStart = m_pos;
        auto flush = [&] {
            if (m_pos > runStart)
                result.append(QString::fromUtf8(m_text.sliced(runStart, m_pos - runStart)));
        };
        while (true) {
            if (m_pos >= m_text.size()) {
                setError(start, u"unterminated quoted string"_s);
                return false;
            }
            const char c = m_text[m_pos];
            if (c == quote) {
                flush();
                ++m_pos;
                return true;
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flush();
            const qsizetype escape = m_pos;
            ++m_pos;
            if (m_pos >= m_text.size()) {
                setError(start, u"unterminated quoted string"_s);
                return false;
            }
            const char e = m_text[m_pos++];
            switch (e) {
            case 'a': result.append(QChar(0x07)); break;
            case 'b': result.append(QChar(0x08)); break;
            case 'f': result.append(QChar(0x0c)); break;
            case 'n': result.append(QChar(u'\n')); break;
            case 'r': result.append(QChar(u'\r')); break;
            case 't': result.append(QChar(u'\t')); break;
            case 'v': result.append(QChar(0x0b)); break;
            case 'U':
            case 'u': {
                int code = 0;
                int digits = 0;
                while (digits < 4 && hexValue(at(m_pos)) >= 0) {
                    code = code * 16 + hexValue(at(m_pos));
                    ++m_pos;
                    ++digits;
                }
                if (digits == 0) {
                    setError(escape, u"\\U without hexadecimal digits"_s);
                    return false;
                }
                result.append(QChar(char16_t(code)));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int code = e - '0';
                    for (int digits = 1; digits < 3 && at(m_pos) >= '0' && at(m_pos) <= '7'; ++digits)
                        code = code * 8 + (m_text[m_pos++] - '0');
                    result.append(QChar(char16_t(code & 0xff)));
                } else if (static_cast<unsigned char>(e) >= 0x80) {
                    // A backslash before a multi-byte character escapes the whole character.
                    m_pos = escape + 1;
                    runStart = m_pos;
                    continue;
                } else {
                    result.append(QChar(char16_t(e)));
                }
            }
            runStart = m_pos;
        }
    }

    bool parseData(PlistValue &out)
    {
        const qsizetype start = m_pos;
        ++m_pos;
        QByteArray bytes;
        int high = -1;
        while (true) {
            if (m_pos >= m_text.size()) {
                setError(start, u"unterminated data"_s);
                return false;
            }
            const char c = m_text[m_pos];
            if (c == '>') {
                if (high >= 0) {
                    setError(m_pos, u"odd number of hexadecimal digits in data"_s);
                    return false;
                }
                ++m_pos;
                out = PlistValue::fromData(std::move(bytes));
                return true;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_pos;
                continue;
            }
            const int value = hexValue(c);
            if (value < 0) {
                setError(m_pos, u"invalid character in data"_s);
                return false;
            }
            if (high < 0) {
                high = value;
            } else {
                bytes.append(char(high * 16 + value));
                high = -1;
            }
            ++m_pos;
        }
    }

    // Items and entries wait on these stacks until their container closes and takes them all
    // at once, so every container is allocated once, at its size.
    bool parseArray(int depth, PlistValue &out)
    {
        ++m_pos; // '('
        const std::size_t base = m_items.size();
        while (true) {
            if (!skipSpace())
                return false;
            if (m_pos >= m_text.size()) {
                setError(m_pos, u"unexpected end of text in an array, ')' was expected"_s);
                return false;
            }
            if (m_text[m_pos] == ')') {
                ++m_pos;
                PlistArray items;
                items.reserve(qsizetype(m_items.size() - base));
                for (std::size_t i = base; i < m_items.size(); ++i)
                    items.emplaceBack(std::move(m_items[i]));
                m_items.erase(m_items.begin() + qsizetype(base), m_items.end());
                out = PlistValue(std::move(items));
                return true;
            }
            PlistValue item;
            if (!parseValue(depth, item))
                return false;
            m_items.push_back(std::move(item));
            if (!skipSpace())
                return false;
            const char c = at(m_pos);
            if (c == ',') {
                ++m_pos;
            } else if (c != ')') {
                setError(m_pos, m_pos >= m_text.size() ? u"unexpected end of text in an array, ')' was expected"_s
                                                       : u"',' or ')' was expected in an array"_s);
                return false;
            }
        }
    }

    bool parseDictionary(int depth, bool isRoot, PlistDictionary &out)
    {
        const qsizetype open = m_pos;
        ++m_pos; // '{'
        const std::size_t base = m_entries.size();
        const bool recordsObjects = m_recordNext;
        m_recordNext = false;
        while (true) {
            if (!skipSpace())
                return false;
            if (m_pos >= m_text.size()) {
                setError(m_pos, u"unexpected end of text in a dictionary, '}' was expected"_s);
                return false;
            }
            if (m_text[m_pos] == '}') {
                if (recordsObjects) {
                    m_layout->open = open;
                    m_layout->close = m_pos;
                    ++m_layout->tables;
                }
                ++m_pos;
                QList<PlistDictionary::Entry> entries;
                entries.reserve(qsizetype(m_entries.size() - base));
                for (std::size_t i = base; i < m_entries.size(); ++i)
                    entries.emplaceBack(std::move(m_entries[i]));
                m_entries.erase(m_entries.begin() + qsizetype(base), m_entries.end());
                out = PlistBuilder::dictionary(std::move(entries));
                return true;
            }
            const qsizetype keyStart = m_pos;
            const char c = m_text[m_pos];
            if (c != '"' && c != '\'' && !isBareByte(c)) {
                setError(m_pos, u"a key was expected in a dictionary"_s);
                return false;
            }
            if (!recordsObjects) {
                if (!parseEntry(depth, isRoot))
                    return false;
                continue;
            }
            QString key;
            QString keyAnnotation;
            if (!parseText(key, keyAnnotation) || !skipEquals(key))
                return false;
            // An object's dictionary goes to the project as it is, without a value around it.
            PlistValue value;
            PlistDictionary fields;
            const bool isObject = m_pos < m_text.size() && m_text[m_pos] == '{';
            if (isObject && depth >= m_maxDepth) {
                setError(m_pos, u"nesting deeper than %1 levels"_s.arg(m_maxDepth));
                return false;
            }
            if (!(isObject ? parseDictionary(depth + 1, false, fields) : parseValue(depth, value)))
                return false;
            if (!skipSemicolon(key))
                return false;
            if (m_layout->sink)
                m_layout->sink->object(
                    ObjectSpan{std::move(key), std::move(keyAnnotation), std::move(fields), isObject, keyStart, m_pos});
        }
    }

    // One "key = value;" of a dictionary other than the objects table, made in place on the
    // entries' stack.
    bool parseEntry(int depth, bool isRoot)
    {
        const std::size_t index = m_entries.size();
        PlistDictionary::Entry &entry = m_entries.emplace_back();
        if (!parseText(entry.key, entry.keyAnnotation) || !skipEquals(entry.key))
            return false;
        m_recordNext = isRoot && m_layout && entry.key == u"objects"_s;
        bool parsed = false;
        const char c = at(m_pos);
        if (c == '{' || c == '(') {
            // A container puts entries and items of its own on the stacks, which may move this one.
            PlistValue value;
            parsed = parseValue(depth, value);
            if (parsed)
                m_entries[index].value = std::move(value);
        } else {
            parsed = parseValue(depth, entry.value);
        }
        m_recordNext = false;
        return parsed && skipSemicolon(m_entries[index].key);
    }

    // The " = " after the key `key`, and the space after it.
    bool skipEquals(const QString &key)
    {
        if (!skipSpace())
            return false;
        if (at(m_pos) != '=') {
            setError(m_pos, u"'=' was expected after the key \"%1\""_s.arg(key));
            return false;
        }
        ++m_pos;
        return skipSpace();
    }

    // The ";" that ends the entry of `key`.
    bool skipSemicolon(const QString &key)
    {
        if (!skipSpace())
            return false;
        if (at(m_pos) != ';') {
            setError(m_pos, u"';' was expected after the value of \"%1\""_s.arg(key));
            return false;
        }
        ++m_pos;
        return true;
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    int m_maxDepth;
    ObjectsLayout *m_layout;
    bool m_recordNext = false;
    std::optional<PlistParseError> m_error;
    TextTable m_texts;
    std::vector<PlistValue> m_items;
    std::vector<PlistDictionary::Entry> m_entries;
};

} // namespace

std::expected<PlistValue, PlistParseError> parse(QByteArrayView text, int maxDepth, ObjectsLayout *layout)
{
    return Parser(text, maxDepth, layout).run();
}

} // namespace detail

std::expected<PlistValue, PlistParseError> parsePlist(QByteArrayView text, int maxDepth)
{
    return detail::parse(text, maxDepth, nullptr);
}

} // namespace varnolt::xcodeproj
