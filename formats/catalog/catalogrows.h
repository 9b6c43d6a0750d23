#pragma once

#include "core/localizable.h"
#include "formats/catalog/stringcatalog.h"
#include "formats/catalog/xcodefileextra.h"

#include <QList>
#include <QString>

#include <functional>

namespace varnolt {

/// One value of a catalog as the editor sees it: the row key and where the value sits.
struct CatalogLine {
    QString rowKey;
    QString value;
    QList<XcodeStringNode> nodes;
    QList<QString> keys;
    /// The innermost variation map's uuid, or the entry's for a plain unit (when asked for).
    QUuid uuid;
};

/// The values of one localization of an entry, flattened into rows: the plain unit under the
/// entry key, each plural or device form under "key.form" (device maps win over plural maps).
/// In the source language a missing localization or an empty unit shows the entry key.
/// With `makeUuids` every line gets the uuid of its map (a fresh one per map or plain unit).
void flattenLocalization(const StringLocalization *localization, const QString &entryKey,
                         const QString &language, const QString &sourceLanguage,
                         bool makeUuids, const std::function<void(CatalogLine &&)> &sink);

/// Identifies one value of a catalog: its language and value path.
QString catalogValueId(const QString &language, const QList<XcodeStringNode> &nodes,
                       const QList<QString> &keys);

/// The lines of one language of a catalog, in entry order; entries with an empty key give none.
/// Each line carries a fresh XcodeFileExtra under ExtrasKey::XcodeExtras (one uuid per entry, or
/// per variation map shared by its forms).
QList<FileLineValueHolder> catalogLines(const StringCatalog &catalog, const QString &language);

} // namespace varnolt
