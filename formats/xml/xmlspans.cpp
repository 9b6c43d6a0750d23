/*
 * Turns the bytes of an XML document into a list of nodes that hold offsets, and turns slices of
 * those bytes back into text. The work starts in index(), which refuses bad UTF-8 and NUL, lets
 * pugixml parse the bytes, has Scanner walk the same bytes and record spans, and returns the
 * result only if agreesWithPugixml finds both trees alike. The spans carry no text of their own,
 * so view, attributeValue and nodeText need the very bytes that were indexed. The decode functions
 * repeat pugixml's conversions on raw slices, so that a caller can compare or show values as
 * pugixml would give them.
 */
#include "formats/xml/xmlspans.h"

#include <QStringDecoder>

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace varnolt::xmlspans {

namespace {

// Fills only what a node without children needs; the name and tag spans stay empty at 0, and add()
// sets the parent later.
Node leaf(NodeKind kind, Span whole, Span inner)
{
    Node node;
    node.kind = kind;
    node.whole = whole;
    node.inner = inner;
    return node;
}

// The four white-space characters of XML, spelled out so that the answer does not depend on the
// locale as std::isspace does.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Walks bytes that pugixml accepted. Every step checks its bounds: when the walk and pugixml
/// disagree the index fails instead of reading past the end.
class Scanner {
public:
    explicit Scanner(QByteArrayView bytes) : m_bytes(bytes) {}

    // One pass with `open` as an explicit stack, so nesting depth costs no call stack. Each branch
    // records one node or closes one, then moves `pos` past it; a failure returns the offset where
    // the markup at fault starts. For "<a>x</a>" the element gets startTag [0,3), inner [3,4),
    // endTag [4,8) and whole [0,8), and the text node gets [3,4).
    std::expected<Document, qsizetype> run()
    {
        qsizetype pos = 0;
        // The mark is stepped over, not cut off: spans keep counting from the first byte of the
        // file, so they can be applied to the file's bytes directly.
        if (m_bytes.startsWith("\xEF\xBB\xBF"))
            pos = 3;
        QList<int> open; // elements whose end tag is still ahead
        const qsizetype size = m_bytes.size();
        while (pos < size) {
            const int parent = open.isEmpty() ? -1 : open.last();
            if (m_bytes[pos] != '<') {
                const qsizetype end = find("<", pos);
                // Without another "<" the text runs to the end of the bytes.
                const qsizetype stop = end < 0 ? size : end;
                // pugixml keeps text inside elements only.
                if (parent >= 0)
                    add(leaf(NodeKind::text, {pos, stop}, {pos, stop}), parent);
                pos = stop;
                continue;
            }
            if (startsWith(pos, "<!--")) {
                // The search starts past the opening marker so that its own dashes cannot serve as
                // the closing ones, as they would in "<!-->".
                const qsizetype end = find("-->", pos + 4);
                if (end < 0)
                    return std::unexpected(pos);
                // For "<!--hi-->" at offset 0, `end` is 6: whole is [0,9) and inner is [4,6).
                add(leaf(NodeKind::comment, {pos, end + 3}, {pos + 4, end}), parent);
                pos = end + 3;
            } else if (startsWith(pos, "<![CDATA[")) {
                const qsizetype end = find("]]>", pos + 9);
                if (end < 0)
                    return std::unexpected(pos);
                add(leaf(NodeKind::cdata, {pos, end + 3}, {pos + 9, end}), parent);
                pos = end + 3;
            } else if (startsWith(pos, "<!DOCTYPE")) {
                // doctypeEnd gives the position of the ">" itself, hence the + 1 for the half-open
                // span and for the next position.
                const qsizetype end = doctypeEnd(pos + 9);
                if (end < 0)
                    return std::unexpected(pos);
                add(leaf(NodeKind::doctype, {pos, end + 1}, {pos + 9, end}), parent);
                pos = end + 1;
            } else if (startsWith(pos, "<?")) {
                const qsizetype end = find("?>", pos + 2);
                if (end < 0)
                    return std::unexpected(pos);
                Node node = leaf(NodeKind::processingInstruction, {pos, end + 2}, {pos + 2, end});
                node.name = nameAt(pos + 2);
                // pugixml takes any letter case of "xml" for the declaration.
                if (view(m_bytes, node.name).compare("xml", Qt::CaseInsensitive) == 0) {
                    // Only a declaration has its content read as attributes. Other processing
                    // instructions may hold free text, which would fail to parse as name and value
                    // pairs.
                    node.kind = NodeKind::declaration;
                    if (!attributes(node.name.end, end, node.attributes))
                        return std::unexpected(pos);
                }
                add(std::move(node), parent);
                pos = end + 2;
            } else if (startsWith(pos, "</")) {
                if (parent < 0)
                    return std::unexpected(pos);
                const Span name = nameAt(pos + 2);
                // The reference holds because nothing is appended to the node list in this branch.
                // The names are compared byte by byte, so letter case counts.
                Node &element = m_document.nodes[parent];
                if (view(m_bytes, name) != view(m_bytes, element.name))
                    return std::unexpected(pos);
                // White space may stand between the name and the ">", as in "</a >", but nothing
                // else may.
                qsizetype close = name.end;
                while (close < size && isSpace(m_bytes[close]))
                    ++close;
                if (close >= size || m_bytes[close] != '>')
                    return std::unexpected(pos);
                // An element's inner, endTag and whole are known only here; while it is open they
                // are still empty spans at 0.
                element.inner = {element.startTag.end, pos};
                element.endTag = {pos, close + 1};
                element.whole = {element.startTag.begin, close + 1};
                open.removeLast();
                pos = close + 1;
            } else {
                Node node;
                node.kind = NodeKind::element;
                node.name = nameAt(pos + 1);
                if (node.name.isEmpty())
                    return std::unexpected(pos);
                const qsizetype tagEnd = startTagEnd(node.name.end, node.attributes);
                if (tagEnd < 0)
                    return std::unexpected(pos);
                // startTagEnd accepts a "/" outside quotes only right before the ">", and a value
                // ends in its quote, so the byte before the ">" settles it: <a b="x/"> is not
                // self-closing.
                node.selfClosing = m_bytes[tagEnd - 1] == '/';
                node.startTag = {pos, tagEnd + 1};
                const int index = add(std::move(node), parent);
                // Taken after add(), because appending may reallocate the list and leave an older
                // reference dangling.
                Node &added = m_document.nodes[index];
                if (added.selfClosing) {
                    added.whole = added.startTag;
                    // Empty spans just past the tag keep inner and endTag at a real position in
                    // the document instead of at 0.
                    added.inner = {tagEnd + 1, tagEnd + 1};
                    added.endTag = {tagEnd + 1, tagEnd + 1};
                } else {
                    open.append(index);
                }
                pos = tagEnd + 1;
            }
        }
        // Elements still open at the end are reported at the outermost one.
        if (!open.isEmpty())
            return std::unexpected(m_document.nodes[open.first()].startTag.begin);
        // Moves the document out of the scanner, so run() serves for one call per Scanner.
        return std::move(m_document);
    }

private:
    bool startsWith(qsizetype pos, QByteArrayView text) const
    {
        // sliced() requires `pos` to lie within the bytes; the callers test it against the size
        // first.
        return m_bytes.sliced(pos).startsWith(text);
    }

    qsizetype find(QByteArrayView text, qsizetype from) const
    {
        if (from > m_bytes.size())
            return -1;
        return m_bytes.indexOf(text, from);
    }

    /// The name starting at `pos`: up to white space, "/", ">", "=" or "?".
    Span nameAt(qsizetype pos) const
    {
        // The span is empty when `pos` is already at a delimiter or at the end. Callers that need
        // a name check for that.
        qsizetype end = pos;
        while (end < m_bytes.size()) {
            const char c = m_bytes[end];
            if (isSpace(c) || c == '/' || c == '>' || c == '=' || c == '?')
                break;
            ++end;
        }
        return {pos, end};
    }

    /// Reads attributes from `pos` up to `limit` (exclusive); false when they do not parse.
    bool attributes(qsizetype pos, qsizetype limit, QList<Attribute> &into) const
    {
        // Each turn skips white space and then consumes one attribute, so `pos` grows until it
        // reaches the limit. A range that is empty or all white space succeeds with no attributes.
        while (true) {
            while (pos < limit && isSpace(m_bytes[pos]))
                ++pos;
            if (pos >= limit)
                return true;
            if (!attribute(pos, limit, into))
                return false;
        }
    }

    /// Reads one attribute at `pos`, moving `pos` past it.
    bool attribute(qsizetype &pos, qsizetype limit, QList<Attribute> &into) const
    {
        const Span name = nameAt(pos);
        // Without this check a stray "=" would pass as an attribute with no name.
        if (name.isEmpty())
            return false;
        qsizetype at = name.end;
        while (at < limit && isSpace(m_bytes[at]))
            ++at;
        if (at >= limit || m_bytes[at] != '=')
            return false;
        ++at;
        while (at < limit && isSpace(m_bytes[at]))
            ++at;
        if (at >= limit || (m_bytes[at] != '"' && m_bytes[at] != '\''))
            return false;
        const char quote = m_bytes[at];
        // indexOf searches to the end of the bytes, beyond `limit`, so a quote found at or past
        // the limit has to be refused below.
        const qsizetype close = m_bytes.indexOf(quote, at + 1);
        if (close < 0 || close >= limit)
            return false;
        // For b="x" with the b at offset 3, name is [3,4), value [5,8) with its quotes, and whole
        // [3,8). `pos` is moved only on this successful path.
        into.append({name, {at, close + 1}, {name.begin, close + 1}});
        pos = close + 1;
        return true;
    }

    /// The offset of the ">" closing a start tag whose name ends at `pos`, or -1.
    qsizetype startTagEnd(qsizetype pos, QList<Attribute> &into) const
    {
        // Attributes are consumed with their quoted values, so a ">" inside a value does not end
        // the tag. For "/>" the result is also the position of the ">", which run() relies on when
        // it looks one byte back for the "/".
        const qsizetype size = m_bytes.size();
        while (pos < size) {
            while (pos < size && isSpace(m_bytes[pos]))
                ++pos;
            if (pos >= size)
                return -1;
            if (m_bytes[pos] == '>')
                return pos;
            if (m_bytes[pos] == '/')
                return pos + 1 < size && m_bytes[pos + 1] == '>' ? pos + 1 : -1;
            if (!attribute(pos, size, into))
                return -1;
        }
        return -1;
    }

    /// The offset of the ">" that ends a DOCTYPE whose body starts at `pos`, or -1: brackets,
    /// quoted literals, comments and processing instructions of an internal subset skipped.
    qsizetype doctypeEnd(qsizetype pos) const
    {
        // Counts open "[" and "<"; only a ">" at depth 0 ends the DOCTYPE. In "<!DOCTYPE a
        // [<!ENTITY b "c">]>" the depth goes 1 at "[", 2 at "<", 1 at ">", 0 at "]", and the last
        // ">" is returned.
        int depth = 0;
        const qsizetype size = m_bytes.size();
        while (pos < size) {
            const char c = m_bytes[pos];
            // Literals are jumped over whole, since a bracket or ">" inside one must not change
            // the depth. Comments and processing instructions are jumped for the same reason, and
            // must be tested before the plain "<" below.
            if (c == '"' || c == '\'') {
                const qsizetype close = m_bytes.indexOf(c, pos + 1);
                if (close < 0)
                    return -1;
                pos = close + 1;
            } else if (startsWith(pos, "<!--")) {
                const qsizetype close = find("-->", pos + 4);
                if (close < 0)
                    return -1;
                pos = close + 3;
            } else if (startsWith(pos, "<?")) {
                const qsizetype close = find("?>", pos + 2);
                if (close < 0)
                    return -1;
                pos = close + 2;
            } else if (c == '[' || c == '<') {
                ++depth;
                ++pos;
            } else if (c == ']' || (c == '>' && depth > 0)) {
                --depth;
                ++pos;
            } else if (c == '>') {
                return pos;
            } else {
                ++pos;
            }
        }
        return -1;
    }

    // Appends the node and links it from its parent or from the top level. As run() adds an
    // element when it meets the start tag, a parent has a lower index than its children, and the
    // list is in document order; nodeText and agreesWithPugixml depend on that.
    int add(Node node, int parent)
    {
        node.parent = parent;
        const int index = static_cast<int>(m_document.nodes.size());
        m_document.nodes.append(std::move(node));
        if (parent >= 0) {
            m_document.nodes[parent].children.append(index);
        } else {
            m_document.topLevel.append(index);
            // Only the first element at the top level becomes the root; later ones leave it
            // unchanged.
            if (m_document.root < 0 && m_document.nodes[index].kind == NodeKind::element)
                m_document.root = index;
        }
        return index;
    }

    // A view, not a copy: the caller's bytes must outlive the scanner. The finished document holds
    // offsets only and does not point into them.
    QByteArrayView m_bytes;
    Document m_document;
};

/// Where pugixml says `node` starts (its offset_debug): the name of an element, declaration or
/// processing instruction, the body of a DOCTYPE past its white space, else the node's text.
qsizetype pugixmlOffset(QByteArrayView bytes, const Node &node)
{
    switch (node.kind) {
    case NodeKind::element:
    case NodeKind::declaration:
    case NodeKind::processingInstruction:
        return node.name.begin;
    case NodeKind::doctype: {
        // The inner span keeps the white space after "<!DOCTYPE", which has to be skipped to
        // arrive at pugixml's position.
        qsizetype at = node.inner.begin;
        while (at < node.inner.end && isSpace(bytes[at]))
            ++at;
        return at;
    }
    case NodeKind::text:
    case NodeKind::comment:
    case NodeKind::cdata:
        break;
    }
    return node.inner.begin;
}

/// Whether the walk found the nodes pugixml made: the same kinds and element names in the same
/// order, each starting where pugixml's does. Where they differ (a malformed DOCTYPE, say) a
/// writer would change bytes the reader never showed, also where the two see nodes of one shape.
bool agreesWithPugixml(QByteArrayView bytes, const pugi::xml_document &parsed, const Document &document)
{
    // An explicit stack in place of recursion. Children are pushed last to first so that the first
    // is popped first, which gives the order in which Scanner appended its nodes and lets `at`
    // simply count up.
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node child = parsed.last_child(); child; child = child.previous_sibling())
        stack.push_back(child);
    qsizetype at = 0;
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        // pugixml has more nodes than the walk found.
        if (at >= document.nodes.size())
            return false;
        const Node &mine = document.nodes[at++];
        NodeKind kind;
        switch (node.type()) {
        case pugi::node_element: kind = NodeKind::element; break;
        case pugi::node_pcdata: kind = NodeKind::text; break;
        case pugi::node_cdata: kind = NodeKind::cdata; break;
        case pugi::node_comment: kind = NodeKind::comment; break;
        case pugi::node_pi: kind = NodeKind::processingInstruction; break;
        case pugi::node_declaration: kind = NodeKind::declaration; break;
        case pugi::node_doctype: kind = NodeKind::doctype; break;
        default: return false;
        }
        if (kind != mine.kind)
            return false;
        // Only element names are compared as text; for the other kinds, the kind and the start
        // offset have to match.
        if (kind == NodeKind::element && view(bytes, mine.name) != QByteArrayView(node.name()))
            return false;
        if (node.offset_debug() != pugixmlOffset(bytes, mine))
            return false;
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
            stack.push_back(child);
    }
    // Nodes left over on the walk's side are a disagreement too.
    return at == document.nodes.size();
}

