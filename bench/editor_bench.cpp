// The editor state on a large group: 5,000 keys in 40 languages of .strings files, generated in a
// temporary folder, and the same at four times the keys. Times the build of the group's rows
// (read, merge, sort) beside the parse alone of the same files on as many threads, in the same
// run, with the memory resident afterwards; and the save of one edited file from the moment its
// delay ends to the file written.
#include "benchsupport.h"

#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "editor/noprojectstore.h"
#include "formats/fileiofactory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <map>
#include <thread>
#include <vector>

using namespace varnolt;

namespace {

constexpr int kKeys = 5000;
constexpr int kLanguages = 40;

struct LargeGroup {
    QTemporaryDir folder;
    LocalizeProjectPtr project;
    FileGroupPtr group;

    explicit LargeGroup(int keys)
    {
        QList<FilePtr> files = bench::writeLargeStringsGroup(folder.path(), keys, kLanguages);
        group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), files);
        project = std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                    QStringLiteral("Bench"), LocalizeProjectType::ios,
                                                    folder.filePath(QStringLiteral("Bench.xcodeproj")), folder.path(),
                                                    QList<LocalizePath>{}, std::nullopt);
    }
};

LargeGroup &largeGroup(int keys = kKeys)
{
    static std::map<int, std::unique_ptr<LargeGroup>> groups;
    auto &group = groups[keys];
    if (!group)
        group = std::make_unique<LargeGroup>(keys);
    return *group;
}

std::unique_ptr<LocalizeViewModel> makeViewModel(int keys = kKeys)
{
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<NoProjectStore>();
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    deps.ui = std::make_shared<RecordingUiKitServices>();
    deps.saveDelayMs = 60000; // the saves are started by hand below
    auto vm = std::make_unique<LocalizeViewModel>(std::move(deps));
    vm->appendProject(largeGroup(keys).project);
    return vm;
}

void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The reader over every file of the group, the files shared out over as many threads as the
// machine has, as the row build reads them; milliseconds of the fastest of three rounds.
double parseAloneMs(const LargeGroup &large)
{
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    const QList<FilePtr> &files = large.group->files;
    const int threads = std::max(1, QThread::idealThreadCount());
    double best = -1;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (qsizetype f = t; f < files.size(); f += threads)
                    benchmark::DoNotOptimize(reader->read(*files[f], nullptr).lines.size());
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// Reading 40 files, merging 200,000 lines into 5,000 rows and sorting them (and four times that).
void BM_BuildGroupRows(benchmark::State &state)
{
    const int keys = int(state.range(0));
    auto vm = makeViewModel(keys);
    const FileGroupPtr group = largeGroup(keys).group;
    vm->setSelectGroup(group);
    spinUntil([&] { return !vm->isLoadingValueSets.value(); });
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        bool done = false;
        vm->loadValueSets(group, true, [&] { done = true; });
        spinUntil([&] { return done && !vm->isLoadingValueSets.value(); });
    }
    const double buildMs = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations());
    const double parseMs = parseAloneMs(largeGroup(keys));
    state.counters["rows"] = static_cast<double>(group->valueSets.size());
    state.counters["build_ms"] = buildMs;
    state.counters["parse_alone_ms"] = parseMs;
    state.counters["ratio"] = buildMs / parseMs;
    state.counters["resident_MiB"] = bench::residentMiB();
    state.counters["allocated_MiB"] = bench::allocatedMiB();
}
BENCHMARK(BM_BuildGroupRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(kKeys)->Arg(4 * kKeys);

// The reader alone over the same 40 files: what the row build costs beyond reading.
void BM_ReadGroupFilesOnly(benchmark::State &state)
{
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    qsizetype lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const FilePtr &file : largeGroup().group->files)
            lines += reader->readValues(*file).size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReadGroupFilesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the end of an edited file's delay to the file written: snapshot of the rows on the main
// thread, then the write in the background.
void BM_SaveOneFile(benchmark::State &state)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = largeGroup().group;
    vm->setSelectGroup(group);
    spinUntil([&] { return !vm->isLoadingValueSets.value(); });
    const FileValueSetPtr row = group->valueSets.at(group->valueSets.size() / 2);
    const QString column = group->files.at(1)->language.code();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vm->setValue(QStringLiteral("edit %1").arg(++i), row, column);
        state.ResumeTiming();
        vm->flushPendingSaves(); // what the delay's end does, and waits for the write
    }
}
BENCHMARK(BM_SaveOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
