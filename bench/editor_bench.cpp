// The editor state on a large group: 5,000 keys in 40 languages of .strings files, generated in a
// temporary folder. Times the build of the group's rows (read, merge, sort) and the save of one
// edited file from the moment its delay ends to the file written.
#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "formats/fileiofactory.h"
#include "platform/fs/files.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>

using namespace varnolt;

namespace {

constexpr int kKeys = 5000;
constexpr int kLanguages = 40;

class NoProjectStore final : public ProjectStore {
public:
    QList<LocalizeProjectPtr> fetchAllWithPaths() override { return {}; }
    std::expected<void, Error> saveWithPaths(const LocalizeProject &) override { return {}; }
    std::expected<void, Error> saveReplacingPaths(const LocalizeProject &) override { return {}; }
    std::expected<void, Error> deleteProject(const LocalizeProject &) override { return {}; }
};

struct LargeGroup {
    QTemporaryDir folder;
    LocalizeProjectPtr project;
    FileGroupPtr group;

    LargeGroup()
    {
        const QList<Language> &all = Language::allCases();
        QList<FilePtr> files;
        for (int l = 0; l < kLanguages; ++l) {
            const Language language = all[1 + l];
            QString text;
            text.reserve(kKeys * 64);
            for (int k = 0; k < kKeys; ++k) {
                text += QStringLiteral("/* Label %1 of screen %2 */\n\"screen_%2.label_%1\" = \"%3 text %1 of screen %2\";\n\n")
                            .arg(k % 25)
                            .arg(k / 25)
                            .arg(language.code());
            }
            const QString path = folder.filePath(language.code() + QStringLiteral(".lproj/Localizable.strings"));
            QDir().mkpath(fs::parent(path));
            (void)fs::writeText(text, path);
            files.append(std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces), FileType::strings,
                                                language, path, folder.path()));
        }
        group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), files);
        project = std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                    QStringLiteral("Bench"), LocalizeProjectType::ios,
                                                    folder.filePath(QStringLiteral("Bench.xcodeproj")), folder.path(),
                                                    QList<LocalizePath>{}, std::nullopt);
    }
};

LargeGroup &largeGroup()
{
    static LargeGroup g;
    return g;
}

std::unique_ptr<LocalizeViewModel> makeViewModel()
{
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<NoProjectStore>();
    deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
    deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    deps.ui = std::make_shared<RecordingUiKitServices>();
    deps.saveDelayMs = 60000; // the saves are started by hand below
    auto vm = std::make_unique<LocalizeViewModel>(std::move(deps));
    vm->appendProject(largeGroup().project);
    return vm;
}

void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Reading 40 files, merging 200,000 lines into 5,000 rows and sorting them.
void BM_BuildGroupRows(benchmark::State &state)
{
    auto vm = makeViewModel();
    const FileGroupPtr group = largeGroup().group;
    vm->setSelectGroup(group);
    spinUntil([&] { return !vm->isLoadingValueSets.value(); });
    for (auto _ : state) {
        bool done = false;
        vm->loadValueSets(group, true, [&] { done = true; });
        spinUntil([&] { return done && !vm->isLoadingValueSets.value(); });
    }
    state.counters["rows"] = static_cast<double>(group->valueSets.size());
}
BENCHMARK(BM_BuildGroupRows)->Unit(benchmark::kMillisecond)->UseRealTime();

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
