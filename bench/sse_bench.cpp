// Server-sent event parsing. Five streams at ~100 tokens/s make ~500 events/s; the targets
// keep parsing out of any profile: 260-byte chat chunks at 500,000 events/s or more in 4 KiB
// reads and 50,000 or more in 1-byte reads; time per event at 100,000 events within 2x of
// that at 10,000 (a parser that rescans or erases from the buffer's front slows tenfold);
// time per byte of a 16 MiB event in 1 KiB reads within 2x of a 1 MiB one.
#include "platform/net/sseparser.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

using varnolt::net::SseEvent;
using varnolt::net::SseParser;

namespace {

// Page faults are very dear on some build machines (tens of microseconds each), and glibc
// hands blocks of 32 MiB and more back to the system on every free, so a 16 MiB event would
// measure the machine's page faults instead of the parser. Keep freed memory for reuse.
const bool keepFreedMemory = [] {
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    return true;
}();

// One chat chunk event of exactly 260 bytes, as the services send them.
QByteArray chatChunkEvent()
{
    QByteArray event = R"(data: {"id":"chatcmpl-9xYzAbCdEfGhIjKlMnOp","object":"chat.completion.chunk","created":1718000000,"model":"gpt-4o-mini-2024-07-18","system_fingerprint":"fp_0123456789","choices":[{"index":0,"delta":{"content":" Bonjour"},"logprobs":null,"finish_reason":null}]})";
    const qsizetype padding = 260 - event.size() - 2;
    event.insert(event.indexOf("Bonjour") + 7, QByteArray(qMax<qsizetype>(0, padding), 'x'));
    event += "\n\n";
    return event;
}

QByteArray stream(int events)
{
    const QByteArray one = chatChunkEvent();
    QByteArray all;
    all.reserve(one.size() * events);
    for (int i = 0; i < events; ++i)
        all += one;
    return all;
}

// Arguments: number of events, read size (0: the whole stream in one read).
void BM_ChatChunkEvents(benchmark::State &state)
{
    const int events = int(state.range(0));
    const qsizetype readSize = state.range(1);
    const QByteArray bytes = stream(events);
    for (auto _ : state) {
        qint64 seen = 0;
        SseParser parser([&](SseEvent event) { seen += event.data.size(); });
        if (readSize == 0) {
            parser.feed(bytes);
        } else {
            for (qsizetype at = 0; at < bytes.size(); at += readSize)
                parser.feed(QByteArrayView(bytes).sliced(at, qMin(readSize, bytes.size() - at)));
        }
        parser.finish();
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["ns_per_event"] = benchmark::Counter(double(state.iterations()) * events,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChatChunkEvents)
    ->ArgNames({"events", "read"})
    ->Args({10000, 4096})
    ->Args({100000, 4096})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// One event whose data line is the given number of MiB (less a few bytes, under the line
// limit), in 1 KiB reads.
void BM_LargeEvent(benchmark::State &state)
{
    const qsizetype size = state.range(0) * 1024 * 1024 - 64;
    const QByteArray bytes = "data: " + QByteArray(size, 'a') + "\n\n";
    auto parse = [&] {
        qsizetype seen = 0;
        SseParser parser([&](SseEvent event) { seen = event.data.size(); });
        for (qsizetype at = 0; at < bytes.size(); at += 1024)
            parser.feed(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(1024, bytes.size() - at)));
        parser.finish();
        benchmark::DoNotOptimize(seen);
    };
    // One untimed run first: the heap's first touch of its pages is not the parser's time.
    parse();
    for (auto _ : state)
        parse();
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LargeEvent)->ArgName("MiB")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace


