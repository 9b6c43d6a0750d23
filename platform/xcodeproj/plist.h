#pragma once

// Old-style (OpenStep) property lists as Xcode writes project.pbxproj: strings, data,
// arrays and dictionaries, with the "/* ... */" annotations Xcode puts after object ids.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace varnolt::xcodeproj {

class PlistValue;
class PlistDictionary;
namespace detail {
struct PlistBuilder;
}
using PlistArray = QList<PlistValue>;

/// One value of an old-style property list. Strings may carry the annotation that followed
/// them in the file (Xcode's "ID /* name */"), kept so that re-written objects look as read.
class PlistValue {
public:
    enum class Type { string, data, array, dictionary };

    PlistValue();
    PlistValue(QString text, QString annotation = {});
    PlistValue(PlistArray array);
    PlistValue(PlistDictionary dictionary);
    static PlistValue fromData(QByteArray data);
    /// An array of plain strings.
    static PlistValue fromStringList(const QStringList &texts);

    Type type() const;
    bool isString() const { return !m_payload; }
    bool isData() const { return type() == Type::data; }
    bool isArray() const { return type() == Type::array; }
    bool isDictionary() const { return type() == Type::dictionary; }

    /// The text of a string; empty for other types.
    const QString &toString() const { return m_text; }
    /// The bytes of a data value; empty for other types.
    const QByteArray &toData() const;
    /// The items of an array; empty for other types.
    const PlistArray &toArray() const;
    /// The entries of a dictionary; an empty one for other types.
    const PlistDictionary &toDictionary() const;
    /// The string items of an array (other items are skipped); empty for other types.
    QStringList toStringList() const;

    /// The comment that followed a string in the file, without "/* */"; empty when none.
    const QString &annotation() const { return m_annotation; }
    void setAnnotation(const QString &annotation) { m_annotation = annotation; }

    /// Compares values only; annotations are layout, not content.
    bool operator==(const PlistValue &other) const;

private:
    // Data, array or dictionary, with its type (a string has none); shared by copies, never
    // changed once made. Apart from the texts so that the many string values of a project
    // stay small.
    struct Payload;
    friend struct detail::PlistBuilder;
    QString m_text;
    QString m_annotation;
    std::shared_ptr<const Payload> m_payload;
};

/// A dictionary that keeps its entries in file order (lookups are linear: the dictionaries
/// of a project file are small; the objects table has its own index).
class PlistDictionary {
public:
    struct Entry {
        QString key;
        PlistValue value;
        /// The comment that followed the key in the file, without "/* */".
        QString keyAnnotation;
    };

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList keys() const;
    bool contains(const QString &key) const;
    /// The value of `key`, or none.
    const PlistValue *find(const QString &key) const;
    std::optional<PlistValue> value(const QString &key) const;
    /// The text of `key` when it is a string.
    std::optional<QString> string(const QString &key) const;
    /// Replaces the value of an existing key in place, or adds the key. A new key goes where
    /// Xcode's sorted order puts it ("isa" first, then by name) when the keys are sorted so far,
    /// else at the end.
    void insert(const QString &key, const PlistValue &value);
    /// Adds an entry at the end, also when the key exists (for the parser).
    void append(const QString &key, const PlistValue &value, const QString &keyAnnotation = {});
    bool remove(const QString &key);

    bool operator==(const PlistDictionary &other) const;

private:
    friend struct detail::PlistBuilder;
    QList<Entry> m_entries;
};

struct PlistValue::Payload {
    Type type = Type::data;
    QByteArray data;
    PlistArray array;
    PlistDictionary dictionary;
};

inline PlistValue::Type PlistValue::type() const
{
    return m_payload ? m_payload->type : Type::string;
}

/// Where and why a property list could not be read.
struct PlistParseError {
    qsizetype offset = 0; ///< byte offset in the input
    int line = 1;         ///< from 1
    int column = 1;       ///< from 1, in bytes
    QString description;
    /// "line L, column C: description".
    QString message() const;
};

/// Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
inline constexpr int kDefaultMaxPlistDepth = 256;

/// Parses one old-style property list (UTF-8). Comments ("/* */", "//") are allowed wherever
/// white space is; a comment directly after a string becomes the string's annotation.
std::expected<PlistValue, PlistParseError> parsePlist(QByteArrayView text, int maxDepth = kDefaultMaxPlistDepth);

/// `text` as Xcode writes a string: bare when it is not empty, holds only [A-Za-z0-9_$/:.] and
/// no "//", else between double quotes with \\, \", \n, \t (and other controls) escaped.
/// (Xcode quotes "-": "zh-Hans", "wrapper.app-extension".)
QString quotedString(const QString &text);

} // namespace varnolt::xcodeproj
