#include "platform/xcodeproj/xcodeproj.h"

#include "platform/fs/files.h"
#include "platform/xcodeproj/plistparser.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ranges>
#include <vector>
#include <functional>

using namespace Qt::StringLiterals;

namespace varnolt::xcodeproj {

namespace detail {

struct ObjectData {
    QString id;
    QString isa;
    QString annotation; ///< the comment after the id in the table, without "/* */"
    PlistDictionary fields;
    // Where the object stands in the original text (objects read from it only).
    qsizetype keyStart = -1;
    qsizetype end = -1;
    qsizetype lineStart = -1; ///< start of the id's line when only white space precedes it, else keyStart
    qsizetype lineEnd = -1;   ///< after the line break when only white space follows ";", else end
    /// The group whose children hold this object (the first in file order), or none.
    ObjectData *parent = nullptr;
    int walk = 0; ///< scratch of rebuildParents()
    bool dirty = false;
    bool deleted = false;
    bool added = false;
    bool oneLine = false;
    bool shadowed = false; ///< a later entry of a repeated id, which the index does not reach
};

// The objects in file order, in blocks that never move: handles, the index and the parent
// links point into it. (A deque of objects this size holds two per allocation.)
class ObjectStore {
public:
    qsizetype size() const { return m_size; }
    ObjectData &operator[](qsizetype i) { return m_blocks[std::size_t(i >> kShift)][std::size_t(i & kMask)]; }
    const ObjectData &operator[](qsizetype i) const
    {
        return m_blocks[std::size_t(i >> kShift)][std::size_t(i & kMask)];
    }
    ObjectData &append(ObjectData &&object)
    {
        if ((m_size & kMask) == 0) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::size_t(kMask + 1));
        }
        ++m_size;
        return m_blocks.back().emplace_back(std::move(object));
    }

    template <typename Store, typename Object>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ObjectData;
        using difference_type = qsizetype;
        using pointer = Object *;
        using reference = Object &;
        Iterator() = default;
        Iterator(Store *store, qsizetype i) : m_store(store), m_i(i) {}
        Object &operator*() const { return (*m_store)[m_i]; }
        Object *operator->() const { return &(*m_store)[m_i]; }
        Iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_i;
            return before;
        }
        bool operator==(const Iterator &other) const { return m_i == other.m_i; }
        qsizetype index() const { return m_i; }

    private:
        Store *m_store = nullptr;
        qsizetype m_i = 0;
    };
    using iterator = Iterator<ObjectStore, ObjectData>;
    using const_iterator = Iterator<const ObjectStore, const ObjectData>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, m_size}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    static constexpr qsizetype kShift = 9;
    static constexpr qsizetype kMask = (qsizetype(1) << kShift) - 1;
    std::vector<std::vector<ObjectData>> m_blocks;
    qsizetype m_size = 0;
};

// The objects by id. Open addressing over slots of a hash and an object: a lookup reads one
// slot and the object it finds (which the caller reads next anyway); Qt's hash would also read
// a node elsewhere in memory, which a large project pays for with a cache miss per lookup.
class ObjectIndex {
public:
    qsizetype size() const { return m_used; }

    void reserve(qsizetype count)
    {
        std::size_t wanted = 64;
        while (wanted < std::size_t(count) * 2)
            wanted *= 2;
        if (wanted > m_slots.size())
            rehash(wanted);
    }

