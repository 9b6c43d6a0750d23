// Says how it was started and what startWithHugePageHeap() left of its environment, for the
// test of that start. Arguments: the file that stands for the system's setting, then any.
#include "platform/runtime/memory.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char *orNone(const char *text)
{
    return text ? text : "(none)";
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("start %s %s\n", orNone(std::getenv("VARNOLT_GIVEN_TUNABLES")), orNone(std::getenv("GLIBC_TUNABLES")));
    std::fflush(stdout);
    varnolt::startWithHugePageHeap(argv, argc > 1 ? argv[1] : "");
    std::printf("after %s %s\n", orNone(std::getenv("VARNOLT_GIVEN_TUNABLES")), orNone(std::getenv("GLIBC_TUNABLES")));
    for (int i = 2; i < argc; ++i)
        std::printf("argument %s\n", argv[i]);
    return 0;
}
