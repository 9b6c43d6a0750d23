#include "editor/localizesearcher.h"

#include "core/extraskeys.h"
#include "platform/runtime/queue.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace varnolt {

namespace {

// The ranges of one text are gathered on the stack and kept in a list of exactly their number:
// one allocation for a text that matches, none for one that does not.
using RangeBuffer = QVarLengthArray<TextRange, 16>;

QList<TextRange> keptRanges(const RangeBuffer &ranges)
{
    return ranges.isEmpty() ? QList<TextRange>() : QList<TextRange>(ranges.cbegin(), ranges.cend());
}

bool holdsRanges(const QVariant &stored)
{
    return stored.metaType() == QMetaType::fromType<QList<TextRange>>()
        && !static_cast<const QList<TextRange> *>(stored.constData())->isEmpty();
}

void appendRanges(Extras &extras, const QString &key, const QList<TextRange> &ranges)
{
    QList<TextRange> all = std::as_const(extras).value(key).value<QList<TextRange>>();
    if (all.isEmpty()) {
        extras.insert(key, QVariant::fromValue(ranges));
        return;
    }
    all.append(ranges);
    extras.insert(key, QVariant::fromValue(all));
}

/// Sets `key` to `ranges`, or empties it when there are none. Only changes are ever written: a
/// cell without a match and without old ranges, or with the ranges it had (most cells of a
/// search run again), is only looked at through the map's const side, which neither detaches
/// nor allocates.
void storeRanges(Extras &extras, const QString &key, const QList<TextRange> *ranges)
{
    if (extras.isEmpty()) {
        if (ranges)
            extras.insert(key, QVariant::fromValue(*ranges));
        return;
    }
    const auto it = std::as_const(extras).find(key);
    const bool held = it != extras.cend() && holdsRanges(*it);
    if (ranges) {
        if (!held || *static_cast<const QList<TextRange> *>(it->constData()) != *ranges)
            extras.insert(key, QVariant::fromValue(*ranges));
        return;
    }
    if (held)
        extras.remove(key);
}

/// A row that does not match holds no mark: "hasSearch" missing reads as false, so a row that
/// never matched keeps its extras as they were, and a search of a large group makes no map for
/// every row it passes over.
void setHasSearch(Extras &extras, bool matched)
{
    const auto it = std::as_const(extras).find(ExtrasKey::hasSearch);
    if (!matched) {
        if (it != extras.cend())
            extras.remove(ExtrasKey::hasSearch);
        return;
    }
    if (it != extras.cend() && it->metaType() == QMetaType::fromType<bool>() && it->toBool())
        return;
    extras.insert(ExtrasKey::hasSearch, true);
}

bool hasSearch(const FileValueSet &row)
{
    return row.extras.value(ExtrasKey::hasSearch).toBool();
}

/// Code points outside ASCII whose full case folding holds an ASCII letter (ß, İ, ŉ, ſ, ǰ,
/// ẖ ẗ ẘ ẙ ẚ, ẞ, the Kelvin sign, the Latin ligatures): the engine may match an ASCII query
/// across them.
bool foldsToAscii(char16_t c)
{
    if (c < 0x00DF) // most texts: ASCII and Latin-1 letters
        return false;
    if (c < 0x0200)
        return c == 0x00DF || c == 0x0130 || c == 0x0149 || c == 0x017F || c == 0x01F0;
    if (c < 0x1E96)
        return false;
    return c <= 0x1E9A || c == 0x1E9E || c == 0x212A || (c >= 0xFB00 && c <= 0xFB06);
}

bool anyFoldsToAscii(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return foldsToAscii(c.unicode()); });
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool hasUnpairedSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

/// The characters "$" also matches before when they end the text.
bool isLineTerminator(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
}

/// The engine's word characters (letters, marks, decimal digits, connector punctuation), as far
/// as ASCII goes.
bool isAsciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool equalsIgnoringAsciiCase(const char16_t *text, QStringView lowerQuery)
{
    for (qsizetype k = 0; k < lowerQuery.size(); ++k) {
        if (asciiLower(text[k]) != lowerQuery[k].unicode())
            return false;
    }
    return true;
}

constexpr qsizetype kFoldsToAscii = -2;

