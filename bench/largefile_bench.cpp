// One edited value of a large file, saved: a 20 MB .strings file of 273,000 keys (and one four
// times that) and a 50 MB JSON file (and one four times that). The save, from the edit to the file
// replaced (what the file's lane derives from the bytes read and the write itself), is set
// against one parse of the same file in the same run ("ratio": CPU time, as the machine is
// shared). The memory the save takes beyond what the open group already holds (the peak
// resident size, set back just before, less the resident size then) is set against the file's
// size. The larger runs print their growth against the 1x run (linear is 4).
#include "benchsupport.h"

#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "editor/noprojectstore.h"
#include "formats/fileiofactory.h"
#include "platform/fs/files.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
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

// A figure of the 1x run is kept; a later run of the same kind gets its growth against it.
double growthOf(const std::string &name, bool base, double figure)
{
    static std::map<std::string, double> once;
    if (base) {
        once[name] = figure;
        return 1;
    }
    const auto found = once.find(name);
    return found == once.end() || found->second <= 0 ? -1 : figure / found->second;
}

// What a measured piece of work cost: CPU, wall time and memory beyond what was resident.
struct Cost {
    double cpu = 0, wall = 0, peak = 0;
};

template <typename Work>
Cost measured(const Work &work)
{
    bench::releaseFreeMemory();
    const double before = bench::residentMiB();
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    const double cpu = bench::processCpuMs();
    work();
    return {bench::processCpuMs() - cpu, double(clock.nsecsElapsed()) / 1e6, bench::peakResidentMiB() - before};
}

