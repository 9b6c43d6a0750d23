#pragma once

#include "core/localizable.h"
#include "platform/regex/regex.h"
#include "platform/runtime/debouncer.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QString>

#include <expected>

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
class LocalizeSearcher {
public:
    /// Delay between the last change of the query and the search it starts.
    static constexpr int debounceMs = 300;
    /// Engine steps (roughly milliseconds) one match of a user pattern may take before the search
    /// gives up, so a pattern with catastrophic backtracking cannot hang the window.
    static constexpr int regexTimeLimit = 1000;

    explicit LocalizeSearcher(SearchConfiguration configuration = {});
    /// `queue` runs the debounced searches (the main queue in the program).
    LocalizeSearcher(SearchConfiguration configuration, Queue &queue);
    LocalizeSearcher(const LocalizeSearcher &) = delete;
    LocalizeSearcher &operator=(const LocalizeSearcher &) = delete;

    /// Not owned: the table sets itself when it binds to the editor state and clears it when it goes.
    LocalizeSearchable *delegate() const { return m_delegate; }
    void setDelegate(LocalizeSearchable *delegate) { m_delegate = delegate; }

    const SearchConfiguration &configuration() const { return m_configuration; }
    QString searchQuery() const { return m_searchQuery; }
    bool isSearching() const { return false; }
    const QList<FileValueSetPtr> &visiableValueSets() const { return m_visiableValueSets; }
    SearchResult searchResult() const { return m_searchResult; }
    /// The table resets the result itself when its find bar closes.
    void setSearchResult(const SearchResult &result) { m_searchResult = result; }
    bool isSearchActive() const { return m_isSearchActive; }
    void setSearchActive(bool active) { m_isSearchActive = active; }

    /// Called on every change of the search field with the rows on screen: a non-empty query runs
    /// after the debounce (only the last of a burst), an empty one at once.
    void search(const QString &query, const QList<FileValueSetPtr> &visibleRows);
    /// Empties every highlight range of the group's rows ("hasSearch" stays).
    void clearHighlights();
    /// Runs a search now over the rows last given to `search`.
    void runSearch(const QString &query);
    /// Marks the matches in every row of the group and reports the result.
    void markMatches(const QList<FileValueSetPtr> &visibleRows);
    /// Moves the current result to the next marked row, wrapping to the first.
    void selectNextResult();
    /// Moves the current result to the previous marked row, wrapping to the last.
    void selectPreviousResult();

    /// The pattern of the current query and mode; `invalidRegx` when a regular expression does not compile.
    std::expected<QString, SearchError> searchPattern() const;
    /// The ranges of `regex` in `text`: each match once, scanning on from the end of the previous
    /// one; an empty text has none. An engine failure (time limit) comes back as its description.
    static std::expected<QList<TextRange>, QString> ranges(Regex::Matcher &matcher, const QString &text);

private:
    QList<FileValueSetPtr> groupValueSets() const;
    std::expected<Regex, SearchError> makeRegex() const;
    void report(const SearchResult &result);
    void abandonSearch(const QList<FileValueSetPtr> &rows, const QString &reason);

    LocalizeSearchable *m_delegate = nullptr;
    QString m_searchQuery;
    SearchConfiguration m_configuration;
    QList<FileValueSetPtr> m_visiableValueSets;
    SearchResult m_searchResult;
    Debouncer m_searchQueryDebouncer;
    bool m_isSearchActive = false;
};

} // namespace varnolt
