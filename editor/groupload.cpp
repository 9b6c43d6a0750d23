#include "editor/groupload.h"

#include "core/extraskeys.h"
#include "core/sharedtext.h"
#include "platform/runtime/queue.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace varnolt {

bool isOwnNormalForm(const QString &key)
{
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

QString normalizedKey(const QString &key)
{
    return isOwnNormalForm(key) ? key : key.normalized(QString::NormalizationForm_C);
}

QString GroupLoadError::message() const
{
    if (m_lines == 0)
        return m_group + QStringLiteral(": its rows are not loaded; nothing is changed or saved until they are");
    return m_group + QStringLiteral(": ") + QString::number(m_lines)
           + QStringLiteral(" entries were read, but no row was built from them; nothing of the group is saved "
                            "until it is reloaded");
}

namespace {

/// One line of a file made ready for the merge on the thread that read it: what the merge
/// still needs once the line's row is known.
struct PreparedLine {
    FileLineValuePtr cell; ///< the line's value as the cell it becomes
    /// The row of the first file that has the line's key, when the reading thread found it; -1
    /// leaves the line to the merge.
    qsizetype firstFileRow = -1;
};

/// The lines of a file made ready for the merge. Their keys and comments are kept apart from
/// the lines, only for the lines that need them: the keys are freed once the merge has placed the
/// file, the rest with the build.
struct PreparedLines {
    std::vector<PreparedLine> lines;
    /// The keys as the file writes them of the lines left to the merge (no `firstFileRow`), in
    /// line order.
    std::vector<QString> keys;
    /// The non-empty comments a row may still take, with the index of their line, in line order.
    std::vector<std::pair<size_t, QString>> comments;
    /// The keys rows are merged by, for the few lines where that is not the key itself, by
    /// position in `keys`.
    QHash<qsizetype, QString> mergeKeys;

    size_t size() const { return lines.size(); }
    bool empty() const { return lines.empty(); }
    PreparedLine &operator[](size_t i) { return lines[i]; }
    const QString &rowKey(size_t k) const
    {
        const auto merge = mergeKeys.constFind(qsizetype(k));
        return merge == mergeKeys.cend() ? keys[k] : *merge;
    }
    void releaseKeys()
    {
        std::vector<QString>().swap(keys);
        mergeKeys = {};
    }
    /// The comment of line `i`, or null; `next` is where the search starts, and moves on as the
    /// lines are taken in order.
    const QString *comment(size_t i, size_t &next) const
    {
        while (next < comments.size() && comments[next].first < i)
            ++next;
        return next < comments.size() && comments[next].first == i ? &comments[next].second : nullptr;
    }
};

/// The rows of the group's first file, fixed once that file is merged: their keys never change
/// and no later file adds a row before them, so a later file's reading thread can match its
/// lines to them while they are still in its cache.
struct FirstFileRows {
    std::vector<QString> keys;
    QHash<QString, qsizetype> rowOfKey;
    /// Whether the first file gave the row a comment: a later line's comment is then never the
    /// row's.
    std::vector<bool> commented;

    /// The row of merge key `key`, or -1; `next` is the row tried first (the one after the row
    /// of the line before), as files mostly list their keys in one order.
    qsizetype rowOf(const QString &key, size_t next) const
    {
        if (next < keys.size() && keys[next] == key)
            return qsizetype(next);
        return rowOfKey.value(key, -1);
    }
};

/// The cells of one file, side by side in one block that every cell of it shares as owner: a
/// file's cells cost one allocation instead of one each (and a control block each).
using CellBlock = std::vector<FileLineValue>;

/// Whether `text` starts inside its buffer: one of several strings cut from one buffer, which
/// a copy into another one would not make smaller.
bool cutFromSharedBuffer(const QString &text)
{
    return text.data_ptr().freeSpaceAtBegin() > 0;
}

/// The texts `textOf` gives of `items`, made strings that share one buffer: one allocation for a
/// file's values instead of one each, none of them left between the parse's freed keys and
/// comments. Texts already cut from a shared buffer by their reader stay as they are.
template <typename Items, typename TextOf>
void shareOneBuffer(Items &items, TextOf textOf)
{
    qsizetype total = 0;
    for (auto &item : items) {
        QString &text = textOf(item);
        if (!text.isEmpty() && !cutFromSharedBuffer(text))
            total += text.size() + 1;
    }
    if (total == 0)
        return;
    SharedTextBuffer buffer(total);
    for (auto &item : items) {
        QString &text = textOf(item);
        if (!text.isEmpty() && !cutFromSharedBuffer(text))
            text = buffer.copy(text);
    }
}

/// The lines of a file of `language` made cells as its reader hands them over, on the reading
/// thread, so that the merge only links them into rows; lines whose key is one of the first
/// file's rows (when known once the file is parsed) are matched to them here.
class LinePreparer final : public LineSink {
public:
    LinePreparer(Language language, std::function<std::shared_ptr<const FirstFileRows>()> firstFileRows)
        : m_language(language), m_firstFileRows(std::move(firstFileRows))
    {
    }

    void begin(qsizetype count) override
    {
        m_first = m_firstFileRows();
        const size_t lines = static_cast<size_t>(count);
        m_block = std::make_shared<CellBlock>();
        m_block->reserve(lines);
        m_prepared.lines.reserve(lines);
        // Without the first file's rows every line keeps its key and most their comment.
        if (!m_first) {
            m_prepared.keys.reserve(lines);
            m_prepared.comments.reserve(lines);
        }
    }

    void take(FileLineValueHolder &&line) override
    {
        PreparedLine out;
        QString merge;
        if (!isOwnNormalForm(line.key)) {
            merge = line.key.normalized(QString::NormalizationForm_C);
            if (merge == line.key)
                merge = QString();
        }
        const QString &rowKey = merge.isNull() ? line.key : merge;
        out.firstFileRow = m_first ? m_first->rowOf(rowKey, m_next) : -1;
        // Neither the key of a line whose row is known nor a comment the row has already is kept
        // for the merge: they go with the line, on this thread, while the next file is parsed
        // into the same memory.
        if (out.firstFileRow >= 0) {
            m_next = size_t(out.firstFileRow) + 1;
        } else {
            if (!merge.isNull())
                m_prepared.mergeKeys.insert(qsizetype(m_prepared.keys.size()), std::move(merge));
            m_prepared.keys.push_back(std::move(line.key));
        }
        if (!line.comment.isEmpty() && (out.firstFileRow < 0 || !m_first->commented[size_t(out.firstFileRow)]))
            m_prepared.comments.emplace_back(m_prepared.lines.size(), std::move(line.comment));
        if (!m_unshared && !line.value.isEmpty() && !cutFromSharedBuffer(line.value))
            m_unshared = true;
        // A reader that hands over more lines than it announced gets another block: the cells
        // already made keep their place.
        if (!m_block || m_block->size() == m_block->capacity()) {
            m_block = std::make_shared<CellBlock>();
            m_block->reserve(std::max<size_t>(16, m_prepared.lines.size()));
        }
        FileLineValue &cell = m_block->emplace_back(m_language, std::move(line.value), std::move(line.variableName),
                                                    line.originalIndex, std::move(line.extras));
        out.cell = FileLineValuePtr(m_block, &cell);
        m_prepared.lines.push_back(std::move(out));
    }

    /// The lines taken, their values in one buffer when their reader did not cut them from one.
    PreparedLines finish()
    {
        if (m_unshared)
            shareOneBuffer(m_prepared.lines, [](PreparedLine &line) -> QString & { return line.cell->value; });
        m_block.reset();
        return std::move(m_prepared);
    }

private:
    Language m_language;
    std::function<std::shared_ptr<const FirstFileRows>()> m_firstFileRows;
    std::shared_ptr<const FirstFileRows> m_first;
    std::shared_ptr<CellBlock> m_block;
    PreparedLines m_prepared;
    size_t m_next = 0;
    bool m_unshared = false;
};

/// Rows of a group from its files' lines, merged by key in order of first appearance. The files
/// are taken in the group's order, each as soon as it and every file before it are read, so the
/// rows are built while later files are still being read: each line goes to its row (a new one
/// for a new key) and its cell into that row, so a row takes its lines in file order. What
/// depends on the rows being complete (the comment as read, the leading sort keys) is made at
/// the end, in chunks of rows side by side when there is much of it. Used by one thread at a time
/// (that last step excepted), over objects nobody else holds yet.
class RowMerger {
public:
    RowMerger(qsizetype fileCount, std::optional<Language> projectLanguage)
        : m_fileCount(fileCount), m_projectLanguage(projectLanguage)
    {
    }

    void add(const File &file, PreparedLines &lines)
    {
        const Language language = file.language;
        const bool takeRowExtras = file.type == FileType::xcstrings || file.type == FileType::json
                                   || (file.type == FileType::xml && m_projectLanguage && *m_projectLanguage == language);
        // An earlier file had this language: a row may hold a value of it already.
        const bool languageMergedBefore = std::find(m_languages.begin(), m_languages.end(), language) != m_languages.end();
        m_languages.push_back(language);
        // Sized for the first file only: later files mostly repeat its keys, and a reserve for
        // each of them would rehash the whole table for rows that never come.
        if (m_languages.size() == 1) {
            m_rowOfKey.reserve(qsizetype(lines.size()));
            m_rows.reserve(qsizetype(lines.size()));
            m_rowKeys.reserve(lines.size());
            m_commented.reserve(lines.size());
            m_lastLanguage.reserve(lines.size());
            m_stale.reserve(lines.size());
        }
        // Files of one group mostly list their keys in one order: the row after the last one
        // matched is tried before the hash.
        size_t next = 0;
        // The next of the lines' keys and comments, which only some lines have.
        size_t nextKey = 0;
        size_t nextComment = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            PreparedLine &line = lines[i];
            size_t r;
            if (line.firstFileRow >= 0) {
                r = size_t(line.firstFileRow);
            } else {
                const size_t k = nextKey++;
                const QString &key = lines.rowKey(k);
                if (next < m_rowKeys.size() && m_rowKeys[next] == key) {
                    r = next;
                } else if (const auto found = m_rowOfKey.constFind(key); found != m_rowOfKey.cend()) {
                    r = size_t(*found);
                } else {
                    r = m_rowKeys.size();
                    auto row = std::make_shared<FileValueSet>(lines.keys[k]);
                    row->values.reserve(m_fileCount);
                    m_rows.append(std::move(row));
                    m_rowKeys.push_back(key);
                    m_rowOfKey.insert(key, qsizetype(r));
                    m_commented.push_back(false);
                    m_lastLanguage.push_back(language);
                    m_stale.push_back(false);
                    markStale(r);
                }
            }
            next = r + 1;
            FileValueSet &row = *m_rows[qsizetype(r)];
            // The row's value of this language: the last one when this file gave it already (a
            // key repeated in the file), else one of an earlier file of the same language.
            FileLineValuePtr value;
            if (!row.values.isEmpty() && m_lastLanguage[r] == language)
                value = row.values.last();
            else if (languageMergedBefore)
                value = valueFor(row.values, language);
            if (value) {
                const FileLineValue &cell = *line.cell;
                value->value = cell.value;
                value->variableName = cell.variableName;
                value->originalIndex = cell.originalIndex;
                value->extras = cell.extras;
            } else {
                row.values.append(std::move(line.cell));
                m_lastLanguage[r] = language;
            }
            // A row takes the first comment of its lines.
            if (!m_commented[r]) {
                if (const QString *comment = lines.comment(i, nextComment)) {
                    row.comment = *comment;
                    m_commented[r] = true;
                    markStale(r);
                }
            }
            if (takeRowExtras) {
                row.extras = (value ? value : row.values.last())->extras;
                markStale(r);
            }
        }
        // The keys are in the rows and the table above now; comments and the cells that updated
        // a value are left for the end to free beside the sort.
        lines.releaseKeys();
        // Rows a later file leaves as they are are done now, while later files are still read;
        // a file that gives rows their extras leaves its rows to the end, as the next such
        // file would replace them again.
        if (!takeRowExtras)
            recordComments();
    }

    /// The keys of the rows made so far, as their first lines write them: what the rows sort by.
    std::vector<QString> rowKeys() const
    {
        std::vector<QString> keys;
        keys.reserve(size_t(m_rows.size()));
        for (const FileValueSetPtr &row : m_rows)
            keys.push_back(row->key);
        return keys;
    }

    /// The rows made so far, for matching later files on their reading threads.
    std::shared_ptr<const FirstFileRows> firstFileRows() const
    {
        auto rows = std::make_shared<FirstFileRows>();
        rows->keys = m_rowKeys;
        rows->rowOfKey = m_rowOfKey;
        rows->commented = m_commented;
        return rows;
    }

    /// The rows complete, and in `sortKeys` the leading key of a sort by `descriptors` of each
    /// row from `keysFrom` on, when that sort uses them; `queue` lends threads when there is
    /// much to do.
    QList<FileValueSetPtr> finish(Queue &queue, const QList<VSSortDescriptor> &descriptors,
                                  std::vector<std::optional<QCollatorSortKey>> &sortKeys, size_t keysFrom)
    {
        const size_t rows = m_rowKeys.size();
        const LeadingSortKeys keys(descriptors);
        const size_t keyed = keys.used() && keysFrom < rows ? rows - keysFrom : 0;
        if (keyed > 0)
            sortKeys.resize(rows);
        if (keyed + m_staleRows.size() <= 2 * kChunk) {
            recordComments();
            for (size_t r = rows - keyed; r < rows; ++r)
                sortKeys[r] = keys.of(*m_rows[qsizetype(r)]);
            return std::move(m_rows);
        }
        m_staleRows.clear(); // each chunk finds its own rows by their marks
        m_descriptors = &descriptors;
        m_sortKeys = &sortKeys;
        m_keysFrom = rows - keyed;
        struct Pass {
            RowMerger *merger;
            size_t count;
            std::atomic<size_t> next{0};
            std::atomic<size_t> done{0};
            std::mutex mutex;
            std::condition_variable finished;
        };
        auto pass = std::make_shared<Pass>();
        pass->merger = this;
        pass->count = (rows + kChunk - 1) / kChunk;
        // Whoever claims a chunk does it; a helper that starts late finds none left and ends
        // without touching the merger, so this thread never waits for one that has not started.
        auto work = [pass] {
            // Collators are not to be shared between threads: one per helper.
            std::optional<LeadingSortKeys> keys;
            for (;;) {
                const size_t c = pass->next.fetch_add(1);
                if (c >= pass->count)
                    return;
                if (!keys)
                    keys.emplace(*pass->merger->m_descriptors);
                pass->merger->complete(c, *keys);
                if (pass->done.fetch_add(1) + 1 == pass->count) {
                    std::lock_guard lock(pass->mutex);
                    pass->finished.notify_all();
                }
            }
        };
        const size_t helpers = std::min(pass->count, size_t(std::max(1, QThread::idealThreadCount()))) - (pass->count > 0);
        for (size_t k = 0; k < helpers; ++k)
            queue.post(work);
        work();
        {
            std::unique_lock lock(pass->mutex);
            pass->finished.wait(lock, [&] { return pass->done.load() == pass->count; });
        }
        return std::move(m_rows);
    }

private:
    static constexpr size_t kChunk = 256;

    void markStale(size_t r)
    {
        if (!m_stale[r]) {
            m_stale[r] = true;
            m_staleRows.push_back(r);
        }
    }

    // What the rows' comments were built from, for the writers to tell a typed comment.
    void recordComments()
    {
        for (const size_t r : m_staleRows) {
            recordComment(*m_rows[qsizetype(r)]);
            m_stale[r] = false;
        }
        m_staleRows.clear();
    }
    static void recordComment(FileValueSet &row)
    {
        // Rows with neither a comment nor extras, many in most files, share one map.
        static const Extras uncommented{{ExtrasKey::commentAsRead, QString()}};
        if (row.comment.isNull() && row.extras.isEmpty())
            row.extras = uncommented;
        else
            row.extras.insert(ExtrasKey::commentAsRead, row.comment);
    }

    // The rows of chunk `c` made complete.
    void complete(size_t c, const LeadingSortKeys &keys)
    {
        const size_t end = std::min(m_rowKeys.size(), (c + 1) * kChunk);
        for (size_t r = c * kChunk; r < end; ++r) {
            FileValueSet &row = *m_rows[qsizetype(r)];
            if (m_stale[r])
                recordComment(row);
            if (r >= m_keysFrom)
                (*m_sortKeys)[r] = keys.of(row);
        }
    }

    const qsizetype m_fileCount;
    const std::optional<Language> m_projectLanguage;
    // The language of each file merged so far.
    std::vector<Language> m_languages;
    QList<FileValueSetPtr> m_rows;
    // The merge key of each row, by position, and a hash of it instead of a scan of the rows so
    // far: large groups would otherwise cost lines times keys comparisons.
    std::vector<QString> m_rowKeys;
    QHash<QString, qsizetype> m_rowOfKey;
    // Per row, whether a line merged so far gave it a comment.
    std::vector<bool> m_commented;
    // Per row, the language of its last value.
    std::vector<Language> m_lastLanguage;
    // Per row, whether its comment as read is still to be recorded (since it was made or its
    // comment or extras last changed), and those rows in a list.
    std::vector<bool> m_stale;
    std::vector<size_t> m_staleRows;
    // What the last step makes the rows' sort keys for, and where it puts them (each row's
    // written by the chunk that holds it).
    const QList<VSSortDescriptor> *m_descriptors = nullptr;
    std::vector<std::optional<QCollatorSortKey>> *m_sortKeys = nullptr;
    size_t m_keysFrom = 0;
};

/// The order of the first file's rows by key, made on whichever thread comes first: a helper
/// while later files are read, or the build's end, which then does not wait for a helper that
/// has not started.
class KeyPresort {
public:
    explicit KeyPresort(std::vector<QString> keys) : m_keys(std::move(keys)) {}

    /// Orders the rows unless another thread has started to.
    void run()
    {
        if (m_claimed.exchange(true))
            return;
        KeyOrder order = orderByKey(std::move(m_keys));
        std::lock_guard lock(m_mutex);
        m_order = std::move(order);
        m_done = true;
        m_finished.notify_all();
    }
    /// The order, once made (made here when no thread has started it).
    KeyOrder take()
    {
        run();
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&] { return m_done; });
        return std::move(m_order);
    }
    /// How many rows it orders (the first ones of the build).
    size_t size() const { return m_size; }

