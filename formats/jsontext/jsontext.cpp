/*
 * Parses JSON text into a tree of Value nodes that remember their byte ranges in the source, and
 * writes strings back as JSON literals. One Parser walks the text once from left to right; what
 * the options leave out of the tree is still checked for syntax but its text goes to a scratch
 * buffer. Strings may be left undecoded, in which case textOf decodes them later from the same
 * source bytes. Names and texts are held as UTF-8, and toQString and toStdString convert at the
 * border to Qt.
 */
#include "formats/jsontext/jsontext.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <deque>
#include <iterator>

namespace varnolt::jsontext {

// Gives 0 to 15 for either letter case and -1 for any other character, so 'c' and 'C' are both 12.
// Callers have to test for the -1 before they use the result.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Value Value::makeString(std::string text)
{
    Value value;
    value.kind = Kind::string;
    value.text = std::move(text);
    return value;
}

Value Value::makeObject()
{
    Value value;
    value.kind = Kind::object;
    return value;
}

// Searches from the back, so of several members with one name the last wins.
const Value *Value::member(std::string_view name) const
{
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->name == name)
            return &it->value;
    }
    return nullptr;
}

// Shares the search of the const overload. Casting the const away is allowed because this object
// is not const here.
Value *Value::member(std::string_view name)
{
    return const_cast<Value *>(std::as_const(*this).member(name));
}

Value &Value::memberOrAppend(std::string_view name)
{
    if (Value *found = member(name))
        return *found;
    // The new member has no place in the source, hence the -1 offset; its value is a default one
    // for the caller to fill. The reference returned lasts only until the member list next
    // changes, since the list may move its elements.
    members.push_back(Member{std::string(name), Value{}, -1});
    return members.back().value;
}

bool Value::removeMember(std::string_view name)
{
    const auto before = members.size();
    // Removes every member of that name, not just the one that member() finds, so an earlier
    // duplicate does not come to light.
    std::erase_if(members, [&](const Member &m) { return m.name == name; });
    return members.size() != before;
}

// Builds a tree of steps in which paths share their common start. With only the root present,
// adding a/b and then a/c makes node 1 for "a", 2 for "b" and 3 for "c". Adding a path again
// changes nothing.
void KeptPaths::add(const QStringList &path)
{
    int node = root;
    for (const QString &step : path) {
        std::string name = step.toStdString();
        const auto found = m_nodes[size_t(node)].find(name);
        if (found != m_nodes[size_t(node)].end()) {
            node = found->second;
            continue;
        }
        // The index is taken before the list grows, and nodes are addressed by index throughout
        // because growing may move them.
        const int next = int(m_nodes.size());
        m_nodes[size_t(node)].emplace(std::move(name), next);
        m_nodes.emplace_back();
        node = next;
    }
}

int KeptPaths::child(int node, std::string_view name) const
{
    // `node` has to be a valid index; the -1 returned for an unknown step must not be passed back
    // in, which wantedChild sees to.
    const auto &children = m_nodes[size_t(node)];
    const auto found = children.find(name);
    return found != children.end() ? found->second : -1;
}

bool operator==(const Value &a, const Value &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Kind::null:
        return true;
    case Value::Kind::boolean:
        return a.boolean == b.boolean;
    case Value::Kind::number:
    case Value::Kind::string:
        return a.text == b.text;
    case Value::Kind::array:
        return a.items == b.items;
    case Value::Kind::object:
        return a.members == b.members;
    }
    return false;
}

namespace {

// A recursive descent parser for one text. Each parse method starts at m_pos, leaves it just past
// what it read and returns false on failure, after fail() has recorded where and why.
class Parser {
public:
    // Only the pointer and the size are taken, so the text has to outlive the parser.
    Parser(QByteArrayView text, ParseOptions options)
        : m_data(text.data()), m_size(text.size()), m_options(options)
    {
    }