    ObjectData *find(const QString &id) const
    {
        if (m_used == 0)
            return nullptr;
        const std::size_t hash = hashOf(id);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask; m_slots[i].object; i = (i + 1) & mask) {
            if (m_slots[i].hash == hash && sameId(m_slots[i].object->id, id))
                return m_slots[i].object;
        }
        return nullptr;
    }
    bool contains(const QString &id) const { return find(id) != nullptr; }

    /// Adds `object` under its id unless the id is there; the object the id names afterwards.
    ObjectData *add(ObjectData *object)
    {
        if (std::size_t(m_used + 1) * 2 > m_slots.size())
            rehash(std::max<std::size_t>(64, m_slots.size() * 2));
        const std::size_t hash = hashOf(object->id);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = hash & mask;
        for (; m_slots[i].object; i = (i + 1) & mask) {
            if (m_slots[i].hash == hash && sameId(m_slots[i].object->id, object->id))
                return m_slots[i].object;
        }
        m_slots[i] = Slot{hash, object};
        ++m_used;
        return object;
    }

    /// Makes `id` name `object` (whose id it is), also when it named another.
    void replace(ObjectData *object)
    {
        remove(object->id);
        add(object);
    }

    void remove(const QString &id)
    {
        if (m_used == 0)
            return;
        const std::size_t hash = hashOf(id);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = hash & mask;
        for (;; i = (i + 1) & mask) {
            if (!m_slots[i].object)
                return;
            if (m_slots[i].hash == hash && sameId(m_slots[i].object->id, id))
                break;
        }
        // Shift the slots after it back, so that no search stops early at the hole.
        for (std::size_t j = (i + 1) & mask; m_slots[j].object; j = (j + 1) & mask) {
            const std::size_t home = m_slots[j].hash & mask;
            // Move j into the hole at i unless its home lies cyclically in (i, j].
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = Slot{};
        --m_used;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        ObjectData *object = nullptr;
    };

    // An id asked for through a handle shares its characters with the object's, so it
    // compares by address.
    static bool sameId(const QString &a, const QString &b)
    {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    }

    std::size_t hashOf(const QString &id) const { return qHash(QStringView(id), m_seed); }

    void rehash(std::size_t count)
    {
        std::vector<Slot> old(count);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (!slot.object)
                continue;
            std::size_t i = slot.hash & mask;
            while (m_slots[i].object)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_used = 0;
    std::size_t m_seed = QHashSeed::globalSeed();
};

struct SectionMarker {
    QString isa;
    qsizetype beginLineStart = 0;
    qsizetype endLineStart = 0;
    qsizetype endLineEnd = 0;
};

struct ProjectData {
    QByteArray original;
    QString path;
    QString rootId;
    QString projectName;
    qsizetype objectsClose = -1;
    ObjectStore objects; // deleted objects stay, flagged
    ObjectIndex index;
    QList<SectionMarker> sections;
    bool changed = false;
    bool cutCycle = false; ///< the last rebuildParents() found a cycle
    struct Cycle {
        /// Upwards along the parents from the group whose children close it: each holds the
        /// one before, and the first holds the last.
        QList<ObjectData *> members;
        /// Cut off from the main group: what it holds lies in no group the project reaches.
        bool detached = false;
    };
    /// The cycles the last rebuildParents() broke.
    QList<Cycle> cycles;
    /// Scratch of rebuildParents(): the groups that list the main group.
    QList<ObjectData *> mainListers;
    bool referrersBuilt = false;
    /// See referrersOf(). Keyed by a hash of each text, not the text: a large project's index
    /// then stays small, and a text that shares a hash only adds candidates.
    QHash<size_t, QList<ObjectData *>> referrers;
    /// The later entries of an id the file repeats, in file order (hand-edited files only).
    QHash<QString, QList<ObjectData *>> repeats;

    ObjectData *find(const QString &id) const { return index.find(id); }

    QString sourceRoot() const { return path.isEmpty() ? QString() : fs::parent(path); }

    // Sets every object's parent. Run by every change of a children list, so that reading
    // (also from several threads at once) never writes.
    void rebuildParents()
    {
        for (ObjectData &object : objects) {
            object.parent = nullptr;
            object.walk = 0;
        }
        for (ObjectData &object : objects) {
            if (!object.deleted)
                linkChildren(&object, object.fields.find(u"children"_s));
        }
        cutCycles();
    }

    // The same for a project just read, whose objects have no parents yet: `owners` are the
    // objects that have children, in file order, so that the others are not looked at again.
    void linkParents(const std::vector<std::pair<ObjectData *, qsizetype>> &owners)
    {
        for (const auto &[owner, entry] : owners)
            linkChildren(owner, &owner->fields.entries()[entry].value);
        cutCycles();
    }

    // The first group in file order that lists an object is its parent. The main group has
    // none: a group that lists it is noted, as it may hold itself through the main group.
    void linkChildren(ObjectData *owner, const PlistValue *children)
    {
        if (!children)
            return;
        const ObjectData *main = mainGroup();
        for (const PlistValue &child : children->toArray()) {
            ObjectData *found = child.isString() ? find(child.toString()) : nullptr;
            if (found && found == main)
                mainListers.append(owner);
            else if (found && !found->parent)
                found->parent = owner;
        }
    }

    ObjectData *mainGroup() const
    {
        const ObjectData *root = find(rootId);
        const auto id = root ? root->fields.string(u"mainGroup"_s) : std::nullopt;
        return id ? find(*id) : nullptr;
    }

    // Walks up from `from` (at most one step per object): the group reached that has no parent,
    // or null when the walk meets one of `avoid` or does not end.
    const ObjectData *topOf(const ObjectData *from, const QList<ObjectData *> &avoid = {}) const
    {
        for (qsizetype steps = 0; from; ++steps) {
            if (steps > objects.size() || avoid.contains(const_cast<ObjectData *>(from)))
                return nullptr;
            if (!from->parent)
                return from;
            from = from->parent;
        }
        return nullptr;
    }

    void cutCycles()
    {
        // A hand-edited file may make groups each other's children. Each cycle is told; it is
        // broken where a member is also listed by a group the main group holds (so what the
        // cycle holds stays in the project), else cut where it closes, so that every walk up
        // the parents ends.
        cutCycle = false;
        cycles.clear();
        QHash<const ObjectData *, QList<ObjectData *>> listers; // made at the first cycle
        ObjectData *main = mainGroup();
        int walk = 0;
        for (ObjectData &start : objects) {
            if (start.walk != 0 || !start.parent)
                continue;
            ++walk;
            ObjectData *previous = nullptr;
            for (ObjectData *current = &start; current; current = current->parent) {
                if (current->walk == walk) {
                    QList<ObjectData *> members; // upwards from the one that closes it
                    for (ObjectData *member = current; members.size() <= objects.size();) {
                        members.append(member);
                        if (member == previous)
                            break;
                        member = member->parent;
                    }
                    if (listers.isEmpty())
                        listers = listersOfAll();
                    ObjectData *kept = nullptr;
                    for (ObjectData *member : members) {
                        for (ObjectData *lister : listers.value(member)) {
                            if (main && !members.contains(lister) && topOf(lister, members) == main) {
                                kept = lister;
                                member->parent = lister;
                                break;
                            }
                        }
                        if (kept)
                            break;
                    }
                    if (!kept)
                        previous->parent = nullptr;
                    cycles.append({members, !kept});
                    cutCycle = true;
                    break;
                }
                if (current->walk != 0)
                    break; // joins a chain walked before
                current->walk = walk;
                previous = current;
            }
        }
        // A group the main group holds that lists the main group holds itself through it.
        for (ObjectData *lister : std::exchange(mainListers, {})) {
            if (!main || topOf(lister) != main)
                continue;
            QList<ObjectData *> members{main};
            for (ObjectData *up = lister; up != main; up = up->parent)
                members.append(up);
            cycles.append({members, false});
            cutCycle = true;
        }
    }

    // Every object's listers, in file order.
    QHash<const ObjectData *, QList<ObjectData *>> listersOfAll()
    {
        QHash<const ObjectData *, QList<ObjectData *>> all;
        for (ObjectData &owner : objects) {
            const PlistValue *children = owner.deleted ? nullptr : owner.fields.find(u"children"_s);
            if (!children)
                continue;
            for (const PlistValue &child : children->toArray()) {
                if (const ObjectData *found = child.isString() ? find(child.toString()) : nullptr)
                    all[found].append(&owner);
            }
        }
        return all;
    }

    // After `owner`'s children changed from `before`: links only the children it gained when
    // that is all that changed (adding a file to a group), else sets every parent again.
    void updateParents(ObjectData *owner, const PlistArray &before)
    {
        const PlistValue *children = owner->fields.find(u"children"_s);
        const PlistArray &after = children ? children->toArray() : PlistArray();
        QSet<QString> kept;
        kept.reserve(after.size());
        for (const PlistValue &child : after)
            kept.insert(child.toString());
        bool simple = !cutCycle && !owner->deleted;
        for (qsizetype i = 0; simple && i < before.size(); ++i) {
            const ObjectData *child = find(before[i].toString());
            simple = kept.contains(before[i].toString()) || !child || child->parent != owner;
        }
        QList<ObjectData *> gained;
        for (qsizetype i = 0; simple && i < after.size(); ++i) {
            ObjectData *child = after[i].isString() ? find(after[i].toString()) : nullptr;
            if (!child || child->parent == owner)
                continue;
            // Another group holding it, or a link that would close a cycle, needs the whole walk.
            simple = !child->parent && child != mainGroup();
            for (const ObjectData *up = owner; simple && up; up = up->parent)
                simple = up != child;
            if (simple)
                gained.append(child);
        }
        if (!simple) {
            rebuildParents();
            return;
        }
        for (ObjectData *child : gained)
            child->parent = owner;
    }

    // Seeded per process, as Qt's own hashes are: no file can be made whose texts share one key.
    static size_t referenceKey(const QString &text) { return qHash(text, QHashSeed::globalSeed()); }

    // The objects whose fields may name `id` (a superset: the fields are checked again).
    // Built at the first change that needs it, then kept up by every change of a field.
    const QList<ObjectData *> &referrersOf(const QString &id)
    {
        if (!referrersBuilt) {
            referrersBuilt = true;
            referrers.reserve(index.size() * 2);
            for (ObjectData &object : objects) {
                if (!object.deleted)
                    noteReferences(&object, PlistValue(object.fields));
            }
        }
        static const QList<ObjectData *> none;
        const auto found = referrers.constFind(referenceKey(id));
        return found == referrers.cend() ? none : *found;
    }

    void noteReferences(ObjectData *object, const PlistValue &value)
    {
        switch (value.type()) {
        case PlistValue::Type::string: {
            QList<ObjectData *> &list = referrers[referenceKey(value.toString())];
            if (list.isEmpty() || list.last() != object)
                list.append(object);
            break;
        }
        case PlistValue::Type::array:
            for (const PlistValue &item : value.toArray())
                noteReferences(object, item);
            break;
        case PlistValue::Type::dictionary:
            for (const PlistDictionary::Entry &entry : value.toDictionary().entries())
                noteReferences(object, entry.value);
            break;
        case PlistValue::Type::data:
            break;
        }
    }

    // Called with every value set into an object's fields.
    void fieldSet(ObjectData *object, const PlistValue &value)
    {
        if (referrersBuilt)
            noteReferences(object, value);
    }

    void markChanged(ObjectData *object)
    {
        object->dirty = true;
        changed = true;
    }

    QString annotationFor(const QString &id) const;
    void refreshAnnotations(const QString &id);
};

namespace {

QString buildPhaseName(const ObjectData &phase)
{
    if (const auto name = phase.fields.string(u"name"_s))
        return *name;
    static const QHash<QString, QString> names = {
        {u"PBXResourcesBuildPhase"_s, u"Resources"_s},     {u"PBXSourcesBuildPhase"_s, u"Sources"_s},
        {u"PBXFrameworksBuildPhase"_s, u"Frameworks"_s},   {u"PBXHeadersBuildPhase"_s, u"Headers"_s},
        {u"PBXCopyFilesBuildPhase"_s, u"CopyFiles"_s},     {u"PBXShellScriptBuildPhase"_s, u"ShellScript"_s},
        {u"PBXRezBuildPhase"_s, u"Rez"_s},
    };
    return names.value(phase.isa);
}

} // namespace

// The comment Xcode writes after an object's id.
QString ProjectData::annotationFor(const QString &id) const
{
    const ObjectData *object = find(id);
    if (!object)
        return {};
    const QString &isa = object->isa;
    if (isa == u"PBXProject"_s)
        return u"Project object"_s;
    if (isa.endsWith(u"BuildPhase"_s))
        return buildPhaseName(*object);
    if (isa == u"PBXBuildFile"_s) {
        QString built = u"(null)"_s;
        if (const auto ref = object->fields.string(u"fileRef"_s).value_or(
                object->fields.string(u"productRef"_s).value_or(QString()));
            !ref.isEmpty() && find(ref) && find(ref)->isa != u"PBXBuildFile"_s) {
            const QString refName = annotationFor(ref);
            if (!refName.isEmpty())
                built = refName;
        }
        for (const ObjectData &phase : objects) {
            if (phase.deleted || !phase.isa.endsWith(u"BuildPhase"_s))
                continue;
            const PlistValue *files = phase.fields.find(u"files"_s);
            if (files && files->toStringList().contains(id))
                return built + u" in "_s + buildPhaseName(phase);
        }
        return built;
    }
    if (isa == u"XCConfigurationList"_s) {
        for (const ObjectData &owner : objects) {
            if (owner.deleted || owner.fields.string(u"buildConfigurationList"_s) != id)
                continue;
            const QString ownerName = owner.isa == u"PBXProject"_s ? projectName
                                                                    : owner.fields.string(u"name"_s).value_or(QString());
            return u"Build configuration list for %1 \"%2\""_s.arg(owner.isa, ownerName);
        }
        return {};
    }
    if (isa == u"XCSwiftPackageProductDependency"_s)
        return object->fields.string(u"productName"_s).value_or(QString());
    if (isa == u"XCRemoteSwiftPackageReference"_s) {
        QString repository = fs::lastComponent(object->fields.string(u"repositoryURL"_s).value_or(QString()));
        if (repository.endsWith(u".git"_s))
            repository.chop(4);
        return u"XCRemoteSwiftPackageReference \"%1\""_s.arg(repository);
    }
    if (isa == u"PBXTargetDependency"_s || isa == u"PBXContainerItemProxy"_s || isa.contains(u"ExceptionSet"_s))
        return isa;
    if (const auto name = object->fields.string(u"name"_s))
        return *name;
    if (const auto path = object->fields.string(u"path"_s))
        return fs::lastComponent(*path);
    return {};
}

// True when a string inside `value` is one of `ids`; a cheap test before rebuilding anything.
bool mentions(const PlistValue &value, const QSet<QString> &ids)
{
    switch (value.type()) {
    case PlistValue::Type::string:
        return ids.contains(value.toString());
    case PlistValue::Type::array:
        return std::any_of(value.toArray().cbegin(), value.toArray().cend(),
                           [&ids](const PlistValue &item) { return mentions(item, ids); });
    case PlistValue::Type::dictionary:
        return std::any_of(value.toDictionary().entries().cbegin(), value.toDictionary().entries().cend(),
                           [&ids](const PlistDictionary::Entry &entry) { return mentions(entry.value, ids); });
    case PlistValue::Type::data:
        return false;
    }
    return false;
}

// Gives every annotated occurrence of `id` inside `value` the text `annotation`.
bool reannotate(PlistValue &value, const QString &id, const QString &annotation)
{
    switch (value.type()) {
    case PlistValue::Type::string:
        if (value.toString() == id && !value.annotation().isEmpty() && value.annotation() != annotation) {
            value.setAnnotation(annotation);
            return true;
        }
        return false;
    case PlistValue::Type::array: {
        PlistArray items = value.toArray();
        bool changed = false;
        for (PlistValue &item : items)
            changed = reannotate(item, id, annotation) || changed;
        if (changed)
            value = PlistValue(std::move(items));
        return changed;
    }
    case PlistValue::Type::dictionary: {
        PlistDictionary dictionary;
        bool changed = false;
        for (PlistDictionary::Entry entry : value.toDictionary().entries()) {
            changed = reannotate(entry.value, id, annotation) || changed;
            dictionary.append(entry.key, entry.value, entry.keyAnnotation);
        }
        if (changed)
            value = PlistValue(std::move(dictionary));
        return changed;
    }
    case PlistValue::Type::data:
        return false;
    }
    return false;
}

// Drops every array item that names one of `ids`.
bool removeIds(PlistValue &value, const QSet<QString> &ids)
{
    switch (value.type()) {
    case PlistValue::Type::array: {
        PlistArray items = value.toArray();
        bool changed = items.removeIf([&ids](const PlistValue &item) {
                           return item.isString() && ids.contains(item.toString());
                       }) > 0;
        for (PlistValue &item : items)
            changed = removeIds(item, ids) || changed;
        if (changed)
            value = PlistValue(std::move(items));
        return changed;
    }
    case PlistValue::Type::dictionary: {
        PlistDictionary dictionary;
        bool changed = false;
        for (PlistDictionary::Entry entry : value.toDictionary().entries()) {
            changed = removeIds(entry.value, ids) || changed;
            dictionary.append(entry.key, entry.value, entry.keyAnnotation);
        }
        if (changed)
            value = PlistValue(std::move(dictionary));
        return changed;
    }
    default:
        return false;
    }
}

// Equal values with equal annotations: setting such a value changes nothing in the file.
bool identical(const PlistValue &a, const PlistValue &b)
{
    if (a.type() != b.type() || a.annotation() != b.annotation())
        return false;
    switch (a.type()) {
    case PlistValue::Type::string:
        return a.toString() == b.toString();
    case PlistValue::Type::data:
        return a.toData() == b.toData();
    case PlistValue::Type::array:
        return std::equal(a.toArray().cbegin(), a.toArray().cend(), b.toArray().cbegin(), b.toArray().cend(),
                          identical);
    case PlistValue::Type::dictionary: {
        const auto &x = a.toDictionary().entries();
        const auto &y = b.toDictionary().entries();
        return std::equal(x.cbegin(), x.cend(), y.cbegin(), y.cend(),
                          [](const PlistDictionary::Entry &p, const PlistDictionary::Entry &q) {
                              return p.key == q.key && p.keyAnnotation == q.keyAnnotation
                                     && identical(p.value, q.value);
                          });
    }
    }
    return false;
}

void ProjectData::refreshAnnotations(const QString &id)
{
    ObjectData *target = find(id);
    if (!target)
        return;
    const QString annotation = annotationFor(id);
    if (target->annotation != annotation && (!target->annotation.isEmpty() || target->added)) {
        target->annotation = annotation;
        markChanged(target);
    }
    const QSet<QString> ids{id};
    const QList<ObjectData *> candidates = referrersOf(id); // a copy: the recursion may add to it
    for (ObjectData *object : candidates) {
        if (object->deleted || !mentions(PlistValue(object->fields), ids))
            continue;
        PlistValue fields(object->fields);
        if (reannotate(fields, id, annotation)) {
            object->fields = fields.toDictionary();
            markChanged(object);
        }
    }
    // A build file's comment names what it builds.
    for (ObjectData *object : candidates) {
        if (!object->deleted && object->id != id && object->isa == u"PBXBuildFile"_s
            && object->fields.string(u"fileRef"_s) == id)
            refreshAnnotations(object->id);
    }
}

} // namespace detail

