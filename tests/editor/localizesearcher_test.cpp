#include "editor/localizesearcher.h"

#include "core/extraskeys.h"
#include "platform/runtime/queue.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace varnolt;

namespace varnolt {
// Failures show ranges as (location, length).
void PrintTo(const TextRange &range, std::ostream *out)
{
    *out << '(' << range.location << ", " << range.length << ')';
}
} // namespace varnolt

namespace {

const Language en = Language::fromCode(QStringLiteral("en")).value();
const Language fr = Language::fromCode(QStringLiteral("fr")).value();

FileValueSetPtr makeRow(const QString &key, const QString &english = {}, const QString &french = {},
                        const QString &comment = {})
{
    auto row = std::make_shared<FileValueSet>(key);
    row->comment = comment;
    row->values.push_back(std::make_shared<FileLineValue>(en, english));
    row->values.push_back(std::make_shared<FileLineValue>(fr, french));
    return row;
}

QList<TextRange> rangesOf(const Extras &extras, const QString &key)
{
    return extras.value(key).value<QList<TextRange>>();
}
QList<TextRange> keyRanges(const FileValueSetPtr &row)
{
    return rangesOf(row->extras, ExtrasKey::keyRange);
}
QList<TextRange> valueRanges(const FileValueSetPtr &row, int index)
{
    return rangesOf(row->values[index]->extras, ExtrasKey::valueRange);
}
bool hasSearch(const FileValueSetPtr &row)
{
    return row->extras.value(ExtrasKey::hasSearch).toBool();
}

// Stands in for the editor table: hands out the group's rows and records every report.
class Table : public LocalizeSearchable {
public:
    QList<FileValueSetPtr> rows;
    QList<SearchResult> reports;
    QList<FileValueSetPtr> searchableValueSets() const override { return rows; }
    void searchResultDidChange(const SearchResult &result, bool reloadVisibleRows) override
    {
        EXPECT_TRUE(reloadVisibleRows);
        reports.push_back(result);
    }
};

struct Fixture {
    Table table;
    LocalizeSearcher searcher;
    explicit Fixture(QList<FileValueSetPtr> rows, SearchConfiguration configuration = {})
        : searcher(std::move(configuration))
    {
        table.rows = std::move(rows);
        searcher.setDelegate(&table);
    }
    // Runs a search at once over the whole group as the visible rows. The debounced run that
    // `search` also schedules only fires if the test spins the event loop.
    SearchResult run(const QString &query)
    {
        searcher.search(query, table.rows);
        searcher.runSearch(query);
        return searcher.searchResult();
    }
};

SearchConfiguration mode(SearchMode searchMode, bool words = false, bool matchCase = false)
{
    SearchConfiguration c;
    c.searchMode = searchMode;
    c.matchWords = words;
    c.matchCase = matchCase;
    return c;
}

// One row per text, the text as its key.
QList<FileValueSetPtr> keyRows(const QStringList &texts)
{
    QList<FileValueSetPtr> rows;
    for (const QString &text : texts)
        rows.append(makeRow(text));
    return rows;
}

// What the engine alone finds in keys `texts` with the pattern of `searcher`'s last query: what
// that search must have written.
QList<LocalizeSearcher::RowMatches> engineMatches(const LocalizeSearcher &searcher, const QStringList &texts)
{
    QList<LocalizeSearcher::RowTexts> engineTexts;
    for (const QString &text : texts)
        engineTexts.append({text, {}, {QString(), QString()}});
    const auto pattern = searcher.searchPattern();
    EXPECT_TRUE(pattern.has_value());
    const bool matchCase = searcher.configuration().matchCase;
    const auto regex = LocalizeSearcher::userRegex(pattern.value_or(QString()),
                                                   matchCase ? Regex::none : Regex::caseInsensitive);
    EXPECT_TRUE(regex.has_value());
    const auto engine = LocalizeSearcher::findMatches(*regex, engineTexts, {SearchField::key}, {});
    EXPECT_TRUE(engine.has_value());
    return engine.value_or(QList<LocalizeSearcher::RowMatches>{});
}

} // namespace

