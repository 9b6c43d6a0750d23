#include "formats/catalog/catalogwriter.h"

#include "formats/catalog/catalogshape.h"

#include "core/extraskeys.h"
#include "core/outsidechanges.h"
#include "formats/catalog/catalogkeyorder.h"
#include "formats/catalog/catalogrows.h"
#include "formats/catalog/catalogshape.h"
#include "formats/catalog/xcodefileextra.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>

namespace varnolt {

using catalogjson::Member;
using catalogjson::Value;

namespace {

// An entry written back with its bytes as read: its name, separator and value.
struct RestoredEntry {
    QByteArray text;
    qsizetype valueOffset = 0;
    /// Its place among the entries as read.
    int readIndex = -1;
};

// Edits of the "strings" object, by entry key.
struct CatalogEdits {
    std::map<QString, Value> replaced;
    std::set<QString> removed;
    std::vector<std::pair<QString, Value>> added;
    /// Replaced or added entries whose text is the one read.
    std::map<QString, RestoredEntry> restored;
    /// The catalog as read, where an entry put back as read finds its place.
    const LoadedCatalog *asRead = nullptr;

    bool isEmpty() const { return replaced.empty() && removed.empty() && added.empty() && restored.empty(); }
};

// The white space that starts the line holding `position`, or none when other text precedes.
std::optional<QByteArray> lineIndent(const QByteArray &text, qsizetype position)
{
    const qsizetype start = text.lastIndexOf('\n', position - 1) + 1;
    const QByteArray indent = text.mid(start, position - start);
    for (const char c : indent) {
        if (c != ' ' && c != '\t')
            return std::nullopt;
    }
    return indent;
}

// The collators are costly to open; a write lane keeps its own.
const CatalogKeyOrder &keyOrder()
{
    static thread_local const CatalogKeyOrder order;
    return order;
}

// Entries written anew or moved are joined in the writer's layout: once every entry is back
// to its text as read, in the order read, the "strings" object gets its text as read, the
// white space between the entries included.
void restoreLayoutAsRead(LoadedCatalog &next, const LoadedCatalog &asRead)
{
    const std::vector<CatalogEntrySpan> &read = asRead.entrySpans;
    std::vector<CatalogEntrySpan> &spans = next.entrySpans;
    if (spans.size() != read.size())
        return;
    const QByteArrayView now(next.bytes);
    const QByteArrayView then(asRead.bytes);
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].key != read[i].key
            || now.sliced(spans[i].nameBegin, spans[i].valueEnd - spans[i].nameBegin)
                   != then.sliced(read[i].nameBegin, read[i].valueEnd - read[i].nameBegin))
            return;
    }
    const QByteArrayView object = then.sliced(asRead.stringsBegin, asRead.stringsEnd - asRead.stringsBegin);
    if (now.sliced(next.stringsBegin, next.stringsEnd - next.stringsBegin) == object)
        return;
    next.bytes.replace(next.stringsBegin, next.stringsEnd - next.stringsBegin, object.toByteArray());
    next.stringsEnd = next.stringsBegin + object.size();
    const qsizetype shift = next.stringsBegin - asRead.stringsBegin;
    for (size_t i = 0; i < spans.size(); ++i) {
        spans[i] = read[i];
        spans[i].nameBegin += shift;
        spans[i].valueBegin += shift;
        spans[i].valueEnd += shift;
    }
}

// How text written anew into `catalog` is laid out: the indentation of the "strings" member's
// line and of its entries' lines, and the file's escapes, line breaks and indentation unit.
struct CatalogLayout {
    QByteArray stringsIndent;
    QByteArray entryIndent;
    catalogjson::WriteOptions options;
};

CatalogLayout layoutOf(const LoadedCatalog &catalog)
{
    const QByteArray &source = catalog.bytes;
    CatalogLayout layout;
    layout.stringsIndent = lineIndent(source, catalog.stringsNameBegin).value_or(QByteArrayLiteral("  "));
    layout.entryIndent = layout.stringsIndent + QByteArrayLiteral("  ");
    if (!catalog.entrySpans.empty())
        layout.entryIndent = lineIndent(source, catalog.entrySpans.front().nameBegin).value_or(layout.entryIndent);
    // Files that escape "/" keep doing so; Xcode itself does not.
    layout.options.escapeSlash = catalog.escapesSlash();
    // Text written anew takes the file's line breaks.
    if (const qsizetype lineEnd = source.indexOf('\n'); lineEnd > 0 && source.at(lineEnd - 1) == '\r')
        layout.options.lineBreak = QByteArrayLiteral("\r\n");
    if (layout.entryIndent.size() > layout.stringsIndent.size() && layout.entryIndent.startsWith(layout.stringsIndent))
        layout.options.indentUnit = layout.entryIndent.mid(layout.stringsIndent.size());
    return layout;
}

