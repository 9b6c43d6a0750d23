#include "formats/xml/resourcefile.h"

#include "core/extraskeys.h"

#include <QSet>

namespace varnolt {

QString rawValue(XMLStringNodeName name)
{
    switch (name) {
    case XMLStringNodeName::string: return QStringLiteral("string");
    case XMLStringNodeName::stringArray: return QStringLiteral("string-array");
    case XMLStringNodeName::plurals: return QStringLiteral("plurals");
    }
    return {};
}

std::optional<XMLStringNodeName> xmlStringNodeNameFromRawValue(const QString &text)
{
    for (const auto name : {XMLStringNodeName::string, XMLStringNodeName::stringArray, XMLStringNodeName::plurals}) {
        if (rawValue(name) == text)
            return name;
    }
    return std::nullopt;
}

} // namespace varnolt

namespace varnolt::resources {

namespace {

using xmlspans::Document;
using xmlspans::Node;
using xmlspans::NodeKind;

QVariantMap attributesOf(QByteArrayView bytes, const Node &node)
{
    QVariantMap attributes;
    for (const auto &attribute : node.attributes) {
        attributes.insert(xmlspans::utf8Text(xmlspans::view(bytes, attribute.name)),
                          xmlspans::decodeAttribute(xmlspans::view(bytes, xmlspans::unquoted(attribute.value))));
    }
    return attributes;
}

std::optional<QString> attribute(QByteArrayView bytes, const Node &node, QByteArrayView name)
{
    const auto value = xmlspans::attributeValue(bytes, node, name);
    if (!value)
        return std::nullopt;
    return xmlspans::decodeAttribute(xmlspans::view(bytes, xmlspans::unquoted(*value)));
}

bool isBlankText(QByteArrayView bytes, const Node &node)
{
    return node.kind == NodeKind::text && isBlank(xmlspans::view(bytes, node.inner));
}

class Reader {
public:
    Reader(QByteArrayView bytes, File &file) : m_bytes(bytes), m_file(file) {}

    void run()
    {
        walk(m_file.root, [&](int child, const Node &node, int position, Pending &pending) {
            const auto name = attribute(m_bytes, node, "name");
            if (!name || name->isEmpty())
                return;
            const QByteArrayView tag = xmlspans::view(m_bytes, node.name);
            if (tag == "string") {
                Entry entry = make(child, *name, XMLStringNodeName::string, position);
                take(pending, entry);
                add(std::move(entry));
            } else if (tag == "string-array" || tag == "plurals") {
                // Two of one name (which Android's build refuses) cannot be told apart where an
                // item goes back: the file is refused for writing, naming it.
                const QByteArray id = tag.toByteArray() + '\0' + name->toUtf8();
                if (!m_containers.contains(id))
                    m_containers.insert(id);
                else if (!m_file.repeatedKeys.contains(*name))
                    m_file.repeatedKeys.append(*name);
                // A comment before the array or plurals heads it and belongs to no row: given
                // to the next string, a removal of that string would take it along.
                pending = {};
                items(child, *name, tag == "plurals");
            }
        });
    }

private:
    Entry make(int node, const QString &key, XMLStringNodeName kind, int position)
    {
        const Node &element = m_file.document.nodes[node];
        Entry entry;
        entry.kind = kind;
        entry.node = node;
        entry.line.key = key;
        entry.line.value = elementValue(m_bytes, m_file.document, node, &entry.innerXML);
        entry.line.originalIndex = position;
        entry.line.extras.insert(XMLExtrasKey::XMLStringNodeName, rawValue(kind));
        entry.line.extras.insert(ExtrasKey::XMLAttributes, attributesOf(m_bytes, element));
        if (entry.innerXML)
            entry.line.extras.insert(XMLExtrasKey::XMLInnerXML, true);
        return entry;
    }

