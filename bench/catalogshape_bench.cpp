// The read-only rule of String Catalog cells on a generated catalog of 20,000 rows (18,000 plain
// entries and 1,000 entries of two plural forms, in English, German and Korean, German holding
// half of them): a screen of 500 cells asked what a repaint asks of each (its text, whether it
// is read-only with its reason, its tool tip and its flags), and a German column fill of every
// row through the view model. The same figures at 2,000 rows say whether the cost per cell
// stays the same at any size ("per_cell_us").
#include "benchsupport.h"

#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "editor/noprojectstore.h"
#include "editorui/editortablemodel.h"
#include "formats/fileiofactory.h"
#include "platform/fs/files.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <memory>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

QString unit(const QString &value)
{
    return uR"({ "stringUnit" : { "state" : "translated", "value" : "%1" } })"_s.arg(value);
}

// `rows` rows: a tenth of them the two forms of plural entries, the rest plain entries.
QString catalogText(int rows)
{
    QString text = u"{\n  \"sourceLanguage\" : \"en\",\n  \"strings\" : {\n"_s;
    const int plural = rows / 20;
    const int plain = rows - 2 * plural;
    bool first = true;
    auto entry = [&](const QString &key, const QString &localizations) {
        if (!first)
            text += u",\n"_s;
        first = false;
        text += u"    \""_s + key + u"\" : { \"localizations\" : { "_s + localizations + u" } }"_s;
    };
    for (int i = 0; i < plain; ++i) {
        QString localizations = u"\"en\" : "_s + unit(u"Text %1"_s.arg(i)) + u", \"ko\" : "_s + unit(u"글 %1"_s.arg(i));
        if (i % 2 == 0)
            localizations += u", \"de\" : "_s + unit(u"Text %1 de"_s.arg(i));
        entry(u"screen_%1.label_%2"_s.arg(i / 25, 4, 10, QChar(u'0')).arg(i % 25), localizations);
    }
    auto forms = [](const QString &one, const QString &other) {
        return uR"({ "variations" : { "plural" : { "one" : %1, "other" : %2 } } })"_s.arg(unit(one), unit(other));
    };
    for (int i = 0; i < plural; ++i) {
        // Korean holds every tenth one as a plain value: the plain row's German cell and the forms'
        // Korean cells are read-only there.
        const QString ko = i % 10 == 0 ? unit(u"%lld개"_s) : forms(u"%lld개"_s, u"%lld개"_s);
        entry(u"count_%1 %lld"_s.arg(i, 4, 10, QChar(u'0')),
              u"\"en\" : "_s + forms(u"%lld item"_s, u"%lld items"_s) + u", \"ko\" : "_s + ko);
    }
    return text + u"\n  },\n  \"version\" : \"1.0\"\n}\n"_s;
}

struct CatalogWorld {
    QTemporaryDir folder;
    std::shared_ptr<LocalizeViewModel> vm;
    FileGroupPtr group;
    std::unique_ptr<EditorTableModel> model;

    explicit CatalogWorld(int rows)
    {
        const QString path = folder.filePath(u"App/Catalog.xcstrings"_s);
        QDir().mkpath(fs::parent(path));
        (void)fs::writeText(catalogText(rows), path);
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QList<FilePtr> files;
        for (const char *code : {"en", "de", "ko"})
            files.append(std::make_shared<File>(uuid, FileType::xcstrings, *Language::fromCode(QString::fromLatin1(code)),
                                                path, folder.path()));
        const QString project = folder.filePath(u"Bench.xcodeproj/project.pbxproj"_s);
        bench::writeEmptyProjectFile(project);
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = std::make_shared<NoProjectStore>();
        deps.settings = std::make_shared<MemoryEditorSettings>(u"en"_s);
        deps.fileIO = std::make_shared<FormatsFileIOFactory>();
        deps.ui = std::make_shared<RecordingUiKitServices>();
        deps.saveDelayMs = 600000; // nothing is written while measuring
        vm = std::make_shared<LocalizeViewModel>(std::move(deps));
        vm->appendProject(std::make_shared<LocalizeProject>(
            QUuid::createUuid().toString(QUuid::WithoutBraces), u"Bench"_s, LocalizeProjectType::ios,
            fs::parent(project), folder.path(), QList<LocalizePath>{}, std::nullopt));
        group = std::make_shared<FileGroup>(u"Catalog.xcstrings"_s, u"App"_s, files);
        vm->setSelectGroup(group);
        bench::waitUntil([&] { return group->status == LocalizableStatus::ready && !vm->isLoadingValueSets.value(); });
        model = std::make_unique<EditorTableModel>(vm.get());
        model->setGroup(group, {EditorColumns::key, EditorColumns::comment, u"en"_s, u"de"_s, u"ko"_s});
    }
};

CatalogWorld &world(int rows)
{
    static std::map<int, std::unique_ptr<CatalogWorld>> worlds;
    std::unique_ptr<CatalogWorld> &w = worlds[rows];
    if (!w) {
        w = std::make_unique<CatalogWorld>(rows);
        qAddPostRoutine([] { worlds.clear(); });
    }
    return *w;
}

// The first 100 rows of the five columns: the plural entries, which sort first.
void BM_RepaintScreenOfCells(benchmark::State &state)
{
    CatalogWorld &w = world(int(state.range(0)));
    const int rows = w.model->rowCount();
    int readOnly = 0;
    for (auto _ : state) {
        readOnly = 0;
        for (int r = 0; r < 100 && r < rows; ++r) {
            for (int c = 0; c < w.model->columnCount(); ++c) {
                const QModelIndex index = w.model->index(r, c);
                benchmark::DoNotOptimize(w.model->data(index, Qt::DisplayRole));
                readOnly += w.model->data(index, EditorTableModel::ReadOnlyRole).isValid() ? 1 : 0;
                benchmark::DoNotOptimize(w.model->data(index, Qt::ToolTipRole));
                benchmark::DoNotOptimize(w.model->flags(index));
            }
        }
    }
    state.counters["rows"] = rows;
    state.counters["read_only_cells"] = readOnly;
    state.counters["per_cell_us"] =
        benchmark::Counter(double(state.iterations()) * 500, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(BM_RepaintScreenOfCells)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Every empty German cell filled, as a translation of the column fills it; its undo is not timed.
void BM_FillGermanColumn(benchmark::State &state)
{
    CatalogWorld &w = world(int(state.range(0)));
    const QList<FileValueSetPtr> rows = w.group->valueSets;
    QStringList texts;
    texts.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        texts.append(u"Übersetzt %1"_s.arg(i));
    const Language german = *Language::fromCode(u"de"_s);
    QStringList before;
    for (const FileValueSetPtr &row : rows) {
        const FileLineValuePtr value = valueFor(row->values, german);
        before.append(value ? value->value : QString());
    }
    qsizetype filled = 0;
    for (auto _ : state) {
        const EditResult result = w.vm->setColumnValues(w.group, rows, u"de"_s, texts);
        state.PauseTiming();
        filled = result.previous.size();
        w.vm->restoreColumnValues(rows, u"de"_s, before);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows.size());
    state.counters["filled"] = double(filled);
    state.counters["per_cell_us"] = benchmark::Counter(double(state.iterations()) * double(rows.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FillGermanColumn)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