// Writes the edits into the text and returns the new catalog. Entries that keep their bytes only
// move; the entries written anew are parsed and decoded again from the new text, so nothing
// reaches the disk that does not read back as a catalog.
std::expected<std::shared_ptr<const LoadedCatalog>, QString> splice(const LoadedCatalog &current,
                                                                    const CatalogEdits &edits)
{
    const QByteArray &source = current.bytes;
    const std::vector<CatalogEntrySpan> &spans = current.entrySpans;
    const auto [stringsIndent, entryIndent, options] = layoutOf(current);
    const CatalogKeyOrder &order = keyOrder();

    // One member of the new "strings": an entry kept as it stands (no text), or written anew.
    struct Piece {
        int original = -1; // index into the entries, or -1 for a new entry
        QString key;
        QByteArray text;
        qsizetype valueOffset = 0; // where the value starts in `text`
        bool written = false;
        int readIndex = -1; // an entry put back as read: its place as read
    };
    std::vector<Piece> pieces;
    pieces.reserve(spans.size());
    for (int i = 0; i < int(spans.size()); ++i) {
        const QString &key = spans[size_t(i)].key;
        if (edits.removed.contains(key))
            continue;
        const CatalogEntrySpan &span = spans[size_t(i)];
        const auto replacement = edits.replaced.find(key);
        const auto restored = edits.restored.find(key);
        if (replacement != edits.replaced.end() || restored != edits.restored.end()) {
            // A repeated key is written once, where its last (decoded) occurrence stood.
            if (current.entryIndex.value(key) != i)
                continue;
            if (restored != edits.restored.end()) {
                pieces.push_back({i, key, restored->second.text, restored->second.valueOffset, true});
                continue;
            }
            QByteArray text = source.mid(span.nameBegin, span.valueBegin - span.nameBegin);
            const qsizetype offset = text.size();
            catalogjson::write(text, replacement->second, entryIndent, options, order);
            pieces.push_back({i, key, std::move(text), offset, true});
        } else {
            pieces.push_back({i, key, {}, span.valueBegin - span.nameBegin, false});
        }
    }

    // New entries go before the first entry that sorts after them.
    std::vector<const std::pair<QString, Value> *> added;
    for (const auto &entry : edits.added)
        added.push_back(&entry);
    std::stable_sort(added.begin(), added.end(),
                     [&](const auto *a, const auto *b) { return order.lessThan(a->first, b->first); });
    std::vector<std::vector<Piece>> before(added.empty() ? 0 : pieces.size() + 1);
    // The first entry sorting after a key is the first place where the largest key so far does:
    // that running largest never falls, so each new key finds its place by binary search even
    // in a file that is not in order (a scan per new key would be quadratic).
    std::vector<size_t> largestSoFar;
    if (!added.empty()) {
        largestSoFar.reserve(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            const bool larger = i == 0 || order.lessThan(pieces[largestSoFar.back()].key, pieces[i].key);
            largestSoFar.push_back(larger ? i : largestSoFar.back());
        }
    }
    // An entry put back as it was read goes where it was read: after the entry read before it
    // that the file still has, else before the one read after it.
    QHash<QString, size_t> pieceOfKey;
    auto placeAsRead = [&](int readIndex) -> std::optional<size_t> {
        if (!edits.asRead || readIndex < 0)
            return std::nullopt;
        if (pieceOfKey.isEmpty()) {
            for (size_t i = 0; i < pieces.size(); ++i)
                pieceOfKey.insert(pieces[i].key, i);
        }
        const std::vector<CatalogEntrySpan> &read = edits.asRead->entrySpans;
        for (int j = readIndex - 1; j >= 0; --j) {
            if (const auto at = pieceOfKey.constFind(read[size_t(j)].key); at != pieceOfKey.cend())
                return *at + 1;
        }
        for (size_t j = size_t(readIndex) + 1; j < read.size(); ++j) {
            if (const auto at = pieceOfKey.constFind(read[j].key); at != pieceOfKey.cend())
                return *at;
        }
        return std::nullopt;
    };
    for (const auto *entry : added) {
        const auto found = std::partition_point(largestSoFar.begin(), largestSoFar.end(), [&](size_t largest) {
            return !order.lessThan(entry->first, pieces[largest].key);
        });
        const size_t position = size_t(found - largestSoFar.begin());
        if (const auto restored = edits.restored.find(entry->first); restored != edits.restored.end()) {
            const int readIndex = restored->second.readIndex;
            before[placeAsRead(readIndex).value_or(position)].push_back(
                {-1, entry->first, restored->second.text, restored->second.valueOffset, true, readIndex});
            continue;
        }
        QByteArray text;
        catalogjson::writeString(text, catalogjson::toStdString(entry->first), options);
        text.append(" : ");
        const qsizetype offset = text.size();
        catalogjson::write(text, entry->second, entryIndent, options, order);
        before[position].push_back({-1, entry->first, std::move(text), offset, true});
    }
    if (!added.empty()) {
        std::vector<Piece> merged;
        merged.reserve(pieces.size() + added.size());
        for (size_t i = 0; i <= pieces.size(); ++i) {
            // Entries put back at one place in the order they were read, before new ones.
            std::stable_sort(before[i].begin(), before[i].end(), [](const Piece &a, const Piece &b) {
                constexpr int none = std::numeric_limits<int>::max();
                return (a.readIndex < 0 ? none : a.readIndex) < (b.readIndex < 0 ? none : b.readIndex);
            });
            for (Piece &piece : before[i])
                merged.push_back(std::move(piece));
            if (i < pieces.size())
                merged.push_back(std::move(pieces[i]));
        }
        pieces = std::move(merged);
    }

    auto next = std::make_shared<LoadedCatalog>();
    next->catalog.sourceLanguage = current.catalog.sourceLanguage;
    next->catalog.version = current.catalog.version;
    next->catalog.unknownMembers = current.catalog.unknownMembers;
    next->entrySpans.reserve(pieces.size());
    next->stringsNameBegin = current.stringsNameBegin;
    next->stringsBegin = current.stringsBegin;

    qsizetype size = source.size() + 64;
    for (const Piece &piece : pieces)
        size += piece.text.size();
    QByteArray &out = next->bytes;
    out.reserve(size);
    out.append(source.constData(), current.stringsBegin);
    const auto appendPiece = [&](const Piece &piece) {
        const qsizetype begin = out.size();
        if (piece.written) {
            out.append(piece.text);
        } else {
            const CatalogEntrySpan &span = spans[size_t(piece.original)];
            out.append(source.constData() + span.nameBegin, span.valueEnd - span.nameBegin);
        }
        const bool slash = piece.written ? escapesSlash(piece.text) : spans[size_t(piece.original)].escapesSlash;
        next->entrySpans.push_back({begin, begin + piece.valueOffset, out.size(), slash, piece.key});
    };
    if (pieces.empty()) {
        out.append('{');
        out.append(options.lineBreak);
        out.append(options.lineBreak);
        out.append(stringsIndent);
        out.append('}');
    } else {
        if (spans.empty()) {
            out.append('{');
            out.append(options.lineBreak);
            out.append(entryIndent);
        } else {
            out.append(source.constData() + current.stringsBegin, spans.front().nameBegin - current.stringsBegin);
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                const Piece &previous = pieces[i - 1];
                const Piece &piece = pieces[i];
                if (previous.original >= 0 && piece.original == previous.original + 1) {
                    const qsizetype from = spans[size_t(previous.original)].valueEnd;
                    out.append(source.constData() + from, spans[size_t(piece.original)].nameBegin - from);
                } else {
                    out.append(',');
                    out.append(options.lineBreak);
                    out.append(entryIndent);
                }
            }
            appendPiece(pieces[i]);
        }
        if (spans.empty()) {
            out.append(options.lineBreak);
            out.append(stringsIndent);
            out.append('}');
        } else {
            const qsizetype from = spans.back().valueEnd;
            out.append(source.constData() + from, current.stringsEnd - from);
        }
    }
    next->stringsEnd = out.size();
    next->outerEscapesSlash = current.outerEscapesSlash;
    out.append(source.constData() + current.stringsEnd, source.size() - current.stringsEnd);
    if (edits.asRead)
        restoreLayoutAsRead(*next, *edits.asRead);

    StringEntryDecoder decoder;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces[i];
        if (!piece.written)
            continue;
        const CatalogEntrySpan &span = next->entrySpans[i];
        auto value = catalogjson::parse(QByteArrayView(out.constData() + span.valueBegin, span.valueEnd - span.valueBegin));
        if (!value)
            return std::unexpected(QStringLiteral("not JSON: ") + value.error().message);
        auto entry = decoder.decode(*value, piece.key);
        if (!entry)
            return std::unexpected(QStringLiteral("not a String Catalog: ") + entry.error());
        if (!next->repeatedMember)
            next->repeatedMember = repeatedMemberName(*value);
    }
    if (edits.removed.empty() && edits.added.empty()) {
        next->entryIndex = current.entryIndex;
    } else {
        next->entryIndex.reserve(qsizetype(pieces.size()));
        for (size_t i = 0; i < pieces.size(); ++i)
            next->entryIndex.insert(pieces[i].key, int(i));
    }
    return next;
}

std::expected<CatalogUpdate, QString> finish(const LoadedCatalog &current, const CatalogEdits &edits)
{
    if (edits.isEmpty())
        return CatalogUpdate{};
    // Decoding keeps the later copy of a repeated name and the writer rewrites an edited object
    // once, so a copy the user never saw would be dropped.
    if (current.repeatedMember)
        return std::unexpected(repeatedMemberRefusal(*current.repeatedMember));
    auto next = splice(current, edits);
    if (!next)
        return std::unexpected(next.error());
    return CatalogUpdate{true, std::move(*next), {}, {}};
}

Value &ensureObject(Value &object, std::string_view name)
{
    Value &member = object.memberOrAppend(name);
    if (!member.isObject())
        member = Value::makeObject();
    return member;
}

const char *variationName(XcodeStringNode node)
{
    return node == XcodeStringNode::device ? "device" : "plural";
}

// A value the rows want at a path, in one language.
struct Wanted {
    QString language;
    QList<XcodeStringNode> nodes;
    QList<QString> keys;
    QString value;
    /// The row the value comes from.
    QString rowKey;
};

// Stores `text` at the line's unit; an unchanged text keeps its state. False, changing nothing,
// where a read would not find the value there (catalogShapeHeld).
bool applyLine(Value &entry, const Wanted &line)
{
    // Looked at before anything is made on the way.
    const Value *at = entry.member("localizations");
    at = at && at->isObject() ? at->member(catalogjson::toStdString(line.language)) : nullptr;
    if (catalogShapeHeld(at, line.nodes, line.keys))
        return false;
    Value *localization =
        &ensureObject(ensureObject(entry, "localizations"), catalogjson::toStdString(line.language));
    for (qsizetype i = 0; i < line.nodes.size(); ++i) {
        if (line.nodes[i] == XcodeStringNode::stringUnit) {
            Value &unit = ensureObject(*localization, "stringUnit");
            const std::string text = catalogjson::toStdString(line.value);
            const Value *old = unit.member("value");
            if (old && old->isString() && old->text == text)
                return true;
            unit.memberOrAppend("state") =
                Value::makeString(text.empty() ? "needs_review" : "translated");
            unit.memberOrAppend("value") = Value::makeString(text);
            return true;
        }
        Value &variations = ensureObject(*localization, "variations");
        Value &map = ensureObject(variations, variationName(line.nodes[i]));
        localization = &ensureObject(map, catalogjson::toStdString(line.keys[i + 1]));
    }
    return true;
}

// True where a read shows the entry's key for `line` because the source language's unit there
// is empty: rows that wrote the empty text show it empty.
bool emptySourceUnit(const StringEntry &entry, const QString &language, const QString &sourceLanguage,
                     const CatalogLine &line)
{
    if (language != sourceLanguage || line.keys.isEmpty() || line.value != line.keys.first() || !entry.localizations)
        return false;
    const StringLocalization *at = entry.localizations->value(StringLanguage(language));
    for (qsizetype i = 0; at && i < line.nodes.size(); ++i) {
        if (line.nodes[i] == XcodeStringNode::stringUnit)
            return at->stringUnit && at->stringUnit->value.isEmpty();
        if (!at->variations || i + 1 >= line.keys.size())
            return false;
        if (line.nodes[i] == XcodeStringNode::plural)
            at = at->variations->plural ? at->variations->plural->value(StringVariations::PluralKey(line.keys[i + 1])) : nullptr;
        else
            at = at->variations->device ? at->variations->device->value(StringVariations::DeviceKey(line.keys[i + 1])) : nullptr;
    }
    return false;
}

