#pragma once

#include "formats/catalog/catalogjson.h"
#include "formats/catalog/stringcatalog.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <cstdint>
#include <expected>
#include <memory>

namespace varnolt {

/// One catalog file as read: its bytes, the parsed document (with byte ranges) and the model.
struct LoadedCatalog {
    /// Tells versions of a file apart (unique in the process).
    std::uint64_t generation = 0;
    QByteArray bytes;
    catalogjson::Value document;
    StringCatalog catalog;
};

/// What a group's rows showed of a catalog when they were read or last written: values by
/// language and value path (`catalogValueId`), the comments of each row key, and entry keys.
struct CatalogRowsView {
    QHash<QString, QString> values;
    QHash<QString, QSet<QString>> comments;
    QSet<QString> entries;
    /// Entries that a write moved to a new key, by the key their rows were read with (the rows
    /// keep that key in their extras until they are read again).
    QHash<QString, QString> renamed;

    void add(const CatalogRowsView &other);
};

/// Parsed catalogs by path, reused while the file's size and modification time stay the same,
/// so that a group with one file per language parses its catalog once. Thread-safe.
class CatalogCache {
public:
    /// Keeps the parsed documents of `capacity` files (a large catalog takes tens of MiB).
    explicit CatalogCache(int capacity = 2);

    /// The catalog the readers and writers use by default.
    static CatalogCache &shared();

    /// The catalog at `path`, parsed now or taken from the cache; the text says why it could
    /// not be loaded (a failure is remembered too, until the file changes).
    std::expected<std::shared_ptr<const LoadedCatalog>, QString> load(const QString &path);
    /// Records what was just written to `path`, so that the next load need not parse it again.
    void store(const QString &path, std::shared_ptr<const LoadedCatalog> catalog);
    void invalidate(const QString &path);

    /// Adds what one read of `path` (the version `generation`) showed to the rows' view, so
    /// that a write can tell the user's edits from changes others made to the file meanwhile.
    /// A read of another version starts a new view.
    void addReadToRowsView(const QString &path, std::uint64_t generation, const CatalogRowsView &read);
    /// Replaces the view once the rows were written as the version `generation`.
    void setRowsView(const QString &path, std::uint64_t generation, CatalogRowsView view);
    /// A copy of the rows' view of `path`, or null when none is known.
    std::shared_ptr<const CatalogRowsView> rowsView(const QString &path) const;

    /// How many times a file was parsed (for tests and benchmarks).
    int parseCount() const;

private:
    struct Stamp {
        std::int64_t size = -1;
        std::int64_t modified = 0;
        /// A file replaced by another (as atomic writers do) within one tick of the clock
        /// still differs by its inode.
        std::uint64_t inode = 0;
        friend bool operator==(const Stamp &, const Stamp &) = default;
    };
    struct Slot {
        Stamp stamp;
        std::expected<std::shared_ptr<const LoadedCatalog>, QString> result;
        std::uint64_t lastUse = 0;
    };

    static std::optional<Stamp> stampOf(const QString &path);
    void insert(const QString &path, Slot slot);

    mutable QMutex m_mutex;
    int m_capacity;
    QHash<QString, Slot> m_slots;
    struct RowsView {
        std::uint64_t generation = 0;
        CatalogRowsView view;
        std::uint64_t lastUse = 0;
    };
    RowsView &rowsViewSlot(const QString &path);
    QHash<QString, RowsView> m_rowsViews;
    std::uint64_t m_clock = 0;
    int m_parseCount = 0;
};

/// Parses and decodes catalog bytes (no cache).
std::expected<std::shared_ptr<const LoadedCatalog>, QString> parseCatalog(QByteArray bytes);

} // namespace varnolt