private:
    std::vector<QString> m_keys;
    const size_t m_size = m_keys.size();
    std::atomic<bool> m_claimed{false};
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    KeyOrder m_order;
};

} // namespace

struct GroupLoad::Build {
    Source source;
    std::shared_ptr<Queue> queue;
    // Files that share a path (the languages of one String Catalog) are read one after the
    // other in one job, each read handed the document of the one before: parsed once per load.
    QList<QList<qsizetype>> byPath;

    // Guards everything below that more than one thread touches.
    std::mutex mutex;
    Announce announce;
    Completion completion;
    std::vector<PreparedLines> lines;
    // Which files are read, and how far the merge has come; the thread that finds the next
    // file to merge ready merges while the others read.
    std::vector<bool> read;
    size_t merged = 0;
    bool merging = false;
    // Claimed by the one thread that merged the last file: the build finishes once.
    bool finishing = false;
    std::optional<RowMerger> merger;
    // Set once the first file is merged.
    std::shared_ptr<const FirstFileRows> firstFileRows;
    std::shared_ptr<KeyPresort> presort;
    // One document per path, made by the last read of that path.
    std::vector<LocalFileDocumentPtr> documents;
    // The next path a reader takes.
    std::atomic<qsizetype> nextPath{0};
    // Lines the reads handed over, all files together.
    std::atomic<qsizetype> lineCount{0};
    bool started = false; // main thread
};

