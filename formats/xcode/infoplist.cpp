#include "formats/xcode/infoplist.h"

#include "formats/xcode/binaryplist.h"
#include "formats/xcode/interfacefile.h"
#include "formats/xml/xmlspans.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <memory>

namespace varnolt::infoplist {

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

namespace {

FileLineValueHolder lineOf(QString key, QString value, int index)
{
    FileLineValueHolder line;
    line.key = std::move(key);
    line.value = std::move(value);
    line.variableName = variableName(line.value);
    line.originalIndex = index;
    return line;
}

// A key given twice shows one row, its later value, as a dictionary read from the file holds it
// (such a file is refused for writing).
void keepLastOfEachKey(QList<FileLineValueHolder> &lines)
{
    QHash<QString, qsizetype> last;
    for (qsizetype k = 0; k < lines.size(); ++k)
        last.insert(lines[k].key, k);
    if (last.size() == lines.size())
        return;
    QList<FileLineValueHolder> kept;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (last.value(lines[k].key) == k) {
            kept.append(std::move(lines[k]));
            kept.last().originalIndex = int(kept.size() - 1);
        }
    }
    lines = std::move(kept);
}

// The root dictionary of an XML property list as the in-place editor sees it: each <key> with
// the element after it.
struct XmlDict {
    xmlspans::Document document;
    int dict = -1;
    struct Entry {
        int key = -1;
        int value = -1;
        QString text; ///< the key
    };
    QList<Entry> entries;
    QList<int> elements; ///< the dictionary's element children
    std::optional<QString> repeatedKey;
};

std::expected<XmlDict, QString> xmlDict(const QByteArray &bytes)
{
    auto document = xmlspans::index(bytes);
    if (!document)
        return std::unexpected(document.error().description);
    XmlDict out;
    out.document = std::move(*document);
    const auto &nodes = out.document.nodes;
    using xmlspans::view;
    if (out.document.root >= 0) {
        for (int child : nodes[out.document.root].children) {
            if (nodes[child].kind == xmlspans::NodeKind::element && view(bytes, nodes[child].name) == "dict") {
                out.dict = child;
                break;
            }
        }
    }
    if (out.dict < 0)
        return std::unexpected(QStringLiteral("the property list has no root dictionary"));
    for (int child : nodes[out.dict].children) {
        if (nodes[child].kind == xmlspans::NodeKind::element)
            out.elements.append(child);
    }
    // Keys and values alternate; anything else (a key without its value) would take an added
    // key for its value, and the file would no longer read.
    for (qsizetype k = 0; k < out.elements.size(); ++k) {
        if ((view(bytes, nodes[out.elements[k]].name) == "key") != (k % 2 == 0) || out.elements.size() % 2 != 0)
            return std::unexpected(QStringLiteral("the dictionary's keys and values do not pair"));
    }
    QSet<QString> seen;
    for (qsizetype k = 0; k + 1 < out.elements.size(); ++k) {
        QString text = xmlspans::nodeText(bytes, out.document, out.elements[k]);
        if (!out.repeatedKey && seen.contains(text))
            out.repeatedKey = text;
        seen.insert(text);
        out.entries.append({out.elements[k], out.elements[k + 1], std::move(text)});
        ++k;
    }
    return out;
}

// The text-valued entries of a dictionary the property-list library read.
QList<FileLineValueHolder> stringLines(plist_t dict)
{
    QList<FileLineValueHolder> lines;
    binaryplist::forEachItem(dict, [&](const QString &key, plist_t value) {
        if (plist_get_node_type(value) == PLIST_STRING)
            lines.append(lineOf(key, binaryplist::stringOf(value), int(lines.size())));
    });
    return lines;
}

// The text-valued entries the in-place editor finds in `dict`, the last of each key.
QList<FileLineValueHolder> spanLines(const QByteArray &bytes, const XmlDict &dict)
{
    QList<FileLineValueHolder> lines;
    for (const auto &entry : dict.entries) {
        if (xmlspans::view(bytes, dict.document.nodes[entry.value].name) != "string")
            continue;
        lines.append(lineOf(entry.text, xmlspans::nodeText(bytes, dict.document, entry.value), int(lines.size())));
    }
    keepLastOfEachKey(lines);
    return lines;
}

// Markup the two readings take apart (a processing instruction or comment holding what looks
// like the end of another): an edit made in place would land where the library does not look,
// and the file could end up reading as nothing. `library`: the last of each key.
bool readTwoWays(const QList<FileLineValueHolder> &library, const QList<FileLineValueHolder> &spans)
{
    return !std::equal(library.cbegin(), library.cend(), spans.cbegin(), spans.cend(),
                       [](const FileLineValueHolder &a, const FileLineValueHolder &b) {
                           return a.key == b.key && a.value == b.value;
                       });
}

QString twoWaysRefusal()
{
    return QStringLiteral("The file cannot be edited in place: its XML can be read as two different sets of entries.");
}

} // namespace

