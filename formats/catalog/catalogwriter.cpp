#include "formats/catalog/catalogwriter.h"

#include "core/extraskeys.h"
#include "formats/catalog/catalogkeyorder.h"
#include "formats/catalog/catalogrows.h"
#include "formats/catalog/xcodefileextra.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>

namespace varnolt {

using catalogjson::Member;
using catalogjson::Value;

namespace {

// Edits of the "strings" object, by entry key.
struct CatalogEdits {
    std::map<std::string, Value> replaced;
    std::set<std::string> removed;
    std::vector<std::pair<std::string, Value>> added;

    bool isEmpty() const { return replaced.empty() && removed.empty() && added.empty(); }
};

const Member *stringsMember(const Value &document)
{
    for (auto it = document.members.rbegin(); it != document.members.rend(); ++it) {
        if (it->name == "strings")
            return &*it;
    }
    return nullptr;
}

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

// True when a string of the JSON text holds the escape "\/"; a "\\" before "/" is an escaped
// backslash, not an escaped slash.
bool escapesSlash(const QByteArray &text)
{
    for (qsizetype i = text.indexOf("\\/"); i >= 0; i = text.indexOf("\\/", i + 2)) {
        qsizetype backslashes = 1;
        while (i - backslashes >= 0 && text.at(i - backslashes) == '\\')
            ++backslashes;
        if (backslashes % 2 == 1)
            return true;
    }
    return false;
}

QByteArray splice(const LoadedCatalog &current, const CatalogEdits &edits)
{
    const QByteArray &source = current.bytes;
    const Member *stringsEntry = stringsMember(current.document);
    const Value &strings = stringsEntry->value;
    const std::vector<Member> &members = strings.members;

    const QByteArray stringsIndent =
        lineIndent(source, stringsEntry->nameBegin).value_or(QByteArrayLiteral("  "));
    QByteArray entryIndent = stringsIndent + QByteArrayLiteral("  ");
    if (!members.empty())
        entryIndent = lineIndent(source, members.front().nameBegin).value_or(entryIndent);

    catalogjson::WriteOptions options;
    // Files that escape "/" keep doing so; Xcode itself does not.
    options.escapeSlash = escapesSlash(source);
    // Text written anew takes the file's line breaks.
    if (const qsizetype lineEnd = source.indexOf('\n'); lineEnd > 0 && source.at(lineEnd - 1) == '\r')
        options.lineBreak = QByteArrayLiteral("\r\n");
    if (entryIndent.size() > stringsIndent.size() && entryIndent.startsWith(stringsIndent))
        options.indentUnit = entryIndent.mid(stringsIndent.size());
    const CatalogKeyOrder order;

    auto memberText = [&](const std::string &name, const Value &value) {
        QByteArray text;
        catalogjson::writeString(text, name, options);
        text.append(" : ");
        catalogjson::write(text, value, entryIndent, options, order);
        return text;
    };

    struct Piece {
        int original = -1; // index into `members`, or -1 for a new entry
        QString key;
        QByteArray text;
    };
    std::vector<Piece> pieces;
    std::map<std::string, int> lastIndex;
    for (int i = 0; i < int(members.size()); ++i)
        lastIndex[members[i].name] = i;
    for (int i = 0; i < int(members.size()); ++i) {
        const Member &member = members[i];
        if (edits.removed.contains(member.name))
            continue;
        const auto replacement = edits.replaced.find(member.name);
        if (replacement != edits.replaced.end()) {
            // A repeated key is written once, where its last (decoded) occurrence stood.
            if (lastIndex[member.name] != i)
                continue;
            QByteArray text = source.mid(member.nameBegin, member.value.begin - member.nameBegin);
            catalogjson::write(text, replacement->second, entryIndent, options, order);
            pieces.push_back({i, QString(), std::move(text)});
        } else {
            pieces.push_back({i, QString(),
                              source.mid(member.nameBegin, member.value.end - member.nameBegin)});
        }
        pieces.back().key = catalogjson::toQString(member.name);
    }

    // New entries go before the first entry that sorts after them.
    std::vector<std::pair<QString, const std::pair<std::string, Value> *>> added;
    for (const auto &entry : edits.added)
        added.emplace_back(catalogjson::toQString(entry.first), &entry);
    std::stable_sort(added.begin(), added.end(),
                     [&](const auto &a, const auto &b) { return order.lessThan(a.first, b.first); });
    std::vector<Piece> merged;
    merged.reserve(pieces.size() + added.size());
    std::vector<std::vector<Piece>> before(pieces.size() + 1);
    for (const auto &[key, entry] : added) {
        size_t position = pieces.size();
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (order.lessThan(key, pieces[i].key)) {
                position = i;
                break;
            }
        }
        before[position].push_back({-1, key, memberText(entry->first, entry->second)});
    }
    for (size_t i = 0; i <= pieces.size(); ++i) {
        for (Piece &piece : before[i])
            merged.push_back(std::move(piece));
        if (i < pieces.size())
            merged.push_back(std::move(pieces[i]));
    }

    QByteArray out;
    out.reserve(source.size() + 1024);
    out.append(source.constData(), strings.begin);
    if (merged.empty()) {
        out.append('{');
        out.append(options.lineBreak);
        out.append(options.lineBreak);
        out.append(stringsIndent);
        out.append('}');
    } else {
        if (members.empty()) {
            out.append('{');
            out.append(options.lineBreak);
            out.append(entryIndent);
        } else {
            out.append(source.mid(strings.begin, members.front().nameBegin - strings.begin));
        }
        for (size_t i = 0; i < merged.size(); ++i) {
            if (i > 0) {
                const Piece &previous = merged[i - 1];
                const Piece &piece = merged[i];
                if (previous.original >= 0 && piece.original == previous.original + 1) {
                    const qsizetype from = members[previous.original].value.end;
                    out.append(source.mid(from, members[piece.original].nameBegin - from));
                } else {
                    out.append(',');
                    out.append(options.lineBreak);
                    out.append(entryIndent);
                }
            }
            out.append(merged[i].text);
        }
        if (members.empty()) {
            out.append(options.lineBreak);
            out.append(stringsIndent);
            out.append('}');
        } else {
            const qsizetype from = members.back().value.end;
            out.append(source.mid(from, strings.end - from));
        }
    }
    out.append(source.mid(strings.end));
    return out;
}

// The first member name that one object of `value` holds twice. Decoding keeps the later copy
// and the writer rewrites an edited object once, so a copy the user never saw would be dropped.
const std::string *repeatedMember(const Value &value)
{
    std::set<std::string_view> names;
    for (const Member &member : value.members) {
        if (!names.insert(member.name).second)
            return &member.name;
    }
    for (const Member &member : value.members) {
        if (const std::string *repeated = repeatedMember(member.value))
            return repeated;
    }
    for (const Value &item : value.items) {
        if (const std::string *repeated = repeatedMember(item))
            return repeated;
    }
    return nullptr;
}

std::expected<CatalogUpdate, QString> finish(const LoadedCatalog &current, const CatalogEdits &edits)
{
    if (edits.isEmpty())
        return CatalogUpdate{};
    if (const std::string *repeated = repeatedMember(current.document))
        return std::unexpected(QStringLiteral("The catalog holds the key \"%1\" more than once; it cannot be saved "
                                              "until that is fixed in the file.")
                                   .arg(catalogjson::toQString(*repeated)));
    QByteArray text = splice(current, edits);
    // Nothing reaches the disk that does not read back as a catalog.
    auto parsed = parseCatalog(std::move(text));
    if (!parsed)
        return std::unexpected(parsed.error().reason);
    return CatalogUpdate{true, std::move(*parsed), {}};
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
};

// Stores `text` at the line's unit; an unchanged text keeps its state.
void applyLine(Value &entry, const Wanted &line)
{
    Value *localization =
        &ensureObject(ensureObject(entry, "localizations"), catalogjson::toStdString(line.language));
    for (qsizetype i = 0; i < line.nodes.size(); ++i) {
        if (line.nodes[i] == XcodeStringNode::stringUnit) {
            Value &unit = ensureObject(*localization, "stringUnit");
            const std::string text = catalogjson::toStdString(line.value);
            const Value *old = unit.member("value");
            if (old && old->isString() && old->text == text)
                return;
            unit.memberOrAppend("state") =
                Value::makeString(text.empty() ? "needs_review" : "translated");
            unit.memberOrAppend("value") = Value::makeString(text);
            return;
        }
        Value &variations = ensureObject(*localization, "variations");
        Value &map = ensureObject(variations, variationName(line.nodes[i]));
        localization = &ensureObject(map, catalogjson::toStdString(line.keys[i + 1]));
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

struct EntryWork {
    QList<Wanted> lines;
    QHash<QString, qsizetype> lineIndex;
    QList<int> rows;
    QString renamedFrom;

    void add(Wanted line, int row)
    {
        const QString id = catalogValueId(line.language, line.nodes, line.keys);
        if (auto it = lineIndex.find(id); it != lineIndex.end())
            lines[*it] = std::move(line); // a later row replaces an earlier one
        else {
            lineIndex.insert(id, lines.size());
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

} // namespace

std::expected<CatalogUpdate, QString> mergeCatalogRows(const LoadedCatalog &current,
                                                       const QList<FileValueSetPtr> &rows,
                                                       const QString &fileLanguage,
                                                       const CatalogRowsView *seenByRows)
{
    const StringCatalog &catalog = current.catalog;
    const QString &sourceLanguage = catalog.sourceLanguage.rawValue;

    // What the rows hold, by entry key.
    QHash<QString, EntryWork> work;
    QSet<QString> rowKeys;
    QSet<QString> languages{fileLanguage};
    bool anyValue = false;
    for (int r = 0; r < rows.size(); ++r) {
        const FileValueSetPtr &row = rows[r];
        if (!row)
            continue;
        if (!row->key.isEmpty())
            rowKeys.insert(row->key);
        for (const FileLineValuePtr &value : row->values) {
            if (!value)
                continue;
            std::optional<XcodeFileExtra> extra;
            const QVariant stored = value->extras.value(ExtrasKey::XcodeExtras);
            if (stored.canConvert<XcodeFileExtra>())
                extra = stored.value<XcodeFileExtra>();
            Wanted line{value->language.code(), {XcodeStringNode::stringUnit}, {row->key},
                        value->value};
            if (extra && extra->hasVariation()) {
                if (!validPath(*extra))
                    continue;
                line.nodes = extra->nodes;
                line.keys = extra->keys;
            } else if (row->key.isEmpty()) {
                continue;
            }
            anyValue = true;
            languages.insert(line.language);
            const QString entryKey = line.keys.first();
            EntryWork &entry = work[entryKey];
            if (extra && !extra->hasVariation() && !extra->keys.isEmpty()) {
                // A plain row keeps the key it was read with; an earlier write may have moved
                // its entry to another key since.
                const QString &readKey = extra->keys.first();
                const QString current =
                    seenByRows ? seenByRows->renamed.value(readKey, readKey) : readKey;
                if (current != row->key)
                    entry.renamedFrom = current;
            }
            entry.add(std::move(line), r);
        }
    }
    if (!anyValue)
        return std::unexpected(QStringLiteral("no row holds a value; the catalog is left as it is"));

    // What the file holds for the same languages, as the reader shows it.
    struct Baseline {
        QString language;
        CatalogLine line;
    };
    auto flattenEntry = [&](const QString &key, const StringEntry &entry, const QString &source,
                            const std::function<void(const QString &, CatalogLine &&)> &sink) {
        for (const QString &language : std::as_const(languages)) {
            const StringLocalization *localization =
                entry.localizations ? entry.localizations->value(StringLanguage(language)) : nullptr;
            flattenLocalization(localization, key, language, source, false,
                                [&](CatalogLine &&line) { sink(language, std::move(line)); });
        }
    };
    std::vector<std::vector<Baseline>> baselines(catalog.strings.size());
    QHash<QString, int> entryIndex;
    for (int e = 0; e < int(catalog.strings.size()); ++e) {
        const auto &[key, entry] = catalog.strings[e];
        entryIndex.insert(key, e);
        if (key.isEmpty())
            continue;
        flattenEntry(key, entry, sourceLanguage, [&](const QString &language, CatalogLine &&line) {
            baselines[e].push_back({language, std::move(line)});
        });
    }

    // What the rows saw when they were read or last written: edits are what differs from this.
    // Without it, the file as it is now stands in.
    CatalogRowsView fromFile;
    if (!seenByRows) {
        for (const auto &[key, entry] : catalog.strings) {
            if (key.isEmpty())
                continue;
            fromFile.entries.insert(key);
            const QString comment = entry.comment.value_or(QString());
            flattenEntry(key, entry, sourceLanguage, [&](const QString &language, CatalogLine &&line) {
                fromFile.comments[line.rowKey].insert(comment);
                fromFile.values.insert(catalogValueId(language, line.nodes, line.keys), line.value);
            });
        }
    }
    const CatalogRowsView *seen = seenByRows ? seenByRows : &fromFile;
    const QHash<QString, QString> &readValues = seen->values;
    const QHash<QString, QSet<QString>> &commentsOfRowKey = seen->comments;
    const QSet<QString> &readEntries = seen->entries;

    auto isEdited = [&](const Wanted &line, const QString *fileValue) {
        const auto read = readValues.constFind(catalogValueId(line.language, line.nodes, line.keys));
        if (read != readValues.cend())
            return *read != line.value;
        return !fileValue || *fileValue != line.value;
    };

    // The comment the rows of an entry ask for, when one of them was edited.
    auto editedComment = [&](const EntryWork &entry) -> std::optional<QString> {
        std::optional<QString> result;
        for (int r : entry.rows) {
            const FileValueSet &row = *rows[r];
            if (!commentsOfRowKey.value(row.key).contains(row.comment))
                result = row.comment;
        }
        return result;
    };

    CatalogEdits edits;
    const Value &stringsValue = stringsMember(current.document)->value;
    std::map<std::string, const Value *> entryValues;
    for (const Member &member : stringsValue.members)
        entryValues[member.name] = &member.value;

    for (auto it = entryIndex.cbegin(); it != entryIndex.cend(); ++it) {
        const QString &key = it.key();
        const std::vector<Baseline> &baseline = baselines[it.value()];
        const auto found = work.constFind(key);
        const EntryWork *entry = found != work.cend() ? &*found : nullptr;

        std::vector<const Baseline *> removedLines;
        QHash<QString, const QString *> baselineValues;
        for (const Baseline &line : baseline) {
            const QString id = catalogValueId(line.language, line.line.nodes, line.line.keys);
            // Only what the rows once showed can have been removed by the user.
            if (!rowKeys.contains(line.line.rowKey) && readValues.contains(id))
                removedLines.push_back(&line);
            baselineValues.insert(id, &line.line.value);
        }
        const std::string name = catalogjson::toStdString(key);
        if (!entry) {
            if (baseline.empty() || removedLines.empty())
                continue;
            if (removedLines.size() == baseline.size()) {
                edits.removed.insert(name);
                continue;
            }
        }
        std::vector<const Wanted *> changedLines;
        if (entry) {
            for (const Wanted &line : entry->lines) {
                if (isEdited(line, baselineValues.value(catalogValueId(line.language, line.nodes, line.keys))))
                    changedLines.push_back(&line);
            }
        }
        const std::optional<QString> comment = entry ? editedComment(*entry) : std::nullopt;
        const QString oldComment = catalog.strings[it.value()].second.comment.value_or(QString());
        const bool commentChanged = comment && *comment != oldComment;
        if (changedLines.empty() && removedLines.empty() && !commentChanged)
            continue;

        Value value = *entryValues.at(name);
        for (const Baseline *line : removedLines)
            removeLine(value, line->language, line->line);
        for (const Wanted *line : changedLines)
            applyLine(value, *line);
        if (commentChanged)
            setComment(value, *comment);
        edits.replaced.emplace(name, std::move(value));
    }

    // Keys the file does not have yet: new rows, or plain rows whose key was changed.
    for (auto it = work.cbegin(); it != work.cend(); ++it) {
        if (entryIndex.contains(it.key()))
            continue;
        const EntryWork &entry = it.value();
        // An entry someone else removed from the file stays removed unless the rows changed it.
        if (readEntries.contains(it.key()) && !editedComment(entry)
            && std::none_of(entry.lines.begin(), entry.lines.end(),
                            [&](const Wanted &line) { return isEdited(line, nullptr); }))
            continue;
        const std::string oldName = catalogjson::toStdString(entry.renamedFrom);
        Value value = Value::makeObject();
        // A renamed entry keeps what no row carries (substitutions, other languages).
        if (!entry.renamedFrom.isEmpty() && edits.removed.contains(oldName))
            value = *entryValues.at(oldName);
        value.memberOrAppend("extractionState") = Value::makeString("manual");
        QString comment;
        for (int r : entry.rows) {
            if (!rows[r]->comment.isEmpty())
                comment = rows[r]->comment;
        }
        setComment(value, comment);
        for (const Wanted &line : entry.lines)
            applyLine(value, line);
        edits.added.emplace_back(catalogjson::toStdString(it.key()), std::move(value));
    }

    auto update = finish(current, edits);
    if (update) {
        CatalogRowsView &view = update->rowsView;
        for (auto it = work.cbegin(); it != work.cend(); ++it) {
            view.entries.insert(it.key());
            for (const Wanted &line : it->lines)
                view.values.insert(catalogValueId(line.language, line.nodes, line.keys), line.value);
        }
        for (const FileValueSetPtr &row : rows) {
            if (!row)
                continue;
            view.comments[row->key].insert(row->comment);
            const auto extra = row->extras.value(ExtrasKey::XcodeExtras).value<XcodeFileExtra>();
            if (!extra.hasVariation() && !extra.keys.isEmpty() && extra.keys.first() != row->key)
                view.renamed.insert(extra.keys.first(), row->key);
        }
    }
    return update;
}

std::expected<CatalogUpdate, QString> removeCatalogLanguage(const LoadedCatalog &current,
                                                            const QString &languageCode)
{
    const std::string code = catalogjson::toStdString(languageCode);
    CatalogEdits edits;
    for (const Member &member : stringsMember(current.document)->value.members) {
        const Value *localizations = member.value.member("localizations");
        if (!localizations || !localizations->isObject() || !localizations->member(code))
            continue;
        Value value = member.value;
        value.member("localizations")->removeMember(code);
        edits.replaced.insert_or_assign(member.name, std::move(value));
    }
    return finish(current, edits);
}

} // namespace varnolt
