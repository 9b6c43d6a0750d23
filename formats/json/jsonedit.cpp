#include "formats/json/jsonedit.h"

#include "core/extraskeys.h"
#include "formats/json/jsondocument.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonflatten.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace varnolt {

namespace {

using jsontext::Value;
using Kind = Value::Kind;
using WriteCase = JSONFileWriteError::Case;

std::unexpected<Error> failure(WriteCase kind, const QString &key, const QString &detail = {})
{
    return std::unexpected(makeError<JSONFileWriteError>(kind, key, detail));
}

// The line's JSONPath when it still names the line's key; a renamed row keeps the path of its
// old member, which must not receive the new key's value.
JSONPath validPath(const FileLineValueHolder &line)
{
    const QStringList path = line.extras.value(ExtrasKey::JSONPath).toStringList();
    if (!path.isEmpty() && path.join(u'.') == line.key)
        return path;
    return {};
}

std::optional<JSONNodeType> lineType(const FileLineValueHolder &line)
{
    return jsonNodeTypeFromRawValue(line.extras.value(ExtrasKey::JSONStringNodeName).toString());
}

bool isContainer(const Value &value)
{
    return value.kind == Kind::object || value.kind == Kind::array;
}

// A new member's value: the kind its line was read as (in another language's file, or from
// the structure of the file it came from) when the text still fits that kind, else a string.
Value newLeaf(const FileLineValueHolder &line, const JSONFileExtra &structure)
{
    const auto type = lineType(line);
    const QString &text = line.value;
    Value value;
    if (type == JSONNodeType::number && jsondoc::isJSONNumber(text)) {
        value.kind = Kind::number;
        value.text = text.toStdString();
        return value;
    }
    const bool isBoolText = text == u"true" || text == u"false";
    if (isBoolText && (type == JSONNodeType::boolean || structure.keysBool.contains(line.key))) {
        value.kind = Kind::boolean;
        value.boolean = text == u"true";
        return value;
    }
    if (type == JSONNodeType::null && text == u"null")
        return value;
    if (type == JSONNodeType::array) {
        auto parsed = jsontext::parse(text.toUtf8());
        if (parsed && isContainer(*parsed))
            return std::move(*parsed);
    }
    return Value::makeString(text.toStdString());
}

struct Splice {
    qsizetype begin;
    qsizetype end;
    QByteArray text;
};

// Plans the edits of one parsed file as splices of its bytes.
class Planner {
public:
    Planner(QByteArrayView bytes, const Value &root, const JSONReadSnapshot *read, const JSONFileExtra &structure)
        : m_bytes(bytes), m_root(root), m_read(read), m_structure(structure),
          m_layout(jsondoc::detectLayout(bytes, root))
    {
        if (m_read) {
            m_shown = m_read->shown;
            m_moved = m_read->moved;
            // The escapes the file used when read hold even after edits removed every example.
            m_layout.escapes.slash |= m_read->structure.escapesSlash;
            m_layout.escapes.nonAscii |= m_read->structure.escapesNonAscii;
        }
    }

    // Members that were read but whose key no line carries any more: the user deleted their
    // rows. A key shared by a flat and a nested member is one row, which keeps both.
    void markDeletions(const FileLines &lines)
    {
        if (!m_read)
            return;
        QSet<QString> keys;
        keys.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            keys.insert(lines.record(i).key);
        m_read->shown.forEach([&](const JSONPath &path, const QString &) {
            if (!keys.contains(path.join(u'.')) && remove(inFile(path)))
                m_shown.remove(path);
        });
    }

    // Marks the member at `filePath` removed; returns its container, or null when it is not there.
    const Value *remove(const JSONPath &filePath)
    {
        const Value *parent = at(filePath.mid(0, filePath.size() - 1));
        const Value *node = parent ? child(*parent, filePath.last()) : nullptr;
        if (!node)
            return nullptr;
        m_deleted.insert(node);
        const size_t index = indexIn(*parent, node);
        m_deletedIn[parent].insert(index);
        if (parent->kind == Kind::array)
            m_arrayRemovals[filePath.mid(0, filePath.size() - 1)].insert(index);
        return parent;
    }

