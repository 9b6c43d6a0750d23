#pragma once

#include "core/storage/database.h"

#include <QDebug>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace varnolt {

/// Options of a batch save.
struct SaveDatabaseConfiguration {
    /// Before the batch, delete the rows whose `deleteColumnName` equals `deleteColumnValue`.
    bool deleteColumn = false;
    /// Before the batch, delete every row of the table; wins over `deleteColumn`.
    bool deleteAll = false;
    QString deleteColumnName = QStringLiteral("id");
    /// When absent, `deleteColumn` deletes nothing.
    std::optional<QString> deleteColumnValue;
    /// False: foreign keys are not enforced while the batch runs.
    bool checkForeignKeys = true;

    static SaveDatabaseConfiguration standard() { return {}; }
    static SaveDatabaseConfiguration uncheckedForeignKeys()
    {
        SaveDatabaseConfiguration configuration;
        configuration.checkForeignKeys = false;
        return configuration;
    }
    static SaveDatabaseConfiguration replacingAll()
    {
        SaveDatabaseConfiguration configuration;
        configuration.deleteAll = true;
        return configuration;
    }
};

/// A single ordering term of a fetch.
struct Ordering {
    QString column;
    bool ascending = true;
};

/// How a record type maps to its table. A specialisation gives:
///   static constexpr Table table;
///   static const QStringList &columns();            // the table's columns, in order; "id" first
///   static const QStringList &insertOnlyColumns();  // kept as first stored when a row is saved again
///   static QVariantList values(const R &record);    // one value per column (invalid: NULL)
///   static QString primaryKey(const R &record);
/// and, for records that can be read on their own:
///   static Result<R> decode(const Row &row);
template <typename R>
struct RecordTraits;

namespace detail {

QString quoted(const QString &identifier);
/// A failure naming a column that is not one of the table's own.
Error unknownColumn(const QString &table, const QString &column);
/// Updates the row with `values[0]` as its primary key (leaving `keep` columns as stored), or
/// inserts it when there is none.
DatabaseResult saveRow(Connection &c, const QString &table, const QStringList &columns, const QStringList &keep,
                       const QVariantList &values);
/// Reports a row that could not be read; the others are still returned.
void reportUndecodableRow(const QString &table, const Row &row, const Error &error);
/// Reports a save that nobody waited for.
void reportFailedSave(const QString &table, const QString &id, const Error &error);

} // namespace detail

/// The stored-record operations of a record type. Writes run in one transaction each and return
/// their failure; reads return what they could read (an empty list after a failure), skipping,
/// and reporting on the console, rows that do not decode. Column names are accepted only from the
/// table's own columns, and every value is bound as a parameter.
template <typename R>
class Databasable {
public:
    using Traits = RecordTraits<R>;

    static QString tableName() { return varnolt::tableName(Traits::table); }

