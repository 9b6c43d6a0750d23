#include "formats/catalog/catalogshape.h"

#include "core/extraskeys.h"

namespace varnolt {

namespace {

struct Shape {
    QList<XcodeStringNode> nodes;
    QList<QString> keys;
};

// Where a value with these extras goes: its variation path, or the plain unit of `plainKey`.
Shape shapeOf(const Extras &extras, const QString &plainKey)
{
    const auto found = extras.constFind(ExtrasKey::XcodeExtras);
    if (found != extras.cend() && found->metaType() == QMetaType::fromType<XcodeFileExtra>()) {
        const auto *extra = static_cast<const XcodeFileExtra *>(found->constData());
        if (extra->hasVariation() && !extra->keys.isEmpty() && extra->nodes.size() == extra->keys.size())
            return {extra->nodes, extra->keys};
    }
    return {{XcodeStringNode::stringUnit}, {plainKey}};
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

std::optional<CatalogShapeConflict> catalogShapeConflict(const QList<FileValueSetPtr> &rows, const FileValueSet &row,
                                                         Language language, const QString &entryKey)
{
    const FileLineValuePtr own = valueFor(row.values, language);
    if (own && entryKey.isEmpty())
        return std::nullopt;
    const Shape wanted = shapeOf(own ? own->extras : row.extras, entryKey.isEmpty() ? row.key : entryKey);
    const QString &entry = wanted.keys.first();
    std::optional<CatalogShapeConflict> conflict;
    for (const FileValueSetPtr &other : rows) {
        // The rows of an entry are keyed by it, or by it and their forms.
        if (!other || other.get() == &row || !other->key.startsWith(entry))
            continue;
        const FileLineValuePtr held = valueFor(other->values, language);
        if (!held)
            continue;
        const Shape shape = shapeOf(held->extras, other->key);
        if (shape.keys.first() != entry)
            continue;
        if (const auto node = parting(wanted, shape)) {
            if (!conflict)
                conflict = CatalogShapeConflict{*node, entry, {}};
            conflict->rowKeys.append(other->key);
        }
    }
    return conflict;
}

} // namespace varnolt
