// Memory of the real program over a session of saves, as an operator sees it: the program started
// offscreen, a JSON project of a 50 MB language file (340,000 keys, one object per screen) opened
// through the project list and the group list, then twenty values typed into the table's German
// column, one edit every few seconds (the argument: 4 or 11), each saved by the program a second
// later, and a rest of 25 s after the last save. Prints the program's resident size (VmRSS) a
// second after each save and after the rest, as a ratio to its size after the open and, above
// the open, per file size; and the most it held during the saves (VmHWM, set back after the
// open). Read from outside the program, so it counts what its own allocator keeps.
#include "benchsupport.h"
#include "programdriver.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace varnolt;

namespace {

constexpr int kKeys = 340'000;
constexpr int kSaves = 20;
constexpr qint64 kAfterSaveMs = 1'000;
constexpr qint64 kRestMs = 25'000;
// Rows spread over the file: the table scrolls to each.
constexpr int kRowStep = 16'993;

struct JsonProject : bench::ProgramHome {
    QString locales = root + QStringLiteral("/locales");
    QString german = locales + QStringLiteral("/de/app.json");
    QString error;

    JsonProject()
    {
        bench::writeLargeJson(locales + QStringLiteral("/en/app.json"), 2, QStringLiteral("en"), bench::JsonLayout::nested);
        bench::writeLargeJson(german, kKeys, QStringLiteral("de"), bench::JsonLayout::nested);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        error = seed(LocalizeProject(id, QStringLiteral("Bench"), LocalizeProjectType::json, std::nullopt, root,
                                     QList<LocalizePath>{LocalizePath(locales, id)}, Language::english()));
        forgetLastGroup();
    }
};

// Waits `ms`, sampling the program's resident size into `most`.
void waitSampling(const bench::Program &program, qint64 ms, double &most)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        most = std::max(most, program.residentMiB());
        QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, ms - clock.elapsed())));
    }
}

void BM_WindowMemoryOverTwentySaves(benchmark::State &state)
{
    const qint64 everyMs = state.range(0) * 1000;
    JsonProject project;
    if (!project.error.isEmpty()) {
        state.SkipWithError(project.error.toStdString().c_str());
        return;
    }
    const double fileMiB = double(QFileInfo(project.german).size()) / (1024.0 * 1024.0);
    for (auto _ : state) {
        bench::Program program(project);
        if (program.start() < 0 || !program.selectProject(QStringLiteral("Bench"))) {
            state.SkipWithError("the program did not show the project");
            return;
        }
        const int groupRow = program.groupRow(QStringLiteral("app"));
        if (groupRow < 0
            || !program.ok(QStringLiteral("click"), {{QStringLiteral("path"), bench::kGroups},
                                                     {QStringLiteral("row"), groupRow},
                                                     {QStringLiteral("column"), 0}})) {
            state.SkipWithError("the group did not show in the group list");
            return;
        }
        QElapsedTimer opening;
        opening.start();
        while (!program.tableRows(kKeys)) {
            if (opening.elapsed() > 300'000) {
                state.SkipWithError("the group did not open");
                return;
            }
        }
        // What the open leaves once its work has settled.
        double unused = 0;
        waitSampling(program, 3000, unused);
        const double openMiB = program.residentMiB();
        const QJsonObject column = program.command(
            QStringLiteral("item"), {{QStringLiteral("path"), bench::kTable},
                                     {QStringLiteral("text"), QStringLiteral("screen_0.label_0")},
                                     {QStringLiteral("column"), QStringLiteral("de")}});
        if (!column.value(u"found").toBool()) {
            state.SkipWithError("no German column");
            return;
        }
        const int german = column.value(u"column").toInt();
        std::printf("program %lld; file %.1f MiB; after the open %.0f MiB, %.2f times the file; an edit every %lld s\n",
                    program.pid(), fileMiB, openMiB, openMiB / fileMiB, everyMs / 1000);
        std::printf("%5s %10s %12s %14s %10s\n", "save", "save_ms", "rss_MiB", "rss/open", "above/file");
        std::fflush(stdout);

        program.resetPeak();
        double most = 0;
        std::vector<double> after;
        double longestSaveMs = 0;
        QElapsedTimer clock;
        clock.start();
        for (int save = 0; save < kSaves; ++save) {
            const qint64 sizeBefore = QFileInfo(project.german).size();
            const qint64 editAt = save * everyMs;
            waitSampling(program, editAt - clock.elapsed(), most);
            // As a user types a value: a double click opens the cell's editor, Return commits.
            const bool typed = program.ok(QStringLiteral("click"), {{QStringLiteral("path"), bench::kTable},
                                                                    {QStringLiteral("row"), save * kRowStep % kKeys},
                                                                    {QStringLiteral("column"), german},
                                                                    {QStringLiteral("double"), true}})
                               && program.ok(QStringLiteral("idle"))
                               && program.ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Ctrl+A")}})
                               && program.ok(QStringLiteral("type"), {{QStringLiteral("text"), QStringLiteral("edit %1").arg(save)}})
                               && program.ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Return")}})
                               && program.ok(QStringLiteral("idle"));
            if (!typed) {
                state.SkipWithError("the table did not take the edit");
                return;
            }
            const qint64 committedAt = clock.elapsed();
            // Each edit makes a sentence-long value short: the save changes the file's size.
            while (QFileInfo(project.german).size() == sizeBefore) {
                if (clock.elapsed() - committedAt > 120'000) {
                    state.SkipWithError("the save did not reach the file");
                    return;
                }
                waitSampling(program, 10, most);
            }
            const qint64 savedAt = clock.elapsed();
            longestSaveMs = std::max(longestSaveMs, double(savedAt - committedAt));
            waitSampling(program, kAfterSaveMs, most);
            after.push_back(program.residentMiB());
            std::printf("%5d %10lld %12.0f %14.2f %10.2f\n", save + 1, savedAt - committedAt, after.back(),
                        after.back() / openMiB, (after.back() - openMiB) / fileMiB);
            std::fflush(stdout);
        }
        waitSampling(program, kRestMs - kAfterSaveMs, most);
        const double restMiB = program.residentMiB();
        const double peakMiB = std::max(most, program.peakResidentMiB());
        std::printf("after %lld s without a save %.0f MiB, %.2f of the open; the most during the saves %.0f MiB, %.2f\n",
                    kRestMs / 1000, restMiB, restMiB / openMiB, peakMiB, peakMiB / openMiB);
        std::fflush(stdout);
        state.counters["file_MiB"] = fileMiB;
        state.counters["open_MiB"] = openMiB;
        state.counters["open_per_file"] = openMiB / fileMiB;
        state.counters["first_ratio"] = after.front() / openMiB;
        state.counters["third_ratio"] = after[2] / openMiB;
        state.counters["last_ratio"] = after.back() / openMiB;
        state.counters["rest_ratio"] = restMiB / openMiB;
        state.counters["peak_ratio"] = peakMiB / openMiB;
        state.counters["last_above_open_per_file"] = (after.back() - openMiB) / fileMiB;
        state.counters["rest_above_open_per_file"] = (restMiB - openMiB) / fileMiB;
        state.counters["peak_above_open_per_file"] = (peakMiB - openMiB) / fileMiB;
        state.counters["save_ms_max"] = longestSaveMs;
    }
    state.SetLabel("program's VmRSS 1 s after each of 20 saves typed into the table, and after 25 s without a "
                   "save, per its VmRSS after the open; peak = most during the saves; above_open per file size");
}
BENCHMARK(BM_WindowMemoryOverTwentySaves)->ArgName("every_s")->Arg(4)->Arg(11)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
