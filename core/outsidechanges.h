#pragma once

#include "core/localfiledocument.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace varnolt {

/// What a save found changed in its file by someone else since the file was read (or last
/// written), by the rows' keys.
struct OutsideChanges {
    /// The file's value of each entry changed there; none where the entry is gone.
    QHash<QString, std::optional<QString>> values;
    /// The entries among them that the rows edited too: left as the file holds them, for the
    /// user to choose.
    QStringList conflicts;
    /// A file holding several languages (a String Catalog): the same for each language other
    /// than the one the save was made for, by language code.
    QHash<QString, std::shared_ptr<const OutsideChanges>> otherLanguages;

    bool isEmpty() const { return values.isEmpty() && otherLanguages.isEmpty(); }
};

/// One entry looked at by a save: what the rows were shown of it (`shown`, none when they were
/// not), what the file holds now (`now`, none when it is gone) and what the rows hold
/// (`wanted`). An entry the file changed since is noted in `found` (made when needed); when
/// the rows changed it too, to something else, it is a conflict and true comes back: the
/// save leaves the file's value.
inline bool noteOutsideChange(std::shared_ptr<OutsideChanges> &found, const QString &key,
                              const std::optional<QString> &shown, const std::optional<QString> &now,
                              const QString &wanted)
{
    if (now == shown)
        return false;
    if (!found)
        found = std::make_shared<OutsideChanges>();
    found->values.insert(key, now);
    const QString &was = shown ? *shown : QString();
    if (wanted == was || wanted == now.value_or(QString()))
        return false;
    found->conflicts.append(key);
    return true;
}

/// Implemented by the state of a format whose writes look for changes made by others.
class OutsideChangesSource {
public:
    virtual ~OutsideChangesSource() = default;
    /// What the write that made this state found; null when nothing.
    virtual std::shared_ptr<const OutsideChanges> outsideChanges() const = 0;
};

/// What the write that made `document` found changed by others; null when nothing (or when its
/// format does not look).
inline std::shared_ptr<const OutsideChanges> outsideChangesOf(const LocalFileDocument &document)
{
    const auto *source = dynamic_cast<const OutsideChangesSource *>(document.state.get());
    return source ? source->outsideChanges() : nullptr;
}

} // namespace varnolt
