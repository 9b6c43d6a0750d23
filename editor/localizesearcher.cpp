#include "editor/localizesearcher.h"

#include "core/extraskeys.h"
#include "platform/runtime/queue.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace varnolt {

namespace {

void setRanges(Extras &extras, const QString &key, const QList<TextRange> &ranges)
{
    extras.insert(key, QVariant::fromValue(ranges));
}

void appendRanges(Extras &extras, const QString &key, const QList<TextRange> &ranges)
{
    // Only matches are written: a cell without one keeps no (empty) ranges.
    if (ranges.isEmpty())
        return;
    QList<TextRange> all = extras.value(key).value<QList<TextRange>>();
    all.append(ranges);
    setRanges(extras, key, all);
}

/// Sets `key` to `ranges`; an empty list is stored only over a non-empty one, so a search that
/// finds nothing in a cell costs no write there.
void storeRanges(Extras &extras, const QString &key, const QList<TextRange> &ranges)
{
    if (!ranges.isEmpty()) {
        setRanges(extras, key, ranges);
        return;
    }
    const auto it = extras.find(key);
    if (it != extras.end() && !it->value<QList<TextRange>>().isEmpty())
        extras.erase(it);
}

bool hasSearch(const FileValueSet &row)
{
    return row.extras.value(ExtrasKey::hasSearch).toBool();
}

// What a search looks at. QString copies share their text: a pointer per text, safe to read
// on another thread while the rows change.
QList<LocalizeSearcher::RowTexts> textsOf(const QList<FileValueSetPtr> &rows)
{
    QList<LocalizeSearcher::RowTexts> texts;
    texts.reserve(rows.size());
    for (const FileValueSetPtr &row : rows) {
        LocalizeSearcher::RowTexts &t = texts.emplace_back(LocalizeSearcher::RowTexts{row->key, row->comment, {}});
        for (const FileLineValuePtr &value : row->values)
            t.values.append(value->value);
    }
    return texts;
}

/// Code points outside ASCII whose full case folding holds an ASCII letter (ß, İ, ŉ, ſ, ǰ,
/// ẖ ẗ ẘ ẙ ẚ, ẞ, the Kelvin sign, the Latin ligatures): the engine may match an ASCII query
/// across them.
bool foldsToAscii(char16_t c)
{
    return c == 0x00DF || c == 0x0130 || c == 0x0149 || c == 0x017F || c == 0x01F0 || (c >= 0x1E96 && c <= 0x1E9A)
        || c == 0x1E9E || c == 0x212A || (c >= 0xFB00 && c <= 0xFB06);
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

/// The characters "$" also matches before when they end the text.
bool isLineTerminator(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

// A query without regular-expression syntax or word bounds, matched as plain text where that
// gives exactly the ranges of the engine: always when case matters (both compare code units);
// ignoring case, an ASCII query over a text holding no character whose full folding reaches
// ASCII (anything else folds to non-ASCII and cannot take part in a match). Any other text
// goes to the engine.
struct LocalizeSearcher::LiteralQuery {
    QString query;
    SearchMode mode = SearchMode::contains;
    bool matchCase = false;

    std::optional<QList<TextRange>> ranges(QStringView text) const
    {
        if (!matchCase && std::any_of(text.begin(), text.end(), [](QChar c) { return foldsToAscii(c.unicode()); }))
            return std::nullopt;
        const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const qsizetype length = query.size();
        QList<TextRange> found;
        switch (mode) {
        case SearchMode::contains:
            for (qsizetype at = text.indexOf(query, 0, cs); at >= 0; at = text.indexOf(query, at + length, cs))
                found.append(TextRange{at, length});
            return found;
        case SearchMode::startsWith:
            if (text.startsWith(query, cs))
                found.append(TextRange{0, length});
            return found;
        case SearchMode::endsWith:
            if (!text.isEmpty() && isLineTerminator(text.back().unicode()))
                return std::nullopt;
            if (text.endsWith(query, cs))
                found.append(TextRange{text.size() - length, length});
            return found;
        case SearchMode::regularExpression:
            break;
        }
        return std::nullopt;
    }
};

std::optional<LocalizeSearcher::LiteralQuery> LocalizeSearcher::literalQuery() const
{
    if (m_configuration.searchMode == SearchMode::regularExpression || m_configuration.matchWords
        || m_searchQuery.isEmpty())
        return std::nullopt;
    if (!m_configuration.matchCase && !isAscii(m_searchQuery))
        return std::nullopt;
    return LiteralQuery{m_searchQuery, m_configuration.searchMode, m_configuration.matchCase};
}

// A search running on the worker. `owner`, `rows` and `visibleRows` are set and cleared on the
// main thread only. The worker reads `cancelled`, and posts its result to `resultQueue` under
// `mutex`: a cancelled job's queue is cleared under the same lock, so a worker that finishes late
// never posts to a queue that its searcher's owner may already have destroyed.
struct LocalizeSearcher::Job {
    std::atomic_bool cancelled{false};
    LocalizeSearcher *owner = nullptr;
    QList<FileValueSetPtr> rows;
    QList<FileValueSetPtr> visibleRows;

    std::mutex mutex;
    std::condition_variable workerDone;
    Queue *resultQueue = nullptr;
    bool workerRunning = true;
};

LocalizeSearcher::LocalizeSearcher(SearchConfiguration configuration)
    : LocalizeSearcher(std::move(configuration), mainQueue())
{
}

LocalizeSearcher::LocalizeSearcher(SearchConfiguration configuration, Queue &queue)
    : m_configuration(std::move(configuration)), m_searchQueryDebouncer(debounceMs, queue), m_resultQueue(queue)
{
}

LocalizeSearcher::~LocalizeSearcher()
{
    // The worker is told to stop and waited for (it looks at the flag between and inside
    // matches): a search still running when the program quits would otherwise read ICU and Qt
    // data while they are torn down.
    const std::shared_ptr<Job> job = m_job;
    cancelRunningSearch();
    if (job) {
        std::unique_lock lock(job->mutex);
        job->workerDone.wait(lock, [&] { return !job->workerRunning; });
    }
}

void LocalizeSearcher::cancelRunningSearch()
{
    if (!m_job)
        return;
    m_job->cancelled = true;
    m_job->owner = nullptr;
    {
        std::lock_guard lock(m_job->mutex);
        m_job->resultQueue = nullptr;
    }
    // The rows are released here, on the main thread, not wherever the job ends.
    m_job->rows.clear();
    m_job->visibleRows.clear();
    m_job.reset();
}

QList<FileValueSetPtr> LocalizeSearcher::groupValueSets() const
{
    return m_delegate ? m_delegate->searchableValueSets() : QList<FileValueSetPtr>{};
}

void LocalizeSearcher::search(const QString &query, const QList<FileValueSetPtr> &visibleRows)
{
    m_visiableValueSets = visibleRows;
    cancelRunningSearch();
    if (query.isEmpty()) {
        m_searchQueryDebouncer.cancel();
        runSearch(query);
        return;
    }
    // The debouncer drops its pending work when the searcher goes, so `this` cannot dangle.
    m_searchQueryDebouncer.call([this, query] { startSearch(query); });
}

void LocalizeSearcher::startSearch(const QString &query)
{
    cancelRunningSearch();
    const QList<FileValueSetPtr> rows = groupValueSets();
    if (rows.isEmpty()) {
        m_isSearchActive = false;
        return;
    }
    m_searchQuery = query;
    auto regex = makeRegex();
    if (!regex) {
        clearHighlights();
        qWarning().noquote() << "搜索失败:" << "invalidRegx";
        m_isSearchActive = true;
        return;
    }
    QList<RowTexts> texts = textsOf(rows);
    auto job = std::make_shared<Job>();
    job->owner = this;
    job->rows = rows;
    job->visibleRows = m_visiableValueSets;
    job->resultQueue = &m_resultQueue;
    m_job = job;
    globalQueue(QoS::userInitiated)
        .post([job, regex = std::move(*regex), literal = literalQuery(), texts = std::move(texts),
               fields = m_configuration.searchFields]() mutable {
            // The worker's own data dies before it reports itself done, so nothing of the search
            // is touched on this thread once the searcher stops waiting.
            const auto finished = qScopeGuard([&job] {
                std::lock_guard lock(job->mutex);
                job->workerRunning = false;
                job->workerDone.notify_all();
            });
            const Regex pattern = std::move(regex);
            const QList<RowTexts> searched = std::move(texts);
            const QList<SearchField> searchedFields = std::move(fields);
            const std::optional<LiteralQuery> plain = std::move(literal);
            auto found = findMatches(pattern, plain ? &*plain : nullptr, searched, searchedFields,
                                     [&job] { return job->cancelled.load(); });
            std::lock_guard lock(job->mutex);
            if (!job->resultQueue)
                return;
            job->resultQueue->post([job, found = std::move(found), texts = searched] {
                LocalizeSearcher *self = job->owner;
                if (!self || job->cancelled)
                    return;
                const QList<FileValueSetPtr> rows = job->rows;
                const QList<FileValueSetPtr> visible = job->visibleRows;
                self->cancelRunningSearch(); // done: releases the job
                // Rows of another group, or rows replaced by a reload, are no longer on screen.
                if (self->groupValueSets() != rows)
                    return;
                if (!found) {
                    self->abandonSearch(rows, found.error());
                } else {
                    // A text edited while the search ran keeps no ranges of its old text.
                    QList<RowMatches> matches = *found;
                    for (qsizetype i = 0; i < rows.size(); ++i) {
                        const FileValueSet &row = *rows[i];
                        if (row.key != texts[i].key)
                            matches[i].key.clear();
                        if (row.comment != texts[i].comment)
                            matches[i].comment.clear();
                        bool matched = !matches[i].key.isEmpty() || !matches[i].comment.isEmpty();
                        for (qsizetype v = 0; v < matches[i].values.size(); ++v) {
                            if (v >= row.values.size() || row.values[v]->value != texts[i].values[v])
                                matches[i].values[v].clear();
                            matched = matched || !matches[i].values[v].isEmpty();
                        }
                        matches[i].matched = matched;
                    }
                    self->clearHighlights();
                    self->applyMatches(rows, matches, visible);
                }
                self->m_isSearchActive = true;
            });
        });
}

void LocalizeSearcher::clearHighlights()
{
    for (const FileValueSetPtr &row : groupValueSets()) {
        storeRanges(row->extras, ExtrasKey::keyRange, {});
        storeRanges(row->extras, ExtrasKey::commentRange, {});
        for (const FileLineValuePtr &value : row->values)
            storeRanges(value->extras, ExtrasKey::valueRange, {});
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
    return userRegex(*pattern, caseInsensitive ? Regex::caseInsensitive : Regex::none);
}

std::expected<Regex, SearchError> LocalizeSearcher::userRegex(const QString &pattern, unsigned options)
{
    auto regex = Regex::compile(pattern, options);
    if (!regex)
        return std::unexpected(SearchError::invalidRegx);
    regex->setTimeLimit(regexTimeLimit);
    regex->setStackLimit(regexStackLimit);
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

std::expected<QList<LocalizeSearcher::RowMatches>, QString>
LocalizeSearcher::findMatches(const Regex &regex, const QList<RowTexts> &rows, const QList<SearchField> &fields,
                              std::function<bool()> shouldStop)
{
    return findMatches(regex, nullptr, rows, fields, std::move(shouldStop));
}

std::expected<QList<LocalizeSearcher::RowMatches>, QString>
LocalizeSearcher::findMatches(const Regex &regex, const LiteralQuery *literal, const QList<RowTexts> &rows,
                              const QList<SearchField> &fields, std::function<bool()> shouldStop)
{
    const bool searchKey = fields.contains(SearchField::key);
    const bool searchComment = fields.contains(SearchField::comment);
    const bool searchValues = fields.contains(SearchField::values);
    QElapsedTimer clock;
    clock.start();
    const auto stopReason = [&]() -> std::optional<QString> {
        if (shouldStop && shouldStop())
            return QStringLiteral("cancelled");
        if (clock.hasExpired(searchTimeLimitMs))
            return QStringLiteral("the search took longer than %1 ms").arg(searchTimeLimitMs);
        return std::nullopt;
    };
    Regex::Matcher matcher(regex);
    // Also asked inside one long match, so a single slow text cannot outlast the bounds.
    matcher.setShouldStop([&] { return stopReason().has_value(); });

    QList<RowMatches> out;
    out.reserve(rows.size());
    for (const RowTexts &row : rows) {
        if (const auto reason = stopReason())
            return std::unexpected(*reason);
        RowMatches &found = out.emplace_back();
        // The ranges of `text`; false when the engine gave up.
        QString failure;
        auto mark = [&](const QString &text, QList<TextRange> &into) {
            if (literal) {
                if (auto plain = literal->ranges(text)) {
                    into = std::move(*plain);
                    found.matched = found.matched || !into.isEmpty();
                    return true;
                }
            }
            auto ranges = LocalizeSearcher::ranges(matcher, text);
            if (!ranges) {
                failure = stopReason().value_or(ranges.error());
                return false;
            }
            into = std::move(*ranges);
            found.matched = found.matched || !into.isEmpty();
            return true;
        };
        if (searchKey && !mark(row.key, found.key))
            return std::unexpected(failure);
        if (searchComment && !mark(row.comment, found.comment))
            return std::unexpected(failure);
        found.values.resize(row.values.size());
        if (searchValues) {
            for (qsizetype v = 0; v < row.values.size(); ++v) {
                if (!mark(row.values[v], found.values[v]))
                    return std::unexpected(failure);
            }
        }
    }
    return out;
}

void LocalizeSearcher::markMatches(const QList<FileValueSetPtr> &visibleRows)
{
    auto regex = makeRegex();
    if (!regex) {
        qWarning().noquote() << "搜索失败:" << "invalidRegx";
        return;
    }
    const QList<FileValueSetPtr> rows = groupValueSets();
    const std::optional<LiteralQuery> literal = literalQuery();
    const auto found = findMatches(*regex, literal ? &*literal : nullptr, textsOf(rows), m_configuration.searchFields, {});
    if (!found) {
        abandonSearch(rows, found.error());
        return;
    }
    applyMatches(rows, *found, visibleRows);
}

void LocalizeSearcher::applyMatches(const QList<FileValueSetPtr> &rows, const QList<RowMatches> &matches,
                                    const QList<FileValueSetPtr> &visibleRows)
{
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
    for (qsizetype i = 0; i < rows.size() && i < matches.size(); ++i) {
        FileValueSet &row = *rows[i];
        const RowMatches &found = matches[i];
        if (searchKey)
            appendRanges(row.extras, ExtrasKey::keyRange, found.key);
        if (searchComment)
            appendRanges(row.extras, ExtrasKey::commentRange, found.comment);
        if (searchValues) {
            for (qsizetype v = 0; v < row.values.size() && v < found.values.size(); ++v)
                appendRanges(row.values[v]->extras, ExtrasKey::valueRange, found.values[v]);
        }
        if (found.matched) {
            if (first == SearchResult::notFound)
                first = i;
            ++count;
            if (visibleFirst == SearchResult::notFound && visibleUuids.contains(row.uuid))
                visibleFirst = i;
        }
        row.extras.insert(ExtrasKey::hasSearch, found.matched);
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