GroupLoad::GroupLoad(Source source, std::shared_ptr<Queue> queue, Announce announce, Completion completion)
    : m_build(std::make_shared<Build>())
{
    Build &b = *m_build;
    b.source = std::move(source);
    b.queue = std::move(queue);
    b.announce = std::move(announce);
    b.completion = std::move(completion);
    const QList<FilePtr> &files = b.source.files;
    QHash<QString, qsizetype> slotOfPath;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto found = slotOfPath.constFind(files[i]->path);
        if (found != slotOfPath.cend()) {
            b.byPath[*found].append(i);
        } else {
            slotOfPath.insert(files[i]->path, b.byPath.size());
            b.byPath.append(QList<qsizetype>{i});
        }
    }
    b.lines.resize(size_t(files.size()));
    b.read.resize(size_t(files.size()));
    b.documents.resize(size_t(b.byPath.size()));
    b.merger.emplace(files.size(), b.source.projectLanguage);
}

GroupLoad::~GroupLoad() = default;

void GroupLoad::abandon()
{
    // Under the lock an announcement may be running: taking it waits for that one to end.
    std::lock_guard lock(m_build->mutex);
    m_build->announce = nullptr;
    m_build->completion = nullptr;
}

void GroupLoad::run()
{
    Build &b = *m_build;
    if (b.started)
        return;
    b.started = true;
    auto self = shared_from_this();
    if (!b.source.hasProject || !b.source.reader || b.source.files.isEmpty()) {
        b.queue->post([self] {
            Build &b = *self->m_build;
            {
                std::lock_guard lock(b.mutex);
                std::fill(b.read.begin(), b.read.end(), true);
                // Nothing to read: a project's files are still merged and announced, with no
                // lines; without a project nothing is.
                if (!b.source.hasProject)
                    b.merged = b.read.size();
            }
            self->mergeReady();
        });
        return;
    }
    // One reader per thread, each taking the next path in order until none is left: fewer posts
    // than paths, and no thread left idle while a path waits.
    const qsizetype readers = std::min(b.byPath.size(), qsizetype(std::max(1, QThread::idealThreadCount())));
    for (qsizetype k = 0; k < readers; ++k)
        b.queue->post([self] { self->readPaths(); });
}

