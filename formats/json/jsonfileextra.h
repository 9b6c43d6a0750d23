#pragma once

#include "core/localfiledocument.h"
#include "core/localizable.h"
#include "core/outsidechanges.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace varnolt {

/// The kind of JSON node a line came from, kept in its extras under
/// ExtrasKey::JSONStringNodeName as the case name. Rows the user adds carry none.
enum class JSONNodeType { number, string, boolean, array, object, null, unknown };

/// The case name ("number", "string", "bool" for `boolean`, ...).
QString rawValue(JSONNodeType type);
/// The case of that name, or none.
std::optional<JSONNodeType> jsonNodeTypeFromRawValue(const QString &text);

/// The structure of one JSON file that its flat lines do not carry: which flattened keys were
/// arrays and which Booleans, and the file's layout, for writing a whole document (a blank
/// file) in the shape of the file it came from.
struct JSONFileExtra {
    QSet<QString> keysArray;
    QHash<QString, bool> keysBool;
    /// One level of indentation of the file ("  " when it has none to copy).
    QByteArray indentUnit = QByteArrayLiteral("  ");
    /// The file's line break.
    QByteArray lineBreak = QByteArrayLiteral("\n");
    /// Whether its strings write "/" as "\/", and characters past ASCII as "\u" escapes.
    bool escapesSlash = false;
    bool escapesNonAscii = false;

    friend bool operator==(const JSONFileExtra &, const JSONFileExtra &) = default;
};

/// A member's place in a file: the member names from the root, array indices as decimal text.
using JSONPath = QStringList;

/// The value each member was shown with, by the path its row was read with: the values of the
/// read, shared by every write after it, and what the writes changed since. A write of one
/// value of a large file copies none of the others.
class JSONShownValues {
public:
    JSONShownValues() = default;
    explicit JSONShownValues(QHash<JSONPath, QString> read)
        : m_read(std::make_shared<const QHash<JSONPath, QString>>(std::move(read)))
    {
    }

    /// The value shown at `path`, or null.
    const QString *find(const JSONPath &path) const
    {
        if (!m_changes.isEmpty()) {
            if (const auto changed = m_changes.constFind(path); changed != m_changes.cend())
                return *changed ? &**changed : nullptr;
        }
        return readValue(path);
    }
    QString value(const JSONPath &path) const
    {
        const QString *found = find(path);
        return found ? *found : QString();
    }
    bool contains(const JSONPath &path) const { return find(path) != nullptr; }
    qsizetype size() const
    {
        qsizetype count = m_read ? m_read->size() : 0;
        for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
            const bool read = readValue(it.key()) != nullptr;
            count += (*it && !read) ? 1 : (!*it && read) ? -1 : 0;
        }
        return count;
    }
    /// The value the read showed at `path` (whatever writes changed since), or null.
    const QString *readValue(const JSONPath &path) const
    {
        if (!m_read)
            return nullptr;
        const auto found = m_read->constFind(path);
        return found != m_read->cend() ? &*found : nullptr;
    }
    void insert(const JSONPath &path, const QString &value) { m_changes.insert(path, value); }
    void remove(const JSONPath &path)
    {
        if (readValue(path))
            m_changes.insert(path, std::nullopt);
        else
            m_changes.remove(path);
    }
    /// Calls `visit(path, value)` for every value shown.
    template <typename Visit>
    void forEach(const Visit &visit) const
    {
        if (m_read) {
            for (auto it = m_read->cbegin(); it != m_read->cend(); ++it) {
                if (!m_changes.contains(it.key()))
                    visit(it.key(), it.value());
            }
        }
        for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
            if (*it)
                visit(it.key(), **it);
        }
    }

private:
    std::shared_ptr<const QHash<JSONPath, QString>> m_read;
    /// Values changed since the read; none for one removed.
    QHash<JSONPath, std::optional<QString>> m_changes;
};

/// A write after which the file holds each of its lines as the rows show it (none left as
/// others changed it): its lines and the bytes it left.
struct JSONSettledWrite {
    FileLines lines;
    QByteArray bytes;
};

/// What the rows of one file were read with: whether it could be read, the value each member
/// was shown with, and its structure.
struct JSONReadSnapshot {
    /// False when the file could not be read or parsed: it is then never written from rows.
    bool readable = true;
    /// By the path each row was read with.
    JSONShownValues shown;
    /// Rows whose member our own writes moved (array elements after a removed one): the path
    /// the row was read with -> where the member is now.
    QHash<JSONPath, JSONPath> moved;
    JSONFileExtra structure;
    /// Dotted keys an object of the file names more than once: rows cannot tell those members
    /// apart, so the file is not written from them.
    QStringList repeatedKeys;
    /// The file's bytes when its rows were read (none when not known): a value taken back to
    /// what it was read as gets its text as read, escapes and all.
    std::optional<QByteArray> bytesAsRead;
    /// The write that made this snapshot, when it settled every line: a later write of the same
    /// rows over the same bytes looks only at the values changed since.
    std::optional<JSONSettledWrite> settled;
};

/// What the rows of a file were read with, kept in the file's document.
class JSONFileState final : public FormatState, public OutsideChangesSource {
public:
    explicit JSONFileState(JSONReadSnapshot snapshot, std::shared_ptr<const OutsideChanges> outside = nullptr)
        : snapshot(std::move(snapshot)), outside(std::move(outside))
    {
    }
    const JSONReadSnapshot snapshot;
    /// Entries the write that made this state found changed by others; null when none.
    const std::shared_ptr<const OutsideChanges> outside;
    std::shared_ptr<const OutsideChanges> outsideChanges() const override { return outside; }
};

/// The structure of a file's last read, shared by the copies of its `File` (kept in its extras
/// under ExtrasKey::JSONExtras), so that the write of another file of the group (a blank one)
/// can take the shape of the file its rows came from. Reads run on the editor's queue while a
/// write of another file may read it, hence the lock.
class JSONFileExtraSlot {
public:
    std::optional<JSONFileExtra> extra() const
    {
        std::lock_guard lock(m_mutex);
        return m_extra;
    }
    void setExtra(JSONFileExtra extra)
    {
        std::lock_guard lock(m_mutex);
        m_extra = std::move(extra);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<JSONFileExtra> m_extra;
};

using JSONFileExtraSlotPtr = std::shared_ptr<JSONFileExtraSlot>;

} // namespace varnolt

Q_DECLARE_METATYPE(varnolt::JSONFileExtra)
Q_DECLARE_METATYPE(varnolt::JSONFileExtraSlotPtr)
