#include "editor/localizeviewmodel.h"

#include "core/extraskeys.h"
#include "core/filegoneerror.h"
#include "core/outsidechanges.h"
#include "core/projectfiledocument.h"
#include "core/sharedtext.h"
#include "core/uikitservices.h"
#include "editor/localizesearcher.h"
#include "editor/noprojectstore.h"
#include "editor/sourcelanguage.h"
#include "formats/catalog/xcodefileextra.h"
#include "formats/languagefolders.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "formats/xml/xmlextraskeys.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/files.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// Developer diagnostics: off unless QT_LOGGING_RULES turns them on ("varnolt.editor.debug=true").
namespace {
Q_LOGGING_CATEGORY(lcEditor, "varnolt.editor", QtWarningMsg)
}

namespace varnolt {

namespace {

const QString kKeyColumn = QStringLiteral("key");
const QString kCommentColumn = QStringLiteral("comment");
const QString kUuidKey = QStringLiteral("uuid");

bool isTextColumn(const QString &column)
{
    return column == kKeyColumn || column == kCommentColumn;
}

/// The language a column names, for every column but "key" and "comment".
std::optional<Language> columnLanguage(const QString &column)
{
    if (isTextColumn(column))
        return std::nullopt;
    return Language::fromCode(column);
}

QString cellText(const FileValueSet &row, Language language)
{
    const auto value = valueFor(row.values, language);
    return value ? value->value : QString();
}

std::optional<XcodeFileExtra> xcodeExtra(const Extras &extras)
{
    const auto it = extras.constFind(ExtrasKey::XcodeExtras);
    if (it == extras.constEnd() || !it->canConvert<XcodeFileExtra>())
        return std::nullopt;
    return it->value<XcodeFileExtra>();
}

/// Nothing below U+0300 composes or decomposes under NFC: such keys are their own form.
bool isOwnNormalForm(const QString &key)
{
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

/// The key rows are merged and compared by: canonically equivalent keys are one key.
QString normalizedKey(const QString &key)
{
    return isOwnNormalForm(key) ? key : key.normalized(QString::NormalizationForm_C);
}

bool sameGroupSelection(const FileGroupPtr &a, const FileGroupPtr &b)
{
    if (!a || !b)
        return !a && !b;
    return a->uuid == b->uuid && a->status == b->status;
}

QList<VSSortDescriptor> defaultDescriptors(const QList<Language> &languages)
{
    QList<VSSortDescriptor> descriptors{{kKeyColumn, true}};
    for (const Language &language : languages)
        descriptors.append({language.code(), true});
    descriptors.append({kCommentColumn, true});
    return descriptors;
}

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

QString shortFileName(const QString &path)
{
    const QStringList parts = fs::components(path);
    if (parts.size() >= 2)
        return parts[parts.size() - 2] + u'/' + parts.last();
    return path;
}

// The text of `row`'s cell in `language` ("" when it has none).
QString cellValue(const FileValueSet &row, Language language)
{
    for (const FileLineValuePtr &value : row.values) {
        if (value->language == language)
            return value->value;
    }
    return {};
}

} // namespace

QString FileSaveError::message() const
{
    const QString cause = m_cause ? m_cause->message() : UIText::text(u"request_fail");
    return shortFileName(m_path) + QStringLiteral(": ") + cause;
}

QString FileReadError::message() const
{
    return shortFileName(m_path) + QStringLiteral(": ") + m_where.message();
}

QString KeyRenameError::message() const
{
    switch (m_case) {
    case Case::empty:
        return UIText::text(u"message_please_fill_in_the_key");
    case Case::duplicate:
        return UIText::text(u"message_localizationKeyExists");
    case Case::whitespace:
        return UIText::text(u"key_contain_white_spaces");
    }
    return {};
}

const QString &LocalizeViewModel::fileWatchNotification()
{
    static const QString name = QStringLiteral("Notification.FileWatch");
    return name;
}

const QString &LocalizeViewModel::fileUnWatchNotification()
{
    static const QString name = QStringLiteral("Notification.FileUnWatch");
    return name;
}

QString LocalizeViewModel::fileSaveNotification(const QString &uuid)
{
    return QStringLiteral("Notification.FileSave.") + uuid;
}

QString LocalizeViewModel::groupDigest(const FileGroup &group)
{
    // No separator: stored settings rely on this exact text.
    return crypto::md5Hex(group.parentName + group.name);
}

LocalizeViewModel::LocalizeViewModel() : LocalizeViewModel(Dependencies{}) {}

LocalizeViewModel::LocalizeViewModel(Dependencies dependencies)
    : m_deps(std::move(dependencies)),
      m_ownCenter(m_deps.notificationCenter ? nullptr : std::make_unique<NotificationCenter>()),
      m_center(m_deps.notificationCenter ? *m_deps.notificationCenter : *m_ownCenter)
{
    if (!m_deps.projectStore)
        m_deps.projectStore = std::make_shared<NoProjectStore>();
    if (!m_deps.settings)
        m_deps.settings = std::make_shared<MemoryEditorSettings>();
    if (!m_deps.ui)
        m_deps.ui = makeConsoleUiKitServices();
    if (!m_deps.analytics)
        m_deps.analytics = std::make_shared<RecordingAnalytics>();

    m_queue = makeConcurrentQueue(QStringLiteral("rer.iderevuz.viewModel"), QoS::userInitiated);
    // Project saves and deletions keep the order they were asked in: a save of an edited project
    // must not land after its deletion and bring it back.
    m_storeQueue = makeSerialQueue(QStringLiteral("rer.iderevuz.viewModel.projects"), QoS::userInitiated);

    m_translateManager = m_deps.makeTranslateManager ? m_deps.makeTranslateManager() : nullptr;
    if (!m_translateManager)
        m_translateManager = std::make_shared<IdleTranslateManager>();
    std::weak_ptr<bool> alive = m_alive;
    m_bindings.push_back(m_translateManager->isTranslating().subscribe([this, alive](const bool &value) {
        if (alive.lock())
            isTranslating.set(value);
    }));

    subscribeFileWatchNotifications();

    // Consecutive selections of an equal group (same uuid and status) pass once.
    auto previous = std::make_shared<std::optional<FileGroupPtr>>();
    m_bindings.push_back(m_selectGroup.subscribe([this, alive, previous](const FileGroupPtr &group) {
        if (!alive.lock())
            return;
        if (*previous && sameGroupSelection(**previous, group))
            return;
        *previous = group;
        selectGroupDidChange(group);
    }));

    projects.set(m_deps.projectStore->fetchAllWithPaths());
    restoreLastSelectedGroup();
}

LocalizeViewModel::~LocalizeViewModel()
{
    // The last chance for edits still waiting for their delay.
    flushPendingSaves();
    *m_alive = false;
    m_bindings.clear();
    m_watchFileSubscriber.cancel();
    m_unwatchFileSubscriber.cancel();
    m_saveFileSubscribers.clear();
}

// Selection ------------------------------------------------------------------------------------

void LocalizeViewModel::setSelectGroup(FileGroupPtr group)
{
    m_selectGroup.set(std::move(group));
    updateSupportLangs();
}

Cancellable LocalizeViewModel::subscribeSelectGroup(std::function<void(const FileGroupPtr &)> handler, Queue *queue)
{
    return m_selectGroup.subscribe(std::move(handler), queue);
}

Cancellable LocalizeViewModel::subscribeLoadedGroup(std::function<void(const FileGroupPtr &)> handler)
{
    struct State {
        std::optional<FileGroupPtr> group;
        std::optional<bool> loading;
    };
    auto state = std::make_shared<State>();
    auto deliver = [state, handler = std::move(handler)] {
        if (state->group && state->loading && *state->group && !*state->loading)
            handler(*state->group);
    };
    auto tokens = std::make_shared<std::array<Cancellable, 2>>();
    (*tokens)[0] = m_selectGroup.subscribe(
        [state, deliver](const FileGroupPtr &group) {
            state->group = group;
            deliver();
        },
        &mainQueue());
    (*tokens)[1] = isLoadingValueSets.subscribe([state, deliver](const bool &loading) {
        state->loading = loading;
        deliver();
    });
    return Cancellable([tokens] {
        (*tokens)[0].cancel();
        (*tokens)[1].cancel();
    });
}

void LocalizeViewModel::selectGroupDidChange(const FileGroupPtr &group)
{
    if (!group)
        return;
    m_deps.settings->setLocalizeLastSelectedId(groupDigest(*group));
    loadValueSets(group, false);
}

void LocalizeViewModel::updateSupportLangs()
{
    const FileGroupPtr group = selectGroup();
    if (!group) {
        supportLangs.set({});
        return;
    }
    const QList<Language> languages = group->languages();
    supportLangs.set(QSet<Language>(languages.begin(), languages.end()));
}

void LocalizeViewModel::restoreLastSelectedGroup()
{
    const QList<LocalizeProjectPtr> all = projects.value();
    if (all.isEmpty())
        return;
    const QString digest = m_deps.settings->localizeLastSelectedId();
    if (digest.isEmpty())
        return;
    for (const LocalizeProjectPtr &project : all) {
        for (const FileGroupPtr &group : fileGroups(project)) {
            if (groupDigest(*group) == digest) {
                // The first project holding a group with that digest is the one restored.
                selectProj.set(project);
                return;
            }
        }
    }
}

LocalizeSearcher &LocalizeViewModel::fileSearcher()
{
    if (!m_fileSearcher)
        m_fileSearcher = std::make_unique<LocalizeSearcher>(SearchConfiguration{});
    return *m_fileSearcher;
}

// Rows -----------------------------------------------------------------------------------------

std::shared_ptr<LocalFileReader> LocalizeViewModel::readerFor(const LocalizeProject &project)
{
    if (!m_deps.fileIO)
        return nullptr;
    auto &reader = m_readers[static_cast<int>(project.type)];
    if (!reader)
        reader = m_deps.fileIO->makeFileReader(project.type);
    return reader;
}

std::shared_ptr<LocalFileWriter> LocalizeViewModel::writerFor(const LocalizeProject &project)
{
    if (!m_deps.fileIO)
        return nullptr;
    auto &writer = m_writers[static_cast<int>(project.type)];
    if (!writer)
        writer = m_deps.fileIO->makeFileWriter(project.type);
    return writer;
}

QList<FileGroupPtr> LocalizeViewModel::fileGroups(const LocalizeProjectPtr &project)
{
    if (!project)
        return {};
    if (project->hasFileGroups())
        return project->fileGroups();
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    if (!reader)
        return {};
    Result<ProjectScan> scanned = reader->scan(*project);
    if (!scanned) {
        // Shown once: the empty list is kept, so later asks neither scan nor report again.
        uiServices()->showError(scanned.error());
        project->setFileGroups({});
    } else {
        project->setUnrecognisedLanguageFolders(scanned->unrecognisedFolders);
        project->setDevelopmentLanguage(scanned->developmentLanguage);
        project->setFileGroups(std::move(scanned->groups));
        // Once per scan, so that a language missing from the table is never missing silently.
        if (!scanned->unrecognisedFolders.isEmpty())
            uiServices()->showWarning(languagefolders::unrecognisedFoldersMessage(scanned->unrecognisedFolders));
    }
    return project->fileGroups();
}

void LocalizeViewModel::loadValueSets(const FileGroupPtr &group, bool force, std::function<void()> completion)
{
    if (!group)
        return;
    if (m_loading) {
        // Queued rather than dropped: the selection made last must still get its rows.
        m_pendingLoads.push_back({group, force, std::move(completion)});
        return;
    }
    startLoad({group, force, std::move(completion)});
}

void LocalizeViewModel::startLoad(LoadRequest request)
{
    m_loading = true;
    isLoadingValueSets.set(true);
    const FileGroupPtr group = request.group;

    if (group->status != LocalizableStatus::unloaded && !request.force) {
        group->valueSets = sortedByDefault(group->valueSets, *group);
        Q_EMIT rowsReplaced(group->uuid);
        if (request.completion)
            request.completion();
        finishLoad();
        return;
    }

    // Everything the build needs is taken here, on the main thread; the queue works on copies.
    const LocalizeProjectPtr project = selectProj.value();
    QList<FilePtr> files;
    QStringList paths;
    for (const FilePtr &file : group->files) {
        files.append(std::make_shared<File>(*file));
        paths.append(file->path);
    }
    std::shared_ptr<LocalFileReader> reader = project ? readerFor(*project) : nullptr;
    const std::optional<Language> projectLanguage = project ? project->language : std::nullopt;
    const QList<VSSortDescriptor> descriptors = defaultDescriptors(group->languages());
    const quint64 editsBefore = m_editSequence;

    {
        // Edits of these files still waiting for their delay go to disk first, so the read
        // sees them: a reload's own edits, or those made through another group of the file.
        QSet<QString> uuids;
        for (const FilePtr &file : group->files)
            uuids.insert(file->uuid);
        flushSaves([&uuids](const QString &uuid) { return uuids.contains(uuid); });
    }

    // One build: the files are read side by side on the queue, then merged in file order by
    // the read that finishes last.
    struct Build {
        std::vector<PreparedLines> lines;
        // Which files are read, and how far the merge has come; the thread that finds the next
        // file to merge ready merges while the others read.
        std::mutex mutex;
        std::vector<bool> read;
        size_t merged = 0;
        // The next path a reader takes.
        std::atomic<qsizetype> nextPath{0};
        bool merging = false;
        std::optional<RowMerger> merger;
        // Set once the first file is merged.
        std::shared_ptr<const FirstFileRows> firstFileRows;
        std::shared_ptr<KeyPresort> presort;
        // One document per path, made by the last read of that path.
        std::vector<LocalFileDocumentPtr> documents;
        std::function<void()> completion;
    };
    // Files that share a path (the languages of one String Catalog) are read one after the
    // other in one job, each read handed the document of the one before: parsed once per load.
    QList<QList<qsizetype>> byPath;
    {
        QHash<QString, qsizetype> slotOfPath;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const auto found = slotOfPath.constFind(files[i]->path);
            if (found != slotOfPath.cend()) {
                byPath[*found].append(i);
            } else {
                slotOfPath.insert(files[i]->path, byPath.size());
                byPath.append(QList<qsizetype>{i});
            }
        }
    }
    auto state = std::make_shared<Build>();
    state->lines.resize(files.size());
    state->documents.resize(byPath.size());
    state->completion = std::move(request.completion);
    std::weak_ptr<bool> alive = m_alive;
    NotificationCenter *center = &m_center;
    state->read.resize(files.size());
    state->merger.emplace(files.size(), projectLanguage);
    // Once every file is merged: the rows sorted, then stored on the main thread.
    auto finish = [this, alive, group, project, files, descriptors, state, editsBefore] {
        std::vector<std::optional<QCollatorSortKey>> sortKeys;
        // No lock: the presort is set before the last file is merged.
        const std::shared_ptr<KeyPresort> presort = state->presort;
        QList<FileValueSetPtr> rows =
            state->merger->finish(*m_queue, descriptors, sortKeys, presort ? presort->size() : 0);
        // The merge's tables and what is left of the lines (their comments, mostly) are freed
        // beside the sort, in one job: a post costs as much as freeing a small file's lines.
        m_queue->post([dead = std::make_shared<std::pair<RowMerger, std::vector<PreparedLines>>>(
                           std::move(*state->merger), std::exchange(state->lines, {}))]() mutable { dead.reset(); });
        state->merger.reset();
        QHash<QString, FileDocumentSlotPtr> documents;
        for (const LocalFileDocumentPtr &document : state->documents) {
            if (document)
                documents.insert(document->path, std::make_shared<FileDocumentSlot>(document));
        }
        if (presort) {
            std::vector<std::optional<QCollatorSortKey>> spentKeys;
            rows = sortedRows(std::move(rows), descriptors, presort->take(), std::move(sortKeys), &spentKeys);
            // Freed beside the post: a collation key per row.
            m_queue->post([dead = std::make_shared<decltype(spentKeys)>(std::move(spentKeys))]() mutable {
                dead.reset();
            });
        } else {
            rows = sortedRows(rows, descriptors, std::move(sortKeys));
        }
        mainQueue().post([this, alive, group, project, files, rows = std::move(rows), documents = std::move(documents),
                          descriptors, state, editsBefore] {
            if (!alive.lock())
                return;
            // Rows of a group the user has left are not stored: the group stays unloaded and
            // is built again when it is selected again.
            if (selectGroup() == group) {
                // What was read misses an edit made meanwhile: read again once it is written.
                const bool editedMeanwhile = std::any_of(files.begin(), files.end(), [&](const FilePtr &file) {
                    return m_fileEditedAt.value(file->uuid) > editsBefore;
                });
                if (editedMeanwhile) {
                    startLoad({group, true, std::move(state->completion)});
                    return;
                }
                // The rows and documents a reload replaces are released on the queue: freeing a
                // large group's cells would otherwise hold the main thread after the new ones
                // are in.
                m_queue->post([replaced = std::exchange(group->valueSets, rows),
                               replacedDocuments = std::exchange(group->documents, documents)]() mutable {
                    replaced.clear();
                    replacedDocuments.clear();
                });
                group->status = LocalizableStatus::ready;
                // A file that could not be read shows none of its entries and is never written:
                // the user learns which one, and where it broke.
                for (const FileDocumentSlotPtr &slot : std::as_const(documents)) {
                    const LocalFileDocumentPtr document = slot->document();
                    if (document && document->error)
                        uiServices()->showError(makeError<FileReadError>(document->path, *document->error));
                }
                // Kept on the main thread, where every reader of the descriptors runs.
                m_sortDescriptors = descriptors;
                if (project)
                    m_groupProjects.insert(group->uuid, project);
                dropHeldSaves(group->uuid);
                Q_EMIT rowsReplaced(group->uuid);
            }
            if (state->completion)
                state->completion();
            finishLoad();
        });
    };
    // Merges the files that are read and next in order, on the thread of the read that made them
    // ready; the thread that merges the last file finishes the build.
    auto mergeReady = [this, files, center, state, finish, descriptors] {
        std::unique_lock lock(state->mutex);
        if (state->merging)
            return; // the merging thread sees this file ready when it looks again
        state->merging = true;
        while (state->merged < state->read.size() && state->read[state->merged]) {
            const size_t f = state->merged;
            lock.unlock();
            state->merger->add(*files[qsizetype(f)], state->lines[f]);
            std::shared_ptr<const FirstFileRows> first;
            if (f == 0 && state->read.size() > 1) {
                first = state->merger->firstFileRows();
                // The first file's rows are most rows: they are ordered while the others are read.
                if (sortsByKeyFirst(descriptors)) {
                    state->presort = std::make_shared<KeyPresort>(state->merger->rowKeys());
                    m_queue->post([presort = state->presort] { presort->run(); });
                }
            }
            center->post(LocalizeViewModel::fileWatchNotification(), {}, {{kUuidKey, files[qsizetype(f)]->uuid}});
            lock.lock();
            if (first)
                state->firstFileRows = std::move(first);
            ++state->merged;
        }
        state->merging = false;
        const bool done = state->merged == state->read.size();
        lock.unlock();
        if (done)
            finish();
    };
    auto build = [this, files, byPath, reader, project, state, center, finish, mergeReady] {
        if (!project || !reader || files.isEmpty()) {
            m_queue->post([files, project, state, center, finish] {
                // Nothing to read: a project's files are still announced, with no lines.
                if (project) {
                    for (const FilePtr &file : files) {
                        PreparedLines none;
                        state->merger->add(*file, none);
                        center->post(LocalizeViewModel::fileWatchNotification(), {}, {{kUuidKey, file->uuid}});
                    }
                }
                finish();
            });
            return;
        }
        // One reader per thread, each taking the next path in order until none is left: fewer
        // posts than paths, and no thread left idle while a path waits.
        auto readPaths = [files, byPath, reader, state, mergeReady] {
            for (;;) {
                const qsizetype p = state->nextPath.fetch_add(1);
                if (p >= byPath.size())
                    return;
                const QList<qsizetype> &indices = byPath[p];
                LocalFileDocumentPtr document;
                for (const qsizetype i : indices) {
                    // The first file's rows as they are once this file is parsed.
                    LinePreparer preparer(files[i]->language, [&state] {
                        std::lock_guard lock(state->mutex);
                        return state->firstFileRows;
                    });
                    document = reader->readInto(*files[i], document, preparer);
                    state->lines[static_cast<size_t>(i)] = preparer.finish();
                }
                {
                    std::lock_guard lock(state->mutex);
                    state->documents[static_cast<size_t>(p)] = std::move(document);
                    for (const qsizetype i : indices)
                        state->read[static_cast<size_t>(i)] = true;
                }
                mergeReady();
            }
        };
        const qsizetype readers = std::min(byPath.size(), qsizetype(std::max(1, QThread::idealThreadCount())));
        for (qsizetype k = 0; k < readers; ++k)
            m_queue->post(readPaths);
    };
    // A file still being written is read once its write has finished.
    m_writes.whenIdle(paths, std::move(build));
}

void LocalizeViewModel::finishLoad()
{
    while (!m_pendingLoads.empty()) {
        LoadRequest next = std::move(m_pendingLoads.front());
        m_pendingLoads.pop_front();
        // The latest selection wins: requests for groups the user has already left are skipped.
        if (next.group != selectGroup()) {
            if (next.completion)
                next.completion();
            continue;
        }
        startLoad(std::move(next));
        return;
    }
    m_loading = false;
    isLoadingValueSets.set(false);
}

QList<FileValueSetPtr> LocalizeViewModel::sortedByDefault(const QList<FileValueSetPtr> &rows, const FileGroup &group)
{
    m_sortDescriptors = defaultDescriptors(group.languages());
    return sortedRows(rows, m_sortDescriptors);
}

void LocalizeViewModel::sortValueSets(const QList<VSSortDescriptor> &descriptors, std::function<void()> completion)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return;
    // The compared texts are copied here; the queue never reads rows the main thread may edit.
    auto snapshot = std::make_shared<const RowSortSnapshot>(snapshotForSort(group->valueSets, descriptors));
    std::weak_ptr<bool> alive = m_alive;
    m_queue->post([this, alive, group, snapshot, completion = std::move(completion)]() mutable {
        QList<FileValueSetPtr> sortedList = sortedRows(*snapshot);
        mainQueue().post([this, alive, group, snapshot, sortedList = std::move(sortedList),
                          completion = std::move(completion)] {
            if (!alive.lock())
                return;
            // Stored on the main thread; when an edit added or removed rows meanwhile, the
            // current rows are sorted again here so none is lost.
            if (group->valueSets == snapshot->rows)
                group->valueSets = sortedList;
            else
                group->valueSets = sortedRows(group->valueSets, snapshot->descriptors);
            m_sortDescriptors = snapshot->descriptors;
            Q_EMIT rowsReplaced(group->uuid);
            if (completion)
                completion();
        });
    });
}