/// The offset of the first byte that is no part of valid UTF-8 (no overlong forms, surrogates or
/// code points past U+10FFFF), or -1.
qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    // char may be signed, and then bytes from 0x80 up would compare as negative numbers.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // The range allowed for the second byte, which some lead bytes narrow; later bytes take
        // the full 0x80 to 0xBF.
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms. They end in the
        // last branch, as do stray continuation bytes and leads above F4.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would be a surrogate, for example ED A0 80 for U+D800.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After F0 a second byte below 90 would encode less than U+10000; after F4 one above
            // 8F would pass U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        for (int k = 1; k < length; ++k) {
            // A sequence cut off by the end of the bytes is reported at its lead byte, like one
            // with a bad continuation byte.
            if (i + k >= size)
                return i;
            const unsigned char next = byte(i + k);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return i;
        }
        i += length;
    }
    return -1;
}

// Goes through fromUcs4 because a code point above U+FFFF needs two UTF-16 units, which a single
// QChar cannot hold.
void appendCodePoint(QString &out, char32_t code)
{
    out.append(QString::fromUcs4(&code, 1));
}

/// Expands one reference at `pos` ("&..."), appending its text; returns the bytes it took, or 0
/// when it is none pugixml expands.
qsizetype expandReference(QByteArrayView raw, qsizetype pos, QString &out)
{
    // The names include the semicolon, so "&lt" without one is not expanded.
    static constexpr struct {
        const char *name;
        char16_t text;
    } named[] = {{"&lt;", u'<'}, {"&gt;", u'>'}, {"&amp;", u'&'}, {"&apos;", u'\''}, {"&quot;", u'"'}};
    const QByteArrayView rest = raw.sliced(pos);
    for (const auto &entity : named) {
        if (rest.startsWith(entity.name)) {
            out.append(QChar(entity.text));
            return qsizetype(qstrlen(entity.name));
        }
    }
    if (!rest.startsWith("&#"))
        return 0;
    // Only a lower-case x marks hexadecimal. "&#X41;" is read as decimal, finds no digit and stays
    // as written.
    const bool hex = rest.size() > 2 && rest[2] == 'x';
    qsizetype at = hex ? 3 : 2;
    char32_t code = 0;
    const qsizetype digitsStart = at;
    for (; at < rest.size(); ++at) {
        const char c = rest[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        // `code` is at most 0x10FFFF before this step, so the product fits in 32 bits and the
        // check right after it catches an excess before it can wrap.
        code = code * (hex ? 16 : 10) + char32_t(digit);
        if (code > 0x10FFFF)
            return 0;
    }
    // Refuses a reference with no digits, such as "&#;", and one that does not end in a semicolon.
    if (at == digitsStart || at >= rest.size() || rest[at] != ';')
        return 0;
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    appendCodePoint(out, code);
    // `at` is the index of the semicolon. For "&#x41;" the code becomes 4, then 65, "A" is
    // appended and 6 is returned.
    return at + 1;
}

// Copies plain stretches whole and converts only the bytes between them. The bytes it stops at are
// ASCII, so no multi-byte character is split. The output is not scanned again: "&amp;lt;" becomes
// "&lt;", and a line feed written as "&#10;" in an attribute stays a line feed.
QString decode(QByteArrayView raw, bool references, bool attributeSpaces)
{
    QString out;
    out.reserve(raw.size());
    qsizetype plainStart = 0;
    // Appends the pending stretch but does not move `plainStart`; each caller sets it after
    // consuming its special bytes, or text would be repeated.
    auto flush = [&](qsizetype upTo) {
        if (upTo > plainStart)
            out.append(utf8Text(raw.sliced(plainStart, upTo - plainStart)));
    };
    for (qsizetype pos = 0; pos < raw.size();) {
        const char c = raw[pos];
        if (c == '\r') {
            flush(pos);
            out.append(attributeSpaces ? u' ' : u'\n');
            // A CR LF pair counts as one line end: "a\r\nb" gives one "\n" in text and one space
            // in an attribute.
            pos += pos + 1 < raw.size() && raw[pos + 1] == '\n' ? 2 : 1;
            plainStart = pos;
        } else if (attributeSpaces && (c == '\n' || c == '\t')) {
            flush(pos);
            out.append(u' ');
            plainStart = ++pos;
        } else if (references && c == '&') {
            flush(pos);
            const qsizetype taken = expandReference(raw, pos, out);
            if (taken == 0) {
                // The "&" was no reference, so it becomes the first byte of the next plain stretch
                // and is kept as written.
                plainStart = pos;
                ++pos;
            } else {
                pos += taken;
                plainStart = pos;
            }
        } else {
            ++pos;
        }
    }
    // The last stretch has no special byte after it to trigger its flush.
    flush(raw.size());
    return out;
}

} // namespace

