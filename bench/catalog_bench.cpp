// Opening IceCubesApp's String Catalog (2.1 MiB, 19 languages) as a group and saving one edit,
// each also on a catalog four times its size (its entries repeated under new keys). The save is
// beside one parse of the same file in the same run ("parse_ms", "ratio"; both in the CPU time
// of the thread that does them), the first save after a load apart ("first_save_ms"), as it also
// makes what the rows were shown; the load beside the memory its rows and its document hold
// against the file's size (from the allocator), and the resident growth and resident peak of
// one load (from /proc/self/status); the 4x runs beside rounds of the 1x catalog taken in turn with
// their own, so that both sizes meet the same load of the machine ("*_vs_1x": medians, and the
// fastest rounds in "*_fastest_vs_1x"). Every time is the median of a fixed number of rounds, the
// same at both sizes, so a 4x figure is never one cold run set against warm ones; the fastest round
// is printed beside it. `jq empty` on the file is printed for scale.

#include "benchsupport.h"

#include "tests/formats/catalog_support.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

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

// The corpus catalog written into `folder`, its entries repeated `factor` times (copies after the
// first under the key + " #n").
QString writeCatalog(const QString &folder, int factor)
{
    const QByteArray source = fileBytes(iceCubesCatalog());
    const QString path = QDir(folder).filePath(u"Localizable.xcstrings"_s);
    if (factor == 1) {
        writeFileBytes(path, source);
        return path;
    }
    const auto loaded = parseCatalog(source, false);
    if (!loaded || (*loaded)->entrySpans.empty())
        return {};
    const LoadedCatalog &catalog = **loaded;
    QByteArray out = source.left(catalog.entrySpans.front().nameBegin);
    for (int copy = 0; copy < factor; ++copy) {
        for (size_t i = 0; i < catalog.entrySpans.size(); ++i) {
            const CatalogEntrySpan &span = catalog.entrySpans[i];
            if (copy > 0 || i > 0)
                out.append(",\n    ");
            QString key = span.key;
            if (copy > 0)
                key += u" #"_s + QString::number(copy);
            catalogjson::writeString(out, catalogjson::toStdString(key), {});
            out.append(" : ");
            out.append(source.mid(span.valueBegin, span.valueEnd - span.valueBegin));
        }
    }
    out.append(source.mid(catalog.entrySpans.back().valueEnd));
    writeFileBytes(path, out);
    return path;
}

QStringList languagesOf(const QString &path)
{
    return StringCatalogReader::languageCodes(path).value_or(QStringList());
}

using bench::median;

