#include "formats/catalog/catalogshape.h"

#include "core/extraskeys.h"
#include "formats/catalog/catalogdocument.h"
#include "text/uitext.h"

namespace varnolt {

namespace {

using catalogjson::Value;

const Value *present(const Value *value)
{
    return value && !value->isNull() ? value : nullptr;
}

// The shape a read takes of `localization`.
XcodeStringNode readShape(const Value &localization)
{
    const Value *variations = present(localization.member("variations"));
    if (variations && variations->isObject()) {
        if (present(variations->member("device")))
            return XcodeStringNode::device;
        if (present(variations->member("plural")))
            return XcodeStringNode::plural;
    }
    return XcodeStringNode::stringUnit;
}

struct Shape {
    QList<XcodeStringNode> nodes;
    QList<QString> keys;
};

const XcodeFileExtra *variationExtra(const Extras &extras)
{
    const auto found = extras.constFind(ExtrasKey::XcodeExtras);
    if (found == extras.cend() || found->metaType() != QMetaType::fromType<XcodeFileExtra>())
        return nullptr;
    const auto *extra = static_cast<const XcodeFileExtra *>(found->constData());
    if (extra->hasVariation() && !extra->keys.isEmpty() && extra->nodes.size() == extra->keys.size())
        return extra;
    return nullptr;
}

// Where a value with these extras goes: its variation path, or the plain unit of `plainKey`.
Shape shapeOf(const Extras &extras, const QString &plainKey)
{
    if (const XcodeFileExtra *extra = variationExtra(extras))
        return {extra->nodes, extra->keys};
    return {{XcodeStringNode::stringUnit}, {plainKey}};
}

// The entry a value with these extras goes to, without copying its path.
const QString &entryOf(const Extras &extras, const QString &plainKey)
{
    const XcodeFileExtra *extra = variationExtra(extras);
    return extra ? extra->keys.first() : plainKey;
}

// The node of `held` where it parts from `wanted` in a way one localization cannot hold both
// (a unit beside a map, a plural map beside a device map); none when both fit.
std::optional<XcodeStringNode> parting(const Shape &wanted, const Shape &held)
{
    for (qsizetype i = 0; i < wanted.nodes.size() && i < held.nodes.size(); ++i) {
        if (wanted.nodes[i] != held.nodes[i])
            return held.nodes[i];
        if (wanted.nodes[i] == XcodeStringNode::stringUnit)
            return std::nullopt; // one place
        // Different forms of one map are apart.
        if (i + 1 >= wanted.keys.size() || i + 1 >= held.keys.size() || wanted.keys[i + 1] != held.keys[i + 1])
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<XcodeStringNode> catalogShapeHeld(const Value *localization, const QList<XcodeStringNode> &nodes,
                                                const QList<QString> &keys)
{
    const Value *at = present(localization);
    for (qsizetype i = 0; at && at->isObject() && i < nodes.size(); ++i) {
        const XcodeStringNode read = readShape(*at);
        const XcodeStringNode wanted = nodes[i];
        if (wanted == XcodeStringNode::stringUnit)
            return read == XcodeStringNode::stringUnit ? std::nullopt : std::optional(read);
        if (read != wanted) {
            // Nothing a read shows is there yet (no unit, no map): the forms are made.
            if (read == XcodeStringNode::stringUnit && !present(at->member("stringUnit")))
                return std::nullopt;
            return read;
        }
        const Value *map = at->member("variations")->member(wanted == XcodeStringNode::device ? "device" : "plural");
        at = map->isObject() && i + 1 < keys.size() ? present(map->member(catalogjson::toStdString(keys[i + 1]))) : nullptr;
    }
    return std::nullopt;
}

QString catalogShapeText(XcodeStringNode heldAs, Language language)
{
    const char16_t *key = heldAs == XcodeStringNode::plural   ? u"shape_held_plural"
                          : heldAs == XcodeStringNode::device ? u"shape_held_device"
                                                              : u"shape_held_plain";
    return UIText::format(key, language.localizedName());
}

std::shared_ptr<const LoadedCatalog> catalogOfDocument(const LocalFileDocumentPtr &document)
{
    const auto *state = document ? document->stateAs<CatalogDocumentState>() : nullptr;
    return state ? state->loaded : nullptr;
}

void CatalogEntryRows::update(const QList<FileValueSetPtr> &rows)
{
    if (m_valid && m_rows.constData() == rows.constData() && m_rows.size() == rows.size())
        return;
    m_rows = rows;
    m_byEntry.clear();
    m_byEntry.reserve(rows.size());
    for (const FileValueSetPtr &row : std::as_const(m_rows)) {
        if (!row)
            continue;
        const QString *last = &entryOf(row->extras, row->key);
        m_byEntry[*last].append(row.get());
        // The values of a row nearly always share its entry; one that does not is found there too.
        for (const FileLineValuePtr &value : std::as_const(row->values)) {
            const QString &entry = entryOf(value->extras, row->key);
            if (entry == *last)
                continue;
            QList<const FileValueSet *> &list = m_byEntry[entry];
            if (list.isEmpty() || list.last() != row.get())
                list.append(row.get());
            last = &entry;
        }
    }
    m_valid = true;
}

const QList<const FileValueSet *> &CatalogEntryRows::rowsOf(const QString &entry) const
{
    static const QList<const FileValueSet *> none;
    const auto found = m_byEntry.constFind(entry);
    return found == m_byEntry.cend() ? none : *found;
}

const Value *CatalogEntryRows::localizationIn(const std::shared_ptr<const LoadedCatalog> &file, const QString &entry,
                                              const QString &language) const
{
    if (!file)
        return nullptr;
    const int index = file->entryIndex.value(entry, -1);
    if (index < 0)
        return nullptr;
    if (m_lastEntry.file != file || m_lastEntry.index != index) {
        auto value = file->entryValue(index);
        m_lastEntry = {file, index, value ? std::optional(std::move(*value)) : std::nullopt};
    }
    if (!m_lastEntry.value)
        return nullptr;
    const Value *localizations = m_lastEntry.value->member("localizations");
    return localizations && localizations->isObject() ? localizations->member(catalogjson::toStdString(language))
                                                      : nullptr;
}

namespace {

// The rows of `entry` besides `row` whose value in `language` parts from the place `wanted`;
// `heldAs` gets the first step where one parts.
QList<const FileValueSet *> partingRows(const CatalogEntryRows &entries, const FileValueSet &row, Language language,
                                        const Shape &wanted, std::optional<XcodeStringNode> &heldAs)
{
    const QString &entry = wanted.keys.first();
    QList<const FileValueSet *> rows;
    for (const FileValueSet *other : entries.rowsOf(entry)) {
        if (other == &row)
            continue;
        const FileLineValuePtr held = valueFor(other->values, language);
        // An emptied cell writes nothing: it holds no shape.
        if (!held || held->value.isEmpty())
            continue;
        const Shape shape = shapeOf(held->extras, other->key);
        if (shape.keys.first() != entry)
            continue;
        if (const auto node = parting(wanted, shape)) {
            if (!heldAs)
                heldAs = node;
            rows.append(other);
        }
    }
    return rows;
}

QStringList keysOf(const QList<const FileValueSet *> &rows)
{
    QStringList keys;
    for (const FileValueSet *row : rows)
        keys.append(row->key);
    return keys;
}

} // namespace

std::optional<CatalogShapeConflict> catalogShapeConflict(const CatalogEntryRows &entries,
                                                         const std::shared_ptr<const LoadedCatalog> &file,
                                                         const FileValueSet &row, Language language,
                                                         const QString &entryKey)
{
    const FileLineValuePtr own = valueFor(row.values, language);
    // A row added or renamed carries its empty cells along, and an empty cell writes nothing:
    // it holds no shape, wherever it would go.
    if (!entryKey.isEmpty() && own && own->value.isEmpty())
        return std::nullopt;
    const Shape wanted = shapeOf(own ? own->extras : row.extras, entryKey.isEmpty() ? row.key : entryKey);
    const QString &entry = wanted.keys.first();
    if (const auto held =
            catalogShapeHeld(entries.localizationIn(file, entry, language.code()), wanted.nodes, wanted.keys)) {
        std::optional<XcodeStringNode> shown;
        QStringList rowKeys = keysOf(partingRows(entries, row, language, wanted, shown));
        // Rows showing another shape than the file's are not the ones to edit.
        if (shown != held)
            rowKeys.clear();
        return CatalogShapeConflict{*held, entry, rowKeys};
    }
    if (own && entryKey.isEmpty())
        return std::nullopt;
    std::optional<XcodeStringNode> heldAs;
    QStringList rowKeys = keysOf(partingRows(entries, row, language, wanted, heldAs));
    if (!heldAs)
        return std::nullopt;
    return CatalogShapeConflict{*heldAs, entry, rowKeys};
}

CatalogOtherShapes catalogOtherShapes(const CatalogEntryRows &entries, const FileValueSet &row, Language language)
{
    const FileLineValuePtr own = valueFor(row.values, language);
    const Shape wanted = shapeOf(own ? own->extras : row.extras, row.key);
    std::optional<XcodeStringNode> heldAs;
    return {wanted.keys.first(), partingRows(entries, row, language, wanted, heldAs)};
}

std::optional<CatalogShapeConflict> catalogShapeConflict(const QList<FileValueSetPtr> &rows,
                                                         const std::shared_ptr<const LoadedCatalog> &file,
                                                         const FileValueSet &row, Language language,
                                                         const QString &entryKey)
{
    return catalogShapeConflict(CatalogEntryRows(rows), file, row, language, entryKey);
}

} // namespace varnolt