    std::expected<Value, ParseError> run()
    {
        // A UTF-8 byte order mark is allowed and stays outside every range.
        if (m_size >= 3 && static_cast<unsigned char>(m_data[0]) == 0xEF
            && static_cast<unsigned char>(m_data[1]) == 0xBB
            && static_cast<unsigned char>(m_data[2]) == 0xBF)
            m_pos = 3;
        skipSpace();
        Value root;
        // The root value starts at depth 0, and parseValue adds one for each object or array, so a
        // top-level object has depth 1. Without kept paths the node is -1 throughout.
        if (!parseValue(root, 0, true, m_options.keptPaths ? KeptPaths::root : -1))
            return std::unexpected(m_error);
        skipSpace();
        // Without this test, text such as "{} x" would pass as a document.
        if (m_pos != m_size) {
            fail("unexpected content after the document");
            return std::unexpected(m_error);
        }
        return root;
    }

    // Decodes the string literal that starts at `pos`.
    bool stringAt(qsizetype pos, std::string &out)
    {
        // Decodes a single literal without run(), so the depth, the options and the rest of the
        // text play no part.
        m_pos = pos;
        return pos < m_size && peek() == '"' && parseString(out);
    }

private:
    bool fail(const char *message)
    {
        // The first failure keeps its message and offset. An empty message is the mark for "no
        // error yet", so a message must not be empty.
        if (m_error.message.isEmpty()) {
            m_error.offset = m_pos;
            m_error.message = QString::fromUtf8(message);
        }
        return false;
    }

    unsigned char peek() const { return static_cast<unsigned char>(m_data[m_pos]); }
    bool atEnd() const { return m_pos >= m_size; }

