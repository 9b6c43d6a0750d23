/*
 * Reads a language out of the name of an Android resource folder, and scans a file's bytes for
 * string resource tags. The name functions share one path: the name is cut to its qualifier, which
 * is looked up as a language code as written and then, if that fails, with a legacy code replaced.
 * folderLanguage builds on that lookup and settles for a base language only when it finds nothing.
 * The byte scan is independent of the names.
 */
#include "formats/xml/resourcelayout.h"

#include "platform/fs/files.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace varnolt::resources {

namespace {

QString qualifierOf(const QString &folderName)
{
    QString qualifier = fs::lastComponentWithoutExtension(folderName);
    // "values-fr" becomes "fr", while plain "values" has no hyphen to match and stays whole;
    // callers compare against that to spot the default folder.
    qualifier.remove(QStringLiteral("values-"));
    return qualifier;
}

/// Android still writes three languages with their withdrawn ISO codes.
QString modernCode(const QString &qualifier)
{
    static const std::pair<const char16_t *, const char16_t *> legacy[] = {{u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}};
    for (const auto &[old, current] : legacy) {
        const QString oldCode = QString::fromUtf16(old);
        // The code must be the whole qualifier or end at a hyphen: "in-rID" becomes "id-rID", but
        // "inc" is left alone.
        if (qualifier == oldCode || qualifier.startsWith(oldCode + u'-'))
            return QString::fromUtf16(current) + qualifier.mid(oldCode.size());
    }
    return qualifier;
}

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == ':' || c == '.';
}

} // namespace

bool isValuesEntry(const QString &folderName)
{
    return fs::lastComponentWithoutExtension(folderName).startsWith(u"values");
}

std::optional<Language> languageOfFolder(const QString &folderName, std::optional<Language> projectLanguage)
{
    if (!isValuesEntry(folderName))
        return std::nullopt;
    const QString qualifier = qualifierOf(folderName);
    if (qualifier == u"values")
        return projectLanguage;
    if (const auto language = Language::fromCode(qualifier))
        return language;
    const QString modern = modernCode(qualifier);
    // An unchanged qualifier has already failed the lookup above, so only a replaced code is tried
    // again.
    if (modern != qualifier)
        return Language::fromCode(modern);
    return std::nullopt;
}

languagefolders::FolderLanguage folderLanguage(const QString &folderName, std::optional<Language> projectLanguage)
{
    languagefolders::FolderLanguage result;
    const QString qualifier = qualifierOf(folderName);
    result.name = folderName;
    result.isDefault = qualifier == u"values";
    if (qualifier.startsWith(u"b+"))
        result.form = QStringLiteral("b+");
    else if (qualifier.contains(QStringLiteral("-r")))
        result.form = QStringLiteral("-r");
    result.exact = languageOfFolder(folderName, projectLanguage);
    // Plain "values" without a project language also leaves here with no base, since six letters
    // do not fit the language pattern.
    if (result.exact || !looksLikeLanguageQualifier(folderName))
        return result;
    // "b+uz+Latn" is passed on as "uz+Latn", split at the plus sign.
    result.base = qualifier.startsWith(u"b+") ? languagefolders::baseLanguage(qualifier.mid(2), u'+')
                                              : languagefolders::baseLanguage(modernCode(qualifier));
    return result;
}

bool looksLikeLanguageQualifier(const QString &folderName)
{
    if (!isValuesEntry(folderName))
        return false;
    const QString qualifier = qualifierOf(folderName);
    if (qualifier.startsWith(u"b+"))
        return true;
    // A language subtag, optionally followed by a region ("-r" and two letters or three digits).
    static const QRegularExpression language(QStringLiteral("^[a-z]{2,3}(-r([A-Z]{2}|[0-9]{3}))?$"));
    // Qualifiers of other kinds that happen to have that shape.
    static const QStringList others{QStringLiteral("car"), QStringLiteral("tv"), QStringLiteral("ldrtl"),
                                    QStringLiteral("ldltr")};
    // "car" and "tv" fit the two or three letter pattern, so they are excluded by name.
    return language.match(qualifier).hasMatch() && !others.contains(qualifier);
}

bool containsStringResources(QByteArrayView bytes)
{
    // Decoded only to learn whether the bytes are valid UTF-8. Stateless makes a sequence cut off
    // at the end count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)QString(utf8.decode(bytes));
    if (utf8.hasError())
        return false;
    static constexpr QByteArrayView names[] = {"string", "plurals", "string-array"};
    for (qsizetype at = bytes.indexOf('<'); at >= 0; at = bytes.indexOf('<', at + 1)) {
        qsizetype end = at + 1;
        while (end < bytes.size() && isNameByte(bytes[end]))
            ++end;
        // For "</string>" the name is empty, because the slash is no name byte, so end tags never
        // match.
        const QByteArrayView name = bytes.sliced(at + 1, end - at - 1);
        // The name must end the tag's name: "<strings>" and "<string-arrays>" are other elements.
        const bool ended = end >= bytes.size() || bytes[end] == '>' || bytes[end] == '/' || bytes[end] == ' '
            || bytes[end] == '\t' || bytes[end] == '\n' || bytes[end] == '\r';
        if (!ended)
            continue;
        for (const QByteArrayView candidate : names) {
            if (name.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace varnolt::resources
