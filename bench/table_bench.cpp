// The editor table on a generated group of 5,000 keys in 40 languages, in a 1280x800 window:
// opening the group into the table (rows loaded, then the table's share: columns, rows and the
// first paint), one page of scrolling down and across with its repaint (also with every cell
// highlighted), and one cell edit to its repaint.
#include "benchsupport.h"

#include "core/extraskeys.h"
#include "core/uikitservices.h"
#include "editor/appstore.h"
#include "editor/localizeviewmodel.h"
#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "formats/fileiofactory.h"
#include "platform/regex/regex.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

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

struct TableWorld {
    QTemporaryDir folder;
    LocalizeProjectPtr project;
    QList<FilePtr> files;
    std::shared_ptr<LocalizeViewModel> vm;
    std::unique_ptr<LocalizeContentViewController> table;

    TableWorld()
    {
        files = bench::writeLargeStringsGroup(folder.path(), kKeys, kLanguages);
        project = std::make_shared<LocalizeProject>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                    QStringLiteral("Bench"), LocalizeProjectType::ios,
                                                    folder.filePath(QStringLiteral("Bench.xcodeproj")), folder.path(),
                                                    QList<LocalizePath>{}, std::nullopt);
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = std::make_shared<NoProjectStore>();
        deps.settings = std::make_shared<MemoryEditorSettings>(Language::allCases()[1].code());
        deps.fileIO = std::make_shared<FormatsFileIOFactory>();
        deps.ui = std::make_shared<RecordingUiKitServices>();
        deps.saveDelayMs = 600000; // nothing is written while measuring
        vm = std::make_shared<LocalizeViewModel>(std::move(deps));
        setAppStoreViewModelFactory([vm = vm] { return vm; });
        appStore();
        vm->appendProject(project);
        table = std::make_unique<LocalizeContentViewController>();
        table->resize(1280, 800);
        table->show();
        open();
    }

    ~TableWorld()
    {
        // The edits the table still holds are written before their folder goes.
        table.reset();
        vm->flushPendingSavesBlocking();
    }

    /// Selects a fresh group of the files and waits until the table shows it.
    FileGroupPtr open()
    {
        auto group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), files);
        vm->setSelectGroup(group);
        bench::waitUntil([&] { return table->tableModel() && table->tableModel()->group() == group &&
                               table->tableModel()->columnCount() > 0; });
        QCoreApplication::processEvents();
        return group;
    }

    QTableView &view() { return *table->tableView(); }
    void paint() { view().viewport()->repaint(); }
};

TableWorld &world()
{
    static std::unique_ptr<TableWorld> w;
    if (!w) {
        w = std::make_unique<TableWorld>();
        // Its window goes while the application can still take widgets down.
        qAddPostRoutine([] { w.reset(); });
    }
    return *w;
}

// Selecting the group until its rows are built (the view model), then the table's share:
// removing and building the 42 columns over 5,000 rows and the first paint. The 0.25 s quiet
// time of the group binding is not counted.
void BM_OpenGroupIntoTable(benchmark::State &state)
{
    TableWorld &w = world();
    double loadMs = 0;
    double tableMs = 0;
    double columnsMs = 0;
    for (auto _ : state) {
        auto group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), w.files);
        QElapsedTimer clock;
        clock.start();
        w.vm->setSelectGroup(group);
        bench::waitUntil([&] { return group->status == LocalizableStatus::ready && !w.vm->isLoadingValueSets.value(); });
        const double load = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        w.table->removeAllColumns();
        w.table->rebuildColumns();
        columnsMs += double(clock.nsecsElapsed()) / 1e6;
        w.paint();
        const double share = double(clock.nsecsElapsed()) / 1e6;
        loadMs += load;
        tableMs += share;
        state.SetIterationTime((load + share) / 1e3);
        bench::waitUntil([&] { return w.table->tableModel()->group() == group; }); // let the binding settle
    }
    state.counters["load_ms"] = loadMs / double(state.iterations());
    state.counters["table_ms"] = tableMs / double(state.iterations());
    state.counters["columns_ms"] = columnsMs / double(state.iterations());
    state.counters["rows"] = double(w.table->tableModel()->rowCount());
    state.counters["columns"] = double(w.table->tableModel()->columnCount());
}
BENCHMARK(BM_OpenGroupIntoTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void highlightAll(bool on)
{
    const QVariant ranges = QVariant::fromValue(on ? QList<TextRange>{{0, 2}, {5, 4}} : QList<TextRange>{});
    for (const FileValueSetPtr &row : world().vm->selectGroup()->valueSets) {
        row->extras.insert(ExtrasKey::keyRange, ranges);
        for (const FileLineValuePtr &value : row->values)
            value->extras.insert(ExtrasKey::valueRange, ranges);
    }
}

void scrollPages(benchmark::State &state, Qt::Orientation orientation, bool highlighted)
{
    TableWorld &w = world();
    highlightAll(highlighted);
    QScrollBar *bar = orientation == Qt::Vertical ? w.view().verticalScrollBar() : w.view().horizontalScrollBar();
    bar->setValue(0);
    w.paint();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        w.paint();
    }
    highlightAll(false);
    state.counters["pages"] = double(bar->maximum()) / bar->pageStep();
}

void BM_ScrollDownOnePage(benchmark::State &state)
{
    scrollPages(state, Qt::Vertical, false);
}
BENCHMARK(BM_ScrollDownOnePage)->Unit(benchmark::kMillisecond);

void BM_ScrollAcrossOnePage(benchmark::State &state)
{
    scrollPages(state, Qt::Horizontal, false);
}
BENCHMARK(BM_ScrollAcrossOnePage)->Unit(benchmark::kMillisecond);

void BM_ScrollDownOnePageAllHighlighted(benchmark::State &state)
{
    scrollPages(state, Qt::Vertical, true);
}
BENCHMARK(BM_ScrollDownOnePageAllHighlighted)->Unit(benchmark::kMillisecond);

void BM_ScrollAcrossOnePageAllHighlighted(benchmark::State &state)
{
    scrollPages(state, Qt::Horizontal, true);
}
BENCHMARK(BM_ScrollAcrossOnePageAllHighlighted)->Unit(benchmark::kMillisecond);

// One cell typed into, through the undoable edit, to the repainted cell.
void BM_CellEditToRepaint(benchmark::State &state)
{
    TableWorld &w = world();
    w.view().verticalScrollBar()->setValue(0);
    w.view().horizontalScrollBar()->setValue(0);
    const FileGroupPtr group = w.vm->selectGroup();
    const FileValueSetPtr row = group->valueSets.at(3);
    const QString column = w.table->tableModel()->identifierAt(3);
    int i = 0;
    for (auto _ : state) {
        w.table->setCellValue(QStringLiteral("edit %1").arg(++i), row, column);
        w.paint();
    }
    w.table->undoStack()->clear();
}
BENCHMARK(BM_CellEditToRepaint)->Unit(benchmark::kMillisecond);

} // namespace