    std::expected<void, Error> apply(const FileLineValueHolder &line)
    {
        const JSONPath path = validPath(line);
        if (!path.isEmpty() && m_read) {
            // Unchanged since read: the file keeps whatever it holds there now.
            const QString *shown = m_read->shown.find(path);
            if (shown && *shown == line.value) {
                if (lookOutside) {
                    const Value *node = at(inFile(path));
                    if (node && node->kind != Kind::object) {
                        if (QString now = jsondoc::leafText(*node, m_bytes); now != line.value)
                            m_outside.insert(line.key, std::move(now));
                    }
                }
                return {};
            }
        }
        // The row's path, and where its member is in the file.
        JSONPath found;
        JSONPath foundInFile;
        const Value *node = nullptr;
        if (!path.isEmpty() && (node = at(inFile(path)))) {
            found = path;
            foundInFile = inFile(path);
        }
        if (!node) {
            const auto indexed = dottedIndex().constFind(line.key);
            if (indexed != dottedIndex().cend() && (node = at(*indexed)))
                found = foundInFile = *indexed;
        }
        if (node)
            return edit(line, found, foundInFile, *node, found == path);
        if (line.value.isEmpty())
            return {}; // nothing to add
        return insert(line, path.isEmpty() ? path : inFile(path));
    }

    Result<JSONWriteResult> finish()
    {
        std::set<const Value *> containers;
        for (const auto &entry : m_pending)
            containers.insert(entry.first);
        for (const auto &entry : m_deletedIn)
            containers.insert(entry.first);
        for (const Value *container : containers) {
            // A container removed whole takes its members along.
            if (!m_deleted.contains(container))
                emitContainer(*container);
        }

        std::sort(m_splices.begin(), m_splices.end(), [](const Splice &a, const Splice &b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
        });
        QByteArray out;
        out.reserve(m_bytes.size() + 256);
        qsizetype pos = 0;
        for (const Splice &splice : m_splices) {
            if (splice.begin < pos)
                return failure(WriteCase::writeFailed, {}, QStringLiteral("two edits of one place in the file"));
            out.append(m_bytes.sliced(pos, splice.begin - pos));
            out.append(splice.text);
            pos = splice.end;
        }
        out.append(m_bytes.sliced(pos));
        // Whatever was planned, a file that would no longer parse is not written (checked
        // without building its tree).
        if (!m_splices.isEmpty() && !jsontext::parse(out, {.keepDepth = 0}))
            return failure(WriteCase::writeFailed, {}, QStringLiteral("the edited file would not parse"));
        QHash<JSONPath, JSONPath> moved = movedAfterWrite();
        return JSONWriteResult{std::move(out), std::move(m_shown), std::move(moved), std::move(m_conflicts),
                               std::move(m_outside)};
    }

    bool lookOutside = false;

private:
    JSONPath inFile(const JSONPath &rowPath) const { return m_moved.value(rowPath, rowPath); }