// Edits ----------------------------------------------------------------------------------------

void LocalizeViewModel::armSave(const QString &uuid, Language language)
{
    // The file's own debounce, armed directly: one second after its last edit the save runs
    // here on the main thread, where the rows and the dirty marks live.
    const auto watcher = m_saveFileSubscribers.value(uuid);
    if (!watcher)
        return;
    std::weak_ptr<bool> alive = m_alive;
    watcher->debouncer->call([this, alive, uuid, language] {
        if (alive.lock())
            saveFile(uuid, language);
    });
}

void LocalizeViewModel::touchFile(const FileGroupPtr &group, Language language)
{
    const FilePtr file = group->file(language);
    if (!file)
        return;
    // The same file edited through another group object (a project added twice): that group's
    // edits are saved first, since the mark below would hand the save to this group's rows.
    const auto other = m_dirtyOwners.constFind(file->uuid);
    if (other != m_dirtyOwners.constEnd() && other->group != group)
        saveFile(file->uuid, other->language);
    m_dirtyFilesUUids.append(file->uuid);
    m_fileEditedAt.insert(file->uuid, ++m_editSequence);
    // The save goes through this group and the project that read it, whatever is selected
    // when the delay ends.
    LocalizeProjectPtr project = m_groupProjects.value(group->uuid).lock();
    if (!project)
        project = selectProj.value();
    m_dirtyOwners.insert(file->uuid, DirtyOwner{group, project, language});
    armSave(file->uuid, language);
    prepareSave(group, file, project);
}