unsigned int parseOptions()
{
    // parse_full does not include white-space-only text. Without the second flag pugixml would
    // drop nodes that Scanner records, and agreesWithPugixml would refuse ordinary indented files.
    return pugi::parse_full | pugi::parse_ws_pcdata;
}

ParseError errorAt(QByteArrayView bytes, qsizetype offset, QString description)
{
    ParseError error{std::move(description), offset};
    // An offset past the end is clamped for the line and column, while error.offset keeps the
    // value passed in.
    const qsizetype limit = std::min(offset, bytes.size());
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < limit; ++i) {
        if (bytes[i] == '\n') {
            ++error.line;
            lineStart = i + 1;
        }
    }
    error.column = int(utf8Text(bytes.sliced(lineStart, limit - lineStart)).size()) + 1;
    return error;
}

std::expected<Document, ParseError> index(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of input held for a later
    // call. The decoder works lazily: the conversion to QString below is what runs it, and
    // hasError() means nothing before that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)QString(utf8.decode(bytes));
    if (utf8.hasError()) {
        // The clamp to 0 covers the case where Qt reports an error but firstInvalidUtf8 finds none
        // and returns -1.
        return std::unexpected(errorAt(bytes, std::max<qsizetype>(firstInvalidUtf8(bytes), 0),
                                       QStringLiteral("the file is not valid UTF-8")));
    }

    // XML allows no NUL, and pugixml would silently end the document at one.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return std::unexpected(errorAt(bytes, nul, QStringLiteral("the file holds a NUL character")));

    pugi::xml_document parsed;
    // load_buffer parses a copy of its own, so `bytes` stays as it was for the walk that follows.
    const pugi::xml_parse_result result =
        parsed.load_buffer(bytes.data(), size_t(bytes.size()), parseOptions(), pugi::encoding_utf8);
    if (!result)
        return std::unexpected(errorAt(bytes, qsizetype(result.offset), QString::fromUtf8(result.description())));

    auto document = Scanner(bytes).run();
    // Here the scanner knows where it stopped; the comparison below gives only yes or no, so its
    // error points at offset 0.
    if (!document)
        return std::unexpected(errorAt(bytes, document.error(), QStringLiteral("markup the index cannot follow")));
    if (!agreesWithPugixml(bytes, parsed, *document))
        return std::unexpected(errorAt(bytes, 0, QStringLiteral("markup the index cannot follow")));
    return std::move(*document);
}

