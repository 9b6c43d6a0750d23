#pragma once

#include "core/localizable.h"

namespace varnolt {

/// Whether a cell's value was read as markup (an Android value holding child elements): its
/// tags are the file's own, not text.
bool valueIsMarkup(const FileLineValue &value);

} // namespace varnolt
