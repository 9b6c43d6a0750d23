// Starts as the program does (keepFreedMemoryForReuse() first), frees what a save's work leaves,
// and prints the resident MiB that freed memory holds, then what is still held two seconds after
// the save's 5 MiB buffer is handed to recycleBuffer(): for the test of when it goes back.
#include "platform/runtime/memory.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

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

int main()
{
    varnolt::keepFreedMemoryForReuse();
    // Many small blocks, which stay with the allocator once freed.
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
