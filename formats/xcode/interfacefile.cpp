/*
 * Turns a storyboard or xib into rows of strings and writes edited rows back as replacements of
 * byte ranges, so the rest of the file keeps its exact bytes. The XML is indexed into spans over
 * the bytes, treeOf builds the element tree from them, and ibtool::properties finds the attribute
 * or element text behind each key. apply looks up each row's key there and gathers the
 * replacements. read takes its rows from ibtool or from the same parse, and notes why a file
 * cannot be written. Spans are offsets, so a document is only meaningful with the bytes it was
 * indexed from.
 */
#include "formats/xcode/interfacefile.h"

#include "formats/xml/xmlspans.h"
#include "platform/fs/files.h"
#include "platform/ibtool/ibtool.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

namespace varnolt::interfacefile {

// Line breaks and tabs become character references because an XML parser turns literal ones in an
// attribute into spaces. Of the two quote characters only the delimiter is escaped: between double
// quotes an apostrophe stays as it is.
QString escapeAttribute(const QString &text, QChar quote)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'\n': out += QStringLiteral("&#10;"); break;
        case u'\r': out += QStringLiteral("&#13;"); break;
        case u'\t': out += QStringLiteral("&#9;"); break;
        case u'"': out += quote == u'"' ? QStringLiteral("&quot;") : QStringLiteral("\""); break;
        case u'\'': out += quote == u'\'' ? QStringLiteral("&apos;") : QStringLiteral("'"); break;
        default: out += c;
        }
    }
    return out;
}

// Quotes, tabs and line feeds may stand as they are in element text. A carriage return may not: an
// XML parser would read a literal one as a line feed.
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'\r': out += QStringLiteral("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// The interface file as the extractor sees it, each element pointing back at its node.
struct Indexed {
    ibtool::Tree tree;
    // Element index to node index. It grows in step with `tree.elements`, so the two lists have
    // the same length.
    QList<int> nodeOf;
};

// Needs each parent to come before its children in `document.nodes`: the parent is looked up among
// the elements made so far, and one not found there leaves the element with parent -1.
Indexed treeOf(QByteArrayView bytes, const xmlspans::Document &document)
{
    Indexed out;
    QHash<int, int> elementOf; // node index to element index
    for (int n = 0; n < document.nodes.size(); ++n) {
        const auto &node = document.nodes[n];
        if (node.kind != xmlspans::NodeKind::element)
            continue;
        ibtool::Element element;
        element.name = xmlspans::utf8Text(xmlspans::view(bytes, node.name));
        for (const auto &attribute : node.attributes) {
            element.attributes.append(std::pair<QString, QString>{
                xmlspans::utf8Text(xmlspans::view(bytes, attribute.name)),
                 xmlspans::decodeAttribute(xmlspans::view(bytes, xmlspans::unquoted(attribute.value)))});
        }
        // Only text directly inside the element counts, joined across whatever stands between the
        // pieces: text "a", a comment and CDATA "b" give "ab". CDATA is decoded separately because
        // entities have no meaning in it.
        for (int child : node.children) {
            const auto &c = document.nodes[child];
            if (c.kind == xmlspans::NodeKind::text)
                element.text += xmlspans::decodeText(xmlspans::view(bytes, c.inner));
            else if (c.kind == xmlspans::NodeKind::cdata)
                element.text += xmlspans::decodeLiteral(xmlspans::view(bytes, c.inner));
        }
        // The size before the append is the index this element is about to get, so the parent can
        // list it already.
        const int index = int(out.tree.elements.size());
        element.parent = node.parent >= 0 ? elementOf.value(node.parent, -1) : -1;
        if (element.parent >= 0)
            out.tree.elements[element.parent].children.append(index);
        elementOf.insert(n, index);
        out.tree.elements.append(std::move(element));
        out.nodeOf.append(n);
    }
    return out;
}

// A replacement for one range of the file as it was before any edit.
struct Edit {
    xmlspans::Span span;
    QByteArray bytes;
};

QString describe(const xmlspans::ParseError &error)
{
    return QStringLiteral("%1 (line %2, column %3)").arg(error.description).arg(error.line).arg(error.column);
}

/// The properties of a file the index follows, and why it is not written (none: it is).
struct Parsed {
    xmlspans::Document document;
    Indexed indexed;
    QList<ibtool::Property> properties;
    std::optional<QString> refusal;
};

/// A property kept as element text whose element holds more than text refuses the file: an
/// edit replaces the element's whole content, and what it holds (another object's element,
/// with rows of its own) would go. Interface Builder never writes such a file.
std::expected<Parsed, xmlspans::ParseError> parse(QByteArrayView bytes)
{
    auto document = xmlspans::index(bytes);
    if (!document)
        return std::unexpected(document.error());
    Parsed out{std::move(*document), {}, {}, {}};
    out.indexed = treeOf(bytes, out.document);
    out.properties = ibtool::properties(out.indexed.tree);
    for (const auto &property : std::as_const(out.properties)) {
        // An empty attribute name means that the value is the element's text; a value kept in an
        // attribute can be replaced whatever the element contains.
        if (!property.attribute.isEmpty())
            continue;
        const auto &element = out.document.nodes[out.indexed.nodeOf[property.element]];
        for (const int child : element.children) {
            const auto kind = out.document.nodes[child].kind;
            if (kind != xmlspans::NodeKind::text && kind != xmlspans::NodeKind::cdata) {
                // A result and not an error: read() still shows the rows of such a file, while
                // parseForWriting() turns the refusal into a failure.
                out.refusal = QStringLiteral("The file cannot be edited in place: the text of \"%1\" holds markup "
                                             "besides its text.")
                                  .arg(property.key());
                return out;
            }
        }
    }
    return out;
}

/// The parse of a file the writer takes, else why it does not.
std::expected<Parsed, QString> parseForWriting(QByteArrayView bytes)
{
    auto parsed = parse(bytes);
    if (!parsed)
        return std::unexpected(describe(parsed.error()));
    if (parsed->refusal)
        return std::unexpected(*parsed->refusal);
    return std::move(*parsed);
}

} // namespace

