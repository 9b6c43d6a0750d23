#include "formats/xml/resourcepatch.h"

#include "core/extraskeys.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace varnolt::resources {

namespace {

using xmlspans::Document;
using xmlspans::Node;
using xmlspans::NodeKind;
using xmlspans::Span;

const QByteArray kUnit = QByteArrayLiteral("    ");
const QByteArray kFreshFile = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n</resources>\n");

bool isHorizontalSpace(char c)
{
    return c == ' ' || c == '\t';
}

/// A self-closing start tag ("<item />") as the start tag of an element with content ("<item>").
QByteArray openedTag(QByteArrayView tag)
{
    tag.chop(2);
    while (!tag.isEmpty() && (isHorizontalSpace(tag.back()) || tag.back() == '\n' || tag.back() == '\r'))
        tag.chop(1);
    return tag.toByteArray() + '>';
}

/// The start tag of a self-closing element, else nothing.
QByteArray selfClosingTag(QByteArrayView bytes, const xmlspans::Node &element)
{
    return element.selfClosing ? xmlspans::view(bytes, element.startTag).toByteArray() : QByteArray();
}

/// Whether the whole text is one double-quoted Android string, inside which quotes need no
/// backslash.
bool wrappedInQuotes(const QString &text)
{
    return text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"');
}

QString escapeQuotes(const QString &text, bool wrapped)
{
    if (wrapped)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    int backslashes = 0;
    for (const QChar c : text) {
        if ((c == u'\'' || c == u'"') && backslashes % 2 == 0)
            out.append(u'\\');
        backslashes = c == u'\\' ? backslashes + 1 : 0;
        out.append(c);
    }
    return out;
}

QByteArray escapeMarkupCharacters(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size() + 16);
    for (const char c : utf8) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        default: out.append(c);
        }
    }
    return out;
}

QByteArray escapeAttribute(const QString &text)
{
    QByteArray out = escapeMarkupCharacters(text);
    out.replace('"', "&quot;");
    return out;
}

/// A reference pugixml or any XML parser expands; a lone "&" typed in markup is none.
bool isReference(QByteArrayView rest)
{
    static constexpr QByteArrayView named[] = {"&amp;", "&lt;", "&gt;", "&apos;", "&quot;"};
    for (const QByteArrayView name : named) {
        if (rest.startsWith(name))
            return true;
    }
    if (!rest.startsWith("&#"))
        return false;
    const bool hex = rest.size() > 2 && rest[2] == 'x';
    qsizetype at = hex ? 3 : 2;
    const qsizetype start = at;
    while (at < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[at]))
                                || (hex && std::isxdigit(static_cast<unsigned char>(rest[at])))))
        ++at;
    return at > start && at < rest.size() && rest[at] == ';';
}

QByteArray withLineEnding(QByteArray text, const QByteArray &lineEnding)
{
    if (lineEnding == "\n")
        return text;
    QByteArray out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.append('\r');
        out.append(text[i]);
    }
    return out;
}

QByteArray cdataContent(const QString &text, const QByteArray &lineEnding)
{
    QByteArray body = escapeQuotes(text, wrappedInQuotes(text)).toUtf8();
    // "]]>" would end the section: split it over two sections.
    body.replace("]]>", "]]]]><![CDATA[>");
    return "<![CDATA[" + withLineEnding(body, lineEnding) + "]]>";
}

struct Replacement {
    Span span;
    QByteArray text;
    int order = 0;
};

/// The white space that starts the line `offset` is on, when only white space stands before it.
std::optional<QByteArray> indentAt(QByteArrayView bytes, qsizetype offset)
{
    qsizetype start = offset;
    while (start > 0 && isHorizontalSpace(bytes[start - 1]))
        --start;
    if (start > 0 && bytes[start - 1] != '\n')
        return std::nullopt;
    return bytes.sliced(start, offset - start).toByteArray();
}

/// The span that removes `whole` and, when it stands alone on its line, the line.
Span lineSpan(QByteArrayView bytes, Span whole)
{
    qsizetype start = whole.begin;
    while (start > 0 && isHorizontalSpace(bytes[start - 1]))
        --start;
    qsizetype end = whole.end;
    while (end < bytes.size() && isHorizontalSpace(bytes[end]))
        ++end;
    const bool lineStart = start == 0 || bytes[start - 1] == '\n';
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
        end += 2;
    else if (end < bytes.size() && bytes[end] == '\n')
        ++end;
    else if (end < bytes.size())
        return whole;
    if (!lineStart)
        return whole;
    return {start, end};
}

QString keyPrefix(const QString &key)
{
    const qsizetype cut = key.lastIndexOf(u'_');
    return cut < 0 ? QString() : key.left(cut);
}

QString keySuffix(const QString &key)
{
    const qsizetype cut = key.lastIndexOf(u'_');
    return cut < 0 ? key : key.mid(cut + 1);
}

QVariantMap mapOf(const Extras &extras, const QString &key)
{
    return extras.value(key).toMap();
}


XMLStringNodeName kindOf(const FileLineValueHolder &line)
{
    return xmlStringNodeNameFromRawValue(line.extras.value(XMLExtrasKey::XMLStringNodeName).toString())
        .value_or(XMLStringNodeName::string);
}

/// Attributes as written on a new element: `first` leads, "translatable" only in the default
/// folder.
QByteArray attributeText(QVariantMap attributes, const QString &first, const QString &firstValue,
                         bool defaultFolder)
{
    if (!defaultFolder)
        attributes.remove(QStringLiteral("translatable"));
    QByteArray out;
    if (!first.isEmpty()) {
        attributes.remove(first);
        out += ' ' + first.toUtf8() + "=\"" + escapeAttribute(firstValue) + '"';
    }
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        out += ' ' + it.key().toUtf8() + "=\"" + escapeAttribute(it.value().toString()) + '"';
    return out;
}

/// An entry as its read shows it.
Shown shownAsRead(QByteArrayView bytes, const File &file, const Entry &entry)
{
    Shown shown;
    shown.key = entry.line.key;
    shown.value = entry.line.value;
    shown.innerXML = entry.innerXML;
    shown.readValue = entry.line.value;
    shown.readContent = xmlspans::view(bytes, file.document.nodes[entry.node].inner).toByteArray();
    shown.readSelfClosingTag = selfClosingTag(bytes, file.document.nodes[entry.node]);
    shown.readComment = entry.line.comment;
    if (entry.commentNode >= 0)
        shown.ownComment = xmlspans::view(bytes, file.document.nodes[entry.commentNode].whole).toByteArray();
    return shown;
}

/// One new element queued for a parent.
struct NewElement {
    QByteArray text; // without indentation of its first line
    QByteArray comment;
    int ordinal = -1; // array items: the position the key names
};

class Patcher {
public:
    Patcher(QByteArrayView bytes, const File &file, const std::optional<Snapshot> &snapshot,
            const KnownComments &known, const PatchOptions &options)
        : m_bytes(bytes), m_file(file), m_document(file.document), m_snapshot(snapshot), m_known(known),
          m_options(options), m_lineEnding(xmlspans::lineEnding(bytes))
    {
        for (qsizetype i = 0; i < file.entries.size(); ++i)
            m_entryByKey.insert(file.entries[i].line.key, int(i));
    }

