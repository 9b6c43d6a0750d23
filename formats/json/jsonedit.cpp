#include "formats/json/jsonedit.h"

#include "core/extraskeys.h"
#include "formats/json/jsondocument.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonflatten.h"
#include "platform/runtime/memory.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace varnolt {

namespace {

using jsontext::Value;
using Kind = Value::Kind;
using WriteCase = JSONFileWriteError::Case;

std::unexpected<Error> failure(WriteCase kind, const QString &key, const QString &detail = {})
{
    return std::unexpected(makeError<JSONFileWriteError>(kind, key, detail));
}

// Whether `key` is the steps of `path` joined with ".".
bool namesKey(const JSONPath &path, QStringView key)
{
    qsizetype at = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (i > 0) {
            if (at >= key.size() || key[at] != u'.')
                return false;
            ++at;
        }
        const QString &step = path[i];
        if (key.size() - at < step.size() || key.sliced(at, step.size()) != step)
            return false;
        at += step.size();
    }
    return at == key.size();
}

// The line's JSONPath when it still names the line's key; a renamed row keeps the path of its
// old member, which must not receive the new key's value.
JSONPath validPath(const FileLineValueHolder &line)
{
    const auto found = line.extras.constFind(ExtrasKey::JSONPath);
    if (found == line.extras.cend())
        return {};
    JSONPath path = found->toStringList();
    if (!path.isEmpty() && namesKey(path, line.key))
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

// A member given back where it was read: its index in its container as read, its value's text,
// and the member of the file now it goes before or after (none: the container holds no member
// it was read with). Removals take a member with the comma and space read after it (the last
// one with those before it), so a member goes back before the next one still there, else after
// the one before it, followed by what was read after that one.
struct PutBack {
    enum class Anchor { after, before, loose };
    const Value *wasIn = nullptr;
    size_t index = 0;
    QByteArray literal;
    JSONPath path;
    Anchor anchor = Anchor::loose;
    size_t at = 0;
    /// For `after`: the member's index as read, when it was read there.
    std::optional<size_t> atAsRead;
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

    // Members shown whose rows the user deleted (see deletedPaths).
    void markDeletions(const QList<JSONPath> &paths)
    {
        for (const JSONPath &path : paths) {
            if (lookOutside && keepsOutsideChange(path))
                continue;
            // A member our writes added goes with the objects made for it, as when emptied.
            if (m_read && m_read->bytesAsRead && !nodeAsRead(path)) {
                removeAdded(inFile(path), path);
                m_shown.remove(path);
            } else if (remove(inFile(path))) {
                m_shown.remove(path);
            }
        }
    }

    // A member whose row the user deleted and that someone else changed since it was shown: a
    // conflict, like a value typed over such a change; the file's value stays.
    bool keepsOutsideChange(const JSONPath &path)
    {
        const QString *shown = m_read ? m_read->shown.find(path) : nullptr;
        const Value *node = shown ? at(inFile(path)) : nullptr;
        if (!node || node->kind == Kind::object)
            return false;
        QString held = jsondoc::leafText(*node, m_bytes);
        if (held == *shown)
            return false;
        m_conflicts.append({path.join(u'.'), held});
        m_shown.insert(path, std::move(held));
        return true;
    }

    /// Set when the plan looked into a container the parse did not keep: it is to be made
    /// again over the whole tree.
    bool needsWholeTree() const { return m_needsWhole; }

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
            m_arrayChanges[filePath.mid(0, filePath.size() - 1)].removed.insert(index);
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
                        // The rows show the file's value from now on, as after a conflict.
                        if (QString now = jsondoc::leafText(*node, m_bytes); now != line.value) {
                            m_shown.insert(path, now);
                            m_outside.insert(line.key, std::move(now));
                        }
                    } else if (!node && !shown->isEmpty()) {
                        // Gone: shown empty from now on, so that its coming back is a change too.
                        m_shown.insert(path, QString());
                        m_outside.insert(line.key, QString());
                    }
                }
                return {};
            }
            // Edited here and gone there since it was shown: the file stays without it.
            if (shown && lookOutside && !shown->isEmpty() && !line.value.isEmpty() && !at(inFile(path))) {
                m_conflicts.append({line.key, QString()});
                m_shown.insert(path, QString());
                return {};
            }
        }
        // Typed where the file had no member when read, and another program has added one
        // since: a conflict, and the file's member stays as it is.
        if (!path.isEmpty() && m_read && lookOutside && !line.value.isEmpty() && !m_read->shown.contains(path)
            && !movedTo().contains(inFile(path))) {
            if (const Value *node = at(inFile(path)); node && node->kind != Kind::object) {
                if (QString held = jsondoc::leafText(*node, m_bytes); held != line.value) {
                    m_conflicts.append({line.key, held});
                    m_shown.insert(path, std::move(held));
                    return {};
                }
            }
        }
        // A row whose member our writes removed, given back (an undo): it goes back to its place.
        if (!path.isEmpty() && m_read && !m_read->shown.contains(path)) {
            if (auto placed = putBack(line, path))
                return std::move(*placed);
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
        placePutBacks();
        std::set<const Value *> containers;
        for (const auto &entry : m_pending)
            containers.insert(entry.first);
        for (const auto &entry : m_deletedIn)
            containers.insert(entry.first);
        for (const auto &entry : m_putBacks)
            containers.insert(entry.first);
        for (const Value *container : containers) {
            // A container removed whole takes its members along.
            if (!m_deleted.contains(container))
                emitContainer(*container);
        }

        // Stable: members given back before members added at one place, each in its order.
        std::stable_sort(m_splices.begin(), m_splices.end(), [](const Splice &a, const Splice &b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
        });
        QByteArray out = bufferToFill(m_bytes.size() + 256);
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
                               std::move(m_outside), {}};
    }

    bool lookOutside = false;
    /// The trees were parsed along these paths only: the file's (row paths where the file holds
    /// their members) and the file's as read (row paths).
    const jsontext::KeptPaths *keptNow = nullptr;
    const jsontext::KeptPaths *keptAsRead = nullptr;

