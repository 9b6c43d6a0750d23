// Reading element-x-ios's project file (882 KiB, 3,558 objects) beside python's openstep_plist
// loading the same file, timed inside python ("python_load_ms", the best of at least 20 loads,
// taken a few at a time between blocks of our own rounds, on the same CPU; "ratio" is ours
// over python's). Every benchmark also runs on a project four times as large (element-x's objects
// repeated under new ids) and prints its time over the 1x work's, timed between its iterations
// ("ratio_4x"). Times are the best CPU time of the thread that does the work, on both sides, so
// that a busy machine skews them less; the medians are printed beside them ("_median").

#include "benchsupport.h"

#include "platform/xcodeproj/xcodeproj.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <vector>

using namespace varnolt;
using namespace varnolt::xcodeproj;
using namespace Qt::StringLiterals;

namespace {

QString elementXBundle()
{
    const QString corpus = bench::corpusPath();
    return corpus.isEmpty() ? QString() : corpus + u"/xcode/element-hq__element-x-ios/ElementX.xcodeproj"_s;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool isWordByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Every whole word of 24 upper-case hexadecimal digits in `text`, with `replace` applied.
template <typename Replace>
QByteArray mapIds(QByteArrayView text, Replace replace)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isWordByte(text[i])) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isWordByte(text[end]))
            ++end;
        const QByteArrayView word = text.sliced(i, end - i);
        if (word.size() == 24 && std::all_of(word.begin(), word.end(), isHexDigit))
            out += replace(word);
        else
            out += word;
        i = end;
    }
    return out;
}

// The project file with the objects of every section repeated `times` times; each copy's ids
// are new and unique, and it refers to its own copies. The root object stays the original's.
QByteArray repeatedProject(const QByteArray &text, int times)
{
    QSet<QByteArray> ids;
    mapIds(text, [&ids](QByteArrayView id) {
        ids.insert(id.toByteArray());
        return id.toByteArray();
    });
    QByteArray out;
    out.reserve(text.size() * times);
    qsizetype position = 0;
    while (true) {
        const qsizetype begin = text.indexOf("/* Begin ", position);
        if (begin < 0)
            break;
        const qsizetype bodyStart = text.indexOf('\n', begin) + 1;
        const qsizetype endMarker = text.indexOf("/* End ", bodyStart);
        const QByteArrayView body = QByteArrayView(text).sliced(bodyStart, endMarker - bodyStart);
        out += QByteArrayView(text).sliced(position, bodyStart - position);
        out += body;
        for (int copy = 1; copy < times; ++copy) {
            out += mapIds(body, [&ids, copy](QByteArrayView id) {
                // Same id in every section of one copy; never an id of the original.
                QByteArray renamed = id.toByteArray();
                for (int salt = 0;; ++salt) {
                    renamed[0] = "0123456789ABCDEF"[(copy * 5 + salt) % 16];
                    renamed[1] = "0123456789ABCDEF"[(copy * 3 + salt / 16) % 16];
                    if (!ids.contains(renamed))
                        return renamed;
                }
            });
        }
        position = endMarker;
    }
    out += QByteArrayView(text).sliced(position);
    return out;
}

// The project file at 1x and 4x, the 4x one also on disk for python.
struct Projects {
    QString bundle;
    QByteArray bytes[2];
    QString files[2];
    QTemporaryDir folder;
};

const Projects &projects()
{
    static Projects *loaded = [] {
        auto *p = new Projects;
        p->bundle = elementXBundle();
        if (p->bundle.isEmpty())
            return p;
        p->files[0] = p->bundle + u"/project.pbxproj"_s;
        p->bytes[0] = readAll(p->files[0]);
        p->bytes[1] = repeatedProject(p->bytes[0], 4);
        p->files[1] = p->folder.filePath(u"project.pbxproj"_s);
        QFile out(p->files[1]);
        if (out.open(QIODevice::WriteOnly))
            out.write(p->bytes[1]);
        return p;
    }();
    return *loaded;
}

int scaleIndex(const benchmark::State &state)
{
    return state.range(0) == 4 ? 1 : 0;
}

