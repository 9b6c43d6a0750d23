#pragma once

#include "core/localizable.h"
#include "platform/regex/regex.h"
#include "platform/runtime/debouncer.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace varnolt {

class Queue;

/// Which rows a search considers (kept with the configuration; the search itself does not filter).
enum class SearchType { all = 0, untranslated = 1, translated = 2 };
/// Where a search looks (kept with the configuration; the search itself does not use it).
enum class SearchScope { all = 0, current = 1 };
/// A part of a row that is searched.
enum class SearchField { key = 0, comment = 1, values = 2 };
/// How the query is matched against a text.
enum class SearchMode { contains = 0, startsWith = 1, endsWith = 2, regularExpression = 3 };

/// The one failure a search reports: a regular expression that does not compile.
enum class SearchError { empty, invalidRegx, none };

/// Defaults are the editor's own search: keys and values, plain text, any case, not whole words.
struct SearchConfiguration {
    SearchType searchType = SearchType::all;
    SearchScope searchScope = SearchScope::all;
    QList<SearchField> searchFields{SearchField::key, SearchField::values};
    SearchMode searchMode = SearchMode::contains;
    bool matchCase = false;
    bool matchWords = false;
    bool operator==(const SearchConfiguration &) const = default;
};

/// The number of matching rows and the index of the current one among the group's rows.
struct SearchResult {
    static constexpr qsizetype notFound = -1;
    qsizetype count = 0;
    qsizetype row = notFound;
    bool operator==(const SearchResult &) const = default;
};

/// What the searcher needs of the table that shows the rows.
class LocalizeSearchable {
public:
    virtual ~LocalizeSearchable() = default;
    /// The rows of the selected file group, in table order; empty without a selection.
    virtual QList<FileValueSetPtr> searchableValueSets() const = 0;
    /// A new result; `reloadVisibleRows` asks the table to repaint the highlights of its visible rows.
    virtual void searchResultDidChange(const SearchResult &result, bool reloadVisibleRows) = 0;
};

/// Finds a query in the rows of the selected group, writes highlight ranges into the rows' extras,
/// counts the matching rows and steps between them. Main thread only; the rows are changed in place.
/// A search started by typing (`search`) matches on a worker thread over a snapshot of the rows'
/// texts and hands its ranges back to the main thread; the next keystroke cancels it.
///
/// Bounds of one search, so that no pattern can hold the window or the machine: each match of a
/// text stops after `regexTimeLimit` engine steps and `regexStackLimit` bytes of backtracking
/// memory, and the whole search after `searchTimeLimitMs`. A search over a bound finds nothing
/// and reports the search-failed path (no marks, an empty result, a console line).
class LocalizeSearcher {
public:
    /// Delay between the last change of the query and the search it starts.
    static constexpr int debounceMs = 300;
    /// Engine steps (roughly milliseconds) one match of a user pattern may take before the search
    /// gives up, so a pattern with catastrophic backtracking cannot hang the window.
    static constexpr int regexTimeLimit = 1000;
    /// Backtracking memory one match may use (ICU's own default). A possessive quantifier on
    /// something that matches empty ("()++") would otherwise take hundreds of MiB per match.
    static constexpr int regexStackLimit = 8 * 1024 * 1024;
    /// Wall-clock time one whole search may take.
    static constexpr int searchTimeLimitMs = 3000;

    explicit LocalizeSearcher(SearchConfiguration configuration = {});
    /// `queue` runs the debounced searches and receives the worker's results (the main queue in
    /// the program).
    LocalizeSearcher(SearchConfiguration configuration, Queue &queue);
    ~LocalizeSearcher();
    LocalizeSearcher(const LocalizeSearcher &) = delete;
    LocalizeSearcher &operator=(const LocalizeSearcher &) = delete;

    /// Not owned: the table sets itself when it binds to the editor state and clears it when it goes.
    LocalizeSearchable *delegate() const { return m_delegate; }
    void setDelegate(LocalizeSearchable *delegate) { m_delegate = delegate; }

    const SearchConfiguration &configuration() const { return m_configuration; }
    QString searchQuery() const { return m_searchQuery; }
    /// True while a search started by typing runs on the worker.
    bool isSearching() const { return m_job != nullptr; }
    const QList<FileValueSetPtr> &visiableValueSets() const { return m_visiableValueSets; }
    SearchResult searchResult() const { return m_searchResult; }
    /// The table resets the result itself when its find bar closes.
    void setSearchResult(const SearchResult &result) { m_searchResult = result; }
    bool isSearchActive() const { return m_isSearchActive; }
    void setSearchActive(bool active) { m_isSearchActive = active; }

