// Starts as the program does (keepFreedMemoryForReuse() first), then prints what the C allocator
// holds, for the tests of its settings. Argument "arenas": the arenas made for many threads that
// allocate at once. Argument "saved": the resident MiB that memory a save freed holds, then what
// is held two seconds after the save's 5 MiB buffer is handed to recycleBuffer().
#include "platform/runtime/memory.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int arenas()
{
    constexpr int kThreads = 32;
    // Every thread holds its block until all have one: no arena is free for another to take.
    std::barrier allocated(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&allocated] {
            void *block = std::malloc(64 * 1024);
            std::memset(block, 1, 64 * 1024);
            allocated.arrive_and_wait();
            std::free(block);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // One "<heap nr=" element per arena.
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    varnolt::keepFreedMemoryForReuse();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "arenas") {
        std::printf("%d\n", arenas());
        return 0;
    }
    if (mode != "saved")
        return 2;
    // What a save's work leaves free: many small blocks, which stay with the allocator.
    constexpr int kBlocks = 2000;
    const double start = residentMiB();
    std::vector<void *> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(20 * 1024));
        std::memset(blocks.back(), 1, 20 * 1024);
    }
    for (void *block : blocks)
        std::free(block);
    const double freed = residentMiB() - start;
    varnolt::recycleBuffer(QByteArray(5 * 1024 * 1024, 'a'));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("%.0f %.0f\n", freed, residentMiB() - start);
    return 0;
}