using detail::ObjectData;
using detail::ProjectData;
using detail::identical;
using detail::mentions;
using detail::removeIds;

QString XcodeProjectError::message() const
{
    QString what;
    switch (kind) {
    case Kind::unreadable:
        what = u"cannot read the project file"_s;
        break;
    case Kind::parse:
        what = u"the project file is not a property list"_s;
        break;
    case Kind::notAProject:
        what = u"the file is not an Xcode project"_s;
        break;
    case Kind::noSuchObject:
        what = u"no such object in the project"_s;
        break;
    case Kind::noPath:
        what = u"cannot compose the full path"_s;
        break;
    case Kind::writeFailed:
        what = u"cannot write the project file"_s;
        break;
    }
    QString text = path.isEmpty() ? what : u"%1 (%2)"_s.arg(what, path);
    if (parseError)
        text += u": "_s + parseError->message();
    else if (!description.isEmpty())
        text += u": "_s + description;
    return text;
}

namespace {

XcodeProjectError makeError(XcodeProjectError::Kind kind, const QString &path, const QString &description)
{
    XcodeProjectError error;
    error.kind = kind;
    error.path = path;
    error.description = description;
    return error;
}

const ObjectData *lookup(const ProjectData *data, const QString &id)
{
    if (!data)
        return nullptr;
    const ObjectData *object = data->find(id);
    return object && !object->deleted ? object : nullptr;
}

// The offset of the first byte that is not valid UTF-8, or -1.
qsizetype invalidUtf8Offset(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Project files are mostly ASCII: pass 32, then eight such bytes at a time.
        if (i + 32 <= n) {
            quint64 words[4];
            std::memcpy(words, p + i, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0) {
                i += 32;
                continue;
            }
        }
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            minimum = 0x80;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            minimum = 0x800;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            minimum = 0x10000;
            code = c & 0x07;
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return i;
            code = (code << 6) | (p[i + k] & 0x3f);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return i;
        i += length;
    }
    return -1;
}