/// The first place at or after `from` where `lowerQuery` (ASCII, lower case) stands in `text`,
/// ignoring ASCII case; -1 when there is none, `kFoldsToAscii` at the first unit before it that
/// folds to ASCII. One pass over the text: matching and the check of what folds are fused, and
/// a unit outside ASCII never equals a unit of the query.
qsizetype indexIgnoringAsciiCase(QStringView text, QStringView lowerQuery, qsizetype from)
{
    const char16_t *t = text.utf16();
    const qsizetype n = text.size();
    const qsizetype m = lowerQuery.size();
    const char16_t first = lowerQuery[0].unicode();
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 0x20) : first;
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = t[i];
        if (c == first || c == firstUpper) {
            if (i + m <= n && equalsIgnoringAsciiCase(t + i + 1, lowerQuery.mid(1)))
                return i;
        } else if (foldsToAscii(c)) {
            return kFoldsToAscii;
        }
    }
    return -1;
}

} // namespace

// A query without regular-expression syntax, matched as plain text where that gives exactly the
// ranges of the engine: always when case matters (both compare code units of a well-formed
// query); ignoring case, an ASCII query over a text holding no character whose full folding
// reaches ASCII (anything else folds to non-ASCII and cannot take part in a match). Whole words
// are judged here when the characters on both sides of a match are ASCII, whose word characters
// are plain; any other text goes to the engine.
struct LocalizeSearcher::LiteralQuery {
    QString query; ///< lower case when case is ignored (then ASCII)
    SearchMode mode = SearchMode::contains;
    bool matchCase = false;
    bool matchWords = false;

    /// The start and end of a whole-word match at `at`: whether each side is a word boundary,
    /// or none when a side needs a character outside ASCII (combining marks, letters).
    std::optional<bool> wordBoundsAt(QStringView text, qsizetype at) const
    {
        const qsizetype end = at + query.size();
        const bool firstIsWord = isAsciiWordChar(query.front().unicode());
        const bool lastIsWord = isAsciiWordChar(query.back().unicode());
        bool before = false;
        if (at > 0) {
            const char16_t c = text[at - 1].unicode();
            if (c >= 0x80)
                return std::nullopt;
            before = isAsciiWordChar(c);
        }
        bool after = false;
        if (end < text.size()) {
            const char16_t c = text[end].unicode();
            if (c >= 0x80)
                return std::nullopt;
            after = isAsciiWordChar(c);
        }
        const bool startOk = mode == SearchMode::startsWith || before != firstIsWord;
        const bool endOk = mode == SearchMode::endsWith || after != lastIsWord;
        return startOk && endOk;
    }

    /// The next place of the query at or after `from`: -1 for none, `kFoldsToAscii` for the engine.
    qsizetype indexIn(QStringView text, qsizetype from) const
    {
        if (matchCase)
            return text.indexOf(query, from, Qt::CaseSensitive);
        return indexIgnoringAsciiCase(text, query, from);
    }

    /// Whether the query stands at `at` (which leaves room for it).
    bool standsAt(QStringView text, qsizetype at) const
    {
        const QStringView part = text.mid(at, query.size());
        return matchCase ? part == query : equalsIgnoringAsciiCase(part.utf16(), query);
    }

    std::optional<QList<TextRange>> ranges(QStringView text) const
    {
        if (text.isEmpty())
            return QList<TextRange>();
        const qsizetype n = text.size();
        const qsizetype m = query.size();
        switch (mode) {
        case SearchMode::contains: {
            RangeBuffer found;
            for (qsizetype at = indexIn(text, 0); at != -1;) {
                if (at == kFoldsToAscii)
                    return std::nullopt;
                bool take = true;
                if (matchWords) {
                    const auto bounds = wordBoundsAt(text, at);
                    if (!bounds)
                        return std::nullopt;
                    take = *bounds;
                }
                if (take)
                    found.append(TextRange{at, m});
                // After a match the engine goes on from its end, after a refused place from the next unit.
                at = indexIn(text, take ? at + m : at + 1);
            }
            return keptRanges(found);
        }
        case SearchMode::startsWith:
        case SearchMode::endsWith: {
            // Anchored: a match takes at most one unit of the text per unit of the query, so
            // only the units next to the anchor can take part in it.
            const bool atStart = mode == SearchMode::startsWith;
            if (!atStart && isLineTerminator(text.back().unicode()))
                return std::nullopt;
            const QStringView reach = atStart ? text.first(std::min(n, m)) : text.last(std::min(n, m));
            if (!matchCase && anyFoldsToAscii(reach))
                return std::nullopt;
            const qsizetype at = atStart ? 0 : n - m;
            if (n < m || !standsAt(text, at))
                return QList<TextRange>();
            if (matchWords) {
                const auto bounds = wordBoundsAt(text, at);
                if (!bounds)
                    return std::nullopt;
                if (!*bounds)
                    return QList<TextRange>();
            }
            return QList<TextRange>{TextRange{at, m}};
        }
        case SearchMode::regularExpression:
            break;
        }
        return std::nullopt;
    }
};

