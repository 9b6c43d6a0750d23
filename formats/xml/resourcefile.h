#pragma once

#include "core/localizable.h"
#include "formats/xml/xmlextraskeys.h"
#include "formats/xml/xmlspans.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <expected>

/// Android string resource files read from their bytes: the rows of "string", "string-array"
/// and "plurals" elements, with where each lies in the file.
namespace varnolt::resources {

/// One row read from a file, and the element it came from.
struct Entry {
    /// key, value, comment, originalIndex (unique in the file, in document order) and extras
    /// ("XMLStringNodeName", "XMLAttributes", "XMLParentAttributes", "XMLInnerXML").
    FileLineValueHolder line;
    XMLStringNodeName kind = XMLStringNodeName::string;
    /// The element (string or item) in the document.
    int node = -1;
    /// The enclosing string-array or plurals element, -1 for a string.
    int parentNode = -1;
    /// The array or plurals name of an item ("" for a string).
    QString parentName;
    /// The comment node the row took its comment from when it stands directly before the
    /// element (blank text between), -1 for none.
    int commentNode = -1;
    /// The value is the element's inner XML as written (it holds child elements).
    bool innerXML = false;
};

struct File {
    xmlspans::Document document;
    /// The "resources" root element, -1 for a blank file or another root.
    int root = -1;
    QList<Entry> entries;
    /// Keys that more than one element of the file gives.
    QStringList repeatedKeys;
};

/// True for bytes that are empty or only white space: a file that exists but holds nothing yet.
bool isBlank(QByteArrayView bytes);

/// Reads `bytes` into rows. A blank file gives no rows; bytes that are not well-formed XML fail
/// with where they stop.
std::expected<File, xmlspans::ParseError> read(QByteArrayView bytes);

/// The value of an element as the reader gives it: the inner XML as written when it holds
/// child elements (`innerXML` set), else its text with entities resolved and CDATA as text.
QString elementValue(QByteArrayView bytes, const xmlspans::Document &document, int node, bool *innerXML = nullptr);

} // namespace varnolt::resources
