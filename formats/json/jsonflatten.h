#pragma once

#include "core/error.h"
#include "core/localizable.h"
#include "formats/json/jsonfileextra.h"

#include <QByteArrayView>

namespace varnolt {

/// One JSON file read into lines.
struct JSONReadResult {
    /// One line per string, number, Boolean or null (and per array inside an array), in reading
    /// order: key the member names joined with ".", array elements by index ("list.0").
    QList<FileLineValueHolder> lines;
    /// What the lines were read with, for the writer.
    JSONReadSnapshot snapshot;
};

/// Reads the bytes of one JSON file. An empty or blank file gives no lines. Bytes that are not
/// JSON fail with the parse position; a top level that is not an object fails with
/// `JSONFileReadeError::Case::notValidJSONObject`.
Result<JSONReadResult> readJSONLines(QByteArrayView bytes);

/// Whether the bytes hold nothing but white space (such a file is read and written as empty).
bool isBlankJSON(QByteArrayView bytes);

} // namespace varnolt
