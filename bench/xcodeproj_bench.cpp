// Reading element-x-ios's project file (882 KiB, 3,558 objects), beside an independent reader.

#include "benchsupport.h"

#include "platform/xcodeproj/xcodeproj.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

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

// A python that has the openstep_plist module, or empty.
QString openstepPython()
{
    QStringList candidates;
    if (const QString found = QStandardPaths::findExecutable(u"python3"_s); !found.isEmpty())
        candidates.append(found);
    candidates.append(u"/usr/bin/python3"_s);
    for (const QString &python : candidates) {
        if (bench::timeCommandMs(python, {u"-c"_s, u"import openstep_plist"_s}) >= 0)
            return python;
    }
    return {};
}

// Python's own time to load the same file; its start-up and import are reported apart.
void reportPythonTimes(benchmark::State &state, const QString &file)
{
    const QString python = openstepPython();
    if (python.isEmpty())
        return;
    const double startup = bench::timeCommandMs(python, {u"-c"_s, u"import openstep_plist"_s});
    const double load = bench::timeCommandMs(
        python, {u"-c"_s, u"import openstep_plist,sys; openstep_plist.load(open(sys.argv[1]))"_s, file});
    state.counters["python_total_ms"] = load;
    state.counters["python_startup_ms"] = startup;
}

void BM_ParseElementXProject(benchmark::State &state)
{
    const QString bundle = elementXBundle();
    if (bundle.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const QByteArray bytes = readAll(bundle + u"/project.pbxproj"_s);
    for (auto _ : state) {
        auto project = XcodeProject::fromData(bytes, bundle);
        if (!project) {
            state.SkipWithError("the project did not load");
            return;
        }
        benchmark::DoNotOptimize(project);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    reportPythonTimes(state, bundle + u"/project.pbxproj"_s);
}
BENCHMARK(BM_ParseElementXProject)->Unit(benchmark::kMillisecond);

// What the project scan asks of the library: variant groups, children and their full paths.
void BM_VariantGroupFullPaths(benchmark::State &state)
{
    const QString bundle = elementXBundle();
    if (bundle.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    auto project = XcodeProject::fromData(readAll(bundle + u"/project.pbxproj"_s), bundle);
    if (!project) {
        state.SkipWithError("the project did not load");
        return;
    }
    for (auto _ : state) {
        qsizetype paths = 0;
        for (const PBXVariantGroup &group : project->variantGroups()) {
            for (const PBXFileElement &child : group.children())
                paths += project->fullPath(child).has_value() ? 1 : 0;
        }
        benchmark::DoNotOptimize(paths);
    }
}
BENCHMARK(BM_VariantGroupFullPaths)->Unit(benchmark::kMillisecond);

// Adding a language's reference to every variant group and producing the file's bytes.
void BM_AddReferencesAndSerialise(benchmark::State &state)
{
    const QString bundle = elementXBundle();
    if (bundle.isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const QByteArray bytes = readAll(bundle + u"/project.pbxproj"_s);
    for (auto _ : state) {
        state.PauseTiming();
        auto project = XcodeProject::fromData(bytes, bundle);
        state.ResumeTiming();
        for (const PBXVariantGroup &group : project->variantGroups()) {
            const auto folder = project->fullPath(group);
            if (!folder)
                continue;
            auto added = project->addFileReference(group, *folder + u"/xx.lproj/"_s + group.name().value_or(u"x"_s));
            if (added)
                added->setName(u"xx"_s);
        }
        benchmark::DoNotOptimize(project->data());
    }
}
BENCHMARK(BM_AddReferencesAndSerialise)->Unit(benchmark::kMillisecond);

} // namespace