    Patch run(const QList<FileLineValueHolder> &lines)
    {
        Patch result;
        result.snapshot.readable = true;
        // Rows the user deleted: read entries no line carries any more.
        QSet<int> carriedIndices;
        QSet<QString> carriedKeys;
        for (const auto &line : lines) {
            if (line.originalIndex)
                carriedIndices.insert(*line.originalIndex);
            carriedKeys.insert(line.key);
        }
        if (m_snapshot) {
            result.snapshot.emptyRoot = m_snapshot->emptyRoot;
            result.snapshot.bytesAsRead = m_snapshot->bytesAsRead;
        }
        for (const auto &line : lines)
            write(line, result.snapshot);
        if (m_snapshot) {
            for (auto it = m_snapshot->byIndex.cbegin(); it != m_snapshot->byIndex.cend(); ++it) {
                if (carriedIndices.contains(it.key()))
                    continue;
                if (m_options.keptRemovals.contains(it->key))
                    result.snapshot.byIndex.insert(it.key(), *it);
                else
                    removeRow(*it);
            }
            for (auto it = m_snapshot->byKey.cbegin(); it != m_snapshot->byKey.cend(); ++it) {
                if (carriedKeys.contains(it.key()))
                    continue;
                if (m_options.keptRemovals.contains(it->key))
                    result.snapshot.byKey.insert(it.key(), *it);
                else
                    removeRow(*it);
            }
        }
        removeEmptiedParents();
        placePutBacks(result.snapshot);
        restoreEmptyRoot();
        rejoinLines();
        insertNewElements();
        renumberArrayItems(result.snapshot);

        std::stable_sort(m_replacements.begin(), m_replacements.end(), [](const auto &a, const auto &b) {
            return a.span.begin != b.span.begin ? a.span.begin < b.span.begin : a.order < b.order;
        });
        QByteArray out;
        out.reserve(m_bytes.size() + 256);
        qsizetype at = 0;
        Span removal{-1, -1}; // the last removal written
        for (const auto &replacement : m_replacements) {
            if (replacement.span.begin < at) {
                if (replacement.span.isEmpty() && !replacement.text.isEmpty() && replacement.span.begin > removal.begin
                    && replacement.span.begin < removal.end) {
                    // An element put back at a line start that a removal of the line before
                    // took with it (an element our writes added): it goes there all the same,
                    // after the line end that removal took.
                    out.append(placedInRemoval(removal, replacement.span.begin, replacement.text));
                    continue;
                }
                // Inside a span already replaced (an element removed with its parent); a removal
                // sharing a line end with the one before it removes the rest.
                if (replacement.text.isEmpty() && replacement.span.end > at)
                    at = replacement.span.end;
                continue;
            }
            out.append(m_bytes.sliced(at, replacement.span.begin - at));
            out.append(replacement.text);
            at = replacement.span.end;
            if (replacement.text.isEmpty())
                removal = replacement.span;
        }
        out.append(m_bytes.sliced(at));
        result.changed = out != m_bytes;
        result.bytes = std::move(out);
        return result;
    }

private:
    /// A row read from the file, going back to its place.
    struct PutBack {
        const Entry *was;
        FileLineValueHolder line;
        int parentNow;
        /// The comment the user typed in place of the one read, when they did.
        std::optional<QString> comment;
    };

    /// `text`, meant for `at` inside the removed `removal`, as it goes at the removal's place:
    /// the line end and indentation the removal took before `at` come first, and the line end
    /// `text` ends with goes, since the removal left the one after it.
    QByteArray placedInRemoval(Span removal, qsizetype at, const QByteArray &text) const
    {
        const QByteArrayView before = QByteArrayView(m_bytes).sliced(removal.begin, at - removal.begin);
        const bool lineStart = (before.startsWith('\n') || before.startsWith("\r\n"))
                               && std::all_of(before.begin(), before.end(), [](char c) {
                                      return c == '\n' || c == '\r' || isHorizontalSpace(c);
                                  });
        if (!lineStart || !text.endsWith(m_lineEnding))
            return text;
        return before.toByteArray() + text.first(text.size() - m_lineEnding.size());
    }

    void replace(Span span, QByteArray text)
    {
        m_replacements.append({span, std::move(text), m_order++});
    }

    const Node &node(int index) const { return m_document.nodes[index]; }

    QByteArray indentOf(int index) const
    {
        return indentAt(m_bytes, node(index).whole.begin).value_or(QByteArray());
    }

    /// The indentation one level deeper than the root's children: theirs, else four spaces.
    QByteArray unit() const
    {
        for (const int child : node(m_file.root).children) {
            if (node(child).kind == NodeKind::element) {
                const QByteArray indent = indentOf(child);
                if (!indent.isEmpty())
                    return indent;
            }
        }
        return kUnit;
    }

    const Shown *shownFor(const FileLineValueHolder &line) const
    {
        if (!m_snapshot)
            return nullptr;
        if (line.originalIndex) {
            const auto it = m_snapshot->byIndex.constFind(*line.originalIndex);
            if (it != m_snapshot->byIndex.cend())
                return &*it;
        }
        const auto it = m_snapshot->byKey.constFind(line.key);
        return it != m_snapshot->byKey.cend() ? &*it : nullptr;
    }

    void write(const FileLineValueHolder &line, Snapshot &after)
    {
        if (line.key.isEmpty())
            return;
        const Shown *shown = shownFor(line);
        const QString fileKey = shown ? shown->key : line.key;
        // A row read from the file whose element our writes removed (with its row, or as its value
        // was emptied), given back or given a value again: the element returns to its place.
        const bool lacking = !shown || (line.value != shown->value && !m_entryByKey.contains(fileKey));
        const Entry *wasRead = lacking && line.originalIndex ? entryAsRead(*line.originalIndex) : nullptr;
        if (wasRead) {
            if (auto back = takeBack(line, *wasRead)) {
                after.byIndex.insert(*line.originalIndex, std::move(*back));
                return;
            }
        }
        Shown next;
        if (shown)
            next = *shown;
        next.key = fileKey;
        next.value = line.value;
        // Array items are known by their place: the item that has the key now is another one.
        const bool placeTaken = !shown && wasRead && wasRead->kind == XMLStringNodeName::stringArray;
        const int entryIndex = placeTaken ? -1 : m_entryByKey.value(fileKey, -1);
        if (entryIndex >= 0 && !m_claimed.contains(entryIndex)) {
            m_claimed.insert(entryIndex);
            const Entry &entry = m_file.entries[entryIndex];
            if (!shown) {
                next.innerXML = entry.innerXML;
                next.readValue = entry.line.value;
                next.readContent = xmlspans::view(m_bytes, node(entry.node).inner).toByteArray();
                next.readSelfClosingTag = selfClosingTag(m_bytes, node(entry.node));
                next.readComment = entry.line.comment;
                if (entry.commentNode >= 0)
                    next.ownComment = xmlspans::view(m_bytes, node(entry.commentNode).whole).toByteArray();
            }
            next.key = editExisting(line, entry, shown, fileKey, next);
            m_afterKeys.append({entryIndex, line});
        } else if (entryIndex < 0) {
            QByteArray comment;
            if (addMissing(line, shown, &comment)) {
                next.key = line.key;
                next.ownComment = comment;
            }
        }
        if (line.originalIndex)
            after.byIndex.insert(*line.originalIndex, next);
        else
            after.byKey.insert(line.key, next);
    }

    /// Edits an element the file holds; returns its key in the file afterwards.
    QString editExisting(const FileLineValueHolder &line, const Entry &entry, const Shown *shown,
                         const QString &fileKey, Shown &next)
    {
        const Node &element = node(entry.node);
        const bool changed = shown ? line.value != shown->value : line.value != entry.line.value;
        QString keyAfter = fileKey;
        // An element our writes added and whose value is gone again is absent again, as read; an
        // element read empty and given its value back is empty again, not removed.
        const bool absentWhenRead = shown && !shown->readValue;
        const bool backToRead = shown && shown->readValue && line.value == *shown->readValue;
        if (changed && line.value.isEmpty() && !backToRead && (!m_options.defaultFolder || absentWhenRead)
            && entry.kind != XMLStringNodeName::stringArray) {
            // An emptied value in another language goes, so the app falls back to the default
            // one. Array items stay (emptied), since removing one would move the items after it.
            removeEntry(entry, absentWhenRead, &next);
            next.ownComment.clear();
            return keyAfter;
        }
        if (changed)
            setContent(entry, line, shown, entry.kind == XMLStringNodeName::string && line.key != fileKey);
        if (entry.kind == XMLStringNodeName::string && line.key != fileKey) {
            if (const auto name = xmlspans::attributeValue(m_bytes, element, "name")) {
                replace(xmlspans::unquoted(*name), escapeAttribute(line.key));
                keyAfter = line.key;
            }
        }
        editComment(entry, line, fileKey, next);
        return keyAfter;
    }

    void setContent(const Entry &entry, const FileLineValueHolder &line, const Shown *shown, bool renamed)
    {
        const Node &element = node(entry.node);
        const QString &value = line.value;
        QByteArray content;
        if (shown && shown->readValue && value == *shown->readValue) {
            // A self-closing element opened by our write closes again, while its tag is the one
            // the write made of it.
            if (!renamed && !element.selfClosing && !shown->readSelfClosingTag.isEmpty()
                && xmlspans::view(m_bytes, element.startTag) == openedTag(shown->readSelfClosingTag)) {
                replace(element.whole, shown->readSelfClosingTag);
                return;
            }
            content = shown->readContent; // back to what was read: its bytes as they were
        } else {
            // An element read empty, or added by our writes, has no shape of its own: the row's
            // decides, as for a new element (a translation of a source with markup is markup).
            const std::optional<QString> readValue = shown ? shown->readValue : entry.line.value;
            const bool innerXML = (shown ? shown->innerXML : entry.innerXML)
                                  || ((!readValue || readValue->isEmpty())
                                      && line.extras.value(XMLExtrasKey::XMLInnerXML).toBool());
            content = contentFor(value, innerXML, singleCData(entry.node));
        }
        if (element.selfClosing) {
            replace(element.startTag, openedTag(xmlspans::view(m_bytes, element.startTag)) + content + "</"
                        + xmlspans::view(m_bytes, element.name).toByteArray() + '>');
        } else {
            replace(element.inner, content);
        }
    }