// A python that has the openstep_plist module, or empty.
QString openstepPython()
{
    QStringList candidates{u"/usr/bin/python3"_s};
    if (const QString found = QStandardPaths::findExecutable(u"python3"_s); !found.isEmpty())
        candidates.append(found);
    for (const QString &python : candidates) {
        if (bench::timeCommandMs(python, {u"-c"_s, u"import openstep_plist"_s}) >= 0)
            return python;
    }
    return {};
}

// The CPU times of one thread, in milliseconds, of the runs of a piece of work: the best is
// the figure least disturbed by the machine's other work, the median the typical one.
class Rounds {
public:
    template <typename Work>
    void time(Work &&work)
    {
        const double start = bench::threadCpuMs();
        work();
        add(bench::threadCpuMs() - start);
    }
    void add(double ms) { m_ms.push_back(ms); }
    qsizetype count() const { return qsizetype(m_ms.size()); }
    double best() const
    {
        return m_ms.empty() ? std::numeric_limits<double>::infinity() : *std::min_element(m_ms.begin(), m_ms.end());
    }
    double median() const
    {
        if (m_ms.empty())
            return std::numeric_limits<double>::infinity();
        std::vector<double> sorted = m_ms;
        std::nth_element(sorted.begin(), sorted.begin() + qsizetype(sorted.size() / 2), sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    std::vector<double> m_ms;
};

// Python's times for loads of one file, taken by one python process that waits for each
// request: the benchmark asks for a few loads between blocks of its own rounds, so that both
// sides are timed over the same stretch of time and a busy spell of the machine falls on both.
class PythonLoads {
public:
    explicit PythonLoads(const QString &file)
    {
        static const QString python = openstepPython();
        if (python.isEmpty())
            return;
        m_process.start(python, {u"-c"_s, uR"(import openstep_plist, sys, time
path = sys.argv[1]
for line in sys.stdin:
    times = []
    for _ in range(int(line)):
        start = time.thread_time()
        openstep_plist.load(open(path, encoding='utf-8'))
        times.append(time.thread_time() - start)
    print(' '.join(repr(t * 1e3) for t in times), flush=True)
)"_s,
                                 file});
        m_ok = m_process.waitForStarted(30000);
    }

    ~PythonLoads()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }

    /// Times `count` loads more; false when python failed.
    bool load(int count)
    {
        if (!m_ok)
            return false;
        m_process.write(QByteArray::number(count) + '\n');
        while (m_ok && !m_process.canReadLine())
            m_ok = m_process.waitForReadyRead(120000);
        if (!m_ok)
            return false;
        const QList<QByteArray> figures = m_process.readLine().trimmed().split(' ');
        for (const QByteArray &figure : figures) {
            bool parsed = false;
            const double ms = figure.toDouble(&parsed);
            m_ok = m_ok && parsed;
            m_times.add(ms);
        }
        return m_ok;
    }

    /// The times so far; meaningful while load() has not failed.
    const Rounds &times() const { return m_times; }

private:
    QProcess m_process;
    bool m_ok = false;
    Rounds m_times;
};

// Each benchmark times its own scale in every iteration; the 4x run also times the 1x work
// between its iterations (outside the library's timing), so that "ratio_4x" compares figures
// taken side by side while the machine's load changes: best over best, and median over median
// ("ratio_4x_median").
void report(benchmark::State &state, const Rounds &own, const Rounds &oneX)
{
    state.counters["ms"] = own.best();
    state.counters["ms_median"] = own.median();
    if (scaleIndex(state) == 1) {
        state.counters["ratio_4x"] = own.best() / oneX.best();
        state.counters["ratio_4x_median"] = own.median() / oneX.median();
    }
}

