#pragma once

#include "core/error.h"
#include "core/localizable.h"
#include "core/localfiledocument.h"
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

/// Bytes that are not JSON: the parser's reason with its line and column.
class JSONSyntaxError final : public AppError {
public:
    explicit JSONSyntaxError(ParseError where) : m_where(std::move(where)) {}
    const ParseError &where() const { return m_where; }
    QString message() const override;
    // A damaged file is the user's to fix: the generic network text would mislead.
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    ParseError m_where;
};

/// Reads the bytes of one JSON file. An empty or blank file gives no lines. Bytes that are not
/// JSON fail with a JSONSyntaxError; a top level that is not an object fails with
/// `JSONFileReadeError::Case::notValidJSONObject`.
Result<JSONReadResult> readJSONLines(const QByteArray &bytes);

/// Whether the bytes hold nothing but white space (such a file is read and written as empty).
bool isBlankJSON(QByteArrayView bytes);

} // namespace varnolt
