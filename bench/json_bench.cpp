// Reading and rewriting plane's largest language file (ru/common.json, 47 KiB) and scanning its
// locales folder, beside `jq empty` on the same file.

#include "benchsupport.h"

#include "core/localizeproject.h"
#include "formats/json/jsonedit.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonflatten.h"

#include <benchmark/benchmark.h>

#include <QFile>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

QString planeLocales()
{
    const QString corpus = bench::corpusPath();
    return corpus.isEmpty() ? QString() : corpus + u"/json/makeplane__plane/packages/i18n/src/locales"_s;
}

QByteArray largestFile(benchmark::State &state)
{
    const QString locales = planeLocales();
    if (locales.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return {};
    }
    QFile file(locales + u"/ru/common.json"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("ru/common.json is missing");
        return {};
    }
    state.counters["jq_empty_ms"] = bench::timeCommandMs(u"jq"_s, {u"empty"_s, file.fileName()});
    state.counters["KiB"] = double(file.size()) / 1024;
    return file.readAll();
}

// What building the file's rows costs: parse and flatten.
void BM_ReadLargestJSONFile(benchmark::State &state)
{
    const QByteArray bytes = largestFile(state);
    if (bytes.isEmpty())
        return;
    qsizetype lines = 0;
    for (auto _ : state) {
        auto read = readJSONLines(bytes);
        lines = read ? read->lines.size() : 0;
        benchmark::DoNotOptimize(read);
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_ReadLargestJSONFile)->Unit(benchmark::kMillisecond);

// What one save of the file costs, with every row unchanged but the last one edited (the
// bytes are computed; the disk write is the shared helper's and not part of this).
void BM_RewriteLargestJSONFile(benchmark::State &state)
{
    const QByteArray bytes = largestFile(state);
    if (bytes.isEmpty())
        return;
    const auto read = readJSONLines(bytes);
    auto lines = read->lines;
    lines.last().value += u" (edited)"_s;
    for (auto _ : state) {
        auto written = writeJSONLines(bytes, &read->snapshot, lines, read->snapshot.structure);
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_RewriteLargestJSONFile)->Unit(benchmark::kMillisecond);

// What adding the project costs: listing 19 language folders into 28 groups.
void BM_ScanPlaneLocales(benchmark::State &state)
{
    const QString locales = planeLocales();
    if (locales.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    JSONFileReader reader;
    qsizetype groups = 0;
    for (auto _ : state) {
        auto found = reader.fileGroups(locales);
        groups = found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_ScanPlaneLocales)->Unit(benchmark::kMillisecond);

} // namespace
