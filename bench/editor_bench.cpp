// The editor state on a large group: 5,000 keys in 40 languages of .strings files, generated in a
// temporary folder, and the same at four times the keys. Times the build of the group's rows
// (read, merge, sort) beside the parse alone of the same files on as many threads, in the same
// run, with the group's own memory; and the save of one edited cell of a 200 KiB file from the
// moment its delay ends to the file written, its CPU time beside that of one parse of that file.
// Each 4x run prints its "scale" against the 1x run.
#include "benchsupport.h"

#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "editor/noprojectstore.h"
#include "formats/fileiofactory.h"

#include <benchmark/benchmark.h>

#include "platform/fs/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <numeric>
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
        bench::writeEmptyProjectFile(folder.filePath(QStringLiteral("Bench.xcodeproj/project.pbxproj")));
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

// Minor page faults of the process so far.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The reader over every file of the group, the files shared out over as many threads as the
// machine has, as the row build reads them; milliseconds of the fastest of `rounds` rounds, and
// in `cpuMsPerRound` and `faultsPerRound` the CPU time of all threads and the minor page faults
// per round.

double parseAloneMs(const LargeGroup &large, int rounds, double *cpuMsPerRound = nullptr,
                    double *faultsPerRound = nullptr)
{
    const double cpuBefore = bench::processCpuMs();
    const long faultsBefore = minorFaults();
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    const QList<FilePtr> &files = large.group->files;
    const int threads = std::max(1, QThread::idealThreadCount());
    double best = -1;
    for (int round = 0; round < rounds; ++round) {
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
    if (cpuMsPerRound)
        *cpuMsPerRound = (bench::processCpuMs() - cpuBefore) / rounds;
    if (faultsPerRound)
        *faultsPerRound = double(minorFaults() - faultsBefore) / rounds;
    return best;
}

// The figure of the 1x run of a benchmark, kept for its 4x run's "scale" counter: the cost of
// four times the size against once (linear is 4).
double scaleAgainstOnce(const std::string &name, int size, int onceSize, double figure)
{
    static std::map<std::string, double> once;
    if (size == onceSize) {
        once[name] = figure;
        return 1;
    }
    const auto found = once.find(name);
    return found == once.end() || found->second <= 0 ? -1 : figure / found->second;
}

// Drops a group's rows and documents, as if it had never been opened.
void unload(FileGroup &group)
{
    group.valueSets.clear();
    group.documents.clear();
    group.status = LocalizableStatus::unloaded;
}

// The files the benchmarks wrote (a group's 40, at each size) are put on disk before anything is
// timed: their writeback would otherwise take cores from what is timed first, and slow a save's
// own sync, which a project's files, written long before they are opened, never do.
void writeBack()
{
    ::sync();
}

// Lets the queue's trailing work (the freeing of what a build leaves) end before memory is
// measured (and the memory freed goes back to the system) or CPU time is.
void settle(bool releaseMemory = true)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (releaseMemory)
        bench::releaseFreeMemory();
}