    /// Called on every change of the search field with the rows on screen: a running search is
    /// cancelled at once; a non-empty query runs on the worker after the debounce (only the last
    /// of a burst), an empty one clears at once.
    void search(const QString &query, const QList<FileValueSetPtr> &visibleRows);
    /// Empties every highlight range of the group's rows ("hasSearch" stays).
    void clearHighlights();
    /// Runs a search now, on the calling thread, over the rows last given to `search`.
    void runSearch(const QString &query);
    /// Marks the matches in every row of the group and reports the result (on the calling thread).
    void markMatches(const QList<FileValueSetPtr> &visibleRows);
    /// Marks `row` again after its texts changed (an edit, an undo, a translation) while a search
    /// is shown: its highlights follow the new texts, or go, and the count follows. The current
    /// result stays where it is.
    void markRow(const FileValueSetPtr &row);
    /// Moves the current result to the next marked row, wrapping to the first.
    void selectNextResult();
    /// Moves the current result to the previous marked row, wrapping to the last.
    void selectPreviousResult();

    /// The pattern of the current query and mode; `invalidRegx` when a regular expression does not compile.
    std::expected<QString, SearchError> searchPattern() const;
    /// The ranges of `regex` in `text`: each match once, scanning on from the end of the previous
    /// one; an empty text has none. An engine failure (time limit) comes back as its description.
    static std::expected<QList<TextRange>, QString> ranges(Regex::Matcher &matcher, const QString &text);
    /// `pattern` compiled with the search's per-match bounds.
    static std::expected<Regex, SearchError> userRegex(const QString &pattern, unsigned options);

    /// The texts of one row a search looks at, and what it found in them.
    struct RowTexts {
        QString key;
        QString comment;
        QList<QString> values;
    };
    struct RowMatches {
        QList<TextRange> key;
        QList<TextRange> comment;
        QList<QList<TextRange>> values;
        bool matched = false;
    };
    /// The ranges of `regex` in every text of `rows` (fields not searched stay empty), by the
    /// engine alone: the ranges a search must write, whichever way it finds them. Stops with an
    /// error when a match goes over its bounds, the search's time limit passes or `shouldStop` says so.
    static std::expected<QList<RowMatches>, QString> findMatches(const Regex &regex, const QList<RowTexts> &rows,
                                                                 const QList<SearchField> &fields,
                                                                 std::function<bool()> shouldStop);

private:
    struct Job;
    struct LiteralQuery;
    class TextMatcher;
    /// Ranges found in one cell: `cell` is `keyCell`, `commentCell` or the index of a value.
    struct Hit {
        qsizetype row = 0;
        qsizetype cell = 0;
        QList<TextRange> ranges;
    };
    static constexpr qsizetype keyCell = -2;
    static constexpr qsizetype commentCell = -1;
    /// What a search found: the cells with ranges only, by row, then key, comment and values.
    using Hits = std::vector<Hit>;
    struct Snapshot;
    class Marker;
    /// Matches row after row, handing each row's hits to `rowDone(row, hits)`; the reason when
    /// the search stopped before the end.
    template <typename Rows, typename RowDone>
    static std::optional<QString> findHits(TextMatcher &matcher, const Rows &rows, const QList<SearchField> &fields,
                                           RowDone &&rowDone);

    /// The literal the query is, when matching it as plain text gives the engine's ranges.
    std::optional<LiteralQuery> literalQuery() const;

    QList<FileValueSetPtr> groupValueSets() const;
    std::expected<Regex, SearchError> makeRegex() const;
    void report(const SearchResult &result);
    void abandonSearch(const QList<FileValueSetPtr> &rows, const QString &reason);
    /// The debounced search: compiles here, matches on the worker, applies on the main queue.
    void startSearch(const QString &query);
    void cancelRunningSearch();
    /// Matches `rows` (the group's) and writes each row's ranges as it goes, then reports; a
    /// search that stops on the way takes the failed path. `replace` as in `Marker`.
    void markRows(const QList<FileValueSetPtr> &rows, const Regex &regex, const QList<FileValueSetPtr> &visibleRows,
                  bool replace);
    /// Writes what a search on the worker found into `rows` (the group's), replacing every
    /// highlight, and reports the count and the current row.
    void applyHits(const QList<FileValueSetPtr> &rows, const Hits &hits, const QList<FileValueSetPtr> &visibleRows);

    LocalizeSearchable *m_delegate = nullptr;
    QString m_searchQuery;
    SearchConfiguration m_configuration;
    QList<FileValueSetPtr> m_visiableValueSets;
    SearchResult m_searchResult;
    Debouncer m_searchQueryDebouncer;
    bool m_isSearchActive = false;
    Queue &m_resultQueue;
    std::shared_ptr<Job> m_job; ///< the search running on the worker, if any
};

} // namespace varnolt