std::expected<Content, QString> read(const QByteArray &bytes)
{
    Content out;
    if (binaryplist::isBinary(bytes)) {
        auto parsed = binaryplist::parse(bytes);
        if (!parsed)
            return std::unexpected(parsed.error());
        out.writeRefusal = parsed->writeRefusal();
        binaryplist::forEachItem(parsed->root.get(), [&](const QString &key, plist_t value) {
            if (plist_get_node_type(value) == PLIST_STRING)
                out.lines.append(lineOf(key, binaryplist::stringOf(value), int(out.lines.size())));
        });
        keepLastOfEachKey(out.lines);
        return out;
    }
    plist_t root = nullptr;
    plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    const binaryplist::Plist owned(root);
    if (!root)
        return std::unexpected(QStringLiteral("the property list cannot be read"));
    if (plist_get_node_type(root) != PLIST_DICT)
        return std::unexpected(QStringLiteral("the property list is not a dictionary"));
    // The library's rows: those a file that cannot be edited in place shows.
    QList<FileLineValueHolder> libraryLines = stringLines(root);
    // The rows are what the writer will find: one reading of keys and texts on both sides.
    auto dict = xmlDict(bytes);
    if (!dict) {
        out.writeRefusal = QStringLiteral("The file cannot be edited in place: %1.").arg(dict.error());
        out.lines = std::move(libraryLines);
        return out;
    }
    if (dict->repeatedKey)
        out.writeRefusal = binaryplist::repeatedKeyRefusal(*dict->repeatedKey);
    out.lines = spanLines(bytes, *dict);
    keepLastOfEachKey(libraryLines);
    if (out.writeRefusal.isEmpty() && readTwoWays(libraryLines, out.lines)) {
        out.writeRefusal = twoWaysRefusal();
        out.lines = std::move(libraryLines);
    }
    return out;
}

std::expected<QList<FileLineValueHolder>, QString> lines(const QByteArray &bytes)
{
    auto content = read(bytes);
    if (!content)
        return std::unexpected(content.error());
    return std::move(content->lines);
}

namespace {

struct Edit {
    xmlspans::Span span;
    QByteArray bytes;
};

// An entry's bytes: from the line end and indentation that lead up to its key to the end of
// its value. A removed entry takes them along (blank lines before it stay), and an entry put
// back brings them again.
xmlspans::Span entrySpan(QByteArrayView bytes, const xmlspans::Document &document, const XmlDict::Entry &entry)
{
    qsizetype begin = document.nodes[entry.key].whole.begin;
    while (begin > 0 && (bytes[begin - 1] == ' ' || bytes[begin - 1] == '\t'))
        --begin;
    if (begin > 0 && bytes[begin - 1] == '\n')
        --begin;
    if (begin > 0 && bytes[begin - 1] == '\r')
        --begin;
    return {begin, document.nodes[entry.value].whole.end};
}

bool isString(QByteArrayView bytes, const xmlspans::Document &document, int node)
{
    return xmlspans::view(bytes, document.nodes[node].name) == "string";
}

// The <string> element holding `text`: as read when it read as that text, else the element
// with its content replaced.
QByteArray stringElement(QByteArrayView bytes, const xmlspans::Document &document, int node, const QString &text)
{
    const auto &value = document.nodes[node];
    if (xmlspans::nodeText(bytes, document, node) == text)
        return xmlspans::view(bytes, value.whole).toByteArray();
    const QByteArray escaped = interfacefile::escapeText(text).toUtf8();
    if (value.selfClosing)
        return "<string>" + escaped + "</string>";
    return xmlspans::view(bytes, {value.whole.begin, value.inner.begin}).toByteArray() + escaped
           + xmlspans::view(bytes, {value.inner.end, value.whole.end}).toByteArray();
}

// The property list the rows were read from, where it helps: entries back to what it held get
// its bytes, and entries put back go where it had them.
struct AsRead {
    QByteArrayView bytes;
    XmlDict dict;
    QHash<QString, qsizetype> index; // key to entry