void LocalizeViewModel::prepareSave(const FileGroupPtr &group, const FilePtr &file, const LocalizeProjectPtr &project)
{
    const FileDocumentSlotPtr slot = group->documents.value(file->path);
    if (!slot || slot->savedLines || !project)
        return;
    const LocalFileDocumentPtr document = slot->document();
    const std::shared_ptr<LocalFileWriter> writer = writerFor(*project);
    if (!document || !writer || !writer->preparesLines(*file))
        return;
    // The save compares the rows with these lines instead of taking them anew.
    const bool withBaseIndex = writer->needsBaseIndex(*file);
    const FileLines lines(group->lineValueHolders(*file, withBaseIndex));
    slot->savedLines = FileDocumentSlot::SavedLines{file->language, withBaseIndex, lines};
    // On the file's lane, before its save: the save then starts from what this derived, unless
    // a write or a reload replaced the document meanwhile.
    m_writes.enqueue(
        file->path,
        [writer, lines, fileCopy = std::make_shared<const File>(*file), slot, document]() -> FileWriteQueue::WriteResult {
            if (LocalFileDocumentPtr prepared = writer->prepareLines(lines, *fileCopy, document))
                slot->replaceDocument(document, std::move(prepared));
            return {};
        },
        {});
}

EditResult LocalizeViewModel::addValueSets(const QList<FileValueSetPtr> &rows)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    const QList<FileValueSetPtr> before = group->valueSets;
    QList<FileValueSetPtr> all = before;
    all.append(rows);
    QList<Language> languages;
    for (const FileValueSetPtr &row : rows) {
        for (const FileLineValuePtr &value : row->values)
            languages.append(value->language);
    }
    all = sortedRows(all, m_sortDescriptors);
    group->valueSets = all;
    for (const Language &language : languages)
        touchFile(group, language);
    m_deps.analytics->report(AnalyticsEvent::localAddKeyValuePairs());

    // Sorting may also move rows edited since the last sort: then the rows are announced anew.
    QSet<QUuid> added;
    for (const FileValueSetPtr &row : rows)
        added.insert(row->uuid);
    QList<int> positions;
    qsizetype kept = 0;
    bool keptOrder = true;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (added.contains(all[i]->uuid))
            positions.append(int(i));
        else if (kept < before.size() && before[kept] == all[i])
            ++kept;
        else
            keptOrder = false;
    }
    if (keptOrder)
        Q_EMIT rowsInserted(group->uuid, positions);
    else
        Q_EMIT rowsReplaced(group->uuid);
    return EditResult::applied({});
}

