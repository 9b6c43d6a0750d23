#pragma once

#include "core/localfiledocument.h"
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

/// What the rows of one file were read with: whether it could be read, the value each member
/// was shown with, and its structure.
struct JSONReadSnapshot {
    /// False when the file could not be read or parsed: it is then never written from rows.
    bool readable = true;
    /// By the path each row was read with.
    QHash<JSONPath, QString> shown;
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