void GroupLoad::readPaths()
{
    Build &b = *m_build;
    const QList<FilePtr> &files = b.source.files;
    for (;;) {
        const qsizetype p = b.nextPath.fetch_add(1);
        if (p >= b.byPath.size())
            return;
        const QList<qsizetype> &indices = b.byPath[p];
        LocalFileDocumentPtr document;
        for (const qsizetype i : indices) {
            // The first file's rows as they are once this file is parsed.
            LinePreparer preparer(files[i]->language, [&b] {
                std::lock_guard lock(b.mutex);
                return b.firstFileRows;
            });
            document = b.source.reader->readInto(*files[i], document, preparer);
            PreparedLines prepared = preparer.finish();
            b.lineCount.fetch_add(qsizetype(prepared.size()));
            std::lock_guard lock(b.mutex);
            b.lines[size_t(i)] = std::move(prepared);
        }
        {
            std::lock_guard lock(b.mutex);
            b.documents[size_t(p)] = std::move(document);
            for (const qsizetype i : indices)
                b.read[size_t(i)] = true;
        }
        mergeReady();
    }
}

// Merges the files that are read and next in order, on the thread of the read that made them
// ready; the thread that merges the last file finishes the build.
void GroupLoad::mergeReady()
{
    Build &b = *m_build;
    const QList<FilePtr> &files = b.source.files;
    std::unique_lock lock(b.mutex);
    if (b.merging)
        return; // the merging thread sees this file ready when it looks again
    b.merging = true;
    while (b.merged < b.read.size() && b.read[b.merged]) {
        const size_t f = b.merged;
        // The merger and this file's lines are the merging thread's alone while it merges.
        PreparedLines &lines = b.lines[f];
        lock.unlock();
        b.merger->add(*files[qsizetype(f)], lines);
        std::shared_ptr<const FirstFileRows> first;
        std::shared_ptr<KeyPresort> presort;
        if (f == 0 && b.read.size() > 1) {
            first = b.merger->firstFileRows();
            // The first file's rows are most rows: they are ordered while the others are read.
            if (sortsByKeyFirst(b.source.descriptors)) {
                presort = std::make_shared<KeyPresort>(b.merger->rowKeys());
                b.queue->post([presort] { presort->run(); });
            }
        }
        lock.lock();
        if (b.announce)
            b.announce(files[qsizetype(f)]->uuid);
        if (first)
            b.firstFileRows = std::move(first);
        if (presort)
            b.presort = std::move(presort);
        ++b.merged;
    }
    b.merging = false;
    // A read that ends after the merge of the last file finds it done: only one thread
    // finishes.
    const bool finishHere = b.merged == b.read.size() && !b.finishing;
    if (finishHere)
        b.finishing = true;
    lock.unlock();
    if (finishHere)
        finish();
}