// `target` relative to the folder `base`, both cleaned; works on the texts alone, so relative
// project paths work too. A target on the other side (one absolute, one not) stays as it is.
QString relativePath(const QString &base, const QString &target)
{
    if (base.startsWith(u'/') != target.startsWith(u'/'))
        return target;
    const QStringList from = base.split(u'/', Qt::SkipEmptyParts);
    const QStringList to = target.split(u'/', Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common] && from[common] != u".."_s)
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i)
        parts.append(u".."_s);
    parts.append(to.mid(common));
    return parts.isEmpty() ? u"."_s : parts.join(u'/');
}

} // namespace

// ---- handles ----

PBXObject::PBXObject(detail::ProjectData *data, QString id)
    : m_data(data), m_id(std::move(id)), m_object(const_cast<ObjectData *>(lookup(data, m_id)))
{
}

PBXObject::PBXObject(detail::ProjectData *data, detail::ObjectData *object)
    : m_data(data), m_id(object->id), m_object(object)
{
}

ObjectData *PBXObject::resolved() const
{
    // A deleted object may leave its id to a later entry of the same id.
    if (m_object && !m_object->deleted)
        return m_object;
    return const_cast<ObjectData *>(lookup(m_data, m_id));
}

bool PBXObject::isValid() const
{
    return resolved() != nullptr;
}

QString PBXObject::isa() const
{
    const ObjectData *object = resolved();
    return object ? object->isa : QString();
}

PlistDictionary PBXObject::fields() const
{
    const ObjectData *object = resolved();
    return object ? object->fields : PlistDictionary();
}

std::optional<PlistValue> PBXObject::field(const QString &key) const
{
    const ObjectData *object = resolved();
    return object ? object->fields.value(key) : std::nullopt;
}

std::optional<QString> PBXObject::string(const QString &key) const
{
    const ObjectData *object = resolved();
    return object ? object->fields.string(key) : std::nullopt;
}

QStringList PBXObject::strings(const QString &key) const
{
    const ObjectData *object = resolved();
    const PlistValue *value = object ? object->fields.find(key) : nullptr;
    return value ? value->toStringList() : QStringList();
}

void PBXObject::setField(const QString &key, const PlistValue &value)
{
    ObjectData *object = resolved();
    if (!object)
        return;
    const PlistValue *old = object->fields.find(key);
    if (old && identical(*old, value))
        return;
    const PlistArray childrenBefore = key == u"children"_s && old ? old->toArray() : PlistArray();
    object->fields.insert(key, value);
    m_data->fieldSet(object, value);
    if (key == u"isa"_s)
        object->isa = value.toString();
    m_data->markChanged(object);
    if (key == u"children"_s)
        m_data->updateParents(object, childrenBefore);
    if (key == u"name"_s || key == u"path"_s)
        m_data->refreshAnnotations(m_id);
}

bool PBXObject::removeField(const QString &key)
{
    ObjectData *object = resolved();
    if (!object || !object->fields.remove(key))
        return false;
    m_data->markChanged(object);
    if (key == u"children"_s)
        m_data->rebuildParents();
    if (key == u"name"_s || key == u"path"_s)
        m_data->refreshAnnotations(m_id);
    return true;
}

namespace {

template <typename T>
QList<T> handles(detail::ProjectData *data, const QStringList &ids)
{
    QList<T> result;
    for (const QString &id : ids) {
        if (T typed = PBXObject(data, id).as<T>())
            result.append(typed);
    }
    return result;
}

} // namespace

bool PBXFileElement::matches(const QString &isa)
{
    return isa == u"PBXFileReference"_s || isa == u"PBXGroup"_s || isa == u"PBXVariantGroup"_s
           || isa == u"XCVersionGroup"_s || isa == u"PBXFileSystemSynchronizedRootGroup"_s
           || isa == u"PBXReferenceProxy"_s;
}

std::optional<QString> PBXFileElement::name() const
{
    return string(u"name"_s);
}

void PBXFileElement::setName(const QString &name)
{
    setField(u"name"_s, PlistValue(name));
}

std::optional<QString> PBXFileElement::path() const
{
    return string(u"path"_s);
}

std::optional<QString> PBXFileElement::sourceTree() const
{
    return string(u"sourceTree"_s);
}

PBXGroup PBXFileElement::parent() const
{
    if (!isValid())
        return {};
    ObjectData *parent = resolved()->parent;
    return parent ? PBXObject(m_data, parent).as<PBXGroup>() : PBXGroup();
}

bool PBXGroup::matches(const QString &isa)
{
    return isa == u"PBXGroup"_s || isa == u"PBXVariantGroup"_s || isa == u"XCVersionGroup"_s;
}

QList<PBXFileElement> PBXGroup::children() const
{
    return handles<PBXFileElement>(m_data, childIds());
}

QStringList PBXGroup::childIds() const
{
    return strings(u"children"_s);
}

void PBXGroup::setChildren(const QList<PBXFileElement> &children)
{
    if (!isValid())
        return;
    // Keep the comments the ids had; new ones get Xcode's.
    QHash<QString, QString> annotations;
    if (const auto old = field(u"children"_s)) {
        for (const PlistValue &item : old->toArray())
            annotations.insert(item.toString(), item.annotation());
    }
    PlistArray items;
    for (const PBXFileElement &child : children) {
        const auto known = annotations.constFind(child.id());
        items.append(PlistValue(child.id(), known != annotations.cend() ? *known : m_data->annotationFor(child.id())));
    }
    setField(u"children"_s, PlistValue(std::move(items)));
}

bool PBXVariantGroup::matches(const QString &isa)
{
    return isa == u"PBXVariantGroup"_s;
}

bool PBXFileReference::matches(const QString &isa)
{
    return isa == u"PBXFileReference"_s;
}

std::optional<QString> PBXFileReference::lastKnownFileType() const
{
    return string(u"lastKnownFileType"_s);
}

std::optional<QString> PBXFileReference::explicitFileType() const
{
    return string(u"explicitFileType"_s);
}

bool PBXFileSystemSynchronizedRootGroup::matches(const QString &isa)
{
    return isa == u"PBXFileSystemSynchronizedRootGroup"_s;
}

QList<PBXFileSystemSynchronizedBuildFileExceptionSet> PBXFileSystemSynchronizedRootGroup::exceptions() const
{
    return handles<PBXFileSystemSynchronizedBuildFileExceptionSet>(m_data, strings(u"exceptions"_s));
}

bool PBXFileSystemSynchronizedBuildFileExceptionSet::matches(const QString &isa)
{
    return isa == u"PBXFileSystemSynchronizedBuildFileExceptionSet"_s;
}

QStringList PBXFileSystemSynchronizedBuildFileExceptionSet::membershipExceptions() const
{
    return strings(u"membershipExceptions"_s);
}

PBXNativeTarget PBXFileSystemSynchronizedBuildFileExceptionSet::target() const
{
    return PBXObject(m_data, string(u"target"_s).value_or(QString())).as<PBXNativeTarget>();
}

bool PBXBuildFile::matches(const QString &isa)
{
    return isa == u"PBXBuildFile"_s;
}

PBXFileElement PBXBuildFile::fileRef() const
{
    return PBXObject(m_data, string(u"fileRef"_s).value_or(QString())).as<PBXFileElement>();
}

bool PBXBuildPhase::matches(const QString &isa)
{
    return isa.endsWith(u"BuildPhase"_s);
}

QList<PBXBuildFile> PBXBuildPhase::files() const
{
    return handles<PBXBuildFile>(m_data, strings(u"files"_s));
}

bool PBXResourcesBuildPhase::matches(const QString &isa)
{
    return isa == u"PBXResourcesBuildPhase"_s;
}

bool XCBuildConfiguration::matches(const QString &isa)
{
    return isa == u"XCBuildConfiguration"_s;
}

std::optional<QString> XCBuildConfiguration::name() const
{
    return string(u"name"_s);
}

PlistDictionary XCBuildConfiguration::buildSettings() const
{
    const auto settings = field(u"buildSettings"_s);
    return settings ? settings->toDictionary() : PlistDictionary();
}

void XCBuildConfiguration::setBuildSettings(const PlistDictionary &settings)
{
    setField(u"buildSettings"_s, PlistValue(settings));
}

std::optional<PlistValue> XCBuildConfiguration::buildSetting(const QString &name) const
{
    return buildSettings().value(name);
}