EditResult LocalizeViewModel::removeValueSets(const QList<FileValueSetPtr> &rows)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    QSet<QUuid> removed;
    for (const FileValueSetPtr &row : rows)
        removed.insert(row->uuid);
    QList<FileValueSetPtr> remaining;
    QList<Language> languages;
    QSet<Language> seen;
    auto collect = [&](const FileValueSet &row) {
        for (const FileLineValuePtr &value : row.values) {
            if (!seen.contains(value->language)) {
                seen.insert(value->language);
                languages.append(value->language);
            }
        }
    };
    QList<int> positions;
    for (qsizetype i = 0; i < group->valueSets.size(); ++i) {
        const FileValueSetPtr &row = group->valueSets[i];
        if (removed.contains(row->uuid)) {
            // The files of the removed rows are written too, so that removing the last rows of
            // a language still reaches the disk.
            collect(*row);
            positions.append(int(i));
        } else {
            remaining.append(row);
        }
    }
    if (positions.isEmpty())
        return EditResult::unchanged();
    for (const FileValueSetPtr &row : remaining)
        collect(*row);
    group->valueSets = remaining;
    for (const Language &language : languages)
        touchFile(group, language);
    Q_EMIT rowsRemoved(group->uuid, positions);
    return EditResult::applied({});
}

