#include "editor/localizesearcher.h"

#include "core/extraskeys.h"
#include "platform/runtime/queue.h"

#include <QDebug>

namespace varnolt {

namespace {

void setRanges(Extras &extras, const QString &key, const QList<TextRange> &ranges)
{
    extras.insert(key, QVariant::fromValue(ranges));
}

void appendRanges(Extras &extras, const QString &key, const QList<TextRange> &ranges)
{
    if (ranges.isEmpty() && extras.contains(key))
        return;
    QList<TextRange> all = extras.value(key).value<QList<TextRange>>();
    all.append(ranges);
    setRanges(extras, key, all);
}

bool hasSearch(const FileValueSet &row)
{
    return row.extras.value(ExtrasKey::hasSearch).toBool();
}

} // namespace

LocalizeSearcher::LocalizeSearcher(SearchConfiguration configuration)
    : LocalizeSearcher(std::move(configuration), mainQueue())
{
}

LocalizeSearcher::LocalizeSearcher(SearchConfiguration configuration, Queue &queue)
    : m_configuration(std::move(configuration)), m_searchQueryDebouncer(debounceMs, queue)
{
}

QList<FileValueSetPtr> LocalizeSearcher::groupValueSets() const
{
    return m_delegate ? m_delegate->searchableValueSets() : QList<FileValueSetPtr>{};
}

void LocalizeSearcher::search(const QString &query, const QList<FileValueSetPtr> &visibleRows)
{
    m_visiableValueSets = visibleRows;
    if (query.isEmpty()) {
        m_searchQueryDebouncer.cancel();
        runSearch(query);
        return;
    }
    // The debouncer drops its pending work when the searcher goes, so `this` cannot dangle.
    m_searchQueryDebouncer.call([this, query] { runSearch(query); });
}

void LocalizeSearcher::clearHighlights()
{
    for (const FileValueSetPtr &row : groupValueSets()) {
        setRanges(row->extras, ExtrasKey::keyRange, {});
        setRanges(row->extras, ExtrasKey::commentRange, {});
        for (const FileLineValuePtr &value : row->values)
            setRanges(value->extras, ExtrasKey::valueRange, {});
    }
}

void LocalizeSearcher::runSearch(const QString &query)
{
    if (query.isEmpty()) {
        clearHighlights();
        m_isSearchActive = false;
        m_searchResult = SearchResult{};
        report(m_searchResult);
        return;
    }
    if (groupValueSets().isEmpty()) {
        m_isSearchActive = false;
        return;
    }
    clearHighlights();
    m_searchQuery = query;
    markMatches(m_visiableValueSets);
    m_isSearchActive = true;
}

std::expected<QString, SearchError> LocalizeSearcher::searchPattern() const
{
    const QString &query = m_searchQuery;
    const bool words = m_configuration.matchWords;
    const QString escaped = Regex::escapedPattern(query);
    const QString boundary = QStringLiteral("\\b");
    switch (m_configuration.searchMode) {
    case SearchMode::contains:
        return words ? boundary + escaped + boundary : escaped;
    case SearchMode::startsWith:
        return QStringLiteral("^") + escaped + (words ? boundary : QString());
    case SearchMode::endsWith:
        return (words ? boundary : QString()) + escaped + QStringLiteral("$");
    case SearchMode::regularExpression:
        if (!Regex::compile(query))
            return std::unexpected(SearchError::invalidRegx);
        return query;
    }
    return std::unexpected(SearchError::invalidRegx);
}

std::expected<Regex, SearchError> LocalizeSearcher::makeRegex() const
{
    const auto pattern = searchPattern();
    if (!pattern)
        return std::unexpected(pattern.error());
    // A user's regular expression decides its own case handling ("(?i)").
    const bool caseInsensitive =
        !m_configuration.matchCase && m_configuration.searchMode != SearchMode::regularExpression;
    auto regex = Regex::compile(*pattern, caseInsensitive ? Regex::caseInsensitive : Regex::none);
    if (!regex)
        return std::unexpected(SearchError::invalidRegx);
    regex->setTimeLimit(regexTimeLimit);
    return std::move(*regex);
}

std::expected<QList<TextRange>, QString> LocalizeSearcher::ranges(Regex::Matcher &matcher, const QString &text)
{
    QList<TextRange> found;
    if (text.isEmpty())
        return found;
    // One scan over the whole text: "^" holds only at its real start and "\b" sees the
    // characters before each later match.
    const qsizetype length = text.size();
    auto done = matcher.enumerate(text, [&](const RegexMatch &match) {
        const TextRange range = match.range();
        found.push_back(range);
        qsizetype next = range.end();
        if (range.length == 0) {
            next = range.location + 1;
            if (next < length && text.at(range.location).isHighSurrogate() && text.at(next).isLowSurrogate())
                ++next;
        }
        return next < length;
    });
    if (!done)
        return std::unexpected(done.error());
    return found;
}

void LocalizeSearcher::markMatches(const QList<FileValueSetPtr> &visibleRows)
{
    auto regex = makeRegex();
    if (!regex) {
        qWarning().noquote() << "搜索失败:" << "invalidRegx";
        return;
    }

    Regex::Matcher matcher(*regex);
    const QList<FileValueSetPtr> rows = groupValueSets();
    const QList<SearchField> &fields = m_configuration.searchFields;
    const bool searchKey = fields.contains(SearchField::key);
    const bool searchComment = fields.contains(SearchField::comment);
    const bool searchValues = fields.contains(SearchField::values);

    QSet<QUuid> visibleUuids;
    visibleUuids.reserve(visibleRows.size());
    for (const FileValueSetPtr &row : visibleRows)
        visibleUuids.insert(row->uuid);

    qsizetype first = SearchResult::notFound;
    qsizetype visibleFirst = SearchResult::notFound;
    qsizetype count = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        FileValueSet &row = *rows[i];
        bool matched = false;
        // Appends the ranges of `text` under `key`; false when the engine gave up.
        auto mark = [&](const QString &text, Extras &extras, const QString &key) {
            auto found = ranges(matcher, text);
            if (!found) {
                abandonSearch(rows, found.error());
                return false;
            }
            appendRanges(extras, key, *found);
            matched = matched || !found->isEmpty();
            return true;
        };
        if (searchKey && !mark(row.key, row.extras, ExtrasKey::keyRange))
            return;
        if (searchComment && !mark(row.comment, row.extras, ExtrasKey::commentRange))
            return;
        if (searchValues) {
            for (const FileLineValuePtr &value : row.values) {
                if (!mark(value->value, value->extras, ExtrasKey::valueRange))
                    return;
            }
        }
        if (matched) {
            if (first == SearchResult::notFound)
                first = i;
            ++count;
            if (visibleFirst == SearchResult::notFound && visibleUuids.contains(row.uuid))
                visibleFirst = i;
        }
        row.extras.insert(ExtrasKey::hasSearch, matched);
    }