    // Elements after a removed one move up: where each row's member is once this write is done.
    QHash<JSONPath, JSONPath> movedAfterWrite() const
    {
        QHash<JSONPath, JSONPath> moved;
        // Nothing removed from an array: the rows moved before stay where they are.
        if (m_arrayRemovals.empty()) {
            for (auto it = m_moved.cbegin(); it != m_moved.cend(); ++it) {
                if (*it != it.key() && m_shown.contains(it.key()))
                    moved.insert(it.key(), *it);
            }
            return moved;
        }
        m_shown.forEach([&](const JSONPath &rowPath, const QString &) {
            const JSONPath before = inFile(rowPath);
            JSONPath after = before;
            for (auto array = m_arrayRemovals.cbegin(); array != m_arrayRemovals.cend(); ++array) {
                const JSONPath &prefix = array->first;
                if (before.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), before.begin()))
                    continue;
                const qsizetype index = jsondoc::arrayIndex(before[prefix.size()]);
                if (index < 0)
                    continue;
                const auto removedBefore = std::distance(array->second.begin(), array->second.lower_bound(size_t(index)));
                after[prefix.size()] = QString::number(index - removedBefore);
            }
            if (after != rowPath)
                moved.insert(rowPath, after);
        });
        return moved;
    }

    const Value *child(const Value &container, const QString &step) const
    {
        if (container.kind == Kind::object) {
            const std::string name = step.toStdString();
            for (auto it = container.members.rbegin(); it != container.members.rend(); ++it) {
                if (it->name == name && !m_deleted.contains(&it->value))
                    return &it->value;
            }
        } else if (container.kind == Kind::array) {
            const qsizetype index = jsondoc::arrayIndex(step);
            if (index >= 0 && size_t(index) < container.items.size() && !m_deleted.contains(&container.items[index]))
                return &container.items[index];
        }
        return nullptr;
    }

    const Value *at(const JSONPath &path) const
    {
        const Value *node = &m_root;
        for (const QString &step : path) {
            node = child(*node, step);
            if (!node)
                return nullptr;
        }
        return node;
    }

    static size_t indexIn(const Value &container, const Value *node)
    {
        if (container.kind == Kind::object) {
            for (size_t i = 0; i < container.members.size(); ++i) {
                if (&container.members[i].value == node)
                    return i;
            }
        }
        return size_t(node - container.items.data());
    }

    // Flattened key -> path of the members as the file holds them now, for lines without a
    // usable path (rows the user added, renamed rows).
    const QHash<QString, JSONPath> &dottedIndex()
    {
        if (!m_indexBuilt) {
            m_indexBuilt = true;
            jsondoc::LeafVisitor visitor;
            visitor.visit = [&](const JSONPath &path, const QString &key, const Value &) { m_index.insert(key, path); };
            jsondoc::forEachLeaf(m_root, visitor);
        }
        return m_index;
    }

    // The file as its rows were read, parsed when first asked; null when it held nothing.
    const Value *rootAsRead()
    {
        if (!m_read || !m_read->bytesAsRead)
            return nullptr;
        if (!m_asReadParsed) {
            m_asReadParsed = true;
            if (auto parsed = jsontext::parse(*m_read->bytesAsRead, {.decodeStrings = false}))
                m_asRead = std::move(*parsed);
        }
        return m_asRead ? &*m_asRead : nullptr;
    }

    // The member at a row's path as the file held it when read, or null.
    const Value *nodeAsRead(const JSONPath &readPath)
    {
        const Value *was = rootAsRead();
        for (const QString &step : readPath) {
            if (!was)
                return nullptr;
            if (was->kind == Kind::object) {
                // Decoding keeps the last member of a name.
                const std::string name = step.toStdString();
                const auto member = std::find_if(was->members.rbegin(), was->members.rend(),
                                                 [&](const jsontext::Member &m) { return m.name == name; });
                was = member != was->members.rend() ? &member->value : nullptr;
            } else if (was->kind == Kind::array) {
                const qsizetype index = jsondoc::arrayIndex(step);
                was = index >= 0 && size_t(index) < was->items.size() ? &was->items[size_t(index)] : nullptr;
            } else {
                was = nullptr;
            }
        }
        return was;
    }

    // The member's text as the file held it when read, while `text` is still what it was read
    // as: a value taken back gets its bytes back, whichever escapes the file mixed.
    std::optional<QByteArrayView> textAsRead(const JSONPath &readPath, const Value &node, const QString &text)
    {
        // Told by the values read, without reading the file as read, for a text it did not hold.
        const QString *shownAsRead = m_read->shown.readValue(readPath);
        if (!shownAsRead || *shownAsRead != text)
            return std::nullopt;
        const Value *was = nodeAsRead(readPath);
        if (!was || was->kind != node.kind || jsondoc::leafText(*was, *m_read->bytesAsRead) != text)
            return std::nullopt;
        return QByteArrayView(*m_read->bytesAsRead).sliced(was->begin, was->end - was->begin);
    }

    // Removes a member the file did not hold when read, with the containers it leaves empty that
    // the file did not hold either.
    void removeAdded(JSONPath filePath, JSONPath readPath)
    {
        while (!filePath.isEmpty()) {
            const Value *parent = remove(filePath);
            if (!parent)
                return;
            filePath.removeLast();
            readPath.removeLast();
            const size_t count = parent->kind == Kind::object ? parent->members.size() : parent->items.size();
            if (filePath.isEmpty() || m_deletedIn[parent].size() != count || m_pending.contains(parent) || nodeAsRead(readPath))
                return;
        }
    }

    std::expected<void, Error> edit(const FileLineValueHolder &line, const JSONPath &path, const JSONPath &filePath,
                                    const Value &node, bool readPath)
    {
        const QString *shown = m_read ? m_read->shown.find(path) : nullptr;
        if (shown && *shown == line.value)
            return {};
        const QString &text = line.value;
        const QString held = jsondoc::leafText(node, m_bytes);
        if (text == held) {
            // Already so in the file (written by others, or the row was never shown it).
            m_shown.insert(path, line.value);
            return {};
        }
        if (shown && held != *shown) {
            // Edited here and changed there since it was shown: the file's value stays, and is
            // what the rows were shown from now on.
            m_conflicts.append({line.key, held});
            m_shown.insert(path, held);
            return {};
        }
        // Emptied where the file held nothing when read: absent again, not an empty string.
        if (text.isEmpty() && readPath && m_read && m_read->bytesAsRead && !nodeAsRead(path)) {
            removeAdded(filePath, path);
            m_shown.remove(path);
            return {};
        }
        QByteArray literal;
        if (const auto asRead = readPath ? textAsRead(path, node, text) : std::nullopt) {
            literal = asRead->toByteArray();
        } else if (text.isEmpty()) {
            literal = QByteArrayLiteral("\"\""); // a cleared value; the member stays
        } else {
            switch (node.kind) {
            case Kind::string:
                jsontext::writeString(literal, text.toStdString(), m_layout.escapes);
                break;
            case Kind::number:
                if (!jsondoc::isJSONNumber(text))
                    return failure(WriteCase::notNumber, line.key);
                literal = text.toUtf8();
                break;
            case Kind::boolean:
                if (text != u"true" && text != u"false")
                    return failure(WriteCase::notBoolean, line.key);
                literal = text.toUtf8();
                break;
            case Kind::null:
                if (text == u"null")
                    literal = QByteArrayLiteral("null");
                else
                    jsontext::writeString(literal, text.toStdString(), m_layout.escapes);
                break;
            case Kind::array: {
                // Only an array inside an array is a line of its own, held as JSON text.
                const Value *parent = at(filePath.mid(0, filePath.size() - 1));
                if (!parent || parent->kind != Kind::array)
                    return failure(WriteCase::pathBlocked, line.key);
                auto parsed = jsontext::parse(text.toUtf8());
                if (!parsed)
                    return failure(WriteCase::notJSON, line.key, parsed.error().message);
                if (!text.contains(u'\n'))
                    literal = text.trimmed().toUtf8();
                else
                    jsondoc::render(literal, *parsed, jsondoc::lineIndent(m_bytes, node.begin), m_layout);
                break;
            }
            case Kind::object:
                return failure(WriteCase::pathBlocked, line.key);
            }
        }
        if (m_bytes.sliced(node.begin, node.end - node.begin) != literal)
            m_splices.append({node.begin, node.end, literal});
        m_shown.insert(path, line.value);
        return {};
    }

    // A member name at `container` (an object of the file and what is added to it) holds a
    // dot: the object is flat, and new keys stay one name there.
    bool isFlat(const Value *existing, const Value &added) const
    {
        auto dotted = [](const jsontext::Member &m) { return m.name.find('.') != std::string::npos; };
        if (existing && std::any_of(existing->members.begin(), existing->members.end(), dotted))
            return true;
        return std::any_of(added.members.begin(), added.members.end(), dotted);
    }

    Value build(const QStringList &steps, qsizetype from, const FileLineValueHolder &line) const
    {
        if (from == steps.size())
            return newLeaf(line, m_structure);
        const QString prefix = QStringList(steps.mid(0, from)).join(u'.');
        Value container;
        if (steps[from] == u"0" && m_structure.keysArray.contains(prefix)) {
            container.kind = Kind::array;
            container.items.push_back(build(steps, from + 1, line));
        } else {
            container.kind = Kind::object;
            container.members.push_back({steps[from].toStdString(), build(steps, from + 1, line), -1});
        }
        return container;
    }

    Value &pendingFor(const Value &container)
    {
        auto [it, added] = m_pending.try_emplace(&container);
        if (added)
            it->second.kind = container.kind;
        return it->second;
    }

    // Adds a key the file lacks. `exact` paths come from the file the row was read from.
    std::expected<void, Error> insert(const FileLineValueHolder &line, const JSONPath &exactPath)
    {
        const bool exact = !exactPath.isEmpty();
        const QStringList steps = exact ? exactPath : line.key.split(u'.');
        const Value *existing = &m_root;
        Value *added = &pendingFor(m_root);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString &step = steps[i];
            const bool last = i + 1 == steps.size();
            const auto addHere = [&]() -> std::expected<void, Error> {
                if (added->kind == Kind::object) {
                    if (!exact && !last && isFlat(existing, *added)) {
                        const QString name = QStringList(steps.mid(i)).join(u'.');
                        added->members.push_back({name.toStdString(), newLeaf(line, m_structure), -1});
                        m_shown.insert(JSONPath(steps.mid(0, i)) << name, line.value);
                    } else {
                        added->members.push_back({step.toStdString(), build(steps, i + 1, line), -1});
                        m_shown.insert(steps, line.value);
                    }
                    return {};
                }
                added->items.push_back(build(steps, i + 1, line));
                m_shown.insert(steps, line.value);
                return {};
            };
            // In a container of the file (whose additions are `added`) or in a new one.
            const Value *inFile = existing ? child(*existing, step) : nullptr;
            Value *inAdded = nullptr;
            if (!inFile) {
                if (added->kind == Kind::object) {
                    inAdded = added->member(step.toStdString());
                } else {
                    const qsizetype index = jsondoc::arrayIndex(step);
                    const size_t before = existing ? existing->items.size() : 0;
                    if (index < 0 || size_t(index) < before)
                        return failure(WriteCase::pathBlocked, line.key);
                    if (size_t(index) - before < added->items.size())
                        inAdded = &added->items[size_t(index) - before];
                    else if (size_t(index) - before != added->items.size())
                        return failure(WriteCase::pathBlocked, line.key); // not one past the end
                }
            }
            if (!inFile && !inAdded)
                return addHere();
            const Value &next = inFile ? *inFile : *inAdded;
            if (last || !isContainer(next)) {
                // A flat object takes the rest as one name, even past a text of the same prefix.
                if (!exact && !last && added->kind == Kind::object && isFlat(existing, *added)
                    && !child(existing ? *existing : *added, QStringList(steps.mid(i)).join(u'.')))
                    return addHere();
                return failure(WriteCase::pathBlocked, line.key);
            }
            if (inFile) {
                // An array inside an array is one line's JSON text, not a place for keys.
                if (next.kind == Kind::array && existing->kind == Kind::array)
                    return failure(WriteCase::pathBlocked, line.key);
                existing = inFile;
                added = &pendingFor(*inFile);
            } else {
                existing = nullptr;
                added = inAdded;
            }
        }
        return failure(WriteCase::pathBlocked, line.key);
    }

    qsizetype start(const Value &container, size_t i) const
    {
        return container.kind == Kind::object ? container.members[i].nameBegin : container.items[i].begin;
    }
    qsizetype end(const Value &container, size_t i) const
    {
        return container.kind == Kind::object ? container.members[i].value.end : container.items[i].end;
    }

    void renderChild(QByteArray &out, const Value &added, size_t i, const QByteArray &gap,
                     const QByteArray &separator) const
    {
        const qsizetype lastBreak = gap.lastIndexOf('\n');
        const bool compact = lastBreak < 0;
        const QByteArray indent = compact ? QByteArray() : gap.mid(lastBreak + 1);
        if (added.kind == Kind::object) {
            jsontext::writeString(out, added.members[i].name, m_layout.escapes);
            out.append(separator);
            jsondoc::render(out, added.members[i].value, indent, m_layout, compact);
        } else {
            jsondoc::render(out, added.items[i], indent, m_layout, compact);
        }
    }

    // Removes the deleted members of one container of the file and appends its new ones, with
    // the commas and layout of its existing members.
    void emitContainer(const Value &container)
    {
        static const Value none;
        const auto pending = m_pending.find(&container);
        const Value &added = pending != m_pending.end() ? pending->second : none;
        const size_t addedCount = added.kind == Kind::object ? added.members.size() : added.items.size();
        const std::set<size_t> deleted = m_deletedIn.contains(&container) ? m_deletedIn.at(&container)
                                                                          : std::set<size_t>();
        const size_t n = container.kind == Kind::object ? container.members.size() : container.items.size();
        if (addedCount == 0 && deleted.empty())
            return;

        QByteArray separator = m_layout.separator;
        if (container.kind == Kind::object && n > 0) {
            const qsizetype nameEnd = jsondoc::stringEnd(m_bytes, container.members[0].nameBegin);
            separator = m_bytes.sliced(nameEnd, container.members[0].value.begin - nameEnd).toByteArray();
        }
        // What follows a comma before the next member: from two members, else from the space
        // before the only one, else a new line one level deeper than the container's.
        QByteArray gap;
        if (n >= 2) {
            const QByteArrayView between = m_bytes.sliced(end(container, 0), start(container, 1) - end(container, 0));
            gap = between.sliced(between.indexOf(',') + 1).toByteArray();
        } else if (n == 1) {
            gap = m_bytes.sliced(container.begin + 1, start(container, 0) - container.begin - 1).toByteArray();
        } else {
            gap = m_layout.lineBreak + jsondoc::lineIndent(m_bytes, container.begin) + m_layout.indentUnit;
        }
        auto addedText = [&](bool leadingComma) {
            QByteArray text;
            for (size_t i = 0; i < addedCount; ++i) {
                if (i > 0 || leadingComma) {
                    text.append(',');
                    text.append(gap);
                }
                renderChild(text, added, i, gap, separator);
            }
            return text;
        };

        if (n == 0) {
            const QByteArray closing = gap.contains('\n')
                ? m_layout.lineBreak + jsondoc::lineIndent(m_bytes, container.begin)
                : QByteArray();
            m_splices.append({container.begin + 1, container.end - 1, gap + addedText(false) + closing});
            return;
        }
        std::optional<size_t> lastSurvivor;
        for (size_t i = n; i-- > 0;) {
            if (!deleted.contains(i)) {
                lastSurvivor = i;
                break;
            }
        }
        if (!lastSurvivor) {
            if (addedCount == 0)
                m_splices.append({container.begin + 1, container.end - 1, {}});
            else
                m_splices.append({start(container, 0), end(container, n - 1), addedText(false)});
            return;
        }
        for (const size_t i : deleted) {
            if (i < *lastSurvivor)
                m_splices.append({start(container, i), start(container, i + 1), {}});
        }
        if (!deleted.empty() && *deleted.rbegin() > *lastSurvivor)
            m_splices.append({end(container, *lastSurvivor), end(container, n - 1), {}});
        if (addedCount > 0)
            m_splices.append({end(container, n - 1), end(container, n - 1), addedText(true)});
    }

    QByteArrayView m_bytes;
    const Value &m_root;
    const JSONReadSnapshot *m_read;
    const JSONFileExtra &m_structure;
    jsondoc::Layout m_layout;
    JSONShownValues m_shown;
    QHash<JSONPath, JSONPath> m_moved;
    // Array (by path in the file) -> the indices of the elements removed from it.
    std::map<JSONPath, std::set<size_t>> m_arrayRemovals;
    std::set<const Value *> m_deleted;
    std::map<const Value *, std::set<size_t>> m_deletedIn;
    std::map<const Value *, Value> m_pending;
    QList<Splice> m_splices;
    QList<std::pair<QString, QString>> m_conflicts;
    QHash<QString, QString> m_outside;
    QHash<QString, JSONPath> m_index;
    bool m_indexBuilt = false;
    std::optional<Value> m_asRead;
    bool m_asReadParsed = false;
};

