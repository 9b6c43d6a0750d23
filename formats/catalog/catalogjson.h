#pragma once

#include "formats/jsontext/jsontext.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// String Catalogs read with the shared byte-range parser and written in Xcode's layout.
namespace varnolt {
class CatalogKeyOrder;
}

namespace varnolt::catalogjson {

using jsontext::Member;
using jsontext::parse;
using jsontext::ParseError;
using jsontext::ParseOptions;
using jsontext::toQString;
using jsontext::toStdString;
using jsontext::Value;

/// How Xcode lays out a String Catalog.
struct WriteOptions {
    /// Writes "/" as "\/" (only for files that already do so).
    bool escapeSlash = false;
    /// One level of indentation.
    QByteArray indentUnit = QByteArrayLiteral("  ");
    /// The file's line break ("\r\n" for files that use it).
    QByteArray lineBreak = QByteArrayLiteral("\n");
};

/// Appends `value` in Xcode's layout: one member per line, `"key" : value`, members sorted by
/// `CatalogKeyOrder`. `indent` is the indentation of the line the value starts on; members go
/// one unit deeper and the closing bracket at `indent`.
void write(QByteArray &out, const Value &value, const QByteArray &indent,
           const WriteOptions &options, const CatalogKeyOrder &order);
/// Appends `text` as a JSON string literal.
void writeString(QByteArray &out, std::string_view text, const WriteOptions &options);

} // namespace varnolt::catalogjson
