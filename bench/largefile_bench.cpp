// One edited value of a large file, saved: a 20 MB .strings file of 273,000 keys (and one four
// times that) and a 50 MB JSON file (and one four times that), nested and flat. The save, from
// the edit to the file replaced (what the file's lane derives from the bytes read and the write
// itself), is set against one parse of the same file in the same run ("ratio": CPU time, as the
// machine is shared). The memory the save takes beyond what the open group already holds (the peak
// resident size, set back just before, less the resident size then without the memory an
// earlier save kept for it) is set against the file's size, and so is the peak of one parse alone
// and of the group's open (the parse with the rows built from it). Figures of the larger file end in
// "_4x", and its growth against the smaller one is "growth_4x" (linear is 4).
//
// One save on a shared machine varies by half its time, so each figure is the median of
// several: the file is opened afresh for each of kRounds rounds (the first round only warms up
// and is not counted), and each round measures its first save and kLaterSaves saves after it.
// The two sizes take turns round by round, so that the growth compares saves made under the same
// conditions: a machine's speed drifts over the minute that one size's rounds alone would take.
// The counters *_min_* give the least of each, for comparison.
#include "benchsupport.h"

#include "editor/localizeviewmodel.h"
#include "formats/fileiofactory.h"
#include "platform/runtime/memory.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace varnolt;

namespace {

// About 20 MB of .strings: the generator writes some 77 bytes per key.
constexpr int kKeys = 273'000;
// About 50 MB of JSON: some 200 bytes per key.
constexpr int kJsonKeys = 340'000;

// The process's peak resident size is set back to what it holds now, so that the next peak
// read is that of the work in between.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double median(std::vector<double> figures)
{
    if (figures.empty())
        return -1;
    std::sort(figures.begin(), figures.end());
    const size_t mid = figures.size() / 2;
    return figures.size() % 2 ? figures[mid] : (figures[mid - 1] + figures[mid]) / 2;
}

// What a measured piece of work cost: CPU, wall time and memory beyond what was resident.
struct Cost {
    double cpu = 0, wall = 0, peak = 0;
};

template <typename Work>
Cost measured(const Work &work)
{
    bench::releaseFreeMemory();
    // The memory a save before kept for the next one counts as this one's.
    const double before = bench::residentMiB() - double(recycledBufferBytes()) / (1024.0 * 1024.0);
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    const double cpu = bench::processCpuMs();
    work();
    return {bench::processCpuMs() - cpu, double(clock.nsecsElapsed()) / 1e6, bench::peakResidentMiB() - before};
}

bool loaded(LocalizeViewModel &vm, const FileGroupPtr &group)
{
    vm.setSelectGroup(group);
    bench::waitUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); });
    return group->status == LocalizableStatus::ready;
}

// Three parses of `file` alone, as the group's read makes it.
std::vector<Cost> measureParses(const FilePtr &file, LocalizeProjectType type)
{
    ::sync();
    const auto reader = FormatsFileIOFactory().makeFileReader(type);
    std::vector<Cost> costs;
    for (int round = 0; round < 3; ++round)
        costs.push_back(measured([&] { benchmark::DoNotOptimize(reader->read(*file, nullptr).lines.size()); }));
    return costs;
}

// An editor with a large file's group open, as a round of saves takes it.
struct Opened {
    std::unique_ptr<LocalizeViewModel> vm;
    FileGroupPtr group;
    FilePtr file;
};
using Open = std::function<std::optional<Opened>()>;

// The row whose entry in `language`'s file comes first at or after entry `at` (of `entries`,
// counting from the middle of the file and around). A save looks at the file up to the entry it
// changes, so each size edits entries at the same places of its file; the table's order would
// not do (keys sort as text: screen_10 before screen_2). Found without allocating: memory freed
// just before a save would serve that save.
FileValueSetPtr rowOfEntry(const QList<FileValueSetPtr> &rows, const Language &language, qsizetype at)
{
    FileValueSetPtr best;
    qsizetype bestAt = -1;
    for (const FileValueSetPtr &row : rows) {
        for (const FileLineValuePtr &value : row->values) {
            if (value->language != language || !value->originalIndex)
                continue;
            const qsizetype entry = *value->originalIndex;
            if (entry >= at && (bestAt < 0 || entry < bestAt)) {
                best = row;
                bestAt = entry;
            }
            break;
        }
    }
    return best;
}

// Rounds of saves, each on the file opened afresh: the first round warms up, uncounted.
constexpr int kRounds = 6;
constexpr int kLaterSaves = 3;

