// One search over a large group: 5,000 keys in 40 languages, every mode of the find bar, and the
// same at four times the rows. Each prints beside its own time that of a plain loop calling
// QString::contains on every cell of the same rows ("plain_loop_ms") and the ratio of the two,
// measured in the same run: "search_ms" repeats the search over its own highlights,
// "first_search_ms" runs it over rows never searched. The run at four times the rows also prints
// its growth over the first size ("growth_4x"). Both run on the calling thread and are timed in
// its CPU time, the fastest of several runs, so the ratios hold on a busy machine too.
#include "benchsupport.h"

#include "editor/localizesearcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The reference: every key and value tested with QString::contains, ignoring case; the fastest
// of a few rounds, as for the search.
double plainLoopMs(const Group &g, const QString &query)
{
    qsizetype hits = 0;
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const double start = bench::threadCpuMs();
        for (const FileValueSetPtr &row : g.rows) {
            hits += row->key.contains(query, Qt::CaseInsensitive);
            for (const FileLineValuePtr &value : row->values)
                hits += value->value.contains(query, Qt::CaseInsensitive);
        }
        const double ms = bench::threadCpuMs() - start;
        best = round == 0 ? ms : std::min(best, ms);
    }
    benchmark::DoNotOptimize(hits);
    return best;
}

struct Query {
    SearchMode mode;
    bool words;
    QString text;
};

struct Timing {
    double firstMs = 0;
    double searchMs = 0;
    double plainMs = 0;
    qsizetype count = 0;
};

SearchConfiguration configurationOf(const Query &query)
{
    SearchConfiguration configuration;
    configuration.searchMode = query.mode;
    configuration.matchWords = query.words;
    return configuration;
}

// Rows as never searched: empty extras, which a first search must fill entry by entry. The same
// rows serve the other figures, so that all read the same memory.
void forgetSearches(Group &g)
{
    for (const FileValueSetPtr &row : g.rows) {
        row->extras = Extras{};
        for (const FileLineValuePtr &value : row->values)
            value->extras = Extras{};
    }
}

// One search over the group of `rows` rows: the first over rows never searched (the fastest of
// three such first searches, as the reference loop is the fastest of three), and the fastest of
// the repeats (those of `state`, else `repeats`) over the highlights of the same search; then
// the reference loop over the same rows.
Timing measure(int rows, const Query &query, int repeats, benchmark::State *state = nullptr)
{
    LocalizeSearcher searcher(configurationOf(query));
    Group &g = group(rows);
    searcher.setDelegate(&g);
    const QList<FileValueSetPtr> firstScreen = g.rows.mid(0, 30);
    Timing t;
    for (int round = 0; round < 3; ++round) {
        forgetSearches(g);
        // The first screenful is visible.
        searcher.search(query.text, firstScreen);
        const double start = bench::threadCpuMs();
        searcher.runSearch(query.text);
        const double ms = bench::threadCpuMs() - start;
        t.firstMs = round == 0 ? ms : std::min(t.firstMs, ms);
    }
    const auto once = [&] {
        const double begin = bench::threadCpuMs();
        searcher.runSearch(query.text);
        const double ms = bench::threadCpuMs() - begin;
        t.searchMs = t.searchMs == 0 ? ms : std::min(t.searchMs, ms);
    };
    if (state) {
        for (auto _ : *state)
            once();
    } else {
        for (int i = 0; i < repeats; ++i)
            once();
    }
    t.count = g.lastCount;
    t.plainMs = plainLoopMs(g, query.text);
    searcher.search(QString(), {}); // the next benchmark starts from rows without highlights
    return t;
}

void searchOnce(benchmark::State &state, SearchMode mode, bool words, const QString &query)
{
    const Query q{mode, words, query};
    const int rows = int(state.range(0));
    const Timing t = measure(rows, q, 0, &state);
    state.counters["matchingRows"] = static_cast<double>(t.count);
    state.counters["search_ms"] = t.searchMs;
    state.counters["first_search_ms"] = t.firstMs;
    state.counters["plain_loop_ms"] = t.plainMs;
    state.counters["ratio"] = t.searchMs / t.plainMs;
    state.counters["first_ratio"] = t.firstMs / t.plainMs;
    if (rows == 4 * kRows) {
        // The same search at a quarter of the rows, measured now: the growth of the cost for
        // four times the rows (at most 4.5x for a linear one), beside that of the plain loop.
        const Timing base = measure(kRows, q, 5);
        state.counters["growth_4x"] = t.searchMs / base.searchMs;
        state.counters["first_growth_4x"] = t.firstMs / base.firstMs;
        state.counters["plain_loop_growth_4x"] = t.plainMs / base.plainMs;
    }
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

// The group, then four times its rows.
BENCHMARK(BM_SearchContains)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchContainsWholeWords)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchStartsWith)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchEndsWith)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchRegularExpression)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(kRows)->Arg(4 * kRows);
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(kRows)->Arg(4 * kRows);
