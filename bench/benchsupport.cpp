/*
 * Gives the benchmarks their shared tools and the program's entry point: waiting on the event
 * loop, timing, memory and CPU figures, an editor held in memory, and generated project and
 * language files. Figures that can fail to be read come back as -1 instead of stopping the run.
 * The entry point prepares the heap, makes the application object, lets the benchmark library take
 * its arguments and runs the benchmarks through a recording reporter. A benchmark that skips with
 * an error therefore ends the program with exit code 1.
 */
#include "benchsupport.h"

#include "core/language.h"
#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "editor/noprojectstore.h"
#include "formats/fileiofactory.h"
#include "platform/fs/files.h"
#include "platform/runtime/memory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#ifdef VARNOLT_BENCH_WIDGETS
#include <QApplication>
#endif
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <malloc.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace varnolt::bench {

// `done` is tested before any event is handled, so a condition that already holds returns at once.
// There is no time limit: a condition that never turns true waits forever.
void waitUntil(const std::function<bool()> &done)
{
    // The tick wakes the wait when `done` turns true with no event of its own.
    QTimer tick;
    // Without a running timer, WaitForMoreEvents could sleep on after another thread made `done`
    // true. The tick bounds that delay to about 5 ms.
    tick.start(5);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> figures)
{
    if (figures.empty())
        return -1;
    std::sort(figures.begin(), figures.end());
    const size_t middle = figures.size() / 2;
    // An even count averages the two middle figures: 1, 2, 3, 4 has middle 2 and gives (2 + 3) / 2
    // = 2.5. The list was taken by value, so sorting leaves the caller's order alone.
    return figures.size() % 2 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}

QString corpusPath()
{
    return qEnvironmentVariable("VARNOLT_CORPUS");
}

double timeCommandMs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    // Started before the process, so the figure includes launching it.
    timer.start();
    process.start(program, arguments);
    // A program that cannot start, runs over 120 seconds, crashes or exits with a code other than
    // 0 gives -1, so a failed run is not mistaken for a fast one.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

namespace {

// `process`: "self" or a process id.
double statusFieldMiB(const QString &process, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match cover the whole field name, not just the beginning of a longer
    // one.
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0; // kB
    }
    return -1;
}

} // namespace

double residentMiB()
{
    return statusFieldMiB(QStringLiteral("self"), "VmRSS");
}

double peakResidentMiB()
{
    return statusFieldMiB(QStringLiteral("self"), "VmHWM");
}

// Process ids start at 1, so 0 or a negative value, as for a process that is not running, gives -1
// without a look in /proc.
double residentMiB(qint64 pid)
{
    return pid > 0 ? statusFieldMiB(QString::number(pid), "VmRSS") : -1;
}

double peakResidentMiB(qint64 pid)
{
    return pid > 0 ? statusFieldMiB(QString::number(pid), "VmHWM") : -1;
}

#ifdef __linux__
// Defined ahead of the constructor and destructor because the unique_ptr to it needs the complete
// type there.
struct PinnedToOneCpu::Saved {
    cpu_set_t cpus;
};

// m_saved is filled only once the old CPU set was read and the new one applied. On any failure it
// stays null, the thread keeps its CPUs and the destructor has nothing to undo.
PinnedToOneCpu::PinnedToOneCpu()
{
    const int cpu = sched_getcpu();
    auto saved = std::make_unique<Saved>();
    if (cpu < 0 || sched_getaffinity(0, sizeof(saved->cpus), &saved->cpus) != 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0)
        return;
    m_saved = std::move(saved);
}