// Reading 40 files, merging 200,000 lines into 5,000 rows and sorting them (and four times that).
// Also the memory of the loaded group itself (rows and documents): what the allocator holds and
// what the process keeps resident more than before the group was opened.
void BM_BuildGroupRows(benchmark::State &state)
{
    const int keys = int(state.range(0));
    auto vm = makeViewModel(keys);
    const FileGroupPtr group = largeGroup(keys).group;
    unload(*group);
    writeBack();
    settle();
    const double allocatedBefore = bench::allocatedMiB();
    const double residentBefore = bench::residentMiB();
    vm->setSelectGroup(group);
    bench::waitUntil([&] { return !vm->isLoadingValueSets.value(); });
    settle();
    const double groupAllocated = bench::allocatedMiB() - allocatedBefore;
    const double groupResident = bench::residentMiB() - residentBefore;
    // Each round opens the group anew: what the last one built is dropped first, untimed. The
    // fastest round is set against the fastest parse, so both sides are timed alike.
    double buildMs = -1;
    double builtMs = 0;
    long buildFaults = 0;
    double buildCpuMs = 0;
    for (auto _ : state) {
        unload(*group);
        const long faultsBefore = minorFaults();
        const double cpuBefore = bench::processCpuMs();
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        vm->loadValueSets(group, false, [&] { done = true; });
        bench::waitUntil([&] { return done && !vm->isLoadingValueSets.value(); });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        builtMs += ms;
        buildFaults += minorFaults() - faultsBefore;
        buildCpuMs += bench::processCpuMs() - cpuBefore;
        buildMs = buildMs < 0 ? ms : std::min(buildMs, ms);
    }
    // CPU time of all threads per round, beside the parse's: steadier than wall time on a busy
    // machine. Minor page faults per round: memory the build takes fresh from the system.
    state.counters["build_cpu_ms"] = buildCpuMs / double(state.iterations());
    state.counters["build_faults"] = double(buildFaults) / double(state.iterations());
    state.counters["build_mean_ms"] = builtMs / double(state.iterations());
    // As many rounds as the build had: the fastest of each is set against the other.
    double parseCpuMs = 0;
    double parseFaults = 0;
    const double parseMs = parseAloneMs(largeGroup(keys), int(state.iterations()), &parseCpuMs, &parseFaults);
    state.counters["parse_cpu_ms"] = parseCpuMs;
    state.counters["parse_faults"] = parseFaults;
    state.counters["rows"] = static_cast<double>(group->valueSets.size());
    state.counters["build_ms"] = buildMs;
    state.counters["parse_alone_ms"] = parseMs;
    state.counters["ratio"] = buildMs / parseMs;
    state.counters["scale"] = scaleAgainstOnce("build", keys, kKeys, buildMs);
    // The same for the parse alone: how the machine itself took four times the files.
    state.counters["parse_scale"] = scaleAgainstOnce("parse", keys, kKeys, parseMs);
    state.counters["group_allocated_MiB"] = groupAllocated;
    state.counters["group_resident_MiB"] = groupResident;
    vm.reset();
    unload(*group);
    settle();
}
// A fixed number of rounds at both sizes, so that the fastest round of the larger one, whose
// rounds take four times as long, is as steady as the smaller one's.
BENCHMARK(BM_BuildGroupRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15)->Arg(kKeys)->Arg(4 * kKeys);

// The reader alone over the same 40 files on one thread: what the row build costs beyond
// reading. The 4x run prints its "scale" against the 1x run (fastest rounds).
void BM_ReadGroupFilesOnly(benchmark::State &state)
{
    const int keys = int(state.range(0));
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    const QList<FilePtr> &files = largeGroup(keys).group->files;
    qsizetype lines = 0;
    double fastestMs = -1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        lines = 0;
        for (const FilePtr &file : files)
            lines += reader->readValues(*file).size();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        fastestMs = fastestMs < 0 ? ms : std::min(fastestMs, ms);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["read_ms"] = fastestMs;
    state.counters["scale"] = scaleAgainstOnce("read", keys, kKeys, fastestMs);
}
// The same rounds at both sizes (the first round at a new size, which finds the allocator cold,
// is one of many).
BENCHMARK(BM_ReadGroupFilesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6)->Arg(kKeys)->Arg(4 * kKeys);

// About 200 KiB of .strings text in one file (the generator writes some 77 bytes per key).
constexpr int kSaveKeys = 2650;

// The middle of a list of figures (sorted in place): a figure that is not thrown by one slow
// round on a machine shared with other work.
double median(std::vector<double> &figures)
{
    if (figures.empty())
        return -1;
    std::sort(figures.begin(), figures.end());
    const size_t mid = figures.size() / 2;
    return figures.size() % 2 ? figures[mid] : (figures[mid - 1] + figures[mid]) / 2;
}

// The part of a save that is the kernel's: the same checked, durable replace the save ends
// with, of a copy of the file in a folder of its own on the same disk, by this thread and with
// nothing of the editor around it. Two texts that differ in one byte take turns, so that each
// replace writes what the file does not hold yet and no copy is made while the clock runs.
class BareReplace {
public:
    explicit BareReplace(const QString &source)
    {
        const auto bytes = fs::readBytes(source);
        if (!bytes || bytes->isEmpty())
            return;
        m_texts[0] = *bytes;
        m_texts[1] = *bytes;
        m_texts[1][m_texts[1].size() / 2] = m_texts[1][m_texts[1].size() / 2] == 'x' ? 'y' : 'x';
        m_path = m_folder.filePath(QFileInfo(source).fileName());
        if (!fs::writeBytes(m_texts[0], m_path))
            m_path.clear();
        ::sync();
    }