std::optional<LocalizeSearcher::LiteralQuery> LocalizeSearcher::literalQuery() const
{
    const QString &query = m_searchQuery;
    if (m_configuration.searchMode == SearchMode::regularExpression || query.isEmpty())
        return std::nullopt;
    // Ignoring case, only ASCII folds unit by unit; a lone surrogate is no code point to the engine.
    if ((!m_configuration.matchCase && !isAscii(query)) || hasUnpairedSurrogate(query))
        return std::nullopt;
    if (m_configuration.matchWords && (query.front().unicode() >= 0x80 || query.back().unicode() >= 0x80))
        return std::nullopt;
    return LiteralQuery{m_configuration.matchCase ? query : query.toLower(), m_configuration.searchMode,
                        m_configuration.matchCase, m_configuration.matchWords};
}

// Matches one text after another with one engine, or as plain text where the query allows.
class LocalizeSearcher::TextMatcher {
public:
    TextMatcher(const Regex &regex, const LiteralQuery *literal, std::function<bool()> shouldStop)
        : m_literal(literal), m_shouldStop(std::move(shouldStop)), m_matcher(regex)
    {
        m_clock.start();
        // Also asked inside one long match, so a single slow text cannot outlast the bounds.
        m_matcher.setShouldStop([this] { return stopReason().has_value(); });
    }

    std::optional<QString> stopReason() const
    {
        if (m_shouldStop && m_shouldStop())
            return QStringLiteral("cancelled");
        if (m_clock.hasExpired(searchTimeLimitMs))
            return QStringLiteral("the search took longer than %1 ms").arg(searchTimeLimitMs);
        return std::nullopt;
    }

    /// The ranges of `text` into `into`; false when the search must stop (`failure` says why).
    bool match(const QString &text, QList<TextRange> &into)
    {
        if (m_literal) {
            if (auto plain = m_literal->ranges(text)) {
                into = std::move(*plain);
                return true;
            }
        }
        auto ranges = LocalizeSearcher::ranges(m_matcher, text);
        if (!ranges) {
            failure = stopReason().value_or(ranges.error());
            return false;
        }
        into = std::move(*ranges);
        return true;
    }

    QString failure;

private:
    const LiteralQuery *m_literal;
    std::function<bool()> m_shouldStop;
    QElapsedTimer m_clock;
    Regex::Matcher m_matcher;
};

namespace {

// The rows' own texts, read in place (on the thread that owns the rows).
struct RowsInPlace {
    const QList<FileValueSetPtr> &rows;
    qsizetype size() const { return rows.size(); }
    const QString &key(qsizetype i) const { return rows[i]->key; }
    const QString &comment(qsizetype i) const { return rows[i]->comment; }
    qsizetype valueCount(qsizetype i) const { return rows[i]->values.size(); }
    const QString &value(qsizetype i, qsizetype v) const { return rows[i]->values[v]->value; }
};

struct RowTextsList {
    const QList<LocalizeSearcher::RowTexts> &rows;
    qsizetype size() const { return rows.size(); }
    const QString &key(qsizetype i) const { return rows[i].key; }
    const QString &comment(qsizetype i) const { return rows[i].comment; }
    qsizetype valueCount(qsizetype i) const { return rows[i].values.size(); }
    const QString &value(qsizetype i, qsizetype v) const { return rows[i].values[v]; }
};

} // namespace

// The texts of a group taken for a search on another thread: key, comment, then the values of each
// row, one after the other. QString copies share their text: a pointer per text, safe to read on
// another thread while the rows change.
struct LocalizeSearcher::Snapshot {
    QList<QString> texts;
    QList<qsizetype> starts; ///< where each row's texts begin; one more entry for the end