    bool singleCData(int index) const { return singleCData(m_bytes, m_document, index); }

    /// Whether the element's content is one CDATA section (blank text beside it).
    static bool singleCData(QByteArrayView bytes, const Document &document, int index)
    {
        int sections = 0;
        for (const int child : document.nodes[index].children) {
            const Node &inside = document.nodes[child];
            if (inside.kind == NodeKind::cdata)
                ++sections;
            else if (!(inside.kind == NodeKind::text && isBlank(xmlspans::view(bytes, inside.inner))))
                return false;
        }
        return sections == 1;
    }

    QByteArray contentFor(const QString &value, bool innerXML, bool cdata) const
    {
        if (innerXML) {
            if (auto markup = markupContent(value))
                return std::move(*markup);
        }
        if (cdata)
            return cdataContent(value, m_lineEnding);
        return withLineEnding(escapeText(value), m_lineEnding);
    }

    /// The comment node directly before `index` among its siblings (white space between), or -1.
    int commentBefore(int index) const
    {
        const Node &element = node(index);
        const QList<int> &siblings = node(element.parent).children;
        const qsizetype at = siblings.indexOf(index);
        for (qsizetype i = at - 1; i >= 0; --i) {
            const Node &sibling = node(siblings[i]);
            if (sibling.kind == NodeKind::text && isBlank(xmlspans::view(m_bytes, sibling.inner)))
                continue;
            return sibling.kind == NodeKind::comment ? siblings[i] : -1;
        }
        return -1;
    }

    /// Whether the user typed the row's comment: the rows say what they were built with; rows
    /// made elsewhere are judged by the comments the resource's files held.
    bool commentTyped(const FileLineValueHolder &line, const QString &fileKey) const
    {
        const auto asRead = line.extras.constFind(ExtrasKey::commentAsRead);
        if (asRead != line.extras.cend())
            return line.comment != asRead->toString();
        QSet<QString> known = m_known.value(fileKey);
        known.unite(m_known.value(line.key));
        return line.comment.isEmpty() ? !known.isEmpty() : !known.contains(line.comment);
    }

    /// Writes the row's comment before the element only when the user typed it: the row shows
    /// the comment of one file, which every other file may differ from. A row comment back to
    /// what it was built with restores this file's own.
    void editComment(const Entry &entry, const FileLineValueHolder &line, const QString &fileKey, Shown &next)
    {
        const QString &current = entry.line.comment;
        QString target;
        if (commentTyped(line, fileKey))
            target = line.comment;
        else if (next.commentWritten)
            target = next.readComment;
        else
            return;
        next.commentWritten = target != next.readComment;
        // Only the comment the element owns is edited: one further up may head a section, and
        // one that came to stand before it since is another row's or none's.
        const int comment = ownCommentOf(entry, &next);
        const QString own = comment >= 0 ? current : QString();
        if (target == own)
            return;
        const QByteArray text = withLineEnding(escapeComment(target), m_lineEnding);
        if (target.isEmpty()) {
            replace(lineSpan(m_bytes, node(comment).whole), {});
            next.ownComment.clear();
        } else if (comment >= 0) {
            replace(node(comment).inner, text);
            next.ownComment = "<!--" + text + "-->";
        } else {
            const Node &element = node(entry.node);
            replace({element.whole.begin, element.whole.begin}, "<!--" + text + "-->" + m_lineEnding + indentOf(entry.node));
            next.ownComment = "<!--" + text + "-->";
        }
    }

    /// The comment node right before the element of `entry` when it is the element's own (as
    /// `shown` knows it; without it, as the file gives it), else -1.
    int ownCommentOf(const Entry &entry, const Shown *shown) const
    {
        const int comment = commentBefore(entry.node);
        if (comment < 0 || !shown)
            return comment;
        return xmlspans::view(m_bytes, node(comment).whole) == shown->ownComment ? comment : -1;
    }

    /// Removes a node; `added`: one our writes put there, led by a line end and indentation,
    /// which go with it (its line end after may be another than the one it was given).
    void remove(int index, bool added = false)
    {
        m_removed.insert(index);
        const Span whole = node(index).whole;
        Span span = lineSpan(m_bytes, whole);
        if (added) {
            m_removedAdded.insert(index);
            qsizetype start = whole.begin;
            while (start > 0 && isHorizontalSpace(m_bytes[start - 1]))
                --start;
            if (start > 0 && m_bytes[start - 1] == '\n') {
                --start;
                if (start > 0 && m_bytes[start - 1] == '\r')
                    --start;
                span = {start, whole.end};
            }
        }
        replace(span, {});
    }

    void removeRow(const Shown &shown)
    {
        const int entryIndex = m_entryByKey.value(shown.key, -1);
        if (entryIndex < 0 || m_claimed.contains(entryIndex))
            return;
        m_claimed.insert(entryIndex);
        removeEntry(m_file.entries[entryIndex], !shown.readValue, &shown);
    }

    /// Removes a row's element and its own comment: left behind, it would read as the comment
    /// of whatever row comes next. Its own is the one `shown` says it has; without it, an
    /// element our writes added (`added`) stood after whatever it follows now: a comment the
    /// file held when read stays.
    void removeEntry(const Entry &entry, bool added, const Shown *shown)
    {
        remove(entry.node, added);
        const int comment = shown ? ownCommentOf(entry, shown) : entry.commentNode;
        if (comment < 0)
            return;
        if (!added)
            remove(comment);
        else if (shown || !m_snapshot || !m_snapshot->bytesAsRead.contains(xmlspans::view(m_bytes, node(comment).whole)))
            remove(comment, true);
    }

    /// A root that held nothing when read and holds nothing again gets its bytes as read.
    void restoreEmptyRoot()
    {
        if (!m_snapshot || !m_snapshot->emptyRoot || !m_newStrings.isEmpty() || !m_newItems.isEmpty()
            || !m_putBacks.isEmpty() || !m_parentsBack.isEmpty() || m_removed.isEmpty())
            return;
        for (const int child : node(m_file.root).children) {
            const NodeKind kind = node(child).kind;
            if ((kind == NodeKind::element || kind == NodeKind::comment) && !m_removed.contains(child))
                return;
        }
        replace(node(m_file.root).whole, *m_snapshot->emptyRoot);
        m_rootRestored = true;
    }

    /// Where everything between two nodes went again and the file as read held those two with
    /// no line end between (an element added before "</resources>" that shared the last
    /// element's line put one there), the bytes between them are as read.
    void rejoinLines()
    {
        if (!m_snapshot || m_snapshot->bytesAsRead.isEmpty() || m_removed.isEmpty() || m_rootRestored
            || !m_newStrings.isEmpty() || !m_newItems.isEmpty() || !m_putBacks.isEmpty() || !m_parentsBack.isEmpty())
            return;
        QSet<int> parents;
        for (const int removed : m_removed) {
            const int parent = node(removed).parent;
            if (parent >= 0 && !m_removed.contains(parent))
                parents.insert(parent);
        }
        for (const int parent : parents) {
            int before = -1;
            bool gone = false;
            for (const int child : node(parent).children) {
                if (node(child).kind == NodeKind::text && isBlank(xmlspans::view(m_bytes, node(child).inner)))
                    continue;
                if (m_removed.contains(child)) {
                    // Only what our writes added: the line end before a node read there is its own.
                    if (!m_removedAdded.contains(child))
                        before = -2;
                    gone = true;
                    continue;
                }
                if (gone && before != -2)
                    rejoin(parent, before, child);
                before = child;
                gone = false;
            }
            if (gone && before != -2)
                rejoin(parent, before, -1);
        }
    }

