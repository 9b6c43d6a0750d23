#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A JSON document as the in-place writers need it: members in document order, numbers as their
// source text, and the byte range of every value so that a writer can splice changed parts
// into the original text.
namespace varnolt::jsontext {

struct Member;

struct Value {
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    /// A string parsed without `decodeStrings`: its text is left in the parsed bytes (textOf).
    bool undecoded = false;
    /// An object or array kept as its byte range only (see ParseOptions): its members or items
    /// were checked but not kept.
    bool collapsed = false;
    /// A string's unescaped UTF-8 text, or a number's source text.
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;
    /// Byte range of the value in the parsed text; -1 for a value built in memory.
    qsizetype begin = -1;
    qsizetype end = -1;

    static Value makeString(std::string text);
    static Value makeObject();

    bool isObject() const { return kind == Kind::object; }
    bool isString() const { return kind == Kind::string; }
    bool isNull() const { return kind == Kind::null; }

    /// The last member of that name (a repeated name counts once, the later one winning), or
    /// null.
    const Value *member(std::string_view name) const;
    Value *member(std::string_view name);
    /// The member of that name, appended as null when missing.
    Value &memberOrAppend(std::string_view name);
    /// Removes every member of that name; true when one was there.
    bool removeMember(std::string_view name);

    friend bool operator==(const Value &, const Value &);
};

struct Member {
    std::string name;
    Value value;
    /// Byte offset of the member's opening quote; -1 for a member built in memory.
    qsizetype nameBegin = -1;

    friend bool operator==(const Member &a, const Member &b)
    {
        return a.name == b.name && a.value == b.value;
    }
};

struct ParseError {
    qsizetype offset = 0;
    QString message;
};

/// The members a partial parse keeps: a tree of member names from the root, array elements
/// by their decimal index.
class KeptPaths {
public:
    static constexpr int root = 0;

    /// Keeps the containers along `path`: the root, and each member or element it names.
    void add(const QStringList &path);
    /// The node of member `name` below `node`, or -1.
    int child(int node, std::string_view name) const;

private:
    std::vector<std::map<std::string, int, std::less<>>> m_nodes{1};
};

struct ParseOptions {
    /// Objects and arrays nested deeper than this fail the parse (hostile input).
    int maxDepth = 256;
    /// Objects and arrays nested deeper than this (the root is at depth 1) are checked but kept
    /// without their members or items, as their byte range only; -1 keeps everything.
    int keepDepth = -1;
    /// False leaves the texts of string values (not member names) in the parsed bytes, checked
    /// but not copied: a large file's tree then costs little beyond its structure.
    bool decodeStrings = true;
    /// When given, only the root and the containers along these paths keep their members or
    /// items (their members and items themselves by kind and range); every other container is
    /// checked but `collapsed`. A save looks at a few members of a large file.
    const KeptPaths *keptPaths = nullptr;
    /// When given, set to true when some object, kept or not, names a member twice.
    bool *repeatedName = nullptr;
};

/// Parses one JSON text (RFC 8259; UTF-8 with an optional byte order mark, which the ranges
/// count). Invalid UTF-8, lone surrogate escapes and trailing content are errors.
std::expected<Value, ParseError> parse(QByteArrayView text, ParseOptions options = {});

/// The text of a string or number `value` parsed from `source`, decoded from there when the
/// parse left it undecoded.
std::string textOf(const Value &value, QByteArrayView source);

/// Which optional escapes a string literal uses (the required ones are always written).
struct StringEscapes {
    /// Writes "/" as "\/".
    bool slash = false;
    /// Writes every character past ASCII as "\u" escapes (a surrogate pair past U+FFFF).
    bool nonAscii = false;
};

/// Appends `text` (UTF-8) as a JSON string literal.
void writeString(QByteArray &out, std::string_view text, StringEscapes escapes = {});

/// The value of one hexadecimal digit, or -1.
int hexDigitValue(char c);

QString toQString(const std::string &text);
std::string toStdString(const QString &text);

} // namespace varnolt::jsontext
