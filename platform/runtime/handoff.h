#pragma once

// Hand-offs that ThreadSanitizer cannot see: Qt's thread pool and event queue pass work between
// threads through Qt's own locks, which a Qt built without the sanitizer does not report. A job
// handed over that way is marked released by the thread that posts it and acquired by the one
// that runs it, so that what the poster wrote before is ordered before what the job reads.
// Without the sanitizer both are nothing.

#if defined(__SANITIZE_THREAD__)
#define VARNOLT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNOLT_TSAN 1
#endif
#endif

#ifdef VARNOLT_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace varnolt {

/// Marks `token` released by this thread: called before the job that holds it is handed over.
inline void handOffRelease([[maybe_unused]] const void *token)
{
#ifdef VARNOLT_TSAN
    __tsan_release(const_cast<void *>(token));
#endif
}

/// Marks `token` acquired by this thread: called first thing in the job that was handed over.
inline void handOffAcquire([[maybe_unused]] const void *token)
{
#ifdef VARNOLT_TSAN
    __tsan_acquire(const_cast<void *>(token));
#endif
}

} // namespace varnolt