std::expected<void, Error> LocalizeViewModel::validateEdit(const FileValueSet &row, const QString &column,
                                                           const std::optional<QString> &newText) const
{
    return validateEdit(selectGroup(), row, column, newText);
}

std::expected<void, Error> LocalizeViewModel::validateEdit(const FileGroupPtr &group, const FileValueSet &row,
                                                           const QString &column,
                                                           const std::optional<QString> &newText) const
{
    if (!group)
        return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    if (column != kKeyColumn)
        return {};
    if (group->fileType() == FileType::xcstrings) {
        if (row.key.isEmpty())
            return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::keyIsEmpty));
        for (const FileLineValuePtr &value : row.values) {
            if (const auto extra = xcodeExtra(value->extras)) {
                if (extra->hasVariation())
                    return std::unexpected(
                        makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::modifyKeyNotSupport));
                break;
            }
        }
    }
    if (group->fileType() == FileType::xml) {
        // Array and plurals keys are made from the element's name and the item's place or
        // quantity; the file has no single name to change.
        const QString kind = row.extras.value(XMLExtrasKey::XMLStringNodeName).toString();
        if (kind == rawValue(XMLStringNodeName::stringArray) || kind == rawValue(XMLStringNodeName::plurals))
            return std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::modifyKeyNotSupport));
    }
    if (!newText || *newText == row.key)
        return {};
    // A renamed key must still work as a key: the same checks as a new key.
    const QString &key = *newText;
    if (key.isEmpty())
        return std::unexpected(makeError<KeyRenameError>(KeyRenameError::Case::empty, key));
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); }))
        return std::unexpected(makeError<KeyRenameError>(KeyRenameError::Case::whitespace, key));
    const QString normalized = normalizedKey(key);
    for (const FileValueSetPtr &other : group->valueSets) {
        if (other->uuid != row.uuid && normalizedKey(other->key) == normalized)
            return std::unexpected(makeError<KeyRenameError>(KeyRenameError::Case::duplicate, key));
    }
    return {};
}

EditResult LocalizeViewModel::setValue(const QString &text, const FileValueSetPtr &row, const QString &column)
{
    return setValue(text, row, column, selectGroup());
}

EditResult LocalizeViewModel::setValue(const QString &text, const FileValueSetPtr &row, const QString &column,
                                       const FileGroupPtr &group)
{
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    if (!row)
        return EditResult::unchanged();

    if (column == kKeyColumn) {
        const QString old = row->key;
        if (text == old)
            return EditResult::unchanged({old});
        if (auto valid = validateEdit(group, *row, column, text); !valid)
            return EditResult::refused(valid.error(), {old}); // the key stays as it is
        row->key = text;
        for (const Language &language : row->languages())
            touchFile(group, language);
        Q_EMIT rowChanged(group->uuid, row->uuid);
        return EditResult::applied({old});
    }

    if (column == kCommentColumn) {
        const QString old = row->comment;
        if (text == old)
            return EditResult::unchanged({old});
        row->comment = text;
        QList<QUuid> changed{row->uuid};
        if (group->fileType() == FileType::xcstrings) {
            // A String Catalog keeps one comment per entry: the rows of its variations share it.
            if (const auto extra = xcodeExtra(row->extras)) {
                for (const FileValueSetPtr &other : group->valueSets) {
                    const auto otherExtra = xcodeExtra(other->extras);
                    if (other != row && otherExtra && otherExtra->uuid == extra->uuid && other->comment != text) {
                        other->comment = text;
                        changed.append(other->uuid);
                    }
                }
            }
        }
        for (const Language &language : row->languages())
            touchFile(group, language);
        for (const QUuid &uuid : changed)
            Q_EMIT rowChanged(group->uuid, uuid);
        return EditResult::applied({old});
    }

    const auto language = columnLanguage(column);
    if (!language)
        return EditResult::unchanged();
    const QString old = cellText(*row, *language);
    if (text == old)
        return EditResult::unchanged({old});
    row->setValue(text, *language);
    touchFile(group, *language);
    Q_EMIT cellChanged(group->uuid, row->uuid, *language);
    return EditResult::applied({old});
}

EditResult LocalizeViewModel::writeColumn(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                                          const QString &column, const QStringList &values, bool fillOnly)
{
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    const auto language = columnLanguage(column);
    if (rows.size() != values.size() || !language)
        return EditResult::unchanged();
    QStringList previous;
    previous.reserve(rows.size());
    QList<QUuid> changed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString old = cellText(*rows[i], *language);
        if (fillOnly && !old.isEmpty())
            continue;
        if (old != values[i]) {
            rows[i]->setValue(values[i], *language);
            changed.append(rows[i]->uuid);
        }
        previous.append(old);
    }
    // A column whose texts all stayed as they were is not written.
    if (changed.isEmpty())
        return EditResult::unchanged(previous);
    touchFile(group, *language);
    for (const QUuid &uuid : changed)
        Q_EMIT cellChanged(group->uuid, uuid, *language);
    return EditResult::applied(previous);
}

EditResult LocalizeViewModel::setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                               const QStringList &values)
{
    return writeColumn(selectGroup(), rows, column, values, true);
}

EditResult LocalizeViewModel::setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                                               const QString &column, const QStringList &values)
{
    return writeColumn(group, rows, column, values, true);
}

EditResult LocalizeViewModel::restoreColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                                   const QStringList &values)
{
    return writeColumn(selectGroup(), rows, column, values, false);
}

EditResult LocalizeViewModel::clearColumnValues(const QList<FileValueSetPtr> &rows, const QString &column)
{
    return writeColumn(selectGroup(), rows, column, QStringList(rows.size()), false);
}

EditResult LocalizeViewModel::clearValues(const FileValueSetPtr &row, const QStringList &columns)
{
    const FileGroupPtr group = selectGroup();
    if (!group)
        return EditResult::refused(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noGroupName));
    if (!row || columns.isEmpty())
        return EditResult::unchanged();
    QStringList previous;
    bool changed = false;
    for (const QString &column : columns) {
        const auto language = columnLanguage(column);
        if (!language)
            continue;
        const QString old = cellText(*row, *language);
        if (!old.isEmpty()) {
            row->setValue(QString(), *language);
            touchFile(group, *language);
            Q_EMIT cellChanged(group->uuid, row->uuid, *language);
            changed = true;
        }
        previous.append(old);
    }
    return changed ? EditResult::applied(previous) : EditResult::unchanged(previous);
}