std::expected<QByteArray, QString> extractStrings(const QByteArray &bytes)
{
    auto parsed = parseForWriting(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    return ibtool::stringsText(parsed->properties);
}

Content read(const QString &path, const strings::ReadFilter &filter)
{
    Content out;
    auto bytes = fs::readBytes(path);
    if (!bytes) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << path << bytes.error().message;
        return out;
    }
    // Kept before parsing, so that the caller has the bytes even when no rows come out.
    out.bytes = *bytes;
    std::expected<QByteArray, QString> text;
    if (auto parsed = parse(*bytes); !parsed) {
        out.writeRefusal = QStringLiteral("The file cannot be edited in place: %1.").arg(describe(parsed.error()));
        // With no tree to take properties from, ibtool is the one source of rows left.
        text = ibtool::generateStringsFile(path);
    } else {
        out.writeRefusal = parsed->refusal.value_or(QString());
        // An installed ibtool is preferred; the properties parsed here stand in for it otherwise.
        text = ibtool::installed() ? ibtool::generateStringsFile(path) : ibtool::stringsText(parsed->properties);
    }
    if (!text) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << path << text.error();
        return out;
    }
    auto content = strings::load(*text);
    if (!content) {
        qWarning().noquote() << QStringLiteral("读取文件错误:") << path << content.error().message();
        return out;
    }
    for (qsizetype k : strings::visibleEntries(content->entries, filter)) {
        const auto &entry = content->entries[k];
        FileLineValueHolder line;
        line.key = entry.key;
        line.value = entry.value;
        line.comment = entry.comment;
        // The position among all entries of the text, not among the lines returned: if the second
        // of three entries is hidden, the lines carry 0 and 2.
        line.originalIndex = int(k);
        out.lines.append(std::move(line));
    }
    return out;
}