// Calls `visit` with each line with its value now; only a line whose value changed since the
// records were taken is copied.
std::expected<void, Error> forEachLine(const FileLines &lines,
                                       const std::function<std::expected<void, Error>(const FileLineValueHolder &)> &visit)
{
    const auto &changed = lines.changedValues();
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::expected<void, Error> done;
        if (next < changed.size() && changed[next].first == i) {
            FileLineValueHolder line = lines.record(i);
            line.value = lines.value(i);
            while (next < changed.size() && changed[next].first == i)
                ++next;
            done = visit(line);
        } else {
            done = visit(lines.record(i));
        }
        if (!done)
            return done;
    }
    return {};
}

// A blank file: the whole document from the lines, in the order they were read.
Result<JSONWriteResult> writeWholeDocument(QByteArrayView current, const FileLines &lines,
                                           const JSONFileExtra &structure)
{
    const QByteArray empty = QByteArrayLiteral("{}");
    const Value root = *jsontext::parse(empty);
    Planner planner(empty, root, nullptr, structure);
    QList<FileLineValueHolder> ordered = lines.toList();
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
        return a.originalIndex.value_or(INT_MAX) < b.originalIndex.value_or(INT_MAX);
    });
    for (const auto &line : ordered) {
        if (auto applied = planner.apply(line); !applied)
            return std::unexpected(applied.error());
    }
    auto planned = planner.finish();
    if (!planned)
        return planned;
    if (planned->bytes == empty)
        return JSONWriteResult{current.toByteArray(), {}, {}, {}, {}};
    // Laid out afresh: the one-line "{}" gave no layout to copy.
    jsondoc::Layout layout;
    layout.indentUnit = structure.indentUnit;
    layout.lineBreak = structure.lineBreak;
    layout.escapes = {structure.escapesSlash, structure.escapesNonAscii};
    QByteArray out;
    jsondoc::render(out, *jsontext::parse(planned->bytes), QByteArray(), layout);
    out.append(structure.lineBreak);
    return JSONWriteResult{std::move(out), std::move(planned->shown), {}, {}, {}};
}

} // namespace