namespace {

// Below this a save takes a file's lines at once; above it the copy of every line would hold
// the main thread at the first edit, and its fresh memory costs more than the copy.
constexpr qsizetype kLinesTakenAtLoadBytes = 4 * 1024 * 1024;

// The lines a first save of each large file would take, taken from the rows just built, while
// nothing else can see them. A save compares the rows with them as with a save's before it.
void takeLargeFilesLines(const GroupLoad::Source &source, const QList<FileValueSetPtr> &rows,
                         const QHash<QString, FileDocumentSlotPtr> &documents)
{
    QHash<QString, int> filesAtPath;
    for (const FilePtr &file : source.files)
        ++filesAtPath[file->path];
    for (const FilePtr &file : source.files) {
        const auto withBaseIndex = source.writtenWithBaseIndex.constFind(file->path);
        const FileDocumentSlotPtr slot = documents.value(file->path);
        // One language's lines per document: files that share a path are left to their saves.
        if (withBaseIndex == source.writtenWithBaseIndex.cend() || !slot || filesAtPath.value(file->path) != 1)
            continue;
        const LocalFileDocumentPtr document = slot->document();
        if (!document || document->isReadOnly() || !document->bytes || document->bytes->size() <= kLinesTakenAtLoadBytes)
            continue;
        slot->savedLines = FileDocumentSlot::SavedLines{
            file->language, *withBaseIndex, FileLines(lineValueHoldersOf(rows, *file, *withBaseIndex))};
        // Made from the same read as these lines: its first save need not compare them all.
        if (source.writer) {
            if (LocalFileDocumentPtr vouched = source.writer->documentOfReadLines(slot->savedLines->lines, *file, document))
                slot->setDocument(std::move(vouched));
        }
    }
}

} // namespace

