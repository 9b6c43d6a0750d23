/*
 * Reads a value's markup flag; a missing flag counts as false.
 */
#include "editor/valuemarkup.h"

#include "formats/xml/xmlextraskeys.h"

namespace varnolt {

bool valueIsMarkup(const FileLineValue &value)
{
    return value.extras.value(XMLExtrasKey::XMLInnerXML).toBool();
}

} // namespace varnolt
