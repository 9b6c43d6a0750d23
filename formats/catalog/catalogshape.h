#pragma once

#include "core/language.h"
#include "core/localizable.h"
#include "formats/catalog/xcodefileextra.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A String Catalog holds an entry in one language either as one plain value or as a plural or
// device map (maps nest). The rows of an entry merge the shapes of all languages, so a row can
// offer a cell whose value would be written beside another shape of its entry in that language,
// where a read of the file never finds it again.
namespace varnolt {

/// How a language already holds a cell's entry, where that differs from where the cell's value
/// would go.
struct CatalogShapeConflict {
    /// The step where the two parted: `plural` or `device` forms, or `stringUnit` (one plain value).
    XcodeStringNode heldAs = XcodeStringNode::stringUnit;
    /// The entry's key.
    QString entryKey;
    /// The rows holding the entry that way in that language, in row order.
    QStringList rowKeys;
};

/// Whether a value of `row` in `language` would stand beside another shape of its entry: the
/// cell's place is the path its value carries, or for a cell without a value the row's (a
/// plain row's under its current key, or `entryKey` when given: a row renamed or added there);
/// the language's shapes are those of the values `rows` hold in it. A cell that holds a value
/// already keeps its place and conflicts with nothing.
std::optional<CatalogShapeConflict> catalogShapeConflict(const QList<FileValueSetPtr> &rows, const FileValueSet &row,
                                                         Language language, const QString &entryKey = {});

} // namespace varnolt