// Once every file is merged: the rows sorted, then handed to the completion on the main thread.
void GroupLoad::finish()
{
    Build &b = *m_build;
    const QList<VSSortDescriptor> &descriptors = b.source.descriptors;
    std::shared_ptr<KeyPresort> presort;
    {
        std::lock_guard lock(b.mutex);
        presort = b.presort;
    }
    std::vector<std::optional<QCollatorSortKey>> sortKeys;
    QList<FileValueSetPtr> rows = b.merger->finish(*b.queue, descriptors, sortKeys, presort ? presort->size() : 0);
    // The merge's tables and what is left of the lines (their comments, mostly) are freed beside
    // the sort, in one job: a post costs as much as freeing a small file's lines.
    {
        std::lock_guard lock(b.mutex);
        b.queue->post([dead = std::make_shared<std::pair<RowMerger, std::vector<PreparedLines>>>(
                           std::move(*b.merger), std::exchange(b.lines, {}))]() mutable { dead.reset(); });
        b.merger.reset();
    }
    Outcome outcome;
    std::vector<LocalFileDocumentPtr> documents;
    {
        // Handed over, not kept: a save may reuse the memory of bytes that only its document holds.
        std::lock_guard lock(b.mutex);
        documents = std::exchange(b.documents, {});
    }
    for (LocalFileDocumentPtr &document : documents) {
        if (!document)
            continue;
        const QString path = document->path;
        outcome.documents.insert(path, std::make_shared<FileDocumentSlot>(std::move(document)));
    }
    if (presort) {
        std::vector<std::optional<QCollatorSortKey>> spentKeys;
        rows = sortedRows(std::move(rows), descriptors, presort->take(), std::move(sortKeys), &spentKeys);
        // Freed beside the post: a collation key per row.
        b.queue->post([dead = std::make_shared<decltype(spentKeys)>(std::move(spentKeys))]() mutable { dead.reset(); });
    } else {
        rows = sortedRows(rows, descriptors, std::move(sortKeys));
    }
    takeLargeFilesLines(b.source, rows, outcome.documents);
    if (b.source.inspectRows)
        b.source.inspectRows(rows);
    // Rows that lost every line would be saved as an empty file: never handed over as rows.
    const qsizetype lines = b.lineCount.load();
    if (rows.isEmpty() && lines > 0)
        outcome.error = makeError<GroupLoadError>(b.source.groupName, lines);
    else
        outcome.rows = std::move(rows);
    mainQueue().post([self = shared_from_this(), outcome = std::move(outcome)]() mutable {
        Completion completion;
        {
            std::lock_guard lock(self->m_build->mutex);
            completion = std::exchange(self->m_build->completion, nullptr);
        }
        if (completion)
            completion(std::move(outcome));
    });
}

} // namespace varnolt