    explicit Snapshot(const QList<FileValueSetPtr> &rows)
    {
        qsizetype total = 0;
        for (const FileValueSetPtr &row : rows)
            total += 2 + row->values.size();
        texts.reserve(total);
        starts.reserve(rows.size() + 1);
        for (const FileValueSetPtr &row : rows) {
            starts.append(texts.size());
            texts.append(row->key);
            texts.append(row->comment);
            for (const FileLineValuePtr &value : std::as_const(row->values))
                texts.append(value->value);
        }
        starts.append(texts.size());
    }
    qsizetype size() const { return starts.size() - 1; }
    const QString &key(qsizetype i) const { return texts[starts[i]]; }
    const QString &comment(qsizetype i) const { return texts[starts[i] + 1]; }
    qsizetype valueCount(qsizetype i) const { return starts[i + 1] - starts[i] - 2; }
    const QString &value(qsizetype i, qsizetype v) const { return texts[starts[i] + 2 + v]; }
    const QString &text(qsizetype i, qsizetype cell) const { return texts[starts[i] + 2 + cell]; }
};

template <typename Rows, typename RowDone>
std::optional<QString> LocalizeSearcher::findHits(TextMatcher &matcher, const Rows &rows,
                                                  const QList<SearchField> &fields, RowDone &&rowDone)
{
    const bool searchKey = fields.contains(SearchField::key);
    const bool searchComment = fields.contains(SearchField::comment);
    const bool searchValues = fields.contains(SearchField::values);
    Hits hits; // one row's, its room kept from row to row
    QList<TextRange> ranges;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (auto reason = matcher.stopReason())
            return reason;
        hits.clear();
        const auto mark = [&](qsizetype cell, const QString &text) {
            if (!matcher.match(text, ranges))
                return false;
            if (!ranges.isEmpty())
                hits.push_back(Hit{i, cell, std::exchange(ranges, {})});
            return true;
        };
        if (searchKey && !mark(keyCell, rows.key(i)))
            return matcher.failure;
        if (searchComment && !mark(commentCell, rows.comment(i)))
            return matcher.failure;
        if (searchValues) {
            for (qsizetype v = 0; v < rows.valueCount(i); ++v) {
                if (!mark(v, rows.value(i, v)))
                    return matcher.failure;
            }
        }
        rowDone(i, std::span<Hit>(hits));
    }
    return std::nullopt;
}

// Writes the hits of one row after another into the rows and counts the result.
class LocalizeSearcher::Marker {
public:
    /// `replace`: every highlight of a row becomes what the row's hits say (none where it has
    /// none), as clearing before would; otherwise hits are appended to what is there.
    Marker(const QList<FileValueSetPtr> &visibleRows, bool replace) : m_replace(replace)
    {
        m_visibleUuids.reserve(visibleRows.size());
        for (const FileValueSetPtr &row : visibleRows)
            m_visibleUuids.insert(row->uuid);
    }

    /// Row `index` of the group with its hits, in cell order.
    void mark(qsizetype index, FileValueSet &row, std::span<const Hit> hits)
    {
        auto next = hits.begin();
        // The ranges of `cell`, when it is the next hit.
        const auto take = [&](qsizetype cell) -> const QList<TextRange> * {
            return next != hits.end() && next->cell == cell ? &(next++)->ranges : nullptr;
        };
        write(row.extras, ExtrasKey::keyRange, take(keyCell));
        write(row.extras, ExtrasKey::commentRange, take(commentCell));
        for (qsizetype v = 0; v < row.values.size(); ++v)
            write(row.values[v]->extras, ExtrasKey::valueRange, take(v));
        const bool matched = !hits.empty();
        if (matched) {
            if (m_first == SearchResult::notFound)
                m_first = index;
            ++m_count;
            if (m_visibleFirst == SearchResult::notFound && m_visibleUuids.contains(row.uuid))
                m_visibleFirst = index;
        }
        setHasSearch(row.extras, matched);
    }

    SearchResult result() const
    {
        return SearchResult{m_count, m_visibleFirst != SearchResult::notFound ? m_visibleFirst : m_first};
    }

private:
    void write(Extras &extras, const QString &key, const QList<TextRange> *ranges) const
    {
        if (m_replace)
            storeRanges(extras, key, ranges);
        else if (ranges)
            appendRanges(extras, key, *ranges);
    }

