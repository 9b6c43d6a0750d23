#pragma once

#include <cstddef>

namespace varnolt {

/// Makes the C allocator keep memory the program frees for its next use instead of handing it
/// back to the system at once. Called first in main(), before any thread starts.
void keepFreedMemoryForReuse();

/// Asks the system to back the whole huge pages within [data, data + size), not yet written,
/// with huge pages: a large buffer filled at once then takes one page fault per 2 MiB instead
/// of one per 4 KiB, each of which costs much on a virtual machine (and more the larger the
/// buffer). Buffers of a few MiB, and systems without such pages, are left as they are.
void preferHugePages(void *data, std::size_t size);

} // namespace varnolt
