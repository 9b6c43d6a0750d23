/*
 * Turns a catalog failure into the user's message and a longer console line built on it.
 */
#include "formats/catalog/catalogerror.h"

#include "text/uitext.h"

namespace varnolt {

QString CatalogError::message() const
{
    // The detail is itself the user's text here, so no generic message is looked up.
    if (m_case == Case::shape)
        return m_detail;
    return m_case == Case::read ? UIText::text(u"failed_to_read_xcstrings_data")
                                : UIText::text(u"failed_to_write_data_to_xcstrings_file");
}

QString CatalogError::debugDescription() const
{
    return message() + QStringLiteral(" (") + m_path + QStringLiteral("): ") + m_detail;
}

} // namespace varnolt
