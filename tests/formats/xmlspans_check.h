/*
 * Parses the bytes again with pugixml, flattens that tree into a list and walks it beside the node
 * list of the index. Nodes are paired by position alone, so both lists have to be in document
 * order. The index holds byte ranges, which are cut from the bytes and decoded before they are
 * compared with pugixml's decoded strings. The bytes passed in must therefore be those the index
 * was built from.
 */
#pragma once

// Compares a span index with pugixml's own reading of the same bytes: the node kinds and names
// in document order, attribute names and values, and every text, comment and CDATA value.
// Shared by the xmlspans tests and the fuzz entry.

#include "formats/xml/xmlspans.h"

#include <QString>

#include <pugixml.hpp>

#include <optional>
#include <vector>

namespace varnolt::test {

// A pugixml type without a counterpart gives none, which equals no kind, so the caller reports it
// as a kind that differs.
inline std::optional<xmlspans::NodeKind> spanKind(pugi::xml_node_type type)
{
    using xmlspans::NodeKind;
    switch (type) {
    case pugi::node_element: return NodeKind::element;
    case pugi::node_pcdata: return NodeKind::text;
    case pugi::node_cdata: return NodeKind::cdata;
    case pugi::node_comment: return NodeKind::comment;
    case pugi::node_pi: return NodeKind::processingInstruction;
    case pugi::node_declaration: return NodeKind::declaration;
    case pugi::node_doctype: return NodeKind::doctype;
    default: return std::nullopt;
    }
}

/// None when the index agrees with pugixml, else what differs first.
inline std::optional<QString> mismatchWithPugixml(QByteArrayView bytes, const xmlspans::Document &document)
{
    using xmlspans::NodeKind;
    pugi::xml_document parsed;
    // The options are the index's own, because they decide which nodes pugixml keeps; other
    // options could shift the pairing.
    if (!parsed.load_buffer(bytes.data(), size_t(bytes.size()), xmlspans::parseOptions(), pugi::encoding_utf8))
        return QStringLiteral("pugixml refuses the bytes");
    std::vector<pugi::xml_node> order;
    // An explicit stack instead of recursion, so that deep nesting cannot exhaust the call stack.
    // Children are pushed last to first and so come off first to last: for a root r with children
    // a and b, the order is r, a, b.
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node child = parsed.last_child(); child; child = child.previous_sibling())
        stack.push_back(child);
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        order.push_back(node);
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
            stack.push_back(child);
    }
    // Equal counts are also what keeps the index into order within range below.
    if (qsizetype(order.size()) != document.nodes.size())
        return QStringLiteral("%1 nodes, pugixml has %2").arg(document.nodes.size()).arg(order.size());
    for (qsizetype i = 0; i < document.nodes.size(); ++i) {
        const xmlspans::Node &mine = document.nodes[i];
        const pugi::xml_node theirs = order[size_t(i)];
        const QString where = QStringLiteral("node %1 at byte %2: ").arg(i).arg(mine.whole.begin);
        if (spanKind(theirs.type()) != mine.kind)
            return where + QStringLiteral("kind differs");
        switch (mine.kind) {
        case NodeKind::element:
        case NodeKind::declaration: {
            if (mine.kind == NodeKind::element
                && xmlspans::utf8Text(xmlspans::view(bytes, mine.name)) != xmlspans::utf8Text(theirs.name()))
                return where + QStringLiteral("name differs");
            qsizetype a = 0;
            // Here a counts pugixml's attributes. One too many stops inside the loop, one too few
            // is caught by the comparison after it.
            for (pugi::xml_attribute attribute = theirs.first_attribute(); attribute; attribute = attribute.next_attribute(), ++a) {
                if (a >= mine.attributes.size())
                    return where + QStringLiteral("attribute missing");
                const auto &span = mine.attributes[a];
                // The value's range includes its quotes, which have to go before decoding.
                if (xmlspans::utf8Text(xmlspans::view(bytes, span.name)) != xmlspans::utf8Text(attribute.name())
                    || xmlspans::decodeAttribute(xmlspans::view(bytes, xmlspans::unquoted(span.value)))
                        != xmlspans::utf8Text(attribute.value()))
                    return where + QStringLiteral("attribute %1 differs").arg(xmlspans::utf8Text(attribute.name()));
            }
            if (a != mine.attributes.size())
                return where + QStringLiteral("attribute count differs");
            break;
        }
        case NodeKind::text:
        case NodeKind::comment:
        case NodeKind::cdata:
            if (xmlspans::nodeText(bytes, document, int(i)) != xmlspans::utf8Text(theirs.value()))
                return where + QStringLiteral("text differs: [%1] vs [%2]")
                                   .arg(xmlspans::nodeText(bytes, document, int(i)), xmlspans::utf8Text(theirs.value()));
            break;
        // Only the target is compared, not the data after it.
        case NodeKind::processingInstruction:
            if (xmlspans::utf8Text(xmlspans::view(bytes, mine.name)) != xmlspans::utf8Text(theirs.name()))
                return where + QStringLiteral("target differs");
            break;
        // For a DOCTYPE, kind and position are the whole comparison.
        case NodeKind::doctype:
            break;
        }
    }
    return std::nullopt;
}

} // namespace varnolt::test