    /// Every row, in the given order (none: the order the database yields).
    static QList<R> fetchAll(const std::optional<Ordering> &ordering = std::nullopt, Database &db = appDatabase())
        requires requires(const Row &row) { Traits::decode(row); }
    {
        QString sql = QStringLiteral("SELECT * FROM ") + detail::quoted(tableName());
        if (ordering) {
            if (!Traits::columns().contains(ordering->column))
                return {};
            sql += QStringLiteral(" ORDER BY ") + detail::quoted(ordering->column)
                   + (ordering->ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        }
        return fetch(db, sql, {});
    }

    /// The rows whose `column` equals `value`.
    static QList<R> fetchAll(const QString &column, const QString &value, Database &db = appDatabase())
        requires requires(const Row &row) { Traits::decode(row); }
    {
        if (!Traits::columns().contains(column))
            return {};
        return fetch(db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(detail::quoted(tableName()), detail::quoted(column)),
                     {value});
    }

    /// The first row whose `column` equals `value`.
    static std::optional<R> fetchOne(const QString &column, const QString &value, Database &db = appDatabase())
        requires requires(const Row &row) { Traits::decode(row); }
    {
        if (!Traits::columns().contains(column))
            return std::nullopt;
        QList<R> records = fetch(db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ? LIMIT 1").arg(detail::quoted(tableName()), detail::quoted(column)),
                                 {value});
        if (records.isEmpty())
            return std::nullopt;
        return records.first();
    }

    /// Updates the record's row, or inserts it when there is none.
    static DatabaseResult save(const R &record, Database &db = appDatabase())
    {
        return db.write([&](Connection &c) { return saveRecord(c, record); });
    }

    /// The same save, queued; nobody waits for it, so a failure is only reported on the console.
    static void saveInBackground(const R &record, Database &db = appDatabase())
    {
        db.asyncWrite([record](Connection &c) { return saveRecord(c, record); },
                      [id = Traits::primaryKey(record)](DatabaseResult result) {
                          if (!result)
                              detail::reportFailedSave(tableName(), id, result.error());
                      });
    }

    /// Saves `records` in order, after the deletion that `configuration` asks for, all in one
    /// transaction: when any record cannot be stored nothing changes and the failure is reported.
    /// `completion` runs on the calling thread before this returns.
    static Result<bool> save(const QList<R> &records, const SaveDatabaseConfiguration &configuration,
                             const std::function<void(Result<bool>)> &completion = {}, Database &db = appDatabase())
    {
        Result<bool> result = saveBatch(records, configuration, db);
        if (completion)
            completion(result);
        return result;
    }

    /// No list: every row; an empty list: none; otherwise the rows with these primary keys.
    static DatabaseResult deleteAll(const std::optional<QStringList> &keys, Database &db = appDatabase())
    {
        if (keys && keys->isEmpty())
            return {};
        return db.write([&](Connection &c) { return deleteKeys(c, keys); });
    }

    /// Deletes the record's row; no such row is no failure.
    static DatabaseResult deleteRecord(const R &record, Database &db = appDatabase())
    {
        return deleteAll(QStringList{Traits::primaryKey(record)}, db);
    }

    /// Writes only `columns` of the record's row; fails when the record has no row.
    static DatabaseResult update(const R &record, const QStringList &columns, Database &db = appDatabase())
    {
        const QStringList &all = Traits::columns();
        for (const QString &column : columns) {
            if (!all.contains(column))
                return std::unexpected(detail::unknownColumn(tableName(), column));
        }
        if (columns.isEmpty())
            return {};
        const QVariantList values = Traits::values(record);
        QStringList assignments;
        QVariantList arguments;
        for (const QString &column : columns) {
            assignments.append(detail::quoted(column) + QStringLiteral(" = ?"));
            arguments.append(values.at(all.indexOf(column)));
        }
        arguments.append(Traits::primaryKey(record));
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                .arg(detail::quoted(tableName()), assignments.join(QStringLiteral(", ")), detail::quoted(all.first()));
        return db.write([&](Connection &c) -> DatabaseResult {
            Result<int> changed = c.executeUpdate(sql, arguments);
            if (!changed)
                return std::unexpected(changed.error());
            if (*changed == 0)
                return std::unexpected(makeError<DatabaseError>(-1, QStringLiteral("no row of %1 has the key %2").arg(tableName(), Traits::primaryKey(record))));
            return {};
        });
    }

    /// UPDATE ... SET `setColumn` = `newValue` WHERE `column` = `value` (an invalid value is NULL).
    static DatabaseResult updateAll(const QString &column, const QString &value, const QString &setColumn,
                                    const QVariant &newValue, Database &db = appDatabase())
    {
        for (const QString &name : {column, setColumn}) {
            if (!Traits::columns().contains(name))
                return std::unexpected(detail::unknownColumn(tableName(), name));
        }
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                .arg(detail::quoted(tableName()), detail::quoted(setColumn), detail::quoted(column));
        return db.write([&](Connection &c) -> DatabaseResult {
            Result<int> changed = c.executeUpdate(sql, {newValue, value});
            if (!changed)
                return std::unexpected(changed.error());
            return {};
        });
    }

    /// DELETE ... WHERE `column` = `value`.
    static DatabaseResult deleteAll(const QString &column, const QString &value, Database &db = appDatabase())
    {
        if (!Traits::columns().contains(column))
            return std::unexpected(detail::unknownColumn(tableName(), column));
        return db.write([&](Connection &c) { return deleteWhere(c, column, value); });
    }

    // Steps for callers that compose several of them in one transaction of their own.

    static DatabaseResult saveRecord(Connection &c, const R &record)
    {
        return detail::saveRow(c, tableName(), Traits::columns(), Traits::insertOnlyColumns(), Traits::values(record));
    }

    static DatabaseResult deleteWhere(Connection &c, const QString &column, const QVariant &value)
    {
        if (!Traits::columns().contains(column))
            return std::unexpected(detail::unknownColumn(tableName(), column));
        Result<int> changed = c.executeUpdate(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(detail::quoted(tableName()), detail::quoted(column)), {value});
        if (!changed)
            return std::unexpected(changed.error());
        return {};
    }

private:
    static QList<R> fetch(Database &db, const QString &sql, const QVariantList &arguments)
    {
        Result<QList<Row>> rows = db.read([&](Connection &c) { return c.fetchRows(sql, arguments); });
        QList<R> records;
        if (!rows)
            return records;
        for (const Row &row : *rows) {
            Result<R> record = Traits::decode(row);
            if (record)
                records.append(std::move(*record));
            else
                detail::reportUndecodableRow(tableName(), row, record.error());
        }
        return records;
    }

    static DatabaseResult deleteKeys(Connection &c, const std::optional<QStringList> &keys)
    {
        if (!keys) {
            Result<int> changed = c.executeUpdate(QStringLiteral("DELETE FROM ") + detail::quoted(tableName()));
            if (!changed)
                return std::unexpected(changed.error());
            return {};
        }
        for (const QString &key : *keys) {
            if (DatabaseResult deleted = deleteWhere(c, Traits::columns().first(), key); !deleted)
                return deleted;
        }
        return {};
    }

    static DatabaseResult saveAll(Connection &c, const QList<R> &records, const SaveDatabaseConfiguration &configuration)
    {
        if (configuration.deleteAll) {
            if (DatabaseResult deleted = deleteKeys(c, std::nullopt); !deleted)
                return deleted;
        } else if (configuration.deleteColumn && configuration.deleteColumnValue) {
            if (DatabaseResult deleted = deleteWhere(c, configuration.deleteColumnName, *configuration.deleteColumnValue); !deleted)
                return deleted;
        }
        for (const R &record : records) {
            if (DatabaseResult saved = saveRecord(c, record); !saved)
                return saved;
        }
        return {};
    }

    static Result<bool> saveBatch(const QList<R> &records, const SaveDatabaseConfiguration &configuration, Database &db)
    {
        if (records.isEmpty())
            return true;
        if (configuration.checkForeignKeys) {
            DatabaseResult saved = db.write([&](Connection &c) { return saveAll(c, records, configuration); });
            if (!saved)
                return std::unexpected(saved.error());
            return true;
        }
        DatabaseResult saved = db.writeWithoutTransaction([&](Connection &c) -> DatabaseResult {
            if (DatabaseResult off = c.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); !off)
                return off;
            DatabaseResult result = c.execute(QStringLiteral("BEGIN IMMEDIATE"));
            if (result)
                result = saveAll(c, records, configuration);
            if (result)
                result = c.execute(QStringLiteral("COMMIT"));
            if (c.isInsideTransaction())
                (void)c.execute(QStringLiteral("ROLLBACK"));
            // Enforcement comes back whatever happened above.
            DatabaseResult on = c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            return result ? on : result;
        });
        if (!saved)
            return std::unexpected(saved.error());
        return true;
    }
};

} // namespace varnolt