    /// Rejoins the children `before` and `after` of `parent` (-1: its start or end tag).
    void rejoin(int parent, int before, int after)
    {
        const Span from = before >= 0 ? node(before).whole : node(parent).startTag;
        Span to = after >= 0 ? node(after).whole : node(parent).endTag;
        // What an insertion puts before the parent's end: a line end and the parent's indentation.
        const QByteArray indent = indentOf(parent);
        const auto putLength = [&](QByteArrayView text) -> qsizetype {
            const qsizetype lineEnd = text.startsWith("\r\n") ? 2 : text.startsWith('\n') ? 1 : 0;
            if (lineEnd == 0)
                return 0;
            return text.sliced(lineEnd).startsWith(indent) ? lineEnd + indent.size() : lineEnd;
        };
        // Text after them starts with it.
        if (after >= 0 && node(after).kind == NodeKind::text)
            to.begin += putLength(xmlspans::view(m_bytes, to));
        // What stays between them must be just the line end (and indentation) put there.
        QList<Span> removals;
        for (const Replacement &replacement : std::as_const(m_replacements)) {
            if (replacement.span.begin >= from.end && replacement.span.end <= to.begin && replacement.text.isEmpty())
                removals.append(replacement.span);
        }
        std::sort(removals.begin(), removals.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
        QByteArray left;
        qsizetype at = from.end;
        for (const Span &span : std::as_const(removals)) {
            if (span.begin < at) {
                at = std::max(at, span.end); // inside or beside a removal already counted
                continue;
            }
            left += m_bytes.sliced(at, span.begin - at);
            at = span.end;
        }
        left += m_bytes.sliced(at, to.begin - at);
        // Then what stood between the two as read.
        const qsizetype put = putLength(left);
        if (put == 0)
            return;
        const QByteArrayView rest = QByteArrayView(left).sliced(put);
        const File *read = fileAsRead();
        if (!read)
            return;
        // The two as read, known by what they are (an element edited since has other bytes):
        // what stood between them then is what goes there.
        const int parentAsRead = counterpart(parent);
        const int beforeAsRead = before >= 0 ? counterpart(before) : -1;
        const int afterAsRead = after >= 0 ? counterpart(after) : -1;
        if (parentAsRead >= 0 && (before < 0) == (beforeAsRead < 0) && (after < 0) == (afterAsRead < 0)) {
            const Span fromAsRead = before >= 0 ? asReadNode(beforeAsRead).whole : asReadNode(parentAsRead).startTag;
            const Span toAsRead = after >= 0 ? asReadNode(afterAsRead).whole : asReadNode(parentAsRead).endTag;
            if (fromAsRead.end <= toAsRead.begin
                && asReadBytes().sliced(fromAsRead.end, toAsRead.begin - fromAsRead.end) == rest)
                m_replacements.append({{from.end, to.begin}, rest.toByteArray(), std::numeric_limits<int>::min()});
            return;
        }
        // Else looked for by their bytes in the root as read only: markup elsewhere (a DOCTYPE,
        // say) is none of it.
        const Span root = read->document.nodes[read->root].whole;
        const QByteArrayView asRead = QByteArrayView(m_snapshot->bytesAsRead).sliced(root.begin, root.size());
        const QByteArrayView first = xmlspans::view(m_bytes, from);
        const QByteArrayView second = xmlspans::view(m_bytes, to);
        bool found = false;
        for (qsizetype i = asRead.indexOf(first); i >= 0; i = asRead.indexOf(first, i + 1)) {
            // The white space between, the least that the second follows (text may start with some).
            qsizetype end = i + first.size();
            while (!asRead.sliced(end).startsWith(second) && end < asRead.size()
                   && (isHorizontalSpace(asRead[end]) || asRead[end] == '\n' || asRead[end] == '\r'))
                ++end;
            if (!asRead.sliced(end).startsWith(second))
                continue;
            // Every place the file as read held the two side by side must have held just that.
            if (asRead.sliced(i + first.size(), end - i - first.size()) != rest)
                return;
            found = true;
        }
        if (found)
            m_replacements.append({{from.end, to.begin}, rest.toByteArray(), std::numeric_limits<int>::min()});
    }

    /// An array or plurals whose every item went goes too.
    void removeEmptiedParents()
    {
        QHash<int, QPair<int, int>> items; // parent -> (items, removed items)
        for (const Entry &entry : m_file.entries) {
            if (entry.parentNode < 0)
                continue;
            auto &[count, removed] = items[entry.parentNode];
            ++count;
            if (m_removed.contains(entry.node))
                ++removed;
        }
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            if (it->first == it->second && !m_newItems.contains(it.key()) && !m_putBackParents.contains(it.key())) {
                // Made by our writes when every item was.
                const bool added = std::all_of(m_file.entries.cbegin(), m_file.entries.cend(), [&](const Entry &entry) {
                    return entry.parentNode != it.key() || m_removedAdded.contains(entry.node);
                });
                remove(it.key(), added);
            }
        }
    }

    // --- Rows put back: an entry removed by our writes gets its bytes as read at its place.

    /// The file as its rows were read, parsed when first needed; null when not known.
    const File *fileAsRead()
    {
        if (!m_asReadParsed) {
            m_asReadParsed = true;
            if (m_snapshot && !m_snapshot->bytesAsRead.isEmpty()) {
                if (auto parsed = resources::read(m_snapshot->bytesAsRead); parsed && parsed->root >= 0) {
                    m_asRead = std::move(*parsed);
                    for (qsizetype i = 0; i < m_asRead->entries.size(); ++i) {
                        m_asReadByIndex.insert(*m_asRead->entries[i].line.originalIndex, int(i));
                        m_asReadByNode.insert(m_asRead->entries[i].node, int(i));
                    }
                }
            }
        }
        return m_asRead ? &*m_asRead : nullptr;
    }

    const Entry *entryAsRead(int originalIndex)
    {
        if (!fileAsRead())
            return nullptr;
        const int at = m_asReadByIndex.value(originalIndex, -1);
        return at >= 0 ? &m_asRead->entries[at] : nullptr;
    }

    QByteArrayView asReadBytes() const { return m_snapshot->bytesAsRead; }
    const Node &asReadNode(int index) const { return m_asRead->document.nodes[index]; }

    /// Queues a row read from the file, whose element the file lacks now, to go back to its
    /// place with its bytes as read: its content anew when its value is another, its comment
    /// anew when the user typed another. Gives what the rows are shown of it then (also when an
    /// emptied value stays away); none when it cannot go back as read (renamed, its key there
    /// again, a self-closing parent).
    std::optional<Shown> takeBack(const FileLineValueHolder &line, const Entry &was)
    {
        if (was.line.key != line.key)
            return std::nullopt;
        Shown shown = shownAsRead(asReadBytes(), *m_asRead, was);
        shown.value = line.value;
        // An emptied value stays away outside the default folder (array items excepted, whose
        // places count), unless the file held it empty.
        if (line.value.isEmpty() && !was.line.value.isEmpty() && !m_options.defaultFolder
            && was.kind != XMLStringNodeName::stringArray) {
            shown.ownComment.clear();
            return shown;
        }
        int parentNow = m_file.root;
        if (was.parentNode >= 0) {
            parentNow = rootElement(xmlspans::view(asReadBytes(), asReadNode(was.parentNode).name), was.parentName);
        } else if (m_entryByKey.contains(line.key)) {
            return std::nullopt; // the key is there again: it is edited
        }
        if (parentNow >= 0 && node(parentNow).selfClosing)
            return std::nullopt;
        PutBack back{&was, line, parentNow, std::nullopt};
        if (commentTyped(line, line.key) && line.comment != was.line.comment) {
            back.comment = line.comment;
            shown.commentWritten = line.comment != shown.readComment;
            shown.ownComment = line.comment.isEmpty()
                ? QByteArray()
                : "<!--" + withLineEnding(escapeComment(line.comment), m_lineEnding) + "-->";
        }
        if (parentNow < 0) {
            // Its array or plurals went with its last item: it comes back with its items.
            m_parentsBack[was.parentNode].append(std::move(back));
            return shown;
        }
        m_putBacks.append(std::move(back));
        if (was.parentNode >= 0)
            m_putBackParents.insert(parentNow);
        return shown;
    }

    /// What a row put back gets in place of its bytes as read (spans of those bytes, in order):
    /// its comment's text when the user typed another (with `insertComment`, also a comment
    /// put before its element where it had none), and its element's content when its value is
    /// another than read.
    QList<Replacement> putBackEdits(const PutBack &back, bool insertComment) const
    {
        QList<Replacement> edits;
        const Entry &was = *back.was;
        const Node &element = asReadNode(was.node);
        if (back.comment && !back.comment->isEmpty()) {
            const QByteArray text = withLineEnding(escapeComment(*back.comment), m_lineEnding);
            if (was.commentNode >= 0) {
                edits.append({asReadNode(was.commentNode).inner, text});
            } else if (insertComment) {
                edits.append({{element.whole.begin, element.whole.begin},
                              "<!--" + text + "-->" + m_lineEnding
                                  + indentAt(asReadBytes(), element.whole.begin).value_or(QByteArray())});
            }
        }
        if (back.line.value != was.line.value) {
            // Written in the shape the element was read with (CDATA, markup), as an edit is.
            const bool innerXML = was.innerXML
                || (was.line.value.isEmpty() && back.line.extras.value(XMLExtrasKey::XMLInnerXML).toBool());
            const QByteArray content =
                contentFor(back.line.value, innerXML, singleCData(asReadBytes(), m_asRead->document, was.node));
            if (element.selfClosing) {
                edits.append({element.startTag, openedTag(xmlspans::view(asReadBytes(), element.startTag)) + content
                                                    + "</" + xmlspans::view(asReadBytes(), element.name).toByteArray()
                                                    + '>'});
            } else {
                edits.append({element.inner, content});
            }
        }
        return edits;
    }

    /// The comment node as read that a row put back comes with, or -1: its own, unless the user
    /// emptied the row's comment.
    int putBackComment(const PutBack &back) const
    {
        return back.comment && back.comment->isEmpty() ? -1 : back.was->commentNode;
    }

