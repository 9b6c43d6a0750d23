#pragma once

namespace varnolt {

/// Makes the C allocator keep memory the program frees for its next use instead of handing it
/// back to the system at once. Called first in main(), before any thread starts.
void keepFreedMemoryForReuse();

} // namespace varnolt
