#pragma once

#include "core/error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace varnolt {

class Queue;

/// A failure reported by SQLite, or by the store around it.
class DatabaseError final : public AppError {
public:
    DatabaseError(int code, QString description, QString sql = {})
        : m_code(code), m_description(std::move(description)), m_sql(std::move(sql))
    {
    }
    /// SQLite's result code; -1 for a failure of the store itself.
    int code() const { return m_code; }
    QString sql() const { return m_sql; }
    QString message() const override;
    /// The message with the statement that failed.
    QString debugDescription() const override;

private:
    int m_code;
    QString m_description;
    QString m_sql;
};

using DatabaseResult = std::expected<void, Error>;

/// One fetched row: column names with their values (NULL as an invalid QVariant; INTEGER as
/// qint64, REAL as double, TEXT as QString, BLOB as QByteArray).
class Row {
public:
    Row(QStringList columns, QVariantList values) : m_columns(std::move(columns)), m_values(std::move(values)) {}
    const QStringList &columns() const { return m_columns; }
    const QVariantList &values() const { return m_values; }
    bool contains(const QString &column) const { return m_columns.contains(column); }
    /// The value of `column`; invalid when the row has no such column or holds NULL.
    QVariant value(const QString &column) const;

private:
    QStringList m_columns;
    QVariantList m_values;
};

/// One SQLite connection, lent to a closure of `Database`. Every value is bound as a parameter.
class Connection {
public:
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    /// Runs one SQL text that takes no arguments (it may hold several statements).
    DatabaseResult execute(const QString &sql);
    /// Runs one statement with `arguments` bound to its "?" parameters; returns the changed row count.
    Result<int> executeUpdate(const QString &sql, const QVariantList &arguments = {});
    /// Runs one query with bound `arguments` and returns its rows.
    Result<QList<Row>> fetchRows(const QString &sql, const QVariantList &arguments = {});
    bool isInsideTransaction() const;
    sqlite3 *handle() const { return m_db; }

private:
    friend class Database;
    explicit Connection(sqlite3 *db) : m_db(db) {}
    Error lastError(int code, const QString &sql) const;
    sqlite3 *m_db;
};

/// A connection pool over one SQLite file: one writing connection that runs writes one at a
/// time, and reading connections that run beside it (write-ahead log). Foreign keys are enforced
/// on every connection. Closures must not call back into the same database.
class Database : public std::enable_shared_from_this<Database> {
public:
    struct Configuration {
        bool foreignKeys = true;
        int maximumReaderCount = 5;
        int busyTimeoutMs = 5000;
    };

    /// Opens (creating when missing) the database file at `path` in write-ahead-log mode.
    static Result<std::shared_ptr<Database>> open(const QString &path, const Configuration &configuration);
    static Result<std::shared_ptr<Database>> open(const QString &path) { return open(path, Configuration{}); }
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString path() const { return m_path; }

    /// Runs `fn` on a reading connection inside one read transaction; never waits for the writer.
    template <typename F>
    auto read(F &&fn) -> std::invoke_result_t<F, Connection &>
    {
        return run<F>(&Database::readImpl, std::forward<F>(fn));
    }
    /// Runs `fn` inside one transaction on the writing connection: committed when it succeeds,
    /// rolled back when it fails. Waits until the writer is free.
    template <typename F>
    auto write(F &&fn) -> std::invoke_result_t<F, Connection &>
    {
        return run<F>(&Database::writeImpl, std::forward<F>(fn));
    }
    /// Runs `fn` on the writing connection with no enclosing transaction (for pragmas that have
    /// no effect inside one); `fn` opens its own transactions.
    template <typename F>
    auto writeWithoutTransaction(F &&fn) -> std::invoke_result_t<F, Connection &>
    {
        return run<F>(&Database::writeWithoutTransactionImpl, std::forward<F>(fn));
    }
    /// Queues `fn` for the writing connection, to run inside one transaction, and returns at once.
    /// `completion` (optional) gets the outcome on the writer's thread.
    void asyncWrite(std::function<DatabaseResult(Connection &)> fn,
                    std::function<void(DatabaseResult)> completion = {});
    /// Runs the writes queued so far, waits for the reads running, and closes every connection:
    /// the last one to close takes the write-ahead log with it. Later calls fail. Any thread.
    void close();

private:
    using Body = std::function<DatabaseResult(Connection &)>;

    template <typename F>
    auto run(DatabaseResult (Database::*impl)(const Body &), F &&fn) -> std::invoke_result_t<F, Connection &>
    {
        using R = std::invoke_result_t<F, Connection &>;
        using T = typename R::value_type;
        if constexpr (std::is_void_v<T>) {
            return (this->*impl)([&fn](Connection &c) -> DatabaseResult { return fn(c); });
        } else {
            std::optional<T> value;
            DatabaseResult outcome = (this->*impl)([&fn, &value](Connection &c) -> DatabaseResult {
                R result = fn(c);
                if (!result)
                    return std::unexpected(result.error());
                value.emplace(std::move(*result));
                return {};
            });
            if (!outcome)
                return std::unexpected(outcome.error());
            return std::move(*value);
        }
    }

    Database(QString path, Configuration configuration) : m_path(std::move(path)), m_configuration(configuration) {}
    Result<std::unique_ptr<Connection>> openConnection(bool reader);
    DatabaseResult readImpl(const Body &body);
    DatabaseResult writeImpl(const Body &body);
    DatabaseResult writeWithoutTransactionImpl(const Body &body);

    QString m_path;
    Configuration m_configuration;
    std::unique_ptr<Connection> m_writer;
    std::mutex m_writerLock;
    std::mutex m_readerLock;
    std::condition_variable m_readerAvailable;
    QList<Connection *> m_idleReaders;
    std::vector<std::unique_ptr<Connection>> m_readers;
    std::shared_ptr<Queue> m_writeQueue;
    bool m_closed = false; ///< guarded by both locks
};

/// Schema changes applied once each, in registration order, recorded by identifier in the
/// database's own table "varnolt_migrations". Never erases the database.
class DatabaseMigrator {
public:
    using Migration = std::function<DatabaseResult(Connection &)>;
    /// Foreign keys are not enforced while a migration runs; before it commits the whole database
    /// is checked for violations, and one fails the migration.
    void registerMigration(const QString &identifier, Migration migration);
    /// Runs every registered migration that the database has not recorded, each in one transaction
    /// that also records its identifier.
    DatabaseResult migrate(Database &database) const;
    /// The recorded identifiers.
    static Result<QStringList> appliedIdentifiers(Database &database);

private:
    QList<std::pair<QString, Migration>> m_migrations;
};

/// The stored tables.
enum class Table { localizeProject, localizePath };
/// The table's SQL name: "localizeProject", "localizePath".
QString tableName(Table table);
std::optional<Table> tableFromName(const QString &name);
const QList<Table> &allTables();

/// The migrator with the program's schema (migration "1.0.0").
DatabaseMigrator appMigrator();
/// The database file's location: folder "com.quorvane.varnolt" of the user's documents folder,
/// file "varnolt.sqlite".
QString appDatabasePath();
/// Opens the database file `path` (creating its folder), and migrates it.
Result<std::shared_ptr<Database>> openAppDatabase(const QString &path);
/// Opens and migrates the program's database; a failure stops the program with "Unresolved error ".
std::shared_ptr<Database> makeAppDatabase();
/// The one shared database of the process, opened and migrated on first use.
Database &appDatabase();
/// Closes the shared database when it was opened; any thread.
void closeAppDatabase();

} // namespace varnolt
