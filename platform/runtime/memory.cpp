#include "platform/runtime/memory.h"

#include <cstdlib> // defines __GLIBC__ on the C library that has the settings below

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace varnolt {

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Opening a large group parses its files on every core and frees much of what the parse
    // made soon after. By default the allocator returns such memory to the system as it is
    // freed, and its next use takes every page again through a fault, which costs more than
    // the parse on a virtual machine. Blocks up to 32 MiB (the most it allows) come from the
    // arenas, and up to 64 MiB free at the top of an arena stays with it.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

} // namespace varnolt
