#include "platform/runtime/memory.h"

#include <cstdlib> // defines __GLIBC__ on the C library that has the settings below

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>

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

void preferHugePages(void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    if (!data || size < 4 * kHuge)
        return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    // Only advice: where it is not taken, the buffer has ordinary pages.
    if (end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace varnolt
