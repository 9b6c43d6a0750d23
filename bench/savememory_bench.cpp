// Memory over a session of saves: a 50 MB JSON language file (340,000 keys, one object per
// screen) opened in the editor and saved twenty times, one edited value each, a second after the
// edit as the program saves, with the ten-second hold of a save's memory passed between saves, as a
// user who edits a large file now and then through an afternoon saves it. Prints, as ratios to
// the file's size: the resident size after the open, after each save's hold has passed, and at
// the peak of each save (VmHWM, set back just before it), with the most of them and the growth
// from the open to the last save; beside them what the allocator has handed out and not taken
// back (the rest of what is resident it keeps free). Nothing here gives memory back by itself:
// what is resident is what the program holds.
#include "benchsupport.h"

#include "editor/localizeviewmodel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace varnolt;

namespace {

constexpr int kKeys = 340'000;
constexpr int kSaves = 20;
// A save's memory is held ten seconds for the next save; this much later it is given back.
constexpr qint64 kHoldPassedMs = 11'500;

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void waitMs(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    bench::waitUntil([&] { return clock.elapsed() >= ms; });
}

void BM_MemoryOverTwentySaves(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString locales = QDir(folder.path()).filePath(QStringLiteral("locales"));
    bench::writeLargeJson(locales + QStringLiteral("/en/app.json"), 2, QStringLiteral("en"), bench::JsonLayout::nested);
    bench::writeLargeJson(locales + QStringLiteral("/de/app.json"), kKeys, QStringLiteral("de"),
                          bench::JsonLayout::nested);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (auto _ : state) {
        // Saved as the program saves, a second after the edit.
        const std::unique_ptr<LocalizeViewModel> editor = bench::makeEditor(1000);
        LocalizeViewModel &vm = *editor;
        const double startMiB = bench::residentMiB();
        vm.appendProject(std::make_shared<LocalizeProject>(id, QStringLiteral("Bench"), LocalizeProjectType::json,
                                                           std::nullopt, folder.path(),
                                                           QList<LocalizePath>{LocalizePath(locales, id)},
                                                           Language::english()));
        FileGroupPtr group;
        FilePtr file;
        for (const FileGroupPtr &candidate : vm.fileGroups(vm.selectProj.value())) {
            if (const FilePtr de = candidate->file(Language::german())) {
                group = candidate;
                file = de;
            }
        }
        if (!group) {
            state.SkipWithError("the group was not found");
            return;
        }
        vm.setSelectGroup(group);
        bench::waitUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); });
        if (group->valueSets.size() < kKeys) {
            state.SkipWithError("the group did not load");
            return;
        }
        const double fileMiB = double(QFileInfo(file->path).size()) / (1024.0 * 1024.0);
        const double openMiB = bench::residentMiB();
        std::printf("file %.1f MiB; resident before the open %.2f, after it %.2f times the file\n", fileMiB,
                    startMiB / fileMiB, openMiB / fileMiB);
        std::printf("%5s %18s %16s %14s %16s\n", "save", "after_hold/file", "allocated/file", "peak/file",
                    "peak_above/file");
        const QList<FileValueSetPtr> rows = group->valueSets;
        std::vector<double> held, peaks, above;
        for (int save = 0; save < kSaves; ++save) {
            const FileValueSetPtr &row = rows[(rows.size() / 2 + rows.size() / 97 * save) % rows.size()];
            const qint64 sizeBefore = QFileInfo(file->path).size();
            const double before = bench::residentMiB();
            resetPeak();
            vm.setValue(QStringLiteral("edit %1").arg(save), row, file->language.code());
            bench::waitUntil([&] { return !vm.hasPendingSaves(); });
            // Each edit makes a sentence-long value short.
            if (QFileInfo(file->path).size() == sizeBefore) {
                state.SkipWithError("the save did not reach the file");
                return;
            }
            const double peak = bench::peakResidentMiB();
            waitMs(kHoldPassedMs);
            held.push_back(bench::residentMiB() / fileMiB);
            peaks.push_back(peak / fileMiB);
            above.push_back((peak - before) / fileMiB);
            std::printf("%5d %18.2f %16.2f %14.2f %16.2f\n", save + 1, held.back(), bench::allocatedMiB() / fileMiB,
                        peaks.back(), above.back());
            std::fflush(stdout);
        }
        state.counters["open_per_file"] = openMiB / fileMiB;
        state.counters["held_first_per_file"] = held.front();
        state.counters["held_last_per_file"] = held.back();
        state.counters["held_max_per_file"] = *std::max_element(held.begin(), held.end());
        state.counters["growth_per_file"] = held.back() - openMiB / fileMiB;
        state.counters["peak_max_per_file"] = *std::max_element(peaks.begin(), peaks.end());
        state.counters["peak_above_max_per_file"] = *std::max_element(above.begin(), above.end());
        state.counters["file_MiB"] = fileMiB;
    }
    state.SetLabel("resident size (VmRSS) after the open and 11.5 s after each of 20 one-value saves; peak = VmHWM "
                   "during a save (reset by clear_refs), and that less VmRSS before it; all per file size");
}
BENCHMARK(BM_MemoryOverTwentySaves)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
