#include "platform/runtime/memory.h"

#include "platform/runtime/queue.h"


#include <cstdlib> // defines __GLIBC__ on the C library that has the settings below

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The sanitizers bring allocators of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARNOLT_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VARNOLT_OWN_ALLOCATOR 1
#endif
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

void giveBackFreedMemory()
{
#if defined(__GLIBC__) && !defined(VARNOLT_OWN_ALLOCATOR)
    // Every arena, and the whole free pages inside them too, not only their tops.
    malloc_trim(0);
#endif
}

void startWithHugePageHeap(char **argv, const char *setting)
{
#if defined(__GLIBC__) && defined(__linux__) && !defined(VARNOLT_OWN_ALLOCATOR)
    // The environment the program was given, kept across the start: "+value", or "-" for none.
    static constexpr char kGiven[] = "VARNOLT_GIVEN_TUNABLES";
    static constexpr char kTunables[] = "GLIBC_TUNABLES";
    static constexpr char kHugePages[] = "glibc.malloc.hugetlb";
    const auto restore = [](const char *given) {
        if (given[0] == '+')
            setenv(kTunables, given + 1, 1);
        else
            unsetenv(kTunables);
        unsetenv(kGiven);
    };
    if (const char *given = std::getenv(kGiven)) {
        // Started again below: what the program starts itself gets the environment as given.
        const std::string kept = given;
        restore(kept.c_str());
        return;
    }
    const char *tunables = std::getenv(kTunables);
    if (!argv || !argv[0] || (tunables && std::strstr(tunables, kHugePages)))
        return;
    // Only where huge pages are given to memory that asks for them: with "always" the heap
    // has them already, with "never" it cannot.
    char choice[128] = {};
    if (FILE *file = std::fopen(setting, "r")) {
        const size_t read = std::fread(choice, 1, sizeof choice - 1, file);
        choice[read] = 0;
        std::fclose(file);
    }
    if (!std::strstr(choice, "[madvise]"))
        return;
    // Run through the dynamic loader itself, the program is not what /proc/self/exe names.
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    const char *name = std::strrchr(self, '/');
    if (std::strncmp(name ? name + 1 : self, "ld-", 3) == 0)
        return;
    const std::string given = tunables ? std::string("+") + tunables : std::string("-");
    const std::string wanted = std::string(tunables && *tunables ? std::string(tunables) + ":" : std::string())
                               + kHugePages + "=1";
    setenv(kGiven, given.c_str(), 1);
    setenv(kTunables, wanted.c_str(), 1);
    execv(self, argv);
    // Not started again: the program goes on as it is.
    restore(given.c_str());
#else
    (void)argv;
    (void)setting;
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
constexpr qint64 kRecycledMs = 10'000;

BufferRecycler &recycler()
{
    static BufferRecycler *kept = new BufferRecycler( // lives for the whole run, as its checks
        kRecycledMs,
        [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        },
        [](qint64 ms, std::function<void()> job) {
            globalQueue(QoS::background).postAfter(int(std::min<qint64>(ms, INT_MAX)), std::move(job));
        },
        giveBackFreedMemory);
    return *kept;
}

} // namespace

BufferRecycler::BufferRecycler(qint64 keepMs, Clock clock, Timer timer, Release release)
    : m_keepMs(keepMs), m_clock(std::move(clock)), m_timer(std::move(timer)), m_release(std::move(release))
{
}

QByteArray BufferRecycler::bufferToFill(qsizetype capacity)
{
    if (capacity >= kRecycledBytes) {
        QByteArray spare;
        {
            QMutexLocker lock(&m_mutex);
            // Up to twice the size asked for: a read's buffer grows by halves, and the part
            // of it never written takes no memory.
            // Memory another holder may still read is never written over.
            const qsizetype has = m_spare.capacity();
            if (has >= capacity - capacity / 4 && has <= 2 * capacity && !m_spareShared)
                spare.swap(m_spare);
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

void BufferRecycler::recycle(QByteArray bytes)
{
    // A shared buffer is kept as well, never to be filled, so that the save's memory is given
    // back after the same pause whoever held its bytes before: the bytes a file was read as,
    // which its document keeps, are so shared at its first save.
    if (bytes.capacity() < kRecycledBytes)
        return;
    const bool shared = !bytes.isDetached();
    QByteArray dropped; // freed outside the lock
    bool setCheck = false;
    {
        QMutexLocker lock(&m_mutex);
        dropped.swap(m_spare);
        m_spare = std::move(bytes);
        m_spareShared = shared;
        m_until = m_clock() + m_keepMs;
        // One check at a time: one already set finds the later time and waits for it.
        setCheck = !m_checkSet;
        m_checkSet = true;
    }
    if (setCheck)
        m_timer(m_keepMs, [this] { check(); });
}

void BufferRecycler::check()
{
    QByteArray dropped;
    qint64 left = 0;
    {
        QMutexLocker lock(&m_mutex);
        left = m_until - m_clock();
        // A timer may fire a little early, and a save may have taken the buffer meanwhile:
        // then the next check is set for the time left.
        if (left <= 0) {
            dropped.swap(m_spare);
            m_checkSet = false;
        }
    }
    if (left > 0) {
        m_timer(left, [this] { check(); });
        return;
    }
    // The pause after the last save is over: what that save freed goes back too, once the
    // buffer (the last holder of its bytes, perhaps) is gone.
    dropped = QByteArray();
    if (m_release)
        m_release();
}

qsizetype BufferRecycler::keptBytes() const
{
    QMutexLocker lock(&m_mutex);
    // What of it was written, and so is resident; a shared buffer's memory is its holders'.
    return m_spareShared ? 0 : m_spare.size();
}

void BufferRecycler::drop()
{
    QByteArray dropped;
    QMutexLocker lock(&m_mutex);
    dropped.swap(m_spare);
}

QByteArray bufferToFill(qsizetype capacity)
{
    return recycler().bufferToFill(capacity);
}

void recycleBuffer(QByteArray bytes)
{
    const bool large = bytes.capacity() >= kRecycledBytes;
    recycler().recycle(std::move(bytes));
    // What the save freed goes back now, not only after the pause: saves a few seconds apart
    // would otherwise hold it, with what the open freed, for as long as they go on. The saves of
    // a group's many large files ending together share one give-back.
    static std::atomic<bool> waiting = false;
    if (large && !waiting.exchange(true))
        globalQueue(QoS::background).post([] {
            waiting = false;
            giveBackFreedMemory();
        });
}

qsizetype recycledBufferBytes()
{
    return recycler().keptBytes();
}

void dropRecycledBuffer()
{
    recycler().drop();
}

} // namespace varnolt
