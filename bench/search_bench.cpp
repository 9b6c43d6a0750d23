// One search over a large group: 5,000 keys in 40 languages, every mode of the find bar.
#include "editor/localizesearcher.h"

#include <benchmark/benchmark.h>

using namespace varnolt;

namespace {

constexpr int kRows = 5000;
constexpr int kLanguages = 40;

// Keys like "screen_12.title_3", values of a few words with some non-Latin text and emoji.
QList<FileValueSetPtr> makeRows()
{
    const QList<Language> &all = Language::allCases();
    const QStringList words = {QStringLiteral("Save"), QStringLiteral("open"), QStringLiteral("settings"),
                               QStringLiteral("Übersicht"), QStringLiteral("réglages"), QStringLiteral("設定"),
                               QStringLiteral("message"), QStringLiteral("😀"), QStringLiteral("account"),
                               QStringLiteral("delete")};
    QList<FileValueSetPtr> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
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
    QList<FileValueSetPtr> rows = makeRows();
    qsizetype lastCount = 0;
    QList<FileValueSetPtr> searchableValueSets() const override { return rows; }
    void searchResultDidChange(const SearchResult &result, bool) override { lastCount = result.count; }
};

Group &group()
{
    static Group g;
    return g;
}

void searchOnce(benchmark::State &state, SearchMode mode, bool words, const QString &query)
{
    SearchConfiguration configuration;
    configuration.searchMode = mode;
    configuration.matchWords = words;
    LocalizeSearcher searcher(configuration);
    Group &g = group();
    searcher.setDelegate(&g);
    // The first screenful is visible.
    searcher.search(query, g.rows.mid(0, 30));
    for (auto _ : state)
        searcher.runSearch(query);
    state.counters["matchingRows"] = static_cast<double>(g.lastCount);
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

BENCHMARK(BM_SearchContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchContainsWholeWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchStartsWith)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchEndsWith)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRegularExpression)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond);