// Names are compared as raw bytes, and the first match wins if a name is repeated. Strip the
// quotes with unquoted() before passing the value to decodeAttribute.
std::optional<Span> attributeValue(QByteArrayView bytes, const Node &node, QByteArrayView name)
{
    for (const Attribute &attribute : node.attributes) {
        if (view(bytes, attribute.name) == name)
            return attribute.value;
    }
    return std::nullopt;
}

QString decodeText(QByteArrayView raw)
{
    return decode(raw, true, false);
}

QString decodeAttribute(QByteArrayView raw)
{
    return decode(raw, true, true);
}

QString decodeLiteral(QByteArrayView raw)
{
    // References stay as written because XML does not expand them in comments and CDATA: "&lt;"
    // there is four characters of text.
    return decode(raw, false, false);
}

// `index` must be a valid position in document.nodes; it is not checked.
QString nodeText(QByteArrayView bytes, const Document &document, int index)
{
    const Node &node = document.nodes[index];
    switch (node.kind) {
    case NodeKind::text:
        return decodeText(view(bytes, node.inner));
    case NodeKind::comment:
    case NodeKind::cdata:
        return decodeLiteral(view(bytes, node.inner));
    case NodeKind::element: {
        // Descendants follow their element in document order: a loop, not a recursion, so
        // deep nesting cannot exhaust the stack.
        QString text;
        for (qsizetype i = index + 1; i < document.nodes.size(); ++i) {
            const Node &inside = document.nodes[i];
            // The first node that begins at or past this element's end is outside it, and so are
            // those after it. For "<a>x<!--c--><b>y</b></a>" the result is "xy": the comment is
            // passed over and the text within b is included.
            if (inside.whole.begin >= node.whole.end)
                break;
            if (inside.kind == NodeKind::text)
                text += decodeText(view(bytes, inside.inner));
            else if (inside.kind == NodeKind::cdata)
                text += decodeLiteral(view(bytes, inside.inner));
        }
        return text;
    }
    case NodeKind::declaration:
    case NodeKind::doctype:
    case NodeKind::processingInstruction:
        return {};
    }
    return {};
}

QString utf8Text(QByteArrayView raw)
{
    // A U+FEFF at the start of a slice is text like any other here, not a byte order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(raw);
}

QByteArray lineEnding(QByteArrayView bytes)
{
    const qsizetype newline = bytes.indexOf('\n');
    // The test for > 0 covers both no newline at all (-1) and one at offset 0, which has no byte
    // before it. In a file with mixed line ends the first one decides.
    if (newline > 0 && bytes[newline - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\n");
}

} // namespace varnolt::xmlspans
