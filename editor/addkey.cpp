/*
 * Checks a new localization entry and turns it into a table row. checkKeyValue looks at the typed
 * fields alone, while validateKeyValue needs the file group to find duplicate keys and the source
 * language. makeKeyValueRow repeats none of these checks, so they belong before it. Validation and
 * row building both use joinedKey, so the key tested is the key stored.
 */
#include "editor/addkey.h"

#include "core/language.h"
#include "text/uitext.h"

namespace varnolt {

QString message(LocalizeKeyValueAddError error)
{
    switch (error) {
    case LocalizeKeyValueAddError::keyIsEmpty:
        return UIText::text(u"message_please_fill_in_the_key");
    case LocalizeKeyValueAddError::keyExist:
        return UIText::text(u"message_localizationKeyExists");
    case LocalizeKeyValueAddError::keyContainsWhiteSpace:
        return UIText::text(u"key_contain_white_spaces");
    case LocalizeKeyValueAddError::valueIsEmpty:
        return UIText::text(u"fill_value");
    case LocalizeKeyValueAddError::valueSetsIsNil:
        return UIText::text(u"message_please_select_a_project_folder");
    case LocalizeKeyValueAddError::sourceLanguageMissing:
        return UIText::text(u"message_source_language_not_in_group");
    case LocalizeKeyValueAddError::none:
        // No error has no text, so the result is an empty string.
        break;
    }
    return {};
}

QString normalizeKey(const QString &key, bool autoJoin)
{
    // With autoJoin "Home Title" becomes "home_title"; without it the space stays, and
    // checkKeyValue then refuses the key.
    QString result = key.toLower();
    if (autoJoin) {
        for (QChar &c : result)
            if (c == u' ' || c == u'\t')
                c = u'_';
    }
    return result;
}

QString joinedKey(const LocalizeKeyValue &keyValue)
{
    // Without a module there is no leading underscore: "login" and "title" give "login_title", an
    // empty module gives "title".
    if (keyValue.module.isEmpty())
        return keyValue.key;
    return keyValue.module + u'_' + keyValue.key;
}

// Reports the first problem only, in the order of the tests; nothing returned means the fields
// passed.
std::optional<LocalizeKeyValueAddError> checkKeyValue(const LocalizeKeyValue &keyValue)
{
    if (keyValue.key.isEmpty())
        return LocalizeKeyValueAddError::keyIsEmpty;
    if (keyValue.key.contains(u' '))
        return LocalizeKeyValueAddError::keyContainsWhiteSpace;
    if (keyValue.value.isEmpty())
        return LocalizeKeyValueAddError::valueIsEmpty;
    return std::nullopt;
}

std::optional<LocalizeKeyValueAddError> validateKeyValue(const LocalizeKeyValue &keyValue, const FileGroup *group,
                                                         const QString &sourceLanguageCode)
{
    // Must come first, because the later steps read through the group pointer.
    if (!group)
        return LocalizeKeyValueAddError::valueSetsIsNil;
    const QString key = joinedKey(keyValue);
    // The comparison is exact, including case, so "Title" does not clash with "title".
    for (const FileValueSetPtr &row : group->valueSets)
        if (row->key == key)
            return LocalizeKeyValueAddError::keyExist;
    const std::optional<Language> source = Language::fromCode(sourceLanguageCode);
    // A known language is not enough: the group must also hold a file for it, where the value can
    // go.
    if (!source || !group->file(*source))
        return LocalizeKeyValueAddError::sourceLanguageMissing;
    return std::nullopt;
}

// Adds a backslash before quotes that lack one, in the two file types that need it; other types
// get the value unchanged.
QString escapeValue(const QString &value, FileType type)
{
    if (type != FileType::strings && type != FileType::xml)
        return value;
    QString result;
    result.reserve(value.size() + 8);
    int backslashes = 0; // in a row, just before the current character
    for (const QChar c : value) {
        // A quote after an odd run of backslashes is already escaped.
        if ((c == u'"' || c == u'\'') && backslashes % 2 == 0)
            result.append(u'\\');
        result.append(c);
        // Parity decides: after one backslash a quote is left alone, but after two, which form an
        // escaped backslash, it gets its own. Any other character resets the count.
        backslashes = c == u'\\' ? backslashes + 1 : 0;
    }
    return result;
}

FileValueSetPtr makeKeyValueRow(const LocalizeKeyValue &keyValue, const FileGroup &group,
                                const QString &sourceLanguageCode)
{
    auto row = std::make_shared<FileValueSet>(joinedKey(keyValue));
    row->comment = keyValue.comment;
    const QString value = escapeValue(keyValue.value, group.fileType());
    // An empty value or an unknown language code still yields a row, with its key and comment but
    // no value set.
    if (!value.isEmpty())
        if (const std::optional<Language> source = Language::fromCode(sourceLanguageCode))
            row->setValue(value, *source);
    return row;
}

} // namespace varnolt
