// A disk that holds each sync, for the program run as a child: preloaded, it makes fsync and
// fdatasync of a file under a folder of VARNOLT_SLOW_SYNC_DIR (':' between folders) take
// VARNOLT_SLOW_SYNC_MS first, while the file VARNOLT_SLOW_SYNC_ON exists (so that the start-up is
// not held). Each held sync appends a line to VARNOLT_SLOW_SYNC_LOG, so that a test knows the
// disk was slow.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using SyncFn = int (*)(int);

bool underSlowFolder(int fd)
{
    const char *folder = std::getenv("VARNOLT_SLOW_SYNC_DIR");
    const char *on = std::getenv("VARNOLT_SLOW_SYNC_ON");
    if (!folder || !*folder || !on || ::access(on, F_OK) != 0)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    for (const char *at = folder; *at;) {
        const char *end = std::strchr(at, ':');
        const size_t size = end ? size_t(end - at) : std::strlen(at);
        if (size > 0 && std::strncmp(path, at, size) == 0 && (path[size] == '/' || path[size] == '\0'))
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

void holdIfSlow(int fd)
{
    if (!underSlowFolder(fd))
        return;
    if (const char *log = std::getenv("VARNOLT_SLOW_SYNC_LOG")) {
        const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (out >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(out, "sync\n", 5);
            ::close(out);
        }
    }
    const char *ms = std::getenv("VARNOLT_SLOW_SYNC_MS");
    const long delay = ms ? std::atol(ms) : 0;
    timespec wait{delay / 1000, (delay % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0) {
    }
}

SyncFn next(const char *name)
{
    return reinterpret_cast<SyncFn>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const SyncFn real = next("fsync");
    holdIfSlow(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const SyncFn real = next("fdatasync");
    holdIfSlow(fd);
    return real(fd);
}
