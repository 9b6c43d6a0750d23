// The real program, started offscreen with a home of its own and driven through its automation
// channel as a user would, on an Android project: the 868-string resource of a real app in its
// 74 language folders, a generated resource of 300 strings in 100 languages, and a small one
// that comes first in the list and so opens with the project. Each figure is printed beside the
// engine's own share of the same work:
// - launch to the main window shown;
// - a click on the real group to its rows painted, net of the group binding's 0.25 s quiet time,
//   beside the view model's load of the same group in a process as fresh as the program's (a
//   first load takes every page of its memory from the system: a load in a warm process would
//   not be the same work);
// - one screen of scrolling across the 100-language table to its repaint;
// - typing in the find bar to its match count shown, net of the search's 0.3 s quiet time,
//   beside the search of the same text over the same rows;
// - the longest stall of the window's event loop while a row deleted (and put back) across a
//   generated group of 68 languages is saved.
#include "benchsupport.h"
#include "programdriver.h"

#include "core/uikitservices.h"
#include "editor/localizesearcher.h"
#include "editor/localizeviewmodel.h"
#include "editor/noprojectstore.h"
#include "formats/fileiofactory.h"
#include "formats/xml/resourcelayout.h"
#include "formats/xml/xmlfilereader.h"
#include "platform/crypto/crypto.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <optional>

using namespace varnolt;
using bench::kGroups;
using bench::kMainWindow;
using bench::kTable;
using bench::Program;

namespace {

const QString kRealResource = QStringLiteral("/android/thunderbird__thunderbird-android/legacy/ui/legacy/src/main/res");
constexpr int kGroupQuietMs = 250;
constexpr int kSearchQuietMs = 300;
constexpr int kWideKeys = 300;
constexpr int kWideLanguages = 100;
// The group whose saves are timed: as many rows and languages as a real app's that stalled.
const QString kSavedGroup = QStringLiteral("saved");
constexpr int kSavedKeys = 846;
constexpr int kSavedLanguages = 68;
constexpr double kStallGoalMs = 50;

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Android's folder for `language`, when the reader reads it back as that language.
std::optional<QString> valuesFolder(const Language &language)
{
    QStringList parts = language.code().split(u'-');
    QString qualifier;
    if (parts.size() == 1)
        qualifier = parts[0];
    else if (parts.size() == 2 && parts[1].size() == 2 && parts[1].toUpper() == parts[1])
        qualifier = parts[0] + QStringLiteral("-r") + parts[1];
    else
        qualifier = QStringLiteral("b+") + parts.join(u'+');
    const QString folder = QStringLiteral("values-") + qualifier;
    const std::optional<Language> read = resources::languageOfFolder(folder, std::nullopt);
    if (!read || read->code() != language.code())
        return std::nullopt;
    return folder;
}

// The sandbox: a home, a runtime folder and the project, with the program's database and settings
// seeded as an earlier session would have left them.
struct Sandbox : bench::ProgramHome {
    QString res = root + QStringLiteral("/app/src/main/res");
    QString error;
    int realLanguages = 0;
    /// The files of the group whose saves are timed.
    QStringList savedFiles;

