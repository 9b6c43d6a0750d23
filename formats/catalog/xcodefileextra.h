#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

namespace varnolt {

/// The kind of one step of a String Catalog value's path.
enum class XcodeStringNode {
    stringUnit,
    plural,
    device,
};

/// Where a String Catalog value sits: one node and one key per level, the entry key first.
/// Carried in the extras of lines, cells and rows under ExtrasKey::XcodeExtras.
struct XcodeFileExtra {
    /// Shared by every form of one variation map of one entry in one language.
    QUuid uuid;
    QList<XcodeStringNode> nodes;
    QList<QString> keys;

    /// True when the path runs through a plural or device map.
    bool hasVariation() const
    {
        return nodes.contains(XcodeStringNode::plural) || nodes.contains(XcodeStringNode::device);
    }

    friend bool operator==(const XcodeFileExtra &, const XcodeFileExtra &) = default;
};

} // namespace varnolt

Q_DECLARE_METATYPE(varnolt::XcodeStringNode)
Q_DECLARE_METATYPE(varnolt::XcodeFileExtra)