    const XmlDict::Entry *entry(const QString &key) const
    {
        const auto found = index.constFind(key);
        return found == index.cend() ? nullptr : &dict.entries[*found];
    }
};

std::optional<AsRead> asReadOf(const QByteArray &bytes)
{
    if (bytes.isEmpty() || binaryplist::isBinary(bytes))
        return std::nullopt;
    auto dict = xmlDict(bytes);
    if (!dict || dict->repeatedKey)
        return std::nullopt;
    AsRead out{bytes, std::move(*dict), {}};
    for (qsizetype k = 0; k < out.dict.entries.size(); ++k)
        out.index.insert(out.dict.entries[k].text, k);
    return out;
}

} // namespace

std::expected<QByteArray, QString> applyXml(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                            const QStringList &removed, const QByteArray &asReadBytes)
{
    auto dict = xmlDict(bytes);
    if (!dict)
        return std::unexpected(dict.error());
    if (dict->repeatedKey)
        return std::unexpected(binaryplist::repeatedKeyRefusal(*dict->repeatedKey));
    {
        plist_t root = nullptr;
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
        const binaryplist::Plist owned(root);
        QList<FileLineValueHolder> library = root && plist_get_node_type(root) == PLIST_DICT ? stringLines(root)
                                                                                          : QList<FileLineValueHolder>{};
        keepLastOfEachKey(library);
        if (!root || plist_get_node_type(root) != PLIST_DICT || readTwoWays(library, spanLines(bytes, *dict)))
            return std::unexpected(twoWaysRefusal());
    }
    using xmlspans::view;
    const xmlspans::Document *document = &dict->document;
    const QList<int> &elements = dict->elements;
    const std::optional<AsRead> asRead = asReadOf(asReadBytes);
    QHash<QString, XmlDict::Entry> entries;
    for (const auto &entry : dict->entries)
        entries.insert(entry.text, entry);
    QList<Edit> edits;
    QByteArrayList added;
    const QByteArray eol = xmlspans::lineEnding(bytes);
    // New keys take the indentation of the dictionary's first key.
    QByteArray indent = "\t";
    if (!entries.isEmpty()) {
        const auto first = document->nodes[elements.first()].whole.begin;
        // Only the blanks before it: markup earlier on its line is no indentation.
        qsizetype start = first;
        while (start > 0 && (bytes[start - 1] == ' ' || bytes[start - 1] == '\t'))
            --start;
        indent = bytes.mid(start, first - start);
    }
    const QSet<QString> removing(removed.cbegin(), removed.cend());
    // Entries put back: by the place they go, in the order they were read.
    QMap<qsizetype, QMap<qsizetype, QByteArray>> putBack;
    for (const auto &row : rows) {
        const auto found = entries.constFind(row.key);
        const XmlDict::Entry *read = asRead ? asRead->entry(row.key) : nullptr;
        if (read && !isString(asRead->bytes, asRead->dict.document, read->value))
            read = nullptr;
        // An empty dictionary written as one element has no place inside it: a key put back
        // into it is added as a new one, which opens it.
        if (found == entries.cend() && read && !document->nodes[dict->dict].selfClosing) {
            const qsizetype k = asRead->index.value(row.key);
            const xmlspans::Span span = entrySpan(asRead->bytes, asRead->dict.document, *read);
            const auto &readValue = asRead->dict.document.nodes[read->value];
            const QByteArray text = view(asRead->bytes, {span.begin, readValue.whole.begin}).toByteArray()
                                    + stringElement(asRead->bytes, asRead->dict.document, read->value, row.value);
            auto present = [&](qsizetype j) {
                const QString &key = asRead->dict.entries[j].text;
                return entries.contains(key) && !removing.contains(key);
            };
            // The bytes read from `from` to `to`, less the entries between that the file lacks.
            const xmlspans::Document &readDocument = asRead->dict.document;
            auto readLess = [&](qsizetype from, qsizetype to, qsizetype first, qsizetype last) {
                QByteArray out;
                for (qsizetype j = first; j < last; ++j) {
                    const xmlspans::Span gone = entrySpan(asRead->bytes, readDocument, asRead->dict.entries[j]);
                    out += view(asRead->bytes, {from, std::max(from, gone.begin)}).toByteArray();
                    from = std::max(from, gone.end);
                }
                return out + view(asRead->bytes, {from, std::max(from, to)}).toByteArray();
            };
            // After the entry read before it that the file still has (else the dictionary's
            // start), when what stood between them is there; else before the one read after it
            // (else the dictionary's end), when what stood between them is there; else right
            // after the one before.
            qsizetype before = k - 1;
            while (before >= 0 && !present(before))
                --before;
            qsizetype after = k + 1;
            while (after < asRead->dict.entries.size() && !present(after))
                ++after;
            qsizetype from = readDocument.nodes[asRead->dict.dict].startTag.end;
            qsizetype fromNow = document->nodes[dict->dict].startTag.end;
            if (before >= 0) {
                const auto &previous = asRead->dict.entries[before];
                from = readDocument.nodes[previous.value].whole.end;
                fromNow = document->nodes[entries.value(previous.text).value].whole.end;
            }
            qsizetype to = readDocument.nodes[asRead->dict.dict].endTag.begin;
            qsizetype toNow = document->nodes[dict->dict].endTag.begin;
            if (after < asRead->dict.entries.size()) {
                const auto &next = asRead->dict.entries[after];
                to = entrySpan(asRead->bytes, readDocument, next).begin;
                toNow = entrySpan(bytes, *document, entries.value(next.text)).begin;
            }
            qsizetype at = fromNow;
            const QByteArray lead = readLess(from, span.begin, before + 1, k);
            const QByteArray trail = readLess(readValue.whole.end, to, k + 1, after);
            if (QByteArrayView(bytes).sliced(fromNow).startsWith(lead))
                at = fromNow + lead.size();
            else if (QByteArrayView(bytes).first(toNow).endsWith(trail))
                at = toNow - trail.size();
            putBack[at].insert(k, text);
            continue;
        }
        if (found == entries.cend()) {
            added.append(indent + "<key>" + interfacefile::escapeText(row.key).toUtf8() + "</key>" + eol + indent
                         + "<string>" + interfacefile::escapeText(row.value).toUtf8() + "</string>");
            continue;
        }
        const auto &value = document->nodes[found->value];
        if (view(bytes, value.name) != "string")
            continue; // only text values are rows
        if (xmlspans::nodeText(bytes, *document, found->value) == row.value)
            continue;
        // Back to what was read: the value as it was written then.
        if (read && xmlspans::nodeText(asRead->bytes, asRead->dict.document, read->value) == row.value) {
            edits.append(Edit{value.whole, stringElement(asRead->bytes, asRead->dict.document, read->value, row.value)});
            continue;
        }
        const QByteArray text = interfacefile::escapeText(row.value).toUtf8();
        if (value.selfClosing)
            edits.append(Edit{value.whole, "<string>" + text + "</string>"});
        else
            edits.append(Edit{value.inner, text});
    }
    for (const auto &key : removed) {
        const auto found = entries.constFind(key);
        if (found != entries.cend())
            edits.append(Edit{entrySpan(bytes, *document, *found), QByteArray()});
    }
    if (!added.isEmpty()) {
        // Before the line of the dictionary's end tag. Where that tag shares its line with what
        // comes before it, it stays there: each entry starts a line of its own before it. Either
        // way taking an entry back (the line end and indentation before it with it) leaves the
        // lines as they were.
        const auto &node = document->nodes[dict->dict];
        qsizetype at = node.endTag.begin;
        const qsizetype lineStart = bytes.lastIndexOf('\n', at - 1) + 1;
        QByteArray text;
        if (node.selfClosing) {
            // "<dict/>" becomes "<dict>" + the entries + "</dict>".
            QByteArray start = view(bytes, node.whole).toByteArray();
            start.chop(2);
            for (const QByteArray &entry : std::as_const(added))
                text += eol + entry;
            edits.append(Edit{node.whole, start.trimmed() + '>' + text + "</dict>"});
        } else if (QByteArrayView(bytes).sliced(lineStart, at - lineStart).trimmed().isEmpty()) {
            // Before the line end of the line before, with that line end before each entry: the
            // line end a removal takes with the entry.
            at = lineStart - 1;
            if (at > 0 && bytes[at - 1] == '\r')
                --at;
            const QByteArray before = bytes.mid(at, lineStart - at);
            for (const QByteArray &entry : std::as_const(added))
                text += before + entry;
        } else {
            // After a carriage return the line feed takes one of its own, which a removal takes
            // with it.
            const QByteArray separator = at > 0 && bytes[at - 1] == '\r' ? QByteArray("\r\n") : eol;
            for (const QByteArray &entry : std::as_const(added))
                text += separator + entry;
        }
        if (!node.selfClosing)
            edits.append(Edit{{at, at}, text});
    }
    for (auto it = putBack.cbegin(); it != putBack.cend(); ++it) {
        QByteArray text;
        for (const QByteArray &entry : *it)
            text += entry;
        edits.append(Edit{{it.key(), it.key()}, text});
    }
    // From the end; where a change and an insertion meet, the change first, so that the
    // insertion lands before what it made. Insertions at one place land in the reverse order
    // of their edits: entries put back before new ones.
    std::ranges::stable_sort(edits, [](const Edit &a, const Edit &b) {
        return a.span.begin != b.span.begin ? a.span.begin > b.span.begin : a.span.size() > b.span.size();
    });
    QByteArray out = bytes;
    for (const auto &edit : edits)
        out.replace(edit.span.begin, edit.span.size(), edit.bytes);
    auto written = xmlDict(out);
    if (!written)
        return std::unexpected(QStringLiteral("the edited property list would not parse"));
    // Emptied again, a dictionary read as one element is that element again.
    const auto &now = written->document.nodes[written->dict];
    if (asRead && asRead->dict.document.nodes[asRead->dict.dict].selfClosing && now.inner.size() == 0 && !now.selfClosing)
        out.replace(now.whole.begin, now.whole.size(), view(asRead->bytes, asRead->dict.document.nodes[asRead->dict.dict].whole).toByteArray());
    return out;
}

