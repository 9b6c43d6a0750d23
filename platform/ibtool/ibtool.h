#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <expected>

/// The localizable strings of an interface file (storyboard, xib), keyed as Xcode's `ibtool`
/// keys them: the owner's object id, a dot, the property path.
namespace varnolt::ibtool {

/// Where Xcode keeps the tool; used when it is there.
inline const QString xcodePath = QStringLiteral("/Applications/Xcode.app");
inline const QString toolPath = QStringLiteral("/Applications/Xcode.app/Contents/Developer/usr/bin/ibtool");

/// An interface file's elements, as parsed; the text is an element's own character data.
struct Element {
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QString text;
    int parent = -1;
    QList<int> children;

    QString attribute(QStringView attributeName) const;
    bool hasAttribute(QStringView attributeName) const;
};

struct Tree {
    /// Parents before children, document order.
    QList<Element> elements;
};

/// One localizable property.
struct Property {
    QString objectId;
    QString className;
    /// "text", "normalTitle", "headerCell.title", "segmentTitles[1]"...
    QString path;
    /// The text as the file means it (entities expanded).
    QString value;
    /// The element that holds the value, and the attribute; an empty attribute means the
    /// element's text (a `<string key="...">` child or a scope button title).
    int element = -1;
    QString attribute;

    QString key() const { return objectId + u'.' + path; }
};

/// Parses the bytes (no external entities, no DTD).
std::expected<Tree, QString> parse(QByteArrayView bytes);

/// Every localizable property, in document order.
QList<Property> properties(const Tree &tree);

/// Text in the form a .strings value holds it.
QString escapeForStrings(const QString &text);

/// The .strings text `ibtool --generate-strings-file` writes for these properties.
QByteArray stringsText(QList<Property> properties);

/// Whether Xcode's own tool is there to use.
bool installed();

/// The .strings bytes of the interface file at `path`: from `ibtool` when Xcode is installed,
/// otherwise from the built-in extractor.
std::expected<QByteArray, QString> generateStringsFile(const QString &path);

/// The built-in extractor alone.
std::expected<QByteArray, QString> extractStrings(QByteArrayView bytes);

} // namespace varnolt::ibtool