    /// The element of the file now that an element as read is, or -1 (absent, or not known).
    /// Rows are followed through what the rows were shown (renamed, renumbered); other elements
    /// are known by their tag and name.
    int nowOf(int asReadIndex, bool *known = nullptr)
    {
        if (known)
            *known = true;
        const int entry = m_asReadByNode.value(asReadIndex, -1);
        if (entry >= 0) {
            const auto shown = m_snapshot->byIndex.constFind(*m_asRead->entries[entry].line.originalIndex);
            if (shown == m_snapshot->byIndex.cend())
                return -1;
            const int now = m_entryByKey.value(shown->key, -1);
            return now >= 0 ? m_file.entries[now].node : -1;
        }
        const Node &was = asReadNode(asReadIndex);
        const QByteArray id = was.kind == NodeKind::element ? nodeId(asReadBytes(), was) : QByteArray();
        // Known by tag and name only where both the file as read and the file now give them once.
        if (!id.startsWith('<') || was.parent != m_asRead->root || idCount(true, id) != 1 || idCount(false, id) > 1) {
            if (known)
                *known = false;
            return -1;
        }
        const auto name = xmlspans::attributeValue(asReadBytes(), was, "name");
        return rootElement(xmlspans::view(asReadBytes(), was.name),
                           xmlspans::decodeAttribute(xmlspans::view(asReadBytes(), xmlspans::unquoted(*name))));
    }

    /// The node of the file as read that a parent or row element of the file now is: the root,
    /// a row's element (followed through what the rows were shown), its array or plurals; -1
    /// when not known.
    int counterpart(int nowIndex)
    {
        if (!fileAsRead())
            return -1;
        if (nowIndex == m_file.root)
            return m_asRead->root;
        if (m_shownKeys.isEmpty()) {
            for (auto it = m_snapshot->byIndex.cbegin(); it != m_snapshot->byIndex.cend(); ++it)
                m_shownKeys.insert(it->key, it.key());
            m_shownKeys.insert(QString(), -1);
        }
        for (const Entry &entry : m_file.entries) {
            if (entry.node != nowIndex && entry.parentNode != nowIndex)
                continue;
            const int originalIndex = m_shownKeys.value(entry.line.key, -1);
            const Entry *was = originalIndex >= 0 ? entryAsRead(originalIndex) : nullptr;
            if (!was || was->kind != entry.kind)
                return -1;
            return entry.node == nowIndex ? was->node : was->parentNode;
        }
        return -1;
    }

    /// An element's tag and name attribute as one text; empty without a name.
    static QByteArray elementId(QByteArrayView bytes, const Node &element)
    {
        const auto name = xmlspans::attributeValue(bytes, element, "name");
        if (!name)
            return {};
        return xmlspans::view(bytes, element.name).toByteArray() + '\0'
            + xmlspans::decodeAttribute(xmlspans::view(bytes, xmlspans::unquoted(*name))).toUtf8();
    }

    /// A child of the root known by what it is: an element by its tag and name, one without a
    /// name (no row's, so our writes leave its bytes) or a comment by its bytes; empty for other
    /// nodes.
    static QByteArray nodeId(QByteArrayView bytes, const Node &node)
    {
        switch (node.kind) {
        case NodeKind::element: {
            const QByteArray id = elementId(bytes, node);
            return id.isEmpty() ? '>' + xmlspans::view(bytes, node.whole).toByteArray() : '<' + id;
        }
        case NodeKind::comment:
            return '!' + xmlspans::view(bytes, node.whole).toByteArray();
        default:
            return {};
        }
    }

    /// How many children of the root of the file as read (or now) are `id`.
    int idCount(bool asRead, const QByteArray &id)
    {
        QHash<QByteArray, int> &counts = asRead ? m_idCountAsRead : m_idCountNow;
        if (counts.isEmpty()) {
            const QByteArrayView bytes = asRead ? asReadBytes() : m_bytes;
            const Document &document = asRead ? m_asRead->document : m_document;
            const int root = asRead ? m_asRead->root : m_file.root;
            counts.insert(QByteArray(), 0);
            for (const int child : document.nodes[root].children) {
                const QByteArray childId = nodeId(bytes, document.nodes[child]);
                ++counts[childId];
                if (!asRead)
                    m_nodeNow.insert(childId, child);
            }
        }
        return counts.value(id);
    }

    /// Where a node as read stands in the file now, while neither this write nor an earlier one
    /// took it away: an element's or comment's bytes, a text's characters less the white space
    /// around (which removals and additions beside it change, and which may have joined another
    /// text). None when absent or not known: a comment, text or element without a name is known
    /// by its bytes where both files hold them once.
    std::optional<Span> presentNow(int asReadIndex)
    {
        const Node &was = asReadNode(asReadIndex);
        if (was.kind == NodeKind::element && !elementId(asReadBytes(), was).isEmpty()) {
            const int now = nowOf(asReadIndex);
            return now >= 0 && !m_removed.contains(now) ? std::optional(node(now).whole) : std::nullopt;
        }
        if (was.parent != m_asRead->root)
            return std::nullopt;
        if (was.kind == NodeKind::comment || was.kind == NodeKind::element) {
            const QByteArray id = nodeId(asReadBytes(), was);
            if (idCount(true, id) != 1 || idCount(false, id) != 1)
                return std::nullopt;
            const int now = m_nodeNow.value(id, -1);
            return now >= 0 && !m_removed.contains(now) ? std::optional(node(now).whole) : std::nullopt;
        }
        if (was.kind != NodeKind::text)
            return std::nullopt;
        const QByteArray text = xmlspans::view(asReadBytes(), was.inner).toByteArray().trimmed();
        if (text.isEmpty())
            return std::nullopt;
        // Where the texts of a root hold it: known only where they hold it once.
        const auto places = [&](QByteArrayView bytes, const Document &document, int root) {
            QList<qsizetype> found;
            for (const int child : document.nodes[root].children) {
                const Node &there = document.nodes[child];
                if (there.kind != NodeKind::text)
                    continue;
                const QByteArrayView inside = xmlspans::view(bytes, there.inner);
                for (qsizetype at = inside.indexOf(text); at >= 0; at = inside.indexOf(text, at + 1))
                    found.append(there.inner.begin + at);
            }
            return found;
        };
        const QList<qsizetype> now = places(m_bytes, m_document, m_file.root);
        if (now.size() != 1 || places(asReadBytes(), m_asRead->document, m_asRead->root).size() != 1)
            return std::nullopt;
        return Span{now.first(), now.first() + text.size()};
    }

    /// Puts back the nodes `first` to `last` of `parent` as read (`text`, their bytes with the
    /// row's edits) where their bytes as read do not find their place: right after the nearest
    /// node read before them that the file still has, else right before the nearest one read
    /// after them, else at the start of the parent now. The nodes stand in their order as
    /// read; only white space differs. Gives where they went.
    qsizetype placeNear(int parent, int parentNow, int first, int last, const QByteArray &text)
    {
        const QList<int> &children = asReadNode(parent).children;
        const QByteArray indent = indentAt(asReadBytes(), asReadNode(first).whole.begin).value_or(unit());
        const int order = std::numeric_limits<int>::min() + int(asReadNode(first).whole.begin);
        for (qsizetype i = children.indexOf(first); i-- > 0;) {
            if (const auto now = presentNow(children[i])) {
                const qsizetype at = now->end;
                m_replacements.append({{at, at}, m_lineEnding + indent + text, order});
                return at;
            }
        }
        for (qsizetype i = children.indexOf(last) + 1; i < children.size(); ++i) {
            if (const auto now = presentNow(children[i])) {
                const qsizetype at = now->begin;
                const auto nextIndent = indentAt(m_bytes, at);
                m_replacements.append({{at, at}, text + m_lineEnding + nextIndent.value_or(indent), order});
                return at;
            }
        }
        const qsizetype at = node(parentNow).inner.begin;
        m_replacements.append({{at, at}, m_lineEnding + indent + text, order});
        return at;
    }