    // CPU time of the process for one replace; negative when it failed.
    double once()
    {
        if (m_path.isEmpty())
            return -1;
        const QByteArray &held = m_texts[m_turn];
        const QByteArray &next = m_texts[1 - m_turn];
        const double before = bench::processCpuMs();
        const auto replaced = fs::replaceHeldBytes(next, held, m_path, {m_folder.path()});
        const double cpu = bench::processCpuMs() - before;
        if (!replaced || !*replaced)
            return -1;
        m_turn = 1 - m_turn;
        return cpu;
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
    QByteArray m_texts[2];
    int m_turn = 0;
};

// One edited cell of a 200 KiB .strings file (and of one four times that), from the end of its
// delay to the file written: the snapshot of the rows on the main thread, then the write on the
// file's lane. What it costs is its CPU time, the main thread's and the lane's together (the
// process's CPU clock around the flush, while nothing else of the process runs), against the CPU
// time of one parse of that file (the reader's read of it), in the same run; the wall time apart,
// which also waits for the disk (the write is made durable before the file replaces the old one).
// The first edit after the group's read has the file's lane derive what the rows were shown from
// the bytes (one parse, and a plan of the lines as read) while the save's delay runs: its CPU
// time is printed apart, and so is the first save after it. Each figure is the median of its
// rounds; the mean of the steady saves beside it. Each round edits another row, as a user goes
// down a column: the saves keep the values changed since the lines were last taken whole apart
// from them, and now and then take them whole again, which the mean counts.
// Beside each, the kernel's part alone (a bare checked, durable replace of a copy of the file).
void BM_SaveStringsCell(benchmark::State &state)
{
    const int keys = int(state.range(0));
    auto vm = makeViewModel(keys);
    const FileGroupPtr group = largeGroup(keys).group;
    vm->setSelectGroup(group);
    bench::waitUntil([&] { return !vm->isLoadingValueSets.value(); });
    // What the load leaves to free on other threads is freed before the process's CPU clock
    // is read around a save.
    settle(false);
    writeBack();
    // A language in the middle of the forty: each save finds the file's language in every row,
    // which the first languages of a row would make look cheaper than it is.
    const FilePtr file = group->files.at(group->files.size() / 2);
    const QString column = file->language.code();
    // Every round writes a text the file has not held yet: an edit to the same text writes nothing.
    static int edits = 0;
    std::vector<double> wallMs, cpuMs, mainCpuMs;
    double firstCpuMs = -1;
    double prepareCpuMs = -1;
    // The parse it is set against runs after each save, so that both meet the machine in the
    // same state: on a shared machine the cost of memory and of system calls drifts by half
    // within minutes, and a reference taken apart from the saves drifts apart with it.
    const auto reader = FormatsFileIOFactory().makeFileReader(LocalizeProjectType::ios);
    std::vector<double> parseCpuMs, parseWallMs;
    auto parseOnce = [&] {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = bench::processCpuMs();
        benchmark::DoNotOptimize(reader->read(*file, nullptr).lines.size());
        parseCpuMs.push_back(bench::processCpuMs() - cpuBefore);
        parseWallMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    BareReplace bare(file->path);
    std::vector<double> replaceCpuMs;
    double firstReplaceCpuMs = -1;
    qsizetype round = 0;
    for (auto _ : state) {
        const qsizetype rows = group->valueSets.size();
        const FileValueSetPtr row = group->valueSets.at((rows / 2 + 7 * round++) % rows);
        vm->setValue(QStringLiteral("edit %1").arg(++edits), row, column);
        if (firstCpuMs < 0) {
            // The first edit since the open has the file's lane derive from the bytes read what
            // the save needs: it runs while the save's delay does, and is printed apart.
            const double cpuBefore = bench::processCpuMs();
            QElapsedTimer delay;
            delay.start();
            bench::waitUntil([&] { return delay.elapsed() >= 300; });
            prepareCpuMs = bench::processCpuMs() - cpuBefore;
        }
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = bench::processCpuMs();
        const double mainBefore = bench::threadCpuMs();
        vm->flushPendingSavesBlocking(); // what the delay's end does, and waits for the write
        const double mainCpu = bench::threadCpuMs() - mainBefore;
        const double cpu = bench::processCpuMs() - cpuBefore;
        wallMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (firstCpuMs < 0) {
            firstCpuMs = cpu;
            // The first save comes after the delay, on a thread that slept through it: so does
            // the first replace of the copy.
            QElapsedTimer delay;
            delay.start();
            bench::waitUntil([&] { return delay.elapsed() >= 300; });
            firstReplaceCpuMs = bare.once();
            continue;
        }
        cpuMs.push_back(cpu);
        mainCpuMs.push_back(mainCpu);
        parseOnce();
        replaceCpuMs.push_back(bare.once());
    }
    const double saveMeanCpu = cpuMs.empty() ? -1 : std::accumulate(cpuMs.begin(), cpuMs.end(), 0.0) / double(cpuMs.size());
    const double saveCpu = median(cpuMs);
    const double parseCpu = median(parseCpuMs);
    const double saveWall = median(wallMs);
    const double parseWall = median(parseWallMs);
    state.counters["file_KiB"] = double(QFileInfo(file->path).size()) / 1024.0;
    state.counters["save_cpu_ms"] = saveCpu;
    state.counters["main_cpu_ms"] = median(mainCpuMs);
    state.counters["first_save_cpu_ms"] = firstCpuMs;
    state.counters["parse_cpu_ms"] = parseCpu;
    state.counters["ratio"] = saveCpu / parseCpu;
    // One round only: the first save after the open, and the work its first edit had done
    // before it. The open keeps only the file's bytes, so that work parses them again, on a
    // writer thread new to the process that takes its memory from the system page by page.
    state.counters["first_ratio"] = firstCpuMs / parseCpu;
    // The kernel's part of each, alone: what no save that checks and replaces the file durably
    // can cost less than.
    const double replaceCpu = median(replaceCpuMs);
    state.counters["replace_cpu_ms"] = replaceCpu;
    state.counters["replace_ratio"] = replaceCpu / parseCpu;
    state.counters["first_replace_cpu_ms"] = firstReplaceCpuMs;
    state.counters["first_replace_ratio"] = firstReplaceCpuMs / parseCpu;
    state.counters["prepare_cpu_ms"] = prepareCpuMs;
    state.counters["prepare_ratio"] = prepareCpuMs / parseCpu;
    state.counters["save_cpu_mean_ms"] = saveMeanCpu;
    state.counters["mean_ratio"] = saveMeanCpu / parseCpu;
    // The fastest round of each beside the medians: what is left when the machine's other work
    // and the file system's state cost least.
    const double saveMinCpu = cpuMs.empty() ? -1 : *std::min_element(cpuMs.begin(), cpuMs.end());
    const double parseMinCpu = *std::min_element(parseCpuMs.begin(), parseCpuMs.end());
    state.counters["save_cpu_min_ms"] = saveMinCpu;
    state.counters["parse_cpu_min_ms"] = parseMinCpu;
    state.counters["min_ratio"] = saveMinCpu / parseMinCpu;
    state.counters["save_wall_ms"] = saveWall;
    state.counters["parse_wall_ms"] = parseWall;
    state.counters["wall_ratio"] = saveWall / parseWall;
    state.counters["scale"] = scaleAgainstOnce("save", keys, kSaveKeys, saveCpu);
    state.counters["wall_scale"] = scaleAgainstOnce("save wall", keys, kSaveKeys, saveWall);
    vm.reset();
    unload(*group);
}
// A fixed number of rounds: the first save of the larger file alone would otherwise fill the
// benchmark's minimum time and leave no steady save to measure. Enough of them that the lines
// are taken whole again twice.
BENCHMARK(BM_SaveStringsCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(141)->Arg(kSaveKeys)->Arg(4 * kSaveKeys);

} // namespace