    void skipSpace()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_pos;
        }
    }

    // Values not kept are checked all the same; their texts go to a scratch buffer. `wanted` is
    // the value's node in the kept paths (-1: not on one).
    bool parseValue(Value &value, int depth, bool keep, int wanted)
    {
        if (atEnd())
            return fail("unexpected end of text");
        // The range begins at the value's first byte and ends just past its last. The string
        // decoder in textOf relies on it including both quotes.
        value.begin = m_pos;
        bool ok = false;
        switch (peek()) {
        case '{':
            ok = parseObject(value, depth + 1, keep, wanted);
            break;
        case '[':
            ok = parseArray(value, depth + 1, keep, wanted);
            break;
        case '"':
            value.kind = Value::Kind::string;
            // Marks a kept string whose text was not stored. It is parsed into the scratch buffer
            // all the same, so bad escapes and bad UTF-8 fail now and not when the text is asked
            // for.
            value.undecoded = keep && !m_options.decodeStrings;
            ok = parseString(keep && m_options.decodeStrings ? value.text : m_skipped);
            break;
        case 't':
            value.kind = Value::Kind::boolean;
            value.boolean = true;
            ok = literal("true");
            break;
        case 'f':
            value.kind = Value::Kind::boolean;
            ok = literal("false");
            break;
        case 'n':
            value.kind = Value::Kind::null;
            ok = literal("null");
            break;
        default:
            // Whatever starts no other kind of value lands here, so a stray character is reported
            // by parseNumber as an invalid value.
            value.kind = Value::Kind::number;
            ok = parseNumber(keep ? value.text : m_skipped);
            break;
        }
        value.end = m_pos;
        return ok;
    }

    bool literal(std::string_view word)
    {
        // The length is tested first so that the comparison stays inside the text. A word with
        // something behind it, such as "truex", passes here and fails at the next separator.
        if (m_size - m_pos < qsizetype(word.size())
            || std::string_view(m_data + m_pos, word.size()) != word)
            return fail("invalid literal");
        m_pos += word.size();
        return true;
    }

    bool keepsChildren(int depth, bool keep, int wanted) const
    {
        // With a keepDepth of 1 the members of the top object are kept, but an object or array
        // among them, at depth 2, is collapsed. Kept paths narrow this further: a container off
        // every path loses its content, while one at the end of a path keeps its direct children.
        return keep && (m_options.keepDepth < 0 || depth <= m_options.keepDepth)
            && (!m_options.keptPaths || wanted >= 0);
    }

    int wantedChild(int wanted, std::string_view name) const
    {
        // Once a step leaves the kept paths the node is -1, and it stays -1 for everything below.
        return m_options.keptPaths && wanted >= 0 ? m_options.keptPaths->child(wanted, name) : -1;
    }

    // Once a repeat has been found, later objects are no longer compared, as the answer cannot
    // change.
    bool checksNames() const { return m_options.repeatedName && !*m_options.repeatedName; }

    /// Members from which an object keeps the scratch list itself.
    static constexpr size_t kTakenScratchSize = 4096;

    bool parseObject(Value &value, int depth, bool keep, int wanted)
    {
        // Stops the recursion before it can exhaust the stack; objects and arrays both count.
        if (depth > m_options.maxDepth)
            return fail("nesting too deep");
        value.kind = Value::Kind::object;
        ++m_pos; // {
        skipSpace();
        // An empty object returns before the collapsed mark is set, so that mark means there was
        // content that was left out.
        if (!atEnd() && peek() == '}') {
            ++m_pos;
            return true;
        }
        if (!keepsChildren(depth, keep, wanted)) {
            value.collapsed = keep;
            return skipMembers(depth);
        }
        // Members gather in a list kept per depth, so that each object allocates its own once.
        std::vector<Member> &scratch = scratchMembers(depth);
        while (true) {
            Member member;
            if (!memberName(member.name, member.nameBegin)
                || !parseValue(member.value, depth, true, wantedChild(wanted, member.name)))
                return false;
            // Values nested in this member use the lists of greater depths, so the list of this
            // depth is still intact after parseValue.
            scratch.push_back(std::move(member));
            switch (afterItem('}', "unexpected end of text in an object", "expected ',' or '}'")) {
            case Step::next:
                continue;
            case Step::closed:
                // Has to happen before the members are moved out, since the views point at the
                // names in the scratch list.
                if (checksNames()) {
                    std::vector<std::string_view> &names = scratchViews(depth);
                    for (const Member &m : scratch)
                        names.push_back(m.name);
                    noteRepeats(names);
                }
                if (scratch.size() >= kTakenScratchSize) {
                    // A large object (a flat file's top one) takes the list it gathered in, not
                    // a copy beside it: the copy would hold every member twice at the peak. The
                    // room past its end was never written, so it costs no memory.
                    value.members.swap(scratch);
                    return true;
                }
                // The exact size is reserved, so the kept list has no spare room, and the scratch
                // list keeps its space for the next object at this depth.
                value.members.reserve(scratch.size());
                std::move(scratch.begin(), scratch.end(), std::back_inserter(value.members));
                return true;
            case Step::failed:
                return false;
            }
        }
    }

    enum class Step { next, closed, failed };

    // What follows an array item or an object member: a comma, the closing bracket, or an error.
    Step afterItem(char close, const char *endOfText, const char *expected)
    {
        // Only the separator is consumed. A trailing comma is therefore found by the caller: after
        // "{"a":1," a '}' fails as a missing member name, and in an array a ']' fails as an
        // invalid value.
        skipSpace();
        if (atEnd()) {
            fail(endOfText);
            return Step::failed;
        }
        if (peek() == ',') {
            ++m_pos;
            return Step::next;
        }
        if (peek() == close) {
            ++m_pos;
            return Step::closed;
        }
        fail(expected);
        return Step::failed;
    }

    // A member's name and its colon, leaving the position at its value.
    bool memberName(std::string &name, qsizetype &nameBegin)
    {
        skipSpace();
        if (atEnd() || peek() != '"')
            return fail("expected a member name");
        // The offset is that of the opening quote, not of the first character of the name.
        nameBegin = m_pos;
        if (!parseString(name))
            return false;
        skipSpace();
        if (atEnd() || peek() != ':')
            return fail("expected ':'");
        ++m_pos;
        skipSpace();
        return true;
    }

    // The members of an object that is not kept, checked as parseObject checks them.
    bool skipMembers(int depth)
    {
        const bool checking = checksNames();
        std::vector<std::string> *names = checking ? &scratchNames(depth) : nullptr;
        // Counts the names of this object. Slots past the count still hold names of an earlier
        // object and must not be compared.
        size_t count = 0;
        qsizetype nameBegin = 0;
        while (true) {
            Value skipped;
            // Decoded into a slot of their own when they are compared; the slots keep their
            // space from object to object.
            if (checking && names->size() <= count)
                names->emplace_back();
            std::string &name = checking ? (*names)[count++] : m_skipped;
            if (!memberName(name, nameBegin) || !parseValue(skipped, depth, false, -1))
                return false;
            const Step step = afterItem('}', "unexpected end of text in an object", "expected ',' or '}'");
            if (step == Step::next)
                continue;
            if (step == Step::closed && checking) {
                std::vector<std::string_view> &views = scratchViews(depth);
                // The views are made only after the last name was read, because adding a slot may
                // move the strings they would point at.
                for (size_t i = 0; i < count; ++i)
                    views.push_back((*names)[i]);
                noteRepeats(views);
            }
            return step == Step::closed;
        }
    }

    // Sets the repeated-name flag when two of `names` are equal (their order is not kept).
    void noteRepeats(std::vector<std::string_view> &names)
    {
        if (names.size() < 2)
            return;
        bool repeated = false;
        // Up to eight names are compared pair by pair, which needs no sorting: in a, b, a the
        // third is found among the first two. Longer lists are sorted, which puts equal names side
        // by side.
        if (names.size() <= 8) {
            for (size_t i = 1; i < names.size() && !repeated; ++i)
                repeated = std::find(names.begin(), names.begin() + qsizetype(i), names[i]) != names.begin() + qsizetype(i);
        } else {
            std::sort(names.begin(), names.end());
            repeated = std::adjacent_find(names.begin(), names.end()) != names.end();
        }
        // The flag is only ever set, so the caller has to start it as false.
        if (repeated)
            *m_options.repeatedName = true;
    }

    bool parseArray(Value &value, int depth, bool keep, int wanted)
    {
        if (depth > m_options.maxDepth)
            return fail("nesting too deep");
        value.kind = Value::Kind::array;
        ++m_pos; // [
        skipSpace();
        // As with objects, an empty array is not marked as collapsed.
        if (!atEnd() && peek() == ']') {
            ++m_pos;
            return true;
        }
        const bool keeps = keepsChildren(depth, keep, wanted);
        value.collapsed = keep && !keeps;
        char index[24];
        for (size_t i = 0;; ++i) {
            skipSpace();
            Value item;
            int itemWanted = -1;
            if (keeps && m_options.keptPaths) {
                // Array elements are steps of a kept path by their decimal index, so the element
                // at 12 is looked up as "12". The buffer has room for the 20 digits of the largest
                // 64-bit index.
                const auto written = std::to_chars(index, index + sizeof index, i);
                itemWanted = wantedChild(wanted, std::string_view(index, size_t(written.ptr - index)));
            }
            if (!parseValue(item, depth, keeps, itemWanted))
                return false;
            // Elements that are not kept were still parsed in full, so an error inside them fails
            // the document.
            if (keeps)
                value.items.push_back(std::move(item));
            const Step step = afterItem(']', "unexpected end of text in an array", "expected ',' or ']'");
            if (step != Step::next)
                return step == Step::closed;
        }
    }

    bool parseNumber(std::string &out)
    {
        // The start is remembered because the number is kept as written: "1.50" and "1e3" stay as
        // they are and are not converted or rounded.
        const qsizetype start = m_pos;
        auto digits = [&] {
            const qsizetype from = m_pos;
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++m_pos;
            return m_pos - from;
        };
        if (!atEnd() && peek() == '-')
            ++m_pos;
        if (atEnd())
            return fail("invalid number");
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 then fails
        // where a separator or the end is expected.
        if (peek() == '0')
            ++m_pos;
        else if (digits() == 0)
            return fail("invalid value");
        if (!atEnd() && peek() == '.') {
            // At least one digit must follow the point, and likewise the exponent sign, so "1."
            // and "1e+" are refused.
            ++m_pos;
            if (digits() == 0)
                return fail("invalid number");
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            if (!atEnd() && (peek() == '+' || peek() == '-'))
                ++m_pos;
            if (digits() == 0)
                return fail("invalid number");
        }
        out.assign(m_data + start, m_pos - start);
        return true;
    }

    bool parseHex4(char32_t &unit)
    {
        // All four digits must be there before any is read. The position moves only when they are
        // all valid, so an error points at the first digit of the escape.
        if (m_size - m_pos < 4)
            return fail("invalid \\u escape");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(m_data[m_pos + i]);
            if (digit < 0)
                return fail("invalid \\u escape");
            unit = unit * 16 + char32_t(digit);
        }
        m_pos += 4;
        return true;
    }

    static void appendUtf8(std::string &out, char32_t cp)
    {
        // Picks the shortest form by size of the code point. U+00E9 takes two bytes: 0xC0 | 3
        // gives 0xC3 and 0x80 | 0x29 gives 0xA9. The caller joins surrogate pairs beforehand.
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    // Length of a valid UTF-8 sequence starting at m_pos, or 0.
    int utf8Length() const
    {
        const unsigned char c = peek();
        int length = 0;
        char32_t cp = 0;
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 only code
        // points past U+10FFFF, so they fall to the last branch together with stray continuation
        // bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return 0;
        }
        // A sequence cut off by the end of the text counts as invalid, and the loop below never
        // reads past the end.
        if (m_size - m_pos < length)
            return 0;
        for (int i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(m_data[m_pos + i]);
            if ((next & 0xC0) != 0x80)
                return 0;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return length;
    }

    bool parseString(std::string &out)
    {
        // Starts on the opening quote, which the caller has checked, and ends just past the
        // closing one. After a failure `out` holds the part decoded so far.
        ++m_pos; // opening quote
        out.clear();
        while (true) {
            // Copy the run of plain bytes at once.
            const qsizetype runStart = m_pos;
            while (!atEnd()) {
                const unsigned char c = peek();
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_pos;
            }
            out.append(m_data + runStart, m_pos - runStart);
            if (atEnd())
                return fail("unterminated string");
            const unsigned char c = peek();
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // A raw tab or line break inside a string is an error; JSON wants these written as
            // escapes.
            if (c < 0x20)
                return fail("control character in a string");
            if (c >= 0x80) {
                const int length = utf8Length();
                if (length == 0)
                    return fail("invalid UTF-8");
                // Valid multi-byte characters are copied unchanged, as the output is UTF-8 like
                // the source.
                out.append(m_data + m_pos, length);
                m_pos += length;
                continue;
            }
            // Backslash escape.
            ++m_pos;
            if (atEnd())
                return fail("unterminated string");
            const char escape = m_data[m_pos++];
            switch (escape) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                char32_t unit = 0;
                if (!parseHex4(unit))
                    return false;
                // A low surrogate is legal only as the second half of a pair, which is consumed
                // together with its first half below.
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return fail("lone low surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (m_size - m_pos < 2 || m_data[m_pos] != '\\' || m_data[m_pos + 1] != 'u')
                        return fail("lone high surrogate");
                    m_pos += 2;
                    if (!parseHex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail("lone high surrogate");
                    // Joins the pair into one code point: for D83D and DE00 it is 0x10000 + (0x3D
                    // << 10) + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, unit);
                break;
            }
            default:
                // Steps back so that the error offset points at the character after the backslash.
                --m_pos;
                return fail("invalid escape");
            }
        }
    }

    std::vector<Member> &scratchMembers(int depth)
    {
        if (m_scratch.size() <= size_t(depth))
            m_scratch.resize(size_t(depth) + 1);
        std::vector<Member> &scratch = m_scratch[size_t(depth)];
        // Drops the members of the previous object at this depth but keeps the allocated space.
        scratch.clear();
        return scratch;
    }

    std::vector<std::string> &scratchNames(int depth)
    {
        if (m_names.size() <= size_t(depth))
            m_names.resize(size_t(depth) + 1);
        // Not cleared, unlike the other two lists: the old strings are kept so that their space
        // can be written over.
        return m_names[size_t(depth)];
    }

    std::vector<std::string_view> &scratchViews(int depth)
    {
        if (m_views.size() <= size_t(depth))
            m_views.resize(size_t(depth) + 1);
        std::vector<std::string_view> &views = m_views[size_t(depth)];
        // The views of the previous object point at names that have since been moved or
        // overwritten, so they have to go before the list is used again.
        views.clear();
        return views;
    }

    // One list per depth; a deque keeps a shallower object's list in place while deeper
    // levels are added.
    std::deque<std::vector<Member>> m_scratch;
    // The member names of objects not kept, and views of names being compared, per depth.
    std::deque<std::vector<std::string>> m_names;
    std::deque<std::vector<std::string_view>> m_views;
    // Shared by everything that is checked but not kept; its content is overwritten by the next
    // such text and means nothing afterwards.
    std::string m_skipped;
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    ParseOptions m_options;
    ParseError m_error;
};

} // namespace