namespace {

// An interface file's properties by key, each with the element that holds it.
struct Properties {
    xmlspans::Document document;
    Indexed indexed;
    QHash<QString, ibtool::Property> byKey;
};

std::expected<Properties, QString> propertiesOf(QByteArrayView bytes)
{
    auto parsed = parseForWriting(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    Properties out{std::move(parsed->document), std::move(parsed->indexed), {}};
    // Should two properties share a key, the last one is kept.
    for (auto &property : parsed->properties)
        out.byKey.insert(property.key(), std::move(property));
    return out;
}

} // namespace

std::expected<Applied, QString> apply(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                      const QByteArray &asReadBytes)
{
    auto now = propertiesOf(bytes);
    if (!now)
        return std::unexpected(now.error());
    const xmlspans::Document &document = now->document;
    // Stays empty when no earlier bytes were given or they are refused; changed values are then
    // always written in newly escaped form.
    std::optional<Properties> asRead;
    if (!asReadBytes.isEmpty()) {
        if (auto read = propertiesOf(asReadBytes))
            asRead = std::move(*read);
    }

    Applied out;
    QHash<qsizetype, Edit> edits; // by the span's start: a later row of one key wins
    for (const auto &row : rows) {
        // Rows hold the escaped .strings form, while properties hold plain text, so both key and
        // value are unescaped before any comparison.
        const QString text = strings::unescape(row.value);
        const QString key = strings::unescape(row.key);
        const auto found = now->byKey.constFind(key);
        if (found == now->byKey.cend()) {
            // A row without a value has nothing to lose, so its unknown key is not reported.
            if (!row.value.isEmpty())
                out.missing.append(row.key);
            continue;
        }
        // No edit for an equal value: rewriting it could change how the file spells it, for
        // example a character reference.
        if (found->value == text)
            continue;
        const auto &node = document.nodes[now->indexed.nodeOf[found->element]];
        // Back to what was read: the property's bytes as they were then.
        const auto read = asRead ? asRead->byKey.constFind(key) : QHash<QString, ibtool::Property>::const_iterator();
        // The property must also sit in the same attribute, or in element text both times, since
        // bytes escaped for one place may not fit the other.
        if (asRead && read != asRead->byKey.cend() && read->value == text && read->attribute == found->attribute) {
            const auto &was = asRead->document.nodes[asRead->indexed.nodeOf[read->element]];
            if (found->attribute.isEmpty()) {
                // A self-closing element has no content range to exchange, so if either version is
                // self-closing the whole element is replaced, tags included.
                const bool whole = was.selfClosing || node.selfClosing;
                const xmlspans::Span from = whole ? was.whole : was.inner;
                edits.insert(whole ? node.whole.begin : node.inner.begin,
                             {whole ? node.whole : node.inner, xmlspans::view(asReadBytes, from).toByteArray()});
                continue;
            }
            const auto value = xmlspans::attributeValue(bytes, node, found->attribute.toUtf8());
            const auto readValue = xmlspans::attributeValue(asReadBytes, was, read->attribute.toUtf8());
            // If either attribute cannot be located, the row goes on to the ordinary write below.
            if (value && readValue) {
                // Both spans include the quotes. A value read between apostrophes returns with
                // them, so its escapes still match its delimiter.
                edits.insert(value->begin, {*value, xmlspans::view(asReadBytes, *readValue).toByteArray()});
                continue;
            }
        }
        if (found->attribute.isEmpty() && node.selfClosing) {
            // An empty <string key="..."/> opens to hold the text; written after it, the text
            // would land in the parent.
            const QByteArray tag = bytes.mid(node.startTag.begin, node.startTag.size() - 2);
            edits.insert(node.whole.begin, {node.whole, tag + '>' + escapeText(text).toUtf8() + "</"
                                                            + xmlspans::view(bytes, node.name).toByteArray() + '>'});
        } else if (found->attribute.isEmpty()) {
            // Element text: the whole content gives way to the new text.
            edits.insert(node.inner.begin, {node.inner, escapeText(text).toUtf8()});
        } else {
            const auto value = xmlspans::attributeValue(bytes, node, found->attribute.toUtf8());
            if (!value)
                continue;
            // The span starts at the opening quote. Only what lies between the quotes is replaced,
            // so the file's own quote character decides which one needs escaping.
            const QChar quote = QChar::fromLatin1(bytes[value->begin]);
            const auto inner = xmlspans::unquoted(*value);
            edits.insert(inner.begin, {inner, escapeAttribute(text, quote).toUtf8()});
        }
    }
    QList<Edit> ordered = edits.values();
    // Last position first, because the spans refer to the unedited bytes: a longer text put in at
    // 100 leaves an edit at 40 where it was, but not the other way round.
    std::ranges::sort(ordered, [](const Edit &a, const Edit &b) { return a.span.begin > b.span.begin; });
    out.bytes = bytes;
    for (const auto &edit : ordered)
        out.bytes.replace(edit.span.begin, edit.span.size(), edit.bytes);
    return out;
}

} // namespace varnolt::interfacefile
