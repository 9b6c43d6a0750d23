#pragma once

// The parser behind parsePlist(), also used by the project to learn where each object of the
// objects table stands in the text. Internal to platform/xcodeproj.

#include "platform/xcodeproj/plist.h"

namespace varnolt::xcodeproj::detail {

/// Where one entry of the objects table stands in the text (byte offsets).
struct ObjectSpan {
    QString id;
    qsizetype keyStart = 0; ///< first byte of the id
    qsizetype end = 0;      ///< just after the entry's ";"
};

/// What the project needs beyond the value: the objects table's entries and its braces.
struct ObjectsLayout {
    QList<ObjectSpan> spans;
    qsizetype open = -1;  ///< offset of the objects table's "{"
    qsizetype close = -1; ///< offset of its "}"
};

/// Parses `text`; when `layout` is given, records the entries of the root dictionary's
/// "objects" dictionary.
std::expected<PlistValue, PlistParseError> parse(QByteArrayView text, int maxDepth, ObjectsLayout *layout);

} // namespace varnolt::xcodeproj::detail