void XCBuildConfiguration::setBuildSetting(const QString &name, const PlistValue &value)
{
    PlistDictionary settings = buildSettings();
    if (const PlistValue *old = settings.find(name); old && identical(*old, value))
        return;
    settings.insert(name, value);
    setBuildSettings(settings);
}

bool XCBuildConfiguration::removeBuildSetting(const QString &name)
{
    PlistDictionary settings = buildSettings();
    if (!settings.remove(name))
        return false;
    setBuildSettings(settings);
    return true;
}

bool XCConfigurationList::matches(const QString &isa)
{
    return isa == u"XCConfigurationList"_s;
}

QList<XCBuildConfiguration> XCConfigurationList::buildConfigurations() const
{
    return handles<XCBuildConfiguration>(m_data, strings(u"buildConfigurations"_s));
}

bool PBXNativeTarget::matches(const QString &isa)
{
    return isa == u"PBXNativeTarget"_s;
}

std::optional<QString> PBXNativeTarget::name() const
{
    return string(u"name"_s);
}

QList<PBXBuildPhase> PBXNativeTarget::buildPhases() const
{
    return handles<PBXBuildPhase>(m_data, strings(u"buildPhases"_s));
}

PBXResourcesBuildPhase PBXNativeTarget::resourcesBuildPhase() const
{
    for (const PBXBuildPhase &phase : buildPhases()) {
        if (auto resources = phase.as<PBXResourcesBuildPhase>())
            return resources;
    }
    return {};
}

XCConfigurationList PBXNativeTarget::buildConfigurationList() const
{
    return PBXObject(m_data, string(u"buildConfigurationList"_s).value_or(QString())).as<XCConfigurationList>();
}

bool PBXProject::matches(const QString &isa)
{
    return isa == u"PBXProject"_s;
}

QStringList PBXProject::knownRegions() const
{
    return strings(u"knownRegions"_s);
}

std::optional<QString> PBXProject::developmentRegion() const
{
    return string(u"developmentRegion"_s);
}

void PBXProject::setKnownRegions(const QStringList &regions)
{
    setField(u"knownRegions"_s, PlistValue::fromStringList(regions));
}

PBXGroup PBXProject::mainGroup() const
{
    return PBXObject(m_data, string(u"mainGroup"_s).value_or(QString())).as<PBXGroup>();
}

QList<PBXNativeTarget> PBXProject::targets() const
{
    return handles<PBXNativeTarget>(m_data, strings(u"targets"_s));
}

XCConfigurationList PBXProject::buildConfigurationList() const
{
    return PBXObject(m_data, string(u"buildConfigurationList"_s).value_or(QString())).as<XCConfigurationList>();
}

QString fileTypeForExtension(const QString &fileName)
{
    static const QHash<QString, QString> types = {
        {u"strings"_s, u"text.plist.strings"_s},
        {u"stringsdict"_s, u"text.plist.stringsdict"_s},
        {u"xcstrings"_s, u"text.json.xcstrings"_s},
        {u"storyboard"_s, u"file.storyboard"_s},
        {u"xib"_s, u"file.xib"_s},
        {u"plist"_s, u"text.plist.xml"_s},
        {u"intentdefinition"_s, u"file.intentdefinition"_s},
        {u"json"_s, u"text.json"_s},
        {u"xcconfig"_s, u"text.xcconfig"_s},
        {u"swift"_s, u"sourcecode.swift"_s},
        {u"m"_s, u"sourcecode.c.objc"_s},
        {u"h"_s, u"sourcecode.c.h"_s},
        {u"xcassets"_s, u"folder.assetcatalog"_s},
        {u"png"_s, u"image.png"_s},
        {u"txt"_s, u"text"_s},
        {u"html"_s, u"text.html"_s},
    };
    return types.value(fs::extension(fileName).toLower(), u"file"_s);
}

// ---- the project ----

XcodeProject::XcodeProject() : d(std::make_unique<ProjectData>()) {}
XcodeProject::XcodeProject(XcodeProject &&) noexcept = default;
XcodeProject &XcodeProject::operator=(XcodeProject &&) noexcept = default;
XcodeProject::~XcodeProject() = default;

namespace {

void findSections(ProjectData &data, qsizetype open, qsizetype close)
{
    const QByteArray &text = data.original;
    const char *const bytes = text.constData();
    const qsizetype size = text.size();
    // The first `needle` that starts in [from, to - its size], or -1.
    auto search = [bytes](const QByteArray &needle, qsizetype from, qsizetype to) {
        const void *at = memmem(bytes + from, std::size_t(to - from), needle.constData(), std::size_t(needle.size()));
        return at ? qsizetype(static_cast<const char *>(at) - bytes) : qsizetype(-1);
    };
    auto find = [&](const QByteArray &needle, qsizetype from) {
        return from > size ? qsizetype(-1) : search(needle, from, size);
    };
    // Markers inside an object (a script's text, say) are not section markers, so markers are
    // looked for only where no object stands: the stretches between objects, in file order.
    std::vector<std::pair<qsizetype, qsizetype>> outside;
    outside.reserve(std::size_t(data.objects.size()) + 1);
    qsizetype start = 0;
    for (const ObjectData &object : data.objects) {
        if (object.keyStart > start)
            outside.emplace_back(start, object.keyStart);
        start = std::max(start, object.end);
    }
    outside.emplace_back(start, size);
    // The first `needle` from `from` that does not start inside an object. It may run on
    // into the object after its stretch, as a search of the whole text would find it.
    auto findOutside = [&](const QByteArray &needle, qsizetype from) {
        auto stretch = std::upper_bound(outside.cbegin(), outside.cend(), from,
                                        [](qsizetype o, const std::pair<qsizetype, qsizetype> &s) { return o < s.second; });
        for (; stretch != outside.cend(); ++stretch) {
            const qsizetype first = std::max(stretch->first, from);
            // Most stretches are a line break and indentation: no room for a marker to start.
            if (!std::memchr(bytes + first, needle[0], std::size_t(stretch->second - first)))
                continue;
            if (const qsizetype at = search(needle, first, std::min(stretch->second + needle.size() - 1, size)); at >= 0)
                return at;
        }
        return qsizetype(-1);
    };
    auto lineStartOf = [&text](qsizetype offset) { return text.lastIndexOf('\n', offset - 1) + 1; };
    auto lineEndOf = [&text, close](qsizetype offset) {
        const qsizetype newline = text.indexOf('\n', offset);
        return newline < 0 || newline > close ? offset : newline + 1;
    };
    static const QByteArray beginMark = "/* Begin ";
    static const QByteArray endMark = "/* End ";
    static const QByteArray tail = " section */";
    qsizetype from = open;
    while (true) {
        const qsizetype begin = findOutside(beginMark, from);
        if (begin < 0 || begin > close)
            break;
        from = begin + beginMark.size();
        const qsizetype nameEnd = find(tail, from);
        if (nameEnd < 0 || nameEnd > close)
            break;
        const QByteArray isa = text.mid(from, nameEnd - from);
        const QByteArray endLine = endMark + isa + tail;
        const qsizetype end = findOutside(endLine, nameEnd);
        if (end < 0 || end > close)
            break;
        data.sections.append(
            detail::SectionMarker{QString::fromUtf8(isa), lineStartOf(begin), lineStartOf(end), lineEndOf(end)});
        from = end + endLine.size();
    }
}

} // namespace

ProjectResult<XcodeProject> XcodeProject::open(const QString &xcodeprojPath)
{
    const QString file = fs::join(xcodeprojPath, u"project.pbxproj"_s);
    auto bytes = fs::readBytes(file);
    if (!bytes)
        return std::unexpected(makeError(XcodeProjectError::Kind::unreadable, file, bytes.error().message));
    return fromData(*bytes, xcodeprojPath);
}

