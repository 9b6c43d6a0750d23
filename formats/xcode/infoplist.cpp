#include "formats/xcode/infoplist.h"

#include "formats/xcode/interfacefile.h"
#include "formats/xml/xmlspans.h"

#include <QHash>

#include <plist/plist.h>

#include <algorithm>
#include <memory>

namespace varnolt::infoplist {

namespace {

struct PlistFree {
    void operator()(void *p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

} // namespace

std::optional<QString> variableName(const QString &value)
{
    const auto start = value.indexOf(QStringLiteral("$("));
    if (start < 0)
        return std::nullopt;
    const auto end = value.lastIndexOf(u')');
    if (end < start + 2)
        return std::nullopt;
    return value.mid(start + 2, end - start - 2);
}

std::expected<QList<FileLineValueHolder>, QString> lines(const QByteArray &bytes)
{
    plist_t root = nullptr;
    if (bytes.startsWith("bplist"))
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    PlistPtr owned(root);
    if (!root)
        return std::unexpected(QStringLiteral("the property list cannot be read"));
    if (plist_get_node_type(root) != PLIST_DICT)
        return std::unexpected(QStringLiteral("the property list is not a dictionary"));
    QList<FileLineValueHolder> out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    if (!it)
        return out;
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, it, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        if (plist_get_node_type(value) == PLIST_STRING) {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(value, &length);
            FileLineValueHolder line;
            line.key = QString::fromUtf8(key);
            line.value = text ? QString::fromUtf8(text, qsizetype(length)) : QString();
            line.variableName = variableName(line.value);
            line.originalIndex = int(out.size());
            out.append(std::move(line));
        }
        std::free(key);
    }
    std::free(it);
    return out;
}

std::expected<QByteArray, QString> applyXml(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                            const QStringList &removed)
{
    auto document = xmlspans::index(bytes);
    if (!document)
        return std::unexpected(document.error().description);
    using xmlspans::view;
    // The root dictionary: the first <dict> child of <plist>.
    int dict = -1;
    if (document->root >= 0) {
        for (int child : document->nodes[document->root].children) {
            const auto &node = document->nodes[child];
            if (node.kind == xmlspans::NodeKind::element && view(bytes, node.name) == "dict") {
                dict = child;
                break;
            }
        }
    }
    if (dict < 0)
        return std::unexpected(QStringLiteral("the property list has no root dictionary"));
    // Each <key> of the dictionary, with its value element.
    struct Entry {
        int key = -1;
        int value = -1;
    };
    QHash<QString, Entry> entries;
    QList<int> elements;
    for (int child : document->nodes[dict].children) {
        if (document->nodes[child].kind == xmlspans::NodeKind::element)
            elements.append(child);
    }
    for (qsizetype k = 0; k + 1 < elements.size(); ++k) {
        const auto &node = document->nodes[elements[k]];
        if (view(bytes, node.name) != "key")
            continue;
        entries.insert(xmlspans::nodeText(bytes, *document, elements[k]), {elements[k], elements[k + 1]});
        ++k;
    }
    struct Edit {
        xmlspans::Span span;
        QByteArray bytes;
    };
    QList<Edit> edits;
    QByteArray added;
    const QByteArray eol = xmlspans::lineEnding(bytes);
    // New keys take the indentation of the dictionary's first key.
    QByteArray indent = "\t";
    if (!entries.isEmpty()) {
        const auto first = document->nodes[elements.first()].whole.begin;
        auto lineStart = bytes.lastIndexOf('\n', first - 1) + 1;
        indent = bytes.mid(lineStart, first - lineStart);
    }
    for (const auto &row : rows) {
        const auto found = entries.constFind(row.key);
        if (found == entries.cend()) {
            added += indent + "<key>" + interfacefile::escapeText(row.key).toUtf8() + "</key>" + eol + indent
                     + "<string>" + interfacefile::escapeText(row.value).toUtf8() + "</string>" + eol;
            continue;
        }
        const auto &value = document->nodes[found->value];
        if (view(bytes, value.name) != "string")
            continue; // only text values are rows
        if (xmlspans::nodeText(bytes, *document, found->value) == row.value)
            continue;
        const QByteArray text = interfacefile::escapeText(row.value).toUtf8();
        if (value.selfClosing)
            edits.append(Edit{value.whole, "<string>" + text + "</string>"});
        else
            edits.append(Edit{value.inner, text});
    }
    for (const auto &key : removed) {
        const auto found = entries.constFind(key);
        if (found == entries.cend())
            continue;
        // The key and value lines go, with the line's indentation and end.
        qsizetype begin = document->nodes[found->key].whole.begin;
        qsizetype end = document->nodes[found->value].whole.end;
        const qsizetype lineStart = bytes.lastIndexOf('\n', begin - 1) + 1;
        if (QByteArrayView(bytes).sliced(lineStart, begin - lineStart).trimmed().isEmpty())
            begin = lineStart;
        const qsizetype lineEnd = bytes.indexOf('\n', end);
        if (lineEnd >= 0 && QByteArrayView(bytes).sliced(end, lineEnd - end).trimmed().isEmpty())
            end = lineEnd + 1;
        edits.append(Edit{{begin, end}, QByteArray()});
    }
    if (!added.isEmpty()) {
        // Before the line of the dictionary's end tag.
        const auto &node = document->nodes[dict];
        qsizetype at = node.endTag.begin;
        const qsizetype lineStart = bytes.lastIndexOf('\n', at - 1) + 1;
        if (QByteArrayView(bytes).sliced(lineStart, at - lineStart).trimmed().isEmpty())
            at = lineStart;
        else
            added.prepend(eol);
        edits.append(Edit{{at, at}, added});
    }
    std::ranges::sort(edits, [](const Edit &a, const Edit &b) { return a.span.begin > b.span.begin; });
    QByteArray out = bytes;
    for (const auto &edit : edits)
        out.replace(edit.span.begin, edit.span.size(), edit.bytes);
    if (!xmlspans::index(out))
        return std::unexpected(QStringLiteral("the edited property list would not parse"));
    return out;
}

} // namespace varnolt::infoplist