    /// The lines our writes took away among the children of `parent` as read: the elements the
    /// file lacks now and the comments of the rows among them.
    const QList<Span> &goneIn(int parent)
    {
        auto found = m_goneIn.find(parent);
        if (found != m_goneIn.end())
            return *found;
        QList<Span> gone;
        for (const int child : asReadNode(parent).children) {
            if (asReadNode(child).kind != NodeKind::element)
                continue;
            bool known = true;
            if (nowOf(child, &known) >= 0 || !known)
                continue;
            gone.append(lineSpan(asReadBytes(), asReadNode(child).whole));
            const int entry = m_asReadByNode.value(child, -1);
            if (entry >= 0 && m_asRead->entries[entry].commentNode >= 0)
                gone.append(lineSpan(asReadBytes(), asReadNode(m_asRead->entries[entry].commentNode).whole));
        }
        std::sort(gone.begin(), gone.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
        return *m_goneIn.insert(parent, gone);
    }

    /// The bytes as read from `from` to `to`, less the lines our writes took away.
    QByteArray asReadLess(qsizetype from, qsizetype to, const QList<Span> &gone) const
    {
        QList<Replacement> edits;
        for (const Span &span : gone)
            edits.append({span, {}});
        return asReadWith(from, to, edits);
    }

    /// The bytes as read from `from` to `to` with `edits` (in order of their spans): a removal
    /// takes what of its span lies there, a replacement counts when its span lies there whole.
    QByteArray asReadWith(qsizetype from, qsizetype to, const QList<Replacement> &edits) const
    {
        QByteArray out;
        qsizetype at = from;
        for (const Replacement &edit : edits) {
            const Span &span = edit.span;
            if (edit.text.isEmpty()) {
                if (span.end <= at || span.begin >= to)
                    continue;
                if (span.begin > at)
                    out.append(asReadBytes().sliced(at, span.begin - at));
                at = std::max(at, span.end);
            } else if (span.begin >= at && span.end <= to) {
                out.append(asReadBytes().sliced(at, span.begin - at));
                out.append(edit.text);
                at = span.end;
            }
        }
        if (to > at)
            out.append(asReadBytes().sliced(at, to - at));
        return out;
    }

    /// Where the span `span` of the bytes as read, a child of `parent` as read, goes back in the
    /// file now: after the element before it that the file still has (else the parent's start),
    /// when what was read between them is there now less what our writes took away; else as far
    /// before the element after it (else the parent's end).
    std::optional<qsizetype> placeOf(int parent, int parentNow, Span span)
    {
        const QList<Span> &gone = goneIn(parent);
        const QList<int> &children = asReadNode(parent).children;
        qsizetype from = asReadNode(parent).inner.begin;
        qsizetype fromNow = node(parentNow).inner.begin;
        qsizetype to = asReadNode(parent).inner.end;
        qsizetype toNow = node(parentNow).inner.end;
        bool before = true;
        bool after = true;
        for (qsizetype i = children.size(); i-- > 0 && before;) {
            const Node &was = asReadNode(children[i]);
            if (was.kind != NodeKind::element || was.whole.end > span.begin)
                continue;
            const int now = nowOf(children[i]);
            if (now >= 0 && !m_removed.contains(now)) {
                from = was.whole.end;
                fromNow = node(now).whole.end;
                before = false;
            }
        }
        for (qsizetype i = 0; i < children.size() && after; ++i) {
            const Node &was = asReadNode(children[i]);
            if (was.kind != NodeKind::element || was.whole.begin < span.end)
                continue;
            const int now = nowOf(children[i]);
            if (now >= 0 && !m_removed.contains(now)) {
                to = was.whole.begin;
                toNow = node(now).whole.begin;
                after = false;
            }
        }
        const QByteArray lead = asReadLess(from, span.begin, gone);
        if (m_bytes.sliced(fromNow).startsWith(lead))
            return fromNow + lead.size();
        const QByteArray trail = asReadLess(span.end, to, gone);
        if (m_bytes.first(toNow).endsWith(trail))
            return toNow - trail.size();
        return std::nullopt;
    }

    /// Puts the queued rows back: each line as read (its comment's, then its element's) at its
    /// place, else beside its nearest neighbour as read (placeNear); an item whose array or
    /// plurals another item made anew joins it.
    void placePutBacks(Snapshot &after)
    {
        auto writeAnew = [&](const PutBack &back) {
            const Entry &was = *back.was;
            const QList<Replacement> edits = putBackEdits(back, false);
            const Span element = asReadNode(was.node).whole;
            NewElement anew;
            anew.text = asReadWith(element.begin, element.end, edits);
            if (const int comment = putBackComment(back); comment >= 0) {
                const Span whole = asReadNode(comment).whole;
                anew.comment = asReadWith(whole.begin, whole.end, edits);
            } else if (back.comment && !back.comment->isEmpty()) {
                anew.comment = "<!--" + withLineEnding(escapeComment(*back.comment), m_lineEnding) + "-->";
            }
            after.byIndex[*back.line.originalIndex].ownComment = anew.comment;
            addMissing(back.line, nullptr, nullptr, &anew);
        };
        for (auto it = m_parentsBack.cbegin(); it != m_parentsBack.cend(); ++it) {
            const Node &parent = asReadNode(it.key());
            const QByteArrayView tag = xmlspans::view(asReadBytes(), parent.name);
            const Span whole = lineSpan(asReadBytes(), parent.whole);
            // Another item of it written anew made the parent again: they all join it.
            const bool made = m_madeParents.contains(QString::fromLatin1(tag) + u'/' + it->first().was->parentName);
            if (made) {
                for (const PutBack &back : *it)
                    writeAnew(back);
                continue;
            }
            const auto place = placeOf(m_asRead->root, m_file.root, whole);
            // As read, less the items not put back, with the edits of those put back.
            QHash<const Entry *, const PutBack *> back;
            for (const PutBack &item : *it)
                back.insert(item.was, &item);
            QList<Replacement> edits;
            QList<const Entry *> items;
            for (const Entry &entry : m_asRead->entries) {
                if (entry.parentNode != it.key())
                    continue;
                const PutBack *given = back.value(&entry);
                if (given) {
                    items.append(&entry);
                    edits.append(putBackEdits(*given, true));
                } else {
                    edits.append({lineSpan(asReadBytes(), asReadNode(entry.node).whole), {}});
                }
                if (entry.commentNode >= 0 && (!given || putBackComment(*given) < 0))
                    edits.append({lineSpan(asReadBytes(), asReadNode(entry.commentNode).whole), {}});
            }
            std::stable_sort(edits.begin(), edits.end(),
                             [](const Replacement &a, const Replacement &b) { return a.span.begin < b.span.begin; });
            if (place) {
                m_replacements.append({{*place, *place}, asReadWith(whole.begin, whole.end, edits),
                                       std::numeric_limits<int>::min() + int(whole.begin)});
            } else {
                placeNear(m_asRead->root, m_file.root, it.key(), it.key(),
                          asReadWith(parent.whole.begin, parent.whole.end, edits));
            }
            if (tag == "string-array") {
                for (qsizetype n = 0; n < items.size(); ++n)
                    after.byIndex[*items[n]->line.originalIndex].key = items[n]->parentName + u'_' + QString::number(n);
            }
        }
        for (const PutBack &back : std::as_const(m_putBacks)) {
            const Entry &was = *back.was;
            const int parent = was.parentNode >= 0 ? was.parentNode : m_asRead->root;
            QList<Span> spans;
            if (const int comment = putBackComment(back); comment >= 0)
                spans.append(lineSpan(asReadBytes(), asReadNode(comment).whole));
            spans.append(lineSpan(asReadBytes(), asReadNode(was.node).whole));
            QList<qsizetype> places;
            for (const Span &span : std::as_const(spans)) {
                if (const auto place = placeOf(parent, back.parentNow, span))
                    places.append(*place);
            }
            const QList<Replacement> edits = putBackEdits(back, true);
            if (places.size() != spans.size()) {
                const int first = putBackComment(back) >= 0 ? putBackComment(back) : was.node;
                const qsizetype at = placeNear(parent, back.parentNow, first, was.node,
                                               asReadWith(asReadNode(first).whole.begin, asReadNode(was.node).whole.end, edits));
                if (was.kind == XMLStringNodeName::stringArray)
                    m_itemsPutBack.append({back.parentNow, at, asReadNode(was.node).whole.begin, *back.line.originalIndex});
                continue;
            }
            for (qsizetype i = 0; i < spans.size(); ++i) {
                // Before whatever else starts there, in reading order.
                m_replacements.append({{places[i], places[i]}, asReadWith(spans[i].begin, spans[i].end, edits),
                                       std::numeric_limits<int>::min() + int(spans[i].begin)});
            }
            if (was.kind == XMLStringNodeName::stringArray)
                m_itemsPutBack.append({back.parentNow, places.last(), spans.last().begin, *back.line.originalIndex});
        }
    }

    /// The row element with `name` of tag `tag` at the root, or -1.
    int rootElement(QByteArrayView tag, const QString &name) const
    {
        for (const int child : node(m_file.root).children) {
            const Node &element = node(child);
            if (element.kind != NodeKind::element || xmlspans::view(m_bytes, element.name) != tag)
                continue;
            const auto value = xmlspans::attributeValue(m_bytes, element, "name");
            if (value && xmlspans::decodeAttribute(xmlspans::view(m_bytes, xmlspans::unquoted(*value))) == name)
                return child;
        }
        return -1;
    }

    /// Queues a new element for a line whose key the file lacks; false when none is due.
    /// `comment` receives the comment written before it. `asRead`: the element and comment a
    /// row read from the file had, written whatever the value (a row put back where its place
    /// was not found).
    bool addMissing(const FileLineValueHolder &line, const Shown *shown, QByteArray *comment = nullptr,
                    const NewElement *asRead = nullptr)
    {
        if (!asRead) {
            // Removed outside, or emptied by an earlier write, and not edited since: stays away.
            if (shown && line.value == shown->value)
                return false;
            if (line.value.isEmpty())
                return false;
            if (!m_options.defaultFolder && untranslatable(line.extras))
                return false;
        }
        const bool innerXML = line.extras.value(XMLExtrasKey::XMLInnerXML).toBool();
        const QByteArray content = asRead ? QByteArray() : contentFor(line.value, innerXML, false);
        const XMLStringNodeName kind = kindOf(line);
        const QVariantMap attributes = mapOf(line.extras, ExtrasKey::XMLAttributes);
        NewElement element;
        if (asRead)
            element.comment = asRead->comment;
        else if (commentTyped(line, line.key) && !line.comment.isEmpty())
            element.comment = "<!--" + withLineEnding(escapeComment(line.comment), m_lineEnding) + "-->";
        if (comment)
            *comment = element.comment;
        if (kind == XMLStringNodeName::string) {
            element.text = asRead ? asRead->text
                                  : "<string" + attributeText(attributes, QStringLiteral("name"), line.key, m_options.defaultFolder)
                    + '>' + content + "</string>";
            m_newStrings.append(element);
            return true;
        }
        const bool plurals = kind == XMLStringNodeName::plurals;
        const QVariantMap parentAttributes = mapOf(line.extras, ExtrasKey::XMLParentAttributes);
        QString parentName = parentAttributes.value(QStringLiteral("name")).toString();
        if (parentName.isEmpty())
            parentName = keyPrefix(line.key);
        const QByteArray tag = plurals ? "plurals" : "string-array";
        QVariantMap itemAttributes = attributes;
        if (plurals) {
            const QString quantity = itemAttributes.value(QStringLiteral("quantity")).toString();
            element.text = "<item" + attributeText(itemAttributes, QStringLiteral("quantity"),
                                                   quantity.isEmpty() ? keySuffix(line.key) : quantity,
                                                   m_options.defaultFolder)
                + '>' + content + "</item>";
        } else {
            bool numbered = false;
            element.ordinal = keySuffix(line.key).toInt(&numbered);
            if (!numbered)
                element.ordinal = std::numeric_limits<int>::max();
            element.text = "<item" + attributeText(itemAttributes, {}, {}, m_options.defaultFolder) + '>' + content
                + "</item>";
        }
        if (asRead)
            element.text = asRead->text;
        int parent = rootElement(tag, parentName);
        if (parent < 0) {
            // A parent made in this write: keyed by a negative number of its own.
            const QString id = QString::fromLatin1(tag) + u'/' + parentName;
            if (!m_madeParents.contains(id)) {
                m_madeParents.insert(id, -2 - int(m_madeParentOrder.size()));
                m_madeParentOrder.append({id, "<" + tag
                                                  + attributeText(parentAttributes, QStringLiteral("name"), parentName,
                                                                  m_options.defaultFolder)
                                                  + '>'});
            }
            parent = m_madeParents.value(id);
        }
        m_newItems[parent].append(element);
        return true;
    }

    /// Items of a string-array in key order, with empty items for positions the keys skip, so
    /// each item lands at the position its key names.
    QList<NewElement> orderedItems(int parent, int existing) const
    {
        QList<NewElement> items = m_newItems.value(parent);
        const bool array = parent < -1 || (parent >= 0 && xmlspans::view(m_bytes, node(parent).name) == "string-array");
        if (!array)
            return items;
        std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.ordinal < b.ordinal; });
        QList<NewElement> padded;
        int next = existing;
        for (const NewElement &item : items) {
            while (item.ordinal != std::numeric_limits<int>::max() && next < item.ordinal) {
                padded.append({QByteArrayLiteral("<item></item>"), {}, next});
                ++next;
            }
            padded.append(item);
            ++next;
        }
        return padded;
    }

    QByteArray chunk(const QList<NewElement> &elements, const QByteArray &indent) const
    {
        QByteArray out;
        for (const NewElement &element : elements) {
            if (!element.comment.isEmpty())
                out += m_lineEnding + indent + element.comment;
            out += m_lineEnding + indent + element.text;
        }
        return out;
    }

    /// Inserts `text` (each element led by a line end) as the last children of `parent`, after
    /// `anchor` (its last kept child, -1 for none).
    void insertInto(int parent, int anchor, const QByteArray &text)
    {
        const Node &element = node(parent);
        const QByteArray parentIndent = indentOf(parent);
        if (element.selfClosing) {
            QByteArrayView tag = xmlspans::view(m_bytes, element.startTag);
            tag.chop(2);
            while (!tag.isEmpty() && isHorizontalSpace(tag.back()))
                tag.chop(1);
            replace(element.startTag, tag.toByteArray() + '>' + text + m_lineEnding + parentIndent + "</"
                        + xmlspans::view(m_bytes, element.name).toByteArray() + '>');
            return;
        }
        const qsizetype at = anchor >= 0 ? node(anchor).whole.end : element.inner.begin;
        QByteArray inserted = text;
        if (!xmlspans::view(m_bytes, Span{at, element.endTag.begin}).contains('\n'))
            inserted += m_lineEnding + parentIndent;
        replace({at, at}, inserted);
    }

    /// The last child of `parent` worth following: a kept element or comment, preferring row
    /// elements at the root.
    int anchorIn(int parent, bool rowsOnly) const
    {
        int last = -1;
        for (const int child : node(parent).children) {
            const Node &inside = node(child);
            if (m_removed.contains(child))
                continue;
            if (inside.kind == NodeKind::element) {
                const QByteArrayView tag = xmlspans::view(m_bytes, inside.name);
                if (!rowsOnly || tag == "string" || tag == "string-array" || tag == "plurals")
                    last = child;
            }
        }
        if (last >= 0 || !rowsOnly)
            return last;
        for (const int child : node(parent).children) {
            const NodeKind kind = node(child).kind;
            if (!m_removed.contains(child) && (kind == NodeKind::element || kind == NodeKind::comment))
                last = child;
        }
        return last;
    }

    void insertNewElements()
    {
        const QByteArray unitIndent = unit();
        // Items into the arrays and plurals the file has.
        for (auto it = m_newItems.cbegin(); it != m_newItems.cend(); ++it) {
            if (it.key() < 0)
                continue;
            const int parent = it.key();
            int existing = 0;
            for (const int child : node(parent).children) {
                if (node(child).kind == NodeKind::element && xmlspans::view(m_bytes, node(child).name) == "item")
                    ++existing;
            }
            const int anchor = anchorIn(parent, false);
            const QByteArray indent = anchor >= 0 ? indentOf(anchor) : indentOf(parent) + unitIndent;
            insertInto(parent, anchor, chunk(orderedItems(parent, existing), indent.isEmpty() ? unitIndent : indent));
        }
        // New strings and new arrays after the last row element of the root.
        const int anchor = anchorIn(m_file.root, true);
        QByteArray indent = anchor >= 0 ? indentOf(anchor) : unitIndent;
        if (indent.isEmpty())
            indent = unitIndent;
        QList<NewElement> elements = m_newStrings;
        for (const auto &[id, startTag] : m_madeParentOrder) {
            const int parent = m_madeParents.value(id);
            const QByteArray endTag = id.startsWith(u"plurals/") ? "</plurals>" : "</string-array>";
            NewElement made;
            made.text = startTag + chunk(orderedItems(parent, 0), indent + unitIndent) + m_lineEnding + indent + endTag;
            elements.append(made);
        }
        if (!elements.isEmpty())
            insertInto(m_file.root, anchor, chunk(elements, indent));
    }

    /// Array items are keyed by position: once items went or came, the rows' file keys follow.
    void renumberArrayItems(Snapshot &after) const
    {
        // Existing parent -> its items that stay and those put back, by where they stand.
        struct Item {
            qsizetype at;
            qsizetype readAt; // put back: its place as read, to order those at one place; else max
            int entry;        // the entry of the file now, or -1
            int originalIndex;
        };
        QHash<int, QList<Item>> kept;
        for (qsizetype i = 0; i < m_file.entries.size(); ++i) {
            const Entry &entry = m_file.entries[i];
            if (entry.kind == XMLStringNodeName::stringArray && !m_removed.contains(entry.node))
                kept[entry.parentNode].append({node(entry.node).whole.begin, std::numeric_limits<qsizetype>::max(), int(i), -1});
        }
        for (const auto &[parent, at, readAt, originalIndex] : m_itemsPutBack)
            kept[parent].append({at, readAt, -1, originalIndex});
        QHash<int, QString> keyOfEntry;
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            std::sort(it->begin(), it->end(), [](const Item &a, const Item &b) {
                return a.at != b.at ? a.at < b.at : a.readAt < b.readAt;
            });
            const auto attribute = xmlspans::attributeValue(m_bytes, node(it.key()), "name");
            const QString name = attribute ? xmlspans::decodeAttribute(xmlspans::view(m_bytes, xmlspans::unquoted(*attribute)))
                                           : QString();
            for (qsizetype n = 0; n < it->size(); ++n) {
                const Item &item = (*it)[n];
                const QString key = name + u'_' + QString::number(n);
                if (item.entry >= 0)
                    keyOfEntry.insert(item.entry, key);
                else if (after.byIndex.contains(item.originalIndex))
                    after.byIndex[item.originalIndex].key = key;
            }
        }
        for (const auto &[entryIndex, line] : m_afterKeys) {
            const auto key = keyOfEntry.constFind(entryIndex);
            if (key == keyOfEntry.cend())
                continue;
            if (line.originalIndex && after.byIndex.contains(*line.originalIndex))
                after.byIndex[*line.originalIndex].key = *key;
            else if (after.byKey.contains(line.key))
                after.byKey[line.key].key = *key;
        }
    }

    QByteArrayView m_bytes;
    const File &m_file;
    const Document &m_document;
    const std::optional<Snapshot> &m_snapshot;
    const KnownComments &m_known;
    PatchOptions m_options;
    QByteArray m_lineEnding;
    QHash<QString, int> m_entryByKey;
    QSet<int> m_claimed;
    QSet<int> m_removed;
    /// Removed nodes that our writes had added.
    QSet<int> m_removedAdded;
    bool m_rootRestored = false;
    QList<Replacement> m_replacements;
    int m_order = 0;
    QList<NewElement> m_newStrings;
    QHash<int, QList<NewElement>> m_newItems;
    QHash<QString, int> m_madeParents;
    QList<std::pair<QString, QByteArray>> m_madeParentOrder;
    QList<std::pair<int, FileLineValueHolder>> m_afterKeys;
    QList<PutBack> m_putBacks;
    QSet<int> m_putBackParents;
    /// Items whose array or plurals the file lacks now, by that parent as read.
    QMap<int, QList<PutBack>> m_parentsBack;
    struct ItemPutBack {
        int parent;
        qsizetype at;
        qsizetype readAt;
        int originalIndex;
    };
    QList<ItemPutBack> m_itemsPutBack;
    std::optional<File> m_asRead;
    bool m_asReadParsed = false;
    QHash<int, int> m_asReadByIndex;
    QHash<int, int> m_asReadByNode;
    QHash<int, QList<Span>> m_goneIn;
    QHash<QByteArray, int> m_idCountAsRead;
    /// The read position of each row key the rows were shown under.
    QHash<QString, int> m_shownKeys;
    QHash<QByteArray, int> m_idCountNow;
    /// The children of the root now by what they are (nodeId).
    QHash<QByteArray, int> m_nodeNow;
};

} // namespace