ProjectResult<XcodeProject> XcodeProject::fromData(const QByteArray &data, const QString &xcodeprojPath)
{
    using Kind = XcodeProjectError::Kind;
    const QString file = xcodeprojPath.isEmpty() ? QString() : fs::join(xcodeprojPath, u"project.pbxproj"_s);

    if (const qsizetype bad = invalidUtf8Offset(data); bad >= 0) {
        XcodeProjectError error = makeError(Kind::parse, file, {});
        PlistParseError where;
        where.offset = bad;
        const QByteArrayView before = QByteArrayView(data).first(bad);
        where.line = int(before.count('\n')) + 1;
        where.column = int(bad - (before.lastIndexOf('\n') + 1)) + 1;
        where.description = u"invalid UTF-8"_s;
        error.parseError = where;
        return std::unexpected(error);
    }

    XcodeProject project;
    ProjectData &d = *project.d;
    d.original = data;
    d.path = xcodeprojPath;
    d.projectName = xcodeprojPath.isEmpty() ? QString() : fs::lastComponentWithoutExtension(xcodeprojPath);
    // Xcode writes an object in about 250 bytes.
    d.index.reserve(data.size() / 250 + 16);

    // Each object is stored as the parser finishes it, while its text is still in the cache.
    struct Store final : detail::ObjectSink {
        ProjectData &d;
        QByteArrayView text;
        QString notADictionary; ///< the first entry that is not a dictionary
        std::vector<std::pair<ObjectData *, qsizetype>> owners; ///< objects with children: entry of "children"
        bool failed = false;

        Store(ProjectData &data, QByteArrayView bytes) : d(data), text(bytes) {}

        void object(detail::ObjectSpan &&span) override
        {
            if (failed)
                return;
            if (!span.isDictionary) {
                failed = true;
                notADictionary = span.id;
                return;
            }
            ObjectData object;
            object.id = std::move(span.id);
            object.annotation = std::move(span.annotation);
            object.fields = std::move(span.fields);
            // The first entry of a key counts, as for PlistDictionary::find().
            qsizetype isaEntry = -1;
            qsizetype childrenEntry = -1;
            const QList<PlistDictionary::Entry> &entries = object.fields.entries();
            // Compared inline: this looks at the keys of every object.
            const auto is = [](const QString &key, QStringView name) {
                return key.size() == name.size()
                       && std::memcmp(key.constData(), name.data(), std::size_t(name.size()) * sizeof(QChar)) == 0;
            };
            for (qsizetype i = 0; i < entries.size() && (isaEntry < 0 || childrenEntry < 0); ++i) {
                if (isaEntry < 0 && is(entries[i].key, u"isa"))
                    isaEntry = i;
                else if (childrenEntry < 0 && is(entries[i].key, u"children"))
                    childrenEntry = i;
            }
            if (isaEntry >= 0 && entries[isaEntry].value.isString())
                object.isa = entries[isaEntry].value.toString();
            object.keyStart = span.keyStart;
            object.end = span.end;
            object.oneLine =
                !std::memchr(text.data() + span.keyStart, '\n', std::size_t(span.end - span.keyStart));
            qsizetype lineStart = span.keyStart;
            while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
                --lineStart;
            object.lineStart = lineStart == 0 || text[lineStart - 1] == '\n' ? lineStart : span.keyStart;
            qsizetype lineEnd = span.end;
            while (lineEnd < text.size() && (text[lineEnd] == ' ' || text[lineEnd] == '\t' || text[lineEnd] == '\r'))
                ++lineEnd;
            object.lineEnd = lineEnd < text.size() && text[lineEnd] == '\n' ? lineEnd + 1 : span.end;
            ObjectData *stored = &d.objects.append(std::move(object));
            if (childrenEntry >= 0)
                owners.emplace_back(stored, childrenEntry);
            if (d.index.add(stored) != stored) {
                // a repeated id is reached through its first entry
                stored->shadowed = true;
                d.repeats[stored->id].append(stored);
            }
        }
    } store(d, data);

    detail::ObjectsLayout layout;
    layout.sink = &store;
    auto root = detail::parse(data, kDefaultMaxPlistDepth, &layout);
    if (!root) {
        XcodeProjectError error = makeError(Kind::parse, file, {});
        error.parseError = root.error();
        return std::unexpected(error);
    }
    const PlistValue *objects = root->toDictionary().find(u"objects"_s);
    if (!root->isDictionary() || !objects || !objects->isDictionary())
        return std::unexpected(makeError(Kind::notAProject, file, u"no objects table"_s));
    if (layout.tables != 1)
        return std::unexpected(makeError(Kind::notAProject, file, u"the objects table could not be located"_s));
    if (store.failed)
        return std::unexpected(
            makeError(Kind::notAProject, file, u"object %1 is not a dictionary"_s.arg(store.notADictionary)));
    d.objectsClose = layout.close;

    const auto rootId = root->toDictionary().string(u"rootObject"_s);
    const ObjectData *rootObject = rootId ? d.find(*rootId) : nullptr;
    if (!rootObject || rootObject->isa != u"PBXProject"_s)
        return std::unexpected(makeError(Kind::notAProject, file, u"no root PBXProject object"_s));
    d.rootId = *rootId;
    d.linkParents(store.owners);
    findSections(d, layout.open, layout.close);
    return project;
}

QString XcodeProject::path() const
{
    return d->path;
}

QString XcodeProject::sourceRoot() const
{
    return d->sourceRoot();
}

PBXProject XcodeProject::rootObject() const
{
    return PBXObject(d.get(), d->rootId).as<PBXProject>();
}

PBXObject XcodeProject::object(const QString &id) const
{
    ObjectData *found = const_cast<ObjectData *>(lookup(d.get(), id));
    return found ? PBXObject(d.get(), found) : PBXObject();
}

QList<PBXObject> XcodeProject::objects() const
{
    return objects(&PBXObject::matches);
}

QList<PBXObject> XcodeProject::objects(bool (*matches)(const QString &isa)) const
{
    QList<PBXObject> result;
    for (const ObjectData &object : d->objects) {
        // A repeated id is reached through its first entry only.
        if (!object.deleted && !object.shadowed && matches(object.isa))
            result.append(PBXObject(d.get(), const_cast<ObjectData *>(&object)));
    }
    return result;
}

QList<XcodeProject::GroupCycle> XcodeProject::groupCycles() const
{
    const detail::ObjectData *main = d->mainGroup();
    const auto nameOf = [&](const detail::ObjectData *group) {
        if (auto name = group->fields.string(u"name"_s); name && !name->isEmpty())
            return *name;
        if (auto path = group->fields.string(u"path"_s); path && !path->isEmpty())
            return *path;
        return group == main && !d->projectName.isEmpty() ? d->projectName : group->id;
    };
    QList<GroupCycle> cycles;
    for (const auto &cycle : d->cycles) {
        // Each member holds the one before it, and the first the last: down from the first.
        GroupCycle told{{nameOf(cycle.members.first())}, cycle.detached};
        for (auto it = cycle.members.crbegin(); it != cycle.members.crend(); ++it)
            told.names.append(nameOf(*it));
        cycles.append(told);
    }
    return cycles;
}

qsizetype XcodeProject::detachedCycleOf(const PBXObject &element) const
{
    const detail::ObjectData *object =
        element.m_data == d.get() ? element.resolved() : lookup(d.get(), element.id());
    const detail::ObjectData *top = object ? d->topOf(object) : nullptr;
    for (qsizetype i = 0; top && i < d->cycles.size(); ++i) {
        if (d->cycles[i].detached && d->cycles[i].members.contains(const_cast<detail::ObjectData *>(top)))
            return i;
    }
    return -1;
}

ProjectResult<QString> XcodeProject::fullPath(const PBXFileElement &element, const QString &sourceRoot) const
{
    using Kind = XcodeProjectError::Kind;
    const QString root = sourceRoot.isEmpty() ? d->sourceRoot() : sourceRoot;
    const QString mainGroupId = rootObject().string(u"mainGroup"_s).value_or(QString());

    const ObjectData *object = element.m_data == d.get() ? element.resolved() : lookup(d.get(), element.id());
    if (!object)
        return std::unexpected(makeError(Kind::noSuchObject, d->path, u"object %1 is missing"_s.arg(element.id())));
    QStringList relative; // innermost first
    for (qsizetype steps = 0;; ++steps) {
        const QString &id = object->id;
        // Parents never form a cycle (rebuildParents() cuts them); this only guards the walk.
        if (steps > d->objects.size())
            return std::unexpected(makeError(Kind::noPath, d->path, u"groups form a cycle at %1"_s.arg(id)));
        const QString path = object->fields.string(u"path"_s).value_or(QString());
        const QString tree = object->fields.string(u"sourceTree"_s).value_or(u"<group>"_s);
        QString base;
        if (tree == u"<group>"_s) {
            relative.append(path);
            if (object->parent) {
                object = object->parent;
                continue;
            }
            if (id != mainGroupId)
                return std::unexpected(makeError(Kind::noPath, d->path, u"%1 is in no group"_s.arg(id)));
            base = root;
        } else if (tree == u"SOURCE_ROOT"_s) {
            relative.append(path);
            base = root;
        } else if (tree == u"<absolute>"_s) {
            relative.append(path);
        } else {
            // Build-time trees (SDKROOT, BUILT_PRODUCTS_DIR, ...) have no folder here.
            if (path.isEmpty())
                return std::unexpected(makeError(Kind::noPath, d->path, u"%1 has no path"_s.arg(id)));
            relative.append(path);
        }
        QString result = base;
        for (auto it = relative.crbegin(); it != relative.crend(); ++it)
            result = fs::join(result, *it);
        if (result.isEmpty())
            return std::unexpected(makeError(Kind::noPath, d->path, u"%1 has no path"_s.arg(element.id())));
        return QDir::cleanPath(result);
    }
}