// Page faults the calling thread has taken so far: memory the allocator had to take from the
// system, a cost in the times apart from the work itself.
double threadPageFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// One parse of the file's bytes into a loaded catalog, the fastest of five.
double parseMs(const QByteArray &bytes)
{
    double best = -1;
    for (int round = 0; round < 5; ++round) {
        const double start = bench::threadCpuMs();
        auto parsed = parseCatalog(bytes);
        benchmark::DoNotOptimize(parsed.has_value());
        const double ms = bench::threadCpuMs() - start;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// What the allocator has handed out, large blocks (which it maps apart) included, in MiB.
double allocatedMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Starts a new high-water mark of the resident size at the size now (Linux 4.0 and later); false
// when the system does not allow it.
bool resetPeakResident()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Figures of the 1x runs, for the 4x runs of the same program to compare against.
std::map<std::string, double> &oneX()
{
    static std::map<std::string, double> figures;
    return figures;
}

void compareToOneX(benchmark::State &state, const char *benchmark, int factor, const char *name, double value)
{
    state.counters[name] = value;
    const std::string key = std::string(benchmark) + '/' + name;
    if (factor == 1) {
        oneX()[key] = value;
    } else if (const auto found = oneX().find(key); found != oneX().end() && found->second > 0) {
        state.counters[std::string(name) + "_vs_1x"] = value / found->second;
    }
}

// A catalog written at one size, with its languages.
struct SizedCatalog {
    QTemporaryDir dir;
    QString path;
    QStringList languages;

    explicit SizedCatalog(int factor) : path(writeCatalog(dir.path(), factor)), languages(languagesOf(path)) {}
};

// The 4x runs also time the 1x catalog, a round of each in turn, so that both sizes are measured
// under the same load of the machine: their "_vs_1x" figures come from those rounds.
void compareToRounds(benchmark::State &state, const char *name, const std::vector<double> &rounds,
                     const std::vector<double> &oneXRounds)
{
    if (rounds.empty() || oneXRounds.empty())
        return;
    state.counters[std::string(name) + "_vs_1x"] = median(rounds) / median(oneXRounds);
    state.counters[std::string(name) + "_fastest_vs_1x"] = *std::min_element(rounds.begin(), rounds.end())
                                                            / *std::min_element(oneXRounds.begin(), oneXRounds.end());
}

// One load of the group, timed: every language's rows, the catalog parsed once.
double timeLoad(const SizedCatalog &catalog, qsizetype *rowCount = nullptr, std::vector<double> *faults = nullptr)
{
    const double faultsBefore = threadPageFaults();
    const double start = bench::threadCpuMs();
    CatalogSlot cache; // a fresh load, as after a change on disk
    const auto rows = buildCatalogRows(catalog.path, catalog.languages, cache);
    const double ms = bench::threadCpuMs() - start;
    if (faults)
        faults->push_back(threadPageFaults() - faultsBefore);
    if (rowCount)
        *rowCount = rows.size();
    benchmark::DoNotOptimize(rows.data());
    return ms;
}

// What selecting the group costs: every language's rows, the catalog parsed once; and what the
// group then holds.
void BM_LoadCatalogGroup(benchmark::State &state)
{
    const int factor = int(state.range(0));
    if (iceCubesCatalog().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const SizedCatalog catalog(factor);
    const std::optional<SizedCatalog> oneX = factor > 1 ? std::optional<SizedCatalog>(std::in_place, 1) : std::nullopt;
    const QString &path = catalog.path;
    const QStringList &languages = catalog.languages;
    qsizetype rowCount = 0;
    std::vector<double> loads;
    std::vector<double> oneXLoads;
    std::vector<double> loadFaults;
    for (auto _ : state) {
        const bool oneXFirst = loads.size() % 2 == 0;
        if (oneX && oneXFirst)
            oneXLoads.push_back(timeLoad(*oneX));
        loads.push_back(timeLoad(catalog, &rowCount, &loadFaults));
        if (oneX && !oneXFirst)
            oneXLoads.push_back(timeLoad(*oneX));
    }
    const double fileMiB = double(fileBytes(path).size()) / (1024.0 * 1024.0);
    // One more load, measured from a process that holds no free memory: what the allocator
    // handed out for what the group holds, the resident growth for it, and the resident peak
    // while loading (the file's bytes, the parse and the rows as they are made).
    bench::releaseFreeMemory();
    const bool peakKnown = resetPeakResident();
    const double allocatedBefore = allocatedMiB();
    const double residentBefore = bench::residentMiB();
    double heldMiB = 0;
    double documentMiB = 0;
    double residentMiB = 0;
    double peakMiB = -1;
    {
        CatalogSlot cache;
        auto rows = buildCatalogRows(path, languages, cache);
        heldMiB = allocatedMiB() - allocatedBefore;
        if (peakKnown)
            peakMiB = bench::peakResidentMiB() - residentBefore;
        bench::releaseFreeMemory(); // what the load used and freed is not held
        residentMiB = bench::residentMiB() - residentBefore;
        rows.clear();
        documentMiB = allocatedMiB() - allocatedBefore;
    }
    state.counters["file_MiB"] = fileMiB;
    state.counters["held_MiB"] = heldMiB;
    state.counters["load_ms"] = median(loads);
    // The fastest round too: other work on the machine slows single rounds, never speeds them.
    state.counters["load_fastest_ms"] = *std::min_element(loads.begin(), loads.end());
    compareToRounds(state, "load_ms", loads, oneXLoads);
    state.counters["load_page_faults"] = median(loadFaults);
    compareToOneX(state, "load", factor, "held_per_file_size", heldMiB / fileMiB);
    double catalogMiB = 0;
    {
        const double before = allocatedMiB();
        const auto parsed = parseCatalog(fileBytes(path));
        catalogMiB = allocatedMiB() - before;
    }
    // The document is the parsed catalog (its bytes included) and what the rows were shown.
    state.counters["catalog_MiB"] = catalogMiB;
    state.counters["document_MiB"] = documentMiB;
    state.counters["document_per_file_size"] = documentMiB / fileMiB;
    state.counters["rows_MiB"] = heldMiB - documentMiB;
    state.counters["rows_per_file_size"] = (heldMiB - documentMiB) / fileMiB;
    state.counters["resident_growth_MiB"] = residentMiB;
    state.counters["resident_per_file_size"] = residentMiB / fileMiB;
    state.counters["peak_resident_growth_MiB"] = peakMiB;
    compareToOneX(state, "load", factor, "peak_resident_per_file_size", peakMiB / fileMiB);
    state.counters["languages"] = double(languages.size());
    state.counters["rows"] = double(rowCount);
    state.counters["jq_empty_ms"] = bench::timeCommandMs(u"jq"_s, {u"empty"_s, path});
}
BENCHMARK(BM_LoadCatalogGroup)->Arg(1)->Arg(4)->Iterations(15)->Unit(benchmark::kMillisecond);

// What one debounced save costs once the group is open: the rows copied as the editor copies
// them (not timed), one cell edited, the catalog written on this thread. Each round loads the
// group anew (not timed), times the first save after the load and then the steady saves after it.
struct SaveRounds {
    std::vector<double> first;
    std::vector<double> steady;
    std::vector<double> firstFaults;
};

// One round: the group loaded anew (not timed), then its first save after the load and the steady
// saves after it, each of one more edit of a German plural form.
bool saveRound(const SizedCatalog &catalog, int &edit, SaveRounds &rounds)
{
    constexpr int steadySavesPerRound = 5;
    const Language german = *Language::fromCode(u"de"_s);
    const File file = catalogFile(catalog.path, u"de"_s);
    CatalogSlot cache;
    const auto rows = buildCatalogRows(catalog.path, catalog.languages, cache);
    const FileValueSetPtr row = rowWithKey(rows, u"status.poll.n-votes %lld.other"_s);
    for (int save = 0; save <= steadySavesPerRound; ++save) {
        row->setValue(u"%lld Stimmen (%1)"_s.arg(++edit), german);
        const auto copy = deepCopy(rows);
        const double faults = threadPageFaults();
        const double start = bench::threadCpuMs();
        const bool written = writeCatalog(file, copy, cache).has_value();
        const double ms = bench::threadCpuMs() - start;
        if (save == 0)
            rounds.firstFaults.push_back(threadPageFaults() - faults);
        if (!written)
            return false;
        // The first write after a load has no trail of the rows yet.
        (save == 0 ? rounds.first : rounds.steady).push_back(ms);
    }
    return true;
}

void BM_SaveOneCatalogEdit(benchmark::State &state)
{
    const int factor = int(state.range(0));
    if (iceCubesCatalog().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const SizedCatalog catalog(factor);
    const std::optional<SizedCatalog> oneX = factor > 1 ? std::optional<SizedCatalog>(std::in_place, 1) : std::nullopt;
    int edit = 0;
    SaveRounds rounds;
    SaveRounds oneXRounds;
    for (auto _ : state) {
        const bool oneXFirst = rounds.first.size() % 2 == 0;
        if ((oneX && oneXFirst && !saveRound(*oneX, edit, oneXRounds)) || !saveRound(catalog, edit, rounds)
            || (oneX && !oneXFirst && !saveRound(*oneX, edit, oneXRounds))) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    // One parse of each file, the sizes in turn as well.
    std::vector<double> parses;
    std::vector<double> oneXParses;
    const QByteArray bytes = fileBytes(catalog.path);
    const QByteArray oneXBytes = oneX ? fileBytes(oneX->path) : QByteArray();
    for (int round = 0; round < 3; ++round) {
        parses.push_back(parseMs(bytes));
        if (oneX)
            oneXParses.push_back(parseMs(oneXBytes));
    }
    const double saveMs = median(rounds.steady);
    const double firstMs = median(rounds.first);
    const double parse = *std::min_element(parses.begin(), parses.end());
    state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["save_ms"] = saveMs;
    state.counters["first_save_ms"] = firstMs;
    state.counters["first_save_fastest_ms"] = *std::min_element(rounds.first.begin(), rounds.first.end());
    state.counters["parse_ms"] = parse;
    compareToRounds(state, "save_ms", rounds.steady, oneXRounds.steady);
    compareToRounds(state, "first_save_ms", rounds.first, oneXRounds.first);
    compareToRounds(state, "parse_ms", parses, oneXParses);
    state.counters["ratio"] = saveMs / parse;
    // The fastest save beside the fastest parse: the two least disturbed by other work.
    state.counters["ratio_fastest"] = *std::min_element(rounds.steady.begin(), rounds.steady.end()) / parse;
    state.counters["first_ratio"] = firstMs / parse;
    state.counters["first_save_page_faults"] = median(rounds.firstFaults);
}
BENCHMARK(BM_SaveOneCatalogEdit)->Arg(1)->Arg(4)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