std::expected<Value, ParseError> parse(QByteArrayView text, ParseOptions options)
{
    return Parser(text, options).run();
}

// `source` has to be the very bytes the value was parsed from, with any byte order mark, because
// the offsets count from their start. A decoded value returns its stored text and does not look at
// the source.
std::string textOf(const Value &value, QByteArrayView source)
{
    if (!value.undecoded)
        return value.text;
    std::string text;
    // The source is cut at the value's end, so decoding cannot run on into later text. A range
    // that does not fit, or that holds no string literal, gives an empty text.
    if (value.begin < 0 || value.end > source.size() || !Parser(source.first(value.end), {}).stringAt(value.begin, text))
        return {};
    return text;
}

namespace {

// Appends the UTF-8 sequence at the start of `text` as "\\uXXXX" escapes; returns its length.
size_t appendUnicodeEscape(QByteArray &out, std::string_view text)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(0);
    // The caller passes only lead bytes from 0x80 up, so the shortest length is 2.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A sequence cut off at the end of the text is copied as raw bytes, and the length returned
    // covers just those.
    if (text.size() < length) {
        out.append(text.data(), qsizetype(text.size()));
        return text.size();
    }
    char32_t cp = lead & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    for (size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (byte(k) & 0x3F);
    auto unit = [&](char32_t u) { out.append(QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')).toLatin1()); };
    if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        unit(cp);
    }
    return length;
}

} // namespace

// Appends the literal with its quotes to what `out` already holds. Quotes, backslashes and control
// characters are escaped in any case, slashes and non-ASCII characters only when `escapes` asks
// for it.
void writeString(QByteArray &out, std::string_view text, StringEscapes escapes)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '/':
            if (escapes.slash)
                out.append("\\/");
            else
                out.append('/');
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xF]);
            } else if (c >= 0x80 && escapes.nonAscii) {
                // One less than the length is added because the loop itself steps over one byte.
                i += appendUnicodeEscape(out, text.substr(i)) - 1;
            } else {
                // Without the non-ASCII option, the bytes of a multi-byte character pass through
                // here one at a time, unchanged.
                out.append(ch);
            }
        }
    }
    out.append('"');
}

QString toQString(const std::string &text)
{
    // A name or value may start with U+FEFF: QString::fromUtf8 would take it for a byte order
    // mark and drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::string toStdString(const QString &text)
{
    // QString gives UTF-8 here, the encoding in which the tree holds its names and texts, so the
    // result can be compared with them directly.
    return text.toStdString();
}

} // namespace varnolt::jsontext