// Process id 0 means the calling thread, so the object must be destroyed on the thread that made
// it; elsewhere it would change the wrong thread's CPUs.
PinnedToOneCpu::~PinnedToOneCpu()
{
    if (m_saved)
        sched_setaffinity(0, sizeof(m_saved->cpus), &m_saved->cpus);
}
#else
// Without Linux's affinity calls the class does nothing, and code that uses it still builds.
struct PinnedToOneCpu::Saved {};
PinnedToOneCpu::PinnedToOneCpu() = default;
PinnedToOneCpu::~PinnedToOneCpu() = default;
#endif

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds times 1000 plus nanoseconds over a million: 2 s and 500000000 ns make 2500 ms. Only
    // differences between two calls are meaningful for one piece of work.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double allocatedMiB()
{
    // Large blocks (a file's bytes) are mapped by themselves and counted apart.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void releaseFreeMemory()
{
    malloc_trim(0);
}

// Each call makes its own store, settings and services, so editors made one after another share
// none of these objects.
std::unique_ptr<LocalizeViewModel> makeEditor(int saveDelayMs)
{
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<NoProjectStore>();
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    deps.ui = std::make_shared<RecordingUiKitServices>();
    deps.saveDelayMs = saveDelayMs;
    return std::make_unique<LocalizeViewModel>(std::move(deps));
}

// Keys are grouped 25 to a screen, the last screen taking what is left: 30 keys give screen_0 with
// 25 and screen_1 with 5. In the flat layout the first key is "screen_0.label_0".
void writeLargeJson(const QString &path, int keys, const QString &language, JsonLayout layout)
{
    QByteArray text;
    text.reserve(qsizetype(keys) * 150);
    text += "{\n";
    constexpr int perScreen = 25;
    const bool nested = layout == JsonLayout::nested;
    for (int k = 0; k < keys; ++k) {
        const int screen = k / perScreen;
        const QByteArray label = "label_" + QByteArray::number(k % perScreen);
        // Opens a screen's object at its first key; the matching brace is written at its last key
        // below.
        if (nested && k % perScreen == 0)
            text += "  \"screen_" + QByteArray::number(screen) + "\": {\n";
        text += nested ? "    \"" + label : "  \"screen_" + QByteArray::number(screen) + '.' + label;
        text += "\": \"" + language.toUtf8() + " text " + QByteArray::number(k % perScreen) + " of screen "
                + QByteArray::number(screen)
                + ", long enough to read as a real sentence does when an app explains what a button, a"
                  " screen or a setting is for\"";
        if (!nested) {
            text += k == keys - 1 ? "\n" : ",\n";
            continue;
        }
        // A screen ends at its 25th key or at the last key of all. With 30 keys, k = 24 closes
        // screen_0 with a comma after the brace, and k = 29 closes screen_1 without one, as JSON
        // allows no trailing comma.
        const bool last = k % perScreen == perScreen - 1 || k == keys - 1;
        text += last ? "\n  }" : ",\n";
        if (last)
            text += k == keys - 1 ? "\n" : ",\n";
    }
    text += "}\n";
    QDir().mkpath(fs::parent(path));
    (void)fs::writeBytes(text, path, {});
}

void writeEmptyProjectFile(const QString &path)
{
    QDir().mkpath(fs::parent(path));
    (void)fs::writeText(QStringLiteral("// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n"
                                       "\tobjectVersion = 56;\n\tobjects = {\n"
                                       "\t\tB0000000000000000000001 = {isa = PBXGroup; children = (\n\t\t\t); "
                                       "sourceTree = \"<group>\"; };\n"
                                       "\t\tB0000000000000000000002 = {isa = PBXProject; developmentRegion = en; "
                                       "knownRegions = (\n\t\t\t\ten,\n\t\t\t); "
                                       "mainGroup = B0000000000000000000001; projectDirPath = \"\"; projectRoot = \"\"; "
                                       "targets = (\n\t\t\t); };\n"
                                       "\t};\n\trootObject = B0000000000000000000002;\n}\n"),
                        path);
}

QList<FilePtr> writeLargeStringsGroup(const QString &folder, int keys, int languages)
{
    const QList<Language> &all = Language::allCases();
    QList<FilePtr> files;
    for (int l = 0; l < languages; ++l) {
        // Index 0 is passed over, so `languages` must be smaller than the number of entries in
        // allCases().
        const Language language = all[1 + l];
        QString text;
        text.reserve(keys * 64);
        for (int k = 0; k < keys; ++k) {
            text += QStringLiteral("/* Label %1 of screen %2 */\n\"screen_%2.label_%1\" = \"%3 text %1 of screen %2\";\n\n")
                        .arg(k % 25)
                        .arg(k / 25)
                        .arg(language.code());
        }
        const QString path = QDir(folder).filePath(language.code() + QStringLiteral(".lproj/Localizable.strings"));
        QDir().mkpath(fs::parent(path));
        (void)fs::writeText(text, path);
        // The File is given the same path that was just written, along with a fresh id.
        files.append(std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces), FileType::strings,
                                            language, path, folder));
    }
    return files;
}

} // namespace varnolt::bench

namespace {

// Passes every report on to the usual output and keeps the benchmarks that could not run, so
// that the program can fail naming them instead of ending as if they had run.
class FailureRecorder : public benchmark::BenchmarkReporter {
public:
    explicit FailureRecorder(benchmark::BenchmarkReporter *display) : m_display(display) {}

    bool ReportContext(const Context &context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Notes failures before handing the runs on, so the display still shows them in its usual
        // way.
        for (const Run &run : runs) {
            if (run.error_occurred)
                m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

    const std::vector<std::string> &failed() const { return m_failed; }

private:
    benchmark::BenchmarkReporter *m_display; // the library's own, which it keeps
    std::vector<std::string> m_failed;
};

} // namespace

// The main queue and timers need an application object; benchmarks of windows a widget one,
// offscreen unless a platform is chosen.
int main(int argc, char **argv)
{
    // Measured as the program runs.
    varnolt::startWithHugePageHeap(argv);
    varnolt::keepFreedMemoryForReuse();
#ifdef VARNOLT_BENCH_WIDGETS
    // Must be set before QApplication is made, which reads it to choose the platform. A value set
    // by the user stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // Initialize removes the flags it knows from argv; whatever remains is reported as
    // unrecognised and ends the program before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureRecorder reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed().empty())
        return 0;
    // Goes to stderr, apart from the figures on the standard output, so the list stays visible
    // when those are redirected.
    std::fprintf(stderr, "Could not run:\n");
    for (const std::string &line : reporter.failed())
        std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
}
