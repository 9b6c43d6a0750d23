#pragma once

#include <QByteArray>
#include <QMutex>

#include <cstddef>
#include <functional>

namespace varnolt {

/// Makes the C allocator keep memory the program frees for its next use instead of handing it
/// back to the system at once. Called first in main(), before any thread starts.
void keepFreedMemoryForReuse();

/// Starts the program again in this process, once, with the C allocator asked to back its heap
/// with huge pages (its glibc.malloc.hugetlb setting, which it reads only as a program starts),
/// where the system gives such pages only to memory asked for them (`setting`, the system's
/// choice, says "[madvise]"). A large group's rows then take a page fault per 2 MiB instead of
/// per 4 KiB, and a walk over them misses the address cache far less. Returns in the program
/// so started, with the environment as it was given, or at once where that is not so (or the
/// user chose the setting). Called first in main(), before any thread starts.
void startWithHugePageHeap(char **argv,
                           const char *setting = "/sys/kernel/mm/transparent_hugepage/enabled");

/// Asks the system to back the whole huge pages within [data, data + size), not yet written,
/// with huge pages: a large buffer filled at once then takes one page fault per 2 MiB instead
/// of one per 4 KiB, each of which costs much on a virtual machine (and more the larger the
/// buffer). Buffers of a few MiB, and systems without such pages, are left as they are.
void preferHugePages(void *data, std::size_t size);

/// Gives the memory the C allocator keeps free (keepFreedMemoryForReuse(), and in the arena of
/// each thread that allocated it) back to the system. Takes some milliseconds on a large heap,
/// during which other threads' allocations may wait: for when work has settled.
void giveBackFreedMemory();

/// One large buffer kept for the next fill of about its size, given back to the system once it
/// has been kept `keepMs` without use; then the memory a save freed is given back too
/// (`release`), so that a session of saves ends each pause at what it holds. The program has
/// one (the functions below); a test makes its own with a clock, a timer and a release of its
/// own. Thread-safe; it must outlive its timer's jobs.
class BufferRecycler {
public:
    /// Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    /// Runs `job` about `ms` milliseconds later, on any thread: perhaps a little early.
    using Timer = std::function<void(qint64 ms, std::function<void()> job)>;
    /// Gives freed memory back to the system (giveBackFreedMemory()).
    using Release = std::function<void()>;

    BufferRecycler(qint64 keepMs, Clock clock, Timer timer, Release release = {});
    BufferRecycler(const BufferRecycler &) = delete;
    BufferRecycler &operator=(const BufferRecycler &) = delete;

    QByteArray bufferToFill(qsizetype capacity);
    /// Keeps `bytes`, a large buffer a save is done with, for the next fill, and starts the
    /// time after which it and the memory the save freed are given back. Bytes another holder
    /// still shares are kept too, but never filled: that holder may still read them.
    void recycle(QByteArray bytes);
    /// The bytes of the kept buffer kept for the next fill (none for a shared one).
    qsizetype keptBytes() const;
    void drop();

private:
    void check();

    const qint64 m_keepMs;
    const Clock m_clock;
    const Timer m_timer;
    const Release m_release;
    mutable QMutex m_mutex;
    QByteArray m_spare;
    bool m_spareShared = false; ///< shared when kept: never filled
    qint64 m_until = 0;
    bool m_checkSet = false;
};

/// An empty buffer with room for `capacity` bytes, about to be filled at once: for a large one,
/// the memory last given to recycleBuffer() when its size fits (its pages are the program's
/// already: filling it takes no page fault), else new memory (preferHugePages).
QByteArray bufferToFill(qsizetype capacity);
/// Keeps the memory of `bytes`, a large buffer a save is done with, for the next bufferToFill()
/// of about its size (a file saved again takes the memory of its bytes before). One buffer is
/// kept, for some seconds; one still shared elsewhere is kept but never filled. For a large
/// one, the memory the save freed goes back to the system at once (giveBackFreedMemory(), on a
/// worker); after those seconds without a save, that buffer goes back too.
void recycleBuffer(QByteArray bytes);
/// The bytes the buffer recycleBuffer() keeps now last held (the part of it in memory).
qsizetype recycledBufferBytes();
/// Gives that memory back now.
void dropRecycledBuffer();

} // namespace varnolt
