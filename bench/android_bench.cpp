// Reading and rewriting thunderbird's largest strings file (values-uk, 103 KiB) and scanning its
// 50 res folders into groups, beside `xmllint --noout` on the same file.

#include "benchsupport.h"

#include "core/localizeproject.h"
#include "formats/xml/resourcefile.h"
#include "formats/xml/resourcepatch.h"
#include "formats/xml/xmlfilereader.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace varnolt;

namespace {

// Empty when no corpus is set. Each benchmark tests this first and skips with an error, which main
// turns into a failing exit code.
QString thunderbird()
{
    const QString corpus = bench::corpusPath();
    return corpus.isEmpty() ? QString() : corpus + QStringLiteral("/android/thunderbird__thunderbird-android");
}

// Call only after thunderbird() was found not empty; otherwise the path would start at the file
// system's root.
QString ukrainianStrings()
{
    return thunderbird() + QStringLiteral("/legacy/ui/legacy/src/main/res/values-uk/strings.xml");
}

// A file that cannot be opened gives the same empty array as an empty file, so callers learn of
// trouble from the parse result or the "bytes" counter.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_ReadLargestAndroidFile(benchmark::State &state)
{
    if (thunderbird().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    // Read before the loop, so the timing covers parsing and not the disk.
    const QByteArray bytes = readAll(ukrainianStrings());
    qsizetype rows = 0;
    for (auto _ : state) {
        auto read = resources::read(bytes);
        // The counter reports the last round; -1 means the parse failed.
        rows = read ? read->entries.size() : -1;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    state.counters["bytes"] = double(bytes.size());
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        // Times the whole process once, outside the measured loop. The "--version" run below shows
        // how much of that is starting up: 9 ms against 4 ms would leave about 5 ms for the file.
        // Either figure is -1 when the command fails.
        state.counters["xmllint_noout_ms"] =
            bench::timeCommandMs(xmllint, {QStringLiteral("--noout"), ukrainianStrings()});
        state.counters["xmllint_startup_ms"] = bench::timeCommandMs(xmllint, {QStringLiteral("--version")});
    }
}
BENCHMARK(BM_ReadLargestAndroidFile)->Unit(benchmark::kMillisecond);

// Rewriting in memory: the file read again, one value edited in the middle, the bytes made.
void BM_RewriteLargestAndroidFile(benchmark::State &state)
{
    if (thunderbird().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    const QByteArray bytes = readAll(ukrainianStrings());
    auto read = resources::read(bytes);
    if (!read) {
        state.SkipWithError("cannot parse the file");
        return;
    }
    QList<FileLineValueHolder> lines;
    for (const auto &entry : read->entries)
        lines.append(entry.line);
    // The middle entry, index 450 of 901, leaves text to carry over on both sides of the edit. The
    // file must have at least one entry.
    lines[lines.size() / 2].value = QStringLiteral("edited");
    // The snapshot and the known comments come from the unedited read and are made once, so the
    // loop times the patch call alone.
    const resources::Snapshot snapshot = resources::snapshotOf(bytes, *read);
    resources::KnownComments known;
    resources::addKnownComments(*read, known);
    for (auto _ : state) {
        auto patched = resources::patch(bytes, snapshot, known, lines, {});
        benchmark::DoNotOptimize(patched);
    }
}
BENCHMARK(BM_RewriteLargestAndroidFile)->Unit(benchmark::kMillisecond);

void BM_ScanThunderbirdResFolders(benchmark::State &state)
{
    if (thunderbird().isEmpty()) {
        state.SkipWithError("VARNOLT_CORPUS is not set");
        return;
    }
    QList<LocalizePath> paths;
    QDirIterator it(thunderbird(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Only a folder named exactly "res" counts, at any depth: "main/res" is taken,
        // "main/res/values-uk" is not. The walk happens before the loop and is not timed.
        if (QFileInfo(path).fileName() == u"res")
            paths.append(LocalizePath(path, QStringLiteral("P")));
    }
    LocalizeProject project(QStringLiteral("P"), QStringLiteral("thunderbird"), LocalizeProjectType::xml, std::nullopt,
                            thunderbird(), paths, Language::english());
    XMLFileReader reader;
    qsizetype groups = 0;
    for (auto _ : state) {
        auto scanned = reader.fileGroups(project);
        // As with the rows above, -1 marks a scan that failed.
        groups = scanned ? scanned->size() : -1;
        benchmark::DoNotOptimize(groups);
    }
    state.counters["res_folders"] = double(paths.size());
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_ScanThunderbirdResFolders)->Unit(benchmark::kMillisecond);

} // namespace
