// Opening IceCubesApp's String Catalog (2.1 MiB, 19 languages) as a group and saving one edit,
// beside `jq empty` on the same file; the save also beside one parse of the file in the same run
// ("parse_ms", "ratio"), the load with the memory its rows and document hold against the file's
// size.

#include "benchsupport.h"

#include "tests/formats/catalog_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

QString iceCubesCatalog()
{
    const QString corpus = bench::corpusPath();
    return corpus.isEmpty()
               ? QString()
               : corpus + u"/xcode/Dimillian__IceCubesApp/IceCubesApp/Resources/Localization/Localizable.xcstrings"_s;
}

QStringList languagesOf(const QString &path)
{
    return StringCatalogReader::languageCodes(path).value_or(QStringList());
}

void reportJq(benchmark::State &state, const QString &path)
{
    state.counters["jq_empty_ms"] = bench::timeCommandMs(u"jq"_s, {u"empty"_s, path});
}

// One parse of the file's bytes into a catalog document, the fastest of five.
double parseMs(const QByteArray &bytes)
{
    double best = -1;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto parsed = parseCatalog(bytes);
        benchmark::DoNotOptimize(parsed.has_value());
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// What selecting the group costs: every language's rows, the catalog parsed once.
void BM_LoadCatalogGroup(benchmark::State &state)
{
    const QString path = iceCubesCatalog();
    if (path.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const QStringList languages = languagesOf(path);
    qsizetype rowCount = 0;
    for (auto _ : state) {
        CatalogSlot cache; // a fresh load, as after a change on disk
        const auto rows = buildCatalogRows(path, languages, cache);
        rowCount = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    // What one loaded group holds: its rows and its document.
    const double fileMiB = double(fileBytes(path).size()) / (1024.0 * 1024.0);
    const double allocatedBefore = bench::allocatedMiB();
    const double residentBefore = bench::residentMiB();
    double heldMiB = 0;
    double residentMiB = 0;
    {
        CatalogSlot cache;
        const auto rows = buildCatalogRows(path, languages, cache);
        heldMiB = bench::allocatedMiB() - allocatedBefore;
        residentMiB = bench::residentMiB() - residentBefore;
    }
    state.counters["file_MiB"] = fileMiB;
    state.counters["held_MiB"] = heldMiB;
    state.counters["held_per_file_size"] = heldMiB / fileMiB;
    state.counters["resident_growth_MiB"] = residentMiB;
    state.counters["languages"] = double(languages.size());
    state.counters["rows"] = double(rowCount);
    reportJq(state, path);
}
BENCHMARK(BM_LoadCatalogGroup)->Unit(benchmark::kMillisecond);

// What one debounced save costs once the group is open.
void BM_SaveOneCatalogEdit(benchmark::State &state)
{
    const QString source = iceCubesCatalog();
    if (source.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Localizable.xcstrings"_s);
    writeFileBytes(path, fileBytes(source));
    CatalogSlot cache;
    const auto rows = buildCatalogRows(path, languagesOf(path), cache);
    const FileValueSetPtr row = rowWithKey(rows, u"status.poll.n-votes %lld.other"_s);
    const Language german = *Language::fromCode(u"de"_s);
    const File file = catalogFile(path, u"de"_s);
    int round = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        row->setValue(u"%lld Stimmen (%1)"_s.arg(++round), german);
        if (!writeCatalog(file, rows, cache)) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    const double saveMs = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations());
    const double parse = parseMs(fileBytes(path));
    state.counters["save_ms"] = saveMs;
    state.counters["parse_ms"] = parse;
    state.counters["ratio"] = saveMs / parse;
    reportJq(state, path);
}
BENCHMARK(BM_SaveOneCatalogEdit)->Unit(benchmark::kMillisecond);

} // namespace