ProjectResult<PBXFileReference> XcodeProject::addFileReference(const PBXGroup &group, const QString &absolutePath,
                                                               const QString &sourceTree, const QString &sourceRoot)
{
    using Kind = XcodeProjectError::Kind;
    if (!group.isValid() || group.m_data != d.get())
        return std::unexpected(makeError(Kind::noSuchObject, d->path, u"the group is not in this project"_s));
    const QString target = QDir::cleanPath(absolutePath);

    for (const PBXFileElement &child : group.children()) {
        const auto reference = child.as<PBXFileReference>();
        if (!reference)
            continue;
        if (const auto childPath = fullPath(reference, sourceRoot); childPath && *childPath == target)
            return reference;
    }

    QString path = target;
    if (sourceTree == u"<group>"_s) {
        const auto base = fullPath(group, sourceRoot);
        if (!base)
            return std::unexpected(base.error());
        path = relativePath(QDir::cleanPath(*base), target);
    } else if (sourceTree == u"SOURCE_ROOT"_s) {
        path = relativePath(QDir::cleanPath(sourceRoot.isEmpty() ? d->sourceRoot() : sourceRoot), target);
    }

    ObjectData object;
    object.id = makeObjectId();
    object.isa = u"PBXFileReference"_s;
    object.added = true;
    object.dirty = true;
    object.oneLine = true;
    object.fields.append(u"isa"_s, PlistValue(object.isa));
    object.fields.append(u"lastKnownFileType"_s, PlistValue(fileTypeForExtension(target)));
    object.fields.append(u"path"_s, PlistValue(path));
    object.fields.append(u"sourceTree"_s, PlistValue(sourceTree));
    ObjectData *stored = &d->objects.append(std::move(object));
    d->index.replace(stored);
    d->fieldSet(stored, PlistValue(stored->fields));
    d->changed = true;
    stored->annotation = d->annotationFor(stored->id);

    PlistArray children = group.field(u"children"_s).value_or(PlistValue(PlistArray())).toArray();
    children.append(PlistValue(stored->id, stored->annotation));
    PBXObject(group).setField(u"children"_s, PlistValue(std::move(children)));
    return PBXObject(d.get(), stored->id).as<PBXFileReference>();
}

void XcodeProject::deleteObject(const PBXObject &object)
{
    if (!object.isValid() || object.m_data != d.get())
        return;
    // Only the objects that name the deleted ones are looked at (the referrers index), so a
    // deletion costs what it changes, not the size of the project.
    QSet<QString> ids{object.id()};
    // The build files that build the object go with it.
    for (const ObjectData *other : d->referrersOf(object.id())) {
        if (!other->deleted && other->isa == u"PBXBuildFile"_s && other->fields.string(u"fileRef"_s) == object.id())
            ids.insert(other->id);
    }
    QList<ObjectData *> gone;
    for (const QString &id : ids) {
        ObjectData *data = d->find(id);
        data->deleted = true;
        gone.append(data);
        d->index.remove(id);
        // A repeated id in the file stays reachable through its next entry.
        for (ObjectData *other : d->repeats.value(id)) {
            if (!other->deleted) {
                d->index.replace(other);
                other->shadowed = false;
                break;
            }
        }
    }
    QSet<ObjectData *> candidates;
    for (const QString &id : ids) {
        for (ObjectData *other : d->referrersOf(id))
            candidates.insert(other);
    }
    for (ObjectData *other : std::as_const(candidates)) {
        if (other->deleted || !mentions(PlistValue(other->fields), ids))
            continue;
        PlistValue fields(other->fields);
        if (removeIds(fields, ids)) {
            other->fields = fields.toDictionary();
            d->markChanged(other);
        }
    }
    d->changed = true;
    // Parents change only where a deleted group was the parent of an object that stays (and
    // everywhere when a cycle was cut, whose cut may now fall elsewhere).
    bool relink = d->cutCycle;
    for (const ObjectData *data : std::as_const(gone)) {
        const PlistValue *children = data->fields.find(u"children"_s);
        for (qsizetype i = 0; !relink && children && i < children->toArray().size(); ++i) {
            const ObjectData *child = d->find(children->toArray()[i].toString());
            relink = child && child->parent == data;
        }
    }
    if (relink)
        d->rebuildParents();
}

QString XcodeProject::makeObjectId() const
{
    while (true) {
        const quint64 high = QRandomGenerator::global()->generate64();
        const quint32 low = QRandomGenerator::global()->generate();
        const QString id = u"%1%2"_s.arg(high, 16, 16, QChar(u'0')).arg(low, 8, 16, QChar(u'0')).toUpper();
        if (!d->index.contains(id))
            return id;
    }
}

bool XcodeProject::hasChanges() const
{
    return d->changed;
}

// ---- writing ----

namespace {

void writeString(QByteArray &out, const PlistValue &value)
{
    out += quotedString(value.toString()).toUtf8();
    if (!value.annotation().isEmpty()) {
        // A name holding "*/" would end the comment early and break the file.
        QByteArray annotation = value.annotation().toUtf8();
        annotation.replace("*/", "* /");
        out += " /* " + annotation + " */";
    }
}

void writeOneLine(QByteArray &out, const PlistValue &value);

void writeOneLineDictionary(QByteArray &out, const PlistDictionary &dictionary)
{
    out += '{';
    for (const auto &entry : dictionary.entries()) {
        writeString(out, PlistValue(entry.key, entry.keyAnnotation));
        out += " = ";
        writeOneLine(out, entry.value);
        out += "; ";
    }
    out += '}';
}

void writeOneLine(QByteArray &out, const PlistValue &value)
{
    switch (value.type()) {
    case PlistValue::Type::string:
        writeString(out, value);
        break;
    case PlistValue::Type::data:
        out += '<' + value.toData().toHex() + '>';
        break;
    case PlistValue::Type::array:
        out += '(';
        for (const PlistValue &item : value.toArray()) {
            writeOneLine(out, item);
            out += ", ";
        }
        out += ')';
        break;
    case PlistValue::Type::dictionary:
        writeOneLineDictionary(out, value.toDictionary());
        break;
    }
}

// `indent` is the white space of the line on which the value starts.
void writeMultiLine(QByteArray &out, const PlistValue &value, const QByteArray &indent)
{
    switch (value.type()) {
    case PlistValue::Type::string:
        writeString(out, value);
        break;
    case PlistValue::Type::data:
        out += '<' + value.toData().toHex() + '>';
        break;
    case PlistValue::Type::array:
        out += "(\n";
        for (const PlistValue &item : value.toArray()) {
            out += indent + '\t';
            writeMultiLine(out, item, indent + '\t');
            out += ",\n";
        }
        out += indent + ')';
        break;
    case PlistValue::Type::dictionary:
        out += "{\n";
        for (const auto &entry : value.toDictionary().entries()) {
            out += indent + '\t';
            writeString(out, PlistValue(entry.key, entry.keyAnnotation));
            out += " = ";
            writeMultiLine(out, entry.value, indent + '\t');
            out += ";\n";
        }
        out += indent + '}';
        break;
    }
}

// The entry "id /* annotation */ = {...};" without the indentation before it.
QByteArray serializeObject(const ObjectData &object, const QByteArray &indent)
{
    QByteArray out;
    writeString(out, PlistValue(object.id, object.annotation));
    out += " = ";
    if (object.oneLine)
        writeOneLineDictionary(out, object.fields);
    else
        writeMultiLine(out, PlistValue(object.fields), indent);
    out += ';';
    return out;
}

// Xcode writes these kinds on one line each.
bool writtenOnOneLine(const QString &isa)
{
    return isa == u"PBXBuildFile"_s || isa == u"PBXFileReference"_s || isa == u"PBXFileSystemSynchronizedRootGroup"_s;
}

struct Edit {
    qsizetype start;
    qsizetype end;
    QString order; // among insertions at one offset
    QByteArray text;
};

} // namespace

