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
    QByteArray bytes;
    catalogjson::Value document;
    StringCatalog catalog;
};

/// What the rows of a catalog showed when they were last written: values by path (language and
/// value path), the comments of each row key, and the entry keys.
struct CatalogRowsView {
    QHash<QString, QString> values;
    QHash<QString, QSet<QString>> comments;
    QSet<QString> entries;
};

/// Where a group's rows stand: the catalog they were read from, or, once they were written, their
/// own view.
struct CatalogRowsSource {
    std::shared_ptr<const LoadedCatalog> catalog;
    std::shared_ptr<const CatalogRowsView> view;
};

/// Parsed catalogs by path, reused while the file's size and modification time stay the same,
/// so that a group with one file per language parses its catalog once. Thread-safe.
class CatalogCache {
public:
    explicit CatalogCache(int capacity = 4);

    /// The catalog the readers and writers use by default.
    static CatalogCache &shared();

    /// The catalog at `path`, parsed now or taken from the cache; the text says why it could
    /// not be loaded (a failure is remembered too, until the file changes).
    std::expected<std::shared_ptr<const LoadedCatalog>, QString> load(const QString &path);
    /// Records what was just written to `path`, so that the next load need not parse it again.
    void store(const QString &path, std::shared_ptr<const LoadedCatalog> catalog);
    void invalidate(const QString &path);

    /// Remembers what the rows of `path` were last read from or written as, so that a write can
    /// tell the user's edits from changes made to the file by others meanwhile.
    void rememberRows(const QString &path, CatalogRowsSource source);
    /// That source; empty when none is remembered.
    CatalogRowsSource rowsSource(const QString &path) const;

    /// How many times a file was parsed (for tests and benchmarks).
    int parseCount() const;

private:
    struct Stamp {
        std::int64_t size = -1;
        std::int64_t modified = 0;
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
    QHash<QString, std::pair<CatalogRowsSource, std::uint64_t>> m_rowsSources;
    std::uint64_t m_clock = 0;
    int m_parseCount = 0;
};

/// Parses and decodes catalog bytes (no cache).
std::expected<std::shared_ptr<const LoadedCatalog>, QString> parseCatalog(QByteArray bytes);

} // namespace varnolt
