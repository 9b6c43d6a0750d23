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
};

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
