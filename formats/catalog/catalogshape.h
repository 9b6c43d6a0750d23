#pragma once

#include "core/language.h"
#include "core/localfiledocument.h"
#include "core/localizable.h"
#include "formats/catalog/catalogjson.h"
#include "formats/catalog/xcodefileextra.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A String Catalog holds an entry in one language either as one plain value or as a plural or
// device map (maps nest). The rows of an entry merge the shapes of all languages, so a row can
// offer a cell whose value would be written beside another shape of its entry in that language,
// where a read of the file never finds it again.
namespace varnolt {

struct LoadedCatalog;

/// The one rule of where a value is found again: a read takes a localization's device map over
/// its plural map over its plain unit, so a value at `nodes`/`keys` (a path as XcodeFileExtra
/// holds it, the entry's key first) is read back only where no level it passes holds a shape a
/// read takes instead, and where it would not hide what a read takes now (a plain value beside
/// which forms would be made). Gives the shape `localization` (one language's, as the file holds
/// it, or null) holds where the path parts from it; none where the value fits.
std::optional<XcodeStringNode> catalogShapeHeld(const catalogjson::Value *localization,
                                                const QList<XcodeStringNode> &nodes, const QList<QString> &keys);

/// "German holds this entry as plural forms": how `language` holds an entry, for the user.
QString catalogShapeText(XcodeStringNode heldAs, Language language);

/// The catalog a String Catalog document holds (as read or last written), or null.
std::shared_ptr<const LoadedCatalog> catalogOfDocument(const LocalFileDocumentPtr &document);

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

/// The rows of a catalog group by the key of the entry their values go to, so that the shape
/// rule reads the rows of one entry, never the whole group: its cost per cell stays the same at
/// any size.
class CatalogEntryRows {
public:
    CatalogEntryRows() = default;
    explicit CatalogEntryRows(const QList<FileValueSetPtr> &rows) { update(rows); }

    /// Indexes `rows` unless they are the list indexed last. The copy kept here shares the list's
    /// buffer, so any change of the list (a row added, removed, moved) detaches it from that
    /// buffer and is seen.
    void update(const QList<FileValueSetPtr> &rows);
    /// Drops the index: a row's key changed in place, which the list does not show.
    void invalidate() { m_valid = false; }
    /// The rows with a value, or a place of their own, in `entry`, in row order.
    const QList<const FileValueSet *> &rowsOf(const QString &entry) const;
    /// `language`'s localization of `entry` in `file`, parsed from its bytes; null where it has
    /// none. The last entry asked for is kept: the cells of one row ask about one entry.
    const catalogjson::Value *localizationIn(const std::shared_ptr<const LoadedCatalog> &file, const QString &entry,
                                             const QString &language) const;

private:
    QList<FileValueSetPtr> m_rows;
    QHash<QString, QList<const FileValueSet *>> m_byEntry;
    bool m_valid = false;
    struct LastEntry {
        std::shared_ptr<const LoadedCatalog> file;
        int index = -1;
        std::optional<catalogjson::Value> value;
    };
    mutable LastEntry m_lastEntry;
};

/// Whether a value of `row` in `language` would stand beside another shape of its entry: the
/// cell's place is the path its value carries, or for a cell without a value the row's (a
/// plain row's under its current key, or `entryKey` when given: a row renamed or added there).
/// The language's shapes are those `file` holds (catalogShapeHeld, the rule its writer follows),
/// and those of the values the entry's rows hold in it that the file does not have yet; against
/// those a cell that holds a value already keeps its place. With `entryKey`, an empty cell
/// conflicts with nothing: it writes nothing.
std::optional<CatalogShapeConflict> catalogShapeConflict(const CatalogEntryRows &entries,
                                                         const std::shared_ptr<const LoadedCatalog> &file,
                                                         const FileValueSet &row, Language language,
                                                         const QString &entryKey = {});
/// The same over `rows`, indexed for this one question.
std::optional<CatalogShapeConflict> catalogShapeConflict(const QList<FileValueSetPtr> &rows,
                                                         const std::shared_ptr<const LoadedCatalog> &file,
                                                         const FileValueSet &row, Language language,
                                                         const QString &entryKey = {});

/// The entry `row`'s cell in `language` goes to, and the rows of that entry whose value there
/// (a non-empty one) stands in another shape than the cell's place.
struct CatalogOtherShapes {
    QString entryKey;
    QList<const FileValueSet *> rows;
};
CatalogOtherShapes catalogOtherShapes(const CatalogEntryRows &entries, const FileValueSet &row, Language language);

} // namespace varnolt
