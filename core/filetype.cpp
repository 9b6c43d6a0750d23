/*
 * Converts file types and writer options to and from their raw forms. The text from `rawValue` is
 * the base for file types: lookup, ordering and hashing all go through it, so changing a text
 * changes all three. Writer options come from integers, which are range-checked before the cast.
 */
#include "core/filetype.h"

#include <QHashFunctions>

namespace varnolt {

QString rawValue(FileType type)
{
    switch (type) {
    case FileType::strings: return QStringLiteral("strings");
    case FileType::storyboard: return QStringLiteral("storyboard");
    case FileType::xcstrings: return QStringLiteral("xcstrings");
    case FileType::xib: return QStringLiteral("xib");
    case FileType::plist: return QStringLiteral("plist");
    case FileType::json: return QStringLiteral("json");
    case FileType::config: return QStringLiteral("config");
    case FileType::xml: return QStringLiteral("xml");
    case FileType::intentdefinition: return QStringLiteral("intentdefinition");
    case FileType::unknown: return QStringLiteral("unknown");
    }
    Q_UNREACHABLE();
    return {};
}

const QList<FileType> &allFileTypes()
{
    // Lookup by text searches just this list, so a case left out here could not be found from its
    // raw value.
    static const QList<FileType> types = {
        FileType::strings, FileType::storyboard, FileType::xcstrings, FileType::xib,
        FileType::plist,   FileType::json,       FileType::config,    FileType::xml,
        FileType::intentdefinition, FileType::unknown,
    };
    return types;
}

std::optional<FileType> fileTypeFromRawValue(const QString &text)
{
    for (const FileType type : allFileTypes()) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

FileType fileTypeFromFileName(const QString &fileName)
{
    // Cutting to the last path part first keeps a dot in a folder name from counting:
    // "en.lproj/README" has no extension and gives `unknown`, while "en.lproj/Main.STRINGS" gives
    // `strings`. A name ending in a dot yields an empty extension, which matches no case.
    const QString name = fileName.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return FileType::unknown;
    return fileTypeFromRawValue(name.mid(dot + 1).toLower()).value_or(FileType::unknown);
}

bool operator<(FileType a, FileType b) { return rawValue(a) < rawValue(b); }
// Derived from `<` alone, so the four operators cannot disagree.
bool operator<=(FileType a, FileType b) { return !(b < a); }
bool operator>(FileType a, FileType b) { return b < a; }
bool operator>=(FileType a, FileType b) { return !(a < b); }

size_t qHash(FileType type, size_t seed) noexcept
{
    return qHash(rawValue(type), seed);
}

std::optional<LocalFileCommentStyle> localFileCommentStyleFromRawValue(int raw)
{
    // The check must precede the cast: the enumeration is stored in eight bits, so 256 would
    // otherwise become 0 and pass as `block`. The upper bound has to follow the last case.
    if (raw < 0 || raw > 1)
        return std::nullopt;
    return static_cast<LocalFileCommentStyle>(raw);
}

std::optional<LocalFileWriteOrder> localFileWriteOrderFromRawValue(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<LocalFileWriteOrder>(raw);
}

std::optional<EmptyLines> emptyLinesFromRawValue(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<EmptyLines>(raw);
}

size_t qHash(const LocalFileWriteOptions &options, size_t seed) noexcept
{
    // Equality compares the same three fields, so equal options get equal hashes for the same
    // seed.
    return qHashMulti(seed, static_cast<int>(options.commentStyle),
                      static_cast<int>(options.writeOrder), static_cast<int>(options.emptyLines));
}

} // namespace varnolt