Result<JSONWriteResult> writeJSONLines(QByteArrayView current, const JSONReadSnapshot *read,
                                       const QList<FileLineValueHolder> &lines, const JSONFileExtra &structure,
                                       bool lookOutside)
{
    return writeJSONFileLines(current, read, FileLines(lines), structure, lookOutside);
}

Result<JSONWriteResult> writeJSONFileLines(QByteArrayView current, const JSONReadSnapshot *read, const FileLines &lines,
                                           const JSONFileExtra &structure, bool lookOutside)
{
    if (read && !read->readable)
        return failure(WriteCase::unreadable, {}, QStringLiteral("the file could not be read when its rows were"));
    if (read && !read->repeatedKeys.isEmpty())
        return failure(WriteCase::repeatedKey, read->repeatedKeys.first());
    if (isBlankJSON(current))
        return writeWholeDocument(current, lines, structure);
    // Only the few members a save touches are read: their texts stay in the bytes till then.
    const auto root = jsontext::parse(current, {.decodeStrings = false});
    if (!root)
        return failure(WriteCase::unreadable, {}, root.error().message);
    if (!root->isObject())
        return failure(WriteCase::unreadable, {}, QStringLiteral("the top level is not an object"));
    // A member named twice since the read: removing or editing "the" member would touch one.
    if (const auto repeated = jsondoc::firstRepeatedKey(*root))
        return failure(WriteCase::repeatedKey, *repeated);
    Planner planner(current, *root, read, structure);
    planner.lookOutside = lookOutside;
    planner.markDeletions(lines);
    if (auto applied = forEachLine(lines, [&](const FileLineValueHolder &line) { return planner.apply(line); }); !applied)
        return std::unexpected(applied.error());
    auto planned = planner.finish();
    // A file blank when read whose members all went again is blank again, as it was read.
    if (planned && read && read->bytesAsRead && isBlankJSON(*read->bytesAsRead) && planned->bytes != current) {
        const auto written = jsontext::parse(planned->bytes);
        if (written && written->isObject() && written->members.empty())
            planned->bytes = *read->bytesAsRead;
    }
    return planned;
}

} // namespace varnolt