    m_searchResult = SearchResult{count, visibleFirst != SearchResult::notFound ? visibleFirst : first};
    report(m_searchResult);
}

void LocalizeSearcher::abandonSearch(const QList<FileValueSetPtr> &rows, const QString &reason)
{
    // A pattern that ran out of time finds nothing: no half-marked rows, no stale marks.
    qWarning().noquote() << "搜索失败:" << reason;
    clearHighlights();
    for (const FileValueSetPtr &row : rows)
        row->extras.insert(ExtrasKey::hasSearch, false);
    m_searchResult = SearchResult{};
    report(m_searchResult);
}

void LocalizeSearcher::selectNextResult()
{
    if (m_searchResult.row == SearchResult::notFound)
        return;
    const QList<FileValueSetPtr> rows = groupValueSets();
    const qsizetype n = rows.size();
    auto findFrom = [&](qsizetype start) {
        for (qsizetype i = start; i < n; ++i) {
            if (hasSearch(*rows[i]))
                return i;
        }
        return SearchResult::notFound;
    };
    const qsizetype current = m_searchResult.row;
    qsizetype found = findFrom(current >= n - 1 ? 0 : current + 1);
    if (found == SearchResult::notFound)
        found = findFrom(0);
    m_searchResult.row = found;
    report(m_searchResult);
}

void LocalizeSearcher::selectPreviousResult()
{
    if (m_searchResult.row == SearchResult::notFound)
        return;
    const QList<FileValueSetPtr> rows = groupValueSets();
    const qsizetype n = rows.size();
    auto findBackFrom = [&](qsizetype start) {
        for (qsizetype i = std::min(start, n - 1); i >= 0; --i) {
            if (hasSearch(*rows[i]))
                return i;
        }
        return SearchResult::notFound;
    };
    const qsizetype current = m_searchResult.row;
    qsizetype found = findBackFrom(current <= 0 ? n - 1 : current - 1);
    if (found == SearchResult::notFound)
        found = findBackFrom(n - 1);
    m_searchResult.row = found;
    report(m_searchResult);
}

void LocalizeSearcher::report(const SearchResult &result)
{
    if (m_delegate)
        m_delegate->searchResultDidChange(result, true);
}

} // namespace varnolt