    void items(int parent, const QString &name, bool plurals)
    {
        const QVariantMap parentAttributes = attributesOf(m_bytes, m_file.document.nodes[parent]);
        int count = 0;
        walk(parent, [&](int child, const Node &node, int position, Pending &pending) {
            QString key;
            if (plurals) {
                const auto quantity = attribute(m_bytes, node, "quantity");
                if (!quantity)
                    return;
                key = name + u'_' + *quantity;
            } else {
                if (xmlspans::view(m_bytes, node.name) != "item")
                    return;
                key = name + u'_' + QString::number(count++);
            }
            Entry entry = make(child, key, plurals ? XMLStringNodeName::plurals : XMLStringNodeName::stringArray,
                               position);
            entry.parentNode = parent;
            entry.parentName = name;
            entry.line.extras.insert(ExtrasKey::XMLParentAttributes, parentAttributes);
            take(pending, entry);
            add(std::move(entry));
        });
    }

    /// The comment waiting for the next row of one level, its node, and whether it stands
    /// directly before the element now walked.
    struct Pending {
        std::optional<QString> text;
        int node = -1;
        bool adjacent = false;
    };

    /// A comment further up (a color between) still shows on the row, but is not its own: a
    /// removal of the row leaves it.
    static void take(Pending &pending, Entry &entry)
    {
        entry.line.comment = pending.text.value_or(QString());
        entry.commentNode = pending.adjacent ? pending.node : -1;
        pending = {};
    }

    /// Calls `onElement` for each element child of `parent` with its position and the pending
    /// comment of this level (a comment sets it; blank text is no node).
    template <typename OnElement>
    void walk(int parent, OnElement onElement)
    {
        const Document &document = m_file.document;
        Pending pending;
        int previous = -1;
        for (const int child : document.nodes[parent].children) {
            const Node &node = document.nodes[child];
            if (isBlankText(m_bytes, node))
                continue;
            const int position = m_position++;
            if (node.kind == NodeKind::comment) {
                pending = {xmlspans::decodeLiteral(xmlspans::view(m_bytes, node.inner)), child};
            } else if (node.kind == NodeKind::element) {
                pending.adjacent = pending.node >= 0 && pending.node == previous;
                onElement(child, node, position, pending);
            }
            previous = child;
        }
    }

    void add(Entry entry)
    {
        entry.line.extras.insert(XMLExtrasKey::XMLComment, entry.line.comment);
        if (m_keys.contains(entry.line.key)) {
            if (!m_file.repeatedKeys.contains(entry.line.key))
                m_file.repeatedKeys.append(entry.line.key);
        } else {
            m_keys.insert(entry.line.key);
        }
        m_file.entries.append(std::move(entry));
    }

    QByteArrayView m_bytes;
    File &m_file;
    QSet<QString> m_keys;
    // The arrays and plurals met, by tag and name.
    QSet<QByteArray> m_containers;
    // Position over the kept nodes of the whole file, so that items and strings never share one.
    int m_position = 0;
};

} // namespace

bool isBlank(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

std::expected<File, xmlspans::ParseError> read(QByteArrayView bytes)
{
    File file;
    if (isBlank(bytes))
        return file;
    auto document = xmlspans::index(bytes);
    if (!document)
        return std::unexpected(document.error());
    file.document = std::move(*document);
    const int root = file.document.root;
    if (root < 0 || xmlspans::view(bytes, file.document.nodes[root].name) != "resources")
        return file;
    file.root = root;
    Reader(bytes, file).run();
    return file;
}

QString elementValue(QByteArrayView bytes, const xmlspans::Document &document, int node, bool *innerXML)
{
    const Node &element = document.nodes[node];
    const bool markup = std::any_of(element.children.cbegin(), element.children.cend(), [&](int child) {
        return document.nodes[child].kind == NodeKind::element;
    });
    if (innerXML)
        *innerXML = markup;
    // Markup inside a value (placeholders, styling) is shown as written so that it survives
    // an edit.
    if (markup)
        return xmlspans::utf8Text(xmlspans::view(bytes, element.inner));
    return xmlspans::nodeText(bytes, document, node);
}

} // namespace varnolt::resources