// `language`'s localization in an entry's document, or null.
const Value *localizationOf(const Value &entry, const QString &language)
{
    const Value *localizations = entry.member("localizations");
    return localizations && localizations->isObject() ? localizations->member(catalogjson::toStdString(language))
                                                      : nullptr;
}

// Takes from the line's localization, level by level, what a read would take instead of the
// line's value: the user keeps their value over the shape another program gave the entry.
void clearOtherShapes(Value &entry, const Wanted &line)
{
    Value *at = entry.member("localizations");
    at = at && at->isObject() ? at->member(catalogjson::toStdString(line.language)) : nullptr;
    for (qsizetype i = 0; at && at->isObject() && i < line.nodes.size(); ++i) {
        if (line.nodes[i] == XcodeStringNode::stringUnit) {
            at->removeMember("variations");
            return;
        }
        at->removeMember("stringUnit");
        Value *variations = at->member("variations");
        if (!variations || !variations->isObject())
            return;
        variations->removeMember(line.nodes[i] == XcodeStringNode::plural ? "device" : "plural");
        Value *map = variations->member(variationName(line.nodes[i]));
        at = map && map->isObject() && i + 1 < line.keys.size() ? map->member(catalogjson::toStdString(line.keys[i + 1]))
                                                                 : nullptr;
    }
}

// Removes the unit at the path and every object left empty above it, up to the language.
bool removeAt(Value &localization, const CatalogLine &line, qsizetype level)
{
    if (line.nodes[level] == XcodeStringNode::stringUnit) {
        localization.removeMember("stringUnit");
        return localization.members.empty();
    }
    Value *variations = localization.member("variations");
    if (!variations || !variations->isObject())
        return false;
    const char *mapName = variationName(line.nodes[level]);
    Value *map = variations->member(mapName);
    if (!map || !map->isObject())
        return false;
    const std::string formKey = catalogjson::toStdString(line.keys[level + 1]);
    Value *child = map->member(formKey);
    if (!child || !child->isObject())
        return false;
    if (removeAt(*child, line, level + 1)) {
        map->removeMember(formKey);
        if (map->members.empty()) {
            variations->removeMember(mapName);
            if (variations->members.empty())
                localization.removeMember("variations");
        }
    }
    return localization.members.empty();
}

void removeLine(Value &entry, const QString &language, const CatalogLine &line)
{
    Value *localizations = entry.member("localizations");
    if (!localizations || !localizations->isObject())
        return;
    const std::string code = catalogjson::toStdString(language);
    Value *localization = localizations->member(code);
    if (!localization || !localization->isObject())
        return;
    if (removeAt(*localization, line, 0))
        localizations->removeMember(code);
}

void setComment(Value &entry, const QString &comment)
{
    if (comment.isEmpty())
        entry.removeMember("comment");
    else
        entry.memberOrAppend("comment") = Value::makeString(catalogjson::toStdString(comment));
}

// The names leading from an entry to the unit of a line.
std::vector<std::string> unitPath(const Wanted &line)
{
    std::vector<std::string> names{"localizations", catalogjson::toStdString(line.language)};
    for (qsizetype i = 0; i < line.nodes.size(); ++i) {
        if (line.nodes[i] == XcodeStringNode::stringUnit) {
            names.emplace_back("stringUnit");
            break;
        }
        names.emplace_back("variations");
        names.emplace_back(variationName(line.nodes[i]));
        names.emplace_back(catalogjson::toStdString(line.keys[i + 1]));
    }
    return names;
}

// Makes the member at names[level...] of `target` what it is in `read` (absent there: absent),
// and drops the objects left empty on the way that `read` does not hold.
void restoreAt(Value &target, const Value *read, const std::vector<std::string> &names, size_t level)
{
    const std::string &name = names[level];
    const Value *readChild = read && read->isObject() ? read->member(name) : nullptr;
    if (level + 1 == names.size()) {
        if (readChild)
            target.memberOrAppend(name) = *readChild;
        else
            target.removeMember(name);
        return;
    }
    Value *child = target.member(name);
    if (!child || !child->isObject()) {
        if (!readChild)
            return;
        child = &target.memberOrAppend(name);
        *child = Value::makeObject();
    }
    restoreAt(*child, readChild, names, level + 1);
    if (child->isObject() && child->members.empty() && !readChild)
        target.removeMember(name);
}

// The same document, whatever the order of the members of its objects.
bool sameDocument(const Value &a, const Value &b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == Value::Kind::array) {
        if (a.items.size() != b.items.size())
            return false;
        for (size_t i = 0; i < a.items.size(); ++i) {
            if (!sameDocument(a.items[i], b.items[i]))
                return false;
        }
        return true;
    }
    if (a.kind != Value::Kind::object)
        return a == b;
    if (a.members.size() != b.members.size())
        return false;
    for (const Member &member : a.members) {
        const Value *other = b.member(member.name);
        if (!other || !sameDocument(member.value, *other))
            return false;
    }
    return true;
}

// One entry as the file held it when its rows were read (or when a write removed it).
struct EntryAsRead {
    Value value;
    /// What the reader showed of it in the compared languages, by place.
    QHash<CatalogCellKey, QString> shown;
    /// The same values with their languages and paths.
    std::vector<std::pair<QString, CatalogLine>> lines;
    QString comment;
    RestoredEntry text;

    /// True when `line` is back to what was read (an empty text where nothing was shown).
    bool holds(const Wanted &line) const
    {
        const auto found = shown.constFind(CatalogCellKey::of(line.language, line.nodes, line.keys));
        return found != shown.cend() ? *found == line.value : line.value.isEmpty();
    }
    /// Puts the line's unit back as read: state and all, or absent.
    void restore(Value &entry, const Wanted &line) const { restoreAt(entry, &value, unitPath(line), 0); }
    void restoreMember(Value &entry, std::string_view name) const
    {
        if (const Value *read = value.member(name))
            entry.memberOrAppend(name) = *read;
        else
            entry.removeMember(name);
    }
};

struct EntryWork {
    QList<Wanted> lines;
    QHash<CatalogCellKey, qsizetype> lineIndex;
    QList<int> rows;
    QString renamedFrom;

    void add(Wanted line, int row)
    {
        const CatalogCellKey key = CatalogCellKey::of(line.language, line.nodes, line.keys);
        if (auto it = lineIndex.constFind(key); it != lineIndex.cend())
            lines[*it] = std::move(line); // a later row replaces an earlier one
        else {
            lineIndex.insert(key, lines.size());
            lines.append(std::move(line));
        }
        if (rows.isEmpty() || rows.last() != row)
            rows.append(row);
    }
};

bool validPath(const XcodeFileExtra &extra)
{
    if (extra.nodes.isEmpty() || extra.nodes.size() != extra.keys.size()
        || extra.keys.first().isEmpty() || extra.nodes.last() != XcodeStringNode::stringUnit)
        return false;
    return extra.nodes.count(XcodeStringNode::stringUnit) == 1;
}

// Equal texts; a text compared with a copy of itself is not read.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The path a value or row carries, read in place.
const XcodeFileExtra *extraOf(const Extras &extras)
{
    // Extras hold a key or two: comparing for equality beats the map's ordered search.
    auto found = extras.cbegin();
    if (extras.size() <= 4) {
        while (found != extras.cend() && found.key() != ExtrasKey::XcodeExtras)
            ++found;
    } else {
        found = extras.constFind(ExtrasKey::XcodeExtras);
    }
    if (found == extras.cend() || found->metaType() != QMetaType::fromType<XcodeFileExtra>())
        return nullptr;
    return static_cast<const XcodeFileExtra *>(found->constData());
}

// Where a value of the rows goes: under its variation path, or as the plain unit of the row's
// current key.
struct CellPath {
    QString language;
    const QString *entryKey = nullptr;
    /// The variation path, or null for a plain unit.
    const XcodeFileExtra *variation = nullptr;
    /// A plain unit's extra, naming the key it was read with (null when it has none).
    const XcodeFileExtra *plainExtra = nullptr;

    CatalogCellKey key() const
    {
        return variation ? CatalogCellKey{language, *entryKey, variation->nodes, variation->keys}
                         : CatalogCellKey{language, *entryKey, {}, {}};
    }
    Wanted wanted(const QString &value) const
    {
        if (variation)
            return {language, variation->nodes, variation->keys, value, {}};
        return {language, {XcodeStringNode::stringUnit}, {*entryKey}, value, {}};
    }
};

// What a value's extras tell of its place.
struct ExtrasPath {
    const XcodeFileExtra *extra = nullptr;
    bool variation = false;
    /// False for a variation path that cannot be written.
    bool valid = true;

    explicit ExtrasPath(const Extras &extras)
        : extra(extraOf(extras)), variation(extra && extra->hasVariation()), valid(!variation || validPath(*extra))
    {
    }
};

