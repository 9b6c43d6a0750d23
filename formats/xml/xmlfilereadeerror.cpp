/*
 * Maps a read error's kind to a text key, which is looked up each time the message is requested.
 */
#include "formats/xml/xmlfilereadeerror.h"

#include "text/uitext.h"

#include <QHashFunctions>

namespace varnolt {

QString XMLFileReadeError::textKey(Case kind)
{
    switch (kind) {
    case Case::langFolderEmpty: return QStringLiteral("xml_lang_folder_empty");
    }
    // Reached only for a kind without a case above; the key is then null.
    return {};
}

QString XMLFileReadeError::message() const
{
    return UIText::text(textKey(m_case));
}

size_t qHash(const XMLFileReadeError &error, size_t seed) noexcept
{
    // Equal kinds hash alike under the same seed.
    return ::qHash(static_cast<int>(error.kind()), seed);
}

} // namespace varnolt
