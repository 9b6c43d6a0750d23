/*
 * Words the read and write failures of JSON files: each case picks a UI text by its key, and a
 * case about one member fills in the row key. debugDescription() builds on message() and adds the
 * detail in brackets when there is one.
 */
#include "formats/json/jsonfilereadeerror.h"

#include "text/uitext.h"

#include <QHashFunctions>

namespace varnolt {

QString JSONFileReadeError::message() const
{
    switch (m_case) {
    case Case::langFolderEmpty:
        return UIText::text(u"xml_lang_folder_empty");
    case Case::notValidJSONObject:
        return UIText::text(u"invalid_json_format");
    }
    return {};
}

QString JSONFileReadeError::debugDescription() const
{
    return m_detail.isEmpty() ? message() : message() + QStringLiteral(" (") + m_detail + u')';
}

size_t qHash(const JSONFileReadeError &error, size_t seed) noexcept
{
    // Takes the case alone because operator== compares it alone: two errors that differ only in
    // detail are equal, so they must hash alike.
    return ::qHash(static_cast<int>(error.kind()), seed);
}

QString JSONFileWriteError::message() const
{
    switch (m_case) {
    case Case::notNumber:
        return UIText::format(u"json_value_not_number", m_key);
    case Case::notBoolean:
        return UIText::format(u"json_value_not_boolean", m_key);
    case Case::notJSON:
        return UIText::format(u"json_value_not_json", m_key);
    case Case::pathBlocked:
        return UIText::format(u"json_key_has_no_place", m_key);
    case Case::unreadable:
        return UIText::text(u"invalid_json_format");
    case Case::repeatedKey:
        return UIText::format(u"json_key_repeated", m_key);
    case Case::writeFailed:
        return m_detail;
    }
    return {};
}

QString JSONFileWriteError::debugDescription() const
{
    // For writeFailed the message is the detail itself, so adding it in brackets would print it
    // twice.
    if (m_case == Case::writeFailed || m_detail.isEmpty())
        return message();
    return message() + QStringLiteral(" (") + m_detail + u')';
}

} // namespace varnolt