// The place of one value of a row, or none for a value that cannot be written.
std::optional<CellPath> cellPath(const FileValueSet &row, const FileLineValue &value, const ExtrasPath &known)
{
    if (known.variation) {
        if (!known.valid)
            return std::nullopt;
        return CellPath{value.language.code(), &known.extra->keys.first(), known.extra, nullptr};
    }
    if (row.key.isEmpty())
        return std::nullopt;
    return CellPath{value.language.code(), &row.key, nullptr, known.extra};
}

std::optional<CellPath> cellPath(const FileValueSet &row, const FileLineValue &value)
{
    return cellPath(row, value, ExtrasPath(value.extras));
}

template <typename Visit>
void forEachCell(const QList<FileValueSetPtr> &rows, const Visit &visit)
{
    for (int r = 0; r < rows.size(); ++r) {
        const FileValueSetPtr &row = rows[r];
        if (!row)
            continue;
        for (const FileLineValuePtr &value : std::as_const(row->values)) {
            if (!value)
                continue;
            if (const auto path = cellPath(*row, *value))
                visit(r, *row, *value, *path);
        }
    }
}

// The key a plain unit's entry had before the rows renamed it, when they did.
QString renamedFrom(const CellPath &path, const FileValueSet &row, const CatalogRowsView *seenByRows)
{
    if (path.variation || !path.plainExtra || path.plainExtra->keys.isEmpty())
        return {};
    // A plain row keeps the key it was read with; an earlier write may have moved its entry
    // to another key since.
    const QString &readKey = path.plainExtra->keys.first();
    const QString current = seenByRows ? seenByRows->renamed.value(readKey, readKey) : readKey;
    return current != row.key ? current : QString();
}

} // namespace