bool untranslatable(const Extras &extras)
{
    const auto isFalse = [&](const QString &key) {
        const auto it = extras.constFind(key);
        return it != extras.cend()
            && it->toMap().value(QStringLiteral("translatable")).toString() == u"false";
    };
    return isFalse(ExtrasKey::XMLAttributes) || isFalse(ExtrasKey::XMLParentAttributes);
}

bool inDefaultFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return false;
    const qsizetype folderStart = path.lastIndexOf(u'/', slash - 1) + 1;
    return QStringView(path).sliced(folderStart, slash - folderStart) == u"values";
}

QString notResourcesReason()
{
    return QStringLiteral("the file's root element is not \"resources\"");
}

QString repeatedKeyReason(const QString &key)
{
    return QStringLiteral("the file holds the key \"%1\" more than once").arg(key);
}

QByteArray escapeText(const QString &text)
{
    return escapeMarkupCharacters(escapeQuotes(text, wrappedInQuotes(text)));
}

QByteArray escapeComment(const QString &text)
{
    QByteArray out = text.toUtf8();
    while (out.contains("--"))
        out.replace("--", "- -");
    if (out.endsWith('-'))
        out.append(' ');
    return out;
}

std::optional<QByteArray> markupContent(const QString &text)
{
    const QByteArray wrapped = "<value>" + text.toUtf8() + "</value>";
    const auto document = xmlspans::index(wrapped);
    if (!document || document->root < 0 || document->topLevel.size() != 1)
        return std::nullopt;
    const bool wrappedQuotes = wrappedInQuotes(text);
    const Node &root = document->nodes[document->root];
    QByteArray out;
    qsizetype at = root.inner.begin;
    for (qsizetype i = document->root + 1; i < document->nodes.size(); ++i) {
        const Node &inside = document->nodes[i];
        if (inside.kind != NodeKind::text)
            continue;
        out.append(xmlspans::view(wrapped, {at, inside.inner.begin}));
        // Text between the tags: quotes escaped as in a plain value, and a lone "&" (which
        // pugixml lets through) made an entity; references typed stay.
        const QByteArrayView raw = xmlspans::view(wrapped, inside.inner);
        QByteArray escaped;
        for (qsizetype c = 0; c < raw.size(); ++c) {
            if (raw[c] == '&' && !isReference(raw.sliced(c)))
                escaped.append("&amp;");
            else
                escaped.append(raw[c]);
        }
        out.append(escapeQuotes(xmlspans::utf8Text(escaped), wrappedQuotes).toUtf8());
        at = inside.inner.end;
    }
    out.append(xmlspans::view(wrapped, {at, root.inner.end}));
    return out;
}

