#pragma once

#include <cstddef>

namespace varnolt {

/// Makes the C allocator keep memory the program frees for its next use instead of handing it
/// back to the system at once. Called first in main(), before any thread starts.
void keepFreedMemoryForReuse();

/// Readies a block of many megabytes that is about to be filled whole (the new bytes of a
/// large file): the system is asked to back it with large pages, so that filling it takes a
/// fault per 2 MiB instead of one per 4 KiB page. Does nothing where that is not offered.
void prepareLargeFill(void *data, size_t size);

} // namespace varnolt