std::expected<CatalogUpdate, CatalogMergeError> mergeCatalogRows(const LoadedCatalog &current,
                                                                 const QList<FileValueSetPtr> &rows,
                                                                 const QString &fileLanguage,
                                                                 const CatalogRowsView *seenByRows,
                                                                 const LoadedCatalog *readFrom,
                                                                 const LoadedCatalog *asRead)
{
    const QString &sourceLanguage = current.catalog.sourceLanguage.rawValue;

    // The languages compared: the file's and those some row holds a value in.
    QSet<QString> languages{fileLanguage};
    std::array<bool, 256> languageCounted{};
    auto countLanguage = [&](const FileLineValue &value, const QString &code) {
        bool &counted = languageCounted[size_t(value.language.index()) & 0xFF];
        if (!counted) {
            counted = true;
            languages.insert(code);
        }
    };
    // Without what the rows saw, the file stands in for it in the languages they hold.
    if (!seenByRows)
        forEachCell(rows, [&](int, const FileValueSet &, const FileLineValue &value, const CellPath &path) {
            countLanguage(value, path.language);
        });

    auto flattenIn = [&](const QSet<QString> &codes, const QString &key, const StringEntry &entry,
                         const std::function<void(const QString &, CatalogLine &&)> &sink) {
        for (const QString &language : codes) {
            const StringLocalization *localization =
                entry.localizations ? entry.localizations->value(StringLanguage(language)) : nullptr;
            flattenLocalization(localization, key, language, sourceLanguage, false,
                                [&](CatalogLine &&line) { sink(language, std::move(line)); });
        }
    };
    auto flattenEntry = [&](const QString &key, const StringEntry &entry,
                            const std::function<void(const QString &, CatalogLine &&)> &sink) {
        flattenIn(languages, key, entry, sink);
    };

    // What the rows saw when they were read or last written: edits are what differs from this.
    // Without it, the file as it is now stands in.
    CatalogRowsView fromFile;
    if (!seenByRows) {
        const auto shown = shownOf(current);
        if (!shown)
            return std::unexpected(shown.error().reason);
        for (const CatalogEntrySpan &span : current.entrySpans) {
            if (!span.key.isEmpty())
                fromFile.entries.insert(span.key);
        }
        addShownRows(fromFile, **shown, QStringList(languages.cbegin(), languages.cend()));
    }
    const CatalogRowsView &seen = seenByRows ? *seenByRows : fromFile;
    auto commentSeen = [&](const FileValueSet &row) {
        const auto comments = seen.comments.constFind(row.key);
        return comments != seen.comments.cend() && comments->contains(row.comment);
    };

    // Where the rows saw a value. A value that still carries the extras of a path the read
    // showed is found through them, without hashing its key.
    std::vector<qsizetype> placeLanguage;
    const XcodeFileExtra *lastExtra = nullptr;
    int lastExtraPath = -1;
    auto placeSeen = [&](const FileValueSet &row, const FileLineValue &value, const CellPath &path) -> qsizetype {
        const CatalogShownPlaces *places = seen.places();
        const XcodeFileExtra *extra = path.variation ? path.variation : path.plainExtra;
        if (places && extra) {
            // The values of a row nearly always share their extras.
            if (extra != lastExtra) {
                lastExtra = extra;
                lastExtraPath = places->pathOfExtra.value(extra, -1);
            }
            const int p = lastExtraPath;
            // A plain unit lies under the row's key: it is the path's only while that is its key.
            if (p >= 0 && (path.variation || sameText(row.key, places->shown->paths[size_t(p)].keys.first()))) {
                const size_t index = size_t(value.language.index());
                if (index >= placeLanguage.size())
                    placeLanguage.resize(index + 1, -2);
                if (placeLanguage[index] == -2)
                    placeLanguage[index] = places->languages.indexOf(path.language);
                const qsizetype language = placeLanguage[index];
                return language < 0 ? -1 : places->placeOfPath[size_t(language)][size_t(p)];
            }
        }
        return seen.find(path.key());
    };

    // One pass over the rows finds the entries that need a closer look: those with a value the
    // rows did not see as it is now, an edited comment, or a key the file does not have.
    QSet<QString> rowKeys;
    rowKeys.reserve(rows.size());
    struct EntryScan {
        QString key;
        QList<int> rows;
        bool changed = false;
    };
    std::vector<EntryScan> scans;
    QHash<QString, int> scanIndex;
    // An entry has a row or a few: the rows bound how many there are.
    scans.reserve(size_t(rows.size()));
    scanIndex.reserve(rows.size());
    // True while every value of the rows is one value the rows saw, each once: then what the rows
    // show after the write is what they saw with the edited values replaced.
    bool sameValues = seenByRows != nullptr;
    std::vector<bool> matched(size_t(seen.cellValues.size()));
    qsizetype matchedCount = 0;
    std::vector<std::pair<qsizetype, const QString *>> editedValues;
    // The values in row order with their place in what the rows saw (-1 for a new one).
    std::vector<std::pair<qsizetype, const FileLineValue *>> walked;
    walked.reserve(size_t(seen.cellValues.size()));
    bool onTrail = true;
    qsizetype step = 0;
    // The extras last looked at and what they tell: the values of a row nearly always share them.
    const Extras *extrasSeen = nullptr;
    ExtrasPath extrasPath{Extras()};
    bool anyValue = false;
    for (int r = 0; r < rows.size(); ++r) {
        const FileValueSetPtr &rowPtr = rows[r];
        if (!rowPtr)
            continue;
        const FileValueSet &row = *rowPtr;
        bool rowCommentEdited = false;
        bool rowStarted = false;
        int lastScan = -1;
        for (const FileLineValuePtr &valuePtr : row.values) {
            if (!valuePtr)
                continue;
            const FileLineValue &value = *valuePtr;
            const QString language = value.language.code();
            // Still the value the trail's next step saw: same extras (so the same path), language
            // and, for a plain unit, key.
            qsizetype cell = -1;
            const QString *entryKey = nullptr;
            if (step < seen.trail.size()) {
                const CatalogRowsView::Step &next = seen.trail[step];
                if (value.extras.isSharedWith(next.extras)) {
                    const CatalogRowsView::PlaceFacts facts = seen.factsOf(next.cell);
                    if (sameText(language, *facts.language) && (!facts.plain || sameText(row.key, *facts.entryKey))) {
                        cell = next.cell;
                        entryKey = facts.entryKey;
                    }
                }
            }
            std::optional<CellPath> path;
            if (cell < 0) {
                if (!extrasSeen || !value.extras.isSharedWith(*extrasSeen)) {
                    extrasSeen = &value.extras;
                    extrasPath = ExtrasPath(value.extras);
                }
                path = cellPath(row, value, extrasPath);
                if (!path)
                    continue;
                onTrail = false;
                entryKey = path->entryKey;
            }
            ++step;
            anyValue = true;
            countLanguage(value, language);
            if (!rowStarted) {
                rowStarted = true;
                rowCommentEdited = !commentSeen(row);
            }
            if (lastScan < 0 || !sameText(scans[size_t(lastScan)].key, *entryKey)) {
                auto found = scanIndex.constFind(*entryKey);
                if (found == scanIndex.cend()) {
                    found = scanIndex.insert(*entryKey, int(scans.size()));
                    scans.push_back({*entryKey, {}, false});
                }
                lastScan = *found;
            }
            EntryScan &scan = scans[size_t(lastScan)];
            if (scan.rows.isEmpty() || scan.rows.last() != r)
                scan.rows.append(r);
            if (rowCommentEdited)
                scan.changed = true;
            if (cell < 0)
                cell = placeSeen(row, value, *path);
            walked.emplace_back(cell, &value);
            if (cell < 0) {
                scan.changed = true;
                sameValues = false;
                continue;
            }
            if (matched[size_t(cell)])
                sameValues = false;
            else {
                matched[size_t(cell)] = true;
                ++matchedCount;
            }
            if (!seen.cellValues.holds(cell, value.value)) {
                scan.changed = true;
                editedValues.emplace_back(cell, &value.value);
            }
        }
    }
    onTrail = onTrail && step == seen.trail.size();
    // The comments the rows show stay those they saw when each row key saw just its comment.
    bool sameComments = seenByRows != nullptr;
    bool emptyKey = false;
    for (const FileValueSetPtr &row : rows) {
        if (!row)
            continue;
        if (row->key.isEmpty())
            emptyKey = true;
        else
            rowKeys.insert(row->key);
        if (sameComments) {
            const auto comments = seen.comments.constFind(row->key);
            sameComments = comments != seen.comments.cend() && comments->size() == 1
                           && comments->contains(row->comment);
        }
    }
    sameComments = sameComments && seen.comments.size() == rowKeys.size() + (emptyKey ? 1 : 0);
    // No rows at all, measured against what they showed, is the removal of the last ones.
    if (!anyValue && !(rows.isEmpty() && seenByRows))
        return std::unexpected(QStringLiteral("no row holds a value; the catalog is left as it is"));
    if (matchedCount != seen.cellValues.size())
        sameValues = false;

    QSet<QString> candidates;
    for (const EntryScan &scan : scans) {
        if (scan.changed || !current.entryIndex.contains(scan.key))
            candidates.insert(scan.key);
    }
    // Entries whose rows are gone: only what the rows once showed can have been removed.
    const bool rowsRemoved = std::any_of(seen.rowKeys.cbegin(), seen.rowKeys.cend(),
                                         [&](const QString &key) { return !rowKeys.contains(key); });
    if (rowsRemoved) {
        for (qsizetype place = 0; place < seen.placeCount(); ++place) {
            CatalogCellKey key = seen.cellKey(place);
            if (!rowKeys.contains(key.rowKey())) {
                candidates.insert(key.entryKey);
                // Compared in every language it showed, also where no row is left.
                languages.insert(std::move(key.language));
            }
        }
    }

    // What the rows hold of one entry.
    auto workOf = [&](const QString &key) -> std::optional<EntryWork> {
        const auto scan = scanIndex.constFind(key);
        if (scan == scanIndex.cend())
            return std::nullopt;
        EntryWork work;
        for (int r : std::as_const(scans[size_t(*scan)].rows)) {
            const FileValueSet &row = *rows[r];
            for (const FileLineValuePtr &value : row.values) {
                if (!value)
                    continue;
                const auto path = cellPath(row, *value);
                if (!path || *path->entryKey != key)
                    continue;
                if (QString from = renamedFrom(*path, row, seenByRows); !from.isEmpty())
                    work.renamedFrom = std::move(from);
                Wanted wanted = path->wanted(value->value);
                wanted.rowKey = row.key;
                work.add(std::move(wanted), r);
            }
        }
        return work;
    };

    auto isEdited = [&](const Wanted &line, const QString *fileValue) {
        if (const QString *read = seen.value(CatalogCellKey::of(line.language, line.nodes, line.keys)))
            return *read != line.value;
        // Empty where the rows were shown nothing (a cell typed into and emptied again): no
        // edit, whatever another program wrote there since.
        if (line.value.isEmpty())
            return false;
        return !fileValue || *fileValue != line.value;
    };

    // The comment the rows of an entry ask for, when one of them was edited.
    auto editedComment = [&](const EntryWork &entry) -> std::optional<QString> {
        std::optional<QString> result;
        for (int r : entry.rows) {
            const FileValueSet &row = *rows[r];
            if (!commentSeen(row))
                result = row.comment;
        }
        return result;
    };

    // An entry of `value` and `text`, with what the reader shows of it in the compared languages
    // and `moreLanguages`.
    auto entryOf = [&](const QString &key, Value value, RestoredEntry text,
                       const QSet<QString> &moreLanguages = {}) -> std::optional<EntryAsRead> {
        auto decoded = decodeStringEntry(value, key);
        if (!decoded)
            return std::nullopt;
        EntryAsRead entry{std::move(value), {}, {}, decoded->comment.value_or(QString()), std::move(text)};
        flattenIn(languages | moreLanguages, key, *decoded, [&](const QString &language, CatalogLine &&line) {
            entry.shown.insert(CatalogCellKey::of(language, line.nodes, line.keys), line.value);
            entry.lines.emplace_back(language, std::move(line));
        });
        return entry;
    };
    auto readIndexOf = [&](const QString &key) {
        return asRead ? asRead->entryIndex.value(key, -1) : -1;
    };
    // An entry as it was read, for entries whose values come back to it.
    auto entryAsRead = [&](const QString &key) -> std::optional<EntryAsRead> {
        const int index = readIndexOf(key);
        if (index < 0)
            return std::nullopt;
        auto value = asRead->entryValue(index);
        if (!value)
            return std::nullopt;
        const CatalogEntrySpan &span = asRead->entrySpans[size_t(index)];
        return entryOf(key, std::move(*value),
                       {asRead->bytes.mid(span.nameBegin, span.valueEnd - span.nameBegin),
                        span.valueBegin - span.nameBegin, index});
    };
    // An entry as an earlier write removed it, for its rows put back.
    auto entryAsRemoved = [&](const QString &key) -> std::optional<EntryAsRead> {
        const auto gone = seen.removed.constFind(key);
        if (gone == seen.removed.cend())
            return std::nullopt;
        auto value = catalogjson::parse(QByteArrayView(gone->text).sliced(gone->valueOffset));
        if (!value)
            return std::nullopt;
        return entryOf(key, std::move(*value), {gone->text, gone->valueOffset, readIndexOf(key)}, gone->languages);
    };
    // Entries this write removes, with the text each had.
    QHash<QString, CatalogEntryText> removedNow;
    // The rows' lines and comment set into `value`; what is back to how it was read is put back
    // as it was, state and all: the emptied-value rule is for values the user empties.
    // Values others changed in the file since the rows were shown, by language; noted with
    // the place each has in what the rows saw.
    std::map<QString, std::shared_ptr<OutsideChanges>> outside;
    std::vector<std::pair<CatalogCellKey, std::optional<QString>>> changedPlaces;
    // A value a read would not find where the rows put it (beside another shape of its entry):
    // the write is refused, saying where and why.
    std::optional<CatalogMergeError> shapeRefusal;
    // Places written over the shape others gave their entry: the user kept their value there.
    QSet<CatalogCellKey> reshaped;
    // Whether every place of another shape than `line`'s that its language holds in `entry` is
    // one `lines` empty (at least one).
    auto otherShapeEmptied = [&](const Value &entry, const Wanted &line, const std::vector<const Wanted *> &lines) {
        QSet<CatalogCellKey> emptied;
        for (const Wanted *other : lines) {
            if (other->language == line.language && other->value.isEmpty())
                emptied.insert(CatalogCellKey::of(other->language, other->nodes, other->keys));
        }
        if (emptied.isEmpty())
            return false;
        const auto decoded = decodeStringEntry(entry, line.keys.first());
        if (!decoded || !decoded->localizations)
            return false;
        bool any = false, all = true;
        flattenLocalization(decoded->localizations->value(StringLanguage(line.language)), line.keys.first(),
                            line.language, sourceLanguage, false, [&](CatalogLine &&place) {
                                if (place.nodes.value(0) == line.nodes.first())
                                    return;
                                const bool empty = emptied.contains(CatalogCellKey::of(line.language, place.nodes, place.keys));
                                any = any || empty;
                                all = all && empty;
                            });
        return any && all;
    };
    auto applyEntry = [&](Value &value, const std::optional<EntryAsRead> &read, const std::vector<const Wanted *> &lines,
                          const std::optional<QString> &comment) {
        for (const Wanted *line : lines) {
            // Back as read, unless another shape of the entry stands there now: a value is never
            // put beside it.
            if (read && read->holds(*line)
                && (line->value.isEmpty() || !catalogShapeHeld(localizationOf(value, line->language), line->nodes, line->keys))) {
                read->restore(value, *line);
                continue;
            }
            if (applyLine(value, *line))
                continue;
            // An empty cell where the file holds another shape writes nothing there.
            if (line->value.isEmpty())
                continue;
            const CatalogCellKey cell = CatalogCellKey::of(line->language, line->nodes, line->keys);
            if (seen.gone.contains(cell)) {
                // What the language showed of the entry before: the places it loses are shown gone.
                QHash<CatalogCellKey, QString> before;
                auto shownNow = [&](const std::function<void(CatalogCellKey &&, const QString &)> &sink) {
                    const auto decoded = decodeStringEntry(value, line->keys.first());
                    if (!decoded || !decoded->localizations)
                        return;
                    flattenLocalization(decoded->localizations->value(StringLanguage(line->language)), line->keys.first(),
                                        line->language, sourceLanguage, false, [&](CatalogLine &&shown) {
                                            sink(CatalogCellKey::of(line->language, shown.nodes, shown.keys), shown.rowKey);
                                        });
                };
                shownNow([&](CatalogCellKey &&place, const QString &rowKey) { before.insert(std::move(place), rowKey); });
                clearOtherShapes(value, *line);
                if (applyLine(value, *line)) {
                    reshaped.insert(cell);
                    shownNow([&](CatalogCellKey &&place, const QString &) { before.remove(place); });
                    for (auto it = before.cbegin(); it != before.cend(); ++it) {
                        if (!seen.value(it.key()))
                            continue;
                        std::shared_ptr<OutsideChanges> &found = outside[line->language];
                        if (!found)
                            found = std::make_shared<OutsideChanges>();
                        found->values.insert(it.value(), std::nullopt);
                        changedPlaces.emplace_back(it.key(), std::nullopt);
                    }
                    continue;
                }
            }
            // The other shape holds only values the rows empty in this write (a plain value
            // emptied, a form typed): the user moves the entry to this shape, as the cell rule
            // lets them.
            if (otherShapeEmptied(value, *line, lines)) {
                clearOtherShapes(value, *line);
                if (applyLine(value, *line))
                    continue;
            }
            if (shapeRefusal)
                continue;
            const XcodeStringNode heldAs = catalogShapeHeld(localizationOf(value, line->language), line->nodes, line->keys)
                                               .value_or(XcodeStringNode::stringUnit);
            const auto language = Language::fromCode(line->language);
            const QString rowKey = line->rowKey.isEmpty() ? line->keys.first() : line->rowKey;
            shapeRefusal = CatalogMergeError(
                QStringLiteral("%1 (%2) cannot be written: %2 holds the entry %3 in another shape")
                    .arg(rowKey, line->language, line->keys.first()),
                rowKey + QStringLiteral(": ")
                    + (language ? catalogShapeText(heldAs, *language) : line->language));
        }
        if (!comment)
            return;
        if (read && *comment == read->comment)
            read->restoreMember(value, "comment");
        else
            setComment(value, *comment);
    };

    // Looked for only when the bytes changed: the rows of a file holding a key twice show what
    // no single entry of it holds.
    const bool changedOnDisk = readFrom && readFrom->bytes != current.bytes;
    // True when the rows changed the value too: then it is a conflict, and the file's stays.
    // `emptySource`: the file's value is the key a read shows for an empty source unit.
    auto noteOutside = [&](const CatalogCellKey &cell, const QString &rowKey, const QString *read,
                           const QString *there, const QString &wanted, bool emptySource = false) {
        if (!changedOnDisk)
            return false;
        if (!read) {
            // Typed where the file held no value when read, and another program has written
            // one there since: a conflict too, and the file's value stays. Left empty: the
            // rows show that program's value.
            if (!there || emptySource || *there == wanted)
                return false;
            changedPlaces.emplace_back(cell, *there);
            return noteOutsideChange(outside[cell.language], rowKey, std::nullopt, *there, wanted);
        }
        const std::optional<QString> now = there ? std::optional(*there) : std::nullopt;
        if (now == *read || (emptySource && read->isEmpty()))
            return false;
        changedPlaces.emplace_back(cell, now);
        return noteOutsideChange(outside[cell.language], rowKey, *read, now, wanted);
    };

    // Places of an entry that others moved by giving it another shape in a language: those the
    // rows showed that the file no longer holds, and those it holds that the rows never showed
    // and do not ask for (`wanted`). Both are reported, so that the rows show the file's shape.
    // A new place is taken for shown only where a row of its key takes the file's value (the
    // row of a plain unit another language holds, say). Where none does (an entry the file did
    // not hold when last read, a form or plain unit no language showed), it is reported so that
    // the rows are read again, but not taken for shown until they are, or the next save, as the
    // one an answer starts before that read, would take it for a removed row and remove it.
    auto notePlacesMoved = [&](const QString &key, const StringEntry &now, const QHash<CatalogCellKey, qsizetype> &wanted) {
        QHash<CatalogCellKey, QString> before;
        const int old = readFrom->entryIndex.value(key, -1);
        if (old >= 0) {
            auto oldValue = readFrom->entryValue(old);
            if (!oldValue)
                return;
            auto oldEntry = decodeStringEntry(*oldValue, key);
            if (!oldEntry)
                return;
            flattenEntry(key, *oldEntry, [&](const QString &language, CatalogLine &&line) {
                before.insert(CatalogCellKey::of(language, line.nodes, line.keys), line.rowKey);
            });
        }
        QSet<CatalogCellKey> after;
        flattenEntry(key, now, [&](const QString &language, CatalogLine &&line) {
            CatalogCellKey cell = CatalogCellKey::of(language, line.nodes, line.keys);
            if (!before.contains(cell) && !wanted.contains(cell) && !seen.value(cell)) {
                std::shared_ptr<OutsideChanges> &found = outside[language];
                if (!found)
                    found = std::make_shared<OutsideChanges>();
                found->values.insert(line.rowKey, line.value);
                if (old >= 0 && rowKeys.contains(line.rowKey))
                    changedPlaces.emplace_back(cell, line.value);
            }
            after.insert(std::move(cell));
        });
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (after.contains(it.key()) || wanted.contains(it.key()))
                continue;
            if (const QString *read = seen.value(it.key()))
                noteOutside(it.key(), it.value(), read, nullptr, *read);
        }
    };

    // Whether the file holds `line`'s entry in another shape in its language where the rows were
    // shown one that takes the line, or no entry at all (a write removed it, another program
    // wrote it back): another program changed the shape since.
    auto reshapedOutside = [&](const QString &key, const Value &now, const Wanted &line) {
        if (!changedOnDisk || !catalogShapeHeld(localizationOf(now, line.language), line.nodes, line.keys))
            return false;
        const int old = readFrom->entryIndex.value(key, -1);
        if (old < 0)
            return true;
        const auto oldValue = readFrom->entryValue(old);
        return oldValue && !catalogShapeHeld(localizationOf(*oldValue, line.language), line.nodes, line.keys);
    };
    // Places of such conflicts: gone for the rows, so that a value kept there is written over
    // the shape.
    QSet<CatalogCellKey> shapeConflicts;

    CatalogEdits edits;
    edits.asRead = asRead;
    // Entries of the file first: a renamed entry is written anew only once its old key is gone.
    std::vector<std::pair<QString, EntryWork>> newEntries;
    for (const QString &key : std::as_const(candidates)) {
        std::optional<EntryWork> entry = workOf(key);
        const auto index = current.entryIndex.constFind(key);
        if (index == current.entryIndex.cend()) {
            if (entry)
                newEntries.emplace_back(key, std::move(*entry));
            continue;
        }
        auto value = current.entryValue(*index);
        if (!value)
            return std::unexpected(value.error());
        auto decoded = decodeStringEntry(*value, key);
        if (!decoded)
            return std::unexpected(decoded.error());
        const StringEntry &fileEntry = *decoded;
        if (changedOnDisk)
            notePlacesMoved(key, fileEntry, entry ? entry->lineIndex : QHash<CatalogCellKey, qsizetype>());

        // What the file holds for the compared languages, as the reader shows it.
        struct Baseline {
            QString language;
            CatalogLine line;
            /// The file holds no value for it: the key a source language without a
            /// localization shows.
            bool standIn = false;
            /// The key shown for an empty source unit.
            bool emptySource = false;
        };
        std::vector<Baseline> baseline;
        QSet<CatalogCellKey> emptySources;
        flattenEntry(key, fileEntry, [&](const QString &language, CatalogLine &&line) {
            const bool standIn = !fileEntry.localizations || !fileEntry.localizations->value(StringLanguage(language));
            const bool emptySource = emptySourceUnit(fileEntry, language, sourceLanguage, line);
            if (emptySource)
                emptySources.insert(CatalogCellKey::of(language, line.nodes, line.keys));
            baseline.push_back({language, std::move(line), standIn, emptySource});
        });
        std::vector<const Baseline *> removedLines;
        QHash<CatalogCellKey, const QString *> baselineValues;
        // Values the rows never showed: others gave them, and the entry keeps them.
        bool othersValues = false;
        // Values that stay: neither removed with their rows nor stand-ins.
        bool kept = false;
        for (const Baseline &line : baseline) {
            const CatalogCellKey cell = CatalogCellKey::of(line.language, line.line.nodes, line.line.keys);
            const bool shown = seen.value(cell) != nullptr;
            bool removed = !rowKeys.contains(line.line.rowKey) && shown;
            if (removed && changedOnDisk && *seen.value(cell) != line.line.value
                && !(line.emptySource && seen.value(cell)->isEmpty())) {
                // Its row went, and someone else changed the value since it was shown: a
                // conflict, like a value typed over the change; the file's value stays.
                changedPlaces.emplace_back(cell, line.line.value);
                std::shared_ptr<OutsideChanges> &found = outside[line.language];
                if (!found)
                    found = std::make_shared<OutsideChanges>();
                found->values.insert(line.line.rowKey, line.line.value);
                found->conflicts.append(line.line.rowKey);
                removed = false;
            }
            if (removed)
                removedLines.push_back(&line);
            othersValues = othersValues || (!shown && !line.standIn);
            kept = kept || (!removed && !line.standIn);
            baselineValues.insert(cell, &line.line.value);
        }
        auto removeEntry = [&] {
            edits.removed.insert(key);
            const CatalogEntrySpan &span = current.entrySpans[size_t(*index)];
            removedNow.insert(key, {current.bytes.mid(span.nameBegin, span.valueEnd - span.nameBegin),
                                    span.valueBegin - span.nameBegin, languages});
        };
        if (!entry) {
            if (baseline.empty() || removedLines.empty())
                continue;
            // Every row of the entry gone, whichever languages held its values: the entry goes.
            if (!kept) {
                removeEntry();
                continue;
            }
        }
        // An entry the file did not hold when read whose rows hold no text any more (their
        // typing taken back) is absent again.
        if (entry && asRead && !asRead->entryIndex.contains(key) && !othersValues
            && std::all_of(entry->lines.cbegin(), entry->lines.cend(), [](const Wanted &line) { return line.value.isEmpty(); })) {
            removeEntry();
            continue;
        }
        std::vector<const Wanted *> changedLines;
        if (entry) {
            for (const Wanted &line : std::as_const(entry->lines)) {
                const CatalogCellKey cell = CatalogCellKey::of(line.language, line.nodes, line.keys);
                const QString *there = baselineValues.value(cell);
                if (noteOutside(cell, line.rowKey, seen.value(cell), there, line.value, emptySources.contains(cell)))
                    continue;
                if (!isEdited(line, there))
                    continue;
                // An emptied cell where the file holds another shape has nothing to write.
                if (line.value.isEmpty() && !there
                    && catalogShapeHeld(localizationOf(*value, line.language), line.nodes, line.keys))
                    continue;
                // A value the rows never showed there (a row put back, say) where another program
                // gave the entry another shape since: a conflict, as a value typed over that change
                // is. The file keeps its shape until the user chooses; kept, the value is written
                // over it.
                const bool takenUnseen = seen.goneUnseen.contains(cell)
                    && catalogShapeHeld(localizationOf(*value, line.language), line.nodes, line.keys);
                if (!line.value.isEmpty() && !there && !seen.value(cell) && (takenUnseen || reshapedOutside(key, *value, line))) {
                    std::shared_ptr<OutsideChanges> &found = outside[line.language];
                    if (!found)
                        found = std::make_shared<OutsideChanges>();
                    found->values.insert(line.rowKey, std::nullopt);
                    found->conflicts.append(line.rowKey);
                    changedPlaces.emplace_back(cell, std::nullopt);
                    shapeConflicts.insert(cell);
                    continue;
                }
                changedLines.push_back(&line);
            }
        }
        const std::optional<QString> comment = entry ? editedComment(*entry) : std::nullopt;
        const bool commentChanged = comment && *comment != fileEntry.comment.value_or(QString());
        if (changedLines.empty() && removedLines.empty() && !commentChanged)
            continue;

        for (const Baseline *line : removedLines)
            removeLine(*value, line->language, line->line);
        const std::optional<EntryAsRead> read = entryAsRead(key);
        applyEntry(*value, read, changedLines, commentChanged ? comment : std::nullopt);
        if (shapeRefusal)
            return std::unexpected(*shapeRefusal);
        // Every value back to what was read: the entry's bytes as read, whatever else changed.
        if (read && sameDocument(*value, read->value))
            edits.restored.emplace(key, read->text);
        else
            edits.replaced.emplace(key, std::move(*value));
    }

    // Keys the file does not have yet: new rows, or plain rows whose key was changed.
    for (auto &[key, entry] : newEntries) {
        // Removed from the file by someone else while the rows edited it: the file stays so.
        if (seen.entries.contains(key) && entry.renamedFrom.isEmpty()) {
            bool conflict = false;
            for (const Wanted &line : std::as_const(entry.lines)) {
                const CatalogCellKey cell = CatalogCellKey::of(line.language, line.nodes, line.keys);
                conflict = noteOutside(cell, line.rowKey, seen.value(cell), nullptr, line.value) || conflict;
            }
            if (conflict)
                continue;
        }
        // An entry someone else removed from the file stays removed unless the rows changed it.
        if (seen.entries.contains(key) && !editedComment(entry)
            && std::none_of(entry.lines.begin(), entry.lines.end(),
                            [&](const Wanted &line) { return isEdited(line, nullptr); }))
            continue;
        // A row whose typing was taken back before a save: an entry the file did not hold when
        // read stays absent.
        if (asRead && entry.renamedFrom.isEmpty() && !asRead->entryIndex.contains(key) && !seen.removed.contains(key)
            && std::all_of(entry.lines.cbegin(), entry.lines.cend(), [](const Wanted &line) { return line.value.isEmpty(); }))
            continue;
        Value value = Value::makeObject();
        // An entry put back after a write removed it is given back as it went, every member
        // included, and its rows' values set into it.
        std::optional<EntryAsRead> asRemoved;
        // A renamed entry keeps what no row carries (substitutions, other languages).
        if (!entry.renamedFrom.isEmpty() && edits.removed.contains(entry.renamedFrom)) {
            auto old = current.entryValue(current.entryIndex.value(entry.renamedFrom));
            if (!old)
                return std::unexpected(old.error());
            value = std::move(*old);
        }
        // A key the file was read with, given back with what it held (a row put back, a key
        // renamed back), is the entry that was read.
        const std::optional<EntryAsRead> read = entryAsRead(key);
        if (entry.renamedFrom.isEmpty() || !edits.removed.contains(entry.renamedFrom)) {
            if ((asRemoved = entryAsRemoved(key))) {
                value = asRemoved->value;
                // Values it held that no row holds now go; where the entry as read showed none,
                // the place is as read (an empty localization it had stays), as a later write
                // may have removed the entry in a shape the read never saw.
                for (const auto &[language, line] : asRemoved->lines) {
                    if (entry.lineIndex.contains(CatalogCellKey::of(language, line.nodes, line.keys)))
                        continue;
                    const Wanted none{language, line.nodes, line.keys, {}, {}};
                    if (read && read->holds(none))
                        read->restore(value, none);
                    else
                        removeLine(value, language, line);
                }
            }
        }
        QString comment;
        for (int r : entry.rows) {
            if (!rows[r]->comment.isEmpty())
                comment = rows[r]->comment;
        }
        const bool backAsRead = read && comment == read->comment
            && std::all_of(entry.lines.begin(), entry.lines.end(), [&](const Wanted &line) { return read->holds(line); });
        if (backAsRead)
            read->restoreMember(value, "extractionState");
        else if (!asRemoved)
            value.memberOrAppend("extractionState") = Value::makeString("manual");
        std::vector<const Wanted *> lines;
        lines.reserve(size_t(entry.lines.size()));
        for (const Wanted &line : entry.lines) {
            // What the entry held as it went stays as it was, state and all, unless it is back
            // to what was read.
            if (asRemoved && asRemoved->holds(line) && !(read && read->holds(line)))
                continue;
            lines.push_back(&line);
        }
        applyEntry(value, read, lines, asRemoved && comment == asRemoved->comment ? std::nullopt : std::optional(comment));
        if (shapeRefusal)
            return std::unexpected(*shapeRefusal);
        if (read && sameDocument(value, read->value))
            edits.restored.emplace(key, read->text);
        else if (asRemoved && sameDocument(value, asRemoved->value))
            edits.restored.emplace(key, asRemoved->text);
        edits.added.emplace_back(key, std::move(value));
    }

    // Entries the rows left alone and others changed: the rows show the file's values after
    // the save. Only entries whose bytes differ from those the rows were read from are decoded.
    if (changedOnDisk) {
        const QByteArrayView now(current.bytes);
        const QByteArrayView then(readFrom->bytes);
        for (int i = 0; i < int(current.entrySpans.size()); ++i) {
            const CatalogEntrySpan &span = current.entrySpans[size_t(i)];
            if (span.key.isEmpty() || candidates.contains(span.key) || current.entryIndex.value(span.key) != i)
                continue;
            if (const auto old = readFrom->entryIndex.constFind(span.key); old != readFrom->entryIndex.cend()) {
                const CatalogEntrySpan &was = readFrom->entrySpans[size_t(*old)];
                if (now.sliced(span.valueBegin, span.valueEnd - span.valueBegin)
                    == then.sliced(was.valueBegin, was.valueEnd - was.valueBegin))
                    continue;
            }
            auto value = current.entryValue(i);
            if (!value)
                continue;
            auto decoded = decodeStringEntry(*value, span.key);
            if (!decoded)
                continue;
            notePlacesMoved(span.key, *decoded, {});
            flattenEntry(span.key, *decoded, [&](const QString &language, CatalogLine &&line) {
                const CatalogCellKey cell = CatalogCellKey::of(language, line.nodes, line.keys);
                if (const QString *read = seen.value(cell))
                    noteOutside(cell, line.rowKey, read, &line.value, *read,
                                emptySourceUnit(*decoded, language, sourceLanguage, line));
            });
        }
    }

    auto update = finish(current, edits);
    if (!update)
        return update;
    if (!outside.empty()) {
        auto found = std::make_shared<OutsideChanges>();
        for (auto &[language, changes] : outside) {
            if (language == fileLanguage) {
                found->values = std::move(changes->values);
                found->conflicts = std::move(changes->conflicts);
            } else {
                found->otherLanguages.insert(language, std::move(changes));
            }
        }
        update->outside = std::move(found);
    }
    // The values changed outside are shown from now on: an edit of one is the user's choice
    // over the file's value, written by the next save.
    // A place others took away is noted as gone, and shown empty as the rows take it: its
    // coming back is a change made outside too.
    auto showFileValues = [&](CatalogRowsView &view) {
        for (const auto &[cell, now] : changedPlaces) {
            if (now) {
                view.setValue(cell, *now);
                view.gone.remove(cell);
                view.goneUnseen.remove(cell);
            } else if (view.value(cell)) {
                view.setValue(cell, QString());
                view.gone.insert(cell);
            } else {
                view.goneUnseen.insert(cell);
            }
        }
        for (const CatalogCellKey &cell : std::as_const(reshaped))
            view.gone.remove(cell);
        for (const CatalogCellKey &cell : std::as_const(shapeConflicts)) {
            view.gone.insert(cell);
            view.goneUnseen.remove(cell);
        }
    };
    if (!update->changed) {
        if (update->outside) {
            update->rowsView = seen;
            showFileValues(update->rowsView);
        }
        return update;
    }
    // What the rows show now, for the next write's comparison.
    CatalogRowsView &view = update->rowsView;
    if (sameValues) {
        view.shareCells(seen);
        for (const auto &[index, text] : editedValues)
            view.cellValues.set(index, *text);
        view.rowKeys = seen.rowKeys;
        view.entries = seen.entries;
        if (onTrail) {
            view.trail = seen.trail;
        } else {
            view.trail.reserve(qsizetype(walked.size()));
            for (const auto &[cell, value] : walked)
                view.trail.append({cell, value->extras});
        }
    } else {
        forEachCell(rows, [&](int, const FileValueSet &, const FileLineValue &value, const CellPath &path) {
            view.trail.append({view.setValue(path.key(), value.value), value.extras});
            view.entries.insert(*path.entryKey);
        });
    }
    if (sameComments)
        view.comments = seen.comments;
    for (const FileValueSetPtr &row : rows) {
        if (!row)
            continue;
        if (!sameComments)
            view.addComment(row->key, row->comment);
        const XcodeFileExtra *extra = extraOf(row->extras);
        if (extra && !extra->hasVariation() && !extra->keys.isEmpty() && extra->keys.first() != row->key)
            view.renamed.insert(extra->keys.first(), row->key);
    }
    // Entries removed and not back since: those of earlier writes whose keys the file still
    // lacks, and this write's.
    view.removed = seen.removed;
    for (auto it = view.removed.begin(); it != view.removed.end();) {
        if (update->catalog->entryIndex.contains(it.key()))
            it = view.removed.erase(it);
        else
            ++it;
    }
    view.removed.insert(removedNow);
    view.gone = seen.gone;
    view.goneUnseen = seen.goneUnseen;
    showFileValues(view);
    return update;
}