// Saving ---------------------------------------------------------------------------------------

void LocalizeViewModel::subscribeFileWatchNotifications()
{
    std::weak_ptr<bool> alive = m_alive;
    m_watchFileSubscriber = m_center.addObserver(
        fileWatchNotification(),
        [this, alive](const Notification &notification) {
            if (alive.lock())
                watchFile(notification.userInfo.value(kUuidKey).toString());
        },
        &mainQueue());
    m_unwatchFileSubscriber = m_center.addObserver(
        fileUnWatchNotification(),
        [this, alive](const Notification &notification) {
            if (alive.lock())
                unwatchFile(notification.userInfo.value(kUuidKey).toString());
        },
        &mainQueue());
}

void LocalizeViewModel::watchFile(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    // A file watched again keeps its subscription: replacing it would drop a waiting save.
    if (!m_saveFileSubscribers.contains(uuid)) {
        auto watcher = std::make_shared<FileWatcher>();
        watcher->debouncer = std::make_unique<Debouncer>(m_deps.saveDelayMs, mainQueue());
        m_saveFileSubscribers.insert(uuid, watcher);
    }
    qCDebug(lcEditor).noquote() << QStringLiteral("watch - watcher count: ") + QString::number(m_saveFileSubscribers.size())
            + QStringLiteral(" -- ") + uuid;
}

void LocalizeViewModel::unwatchFile(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    flushSaves([&uuid](const QString &dirty) { return dirty == uuid; });
    m_saveFileSubscribers.remove(uuid);
    qCDebug(lcEditor).noquote() << QStringLiteral("unwatch - watcher count: ") + QString::number(m_saveFileSubscribers.size());
}

void LocalizeViewModel::saveFile(const QString &uuid, std::optional<Language> language)
{
    if (!m_dirtyFilesUUids.contains(uuid))
        return;
    // Waits for the user's choice: a save now would overwrite what they have not seen.
    if (heldSaveIndex(uuid) >= 0)
        return;
    const DirtyOwner owner = m_dirtyOwners.value(uuid);
    if (!owner.group)
        return;
    // A save matches a file by uuid and language; the files of one String Catalog share the uuid.
    const Language wanted = language.value_or(owner.language);
    FilePtr file;
    for (const FilePtr &candidate : owner.group->files) {
        if (candidate->uuid == uuid && candidate->language == wanted) {
            file = candidate;
            break;
        }
    }
    if (!file)
        return; // the language's file is gone; the mark stays

    std::shared_ptr<LocalFileWriter> writer = owner.project ? writerFor(*owner.project) : nullptr;
    if (!writer) {
        uiServices()->showError(makeError<FileSaveError>(file->path, makeError<SystemError>(UIText::text(u"request_fail"))));
        return;
    }

    // Snapshot and clearing of the mark happen together here, on the main thread, so an edit
    // made while the file is written marks it again and is saved by the next write.
    // The lines the last save of the file took serve again for what did not change since.
    const FileDocumentSlotPtr document = owner.group->documentSlot(file->path);
    const bool withBaseIndex = writer->needsBaseIndex(*file);
    const auto &saved = document->savedLines;
    const FileLines holders = saved && saved->language == file->language && saved->withBaseIndex == withBaseIndex
                                  ? owner.group->fileLines(*file, withBaseIndex, saved->lines)
                                  : FileLines(owner.group->lineValueHolders(*file, withBaseIndex));
    document->savedLines = FileDocumentSlot::SavedLines{file->language, withBaseIndex, holders};
    Extras extras;
    if (const auto source = sourceLanguage(*this, owner.group)) {
        if (const FilePtr sourceFile = owner.group->file(*source))
            extras = sourceFile->extras;
    }
    // Rows are copied only for writers that read them: large groups would copy every cell.
    const QList<FileValueSetPtr> rows = writer->needsRows(*file) ? deepCopy(owner.group->valueSets)
                                                                 : QList<FileValueSetPtr>();
    // The lane takes the document when the write runs: a write queued behind another gets the
    // document that one returned.
    const auto fileCopy = std::make_shared<const File>(*file);
    // An Info.plist row may stand for a build setting: that change goes through the project
    // file's lane.
    const ProjectFileDocumentPtr projectFile = owner.project ? owner.project->projectFile() : nullptr;
    m_dirtyFilesUUids.removeAll(uuid);
    m_dirtyOwners.remove(uuid);

    std::weak_ptr<bool> alive = m_alive;
    ++m_unfinishedWrites;
    // What the write found changed on disk by someone else, handed to the main thread.
    auto outside = std::make_shared<std::shared_ptr<const OutsideChanges>>();
    m_writes.enqueue(
        file->path,
        [writer, holders, fileCopy, extras, document, rows, projectFile, outside]() -> FileWriteQueue::WriteResult {
            auto written = writer->writeLines(holders, *fileCopy, extras, document->document(), rows, projectFile);
            if (!written)
                return std::unexpected(written.error());
            if (*written)
                *outside = outsideChangesOf(**written);
            document->setDocument(std::move(*written));
            return {};
        },
        [this, alive, uuid, owner, fileCopy, holders, outside](const FileWriteQueue::WriteResult &result) {
            if (!alive.lock())
                return;
            --m_unfinishedWrites;
            if (result) {
                if (*outside)
                    takeOutsideChanges(uuid, owner, *fileCopy, holders, **outside);
                return;
            }
            // Still unsaved: marked again (unless a newer edit already did) and reported.
            if (!m_dirtyFilesUUids.contains(uuid)) {
                m_dirtyFilesUUids.append(uuid);
                m_dirtyOwners.insert(uuid, owner);
            }
            if (errorAs<FileGoneError>(result.error())) {
                // Not made again without the user choosing so; the edits stay in the table.
                if (heldSaveIndex(uuid) < 0) {
                    HeldSave held;
                    held.fileUuid = uuid;
                    held.path = fileCopy->path;
                    held.group = owner.group ? owner.group->uuid : QUuid();
                    held.language = fileCopy->language;
                    held.deleted = true;
                    m_heldSaves.append(held);
                    m_heldOwners.insert(uuid, owner);
                    Q_EMIT fileDeletedOutside(uuid, fileCopy->path);
                }
                return;
            }
            uiServices()->showError(makeError<FileSaveError>(fileCopy->path, result.error()));
        });
}

qsizetype LocalizeViewModel::heldSaveIndex(const QString &fileUuid) const
{
    for (qsizetype i = 0; i < m_heldSaves.size(); ++i) {
        if (m_heldSaves[i].fileUuid == fileUuid)
            return i;
    }
    return -1;
}

