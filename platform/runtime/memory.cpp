#include "platform/runtime/memory.h"

#include "platform/runtime/queue.h"

#include <QDeadlineTimer>
#include <QMutex>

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

namespace {

// Below this the allocator keeps and reuses freed memory itself.
constexpr qsizetype kRecycledBytes = 4 * 1024 * 1024;
// A file edited goes on being saved about every second; past this pause the memory goes back.
constexpr int kRecycledMs = 10'000;

struct Recycled {
    QMutex mutex;
    QByteArray spare;
    QDeadlineTimer until;
};

Recycled &recycled()
{
    static Recycled kept;
    return kept;
}

void dropStaleBuffer()
{
    QByteArray dropped; // freed outside the lock
    Recycled &kept = recycled();
    QMutexLocker lock(&kept.mutex);
    if (kept.until.hasExpired())
        dropped.swap(kept.spare);
}

} // namespace

QByteArray bufferToFill(qsizetype capacity)
{
    if (capacity >= kRecycledBytes) {
        QByteArray spare;
        {
            Recycled &kept = recycled();
            QMutexLocker lock(&kept.mutex);
            // Up to twice the size asked for: a read's buffer grows by halves, and the part
            // of it never written takes no memory.
            const qsizetype has = kept.spare.capacity();
            if (has >= capacity - capacity / 4 && has <= 2 * capacity)
                spare.swap(kept.spare);
        }
        if (!spare.isNull()) {
            spare.truncate(0); // keeps its memory
            // A little short (the file grew): the system extends a mapping of this size
            // without copying it.
            spare.reserve(capacity);
            return spare;
        }
    }
    QByteArray out;
    out.reserve(capacity);
    preferHugePages(out.data(), size_t(out.capacity()));
    return out;
}

void recycleBuffer(QByteArray bytes)
{
    // Only memory nothing else can see is written over.
    if (!bytes.isDetached() || bytes.capacity() < kRecycledBytes)
        return;
    QByteArray dropped;
    {
        Recycled &kept = recycled();
        QMutexLocker lock(&kept.mutex);
        dropped.swap(kept.spare);
        kept.spare = std::move(bytes);
        kept.until = QDeadlineTimer(kRecycledMs);
    }
    globalQueue(QoS::background).postAfter(kRecycledMs + 100, dropStaleBuffer);
}

qsizetype recycledBufferBytes()
{
    Recycled &kept = recycled();
    QMutexLocker lock(&kept.mutex);
    return kept.spare.size(); // what of it was written, and so is resident
}

void dropRecycledBuffer()
{
    QByteArray dropped;
    Recycled &kept = recycled();
    QMutexLocker lock(&kept.mutex);
    dropped.swap(kept.spare);
}

} // namespace varnolt