// Building the project model (load and release, as python's figure).
void BM_ParseElementXProject(benchmark::State &state)
{
    const Projects &p = projects();
    if (p.bundle.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    bool loaded = true;
    auto parse = [&](const QByteArray &bytes) {
        auto project = XcodeProject::fromData(bytes, p.bundle);
        loaded = loaded && project.has_value();
        benchmark::DoNotOptimize(project);
    };
    const QByteArray &bytes = p.bytes[scaleIndex(state)];
    // Both sides on one core: the machine's cores are not alike while it is busy.
    const bench::PinnedToOneCpu pinned;
    // Python loads three times after every eight rounds of ours (and at least 20 times in all).
    constexpr int kRoundsPerBlock = 8;
    constexpr int kLoadsPerBlock = 3;
    constexpr int kLeastLoads = 20;
    PythonLoads python(p.files[scaleIndex(state)]);
    bool pythonOk = python.load(kLoadsPerBlock);
    Rounds own;
    Rounds oneX;
    int64_t round = 0;
    for (auto _ : state) {
        own.time([&] { parse(bytes); });
        const bool oneXRound = scaleIndex(state) == 1;
        const bool pythonBlock = ++round % kRoundsPerBlock == 0;
        if (!oneXRound && !pythonBlock)
            continue;
        state.PauseTiming();
        if (oneXRound)
            oneX.time([&] { parse(p.bytes[0]); });
        if (pythonBlock)
            pythonOk = pythonOk && python.load(kLoadsPerBlock);
        state.ResumeTiming();
    }
    if (!loaded) {
        state.SkipWithError("the project did not load");
        return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    report(state, own, oneX);
    while (pythonOk && python.times().count() < kLeastLoads)
        pythonOk = python.load(kLoadsPerBlock);
    if (pythonOk) {
        const Rounds &loads = python.times();
        state.counters["python_load_ms"] = loads.best();
        state.counters["python_median_ms"] = loads.median();
        state.counters["ratio"] = own.best() / loads.best();
        state.counters["ratio_median"] = own.median() / loads.median();
    }
}
BENCHMARK(BM_ParseElementXProject)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// What the project scan asks of the library: variant groups, children and their full paths.
void BM_VariantGroupFullPaths(benchmark::State &state)
{
    const Projects &p = projects();
    if (p.bundle.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    auto one = XcodeProject::fromData(p.bytes[0], p.bundle);
    auto four = XcodeProject::fromData(p.bytes[1], p.bundle);
    if (!one || !four) {
        state.SkipWithError("the project did not load");
        return;
    }
    auto paths = [](const XcodeProject &project) {
        qsizetype count = 0;
        for (const PBXVariantGroup &group : project.variantGroups()) {
            for (const PBXFileElement &child : group.children())
                count += project.fullPath(child).has_value() ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    };
    const XcodeProject &project = scaleIndex(state) == 1 ? *four : *one;
    Rounds own;
    Rounds oneX;
    for (auto _ : state) {
        own.time([&] { paths(project); });
        if (scaleIndex(state) == 1) {
            state.PauseTiming();
            oneX.time([&] { paths(*one); });
            state.ResumeTiming();
        }
    }
    report(state, own, oneX);
}
BENCHMARK(BM_VariantGroupFullPaths)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Adding a language's reference to every variant group and producing the file's bytes.
void BM_AddReferencesAndSerialise(benchmark::State &state)
{
    const Projects &p = projects();
    if (p.bundle.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    auto addAll = [](XcodeProject &project) {
        for (const PBXVariantGroup &group : project.variantGroups()) {
            const auto folder = project.fullPath(group);
            if (!folder)
                continue;
            auto added = project.addFileReference(group, *folder + u"/xx.lproj/"_s + group.name().value_or(u"x"_s));
            if (added)
                added->setName(u"xx"_s);
        }
        benchmark::DoNotOptimize(project.data());
    };
    if (!XcodeProject::fromData(p.bytes[0], p.bundle) || !XcodeProject::fromData(p.bytes[1], p.bundle)) {
        state.SkipWithError("the project did not load");
        return;
    }
    auto load = [&p](int scale) { return std::move(*XcodeProject::fromData(p.bytes[scale], p.bundle)); };
    Rounds own;
    Rounds oneX;
    for (auto _ : state) {
        state.PauseTiming();
        XcodeProject project = load(scaleIndex(state));
        state.ResumeTiming();
        own.time([&] { addAll(project); });
        if (scaleIndex(state) == 1) {
            state.PauseTiming();
            XcodeProject small = load(0);
            oneX.time([&] { addAll(small); });
            state.ResumeTiming();
        }
    }
    report(state, own, oneX);
}
BENCHMARK(BM_AddReferencesAndSerialise)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