void LocalizeViewModel::takeOutsideChanges(const QString &uuid, const DirtyOwner &owner, const File &file,
                                           const FileLines &saved, const OutsideChanges &outside)
{
    if (!owner.group)
        return;
    // What the save took of each changed entry: a cell edited again since keeps its new text.
    QHash<QString, QString> savedValues;
    for (qsizetype i = 0; i < saved.size(); ++i) {
        const QString &key = saved.record(i).key;
        if (outside.values.contains(key))
            savedValues.insert(key, saved.value(i));
    }
    const QSet<QString> conflicts(outside.conflicts.cbegin(), outside.conflicts.cend());
    HeldSave held;
    held.fileUuid = uuid;
    held.path = file.path;
    held.group = owner.group->uuid;
    held.language = file.language;
    for (const FileValueSetPtr &row : std::as_const(owner.group->valueSets)) {
        const auto value = outside.values.constFind(row->key);
        if (value == outside.values.cend())
            continue;
        if (conflicts.contains(row->key)) {
            held.keys.append(row->key);
            held.rows.insert(row->uuid);
            held.fileValues.insert(row->key, *value);
            Q_EMIT cellChanged(owner.group->uuid, row->uuid, file.language);
            continue;
        }
        const QString now = cellValue(*row, file.language);
        if (now != savedValues.value(row->key) || now == value->value_or(QString()))
            continue;
        row->setValue(value->value_or(QString()), file.language);
        Q_EMIT cellChanged(owner.group->uuid, row->uuid, file.language);
    }
    if (held.keys.isEmpty())
        return;
    // The cells keep the edits: the file stays marked, its save waits for the user.
    if (!m_dirtyFilesUUids.contains(uuid)) {
        m_dirtyFilesUUids.append(uuid);
        m_dirtyOwners.insert(uuid, owner);
    }
    if (const qsizetype at = heldSaveIndex(uuid); at >= 0)
        m_heldSaves.removeAt(at);
    m_heldSaves.append(held);
    m_heldOwners.insert(uuid, owner);
    Q_EMIT saveConflictFound(uuid, file.path, held.keys);
}

void LocalizeViewModel::dropHeldSaves(const QUuid &group)
{
    // The rows were read again from disk: the edits the choice was about are gone with them.
    for (qsizetype i = m_heldSaves.size() - 1; i >= 0; --i) {
        if (m_heldSaves[i].group != group)
            continue;
        const QString uuid = m_heldSaves.takeAt(i).fileUuid;
        m_heldOwners.remove(uuid);
        m_dirtyFilesUUids.removeAll(uuid);
        m_dirtyOwners.remove(uuid);
    }
}

QList<LocalizeViewModel::HeldSave> LocalizeViewModel::heldSaves() const
{
    return m_heldSaves;
}

bool LocalizeViewModel::isConflicted(const QUuid &row, Language language) const
{
    for (const HeldSave &held : m_heldSaves) {
        if (held.language == language && held.rows.contains(row))
            return true;
    }
    return false;
}

void LocalizeViewModel::resolveConflicts(const QString &fileUuid, bool keepMine)
{
    const qsizetype at = heldSaveIndex(fileUuid);
    if (at < 0 || m_heldSaves[at].deleted)
        return;
    const HeldSave held = m_heldSaves.takeAt(at);
    const DirtyOwner owner = m_heldOwners.take(fileUuid);
    if (owner.group) {
        for (const FileValueSetPtr &row : std::as_const(owner.group->valueSets)) {
            if (!held.rows.contains(row->uuid))
                continue;
            if (!keepMine)
                row->setValue(held.fileValues.value(row->key).value_or(QString()), held.language);
            Q_EMIT cellChanged(owner.group->uuid, row->uuid, held.language);
        }
    }
    // The file was told what the cells were shown from now on: the table's values are written
    // as edits, the file's values taken leave their entries as they are.
    if (!m_dirtyFilesUUids.contains(fileUuid) && owner.group) {
        m_dirtyFilesUUids.append(fileUuid);
        m_dirtyOwners.insert(fileUuid, owner);
    }
    saveFile(fileUuid, held.language);
}

void LocalizeViewModel::resolveDeletedFile(const QString &fileUuid, bool writeAgain)
{
    const qsizetype at = heldSaveIndex(fileUuid);
    if (at < 0 || !m_heldSaves[at].deleted)
        return;
    const HeldSave held = m_heldSaves.takeAt(at);
    const DirtyOwner owner = m_heldOwners.take(fileUuid);
    if (!owner.group)
        return;
    if (writeAgain) {
        // Written as a new file, whole, from the rows.
        const FileDocumentSlotPtr slot = owner.group->documentSlot(held.path);
        slot->setDocument(nullptr);
        slot->savedLines.reset();
        if (!m_dirtyFilesUUids.contains(fileUuid)) {
            m_dirtyFilesUUids.append(fileUuid);
            m_dirtyOwners.insert(fileUuid, owner);
        }
        saveFile(fileUuid, held.language);
        return;
    }
    // The edits go; the cells show the file as it is: gone.
    m_dirtyFilesUUids.removeAll(fileUuid);
    m_dirtyOwners.remove(fileUuid);
    if (const auto watcher = m_saveFileSubscribers.value(fileUuid))
        watcher->debouncer->cancel();
    QList<Language> languages;
    for (const FilePtr &file : std::as_const(owner.group->files)) {
        if (file->uuid == fileUuid && file->path == held.path)
            languages.append(file->language);
    }
    for (const FileValueSetPtr &row : std::as_const(owner.group->valueSets)) {
        for (const Language &language : std::as_const(languages)) {
            if (!cellValue(*row, language).isEmpty()) {
                row->setValue(QString(), language);
                Q_EMIT cellChanged(owner.group->uuid, row->uuid, language);
            }
        }
    }
}

// Languages -----------------------------------------------------------------------------------

void LocalizeViewModel::addLanguage(Language language, LanguageCompletion completion)
{
    changeLanguage(true, language, std::move(completion));
}

void LocalizeViewModel::removeLanguage(Language language, LanguageCompletion completion)
{
    changeLanguage(false, language, std::move(completion));
}