std::expected<QByteArray, QString> applyBinary(const QByteArray &bytes, const QList<FileLineValueHolder> &rows,
                                               const QStringList &removed, const QByteArray &asReadBytes)
{
    auto parsed = binaryplist::parse(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (const QString refusal = parsed->writeRefusal(); !refusal.isEmpty())
        return std::unexpected(refusal);
    plist_t root = parsed->root.get();
    // libplist takes C strings: a NUL would cut a key or value short.
    for (const auto &row : rows) {
        if (row.key.contains(QChar(u'\0')) || row.value.contains(QChar(u'\0')))
            return std::unexpected(QStringLiteral("a text with a NUL character cannot be written to a binary property list"));
    }
    QSet<QString> touched;
    for (const auto &key : removed) {
        if (plist_dict_get_item(root, key.toUtf8().constData())) {
            plist_dict_remove_item(root, key.toUtf8().constData());
            touched.insert(key);
        }
    }
    for (const auto &row : rows) {
        plist_t current = plist_dict_get_item(root, row.key.toUtf8().constData());
        if (current && plist_get_node_type(current) != PLIST_STRING)
            continue;
        if (current && binaryplist::stringOf(current) == row.value)
            continue;
        plist_dict_set_item(root, row.key.toUtf8().constData(), plist_new_string(row.value.toUtf8().constData()));
        touched.insert(row.key);
    }
    return binaryplist::encode(root, bytes, touched, asReadBytes);
}

} // namespace varnolt::infoplist
