#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

/// A byte-range index of an XML document, for writers that change a few bytes of a file and
/// keep every other byte. pugixml parses the same bytes first and alone decides whether they are
/// well-formed; the index then records where each node lies. It knows nothing of any file
/// format built on XML.
namespace varnolt::xmlspans {

/// A half-open byte range [begin, end) of the document.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;

    qsizetype size() const { return end - begin; }
    bool isEmpty() const { return end == begin; }
    friend bool operator==(const Span &, const Span &) = default;
};

enum class NodeKind { element, text, comment, cdata, declaration, doctype, processingInstruction };

struct Attribute {
    Span name;
    /// The value with its quotes.
    Span value;
    /// From the name to the closing quote.
    Span whole;
};

struct Node {
    NodeKind kind = NodeKind::text;
    /// The whole node, markup included.
    Span whole;
    /// element: between the start and end tags; comment, cdata: between the markers; text: the
    /// text; declaration, processing instruction, doctype: between "<?" or "<!DOCTYPE" and the end.
    Span inner;
    /// element and processing instruction: the name (target).
    Span name;
    /// element: the start tag, and the end tag (empty, at the start tag's end, when self-closing).
    Span startTag;
    Span endTag;
    bool selfClosing = false;
    /// element and declaration: the attributes in document order.
    QList<Attribute> attributes;
    /// Index of the parent node, -1 at the top level.
    int parent = -1;
    /// Indices of the child nodes in document order.
    QList<int> children;
};

struct Document {
    /// Every node in document order (a parent before its children).
    QList<Node> nodes;
    /// The nodes at the top level. Text outside elements is no node, as in pugixml.
    QList<int> topLevel;
    /// The first element at the top level (-1: none).
    int root = -1;
};

/// Why the bytes are no document: pugixml's description and where it stopped.
struct ParseError {
    QString description;
    qsizetype offset = 0;
    int line = 1;
    int column = 1;
};

/// The parse options every user of the index shares: comments, CDATA, declarations, doctype
/// and white-space text kept; only XML's own entities and character references expanded
/// (pugixml never loads external entities or a DTD's).
unsigned int parseOptions();

/// Indexes `bytes` (UTF-8; a byte order mark is skipped). Fails when pugixml refuses them, when
/// they are not valid UTF-8 or hold a NUL, or when the index cannot follow what pugixml accepted.
std::expected<Document, ParseError> index(QByteArrayView bytes);

/// A ParseError for `offset` of `bytes`, with its line and column.
ParseError errorAt(QByteArrayView bytes, qsizetype offset, QString description);

inline QByteArrayView view(QByteArrayView bytes, Span span)
{
    return bytes.sliced(span.begin, span.size());
}

/// The value of attribute `name` of `node`, quotes included; none when it has none.
std::optional<Span> attributeValue(QByteArrayView bytes, const Node &node, QByteArrayView name);
/// The value span without its quotes.
inline Span unquoted(Span value) { return {value.begin + 1, value.end - 1}; }

/// Text as pugixml gives it: the five predefined entities and character references expanded
/// (others kept as written), line ends normalised to "\n".
QString decodeText(QByteArrayView raw);
/// An attribute value (without quotes) as pugixml gives it: decodeText, then tabs and line ends
/// as spaces.
QString decodeAttribute(QByteArrayView raw);
/// Comment and CDATA text as pugixml gives it: line ends normalised, nothing else.
QString decodeLiteral(QByteArrayView raw);
/// The text pugixml gives for `node`: its value for text, comment and CDATA nodes; for an
/// element the concatenation of its text and CDATA descendants.
QString nodeText(QByteArrayView bytes, const Document &document, int node);

/// UTF-8 bytes of a slice of the document as text: a leading U+FEFF is kept (QString::fromUtf8
/// would take it for a byte order mark).
QString utf8Text(QByteArrayView raw);

/// The line end the document uses: "\r\n" when its first line end is one, else "\n".
QByteArray lineEnding(QByteArrayView bytes);

} // namespace varnolt::xmlspans