QByteArray XcodeProject::data() const
{
    if (!d->changed)
        return d->original;
    const QByteArray &text = d->original;
    // Xcode indents objects with two tabs; a file written otherwise keeps its own indentation.
    QByteArray objectIndent = "\t\t";
    for (const ObjectData &object : d->objects) {
        if (!object.added && object.lineStart < object.keyStart) {
            objectIndent = text.mid(object.lineStart, object.keyStart - object.lineStart);
            break;
        }
    }
    QList<Edit> edits;

    QList<const ObjectData *> added;
    for (const ObjectData &object : d->objects) {
        if (object.added) {
            if (!object.deleted)
                added.append(&object);
            continue;
        }
        if (object.deleted) {
            edits.append({object.lineStart, object.lineEnd, {}, {}});
        } else if (object.dirty) {
            const QByteArray indent =
                object.lineStart < object.keyStart ? text.mid(object.lineStart, object.keyStart - object.lineStart)
                                                   : objectIndent;
            edits.append({object.keyStart, object.end, {}, serializeObject(object, indent)});
        }
    }

    std::sort(added.begin(), added.end(),
              [](const ObjectData *a, const ObjectData *b) { return a->isa != b->isa ? a->isa < b->isa : a->id < b->id; });
    // Added objects grouped by the section that is missing so far.
    QMap<QString, QByteArray> newSections;
    auto lineOf = [&](const ObjectData *object) {
        ObjectData copy = *object;
        copy.oneLine = writtenOnOneLine(object->isa);
        return objectIndent + serializeObject(copy, objectIndent) + '\n';
    };
    // An added object goes before the first original object (in file order, between `from`
    // and `to`) with a larger id. The originals lead the list in file order; the running
    // maximum of their ids finds that one by binary search, so many additions stay cheap.
    const qsizetype originals = std::find_if(d->objects.begin(), d->objects.end(),
                                             [](const ObjectData &object) { return object.added; })
                                    .index();
    QHash<qsizetype, std::pair<qsizetype, QStringList>> runningMaxima; // by `from`: first index, maxima
    auto placeAmong = [&](const ObjectData *object, qsizetype from, qsizetype to, qsizetype fallback) {
        auto &[first, maxima] = runningMaxima[from];
        if (maxima.isEmpty()) {
            const auto positions = std::views::iota(qsizetype(0), originals);
            auto keyStart = [this](qsizetype i) { return d->objects[i].keyStart; };
            first = std::ranges::lower_bound(positions, from, {}, keyStart) - positions.begin();
            const qsizetype last = std::ranges::lower_bound(positions, to, {}, keyStart) - positions.begin();
            for (qsizetype i = first; i < last; ++i) {
                const QString &id = d->objects[i].id;
                maxima.append(maxima.isEmpty() || maxima.last() < id ? id : maxima.last());
            }
        }
        const auto found = std::upper_bound(maxima.cbegin(), maxima.cend(), object->id);
        if (found == maxima.cend())
            return fallback;
        return d->objects[first + (found - maxima.cbegin())].lineStart;
    };

    for (const ObjectData *object : added) {
        if (d->sections.isEmpty()) {
            qsizetype close = d->objectsClose;
            qsizetype lineStart = close;
            while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
                --lineStart;
            const qsizetype fallback = lineStart > 0 && text[lineStart - 1] == '\n' ? lineStart : close;
            const qsizetype at = placeAmong(object, 0, text.size(), fallback);
            QByteArray line = lineOf(object);
            if (at > 0 && text[at - 1] != '\n')
                line.prepend('\n');
            edits.append({at, at, object->id, line});
            continue;
        }
        const auto section = std::find_if(d->sections.cbegin(), d->sections.cend(),
                                          [object](const detail::SectionMarker &s) { return s.isa == object->isa; });
        if (section != d->sections.cend()) {
            const qsizetype at = placeAmong(object, section->beginLineStart, section->endLineStart, section->endLineStart);
            edits.append({at, at, object->id, lineOf(object)});
        } else {
            newSections[object->isa] += lineOf(object);
        }
    }
    // A section whose objects are all deleted goes with its markers and one blank line.
    for (const detail::SectionMarker &section : d->sections) {
        if (newSections.contains(section.isa))
            continue;
        bool empty = std::none_of(added.cbegin(), added.cend(),
                                  [&section](const ObjectData *object) { return object->isa == section.isa; });
        bool hadObjects = false;
        for (const ObjectData &object : d->objects) {
            if (object.added || object.keyStart < section.beginLineStart || object.keyStart >= section.endLineStart)
                continue;
            hadObjects = true;
            empty = empty && object.deleted;
        }
        if (!empty || !hadObjects)
            continue;
        qsizetype start = section.beginLineStart;
        qsizetype end = section.endLineEnd;
        // The blank line after the section, else the one before it (either line break form).
        const QByteArrayView after = QByteArrayView(text).sliced(end);
        const QByteArrayView before = QByteArrayView(text).first(start);
        if (after.startsWith("\n"))
            ++end;
        else if (after.startsWith("\r\n"))
            end += 2;
        else if (before.endsWith("\n\n"))
            --start;
        else if (before.endsWith("\r\n\r\n"))
            start -= 2;
        edits.append({start, end, {}, {}});
    }
    for (auto it = newSections.cbegin(); it != newSections.cend(); ++it) {
        const QByteArray body = "/* Begin " + it.key().toUtf8() + " section */\n" + it.value() + "/* End "
                                + it.key().toUtf8() + " section */\n";
        const auto next = std::find_if(d->sections.cbegin(), d->sections.cend(),
                                       [&it](const detail::SectionMarker &s) { return s.isa > it.key(); });
        if (next != d->sections.cend())
            edits.append({next->beginLineStart, next->beginLineStart, it.key(), body + '\n'});
        else
            edits.append({d->sections.last().endLineEnd, d->sections.last().endLineEnd, it.key(), '\n' + body});
    }

    // Insertions before replacements at one offset; insertions among themselves by their order.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        if (a.start != b.start)
            return a.start < b.start;
        const bool aInserts = a.start == a.end;
        const bool bInserts = b.start == b.end;
        if (aInserts != bInserts)
            return aInserts;
        return a.order < b.order;
    });
    // A file with Windows line ends keeps them in what is written into it.
    const qsizetype firstBreak = text.indexOf('\n');
    const bool crlf = firstBreak > 0 && text[firstBreak - 1] == '\r';
    QByteArray out;
    out.reserve(text.size() + 1024);
    qsizetype position = 0;
    for (const Edit &edit : edits) {
        // Edits inside a removed section are covered by its removal.
        if (edit.start < position)
            continue;
        out += QByteArrayView(text).sliced(position, edit.start - position);
        if (crlf) {
            QByteArray converted = edit.text;
            converted.replace("\r\n", "\n");
            out += converted.replace("\n", "\r\n");
        } else {
            out += edit.text;
        }
        position = edit.end;
    }
    out += QByteArrayView(text).sliced(position);
    return out;
}

ProjectResult<void> XcodeProject::write(const QString &xcodeprojPath, const QStringList &allowedRoots) const
{
    const QString bundle = xcodeprojPath.isEmpty() ? d->path : xcodeprojPath;
    if (bundle.isEmpty())
        return std::unexpected(makeError(XcodeProjectError::Kind::writeFailed, {}, u"no path to write to"_s));
    const QString file = fs::join(bundle, u"project.pbxproj"_s);
    // The text was valid UTF-8 when read and every change is encoded as UTF-8, so this is lossless.
    if (auto written = fs::writeText(QString::fromUtf8(data()), file, allowedRoots); !written)
        return std::unexpected(makeError(XcodeProjectError::Kind::writeFailed, file, written.error().message));
    return {};
}

} // namespace varnolt::xcodeproj
