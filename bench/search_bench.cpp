// One search over a large group: 5,000 keys in 40 languages, every mode of the find bar, and the
// same at four times the rows. Each prints beside its own time that of a plain loop calling
// QString::contains on every cell of the same rows ("plain_loop_ms") and the ratio of the two,
// measured in the same run.
#include "editor/localizesearcher.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <map>

using namespace varnolt;

namespace {

constexpr int kRows = 5000;
constexpr int kLanguages = 40;

// Keys like "screen_12.title_3", values of a few words with some non-Latin text and emoji.
QList<FileValueSetPtr> makeRows(int count)
{
    const QList<Language> &all = Language::allCases();
    const QStringList words = {QStringLiteral("Save"), QStringLiteral("open"), QStringLiteral("settings"),
                               QStringLiteral("Übersicht"), QStringLiteral("réglages"), QStringLiteral("設定"),
                               QStringLiteral("message"), QStringLiteral("😀"), QStringLiteral("account"),
                               QStringLiteral("delete")};
    QList<FileValueSetPtr> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto row = std::make_shared<FileValueSet>(QStringLiteral("screen_%1.title_%2").arg(i / 20).arg(i % 20));
        for (int l = 0; l < kLanguages; ++l) {
            QString text;
            for (int w = 0; w < 6; ++w)
                text += words[(i * 7 + l * 3 + w * 5) % words.size()] + u' ';
            text += QString::number(i);
            row->values.push_back(std::make_shared<FileLineValue>(all[1 + l], text));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

class Group : public LocalizeSearchable {
public:
    explicit Group(int count) : rows(makeRows(count)) {}
    QList<FileValueSetPtr> rows;
    qsizetype lastCount = 0;
    QList<FileValueSetPtr> searchableValueSets() const override { return rows; }
    void searchResultDidChange(const SearchResult &result, bool) override { lastCount = result.count; }
};

Group &group(int count)
{
    static std::map<int, Group> groups;
    auto it = groups.find(count);
    if (it == groups.end())
        it = groups.try_emplace(count, count).first;
    return it->second;
}

// The reference: every key and value tested with QString::contains, ignoring case.
double plainLoopMs(const Group &g, const QString &query)
{
    QElapsedTimer clock;
    qsizetype hits = 0;
    constexpr int rounds = 3;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        for (const FileValueSetPtr &row : g.rows) {
            hits += row->key.contains(query, Qt::CaseInsensitive);
            for (const FileLineValuePtr &value : row->values)
                hits += value->value.contains(query, Qt::CaseInsensitive);
        }
    }
    benchmark::DoNotOptimize(hits);
    return double(clock.nsecsElapsed()) / 1e6 / rounds;
}

void searchOnce(benchmark::State &state, SearchMode mode, bool words, const QString &query)
{
    SearchConfiguration configuration;
    configuration.searchMode = mode;
    configuration.matchWords = words;
    LocalizeSearcher searcher(configuration);
    Group &g = group(int(state.range(0)));
    searcher.setDelegate(&g);
    // The first screenful is visible.
    searcher.search(query, g.rows.mid(0, 30));
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        searcher.runSearch(query);
    const double searchMs = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations());
    const double plainMs = plainLoopMs(g, query);
    state.counters["matchingRows"] = static_cast<double>(g.lastCount);
    state.counters["search_ms"] = searchMs;
    state.counters["plain_loop_ms"] = plainMs;
    state.counters["ratio"] = searchMs / plainMs;
    searcher.search(QString(), {}); // the next benchmark starts from rows without highlights
}

void BM_SearchContains(benchmark::State &state)
{
    searchOnce(state, SearchMode::contains, false, QStringLiteral("settings"));
}
void BM_SearchContainsWholeWords(benchmark::State &state)
{
    searchOnce(state, SearchMode::contains, true, QStringLiteral("open"));
}
void BM_SearchStartsWith(benchmark::State &state)
{
    searchOnce(state, SearchMode::startsWith, false, QStringLiteral("save"));
}
void BM_SearchEndsWith(benchmark::State &state)
{
    searchOnce(state, SearchMode::endsWith, false, QStringLiteral("4999"));
}
void BM_SearchRegularExpression(benchmark::State &state)
{
    searchOnce(state, SearchMode::regularExpression, false, QStringLiteral("title_1[0-9]|\\d{4}$"));
}
void BM_SearchNoMatch(benchmark::State &state)
{
    searchOnce(state, SearchMode::contains, false, QStringLiteral("zzzz"));
}

} // namespace

// The group, then four times its rows: the second time of each pair over the first is the
// growth of the cost (at most 4.5x for a linear one).
BENCHMARK(BM_SearchContains)->Unit(benchmark::kMillisecond)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchContainsWholeWords)->Unit(benchmark::kMillisecond)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchStartsWith)->Unit(benchmark::kMillisecond)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchEndsWith)->Unit(benchmark::kMillisecond)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchRegularExpression)->Unit(benchmark::kMillisecond)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->Arg(kRows)->Arg(4 * kRows);