Snapshot snapshotOf(const QByteArray &bytes, const File &file)
{
    Snapshot snapshot;
    snapshot.bytesAsRead = bytes;
    snapshot.repeatedKeys = file.repeatedKeys;
    if (file.root >= 0) {
        const auto &nodes = file.document.nodes;
        const bool empty = std::none_of(nodes[file.root].children.cbegin(), nodes[file.root].children.cend(),
                                        [&](int child) {
                                            return nodes[child].kind == NodeKind::element
                                                || nodes[child].kind == NodeKind::comment;
                                        });
        if (empty)
            snapshot.emptyRoot = xmlspans::view(bytes, nodes[file.root].whole).toByteArray();
    }
    for (const Entry &entry : file.entries)
        snapshot.byIndex.insert(*entry.line.originalIndex, shownAsRead(bytes, file, entry));
    return snapshot;
}

Snapshot unreadableSnapshot(QString failure)
{
    Snapshot snapshot;
    snapshot.readable = false;
    snapshot.failure = std::move(failure);
    return snapshot;
}

void addKnownComments(const File &file, KnownComments &known)
{
    for (const Entry &entry : file.entries) {
        if (!entry.line.comment.isEmpty())
            known[entry.line.key].insert(entry.line.comment);
    }
}

KnownComments knownComments(const QList<FileValueSetPtr> &rows)
{
    KnownComments known;
    for (const FileValueSetPtr &row : rows) {
        for (const FileLineValuePtr &value : std::as_const(row->values)) {
            const QString comment = value->extras.value(XMLExtrasKey::XMLComment).toString();
            if (!comment.isEmpty())
                known[row->key].insert(comment);
        }
    }
    return known;
}

std::expected<Patch, QString> patch(QByteArrayView current, const std::optional<Snapshot> &snapshot,
                                    const KnownComments &knownComments, const QList<FileLineValueHolder> &lines,
                                    const PatchOptions &options)
{
    if (snapshot && !snapshot->readable)
        return std::unexpected(QStringLiteral("the file could not be read when it was opened (%1); reload it")
                                   .arg(snapshot->failure));
    if (snapshot && !snapshot->repeatedKeys.isEmpty())
        return std::unexpected(repeatedKeyReason(snapshot->repeatedKeys.first()));
    const bool blank = isBlank(current);
    const QByteArrayView bytes = blank ? QByteArrayView(kFreshFile) : current;
    auto file = read(bytes);
    if (!file) {
        return std::unexpected(QStringLiteral("the file is not well-formed XML (line %1, column %2: %3)")
                                   .arg(file.error().line)
                                   .arg(file.error().column)
                                   .arg(file.error().description));
    }
    if (file->root < 0)
        return std::unexpected(notResourcesReason());
    if (!file->repeatedKeys.isEmpty())
        return std::unexpected(repeatedKeyReason(file->repeatedKeys.first()));
    Patch result = Patcher(bytes, *file, snapshot, knownComments, options).run(lines);
    if (!result.changed) {
        result.bytes = current.toByteArray();
        return result;
    }
    return result;
}

} // namespace varnolt::resources