// Every mode on one key; ranges are UTF-16 offsets into the key.
TEST(LocalizeSearcher, ModesFindTheirRangesInUtf16Units)
{
    struct Case {
        const char *name;
        SearchConfiguration configuration;
        QString key;
        QString query;
        QList<TextRange> expected;
    };
    const QString emoji = QStringLiteral("😀"); // two UTF-16 units
    const QString accented = QStringLiteral("cafe\u0301"); // e + combining acute: five units
    const QList<Case> cases = {
        {"contains ignores case", mode(SearchMode::contains), QStringLiteral("hello_Hello"),
         QStringLiteral("HELLO"), {{0, 5}, {6, 5}}},
        {"contains after an emoji", mode(SearchMode::contains), emoji + QStringLiteral(" abc"),
         QStringLiteral("abc"), {{3, 3}}},
        {"contains with combining mark", mode(SearchMode::contains), accented + QStringLiteral(" ") + accented,
         accented, {{0, 5}, {6, 5}}},
        {"contains is literal", mode(SearchMode::contains), QStringLiteral("axb a.b"), QStringLiteral("a.b"),
         {{4, 3}}},
        {"contains matches case when asked", mode(SearchMode::contains, false, true), QStringLiteral("Abc abc"),
         QStringLiteral("abc"), {{4, 3}}},
        {"whole words skip longer words", mode(SearchMode::contains, true), QStringLiteral("cat concat cat_s cat"),
         QStringLiteral("cat"), {{0, 3}, {17, 3}}},
        {"a combining mark continues the word", mode(SearchMode::contains, true),
         QStringLiteral("cafe cafe\u0301"), QStringLiteral("cafe"), {{0, 4}}},
        // Anchored at the real start only: the repeat right after the prefix is not a second start.
        {"startsWith", mode(SearchMode::startsWith), QStringLiteral("abcabc"), QStringLiteral("abc"), {{0, 3}}},
        {"startsWith elsewhere", mode(SearchMode::startsWith), QStringLiteral("xabc"), QStringLiteral("abc"), {}},
        {"startsWith whole word", mode(SearchMode::startsWith, true), QStringLiteral("abcd abc"),
         QStringLiteral("abc"), {}},
        {"startsWith after emoji", mode(SearchMode::startsWith), emoji + QStringLiteral("x"), emoji, {{0, 2}}},
        {"endsWith", mode(SearchMode::endsWith), QStringLiteral("abcabc"), QStringLiteral("abc"), {{3, 3}}},
        {"endsWith whole word", mode(SearchMode::endsWith, true), QStringLiteral("xabc"), QStringLiteral("abc"), {}},
        {"endsWith after emoji", mode(SearchMode::endsWith), QStringLiteral("a") + emoji + QStringLiteral("b"),
         QStringLiteral("B"), {{3, 1}}},
        {"regular expression", mode(SearchMode::regularExpression), QStringLiteral("a1 b22 c333"),
         QStringLiteral("[a-z]\\d+"), {{0, 2}, {3, 3}, {7, 4}}},
        {"regular expression is case-sensitive", mode(SearchMode::regularExpression), QStringLiteral("Abc abc"),
         QStringLiteral("abc"), {{4, 3}}},
        {"regular expression decides its own case", mode(SearchMode::regularExpression),
         QStringLiteral("Abc abc"), QStringLiteral("(?i)abc"), {{0, 3}, {4, 3}}},
        {"regular expression over an emoji", mode(SearchMode::regularExpression),
         emoji + emoji + QStringLiteral("z"), QStringLiteral("z$"), {{4, 1}}},
        {"empty matches stop at the end", mode(SearchMode::regularExpression), QStringLiteral("ab"),
         QStringLiteral("a*"), {{0, 1}, {1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({makeRow(c.key)}, c.configuration);
        const SearchResult result = f.run(c.query);
        EXPECT_EQ(keyRanges(f.table.rows[0]), c.expected);
        EXPECT_EQ(result.count, c.expected.isEmpty() ? 0 : 1);
        EXPECT_EQ(hasSearch(f.table.rows[0]), !c.expected.isEmpty());
    }
}

// Plain queries are matched without the regular-expression engine where that is safe; the ranges
// must be the engine's own, also over texts where case folding is not one unit for one (ß, the
// Kelvin sign, ligatures, dotted İ) and before a final line break.
TEST(LocalizeSearcher, PlainQueriesFindWhatTheEngineFinds)
{
    const QStringList texts = {
        QStringLiteral("Save SAVE save"), QStringLiteral("Straße STRASSE strasse"), QStringLiteral("\u212Aelvin kelvin"),
        QStringLiteral("\uFB01le file FILE"), QStringLiteral("\u0130stanbul istanbul"), QStringLiteral("😀save 😀"),
        QStringLiteral("save\n"), QStringLiteral("save\r\n"), QStringLiteral("Übersicht übersicht"),
        QStringLiteral("\u017Fave"), QString(),
    };
    const QStringList queries = {QStringLiteral("save"), QStringLiteral("ss"), QStringLiteral("k"),
                                 QStringLiteral("fi"), QStringLiteral("i"), QStringLiteral("e\n"),
                                 QStringLiteral("Übersicht"), QStringLiteral("😀")};
    for (const SearchMode searchMode : {SearchMode::contains, SearchMode::startsWith, SearchMode::endsWith}) {
        for (const bool matchCase : {false, true}) {
            for (const QString &query : queries) {
                SCOPED_TRACE(testing::Message() << int(searchMode) << " case " << matchCase << " "
                                                << query.toStdString());
                Fixture f(keyRows(texts), mode(searchMode, false, matchCase));
                f.run(query);
                const auto engine = engineMatches(f.searcher, texts);
                ASSERT_EQ(engine.size(), texts.size());
                for (qsizetype i = 0; i < texts.size(); ++i)
                    EXPECT_EQ(keyRanges(f.table.rows[i]), engine[i].key) << texts[i].toStdString();
            }
        }
    }
}

// Every mode, case and whole-word setting over texts chosen where plain matching could part from
// the engine: word neighbours inside and outside ASCII (combining marks, format characters,
// surrogates, digits, "_"), refused places that overlap the next one, characters whose case
// folding reaches ASCII inside, before and after an anchored match, and final line breaks.
// Each search's ranges are compared with those of the engine alone.
TEST(LocalizeSearcher, FastPathsFindWhatTheEngineFinds)
{
    const QStringList texts = {
        QStringLiteral("open opened reopen open_x open1 Open"),
        QStringLiteral("Open-source OPEN.open (open)"),
        QStringLiteral("open\u0301 open"),
        QStringLiteral("\u00E9open open\u00E9 open"),
        QStringLiteral("\u00ADopen open\u00AD open\u200D"),
        QStringLiteral("😀open open😀 open"),
        QStringLiteral("aaa aa a aaaa"),
        QStringLiteral("Stra\u00DFe strasse"),
        QStringLiteral("\u00DFsave save"),
        QStringLiteral("save save\u00DF"),
        QStringLiteral("s\u00DFave"),
        QStringLiteral("\u212Aelvin kelvin K"),
        QStringLiteral("\uFB01le file"),
        QStringLiteral("\u0130stanbul istanbul"),
        QStringLiteral("save\n"),
        QStringLiteral("x save\u2028"),
        QStringLiteral("_open_ -x x- -x-"),
        QStringLiteral("a.b axb v2 2v 22"),
        QStringLiteral("caf\u00E9 CAF\u00C9 \u00E9"),
        QString(),
    };
    const QStringList queries = {
        QStringLiteral("open"), QStringLiteral("OPEN"), QStringLiteral("aa"), QStringLiteral("ss"),
        QStringLiteral("save"), QStringLiteral("k"), QStringLiteral("fi"), QStringLiteral("i"),
        QStringLiteral("-x"), QStringLiteral("x-"), QStringLiteral("a.b"), QStringLiteral("2"),
        QStringLiteral("\u00E9"), QStringLiteral("😀"), QString(QChar(0xD83D)), QStringLiteral("e\n"),
    };
    for (const SearchMode searchMode : {SearchMode::contains, SearchMode::startsWith, SearchMode::endsWith}) {
        for (const bool words : {false, true}) {
            for (const bool matchCase : {false, true}) {
                Fixture f(keyRows(texts), mode(searchMode, words, matchCase));
                for (const QString &query : queries) {
                    SCOPED_TRACE(testing::Message() << "mode " << int(searchMode) << " words " << words << " case "
                                                    << matchCase << " query " << query.toStdString());
                    f.run(query);
                    const auto engine = engineMatches(f.searcher, texts);
                    ASSERT_EQ(engine.size(), texts.size());
                    qsizetype matching = 0;
                    for (qsizetype i = 0; i < texts.size(); ++i) {
                        EXPECT_EQ(keyRanges(f.table.rows[i]), engine[i].key) << texts[i].toStdString();
                        EXPECT_EQ(hasSearch(f.table.rows[i]), engine[i].matched) << texts[i].toStdString();
                        matching += engine[i].matched;
                    }
                    EXPECT_EQ(f.searcher.searchResult().count, matching);
                }
            }
        }
    }
}

// A search on the worker hands back ranges of the texts it saw: a cell edited meanwhile keeps
// none, the others keep theirs, and a row left with none no longer counts.
TEST(LocalizeSearcher, TextEditedWhileTheWorkerSearchesKeepsNoOldRanges)
{
    // Holds what is posted to it until the test runs it, on the main thread.
    class HeldQueue final : public Queue {
    public:
        void post(std::function<void()> fn) override
        {
            std::lock_guard lock(mutex);
            held.push_back(std::move(fn));
        }
        bool isCurrent() const override { return isMainThread(); }
        QString label() const override { return QStringLiteral("held"); }
        qsizetype heldCount()
        {
            std::lock_guard lock(mutex);
            return held.size();
        }
        void runHeld()
        {
            std::vector<std::function<void()>> jobs;
            {
                std::lock_guard lock(mutex);
                jobs.swap(held);
            }
            for (auto &job : jobs)
                job();
        }
        std::mutex mutex;
        std::vector<std::function<void()>> held;
    };
    HeldQueue queue;
    Table table;
    table.rows = {makeRow(QStringLiteral("note"), QStringLiteral("a note"), QStringLiteral("note")),
                  makeRow(QStringLiteral("other"), QStringLiteral("note"))};
    LocalizeSearcher searcher(SearchConfiguration{}, queue);
    searcher.setDelegate(&table);
    searcher.search(QStringLiteral("note"), table.rows);
    ASSERT_TRUE(test::runUntil([&] { return queue.heldCount() == 1; })); // the debounced search
    queue.runHeld();
    ASSERT_TRUE(searcher.isSearching());
    ASSERT_TRUE(test::runUntil([&] { return queue.heldCount() == 1; })); // the worker's result
    table.rows[0]->values[1]->value = QStringLiteral("changed");
    table.rows[1]->values[0]->value = QStringLiteral("note, edited");
    queue.runHeld();
    EXPECT_EQ(table.reports, (QList<SearchResult>{{1, 0}}));
    EXPECT_EQ(keyRanges(table.rows[0]), (QList<TextRange>{{0, 4}}));
    EXPECT_EQ(valueRanges(table.rows[0], 0), (QList<TextRange>{{2, 4}}));
    EXPECT_TRUE(valueRanges(table.rows[0], 1).isEmpty());
    EXPECT_TRUE(valueRanges(table.rows[1], 0).isEmpty());
    EXPECT_FALSE(hasSearch(table.rows[1]));
}

TEST(LocalizeSearcher, EditorConfigurationSearchesKeysAndValuesNotComments)
{
    Fixture f({
        makeRow(QStringLiteral("hello_title"), QStringLiteral("Title")),
        makeRow(QStringLiteral("greeting"), QStringLiteral("Say hello"), QStringLiteral("Bonjour")),
        makeRow(QStringLiteral("other"), QStringLiteral("Other"), {}, QStringLiteral("hello in comment")),
        makeRow(QStringLiteral("hello hello hello"), {}, QStringLiteral("hello")),
    });
    const SearchResult result = f.run(QStringLiteral("Hello"));
    EXPECT_EQ(result, (SearchResult{3, 0}));
    EXPECT_EQ(keyRanges(f.table.rows[0]), (QList<TextRange>{{0, 5}}));
    EXPECT_EQ(valueRanges(f.table.rows[1], 0), (QList<TextRange>{{4, 5}}));
    EXPECT_TRUE(valueRanges(f.table.rows[1], 1).isEmpty());
    EXPECT_FALSE(hasSearch(f.table.rows[2]));
    EXPECT_TRUE(rangesOf(f.table.rows[2]->extras, ExtrasKey::commentRange).isEmpty());
    // Three matches in the key and one in a value still count the row once.
    EXPECT_EQ(keyRanges(f.table.rows[3]).size(), 3);
    EXPECT_EQ(valueRanges(f.table.rows[3], 1).size(), 1);
    EXPECT_EQ(f.table.reports, (QList<SearchResult>{{3, 0}}));
    EXPECT_TRUE(f.searcher.isSearchActive());
    EXPECT_EQ(f.searcher.searchQuery(), QStringLiteral("Hello"));
}

TEST(LocalizeSearcher, CommentsAreSearchedWhenConfigured)
{
    SearchConfiguration c;
    c.searchFields = {SearchField::comment};
    Fixture f({makeRow(QStringLiteral("k"), QStringLiteral("note")), makeRow(QStringLiteral("j"), {}, {},
                                                                              QStringLiteral("a note"))},
              c);
    EXPECT_EQ(f.run(QStringLiteral("note")), (SearchResult{1, 1}));
    EXPECT_EQ(rangesOf(f.table.rows[1]->extras, ExtrasKey::commentRange), (QList<TextRange>{{2, 4}}));
    EXPECT_TRUE(valueRanges(f.table.rows[0], 0).isEmpty());

    c.searchFields = {};
    Fixture none({makeRow(QStringLiteral("note"))}, c);
    EXPECT_EQ(none.run(QStringLiteral("note")), (SearchResult{0, SearchResult::notFound}));
}

TEST(LocalizeSearcher, ResultRowIsTheFirstVisibleMatch)
{
    QList<FileValueSetPtr> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(makeRow(QStringLiteral("row%1").arg(i), (i == 1 || i == 4) ? QStringLiteral("match") : QString()));
    Fixture f(rows);
    // Rows 3 to 5 are on screen: row 4 is current although row 1 matches earlier.
    f.searcher.search(QStringLiteral("match"), rows.mid(3));
    f.searcher.runSearch(QStringLiteral("match"));
    EXPECT_EQ(f.searcher.searchResult(), (SearchResult{2, 4}));
    // No visible match: the first match of the group.
    f.searcher.search(QStringLiteral("match"), rows.mid(5));
    f.searcher.runSearch(QStringLiteral("match"));
    EXPECT_EQ(f.searcher.searchResult(), (SearchResult{2, 1}));
}

TEST(LocalizeSearcher, NewSearchReplacesOldHighlights)
{
    Fixture f({makeRow(QStringLiteral("alpha"), QStringLiteral("beta"))});
    f.run(QStringLiteral("a"));
    EXPECT_EQ(keyRanges(f.table.rows[0]).size(), 2);
    f.run(QStringLiteral("beta"));
    EXPECT_TRUE(keyRanges(f.table.rows[0]).isEmpty());
    EXPECT_EQ(valueRanges(f.table.rows[0], 0), (QList<TextRange>{{0, 4}}));
}

// The same search run again after edits: what still matches keeps its ranges, what changed is
// written anew, and a cell whose map another cell shares loses its ranges alone.
TEST(LocalizeSearcher, SearchRunAgainRewritesOnlyWhatChanged)
{
    Fixture f({makeRow(QStringLiteral("alpha"), QStringLiteral("beta")),
               makeRow(QStringLiteral("gamma"), QStringLiteral("alphabet"))});
    f.run(QStringLiteral("alpha"));
    ASSERT_EQ(valueRanges(f.table.rows[1], 0), (QList<TextRange>{{0, 5}}));
    f.table.rows[1]->values[1]->extras = f.table.rows[1]->values[0]->extras;
    f.table.rows[0]->values[0]->value = QStringLiteral("alpha");
    f.table.rows[1]->values[0]->value = QStringLiteral("an alpha, alpha");

    f.run(QStringLiteral("alpha"));
    EXPECT_EQ(keyRanges(f.table.rows[0]), (QList<TextRange>{{0, 5}}));
    EXPECT_EQ(valueRanges(f.table.rows[0], 0), (QList<TextRange>{{0, 5}}));
    EXPECT_EQ(valueRanges(f.table.rows[1], 0), (QList<TextRange>{{3, 5}, {10, 5}}));
    EXPECT_TRUE(valueRanges(f.table.rows[1], 1).isEmpty());

    f.table.rows[1]->values[0]->value = QStringLiteral("none");
    f.run(QStringLiteral("alpha"));
    EXPECT_EQ(keyRanges(f.table.rows[0]), (QList<TextRange>{{0, 5}}));
    EXPECT_TRUE(valueRanges(f.table.rows[1], 0).isEmpty());
    EXPECT_FALSE(hasSearch(f.table.rows[1]));
}

// Rows a search does not match carry nothing of it: their extras stay as they were, and a row
// that matched an earlier search loses its mark.
TEST(LocalizeSearcher, RowsThatDoNotMatchKeepTheirExtras)
{
    Fixture f({makeRow(QStringLiteral("alpha"), QStringLiteral("one")), makeRow(QStringLiteral("beta"), QStringLiteral("two"))});
    Extras own;
    own.insert(ExtrasKey::commentAsRead, QStringLiteral("note"));
    f.table.rows[1]->extras = own;
    const Extras before = f.table.rows[0]->extras;

    f.run(QStringLiteral("alpha"));
    EXPECT_TRUE(hasSearch(f.table.rows[0]));
    EXPECT_EQ(f.table.rows[1]->extras, own);
    EXPECT_TRUE(f.table.rows[1]->values[0]->extras.isEmpty());

    f.run(QStringLiteral("two"));
    EXPECT_FALSE(hasSearch(f.table.rows[0]));
    EXPECT_EQ(f.table.rows[0]->extras, before);
    EXPECT_TRUE(hasSearch(f.table.rows[1]));
    EXPECT_EQ(f.searcher.searchResult().row, 1);
}

TEST(LocalizeSearcher, InvalidRegularExpressionKeepsTheOldResult)
{
    Fixture f({makeRow(QStringLiteral("abc")), makeRow(QStringLiteral("x"))}, mode(SearchMode::regularExpression));
    EXPECT_EQ(f.run(QStringLiteral("b")), (SearchResult{1, 0}));
    f.table.reports.clear();
    for (const QString &bad : {QStringLiteral("("), QStringLiteral("[a-"), QStringLiteral("a{2,1}")}) {
        SCOPED_TRACE(bad.toStdString());
        f.run(bad);
        EXPECT_EQ(f.searcher.searchPattern().error(), SearchError::invalidRegx);
        EXPECT_EQ(f.searcher.searchResult(), (SearchResult{1, 0}));
        EXPECT_TRUE(f.table.reports.isEmpty());
        // Highlights are cleared; the old marks still drive previous and next.
        EXPECT_TRUE(keyRanges(f.table.rows[0]).isEmpty());
        EXPECT_TRUE(hasSearch(f.table.rows[0]));
    }
}

TEST(LocalizeSearcher, RunawayRegularExpressionEndsWithNoMatch)
{
    // Nested quantifiers against a long run that finally fails backtrack exponentially.
    const QString longRun = QString(5000, u'a') + u'!';
    Fixture f({makeRow(QStringLiteral("aaa")), makeRow(QStringLiteral("key"), longRun), makeRow(QStringLiteral("aa"))},
              mode(SearchMode::regularExpression));
    const SearchResult result = f.run(QStringLiteral("^(a+)+$"));
    EXPECT_EQ(result, (SearchResult{0, SearchResult::notFound}));
    EXPECT_EQ(f.table.reports, (QList<SearchResult>{{0, SearchResult::notFound}}));
    // Nothing half-marked is left behind: the first row had matched before the engine gave up.
    for (const FileValueSetPtr &row : f.table.rows) {
        EXPECT_FALSE(hasSearch(row));
        EXPECT_TRUE(keyRanges(row).isEmpty());
    }
    f.searcher.selectNextResult();
    EXPECT_EQ(f.table.reports.size(), 1);
}

TEST(LocalizeSearcher, EmptyQueryClearsAtOnceAndBurstRunsOnce)
{
    Fixture f({makeRow(QStringLiteral("apple")), makeRow(QStringLiteral("apricot")), makeRow(QStringLiteral("banana"))});
    for (const QString &typed : {QStringLiteral("a"), QStringLiteral("ap"), QStringLiteral("apr")})
        f.searcher.search(typed, f.table.rows);
    EXPECT_TRUE(f.table.reports.isEmpty());
    ASSERT_TRUE(test::runUntil([&] { return !f.table.reports.isEmpty(); }));
    test::runFor(LocalizeSearcher::debounceMs + 100);
    EXPECT_EQ(f.table.reports, (QList<SearchResult>{{1, 1}}));
    EXPECT_EQ(f.searcher.searchQuery(), QStringLiteral("apr"));

    // Clearing the field cancels a pending search and empties the highlights without waiting.
    f.searcher.search(QStringLiteral("banana"), f.table.rows);
    f.searcher.search(QString(), f.table.rows);
    EXPECT_EQ(f.table.reports.last(), (SearchResult{0, SearchResult::notFound}));
    EXPECT_EQ(f.searcher.searchResult(), (SearchResult{0, SearchResult::notFound}));
    EXPECT_FALSE(f.searcher.isSearchActive());
    EXPECT_TRUE(keyRanges(f.table.rows[1]).isEmpty());
    // The old marker stays, but with no current row previous and next do nothing.
    EXPECT_TRUE(hasSearch(f.table.rows[1]));
    const auto reports = f.table.reports.size();
    f.searcher.selectNextResult();
    f.searcher.selectPreviousResult();
    test::runFor(LocalizeSearcher::debounceMs + 100);
    EXPECT_EQ(f.table.reports.size(), reports);
}

TEST(LocalizeSearcher, SearcherGoneBeforeTheDebounceFiresIsHarmless)
{
    Table table;
    table.rows = {makeRow(QStringLiteral("a"))};
    {
        LocalizeSearcher searcher;
        searcher.setDelegate(&table);
        searcher.search(QStringLiteral("a"), table.rows);
    }
    test::runFor(LocalizeSearcher::debounceMs + 100);
    EXPECT_TRUE(table.reports.isEmpty());
}

// A searcher that goes while its worker still matches waits for the worker, and nothing reaches
// the queue it was given afterwards: that queue may go with it (a worker that outlived both once
// corrupted the heap at exit).
TEST(LocalizeSearcher, SearcherGoneWhileItsWorkerRunsPostsNothingMore)
{
    // Hands every job to the main queue and counts them, from any thread.
    class CountingQueue final : public Queue {
    public:
        void post(std::function<void()> fn) override
        {
            ++posts;
            mainQueue().post(std::move(fn));
        }
        bool isCurrent() const override { return isMainThread(); }
        QString label() const override { return QStringLiteral("counting"); }
        std::atomic_int posts{0};
    };
    CountingQueue queue;
    Table table;
    const QString longText = QString(2000, u'a');
    for (int i = 0; i < 2000; ++i)
        table.rows.append(makeRow(longText + QString::number(i)));
    int postsAtEnd = 0;
    {
        LocalizeSearcher searcher(mode(SearchMode::regularExpression), queue);
        searcher.setDelegate(&table);
        searcher.search(QStringLiteral("(a|aa)+b"), table.rows);
        ASSERT_TRUE(test::runUntil([&] { return searcher.isSearching(); }));
        postsAtEnd = queue.posts;
    }
    test::runFor(300);
    EXPECT_EQ(queue.posts, postsAtEnd);
    EXPECT_TRUE(table.reports.isEmpty());
}

TEST(LocalizeSearcher, EmptyGroupDoesNotSearch)
{
    Fixture f({});
    f.run(QStringLiteral("a"));
    EXPECT_FALSE(f.searcher.isSearchActive());
    EXPECT_TRUE(f.table.reports.isEmpty());
}

TEST(LocalizeSearcher, PreviousAndNextWrapAround)
{
    QList<FileValueSetPtr> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back(makeRow(i == 0 || i == 5 ? QStringLiteral("hit%1").arg(i) : QStringLiteral("row%1").arg(i)));
    Fixture f(rows);
    f.searcher.search(QStringLiteral("hit"), rows.mid(5, 1));
    f.searcher.runSearch(QStringLiteral("hit"));
    ASSERT_EQ(f.searcher.searchResult(), (SearchResult{2, 5}));

    struct Step {
        bool next;
        qsizetype expected;
    };
    const QList<Step> steps = {{false, 0}, {false, 5}, {true, 0}, {true, 5}, {true, 0}};
    for (const Step &step : steps) {
        step.next ? f.searcher.selectNextResult() : f.searcher.selectPreviousResult();
        EXPECT_EQ(f.searcher.searchResult(), (SearchResult{2, step.expected}));
        EXPECT_EQ(f.table.reports.last(), f.searcher.searchResult());
    }

    // A single match wraps onto itself, from the last row as well as the first.
    Fixture single({makeRow(QStringLiteral("x")), makeRow(QStringLiteral("hit"))});
    single.run(QStringLiteral("hit"));
    single.searcher.selectNextResult();
    EXPECT_EQ(single.searcher.searchResult().row, 1);
    single.searcher.selectPreviousResult();
    EXPECT_EQ(single.searcher.searchResult().row, 1);
}