    bool m_replace;
    QSet<QUuid> m_visibleUuids;
    qsizetype m_first = SearchResult::notFound;
    qsizetype m_visibleFirst = SearchResult::notFound;
    qsizetype m_count = 0;
};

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
    auto snapshot = std::make_shared<const Snapshot>(rows);
    auto job = std::make_shared<Job>();
    job->owner = this;
    job->rows = rows;
    job->visibleRows = m_visiableValueSets;
    job->resultQueue = &m_resultQueue;
    m_job = job;
    globalQueue(QoS::userInitiated)
        .post([job, regex = std::move(*regex), literal = literalQuery(), snapshot = std::move(snapshot),
               fields = m_configuration.searchFields]() mutable {
            // The worker's own data dies before it reports itself done, so nothing of the search
            // is touched on this thread once the searcher stops waiting.
            const auto finished = qScopeGuard([&job] {
                std::lock_guard lock(job->mutex);
                job->workerRunning = false;
                job->workerDone.notify_all();
            });
            const Regex pattern = std::move(regex);
            const std::shared_ptr<const Snapshot> searched = std::move(snapshot);
            const QList<SearchField> searchedFields = std::move(fields);
            const std::optional<LiteralQuery> plain = std::move(literal);
            std::expected<Hits, QString> found;
            {
                TextMatcher matcher(pattern, plain ? &*plain : nullptr, [&job] { return job->cancelled.load(); });
                Hits all;
                const auto stopped = findHits(matcher, *searched, searchedFields, [&all](qsizetype, std::span<Hit> hits) {
                    std::move(hits.begin(), hits.end(), std::back_inserter(all));
                });
                found = stopped ? std::expected<Hits, QString>(std::unexpected(*stopped)) : std::move(all);
            }
            std::lock_guard lock(job->mutex);
            if (!job->resultQueue)
                return;
            job->resultQueue->post([job, found = std::move(found), texts = searched]() mutable {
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
                    Hits &hits = *found;
                    std::erase_if(hits, [&](const Hit &hit) {
                        const FileValueSet &row = *rows[hit.row];
                        const QString *now = hit.cell == keyCell       ? &row.key
                                           : hit.cell == commentCell ? &row.comment
                                           : hit.cell < row.values.size() ? &row.values[hit.cell]->value
                                                                          : nullptr;
                        const QString &then = texts->text(hit.row, hit.cell);
                        // An unedited text still shares the searched one's buffer.
                        return !now || (now->constData() != then.constData() && *now != then);
                    });
                    self->applyHits(rows, hits, visible);
                }
                self->m_isSearchActive = true;
            });
        });
}

