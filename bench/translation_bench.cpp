// Planning a translation of a large group: building the requests from a scope, submitting them
// (language checks, source cleaning) and splitting them into batches, up to the queued batches.
// A 5,000-row column and a whole 5,000 x 40 group, at each batch limit of the engines.
#include "benchsupport.h"
#include "core/errors.h"
#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "editor/noprojectstore.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QUuid>

using namespace varnolt;

namespace {

// Times translate() turning a scope into queued batches while no engine ever delivers a
// translation. Setup joins an in-memory group, settings that choose the batch limit, and a view
// model whose translate manager is given holding engines. plan() builds one Setup per run, then in
// each pass makes a scope, submits it and drains the queue with the timer paused, so every pass
// starts with an empty queue. The column and group benchmarks differ only in the scope they ask
// plan() for.
constexpr int kKeys = 5000;
constexpr int kLanguages = 40;

/// Holds every batch until it is stopped: only the planning is measured.
class HoldingEngine final : public TranslationEngine {
public:
    explicit HoldingEngine(TranslateEngine kind) : m_kind(kind) {}
    TranslateEngine kind() const override { return m_kind; }
    void translate(const TranslateRequest &, const TaskContext &context, TranslationDone done) override
    {
        // The callback shares ownership of the token that stores its own registration, so the
        // token lives on after translate() returns. Here done is called only from that callback,
        // with a cancelled error.
        auto token = std::make_shared<Cancellable>();
        *token = context.onCancel([done, token] { done(std::unexpected(makeError<TaskCancelledError>())); });
    }

private:
    TranslateEngine m_kind;
};

/// A loaded group in memory: English filled, the other 39 languages empty.
FileGroupPtr makeGroup()
{
    QList<FilePtr> files;
    const QList<Language> &all = Language::allCases();
    QList<Language> languages{Language::english()};
    // The list's size ends the loop, not i, so allCases() must offer at least 39 languages other
    // than English from index 1 on.
    for (int i = 1; languages.size() < kLanguages; ++i) {
        if (all[i] != Language::english())
            languages.append(all[i]);
    }
    // Nothing creates these paths: the rows are built in memory below, and the group is marked
    // ready from the start.
    for (const Language &language : languages)
        files.append(std::make_shared<File>(QUuid::createUuid().toString(QUuid::WithoutBraces), FileType::strings,
                                            language, QStringLiteral("/nowhere/") + language.code(), QStringLiteral("/nowhere")));
    auto group = std::make_shared<FileGroup>(QStringLiteral("Localizable.strings"), QStringLiteral("Bench"), files,
                                             LocalizableStatus::ready);
    for (int k = 0; k < kKeys; ++k) {
        // 25 labels to a screen keep the keys unique: k = 37 gives screen_1.label_12, and 5,000
        // keys fill 200 screens.
        auto row = std::make_shared<FileValueSet>(QStringLiteral("screen_%1.label_%2").arg(k / 25).arg(k % 25));
        row->comment = QStringLiteral("Label %1 of screen %2").arg(k % 25).arg(k / 25);
        // The stored text keeps a backslash before each quote, which gives the source cleaning
        // something to work on.
        row->setValue(QStringLiteral("The \\\"text\\\" %1 of screen %2").arg(k % 25).arg(k / 25), Language::english());
        group->valueSets.append(row);
    }
    return group;
}

struct Setup {
    std::shared_ptr<MemoryTranslateSettings> settings = std::make_shared<MemoryTranslateSettings>();
    std::unique_ptr<LocalizeViewModel> vm;
    FileGroupPtr group = makeGroup();

    explicit Setup(int limit)
    {
        settings->setChatAPIKey(QStringLiteral("sk-bench"));
        settings->setCloudCredentials(true);
        // The limit is never passed on as a number; each case picks the model or engine that goes
        // with it. 1600 has no case and keeps the defaults of the settings object.
        switch (limit) {
        case 800:
            settings->setTranslateModel(QStringLiteral("openai/gpt-3.5-turbo"));
            break;
        case 3200:
            settings->setTranslateModel(QStringLiteral("openai/gpt-3.5-turbo-16k"));
            break;
        case 3500:
            settings->setTranslateEngine(QStringLiteral("google"));
            break;
        default:
            break;
        }
        LocalizeViewModel::Dependencies deps;
        deps.projectStore = std::make_shared<NoProjectStore>();
        deps.settings = std::make_shared<MemoryEditorSettings>(QStringLiteral("en"));
        deps.ui = std::make_shared<RecordingUiKitServices>();
        // The lambda reads settings through this, so a Setup must stay at its address while vm can
        // still call it.
        deps.makeTranslateManager = [this] {
            TranslateManager::Dependencies manager;
            manager.settings = settings;
            // Whatever kind is asked for, the manager gets an engine that reports that kind and
            // sends nothing.
            manager.engines = [](TranslateEngine kind) { return std::make_shared<HoldingEngine>(kind); };
            return std::make_shared<TranslateManager>(std::move(manager));
        };
        vm = std::make_unique<LocalizeViewModel>(std::move(deps));
        vm->setSelectGroup(group);
        // Loading must be over before the constructor returns, or its remainder would fall into
        // the first timed pass.
        bench::waitUntil([&] { return !vm->isLoadingValueSets.value(); });
    }

    TranslateManager &manager() { return *translationManager(*vm); }

    /// Stops what was queued and waits until every batch has reported.
    void drain()
    {
        manager().operationQueue().cancelAllOperations();
        bench::waitUntil([&] { return manager().operationQueue().operationCount() == 0; });
        // Handles events the cancelled batches may have left posted, so that they do not run
        // inside the next timed pass.
        QCoreApplication::processEvents();
    }
};

void plan(benchmark::State &state, bool wholeGroup)
{
    const int limit = int(state.range(0));
    Setup setup(limit);
    int batches = 0;
    for (auto _ : state) {
        // The scope as the column header and the translate bar make it.
        TranslateScope scope;
        if (wholeGroup) {
            QMap<QString, QList<FileValueSetPtr>> untranslated;
            for (const Language &language : setup.group->languages()) {
                // English is the source, which leaves 39 languages of 5,000 rows, up to 195,000
                // values to plan.
                if (language != Language::english())
                    untranslated.insert(language.code(), setup.group->untranslatedValueSets(language));
            }
            scope = TranslateScope::all(untranslated);
        } else {
            scope = TranslateScope::column(setup.group->untranslatedValueSets(Language::german()), QStringLiteral("de"));
        }
        // The difference counts this pass alone, even if the total carries on from earlier ones:
        // from 120 to 240 is 120 batches. The counter reported at the end is that of the last
        // pass.
        const int before = setup.manager().translateTotal.value();
        translate(*setup.vm, scope);
        batches = setup.manager().translateTotal.value() - before;
        state.PauseTiming();
        setup.drain();
        state.ResumeTiming();
    }
    state.counters["limit"] = limit;
    state.counters["batches"] = batches;
}

void BM_PlanColumn(benchmark::State &state)
{
    plan(state, false);
}
// Each Arg reaches Setup as its limit; a new value needs a case there, or it runs with the default
// settings under its own label.
BENCHMARK(BM_PlanColumn)->Arg(800)->Arg(1600)->Arg(3200)->Arg(3500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanGroup(benchmark::State &state)
{
    plan(state, true);
}
BENCHMARK(BM_PlanGroup)->Arg(800)->Arg(1600)->Arg(3200)->Arg(3500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
