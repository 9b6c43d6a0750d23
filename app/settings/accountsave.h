#pragma once

#include "core/storage/keys.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace varnolt {

/// Keychain items of one settings view, each stored, or removed when none.
using AccountItems = QList<std::pair<Keys, std::optional<QString>>>;

/// Writes `items` to the keychain and, once every write is in, tells the user in `view`: an
/// error toast naming the item that failed, a warning `memoryOnlyText` when the keychain could
/// keep them only in memory for this run, else "Successfully saved". `kept` learns which of the
/// last two it was. Unless a write failed, "NotificationAccountSettingChanges" is posted 0.3 s
/// later, so the translation engines take the new account.
void saveAccountItems(const AccountItems &items, QWidget *view, const QString &memoryOnlyText,
                      std::function<void(bool inMemoryOnly)> kept = {});

} // namespace varnolt
