// User regular expressions that would hold the window: searches started by typing run on a
// worker, stop at their bounds, and give way to the next keystroke.

#include "editor/localizesearcher.h"

#include "core/extraskeys.h"
#include "platform/runtime/queue.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace varnolt;

namespace {

const Language en = Language::fromCode(QStringLiteral("en")).value();

FileValueSetPtr makeRow(const QString &key, const QString &value = {})
{
    auto row = std::make_shared<FileValueSet>(key);
    row->values.push_back(std::make_shared<FileLineValue>(en, value));
    return row;
}

bool hasSearch(const FileValueSetPtr &row)
{
    return row->extras.value(ExtrasKey::hasSearch).toBool();
}

class Table : public LocalizeSearchable {
public:
    QList<FileValueSetPtr> rows;
    QList<SearchResult> reports;
    QList<FileValueSetPtr> searchableValueSets() const override { return rows; }
    void searchResultDidChange(const SearchResult &result, bool) override { reports.push_back(result); }
};

SearchConfiguration regularExpressions()
{
    SearchConfiguration c;
    c.searchMode = SearchMode::regularExpression;
    return c;
}

// Nested quantifiers against a long run that finally fails: each match runs to its time limit.
const QString slowPattern = QStringLiteral("^(a+)+$");
QList<FileValueSetPtr> slowRows()
{
    return {makeRow(QStringLiteral("key"), QString(5000, u'a') + u'!'), makeRow(QStringLiteral("other key"))};
}

// A searcher whose slow search is running on the worker.
struct SlowSearch {
    Table table;
    std::optional<LocalizeSearcher> searcher{regularExpressions()};
    SlowSearch()
    {
        table.rows = slowRows();
        searcher->setDelegate(&table);
        searcher->search(slowPattern, table.rows);
    }
    bool started() { return test::runUntil([&] { return searcher->isSearching(); }); }
};

} // namespace

// A possessive quantifier on something that matches empty took 1.3-1.6 s and ~390 MiB per match.
TEST(HostileSearch, PossessiveQuantifiersOnEmptyMatchesEndWithinTheBounds)
{
    for (const QString &pattern : {QStringLiteral("()++"), QStringLiteral("()*+"), QStringLiteral("^*+")}) {
        SCOPED_TRACE(pattern.toStdString());
        Table table;
        table.rows = {makeRow(QStringLiteral("alpha"), QStringLiteral("beta gamma")), makeRow(QStringLiteral("b"))};
        LocalizeSearcher searcher(regularExpressions());
        searcher.setDelegate(&table);
        searcher.search(pattern, table.rows);
        ASSERT_TRUE(test::runUntil([&] { return !table.reports.isEmpty(); }));
        EXPECT_FALSE(searcher.isSearching());
        // Over the memory bound: the search-failed path, nothing half-marked.
        EXPECT_EQ(table.reports, (QList<SearchResult>{{0, SearchResult::notFound}}));
        for (const FileValueSetPtr &row : table.rows)
            EXPECT_FALSE(hasSearch(row));
    }
}

TEST(HostileSearch, SlowSearchLeavesTheMainThreadFreeAndEndsInTheFailedPath)
{
    SlowSearch f;
    ASSERT_TRUE(f.started());
    // The event loop runs other work while the worker matches.
    bool ran = false;
    mainQueue().post([&] { ran = true; });
    ASSERT_TRUE(test::runUntil([&] { return ran; }));
    EXPECT_TRUE(f.searcher->isSearching());
    EXPECT_TRUE(f.table.reports.isEmpty());

    ASSERT_TRUE(test::runUntil([&] { return !f.table.reports.isEmpty(); }));
    EXPECT_EQ(f.table.reports, (QList<SearchResult>{{0, SearchResult::notFound}}));
    EXPECT_FALSE(f.searcher->isSearching());
    for (const FileValueSetPtr &row : f.table.rows)
        EXPECT_FALSE(hasSearch(row));
}

TEST(HostileSearch, NextKeystrokeCancelsTheRunningSearch)
{
    SlowSearch f;
    ASSERT_TRUE(f.started());
    f.searcher->search(QStringLiteral("other"), f.table.rows);
    EXPECT_FALSE(f.searcher->isSearching());
    ASSERT_TRUE(test::runUntil([&] { return !f.table.reports.isEmpty(); }));
    test::runFor(100);
    // Only the last query reports; the cancelled one never does.
    EXPECT_EQ(f.table.reports, (QList<SearchResult>{{1, 1}}));
    EXPECT_TRUE(hasSearch(f.table.rows[1]));
    EXPECT_EQ(f.table.rows[1]->extras.value(ExtrasKey::keyRange).value<QList<TextRange>>(), (QList<TextRange>{{0, 5}}));
}

TEST(HostileSearch, SearcherGoneWhileItsSearchRunsIsHarmless)
{
    SlowSearch f;
    ASSERT_TRUE(f.started());
    f.searcher.reset();
    test::runFor(200);
    EXPECT_TRUE(f.table.reports.isEmpty());
}

TEST(HostileSearch, ResultForRowsNoLongerShownIsDropped)
{
    SlowSearch f;
    ASSERT_TRUE(f.started());
    // Another group is selected while the worker matches.
    f.table.rows = {makeRow(QStringLiteral("aaa"))};
    ASSERT_TRUE(test::runUntil([&] { return !f.searcher->isSearching(); }));
    test::runFor(50);
    EXPECT_TRUE(f.table.reports.isEmpty());
    EXPECT_FALSE(hasSearch(f.table.rows[0]));
}