private:
    JSONPath inFile(const JSONPath &rowPath) const { return m_moved.value(rowPath, rowPath); }
    // The places in the file that rows read elsewhere now show (array elements our writes moved).
    const QSet<JSONPath> &movedTo()
    {
        if (!m_movedTo) {
            m_movedTo.emplace();
            for (const JSONPath &place : std::as_const(m_moved))
                m_movedTo->insert(place);
        }
        return *m_movedTo;
    }

    // Whether the members or items of `container` are there to look at; a container the parse
    // kept as its range only asks for the whole tree.
    bool expanded(const Value &container) const
    {
        if (container.collapsed)
            m_needsWhole = true;
        return !container.collapsed;
    }

    // Elements after a removed one move up, and those after one given back move down: where
    // each row's member is once this write is done.
    QHash<JSONPath, JSONPath> movedAfterWrite() const
    {
        QHash<JSONPath, JSONPath> moved;
        // Nothing removed from an array or given back: the rows moved before stay where they are.
        if (m_arrayChanges.empty() && m_putBackAt.isEmpty()) {
            for (auto it = m_moved.cbegin(); it != m_moved.cend(); ++it) {
                if (*it != it.key() && m_shown.contains(it.key()))
                    moved.insert(it.key(), *it);
            }
            return moved;
        }
        m_shown.forEach([&](const JSONPath &rowPath, const QString &) {
            const auto given = m_putBackAt.constFind(rowPath);
            const JSONPath before = given != m_putBackAt.cend() ? given->before : inFile(rowPath);
            JSONPath after = before;
            for (auto array = m_arrayChanges.cbegin(); array != m_arrayChanges.cend(); ++array) {
                const JSONPath &prefix = array->first;
                if (before.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), before.begin()))
                    continue;
                const qsizetype index = jsondoc::arrayIndex(before[prefix.size()]);
                if (index < 0)
                    continue;
                const ArrayChanges &changes = array->second;
                const auto removedBefore = std::distance(changes.removed.begin(), changes.removed.lower_bound(size_t(index)));
                // An element given back at `index` goes before the one that is there now.
                const bool givenHere = given != m_putBackAt.cend() && given->inArray && prefix.size() + 1 == before.size();
                qsizetype inserted = givenHere ? qsizetype(given->rank) : 0;
                for (auto at = changes.inserted.cbegin(); at != changes.inserted.cend(); ++at) {
                    if (at->first < size_t(index) || (!givenHere && at->first == size_t(index)))
                        inserted += qsizetype(at->second);
                }
                after[prefix.size()] = QString::number(index - removedBefore + inserted);
            }
            if (after != rowPath)
                moved.insert(rowPath, after);
        });
        return moved;
    }

    const Value *child(const Value &container, const QString &step) const
    {
        if (!expanded(container))
            return nullptr;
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
        if (keptNow) {
            // Every member is a candidate: only the whole tree has them.
            m_needsWhole = true;
            return m_index;
        }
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
            if (auto parsed = jsontext::parse(*m_read->bytesAsRead, {.decodeStrings = false, .keptPaths = keptAsRead}))
                m_asRead = std::move(*parsed);
        }
        return m_asRead ? &*m_asRead : nullptr;
    }

    // The member at a row's path as the file held it when read, or null.
    const Value *nodeAsRead(const JSONPath &readPath)
    {
        const Value *was = rootAsRead();
        for (const QString &step : readPath) {
            if (!was || !expanded(*was))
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
        // A null given text became a string: "null" typed back makes it null again.
        const bool sameKind = was && (was->kind == node.kind || (was->kind == Kind::null && node.kind == Kind::string));
        if (!sameKind || jsondoc::leafText(*was, *m_read->bytesAsRead) != text)
            return std::nullopt;
        return QByteArrayView(*m_read->bytesAsRead).sliced(was->begin, was->end - was->begin);
    }

    static size_t childCount(const Value &container)
    {
        return container.kind == Kind::object ? container.members.size() : container.items.size();
    }

    static const Value &childAt(const Value &container, size_t i)
    {
        return container.kind == Kind::object ? container.members[i].value : container.items[i];
    }

    // The index of a step of a path in a container as read.
    std::optional<size_t> indexAsRead(const Value &container, const QString &step) const
    {
        if (!expanded(container))
            return std::nullopt;
        if (container.kind == Kind::object) {
            const std::string name = step.toStdString();
            for (size_t i = container.members.size(); i-- > 0;) {
                if (container.members[i].name == name)
                    return i;
            }
        } else if (container.kind == Kind::array) {
            const qsizetype index = jsondoc::arrayIndex(step);
            if (index >= 0 && size_t(index) < container.items.size())
                return size_t(index);
        }
        return std::nullopt;
    }

    // Where the child `i` of `was` (a container as read, at `wasPath`) is in `now`, its container
    // in the file, when it is there and stays. A member is known by its name; an element by
    // its place among the elements that are still there: our writes remove elements with rows
    // only, and add none before those read.
    std::optional<size_t> nowIndex(const Value &was, const JSONPath &wasPath, size_t i, const Value &now)
    {
        if (now.kind != was.kind || !expanded(now) || !expanded(was))
            return std::nullopt;
        size_t index = 0;
        if (was.kind == Kind::object) {
            auto [names, made] = m_memberIndex.try_emplace(&now);
            if (made) {
                for (size_t m = 0; m < now.members.size(); ++m)
                    names->second.insert(QByteArray::fromStdString(now.members[m].name), m);
            }
            const auto found = names->second.constFind(QByteArray::fromStdString(was.members[i].name));
            if (found == names->second.cend())
                return std::nullopt;
            index = *found;
        } else {
            auto [places, made] = m_itemIndex.try_emplace(&was);
            if (made) {
                qsizetype there = 0;
                JSONPath itemPath = wasPath;
                itemPath.append(QString());
                for (size_t k = 0; k < was.items.size(); ++k) {
                    itemPath.last() = QString::number(k);
                    const bool stays = was.items[k].kind == Kind::object || m_read->shown.contains(itemPath);
                    places->second.push_back(stays ? there++ : -1);
                }
            }
            if (places->second[i] < 0)
                return std::nullopt;
            index = size_t(places->second[i]);
        }
        if (index >= childCount(now) || m_deleted.contains(&childAt(now, index)))
            return std::nullopt;
        return index;
    }

    // A row whose member the file held when read and our writes removed since gets it back at
    // its place (after the member read before it that is still there, else before the one read
    // after it), with its bytes as read while its value is the one read. None when the place is
    // not found: the member is then written as a new one is.
    std::optional<std::expected<void, Error>> putBack(const FileLineValueHolder &line, const JSONPath &path)
    {
        const Value *was = rootAsRead();
        if (!was)
            return std::nullopt;
        const Value *now = &m_root;
        JSONPath nowPath;
        for (qsizetype k = 0; k + 1 < path.size(); ++k) {
            const auto i = indexAsRead(*was, path[k]);
            const auto there = i ? nowIndex(*was, path.mid(0, k), *i, *now) : std::nullopt;
            if (!there)
                return std::nullopt;
            nowPath.append(now->kind == Kind::object ? path[k] : QString::number(*there));
            was = &childAt(*was, *i);
            now = &childAt(*now, *there);
        }
        const auto index = indexAsRead(*was, path.last());
        if (!index || now->kind != was->kind)
            return std::nullopt;
        const Value &leaf = childAt(*was, *index);
        if (leaf.kind == Kind::object || (leaf.kind == Kind::array && was->kind != Kind::array))
            return std::nullopt;
        // A member of that name there now (added since) is edited instead.
        if (was->kind == Kind::object && child(*now, path.last()))
            return std::nullopt;
        const QByteArray &asRead = *m_read->bytesAsRead;
        PutBack back;
        if (jsondoc::leafText(leaf, asRead) == line.value) {
            back.literal = asRead.sliced(leaf.begin, leaf.end - leaf.begin);
        } else {
            // An emptied text comes back empty, as the member held it before the row went.
            auto written = newLiteral(line, leaf.kind, now, jsondoc::lineIndent(asRead, leaf.begin));
            if (!written)
                return std::unexpected(written.error());
            back.literal = std::move(*written);
        }
        back.wasIn = was;
        back.index = *index;
        back.path = path;
        const JSONPath wasPath = path.mid(0, path.size() - 1);
        for (size_t j = *index + 1; j < childCount(*was) && back.anchor == PutBack::Anchor::loose; ++j) {
            if (const auto there = nowIndex(*was, wasPath, j, *now)) {
                back.anchor = PutBack::Anchor::before;
                back.at = *there;
            }
        }
        for (size_t j = *index; j-- > 0 && back.anchor == PutBack::Anchor::loose;) {
            if (const auto there = nowIndex(*was, wasPath, j, *now)) {
                back.anchor = PutBack::Anchor::after;
                back.at = *there;
                back.atAsRead = j;
            }
        }
        m_putBacks[now].push_back(std::move(back));
        m_putBackAt.insert(path, {nowPath << path.last(), now->kind == Kind::array, 0});
        m_shown.insert(path, line.value);
        return std::expected<void, Error>();
    }

    // The last member of a container of the file that stays, or none.
    std::optional<size_t> lastKept(const Value &container) const
    {
        if (!expanded(container))
            return std::nullopt;
        for (size_t i = childCount(container); i-- > 0;) {
            if (!m_deleted.contains(&childAt(container, i)))
                return i;
        }
        return std::nullopt;
    }

    // Members given back with no member read beside them go after the last that stays; each
    // array element given back moves the elements after its place.
    void placePutBacks()
    {
        for (auto &[container, backs] : m_putBacks) {
            const auto last = lastKept(*container);
            for (PutBack &back : backs) {
                if (back.anchor == PutBack::Anchor::loose && last) {
                    back.anchor = PutBack::Anchor::after;
                    back.at = *last;
                }
            }
            const auto place = [](const PutBack &back) {
                return back.anchor == PutBack::Anchor::after ? back.at + 1
                    : back.anchor == PutBack::Anchor::before ? back.at
                                                             : 0;
            };
            std::stable_sort(backs.begin(), backs.end(), [&](const PutBack &a, const PutBack &b) {
                const auto ka = std::tuple(place(a), a.anchor == PutBack::Anchor::before, a.index);
                const auto kb = std::tuple(place(b), b.anchor == PutBack::Anchor::before, b.index);
                return ka < kb;
            });
            if (container->kind != Kind::array)
                continue;
            for (const PutBack &back : backs) {
                PutBackPlace &at = m_putBackAt[back.path];
                ArrayChanges &changes = m_arrayChanges[at.before.mid(0, at.before.size() - 1)];
                at.before.last() = QString::number(place(back));
                at.rank = changes.inserted[place(back)]++;
            }
        }
    }

    // Removes a member the file did not hold when read, with the containers it leaves empty that
    // the file did not hold either. A container where the file held a text (or another kind of
    // container) was made by our writes too.
    void removeAdded(JSONPath filePath, JSONPath readPath)
    {
        while (!filePath.isEmpty()) {
            const Value *parent = remove(filePath);
            if (!parent)
                return;
            filePath.removeLast();
            readPath.removeLast();
            const size_t count = parent->kind == Kind::object ? parent->members.size() : parent->items.size();
            if (filePath.isEmpty() || m_deletedIn[parent].size() != count || m_pending.contains(parent))
                return;
            if (const Value *was = nodeAsRead(readPath); was && was->kind == parent->kind)
                return;
        }
    }

    // Text typed for a member of `kind` as that kind's literal; an array is one only inside an array.
    std::expected<QByteArray, Error> newLiteral(const FileLineValueHolder &line, Kind kind, const Value *parent,
                                                const QByteArray &indent) const
    {
        const QString &text = line.value;
        QByteArray literal;
        switch (kind) {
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
            if (!parent || parent->kind != Kind::array)
                return failure(WriteCase::pathBlocked, line.key);
            auto parsed = jsontext::parse(text.toUtf8());
            if (!parsed)
                return failure(WriteCase::notJSON, line.key, parsed.error().message);
            if (!text.contains(u'\n'))
                literal = text.trimmed().toUtf8();
            else
                jsondoc::render(literal, *parsed, indent, m_layout);
            break;
        }
        case Kind::object:
            return failure(WriteCase::pathBlocked, line.key);
        }
        return literal;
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
            auto written = newLiteral(line, node.kind, at(filePath.mid(0, filePath.size() - 1)),
                                      jsondoc::lineIndent(m_bytes, node.begin));
            if (!written)
                return std::unexpected(written.error());
            literal = std::move(*written);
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
        if (existing && expanded(*existing) && std::any_of(existing->members.begin(), existing->members.end(), dotted))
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

    QByteArray asRead(qsizetype from, qsizetype to) const
    {
        return m_read->bytesAsRead->sliced(from, to - from);
    }

    // The path of a container of the file now, found from the root; none when it is not there.
    std::optional<JSONPath> pathTo(const Value &target) const
    {
        std::vector<std::pair<const Value *, JSONPath>> stack{{&m_root, {}}};
        while (!stack.empty()) {
            auto [node, path] = std::move(stack.back());
            stack.pop_back();
            if (node == &target)
                return path;
            if (node->collapsed || (node->kind != Kind::object && node->kind != Kind::array))
                continue;
            for (size_t i = 0; i < childCount(*node); ++i) {
                JSONPath next = path;
                next.append(node->kind == Kind::object ? jsontext::toQString(node->members[i].name) : QString::number(i));
                stack.emplace_back(&childAt(*node, i), std::move(next));
            }
        }
        return std::nullopt;
    }

    // The container as read at the place of `container`, of the same kind; else null.
    const Value *containerAsRead(const Value &container)
    {
        if (!m_read || !m_read->bytesAsRead)
            return nullptr;
        const auto path = pathTo(container);
        const Value *was = path ? nodeAsRead(*path) : nullptr;
        return was && was->kind == container.kind && expanded(*was) ? was : nullptr;
    }

    // The container as read when the file held it there empty, of the same kind; else null.
    const Value *emptyAsRead(const Value &container)
    {
        const Value *was = containerAsRead(container);
        return was && childCount(*was) == 0 ? was : nullptr;
    }

    // A member given back as read: its name and separator as read, and its value's text.
    QByteArray memberText(const PutBack &back) const
    {
        const Value &was = *back.wasIn;
        if (was.kind != Kind::object)
            return back.literal;
        const jsontext::Member &member = was.members[back.index];
        return asRead(member.nameBegin, member.value.begin) + back.literal;
    }

    // The comma and space read before a member given back (else after it, else `,` and `gap`),
    // and those read after it (else before it).
    QByteArray separatorBefore(const PutBack &back, const QByteArray &gap) const
    {
        const Value &was = *back.wasIn;
        if (back.index > 0)
            return asRead(end(was, back.index - 1), start(was, back.index));
        if (childCount(was) > 1)
            return asRead(end(was, 0), start(was, 1));
        return ',' + gap;
    }
    QByteArray separatorAfter(const PutBack &back, const QByteArray &gap) const
    {
        const Value &was = *back.wasIn;
        if (back.index + 1 < childCount(was))
            return asRead(end(was, back.index), start(was, back.index + 1));
        return separatorBefore(back, gap);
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
        if (!expanded(container))
            return;
        static const Value none;
        const auto pending = m_pending.find(&container);
        const Value &added = pending != m_pending.end() ? pending->second : none;
        const size_t addedCount = added.kind == Kind::object ? added.members.size() : added.items.size();
        const std::set<size_t> deleted = m_deletedIn.contains(&container) ? m_deletedIn.at(&container)
                                                                          : std::set<size_t>();
        const size_t n = container.kind == Kind::object ? container.members.size() : container.items.size();
        static const std::vector<PutBack> nothingGiven;
        const auto backs = m_putBacks.find(&container);
        const std::vector<PutBack> &given = backs != m_putBacks.end() ? backs->second : nothingGiven;
        if (addedCount == 0 && deleted.empty() && given.empty())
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

        // Members given back: their bytes as read, with the separators read beside them. Those
        // in a container that keeps none of its members take the space it was read with.
        QByteArray looseHead;
        QByteArray looseTail;
        for (size_t g = 0; g < given.size();) {
            const PutBack &head = given[g];
            const Value &was = *head.wasIn;
            QByteArray text;
            size_t e = g;
            for (; e < given.size() && given[e].anchor == head.anchor && given[e].at == head.at; ++e) {
                const PutBack &back = given[e];
                if (head.anchor == PutBack::Anchor::before)
                    text += memberText(back) + separatorAfter(back, gap);
                else if (e > g)
                    text += separatorAfter(given[e - 1], gap) + memberText(back);
                else if (head.atAsRead)
                    text += asRead(end(was, *head.atAsRead), start(was, *head.atAsRead + 1)) + memberText(back);
                else if (head.anchor == PutBack::Anchor::after)
                    text += separatorBefore(back, gap) + memberText(back);
                else
                    text += memberText(back);
            }
            switch (head.anchor) {
            case PutBack::Anchor::after:
                m_splices.append({end(container, head.at), end(container, head.at), text});
                break;
            case PutBack::Anchor::before:
                m_splices.append({start(container, head.at), start(container, head.at), text});
                break;
            case PutBack::Anchor::loose:
                looseHead = asRead(was.begin + 1, start(was, 0)) + text;
                looseTail = asRead(end(was, childCount(was) - 1), was.end - 1);
                break;
            }
            g = e;
        }
        if (!looseHead.isEmpty()) {
            // Nothing of the container stays: its inside is what was read, less what is still away.
            m_splices.append({container.begin + 1, container.end - 1,
                              looseHead + (addedCount > 0 ? addedText(true) : QByteArray()) + looseTail});
            return;
        }

        if (n == 0) {
            QByteArray opening = gap;
            QByteArray closing = gap.contains('\n') ? m_layout.lineBreak + jsondoc::lineIndent(m_bytes, container.begin)
                                                    : QByteArray();
            // Emptied by our writes and filled again: the layout it was read with.
            if (const Value *was = containerAsRead(container); was && childCount(*was) > 0) {
                const size_t last = childCount(*was) - 1;
                opening = asRead(was->begin + 1, start(*was, 0));
                closing = asRead(end(*was, last), was->end - 1);
                if (last > 0) {
                    const QByteArray between = asRead(end(*was, 0), start(*was, 1));
                    gap = between.sliced(between.indexOf(',') + 1);
                } else {
                    gap = opening;
                }
                if (was->kind == Kind::object) {
                    const qsizetype nameEnd = jsondoc::stringEnd(*m_read->bytesAsRead, was->members[0].nameBegin);
                    separator = asRead(nameEnd, was->members[0].value.begin);
                }
            }
            m_splices.append({container.begin + 1, container.end - 1, opening + addedText(false) + closing});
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
            if (addedCount == 0) {
                // Empty again where the file held it empty: its inside as read (a line break).
                const Value *was = emptyAsRead(container);
                m_splices.append({container.begin + 1, container.end - 1,
                                  was ? asRead(was->begin + 1, was->end - 1) : QByteArray()});
            } else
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
    struct ArrayChanges {
        std::set<size_t> removed;
        /// Elements given back, by the index of the element now there that they go before.
        std::map<size_t, size_t> inserted;
    };
    std::map<JSONPath, ArrayChanges> m_arrayChanges;
    std::map<const Value *, std::vector<PutBack>> m_putBacks;
    struct PutBackPlace {
        /// The member's path in the file before this write (its array index: where it goes).
        JSONPath before;
        bool inArray = false;
        /// Among the elements given back at that index.
        size_t rank = 0;
    };
    QHash<JSONPath, PutBackPlace> m_putBackAt;
    std::map<const Value *, QHash<QByteArray, size_t>> m_memberIndex;
    std::map<const Value *, std::vector<qsizetype>> m_itemIndex;
    std::set<const Value *> m_deleted;
    std::map<const Value *, std::set<size_t>> m_deletedIn;
    std::map<const Value *, Value> m_pending;
    QList<Splice> m_splices;
    QList<std::pair<QString, QString>> m_conflicts;
    QHash<QString, QString> m_outside;
    std::optional<QSet<JSONPath>> m_movedTo;
    QHash<QString, JSONPath> m_index;
    bool m_indexBuilt = false;
    mutable bool m_needsWhole = false;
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

// Shown paths that no line's key names any more: the user deleted their rows. A key shared by
// a flat and a nested member is one row, which keeps both.
QList<JSONPath> deletedPaths(const JSONReadSnapshot &read, const FileLines &lines)
{
    QSet<QString> keys;
    keys.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        keys.insert(lines.record(i).key);
    QList<JSONPath> deleted;
    read.shown.forEach([&](const JSONPath &path, const QString &) {
        if (!keys.contains(path.join(u'.')))
            deleted.append(path);
    });
    return deleted;
}

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// The lines that can change the file, and the members whose rows went.
struct Selection {
    /// Positions, in order.
    QList<qsizetype> positions;
    QList<JSONPath> deleted;
};

// Which lines a write has to apply, told from the values shown without the file's tree: a line
// still showing what its member was shown with leaves the file as it is. None when that is not
// known: lines without their member's path (rows the user added or renamed) are looked for
// among all members.
std::optional<Selection> selectLines(const JSONReadSnapshot &read, const FileLines &lines, QByteArrayView current)
{
    Selection selection;
    const auto &settled = read.settled;
    if (settled && lines.sharesRecordsWith(settled->lines) && sameBytes(current, settled->bytes)) {
        // The rows of the last write, over the bytes it left: only values changed since matter,
        // and no row went.
        QList<qsizetype> changed;
        for (const auto &change : lines.changedValues())
            changed.append(change.first);
        for (const auto &change : settled->lines.changedValues())
            changed.append(change.first);
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        for (const qsizetype at : changed) {
            if (lines.value(at) != settled->lines.value(at))
                selection.positions.append(at);
        }
    } else {
        // Every shown member whose path some line names still has its row; else the rows that
        // went are looked for.
        qsizetype named = 0;
        const auto &changed = lines.changedValues();
        qsizetype next = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const FileLineValueHolder &record = lines.record(i);
            const QString *value = &record.value;
            if (next < changed.size() && changed[next].first == i) {
                value = &lines.value(i);
                while (next < changed.size() && changed[next].first == i)
                    ++next;
            }
            const JSONPath path = validPath(record);
            const QString *shown = path.isEmpty() ? nullptr : read.shown.find(path);
            if (shown)
                ++named;
            if (!shown || *shown != *value)
                selection.positions.append(i);
        }
        if (named != read.shown.size())
            selection.deleted = deletedPaths(read, lines);
    }
    for (const qsizetype at : std::as_const(selection.positions)) {
        if (validPath(lines.record(at)).isEmpty())
            return std::nullopt;
    }
    return selection;
}

// The plan over a tree kept only along the paths of the selected lines and deleted rows; none
// when it needs the whole tree.
std::optional<Result<JSONWriteResult>> planAlongPaths(QByteArrayView current, const JSONReadSnapshot &read,
                                                      const FileLines &lines, const JSONFileExtra &structure,
                                                      const Selection &selection)
{
    jsontext::KeptPaths now;
    jsontext::KeptPaths asRead;
    const auto inFile = [&](const JSONPath &path) { return read.moved.value(path, path); };
    for (const qsizetype at : selection.positions) {
        const JSONPath path = validPath(lines.record(at));
        asRead.add(path);
        now.add(inFile(path));
    }
    for (const JSONPath &path : selection.deleted) {
        asRead.add(path);
        now.add(inFile(path));
    }
    // Repeated names are looked for in every object all the same; the whole tree names them.
    bool repeated = false;
    const auto root = jsontext::parse(current, {.decodeStrings = false, .keptPaths = &now, .repeatedName = &repeated});
    if (!root || !root->isObject() || repeated)
        return std::nullopt;
    Planner planner(current, *root, &read, structure);
    planner.keptNow = &now;
    planner.keptAsRead = &asRead;
    planner.markDeletions(selection.deleted);
    for (const qsizetype at : selection.positions) {
        if (planner.needsWholeTree())
            return std::nullopt;
        FileLineValueHolder line = lines.record(at);
        line.value = lines.value(at);
        if (auto applied = planner.apply(line); !applied)
            return planner.needsWholeTree() ? std::nullopt : std::optional(Result<JSONWriteResult>(std::unexpected(applied.error())));
    }
    auto planned = planner.finish();
    if (planner.needsWholeTree())
        return std::nullopt;
    return planned;
}

// Every line applied over the whole tree: when lines cannot be selected, and when the file
// changed outside (every line is compared with it).
Result<JSONWriteResult> planOverWholeTree(QByteArrayView current, const JSONReadSnapshot *read, const FileLines &lines,
                                          const JSONFileExtra &structure, bool lookOutside)
{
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
    if (read)
        planner.markDeletions(deletedPaths(*read, lines));
    if (auto applied = forEachLine(lines, [&](const FileLineValueHolder &line) { return planner.apply(line); }); !applied)
        return std::unexpected(applied.error());
    return planner.finish();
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
        return JSONWriteResult{current.toByteArray(), {}, {}, {}, {}, {}};
    // Laid out afresh: the one-line "{}" gave no layout to copy.
    jsondoc::Layout layout;
    layout.indentUnit = structure.indentUnit;
    layout.lineBreak = structure.lineBreak;
    layout.escapes = {structure.escapesSlash, structure.escapesNonAscii};
    QByteArray out;
    jsondoc::render(out, *jsontext::parse(planned->bytes), QByteArray(), layout);
    out.append(structure.lineBreak);
    return JSONWriteResult{std::move(out), std::move(planned->shown), {}, {}, {}, {}};
}

// Members of the written file no row shows: added (or given back) by another program since the
// rows were read. Reported, so that the rows are read again; they stay out of `shown`, as a
// member no row shows is not the next write's to remove.
void noteMembersNoRowShows(JSONWriteResult &planned)
{
    const auto written = readJSONLines(planned.bytes);
    if (!written)
        return;
    QSet<JSONPath> shownInFile;
    planned.shown.forEach([&](const JSONPath &path, const QString &) { shownInFile.insert(planned.moved.value(path, path)); });
    written->snapshot.shown.forEach([&](const JSONPath &path, const QString &value) {
        if (!shownInFile.contains(path))
            planned.outside.insert(path.join(u'.'), value);
    });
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
    std::optional<Result<JSONWriteResult>> along;
    if (read && !lookOutside) {
        if (const auto selection = selectLines(*read, lines, current))
            along = planAlongPaths(current, *read, lines, structure, *selection);
    }
    Result<JSONWriteResult> planned = along ? std::move(*along) : planOverWholeTree(current, read, lines, structure, lookOutside);
    // A file blank when read whose members all went again is blank again, as it was read.
    if (planned && read && read->bytesAsRead && isBlankJSON(*read->bytesAsRead) && planned->bytes != current) {
        const auto written = jsontext::parse(planned->bytes);
        if (written && written->isObject() && written->members.empty())
            planned->bytes = *read->bytesAsRead;
    }
    if (planned && read && lookOutside)
        noteMembersNoRowShows(*planned);
    // Every line is in the file as shown: the next write of these rows over these bytes needs
    // to look at the values changed since only. Not so where the file's own values are shown
    // from now on: the rows take them after this write, and a line set back to what it held here
    // is then an edit.
    if (planned && read && planned->conflicts.isEmpty() && planned->outside.isEmpty())
        planned->settled = JSONSettledWrite{lines, planned->bytes};
    return planned;
}

} // namespace varnolt