void LocalizeSearcher::clearHighlights()
{
    for (const FileValueSetPtr &row : groupValueSets()) {
        storeRanges(row->extras, ExtrasKey::keyRange, nullptr);
        storeRanges(row->extras, ExtrasKey::commentRange, nullptr);
        for (const FileLineValuePtr &value : row->values)
            storeRanges(value->extras, ExtrasKey::valueRange, nullptr);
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
    m_searchQuery = query;
    auto regex = makeRegex();
    if (!regex) {
        clearHighlights();
        qWarning().noquote() << "搜索失败:" << "invalidRegx";
    } else {
        // Clearing and marking in one pass over the rows: each cell is written once, if at all.
        const QList<FileValueSetPtr> rows = groupValueSets();
        const std::optional<LiteralQuery> literal = literalQuery();
        markRows(rows, *regex, m_visiableValueSets, true);
    }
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
    RangeBuffer found;
    if (text.isEmpty())
        return QList<TextRange>();
    // One scan over the whole text: "^" holds only at its real start and "\b" sees the
    // characters before each later match.
    struct Scan {
        const QString &text;
        RangeBuffer &found;
    } scan{text, found};
    // One captured reference keeps the visitor inside std::function's own room: no allocation
    // per text.
    auto done = matcher.enumerate(text, [&scan](const RegexMatch &match) {
        const TextRange range = match.range();
        scan.found.push_back(range);
        const qsizetype length = scan.text.size();
        qsizetype next = range.end();
        if (range.length == 0) {
            next = range.location + 1;
            if (next < length && scan.text.at(range.location).isHighSurrogate() && scan.text.at(next).isLowSurrogate())
                ++next;
        }
        return next < length;
    });
    if (!done)
        return std::unexpected(done.error());
    return keptRanges(found);
}

std::expected<QList<LocalizeSearcher::RowMatches>, QString>
LocalizeSearcher::findMatches(const Regex &regex, const QList<RowTexts> &rows, const QList<SearchField> &fields,
                              std::function<bool()> shouldStop)
{
    TextMatcher matcher(regex, nullptr, std::move(shouldStop));
    QList<RowMatches> out(rows.size());
    const auto stopped = findHits(matcher, RowTextsList{rows}, fields, [&](qsizetype i, std::span<Hit> hits) {
        RowMatches &row = out[i];
        row.values.resize(rows[i].values.size());
        for (Hit &hit : hits) {
            (hit.cell == keyCell ? row.key : hit.cell == commentCell ? row.comment : row.values[hit.cell]) =
                std::move(hit.ranges);
            row.matched = true;
        }
    });
    if (stopped)
        return std::unexpected(*stopped);
    return out;
}

void LocalizeSearcher::markMatches(const QList<FileValueSetPtr> &visibleRows)
{
    auto regex = makeRegex();
    if (!regex) {
        qWarning().noquote() << "搜索失败:" << "invalidRegx";
        return;
    }
    markRows(groupValueSets(), *regex, visibleRows, false);
}

void LocalizeSearcher::markRows(const QList<FileValueSetPtr> &rows, const Regex &regex,
                                const QList<FileValueSetPtr> &visibleRows, bool replace)
{
    // Each row is written as soon as it is matched; a search that stops on the way takes the
    // failed path, which empties every row again.
    const std::optional<LiteralQuery> literal = literalQuery();
    TextMatcher matcher(regex, literal ? &*literal : nullptr, {});
    Marker marker(visibleRows, replace);
    const auto stopped = findHits(matcher, RowsInPlace{rows}, m_configuration.searchFields,
                                  [&](qsizetype i, std::span<Hit> hits) { marker.mark(i, *rows[i], hits); });
    if (stopped) {
        abandonSearch(rows, *stopped);
        return;
    }
    m_searchResult = marker.result();
    report(m_searchResult);
}

void LocalizeSearcher::markRow(const FileValueSetPtr &row)
{
    // A search still on the worker drops what it found in edited texts, and marks the rest.
    if (!row || !m_isSearchActive || m_searchQuery.isEmpty() || m_job)
        return;
    auto regex = makeRegex();
    if (!regex)
        return;
    const bool matched = hasSearch(*row);
    const std::optional<LiteralQuery> literal = literalQuery();
    TextMatcher matcher(*regex, literal ? &*literal : nullptr, {});
    Marker marker({}, true);
    const QList<FileValueSetPtr> rows{row};
    const auto stopped = findHits(matcher, RowsInPlace{rows}, m_configuration.searchFields,
                                  [&](qsizetype i, std::span<Hit> hits) { marker.mark(i, *rows[i], hits); });
    if (stopped) {
        // Over its bounds: the row shows no marks rather than stale ones.
        qWarning().noquote() << "搜索失败:" << *stopped;
        marker.mark(0, *row, {});
    }
    if (hasSearch(*row) != matched)
        m_searchResult.count += matched ? -1 : 1;
}

void LocalizeSearcher::applyHits(const QList<FileValueSetPtr> &rows, const Hits &hits,
                                 const QList<FileValueSetPtr> &visibleRows)
{
    Marker marker(visibleRows, true);
    auto next = hits.begin();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto from = next;
        while (next != hits.end() && next->row == i)
            ++next;
        marker.mark(i, *rows[i], std::span<const Hit>(from, next));
    }
    m_searchResult = marker.result();
    report(m_searchResult);
}

void LocalizeSearcher::abandonSearch(const QList<FileValueSetPtr> &rows, const QString &reason)
{
    // A pattern that ran out of time finds nothing: no half-marked rows, no stale marks.
    qWarning().noquote() << "搜索失败:" << reason;
    clearHighlights();
    for (const FileValueSetPtr &row : rows)
        setHasSearch(row->extras, false);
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