std::expected<CatalogUpdate, CatalogMergeError> catalogFromRows(const QList<FileValueSetPtr> &rows,
                                                                const QString &sourceLanguage,
                                                                const QString &fileLanguage)
{
    // What Xcode writes for a catalog without entries; the rows' entries are merged into it.
    QByteArray text = QByteArrayLiteral("{\n  \"sourceLanguage\" : ");
    catalogjson::writeString(text, catalogjson::toStdString(sourceLanguage), {});
    text.append(",\n  \"strings\" : {\n\n  },\n  \"version\" : \"1.0\"\n}");
    auto empty = parseCatalog(std::move(text), false);
    if (!empty)
        return std::unexpected(empty.error().reason);
    bool anyValue = false;
    forEachCell(rows, [&](int, const FileValueSet &, const FileLineValue &, const CellPath &) { anyValue = true; });
    // Rows without a value make a catalog without entries.
    if (!anyValue)
        return CatalogUpdate{true, std::move(*empty), {}, nullptr};
    return mergeCatalogRows(**empty, rows, fileLanguage);
}

std::expected<CatalogUpdate, QString> removeCatalogLanguage(const LoadedCatalog &current,
                                                            const QString &languageCode)
{
    const std::string name = catalogjson::toStdString(languageCode);
    CatalogEdits edits;
    for (int i = 0; i < int(current.entrySpans.size()); ++i) {
        auto value = current.entryValue(i);
        if (!value)
            return std::unexpected(value.error());
        // Decoding took the last "localizations"; null counts as none.
        Value *localizations = value->member("localizations");
        if (!localizations || !localizations->isObject() || !localizations->member(name))
            continue;
        localizations->removeMember(name);
        edits.replaced.insert_or_assign(current.entrySpans[size_t(i)].key, std::move(*value));
    }
    return finish(current, edits);
}

