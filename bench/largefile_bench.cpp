// One edited value of a large .strings file, saved: a 20 MB file of 273,000 keys and one four
// times that. The save, from the edit to the file replaced (what the file's lane derives from
// the bytes read and the write itself), is set against one parse of the same file in the same
// run; the memory the save takes beyond what the open group already holds is set against the
// file's size. The 4x run prints its growth against the 1x run (linear is 4).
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
#include <vector>

using namespace varnolt;

namespace {

// About 20 MB: the generator writes some 77 bytes per key.
constexpr int kKeys = 273'000;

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

double onceFigure(const std::string &name, int keys, double figure)
{
    static std::map<std::string, double> once;
    if (keys == kKeys) {
        once[name] = figure;
        return 1;
    }
    const auto found = once.find(name);
    return found == once.end() || found->second <= 0 ? -1 : figure / found->second;
}

void BM_SaveLargeStringsValue(benchmark::State &state)
{
    const int keys = int(state.range(0));
    QTemporaryDir folder;
    const QList<FilePtr> files = bench::writeLargeStringsGroup(folder.path(), keys, 1);
    bench::writeEmptyProjectFile(folder.filePath(QStringLiteral("Bench.xcodeproj/project.pbxproj")));
    const FilePtr file = files.first();
    const double fileMiB = double(QFileInfo(file->path).size()) / (1024.0 * 1024.0);
    ::sync();

    // The parse alone, as the group's read makes it.
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    std::vector<double> parseCpu, parseWall, parsePeak;
    for (int round = 0; round < 3; ++round) {
        bench::releaseFreeMemory();
        const double before = bench::residentMiB();
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        const double cpu = bench::processCpuMs();
        benchmark::DoNotOptimize(reader->read(*file, nullptr).lines.size());
        parseCpu.push_back(bench::processCpuMs() - cpu);
        parseWall.push_back(double(clock.nsecsElapsed()) / 1e6);
        parsePeak.push_back(bench::peakResidentMiB() - before);
    }

    auto group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), files);
    auto project = std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                     QStringLiteral("Bench"), LocalizeProjectType::ios,
                                                     folder.filePath(QStringLiteral("Bench.xcodeproj")), folder.path(),
                                                     QList<LocalizePath>{}, std::nullopt);
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<NoProjectStore>();
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    deps.ui = std::make_shared<RecordingUiKitServices>();
    deps.saveDelayMs = 600000; // saved by hand below
    auto vm = std::make_unique<LocalizeViewModel>(std::move(deps));
    vm->appendProject(project);
    vm->setSelectGroup(group);
    bench::waitUntil([&] { return group->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); });
    if (group->valueSets.size() != keys) {
        state.SkipWithError("the group did not load");
        return;
    }

    // Each round edits another row and saves at once: the lane derives what the save needs from
    // the bytes (the first round) and writes; both are counted.
    std::vector<double> saveCpu, saveWall, savePeak;
    double firstCpu = -1, firstWall = -1, firstPeak = -1;
    int round = 0;
    for (auto _ : state) {
        const FileValueSetPtr row = group->valueSets.at((keys / 2 + 997 * round) % keys);
        ++round;
        bench::releaseFreeMemory();
        const double before = bench::residentMiB();
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        const double cpu = bench::processCpuMs();
        vm->setValue(QStringLiteral("edit %1").arg(round), row, file->language.code());
        if (!vm->flushPendingSaves()) {
            state.SkipWithError("the save did not reach the file");
            return;
        }
        const double c = bench::processCpuMs() - cpu;
        const double w = double(clock.nsecsElapsed()) / 1e6;
        const double p = bench::peakResidentMiB() - before;
        if (firstCpu < 0) {
            firstCpu = c;
            firstWall = w;
            firstPeak = p;
            continue;
        }
        saveCpu.push_back(c);
        saveWall.push_back(w);
        savePeak.push_back(p);
    }
    const double parse = median(parseCpu);
    state.counters["file_MiB"] = fileMiB;
    state.counters["parse_cpu_ms"] = parse;
    state.counters["parse_wall_ms"] = median(parseWall);
    state.counters["parse_peak_per_file"] = median(parsePeak) / fileMiB;
    state.counters["first_save_cpu_ms"] = firstCpu;
    state.counters["first_save_wall_ms"] = firstWall;
    state.counters["first_ratio"] = firstCpu / parse;
    state.counters["first_peak_per_file"] = firstPeak / fileMiB;
    state.counters["save_cpu_ms"] = median(saveCpu);
    state.counters["save_wall_ms"] = median(saveWall);
    state.counters["ratio"] = median(saveCpu) / parse;
    state.counters["peak_per_file"] = *std::max_element(savePeak.begin(), savePeak.end()) / fileMiB;
    state.counters["first_growth"] = onceFigure("first", keys, firstCpu);
    state.counters["growth"] = onceFigure("save", keys, median(saveCpu));
    vm.reset();
}
BENCHMARK(BM_SaveLargeStringsValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Arg(kKeys)->Arg(4 * kKeys);

} // namespace
