// Scanning element-x-ios's project (882 KiB project file) into file groups and reading and
// editing its largest .strings file, beside python's openstep_plist load of the same project file.

#include "benchsupport.h"

#include "formats/xcode/stringsfile.h"
#include "formats/xcode/xcodefilereader.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace varnolt;

namespace {

// An empty result means that no corpus is set, and the benchmarks test for it before they build a
// path or search the folder.
QString elementX()
{
    const QString corpus = bench::corpusPath();
    return corpus.isEmpty() ? QString() : corpus + QStringLiteral("/xcode/element-hq__element-x-ios");
}

// Searches all subfolders and keeps the path with the greatest size. The size starts at -1 so that
// even an empty file is taken, and the strict comparison keeps the first of two equally large
// files. Without a match the result is an empty string.
QString largestStringsFile()
{
    QString largest;
    qint64 size = -1;
    QDirIterator it(elementX(), {QStringLiteral("*.strings")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() > size) {
            size = QFileInfo(path).size();
            largest = path;
        }
    }
    return largest;
}

// Gives the first interpreter that can import openstep_plist, trying the one on the search path
// before the fixed path. A time of 0 or more counts as success, and an empty string means that no
// candidate passed.
QString openstepPython()
{
    QStringList candidates;
    if (const QString found = QStandardPaths::findExecutable(QStringLiteral("python3")); !found.isEmpty())
        candidates.append(found);
    candidates.append(QStringLiteral("/usr/bin/python3"));
    for (const QString &python : candidates) {
        if (bench::timeCommandMs(python, {QStringLiteral("-c"), QStringLiteral("import openstep_plist")}) >= 0)
            return python;
    }
    return {};
}

void BM_ScanElementXProject(benchmark::State &state)
{
    if (elementX().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const QString project = elementX() + QStringLiteral("/ElementX.xcodeproj");
    XcodeFileReader reader;
    qsizetype groups = 0;
    for (auto _ : state) {
        auto scanned = reader.scanProject(project);
        // A failed scan is recorded as -1, so the "groups" counter tells it apart from a project
        // with no groups.
        groups = scanned ? scanned->size() : -1;
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = double(groups);
    // Python's time to load the same project file, its start-up and import reported apart.
    if (const QString python = openstepPython(); !python.isEmpty()) {
        // This run does the import alone, so the load time is the total minus this value: 100 ms
        // in total with 40 ms here leaves 60 ms.
        state.counters["python_startup_ms"] =
            bench::timeCommandMs(python, {QStringLiteral("-c"), QStringLiteral("import openstep_plist")});
        state.counters["python_total_ms"] = bench::timeCommandMs(
            python, {QStringLiteral("-c"),
                     QStringLiteral("import openstep_plist,sys; openstep_plist.load(open(sys.argv[1],encoding='utf-8'))"),
                     project + QStringLiteral("/project.pbxproj")});
    }
}
BENCHMARK(BM_ScanElementXProject)->Unit(benchmark::kMillisecond);

void BM_ReadLargestStringsFile(benchmark::State &state)
{
    if (elementX().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const QString path = largestStringsFile();
    XcodeFileReader reader;
    qsizetype lines = 0;
    for (auto _ : state) {
        // The path is passed in on each pass, not bytes loaded beforehand, so reading the file
        // belongs to the measured time.
        lines = reader.readStringsFile(path, reader.readerOptions()).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["entries"] = double(lines);
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_ReadLargestStringsFile)->Unit(benchmark::kMillisecond);

// One edited value spliced into the largest file, in memory (parse, plan, splice, encode).
void BM_EditLargestStringsFile(benchmark::State &state)
{
    if (elementX().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    QFile file(largestStringsFile());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the file");
        return;
    }
    // Read once outside the loop, which keeps disk access out of the edit time.
    const QByteArray bytes = file.readAll();
    // This parse supplies the entries to write back. It also shows that the bytes load, which is
    // why the loop dereferences its own parse unchecked.
    auto content = strings::load(bytes);
    if (!content) {
        state.SkipWithError("cannot parse the file");
        return;
    }
    QList<strings::WriteLine> lines;
    for (const auto &line : strings::lines(*content, {}))
        lines.append({line.key, line.value, line.comment, line.index});
    // Picks the middle entry, index 50 of 101, so that there is unchanged text on both sides of
    // the splice.
    lines[lines.size() / 2].value = QStringLiteral("edited");
    for (auto _ : state) {
        // Parsing again on each pass counts the parse in the time and gives apply content that no
        // earlier pass has used.
        auto reloaded = strings::load(bytes);
        auto out = strings::apply(*reloaded, lines, {});
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EditLargestStringsFile)->Unit(benchmark::kMillisecond);

} // namespace