LocalFileDocumentPtr catalogDocumentWithoutLanguage(const LocalFileDocumentPtr &document,
                                                    const QString &languageCode)
{
    const auto *state = document && !document->isUnreadable() ? document->stateAs<CatalogDocumentState>() : nullptr;
    if (!state || !state->loaded)
        return nullptr;
    auto without = [&](const std::shared_ptr<const LoadedCatalog> &catalog) -> std::shared_ptr<const LoadedCatalog> {
        const auto update = removeCatalogLanguage(*catalog, languageCode);
        if (!update)
            return nullptr;
        return update->changed ? update->catalog : catalog;
    };
    auto next = std::make_shared<CatalogDocumentState>();
    next->loaded = without(state->loaded);
    next->asRead = state->asRead ? without(state->asRead) : nullptr;
    if (!next->loaded || (state->asRead && !next->asRead))
        return nullptr;
    next->languagesShown = state->languagesShown;
    next->languagesShown.removeAll(languageCode);
    if (state->rowsView) {
        next->rowsView = state->rowsView->withoutLanguage(languageCode);
        // An entry a write removed comes back as it went when its key does: without the
        // language, as the removal would have left it.
        const std::string name = catalogjson::toStdString(languageCode);
        const CatalogLayout layout = layoutOf(*next->loaded);
        for (CatalogEntryText &entry : next->rowsView->removed) {
            entry.languages.remove(languageCode);
            auto value = catalogjson::parse(QByteArrayView(entry.text).sliced(entry.valueOffset));
            Value *localizations = value ? value->member("localizations") : nullptr;
            if (!localizations || !localizations->isObject() || !localizations->member(name))
                continue;
            localizations->removeMember(name);
            entry.text.truncate(entry.valueOffset);
            catalogjson::write(entry.text, *value, layout.entryIndent, layout.options, keyOrder());
        }
    }
    auto result = std::make_shared<LocalFileDocument>(*document);
    result->bytes = next->loaded->bytes;
    result->state = std::move(next);
    return result;
}

} // namespace varnolt
