#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnolt {

/// The kind of one localization file. Its raw value is the case name; equality and ordering go
/// by that text, so `config` sorts first and `xml` last (not declaration order).
enum class FileType {
    strings,
    storyboard,
    xcstrings,
    xib,
    plist,
    json,
    config,
    xml,
    intentdefinition,
    unknown,
};

/// The case name as text ("strings", "xcstrings", ...).
QString rawValue(FileType type);
/// The type whose raw value is exactly `text` (letter case counts), or none.
std::optional<FileType> fileTypeFromRawValue(const QString &text);
/// The type a file name's extension names, compared in lower case; `unknown` without a match.
FileType fileTypeFromFileName(const QString &fileName);
/// All cases in declaration order.
const QList<FileType> &allFileTypes();

// Ordering by raw value text; these replace the built-in enumeration comparisons.
bool operator<(FileType a, FileType b);
bool operator<=(FileType a, FileType b);
bool operator>(FileType a, FileType b);
bool operator>=(FileType a, FileType b);
size_t qHash(FileType type, size_t seed = 0) noexcept;

/// How a comment is written on the line before its entry.
enum class LocalFileCommentStyle : std::uint8_t {
    block = 0, ///< "/* comment */"
    line = 1,  ///< "// " before every line of the comment
};

/// The order in which a writer puts entries (a stable sort).
enum class LocalFileWriteOrder : std::uint8_t {
    sameAsOriginal = 0,           ///< by originalIndex, a missing one counting as 999999
    sameAsBase = 1,               ///< by baseIndex, a missing one counting as 999999
    alphabeticallyAscending = 2,  ///< by key text, letter case counting
    alphabeticallyDescending = 3, ///< by key text, descending
};

/// Where a writer puts empty lines.
enum class EmptyLines : std::uint8_t {
    always = 0,         ///< after every entry
    never = 1,          ///< nowhere
    beforeComments = 2, ///< before the comment of every entry that has one
};

std::optional<LocalFileCommentStyle> localFileCommentStyleFromRawValue(int raw);
std::optional<LocalFileWriteOrder> localFileWriteOrderFromRawValue(int raw);
std::optional<EmptyLines> emptyLinesFromRawValue(int raw);

/// A writer's layout choices, fixed when a project's writer is made.
struct LocalFileWriteOptions {
    LocalFileCommentStyle commentStyle = LocalFileCommentStyle::line;
    LocalFileWriteOrder writeOrder = LocalFileWriteOrder::sameAsOriginal;
    EmptyLines emptyLines = EmptyLines::beforeComments;

    /// What every project's writer gets: line comments, original order, an empty line before
    /// each comment.
    static constexpr LocalFileWriteOptions projectDefault() { return {}; }

    friend bool operator==(const LocalFileWriteOptions &, const LocalFileWriteOptions &) = default;
};

size_t qHash(const LocalFileWriteOptions &options, size_t seed = 0) noexcept;

} // namespace varnolt