std::unique_ptr<LocalizeViewModel> editor()
{
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<NoProjectStore>();
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    deps.ui = std::make_shared<RecordingUiKitServices>();
    deps.saveDelayMs = 600000; // saved by hand below
    return std::make_unique<LocalizeViewModel>(std::move(deps));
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

// One parse of `file` against the first and later one-value saves of it through `vm`, whose
// group `group` is open; `base` for the 1x run of `kind`. `parses` were measured before the
// group was open (else they are measured now).
void measureSaves(benchmark::State &state, const std::string &kind, bool base, LocalizeViewModel &vm,
                  const FileGroupPtr &group, const FilePtr &file, LocalizeProjectType type,
                  std::vector<Cost> parses = {})
{
    const double fileMiB = double(QFileInfo(file->path).size()) / (1024.0 * 1024.0);
    if (parses.empty())
        parses = measureParses(file, type);
    std::vector<double> parseCpu, parseWall, parsePeak;
    for (const Cost &cost : parses) {
        parseCpu.push_back(cost.cpu);
        parseWall.push_back(cost.wall);
        parsePeak.push_back(cost.peak);
    }

    // Each round edits another row and saves at once: the lane derives what the save needs from
    // the bytes (the first round) and writes; both are counted.
    std::vector<double> saveCpu, saveWall, savePeak;
    std::optional<Cost> first;
    int round = 0;
    const qsizetype rows = group->valueSets.size();
    for (auto _ : state) {
        const FileValueSetPtr row = group->valueSets.at((rows / 2 + 997 * round) % rows);
        ++round;
        bool saved = false;
        const Cost cost = measured([&] {
            vm.setValue(QStringLiteral("edit %1").arg(round), row, file->language.code());
            saved = vm.flushPendingSaves();
        });
        if (!saved) {
            state.SkipWithError("the save did not reach the file");
            return;
        }
        if (!first) {
            first = cost;
            continue;
        }
        saveCpu.push_back(cost.cpu);
        saveWall.push_back(cost.wall);
        savePeak.push_back(cost.peak);
    }
    const double parse = median(parseCpu);
    state.counters["file_MiB"] = fileMiB;
    state.counters["parse_cpu_ms"] = parse;
    state.counters["parse_wall_ms"] = median(parseWall);
    state.counters["parse_peak_per_file"] = median(parsePeak) / fileMiB;
    state.counters["first_save_cpu_ms"] = first->cpu;
    state.counters["first_save_wall_ms"] = first->wall;
    state.counters["first_ratio"] = first->cpu / parse;
    state.counters["first_peak_per_file"] = first->peak / fileMiB;
    state.counters["save_cpu_ms"] = median(saveCpu);
    state.counters["save_wall_ms"] = median(saveWall);
    state.counters["ratio"] = median(saveCpu) / parse;
    state.counters["peak_per_file"] = *std::max_element(savePeak.begin(), savePeak.end()) / fileMiB;
    state.counters["first_growth"] = growthOf(kind + " first", base, first->cpu);
    state.counters["growth"] = growthOf(kind + " save", base, median(saveCpu));
    state.SetLabel("ratios of process CPU time; peak = VmHWM (reset by clear_refs) - VmRSS before, per file size");
}

void BM_SaveLargeStringsValue(benchmark::State &state)
{
    const int keys = int(state.range(0));
    QTemporaryDir folder;
    const QList<FilePtr> files = bench::writeLargeStringsGroup(folder.path(), keys, 1);
    bench::writeEmptyProjectFile(folder.filePath(QStringLiteral("Bench.xcodeproj/project.pbxproj")));
    auto group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), files);
    auto project = std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                     QStringLiteral("Bench"), LocalizeProjectType::ios,
                                                     folder.filePath(QStringLiteral("Bench.xcodeproj")), folder.path(),
                                                     QList<LocalizePath>{}, std::nullopt);
    auto vm = editor();
    vm->appendProject(project);
    if (!loaded(*vm, group) || group->valueSets.size() != keys) {
        state.SkipWithError("the group did not load");
        return;
    }
    measureSaves(state, "strings", keys == kKeys, *vm, group, files.first(), LocalizeProjectType::ios);
    vm.reset();
}
BENCHMARK(BM_SaveLargeStringsValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Arg(kKeys)->Arg(4 * kKeys);

// A JSON language file of `keys` keys, two levels deep, as app projects keep them.
void writeLargeJson(const QString &path, int keys, const QString &language)
{
    QByteArray text;
    text.reserve(qsizetype(keys) * 150);
    text += "{\n";
    constexpr int perScreen = 25;
    for (int k = 0; k < keys; ++k) {
        const int screen = k / perScreen;
        if (k % perScreen == 0)
            text += "  \"screen_" + QByteArray::number(screen) + "\": {\n";
        text += "    \"label_" + QByteArray::number(k % perScreen) + "\": \"" + language.toUtf8() + " text "
                + QByteArray::number(k % perScreen) + " of screen " + QByteArray::number(screen)
                + ", long enough to read as a real sentence does when an app explains what a button, a"
                  " screen or a setting is for\"";
        const bool last = k % perScreen == perScreen - 1 || k == keys - 1;
        text += last ? "\n  }" : ",\n";
        if (last)
            text += k == keys - 1 ? "\n" : ",\n";
    }
    text += "}\n";
    QDir().mkpath(fs::parent(path));
    (void)fs::writeBytes(text, path, {});
}

void BM_SaveLargeJsonValue(benchmark::State &state)
{
    const int keys = int(state.range(0));
    QTemporaryDir folder;
    const QString locales = folder.filePath(QStringLiteral("locales"));
    writeLargeJson(locales + QStringLiteral("/en/app.json"), 2, QStringLiteral("en"));
    writeLargeJson(locales + QStringLiteral("/de/app.json"), keys, QStringLiteral("de"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto project = std::make_shared<LocalizeProject>(id, QStringLiteral("Bench"), LocalizeProjectType::json,
                                                     std::nullopt, folder.path(),
                                                     QList<LocalizePath>{LocalizePath(locales, id)},
                                                     Language::english());
    auto vm = editor();
    vm->appendProject(project);
    FileGroupPtr group;
    FilePtr file;
    for (const FileGroupPtr &candidate : vm->fileGroups(vm->selectProj.value())) {
        if (const FilePtr de = candidate->file(Language::german())) {
            group = candidate;
            file = de;
        }
    }
    if (!group) {
        state.SkipWithError("the group was not found");
        return;
    }
    // The parses before the group opens: a parse beside the open group of a 200 MB file would
    // hold both at once.
    std::vector<Cost> parses = measureParses(file, LocalizeProjectType::json);
    if (!loaded(*vm, group) || group->valueSets.size() < keys) {
        state.SkipWithError("the group did not load");
        return;
    }
    measureSaves(state, "json", keys == kJsonKeys, *vm, group, file, LocalizeProjectType::json, std::move(parses));
    vm.reset();
}
BENCHMARK(BM_SaveLargeJsonValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Arg(kJsonKeys)->Arg(4 * kJsonKeys);

} // namespace
