#pragma once

// The parser behind parsePlist(), also used by the project to learn where each object of the
// objects table stands in the text. Internal to platform/xcodeproj.

#include "platform/xcodeproj/plist.h"

namespace varnolt::xcodeproj::detail {

/// One entry of the objects table and where it stands in the text (byte offsets).
struct ObjectSpan {
    QString id;
    QString annotation; ///< the comment after the id, without "/* */"
    PlistDictionary fields; ///< the entry's value when it is a dictionary
    bool isDictionary = false;
    qsizetype keyStart = 0; ///< first byte of the id
    qsizetype end = 0;      ///< just after the entry's ";"
};

/// Takes the entries of the objects table as the parser meets them, while their text is still
/// in the processor's cache.
class ObjectSink {
public:
    virtual void object(ObjectSpan &&span) = 0;

protected:
    ~ObjectSink() = default;
};

/// What the project needs beyond the value: the objects table's entries and its braces.
struct ObjectsLayout {
    ObjectSink *sink = nullptr;
    int tables = 0;       ///< "objects" dictionaries met in the root dictionary
    qsizetype open = -1;  ///< offset of the objects table's "{"
    qsizetype close = -1; ///< offset of its "}"
};

/// Parses `text`; when `layout` is given, the entries of the root dictionary's "objects"
/// dictionary go to its sink (that dictionary is left empty in the value: the project keeps
/// each object once).
std::expected<PlistValue, PlistParseError> parse(QByteArrayView text, int maxDepth, ObjectsLayout *layout);

} // namespace varnolt::xcodeproj::detail