// One size of a kind's file: its parses (measured before any group was open) and how a round
// opens it.
struct Size {
    FilePtr file;
    Open open;
    std::vector<Cost> parses;
    /// The group's opens, rows and all: what opening the file in the editor takes.
    std::vector<Cost> opens;
    std::vector<Cost> firsts, laters;
};

// One round of `size`: the file opened afresh, then one-value saves, each editing another row
// and saving at once (the lane derives what the save needs from the bytes at the first save of
// a round, and writes; both are counted). False, with the benchmark told why, when it failed.
bool saveRound(benchmark::State &state, Size &size, bool counted, int &edit)
{
    // Each round starts as an editor that just opened the file: no memory of a save before it.
    dropRecycledBuffer();
    std::optional<Opened> opened;
    const Cost open = measured([&] { opened = size.open(); });
    if (counted)
        size.opens.push_back(open);
    if (!opened) {
        state.SkipWithError("the group did not load");
        return false;
    }
    const qsizetype rows = opened->group->valueSets.size();
    for (int save = 0; save <= kLaterSaves; ++save) {
        const FileValueSetPtr row = rowOfEntry(opened->group->valueSets, opened->file->language,
                                               (rows / 2 + rows / 307 * edit) % rows);
        if (!row) {
            state.SkipWithError("the rows do not say where their entries are");
            return false;
        }
        ++edit;
        bool saved = false;
        const Cost cost = measured([&] {
            opened->vm->setValue(QStringLiteral("edit %1").arg(edit), row, opened->file->language.code());
            saved = opened->vm->flushPendingSavesBlocking();
        });
        if (!saved) {
            state.SkipWithError("the save did not reach the file");
            return false;
        }
        if (counted)
            (save == 0 ? size.firsts : size.laters).push_back(cost);
    }
    return true;
}

std::vector<double> figures(const std::vector<Cost> &costs, double Cost::*of)
{
    std::vector<double> out;
    for (const Cost &cost : costs)
        out.push_back(cost.*of);
    return out;
}

double least(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

double most(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

// The figures of one size, their names ending in `suffix`.
void report(benchmark::State &state, const Size &size, const std::string &suffix)
{
    const double fileMiB = double(QFileInfo(size.file->path).size()) / (1024.0 * 1024.0);
    const double parse = median(figures(size.parses, &Cost::cpu));
    const double first = median(figures(size.firsts, &Cost::cpu));
    const double later = median(figures(size.laters, &Cost::cpu));
    const auto put = [&](const std::string &name, double value) { state.counters[name + suffix] = value; };
    put("file_MiB", fileMiB);
    put("parse_cpu_ms", parse);
    put("parse_wall_ms", median(figures(size.parses, &Cost::wall)));
    put("parse_peak_per_file", median(figures(size.parses, &Cost::peak)) / fileMiB);
    put("open_peak_per_file", median(figures(size.opens, &Cost::peak)) / fileMiB);
    put("open_peak_max_per_file", most(figures(size.opens, &Cost::peak)) / fileMiB);
    put("first_save_cpu_ms", first);
    put("first_save_cpu_min_ms", least(figures(size.firsts, &Cost::cpu)));
    put("first_save_wall_ms", median(figures(size.firsts, &Cost::wall)));
    put("first_ratio", first / parse);
    put("first_peak_per_file", most(figures(size.firsts, &Cost::peak)) / fileMiB);
    put("save_cpu_ms", later);
    put("save_cpu_min_ms", least(figures(size.laters, &Cost::cpu)));
    put("save_wall_ms", median(figures(size.laters, &Cost::wall)));
    put("ratio", later / parse);
    put("peak_per_file", most(figures(size.laters, &Cost::peak)) / fileMiB);
}

// The parses of each size against its first and later one-value saves, the sizes taking turns
// round by round (each going first every other round), and the growth from `base` to `large`.
void measureSaves(benchmark::State &state, Size &base, Size &large)
{
    int edit = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Size &one = round % 2 ? large : base;
            Size &other = round % 2 ? base : large;
            if (!saveRound(state, one, round > 0, edit) || !saveRound(state, other, round > 0, edit))
                return;
        }
    }
    report(state, base, "");
    report(state, large, "_4x");
    const auto growth = [](const std::vector<Cost> &small, const std::vector<Cost> &big, bool leastOf) {
        const std::vector<double> a = figures(small, &Cost::cpu), b = figures(big, &Cost::cpu);
        return leastOf ? least(b) / least(a) : median(b) / median(a);
    };
    state.counters["first_growth_4x"] = growth(base.firsts, large.firsts, false);
    state.counters["first_growth_min_4x"] = growth(base.firsts, large.firsts, true);
    state.counters["growth_4x"] = growth(base.laters, large.laters, false);
    state.counters["growth_min_4x"] = growth(base.laters, large.laters, true);
    state.SetLabel(std::to_string(kRounds - 1) + " rounds of each size after a warm-up, taking turns, "
                   + std::to_string(kLaterSaves)
                   + " later saves each; medians (and least) of process CPU time; peak = VmHWM (reset by"
                     " clear_refs) - VmRSS before, per file size, the most of the rounds");
}

