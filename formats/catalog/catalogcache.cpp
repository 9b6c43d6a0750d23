/*
 * Parses String Catalog files and keeps the results in memory, so that an unchanged file still in
 * the cache is not parsed again. `load` compares a stamp of the file with the one in its slot and
 * parses on a mismatch; `store` puts in a catalog that was already parsed. Beside the parsed slots
 * there is a second map of row views, tagged with a generation and evicted separately. One mutex
 * guards both maps and one clock orders their uses; `insert` and `rowsViewSlot` rely on the caller
 * holding that mutex.
 */
#include "formats/catalog/catalogcache.h"

#include "platform/fs/files.h"

#include <QFile>
#include <QMutexLocker>

#include <atomic>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace varnolt {

std::expected<std::shared_ptr<const LoadedCatalog>, QString> parseCatalog(QByteArray bytes)
{
    auto document = catalogjson::parse(bytes);
    if (!document)
        return std::unexpected(QStringLiteral("not JSON at byte %1: %2")
                                   .arg(document.error().offset)
                                   .arg(document.error().message));
    auto catalog = StringCatalog::decode(*document);
    if (!catalog)
        return std::unexpected(QStringLiteral("not a String Catalog: ") + catalog.error());
    static std::atomic<std::uint64_t> generations{0};
    auto loaded = std::make_shared<LoadedCatalog>();
    // Counts from 1 across the whole process, and atomically because this function can run without
    // the cache's mutex. Failed parses return earlier and use up no number.
    loaded->generation = ++generations;
    loaded->bytes = std::move(bytes);
    loaded->document = std::move(*document);
    loaded->catalog = std::move(*catalog);
    return loaded;
}

// At least one slot, or `insert` would evict the entry it has just added.
CatalogCache::CatalogCache(int capacity) : m_capacity(std::max(1, capacity)) {}

CatalogCache &CatalogCache::shared()
{
    static CatalogCache cache;
    return cache;
}

std::optional<CatalogCache::Stamp> CatalogCache::stampOf(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const std::filesystem::path native(encoded.toStdString());
    std::error_code error;
    const auto size = std::filesystem::file_size(native, error);
    if (error)
        return std::nullopt;
    const auto modified = std::filesystem::last_write_time(native, error);
    if (error)
        return std::nullopt;
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0)
        return std::nullopt;
    // The inode helps where size and modification time stay equal: a file replaced by another one
    // can still be told apart.
    return Stamp{static_cast<std::int64_t>(size),
                 static_cast<std::int64_t>(modified.time_since_epoch().count()),
                 static_cast<std::uint64_t>(info.st_ino)};
}

std::expected<std::shared_ptr<const LoadedCatalog>, QString> CatalogCache::load(const QString &path)
{
    // The lock is held while parsing so that files of one group read at the same time still
    // parse the catalog once.
    QMutexLocker locker(&m_mutex);
    // The stamp is taken before the bytes are read. If the file changes in between, the slot holds
    // the older stamp, and the next load sees the difference and parses again.
    const auto stamp = stampOf(path);
    if (!stamp) {
        m_slots.remove(path);
        return std::unexpected(QStringLiteral("cannot read the file"));
    }
    if (auto it = m_slots.find(path); it != m_slots.end() && it->stamp == *stamp) {
        it->lastUse = ++m_clock;
        return it->result;
    }
    auto bytes = fs::readBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error().message);
    ++m_parseCount;
    // A failed parse is stored as well, so a broken file gives its error again without new parsing
    // while its slot and stamp last. The 0 is replaced by `insert`.
    Slot slot{*stamp, parseCatalog(std::move(*bytes)), 0};
    auto result = slot.result;
    insert(path, std::move(slot));
    return result;
}

void CatalogCache::store(const QString &path, std::shared_ptr<const LoadedCatalog> catalog)
{
    QMutexLocker locker(&m_mutex);
    const auto stamp = stampOf(path);
    // The given catalog is accepted only if its bytes equal those on disk; otherwise the slot is
    // dropped and the next `load` parses.
    if (!stamp || !catalog || fs::readBytes(path).value_or(QByteArray()) != catalog->bytes) {
        m_slots.remove(path);
        return;
    }
    insert(path, Slot{*stamp, std::move(catalog), 0});
}

void CatalogCache::invalidate(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    m_slots.remove(path);
}

void CatalogRowsView::add(const CatalogRowsView &other)
{
    values.insert(other.values);
    for (auto it = other.comments.cbegin(); it != other.comments.cend(); ++it)
        comments[it.key()].unite(it.value());
    entries.unite(other.entries);
    renamed.insert(other.renamed);
}

void CatalogCache::addReadToRowsView(const QString &path, std::uint64_t generation,
                                     const CatalogRowsView &read)
{
    QMutexLocker locker(&m_mutex);
    RowsView &slot = rowsViewSlot(path);
    if (slot.generation != generation) {
        slot.generation = generation;
        // Rows read before still carry the keys they were read with.
        slot.view = CatalogRowsView{{}, {}, {}, std::move(slot.view.renamed)};
    }
    slot.view.add(read);
}

void CatalogCache::setRowsView(const QString &path, std::uint64_t generation, CatalogRowsView view)
{
    QMutexLocker locker(&m_mutex);
    RowsView &slot = rowsViewSlot(path);
    slot.generation = generation;
    slot.view = std::move(view);
}

std::shared_ptr<const CatalogRowsView> CatalogCache::rowsView(const QString &path) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_rowsViews.constFind(path);
    // A copy, so the caller can read it without the mutex while later calls change the slot.
    return it != m_rowsViews.cend() ? std::make_shared<CatalogRowsView>(it->view) : nullptr;
}

CatalogCache::RowsView &CatalogCache::rowsViewSlot(const QString &path)
{
    // Views hold texts only; keep those of many more catalogs than parsed documents.
    while (!m_rowsViews.contains(path) && m_rowsViews.size() >= m_capacity * 16) {
        // With a capacity of 4, the 65th path pushes out the view with the smallest `lastUse`. A
        // path already present evicts nothing.
        auto oldest = m_rowsViews.begin();
        for (auto it = m_rowsViews.begin(); it != m_rowsViews.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_rowsViews.erase(oldest);
    }
    RowsView &slot = m_rowsViews[path];
    slot.lastUse = ++m_clock;
    return slot;
}

int CatalogCache::parseCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_parseCount;
}

void CatalogCache::insert(const QString &path, Slot slot)
{
    slot.lastUse = ++m_clock;
    m_slots.insert(path, std::move(slot));
    while (m_slots.size() > m_capacity) {
        auto oldest = m_slots.begin();
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_slots.erase(oldest);
    }
}

} // namespace varnolt