    Sandbox()
    {
        const QString corpus = bench::corpusPath();
        const QString real = corpus + kRealResource;
        if (corpus.isEmpty() || !QFileInfo(real).isDir()) {
            error = QStringLiteral("no corpus (VARNOLT_CORPUS) with ") + kRealResource;
            return;
        }
        QDirIterator it(real, {QStringLiteral("values*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString folder = it.next();
            const QString from = folder + QStringLiteral("/strings.xml");
            if (!QFileInfo::exists(from))
                continue;
            const QString to = res + u'/' + QFileInfo(folder).fileName();
            QDir().mkpath(to);
            QFile::copy(from, to + QStringLiteral("/strings.xml"));
            ++realLanguages;
        }
        writeWideResource();
        writeGeneratedResource(kSavedGroup, kSavedKeys, kSavedLanguages, true);
        writeFirstResource();
        seed();
    }

    void writeWideResource() { writeGeneratedResource(QStringLiteral("wide"), kWideKeys, kWideLanguages); }

    // `keys` strings in the default folder and the first `languages` - 1 further languages that
    // read back as themselves, as the group `name`. With `ownLanguagesOnly`, languages that a
    // folder of another name already holds are passed over: the scan would leave them out.
    void writeGeneratedResource(const QString &name, int keys, int languages, bool ownLanguagesOnly = false)
    {
        QHash<QString, QString> held;
        for (const QFileInfo &folder : QDir(res).entryInfoList({QStringLiteral("values-*")}, QDir::Dirs))
            if (const std::optional<Language> language = resources::languageOfFolder(folder.fileName(), std::nullopt))
                held.insert(language->code(), folder.fileName());
        QStringList folders{QStringLiteral("values")};
        for (const Language &language : Language::allCases()) {
            if (folders.size() == languages)
                break;
            if (language.code() == u"en" || language.code() == u"Base")
                continue;
            const std::optional<QString> folder = valuesFolder(language);
            if (!folder || folders.contains(*folder))
                continue;
            if (ownLanguagesOnly && held.contains(language.code()) && held.value(language.code()) != *folder)
                continue;
            folders.append(*folder);
        }
        for (const QString &folder : folders) {
            QDir().mkpath(res + u'/' + folder);
            QFile file(res + u'/' + folder + u'/' + name + QStringLiteral(".xml"));
            if (!file.open(QIODevice::WriteOnly)) {
                error = QStringLiteral("cannot write ") + file.fileName();
                return;
            }
            QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
            for (int key = 0; key < keys; ++key)
                text += QStringLiteral("    <string name=\"%4_%1\">%2 %1 in %3</string>\n")
                            .arg(key)
                            .arg(QStringLiteral("A sentence of moderate length"), folder, name)
                            .toUtf8();
            text += "</resources>\n";
            file.write(text);
            if (name == kSavedGroup)
                savedFiles.append(file.fileName());
        }
    }

    // A few strings in a group that sorts first: the project opens it, so that the click on the
    // real group is the one that loads it.
    void writeFirstResource()
    {
        QFile file(res + QStringLiteral("/values/about.xml"));
        if (!file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + file.fileName();
            return;
        }
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                   "    <string name=\"about_title\">About</string>\n"
                   "    <string name=\"about_version\">Version</string>\n</resources>\n");
    }

    void seed()
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const LocalizeProject project(id, QStringLiteral("Mail"), LocalizeProjectType::xml, std::nullopt, root,
                                      QList<LocalizePath>{LocalizePath(res, id)}, Language::fromCode(QStringLiteral("en")));
        if (const QString failed = ProgramHome::seed(project); !failed.isEmpty())
            error = failed;
    }
};

Sandbox &sandbox()
{
    static Sandbox box;
    return box;
}

// The engine's own load of a resource of the sandbox's project: its rows built by the view
// model, with no window. Milliseconds, and the rows and languages.
struct EngineLoad {
    double ms = -1;
    int rows = 0;
    int languages = 0;
    FileGroupPtr group;
    std::shared_ptr<LocalizeViewModel> vm;
};

EngineLoad engineLoad(const QString &root, const QString &res, const QString &name)
{
    EngineLoad load;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto project = std::make_shared<LocalizeProject>(id, QStringLiteral("Mail"), LocalizeProjectType::xml, std::nullopt,
                                                     root, QList<LocalizePath>{LocalizePath(res, id)},
                                                     Language::fromCode(QStringLiteral("en")));
    XMLFileReader reader;
    const auto groups = reader.fileGroups(*project);
    if (!groups)
        return load;
    for (const FileGroupPtr &group : *groups)
        if (group->name == name)
            load.group = group;
    if (!load.group)
        return load;
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<NoProjectStore>();
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.fileIO = std::make_shared<FormatsFileIOFactory>([](const Error &) {});
    deps.ui = std::make_shared<RecordingUiKitServices>();
    deps.saveDelayMs = 600000;
    load.vm = std::make_shared<LocalizeViewModel>(std::move(deps));
    load.vm->appendProject(project);
    load.vm->selectProj.set(project);
    QElapsedTimer clock;
    clock.start();
    load.vm->setSelectGroup(load.group);
    bench::waitUntil([&] {
        return load.group->status == LocalizableStatus::ready && !load.vm->isLoadingValueSets.value();
    });
    load.ms = msSince(clock);
    load.rows = int(load.group->valueSets.size());
    load.languages = int(load.group->languages().size());
    return load;
}

// The fresh-process engine load: this benchmark program started again with these variables
// runs only the benchmark below, which writes "milliseconds rows languages" to the file named.
const char *const kEngineChildOut = "VARNOLT_WINDOW_BENCH_ENGINE_OUT";
const char *const kEngineChildProject = "VARNOLT_WINDOW_BENCH_ENGINE_PROJECT";

// As the program does: the small first group, then the one named, whose load is timed.
void BM_EngineFirstLoadInThisProcess(benchmark::State &state)
{
    const QStringList project = qEnvironmentVariable(kEngineChildProject).split(u'\n');
    EngineLoad load;
    for (auto _ : state) {
        engineLoad(project.value(0), project.value(1), QStringLiteral("about"));
        load = engineLoad(project.value(0), project.value(1), project.value(2));
    }
    QFile out(qEnvironmentVariable(kEngineChildOut));
    if (load.ms < 0 || !out.open(QIODevice::WriteOnly)) {
        state.SkipWithError("the group did not load");
        return;
    }
    out.write(QStringLiteral("%1 %2 %3").arg(load.ms).arg(load.rows).arg(load.languages).toUtf8());
}
const bool kEngineChild = !qEnvironmentVariableIsEmpty(kEngineChildOut)
                          && benchmark::RegisterBenchmark("BM_EngineFirstLoadInThisProcess", BM_EngineFirstLoadInThisProcess)
                                 ->Iterations(1);

// The engine's first load of the group `name` in a process of its own; ms < 0 when it failed.
EngineLoad engineFirstLoad(const Sandbox &box, const QString &name)
{
    EngineLoad load;
    QTemporaryDir dir;
    const QString outPath = dir.filePath(QStringLiteral("engine"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kEngineChildOut), outPath);
    env.insert(QString::fromLatin1(kEngineChildProject), box.root + u'\n' + box.res + u'\n' + name);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=^BM_EngineFirstLoadInThisProcess/")});
    child.waitForFinished(120000);
    QFile out(outPath);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
        return load;
    const QList<QByteArray> figures = out.readAll().split(' ');
    if (figures.size() == 3) {
        load.ms = figures[0].toDouble();
        load.rows = figures[1].toInt();
        load.languages = figures[2].toInt();
    }
    return load;
}

// The program the benchmarks after the launch share, its project open.
struct Session {
    std::unique_ptr<Program> program;
    QString error;
};

Session &session()
{
    static Session s = [] {
        Session made;
        Sandbox &box = sandbox();
        if (!box.error.isEmpty()) {
            made.error = box.error;
            return made;
        }
        box.forgetLastGroup();
        made.program = std::make_unique<Program>(box);
        // The program is asked to quit while this process can still talk to it.
        qAddPostRoutine([] { session().program.reset(); });
        if (made.program->start() < 0)
            made.error = QStringLiteral("the program did not show its main window");
        else if (!made.program->selectProject(QStringLiteral("Mail")))
            made.error = QStringLiteral("the project did not show in the project list");
        else if (made.program->groupRow(QStringLiteral("strings")) < 0)
            made.error = QStringLiteral("the project's groups did not show");
        return made;
    }();
    return s;
}

bool skipWith(benchmark::State &state, const QString &error)
{
    if (error.isEmpty())
        return false;
    state.SkipWithError(error.toStdString().c_str());
    return true;
}

// Clicks the group `name` and waits until the table holds `rows` rows and has painted them;
// the time from the click to the paint, or -1.
double openGroup(Program &program, const QString &name, int rows)
{
    const int row = program.groupRow(name);
    if (row < 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    if (!program.ok(QStringLiteral("click"), {{QStringLiteral("path"), kGroups}, {QStringLiteral("row"), row}, {QStringLiteral("column"), 0}}))
        return -1;
    // Answered by the program at the paint that shows them: looking from here meanwhile would
    // take the program's main thread from the very work being timed.
    if (!program.ok(QStringLiteral("painted"), {{QStringLiteral("path"), kTable}, {QStringLiteral("rows"), rows}, {QStringLiteral("columns"), 3}}))
        return -1;
    if (!program.ok(QStringLiteral("idle")))
        return -1;
    return msSince(clock);
}

void BM_WindowLaunchToMainWindow(benchmark::State &state)
{
    Sandbox &box = sandbox();
    if (skipWith(state, box.error))
        return;
    double total = 0;
    for (auto _ : state) {
        box.forgetLastGroup();
        Program program(box);
        const double ms = program.start();
        if (ms < 0) {
            state.SkipWithError("the program did not show its main window");
            return;
        }
        total += ms;
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["launch_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_WindowLaunchToMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The real group, clicked in a freshly started program until its rows are painted, less the
// binding's quiet time, beside the view model's first load of it in a fresh process of its own;
// then clicked again once it is loaded (another group in between). Medians of the rounds: on a
// machine shared with other work a single round says little.
void BM_WindowGroupClickToRowsPainted(benchmark::State &state)
{
    Sandbox &box = sandbox();
    if (skipWith(state, box.error))
        return;
    std::vector<double> window;
    std::vector<double> engine;
    std::vector<double> again;
    EngineLoad last;
    for (auto _ : state) {
        last = engineFirstLoad(box, QStringLiteral("strings"));
        box.forgetLastGroup();
        Program program(box);
        const bool started = program.start() >= 0 && program.selectProject(QStringLiteral("Mail"))
                             && program.groupRow(QStringLiteral("strings")) >= 0 && program.tableRows(2);
        if (last.ms < 0 || !started) {
            state.SkipWithError(last.ms < 0 ? "the engine did not load the group" : "the program did not show the project");
            return;
        }
        const double ms = openGroup(program, QStringLiteral("strings"), last.rows);
        const double wide = openGroup(program, QStringLiteral("wide"), kWideKeys);
        const double reclick = openGroup(program, QStringLiteral("strings"), last.rows);
        if (ms < 0 || wide < 0 || reclick < 0) {
            state.SkipWithError("a group did not open");
            return;
        }
        const double net = std::max(0.0, ms - kGroupQuietMs);
        window.push_back(net);
        engine.push_back(last.ms);
        again.push_back(std::max(0.0, reclick - kGroupQuietMs));
        state.SetIterationTime(net / 1e3);
    }
    state.counters["window_ms"] = bench::median(window);
    state.counters["engine_ms"] = bench::median(engine);
    state.counters["added_ms"] = bench::median(window) - bench::median(engine);
    state.counters["loaded_again_ms"] = bench::median(again);
    state.counters["rows"] = last.rows;
    state.counters["languages"] = last.languages;
    state.SetLabel("goal: added_ms at most 50");
}
BENCHMARK(BM_WindowGroupClickToRowsPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One screen across the 100-language table, to its repaint.
void BM_WindowScrollAcrossOneScreen(benchmark::State &state)
{
    Session &s = session();
    if (skipWith(state, s.error))
        return;
    if (openGroup(*s.program, QStringLiteral("wide"), kWideKeys) < 0) {
        state.SkipWithError("the generated group did not open");
        return;
    }
    const int columns = s.program->command(QStringLiteral("find"), {{QStringLiteral("path"), kTable}}).value(u"columns").toInt();
    double total = 0;
    int step = 0;
    for (auto _ : state) {
        // Right until the end, then back: every step moves a screen.
        const int direction = (step++ / 8) % 2 == 0 ? 1 : -1;
        QElapsedTimer clock;
        clock.start();
        if (!s.program->ok(QStringLiteral("scroll"), {{QStringLiteral("path"), kTable}, {QStringLiteral("pagesAcross"), direction}})
            || !s.program->ok(QStringLiteral("idle"))) {
            state.SkipWithError("the table did not scroll");
            return;
        }
        const double ms = msSince(clock);
        total += ms;
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["scroll_ms"] = total / double(state.iterations());
    state.counters["columns"] = columns;
    state.SetLabel("goal: scroll_ms within a frame, 16");
}
BENCHMARK(BM_WindowScrollAcrossOneScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(32);

// Typing a word in the find bar until the match count shows, less the search's quiet time,
// beside the search itself over the same rows.
void BM_WindowFindBarToMatchesShown(benchmark::State &state)
{
    Session &s = session();
    if (skipWith(state, s.error))
        return;
    const EngineLoad engine = engineLoad(sandbox().root, sandbox().res, QStringLiteral("strings"));
    if (engine.ms < 0 || openGroup(*s.program, QStringLiteral("strings"), engine.rows) < 0) {
        state.SkipWithError("the real group did not open");
        return;
    }
    const QString field = QStringLiteral("MainWindowController/searchView/labelResultCount");
    if (!s.program->ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Ctrl+F")}, {QStringLiteral("path"), kMainWindow}})
        || !s.program->waitFind(QStringLiteral("MainWindowController/searchView"),
                                [](const QJsonObject &found) { return found.value(u"visible").toBool(); })) {
        state.SkipWithError("the find bar did not open");
        return;
    }
    // The engine's own search of the same texts over the same rows, each the median of rounds.
    struct Rows final : LocalizeSearchable {
        QList<FileValueSetPtr> rows;
        SearchResult result;
        QList<FileValueSetPtr> searchableValueSets() const override { return rows; }
        void searchResultDidChange(const SearchResult &r, bool) override { result = r; }
    } rows;
    rows.rows = engine.group->valueSets;
    LocalizeSearcher searcher;
    searcher.setDelegate(&rows);
    const QStringList words{QStringLiteral("message"), QStringLiteral("account")};
    std::vector<double> searches;
    for (int round = 0; round < 6; ++round) {
        searcher.search(QString(), rows.rows);
        QElapsedTimer searchClock;
        searchClock.start();
        searcher.runSearch(words[round % words.size()]);
        searches.push_back(msSince(searchClock));
    }
    const double searchMs = bench::median(searches);

    std::vector<double> shown;
    int round = 0;
    for (auto _ : state) {
        const QString word = words[round++ % words.size()];
        if (!s.program->ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Ctrl+A")}})
            || !s.program->ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Backspace")}})) {
            state.SkipWithError("the find bar did not take keys");
            return;
        }
        s.program->waitFind(field, [](const QJsonObject &found) { return found.value(u"text").toString().isEmpty(); });
        for (qsizetype i = 0; i + 1 < word.size(); ++i)
            s.program->ok(QStringLiteral("type"), {{QStringLiteral("text"), QString(word[i])}});
        QElapsedTimer clock;
        clock.start();
        s.program->ok(QStringLiteral("type"), {{QStringLiteral("text"), QString(word.back())}});
        if (!s.program->waitFind(field, [](const QJsonObject &found) { return !found.value(u"text").toString().isEmpty(); })
            || !s.program->ok(QStringLiteral("idle"))) {
            state.SkipWithError("no matches showed");
            return;
        }
        const double net = std::max(0.0, msSince(clock) - kSearchQuietMs);
        shown.push_back(net);
        state.SetIterationTime(net / 1e3);
    }
    state.counters["matches_shown_ms"] = bench::median(shown);
    state.counters["engine_search_ms"] = searchMs;
    state.counters["after_search_ms"] = bench::median(shown) - searchMs;
    state.counters["engine_matching_rows"] = double(rows.result.count);
    state.SetLabel("goal: after_search_ms at most 50");
}
BENCHMARK(BM_WindowFindBarToMatchesShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The longest time the program's event loop left a request unanswered from now until `saved`
// holds, and for a while after, as the writes' results come back; -1 when the saves did not
// end within a minute. Each look is answered once the events waiting when it came are
// handled: its round trip is how long a click would have waited then.
double longestStall(Program &program, const std::function<bool()> &saved)
{
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    std::optional<qint64> savedAt;
    for (int look = 1; clock.elapsed() < 60000; ++look) {
        QElapsedTimer ping;
        ping.start();
        if (!program.ok(QStringLiteral("idle")))
            return -1;
        longest = std::max(longest, msSince(ping));
        if (!savedAt && look % 16 == 0 && saved())
            savedAt = clock.elapsed();
        if (savedAt && clock.elapsed() - *savedAt > 1000)
            return longest;
        QThread::usleep(500);
    }
    return -1;
}

// One row deleted across the generated group of many languages, then put back with Undo: the
// longest stall of the window's event loop while each one's saves run (every file of the
// group is written one second after the edit).
void BM_WindowSavesOfARowDeletedAndPutBack(benchmark::State &state)
{
    Session &s = session();
    if (skipWith(state, s.error))
        return;
    const QStringList files = sandbox().savedFiles;
    if (openGroup(*s.program, kSavedGroup, kSavedKeys) < 0) {
        state.SkipWithError("the generated group did not open");
        return;
    }
    auto sizes = [&files] {
        QList<qint64> sizes;
        for (const QString &file : files)
            sizes.append(QFileInfo(file).size());
        return sizes;
    };
    const QList<qint64> original = sizes();
    auto allChanged = [&] {
        const QList<qint64> now = sizes();
        for (qsizetype i = 0; i < now.size(); ++i)
            if (now[i] == original[i])
                return false;
        return true;
    };
    auto allBack = [&] { return sizes() == original; };
    auto pick = [&s](const QString &action) {
        return s.program->ok(QStringLiteral("menu"), {{QStringLiteral("path"), kMainWindow}, {QStringLiteral("action"), action}});
    };
    std::vector<double> deletes;
    std::vector<double> undos;
    for (auto _ : state) {
        if (!s.program->ok(QStringLiteral("click"), {{QStringLiteral("path"), kTable}, {QStringLiteral("row"), 0}, {QStringLiteral("column"), 0}})
            || !s.program->ok(QStringLiteral("idle")) || !pick(QStringLiteral("actionDelete"))) {
            state.SkipWithError("the row could not be deleted");
            return;
        }
        const double deleted = longestStall(*s.program, allChanged);
        if (deleted < 0 || !pick(QStringLiteral("actionUndo"))) {
            state.SkipWithError("the deletion was not saved, or could not be undone");
            return;
        }
        const double undone = longestStall(*s.program, allBack);
        if (undone < 0) {
            state.SkipWithError("the undo was not saved");
            return;
        }
        deletes.push_back(deleted);
        undos.push_back(undone);
        state.SetIterationTime(std::max(deleted, undone) / 1e3);
    }
    state.counters["delete_stall_ms"] = *std::max_element(deletes.begin(), deletes.end());
    state.counters["undo_stall_ms"] = *std::max_element(undos.begin(), undos.end());
    const double stall = std::max(state.counters["delete_stall_ms"].value, state.counters["undo_stall_ms"].value);
    state.counters["stall_ms"] = stall;
    state.counters["within_goal"] = stall <= kStallGoalMs ? 1 : 0;
    state.counters["files"] = double(files.size());
    state.counters["rows"] = kSavedKeys;
    state.SetLabel(stall <= kStallGoalMs ? "goal: stall_ms at most 50" : "goal: stall_ms at most 50 (missed)");
}
BENCHMARK(BM_WindowSavesOfARowDeletedAndPutBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