void LocalizeViewModel::changeLanguage(bool add, Language language, LanguageCompletion completion)
{
    auto finish = [completion](const std::expected<void, Error> &result) {
        if (completion)
            completion(result);
    };
    const LocalizeProjectPtr project = selectProj.value();
    if (!project)
        return finish(std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noProj)));
    // Only the Xcode writer needs the path; the others work from the groups' files.
    const bool ios = project->type == LocalizeProjectType::ios;
    const std::optional<QString> path = project->resolvedPath();
    if (ios && !path)
        return finish(std::unexpected(makeError<XcodeFileWriteError>(XcodeFileWriteError::Case::noProjPath)));
    std::shared_ptr<LocalFileWriter> writer = writerFor(*project);
    if (!writer)
        return finish(std::unexpected(makeError<SystemError>(UIText::text(u"request_fail"))));
    const QList<FileGroupPtr> groups = fileGroups(project);
    const ProjectFileDocumentPtr projectFile = ios ? project->projectFile() : nullptr;

    // Waiting saves go first and are waited for: a .strings write queued behind the removal
    // would make the removed file again.
    QSet<QString> uuids;
    QStringList paths;
    for (const FileGroupPtr &group : groups) {
        for (const FilePtr &file : group->files) {
            uuids.insert(file->uuid);
            paths.append(file->path);
        }
    }
    flushSaves([&uuids](const QString &uuid) { return uuids.contains(uuid); });

    std::weak_ptr<bool> alive = m_alive;
    m_writes.whenIdle(paths, [this, alive, add, language, writer, groups, projectFile, path = path.value_or(QString()),
                              finish]() {
        if (!alive.lock())
            return;
        // The writer changes copies of the groups off the main thread; the groups themselves
        // change here, on the main thread.
        QList<FileGroupPtr> copies;
        for (const FileGroupPtr &group : groups)
            copies.append(std::make_shared<FileGroup>(*group));
        m_queue->post([this, alive, add, language, writer, groups, copies, projectFile, path, finish]() {
            auto result = add ? writer->addLanguage(language, copies, path, projectFile)
                              : writer->removeLanguage(language, copies, path, projectFile);
            mainQueue().post([this, alive, add, groups, copies, result = std::move(result), finish]() {
                if (!alive.lock())
                    return;
                // What the writer did on disk before a failure stays done: the groups follow it.
                for (qsizetype i = 0; i < groups.size(); ++i)
                    groups[i]->files = copies[i]->files;
                if (!result)
                    return finish(std::unexpected(result.error()));
                if (!add) {
                    // A removed file is never saved again.
                    QSet<QString> remaining;
                    for (const FileGroupPtr &group : groups) {
                        for (const FilePtr &file : group->files)
                            remaining.insert(file->uuid);
                    }
                    for (const FilePtr &file : *result) {
                        if (!remaining.contains(file->uuid)) {
                            m_dirtyFilesUUids.removeAll(file->uuid);
                            m_dirtyOwners.remove(file->uuid);
                        }
                    }
                }
                for (const FilePtr &file : *result)
                    m_center.post(fileWatchNotification(), {}, {{kUuidKey, file->uuid}});
                finish({});
            });
        });
    });
}

void LocalizeViewModel::reportStoreFailure(const std::expected<void, Error> &result)
{
    // The list on screen has already changed; the user must learn that it was not stored.
    if (!result)
        uiServices()->showError(result.error());
}

std::shared_ptr<UiKitServices> LocalizeViewModel::uiServices() const
{
    return m_deps.ui;
}

void LocalizeViewModel::flushSaves(const std::function<bool(const QString &)> &which)
{
    QStringList uuids;
    for (const QString &uuid : m_dirtyFilesUUids) {
        if (!uuids.contains(uuid) && which(uuid))
            uuids.append(uuid);
    }
    for (const QString &uuid : uuids) {
        if (const auto watcher = m_saveFileSubscribers.value(uuid))
            watcher->debouncer->cancel();
        saveFile(uuid, std::nullopt);
    }
}

bool LocalizeViewModel::flushPendingSaves()
{
    flushSaves([](const QString &) { return true; });
    m_writes.waitForAll();
    // The writes' results wait on the main queue; at quit the event loop may never run again,
    // so they are delivered now: a failure marks its file dirty and is shown while the user can
    // still act on it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return !hasPendingSaves();
}

void LocalizeViewModel::cancelFileWatchers()
{
    flushSaves([](const QString &) { return true; });
    m_watchFileSubscriber.cancel();
    m_unwatchFileSubscriber.cancel();
    m_saveFileSubscribers.clear();
    qCDebug(lcEditor).noquote() << QStringLiteral("cancel - watcher count: ") + QString::number(m_saveFileSubscribers.size());
}

bool LocalizeViewModel::hasPendingSaves() const
{
    return !m_dirtyFilesUUids.isEmpty() || m_unfinishedWrites > 0;
}

// Projects -------------------------------------------------------------------------------------

void LocalizeViewModel::appendProject(const LocalizeProjectPtr &project)
{
    if (!project)
        return;
    QList<LocalizeProjectPtr> list = projects.value();
    list.append(project);
    projects.set(list);
    selectProj.set(project);
    reportStoreFailure(m_deps.projectStore->saveWithPaths(*project));
    fileGroups(project);
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    auto *bundleReader = dynamic_cast<BundleValueReader *>(reader.get());
    const QSet<QString> names = project->bundleDisplayNames(bundleReader);
    const QSet<QString> bundleIds = project->bundleIds(bundleReader);
    m_deps.analytics->report(AnalyticsEvent::createLocal(QStringList(names.begin(), names.end()),
                                                         QStringList(bundleIds.begin(), bundleIds.end())));
}

QSet<QString> LocalizeViewModel::bundleIds(const LocalizeProjectPtr &project)
{
    if (!project)
        return {};
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    return project->bundleIds(dynamic_cast<BundleValueReader *>(reader.get()));
}

QSet<QString> LocalizeViewModel::bundleDisplayNames(const LocalizeProjectPtr &project)
{
    if (!project)
        return {};
    const std::shared_ptr<LocalFileReader> reader = readerFor(*project);
    return project->bundleDisplayNames(dynamic_cast<BundleValueReader *>(reader.get()));
}

void LocalizeViewModel::reportAnalytics(const AnalyticsEvent &event)
{
    m_deps.analytics->report(event);
}

void LocalizeViewModel::updateProject(const LocalizeProjectPtr &project)
{
    if (!project)
        return;
    QList<LocalizeProjectPtr> list = projects.value();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const LocalizeProjectPtr &p) { return p->id == project->id; });
    if (it == list.end())
        return;
    *it = project;
    projects.set(list);

    const FileGroupPtr selected = selectGroup();
    bool keep = false;
    if (selected) {
        const QString digest = groupDigest(*selected);
        const QList<FileGroupPtr> groups = fileGroups(project);
        keep = std::any_of(groups.begin(), groups.end(),
                           [&](const FileGroupPtr &g) { return groupDigest(*g) == digest; });
    }
    if (!keep)
        setSelectGroup(nullptr);

    m_storeQueue->post([this, alive = std::weak_ptr<bool>(m_alive), store = m_deps.projectStore, project] {
        auto result = store->saveReplacingPaths(*project);
        if (!result)
            mainQueue().post([this, alive, result] {
                if (alive.lock())
                    reportStoreFailure(result);
            });
    });
}

void LocalizeViewModel::removeProject(const LocalizeProjectPtr &project)
{
    if (!project)
        return;
    QList<LocalizeProjectPtr> list = projects.value();
    const auto it = std::find(list.begin(), list.end(), project);
    if (it != list.end()) {
        list.erase(it);
        projects.set(list);
    }
    selectProj.set(list.isEmpty() ? nullptr : list.last());
    if (!selectProj.value())
        setSelectGroup(nullptr);
    if (list.isEmpty())
        canShowParamView.set(false);
    m_storeQueue->post([this, alive = std::weak_ptr<bool>(m_alive), store = m_deps.projectStore, project] {
        auto result = store->deleteProject(*project);
        if (!result)
            mainQueue().post([this, alive, result] {
                if (alive.lock())
                    reportStoreFailure(result);
            });
    });
}

} // namespace varnolt