// A .strings group of `keys` keys in `folder`, as an Xcode project holds it.
Size stringsSize(const QString &folder, int keys)
{
    const QList<FilePtr> files = bench::writeLargeStringsGroup(folder, keys, 1);
    bench::writeEmptyProjectFile(QDir(folder).filePath(QStringLiteral("Bench.xcodeproj/project.pbxproj")));
    Size size;
    size.file = files.first();
    size.parses = measureParses(size.file, LocalizeProjectType::ios);
    size.open = [folder, files, keys]() -> std::optional<Opened> {
        auto group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), files);
        auto project = std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                         QStringLiteral("Bench"), LocalizeProjectType::ios,
                                                         QDir(folder).filePath(QStringLiteral("Bench.xcodeproj")),
                                                         folder, QList<LocalizePath>{}, std::nullopt);
        auto vm = bench::makeEditor();
        vm->appendProject(project);
        if (!loaded(*vm, group) || group->valueSets.size() != keys)
            return std::nullopt;
        return Opened{std::move(vm), group, files.first()};
    };
    return size;
}

void BM_SaveLargeStringsValue(benchmark::State &state)
{
    QTemporaryDir small, large;
    Size base = stringsSize(small.path(), kKeys);
    Size four = stringsSize(large.path(), 4 * kKeys);
    measureSaves(state, base, four);
}
BENCHMARK(BM_SaveLargeStringsValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A JSON project in `folder` whose German file has `keys` keys (its English one two); empty
// when its group is not found.
std::optional<Size> jsonSize(const QString &folder, int keys, bench::JsonLayout layout)
{
    const QString locales = QDir(folder).filePath(QStringLiteral("locales"));
    bench::writeLargeJson(locales + QStringLiteral("/en/app.json"), 2, QStringLiteral("en"), layout);
    bench::writeLargeJson(locales + QStringLiteral("/de/app.json"), keys, QStringLiteral("de"), layout);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The German file's group, not loaded yet.
    const auto found = [folder, locales, id]() -> std::optional<Opened> {
        auto project = std::make_shared<LocalizeProject>(id, QStringLiteral("Bench"), LocalizeProjectType::json,
                                                         std::nullopt, folder,
                                                         QList<LocalizePath>{LocalizePath(locales, id)},
                                                         Language::english());
        auto vm = bench::makeEditor();
        vm->appendProject(project);
        for (const FileGroupPtr &candidate : vm->fileGroups(vm->selectProj.value())) {
            if (const FilePtr de = candidate->file(Language::german()))
                return Opened{std::move(vm), candidate, de};
        }
        return std::nullopt;
    };
    const std::optional<Opened> first = found();
    if (!first)
        return std::nullopt;
    Size size;
    size.file = first->file;
    // The parses before any group opens: a parse beside the open group of a 200 MB file would
    // hold both at once.
    size.parses = measureParses(size.file, LocalizeProjectType::json);
    size.open = [found, keys]() -> std::optional<Opened> {
        std::optional<Opened> opened = found();
        if (!opened || !loaded(*opened->vm, opened->group) || opened->group->valueSets.size() < keys)
            return std::nullopt;
        return opened;
    };
    return size;
}

void saveLargeJsonValue(benchmark::State &state, bench::JsonLayout layout)
{
    QTemporaryDir small, large;
    std::optional<Size> base = jsonSize(small.path(), kJsonKeys, layout);
    std::optional<Size> four = jsonSize(large.path(), 4 * kJsonKeys, layout);
    if (!base || !four) {
        state.SkipWithError("the group was not found");
        return;
    }
    measureSaves(state, *base, *four);
}

void BM_SaveLargeJsonValue(benchmark::State &state)
{
    saveLargeJsonValue(state, bench::JsonLayout::nested);
}
BENCHMARK(BM_SaveLargeJsonValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same keys all in the top object: a save's cost follows the members of the edited key's
// object.
void BM_SaveLargeFlatJsonValue(benchmark::State &state)
{
    saveLargeJsonValue(state, bench::JsonLayout::flat);
}
BENCHMARK(BM_SaveLargeFlatJsonValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
