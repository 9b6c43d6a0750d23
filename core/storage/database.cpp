/*
 * Gives the program a pooled SQLite store and the schema kept in it. A closure passed to a
 * database enters one of the three Impl methods, which picks a connection, wraps it in the right
 * transaction and hands it back afterwards. Inside, statements go through fetchRows, which binds
 * arguments and turns columns into QVariants. Writers share one connection behind m_writerLock,
 * while readers take turns on pooled connections behind m_readerLock. The migrator runs on the
 * writing connection before openAppDatabase hands the database out, and failures travel as values
 * until makeAppDatabase turns one into a program stop.
 */
#include "core/storage/database.h"

#include "platform/runtime/queue.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <atomic>
#include <future>

namespace varnolt {

namespace {

// The database a thread is inside of: a closure that calls back into the same database would
// wait for itself forever.
thread_local const Database *tInside = nullptr;

// Marks the current thread as working in one database for the guard's lifetime. The Impl methods
// create it before taking a lock, so a nested call stops with a message instead of blocking on a
// mutex its own thread holds.
class InsideGuard {
public:
    explicit InsideGuard(const Database *database)
    {
        if (tInside == database)
            fatalError(QStringLiteral("A database closure called back into its own database"));
        // The former value is kept because a closure of one database may enter a different one;
        // when the inner call ends, the thread counts as inside the outer one again.
        m_previous = std::exchange(tInside, database);
    }
    ~InsideGuard() { tInside = m_previous; }

private:
    const Database *m_previous = nullptr;
};

// Uses -1 because SQLite's own result codes are not negative; message() relies on that sign to
// leave out the "SQLite error" prefix.
Error storeError(const QString &description)
{
    return makeError<DatabaseError>(-1, description);
}

// Finalizes a prepared statement on every path out of a call.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

QString DatabaseError::message() const
{
    if (m_code < 0)
        return m_description;
    return QStringLiteral("SQLite error %1: %2").arg(m_code).arg(m_description);
}

// Appends the SQL only when there is some, so a store failure reads the same as message(), while a
// failed statement ends in, for example, " (SELECT 1)".
QString DatabaseError::debugDescription() const
{
    return m_sql.isEmpty() ? message() : message() + QStringLiteral(" (") + m_sql + u')';
}

// Matches the exact, case-sensitive name and takes the first hit. If a join yields two columns
// called "id", the second can be reached only by position through values().
QVariant Row::value(const QString &column) const
{
    const qsizetype index = m_columns.indexOf(column);
    return index < 0 ? QVariant() : m_values.at(index);
}

// ---- Connection ----

Connection::~Connection()
{
    // Accepts a null handle as a no-op, which matters when opening failed before SQLite could
    // allocate one.
    sqlite3_close_v2(m_db);
}

// SQLite keeps only the latest error text per connection, so this has to be called straight after
// the failing call, before another statement runs on the same handle.
Error Connection::lastError(int code, const QString &sql) const
{
    return makeError<DatabaseError>(code, QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
}

// Rows are discarded, since no callback is passed. With several statements, execution stops at the
// first failure and the earlier ones stay in effect unless a surrounding transaction is rolled
// back.
DatabaseResult Connection::execute(const QString &sql)
{
    char *message = nullptr;
    const int code = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        // The message buffer belongs to SQLite's allocator, so it is copied into a QString first
        // and then released with sqlite3_free, which also accepts null.
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(code));
        sqlite3_free(message);
        return std::unexpected(makeError<DatabaseError>(code, text, sql));
    }
    return {};
}

namespace {

// Index counts from 1, as SQLite's parameters do. The supported flag tells a type that has no
// mapping, such as QDateTime, apart from a bind that SQLite itself refused; the caller reports the
// two differently.
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, bool *supported)
{
    *supported = true;
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return sqlite3_bind_null(stmt, index);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The cast keeps the 64 bits, as SQLite integers are signed: 2^64 - 1 is stored as -1, and
        // columnValue gives it back as qint64 -1.
        return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString();
        // SQLITE_TRANSIENT makes SQLite copy the characters. The local string is gone when this
        // function returns, but the statement is stepped later. The length is in bytes, so "ab"
        // passes 4.
        return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        *supported = false;
        return SQLITE_MISUSE;
    }
}

// Chooses by the storage class of this one value, not by the column's declared type, so the same
// column can give different QVariant types in different rows. The QString and QByteArray copies
// are needed because SQLite's buffers last only until the next step or finalize.
QVariant columnValue(sqlite3_stmt *stmt, int index)
{
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: {
        const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(stmt, index));
        // Asked after the text16 call, so that it counts the UTF-16 form: 4 bytes for "ab", which
        // the division turns into 2 code units.
        const int bytes = sqlite3_column_bytes16(stmt, index);
        return QVariant(QString::fromUtf16(text, bytes / qsizetype(sizeof(char16_t))));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, index));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, index)));
    }
    default:
        return QVariant();
    }
}

} // namespace

// Runs through fetchRows, because stepping a statement to its end is also what carries out a
// write. The count is that of the connection's latest INSERT, UPDATE or DELETE, so it is read
// before anything else can run on it.
Result<int> Connection::executeUpdate(const QString &sql, const QVariantList &arguments)
{
    Result<QList<Row>> rows = fetchRows(sql, arguments);
    if (!rows)
        return std::unexpected(rows.error());
    return sqlite3_changes(m_db);
}

// Prepares, binds, then steps to the end, collecting every row in memory. Nothing runs until the
// single-statement and argument checks have passed, so a call refused by them leaves the database
// unchanged.
Result<QList<Row>> Connection::fetchRows(const QString &sql, const QVariantList &arguments)
{
    Statement statement;
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    int code = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement.stmt, &tail);
    if (code != SQLITE_OK)
        return std::unexpected(lastError(code, sql));
    if (!statement.stmt)
        return QList<Row>{}; // only white space or a comment
    // A second statement would silently not run.
    if (tail && !QByteArray(tail, text.constData() + text.size() - tail).trimmed().isEmpty())
        return std::unexpected(makeError<DatabaseError>(SQLITE_MISUSE, QStringLiteral("more than one statement"), sql));
    // Too many arguments are refused as well as too few; SQLite would otherwise treat an unbound
    // parameter as NULL.
    if (sqlite3_bind_parameter_count(statement.stmt) != arguments.size())
        return std::unexpected(makeError<DatabaseError>(SQLITE_RANGE, QStringLiteral("wrong number of arguments"), sql));
    for (int i = 0; i < arguments.size(); ++i) {
        bool supported = true;
        // Arguments count from 0 and parameters from 1, so arguments.at(0) fills the first "?".
        code = bindValue(statement.stmt, i + 1, arguments.at(i), &supported);
        if (!supported)
            return std::unexpected(makeError<DatabaseError>(
                SQLITE_MISMATCH, QStringLiteral("a value of type %1 cannot be stored").arg(QString::fromLatin1(arguments.at(i).typeName())), sql));
        if (code != SQLITE_OK)
            return std::unexpected(lastError(code, sql));
    }
    const int columnCount = sqlite3_column_count(statement.stmt);
    QStringList columns;
    for (int i = 0; i < columnCount; ++i)
        columns.append(QString::fromUtf8(sqlite3_column_name(statement.stmt, i)));
    QList<Row> rows;
    while ((code = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
        QVariantList values;
        values.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            values.append(columnValue(statement.stmt, i));
        rows.append(Row(columns, std::move(values)));
    }
    // The loop ends on any code but SQLITE_ROW, and only SQLITE_DONE means completion. An error
    // halfway, such as a busy file, drops the rows gathered so far rather than returning a partial
    // list.
    if (code != SQLITE_DONE)
        return std::unexpected(lastError(code, sql));
    return rows;
}

// Autocommit is off between BEGIN and the end of the transaction. SQLite can roll back by itself
// after some errors, so callers ask here before sending a ROLLBACK instead of assuming one is
// still open.
bool Connection::isInsideTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

// ---- Database ----

Result<std::shared_ptr<Database>> Database::open(const QString &path, const Configuration &configuration)
{
    std::shared_ptr<Database> database(new Database(path, configuration));
    Result<std::unique_ptr<Connection>> writer = database->openConnection(false);
    if (!writer)
        return std::unexpected(writer.error());
    Result<QList<Row>> mode = (*writer)->fetchRows(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode)
        return std::unexpected(mode.error());
    if (mode->isEmpty() || mode->first().values().value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0)
        return std::unexpected(storeError(QStringLiteral("the database cannot use a write-ahead log: %1").arg(path)));
    database->m_writer = std::move(*writer);
    database->m_writeQueue = makeSerialQueue(QStringLiteral("varnolt.database.writer"), QoS::userInitiated);
    return database;
}

Database::~Database() = default;

// Opens and prepares one connection; the writer and each pooled reader come from here.
// SQLITE_OPEN_NOMUTEX turns off SQLite's own locking on the handle, so a connection must be used
// by one thread at a time, which the writer lock and the reader pool provide. A closure must not
// keep its Connection after returning.
Result<std::unique_ptr<Connection>> Database::openConnection(bool reader)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(m_path.toUtf8().constData(), &db, flags, nullptr);
    // Wrapped before the code is checked, because a failed open usually still yields a handle that
    // has to be closed.
    std::unique_ptr<Connection> connection(new Connection(db));
    if (code != SQLITE_OK) {
        if (!db)
            return std::unexpected(makeError<DatabaseError>(code, QString::fromUtf8(sqlite3_errstr(code))));
        return std::unexpected(connection->lastError(code, QString()));
    }
    // Codes now carry the detail in their upper bits: a unique violation is 2067, which is 19 + 8
    // * 256, so a test for the general SQLITE_CONSTRAINT (19) has to look at the low byte.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, m_configuration.busyTimeoutMs);
    QStringList setup;
    if (m_configuration.foreignKeys)
        setup.append(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (reader)
        setup.append(QStringLiteral("PRAGMA query_only = ON"));
    for (const QString &sql : setup) {
        if (DatabaseResult result = connection->execute(sql); !result)
            return std::unexpected(result.error());
    }
    // A file that is no database fails only at its first read.
    if (Result<QList<Row>> probe = connection->fetchRows(QStringLiteral("SELECT count(*) FROM sqlite_master")); !probe)
        return std::unexpected(probe.error());
    return connection;
}

// Borrows a reader, runs the body in a transaction and returns the reader to the pool. The lock
// covers only choosing and returning it, so bodies run side by side. An idle reader is preferred,
// a new one is opened below the limit, and otherwise the call waits: with a maximum of 5, a sixth
// simultaneous read sleeps until one ends.
DatabaseResult Database::readImpl(const Body &body)
{
    InsideGuard inside(this);
    Connection *reader = nullptr;
    {
        std::unique_lock lock(m_readerLock);
        for (;;) {
            if (m_closed)
                return std::unexpected(storeError(QStringLiteral("the database is closed: %1").arg(m_path)));
            if (!m_idleReaders.isEmpty()) {
                reader = m_idleReaders.takeLast();
                break;
            }
            if (int(m_readers.size()) < m_configuration.maximumReaderCount) {
                Result<std::unique_ptr<Connection>> made = openConnection(true);
                if (!made)
                    return std::unexpected(made.error());
                reader = made->get();
                m_readers.push_back(std::move(*made));
                break;
            }
            m_readerAvailable.wait(lock);
        }
    }
    // A deferred transaction fixes its snapshot at the first read, so several queries in one body
    // see the same state even if a write commits between them.
    DatabaseResult result = reader->execute(QStringLiteral("BEGIN DEFERRED"));
    if (result) {
        result = body(*reader);
        // A read changes nothing; ending it releases its snapshot of the log.
        DatabaseResult end = reader->execute(result ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        if (result && !end)
            result = end;
    }
    // A connection must go back with no transaction open, or the next borrower's BEGIN would fail.
    if (reader->isInsideTransaction())
        (void)reader->execute(QStringLiteral("ROLLBACK"));
    {
        std::lock_guard lock(m_readerLock);
        m_idleReaders.append(reader);
    }
    m_readerAvailable.notify_one();
    return result;
}

// Serves write() and asyncWrite. A null m_writer is how a closed database shows itself here.
DatabaseResult Database::writeImpl(const Body &body)
{
    InsideGuard inside(this);
    std::lock_guard lock(m_writerLock);
    if (!m_writer)
        return std::unexpected(storeError(QStringLiteral("the database is closed: %1").arg(m_path)));
    Connection &writer = *m_writer;
    // IMMEDIATE takes the file's write lock at once. Contention with another process therefore
    // shows up here, after waiting up to busyTimeoutMs, and not in the middle of the body.
    if (DatabaseResult begin = writer.execute(QStringLiteral("BEGIN IMMEDIATE")); !begin)
        return begin;
    DatabaseResult result = body(writer);
    if (result)
        result = writer.execute(QStringLiteral("COMMIT"));
    // Covers both a failed body, for which COMMIT was skipped, and a COMMIT that failed and left
    // the transaction open. The first error stays the result.
    if (writer.isInsideTransaction())
        (void)writer.execute(QStringLiteral("ROLLBACK"));
    return result;
}

DatabaseResult Database::writeWithoutTransactionImpl(const Body &body)
{
    InsideGuard inside(this);
    std::lock_guard lock(m_writerLock);
    if (!m_writer)
        return std::unexpected(storeError(QStringLiteral("the database is closed: %1").arg(m_path)));
    DatabaseResult result = body(*m_writer);
    // A closure that left a transaction open would hold the writer's lock on the file.
    if (m_writer->isInsideTransaction()) {
        (void)m_writer->execute(QStringLiteral("ROLLBACK"));
        if (result)
            result = std::unexpected(storeError(QStringLiteral("a transaction was left open")));
    }
    return result;
}

// The job holds a shared pointer, so the database outlives its queued writes. The completion runs
// after writeImpl has released the lock and the inside mark, so it may itself read or write this
// database.
void Database::asyncWrite(std::function<DatabaseResult(Connection &)> fn, std::function<void(DatabaseResult)> completion)
{
    m_writeQueue->post([self = shared_from_this(), fn = std::move(fn), completion = std::move(completion)] {
        DatabaseResult result = self->writeImpl(fn);
        if (completion)
            completion(std::move(result));
    });
}

void Database::close()
{
    // The queue runs one job at a time: the writes queued before this one are done when it runs.
    auto drained = std::make_shared<std::promise<void>>();
    std::future<void> done = drained->get_future();
    // This marker job must be able to run, so close() cannot be called from a queued write or its
    // completion: it would wait for a job standing behind the current one.
    m_writeQueue->post([drained] { drained->set_value(); });
    done.wait();
    // Both locks are held from here, writer first. A write queued after the marker gets the lock
    // later, finds no writer and reports the database as closed.
    std::lock_guard writing(m_writerLock);
    std::unique_lock reading(m_readerLock);
    // Waiting gives up the reader lock, which lets running reads return their connections. Only
    // when all are idle can they be destroyed without pulling one from under a body.
    m_readerAvailable.wait(reading, [this] { return m_idleReaders.size() == qsizetype(m_readers.size()); });
    m_closed = true;
    m_idleReaders.clear();
    m_readers.clear();
    // The writer last: it is the connection that checkpoints the log into the file.
    m_writer.reset();
    // Wakes reads still waiting for a connection, so that they see m_closed and fail instead of
    // sleeping on.
    m_readerAvailable.notify_all();
}

// ---- Migrations ----

namespace {
// The name is stored in existing files. Under another name the recorded migrations would look
// unapplied and run again. It is pasted into the SQL where it names the table, since "?" can stand
// only for values.
const QString kMigrationsTable = QStringLiteral("varnolt_migrations");
}

void DatabaseMigrator::registerMigration(const QString &identifier, Migration migration)
{
    m_migrations.append({identifier, std::move(migration)});
}

// Looks for the table first, so a database that was never migrated gives an empty list and not an
// SQL error.
Result<QStringList> DatabaseMigrator::appliedIdentifiers(Database &database)
{
    return database.read([](Connection &c) -> Result<QStringList> {
        Result<QList<Row>> exists = c.fetchRows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                                {kMigrationsTable});
        if (!exists)
            return std::unexpected(exists.error());
        QStringList identifiers;
        if (exists->isEmpty())
            return identifiers;
        Result<QList<Row>> rows = c.fetchRows(QStringLiteral("SELECT identifier FROM \"%1\" ORDER BY rowid").arg(kMigrationsTable));
        if (!rows)
            return std::unexpected(rows.error());
        for (const Row &row : *rows)
            identifiers.append(row.values().value(0).toString());
        return identifiers;
    });
}

DatabaseResult DatabaseMigrator::migrate(Database &database) const
{
    return database.writeWithoutTransaction([this](Connection &c) -> DatabaseResult {
        if (DatabaseResult made = c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (identifier TEXT NOT NULL PRIMARY KEY)")
                                                .arg(kMigrationsTable));
            !made)
            return made;
        Result<QList<Row>> rows = c.fetchRows(QStringLiteral("SELECT identifier FROM \"%1\"").arg(kMigrationsTable));
        if (!rows)
            return std::unexpected(rows.error());
        QStringList applied;
        for (const Row &row : *rows)
            applied.append(row.values().value(0).toString());

        Result<QList<Row>> enforced = c.fetchRows(QStringLiteral("PRAGMA foreign_keys"));
        if (!enforced)
            return std::unexpected(enforced.error());
        // Remembers the setting so that enforcement is switched back on only where it was on
        // before.
        const bool foreignKeys = !enforced->isEmpty() && enforced->first().values().value(0).toLongLong() != 0;

        for (const auto &[identifier, migration] : m_migrations) {
            if (applied.contains(identifier))
                continue;
            // Checks are deferred to the end of the migration, which may create tables in any order.
            if (DatabaseResult off = c.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); !off)
                return off;
            DatabaseResult result = c.execute(QStringLiteral("BEGIN IMMEDIATE"));
            // The migration runs inside the transaction opened above and must not begin or commit
            // one itself; its schema changes and its record have to succeed or vanish together.
            if (result)
                result = migration(c);
            if (result) {
                // Returns one row for each violating row, so an empty result is the passing case.
                Result<QList<Row>> violations = c.fetchRows(QStringLiteral("PRAGMA foreign_key_check"));
                if (!violations)
                    result = std::unexpected(violations.error());
                else if (!violations->isEmpty())
                    result = std::unexpected(storeError(QStringLiteral("migration %1 leaves foreign key violations").arg(identifier)));
            }
            if (result) {
                Result<int> recorded = c.executeUpdate(QStringLiteral("INSERT INTO \"%1\" (identifier) VALUES (?)").arg(kMigrationsTable),
                                                       {identifier});
                if (!recorded)
                    result = std::unexpected(recorded.error());
            }
            if (result)
                result = c.execute(QStringLiteral("COMMIT"));
            if (c.isInsideTransaction())
                (void)c.execute(QStringLiteral("ROLLBACK"));
            if (foreignKeys) {
                DatabaseResult on = c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
                if (result && !on)
                    result = on;
            }
            if (!result)
                return result;
        }
        return {};
    });
}

// ---- The program's database ----

QString tableName(Table table)
{
    switch (table) {
    case Table::localizeProject:
        return QStringLiteral("localizeProject");
    case Table::localizePath:
        return QStringLiteral("localizePath");
    }
    return {};
}

// Compares exactly, including case, against the names in allTables(); a table left out of that
// list cannot be found here.
std::optional<Table> tableFromName(const QString &name)
{
    for (Table table : allTables()) {
        if (tableName(table) == name)
            return table;
    }
    return std::nullopt;
}

const QList<Table> &allTables()
{
    static const QList<Table> tables{Table::localizeProject, Table::localizePath};
    return tables;
}

DatabaseMigrator appMigrator()
{
    DatabaseMigrator migrator;
    // A file that has recorded "1.0.0" skips this body for good, so later schema changes belong in
    // a new migration registered after it.
    migrator.registerMigration(QStringLiteral("1.0.0"), [](Connection &c) -> DatabaseResult {
        // Plain creations: a table that already exists without this migration's record is an
        // inconsistent file, and opening fails.
        for (Table table : allTables()) {
            QString sql;
            switch (table) {
            case Table::localizeProject:
                sql = QStringLiteral("CREATE TABLE \"localizeProject\" ("
                                     "\"id\" TEXT PRIMARY KEY NOT NULL, "
                                     "\"name\" TEXT NOT NULL, "
                                     "\"type\" INTEGER NOT NULL, "
                                     "\"path\" TEXT, "
                                     "\"language\" TEXT, "
                                     "\"rootPath\" TEXT NOT NULL, "
                                     "\"createdAt\" DATE NOT NULL)");
                break;
            // Deleting a project also deletes its paths, but only on a connection with foreign
            // keys enforced. DATE is not a storage class in SQLite, and bindValue refuses date
            // types, so callers bind createdAt as a number or text.
            case Table::localizePath:
                sql = QStringLiteral("CREATE TABLE \"localizePath\" ("
                                     "\"id\" TEXT PRIMARY KEY, "
                                     "\"path\" TEXT NOT NULL, "
                                     "\"projectId\" TEXT NOT NULL, "
                                     "\"createdAt\" DATE NOT NULL, "
                                     "FOREIGN KEY(\"projectId\") REFERENCES \"localizeProject\"(\"id\") ON DELETE CASCADE)");
                break;
            }
            if (DatabaseResult result = c.execute(sql); !result)
                return result;
        }
        return {};
    });
    return migrator;
}

QString appDatabasePath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return documents + QStringLiteral("/com.quorvane.varnolt/varnolt.sqlite");
}

// The folder comes first, since SQLite creates a missing file but not its directory. If migrating
// fails, the only shared pointer is dropped here and the connections close with it.
Result<std::shared_ptr<Database>> openAppDatabase(const QString &path)
{
    if (path.isEmpty())
        return std::unexpected(storeError(QStringLiteral("the user's documents folder is not available")));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(storeError(QStringLiteral("the folder %1 cannot be created").arg(folder)));
    Result<std::shared_ptr<Database>> database = Database::open(path);
    if (!database)
        return database;
    if (DatabaseResult migrated = appMigrator().migrate(**database); !migrated)
        return std::unexpected(migrated.error());
    return database;
}

std::shared_ptr<Database> makeAppDatabase()
{
    Result<std::shared_ptr<Database>> database = openAppDatabase(appDatabasePath());
    if (!database)
        fatalError(QStringLiteral("Unresolved error ") + database.error()->debugDescription());
    return *database;
}

namespace {
// Lets closeAppDatabase see whether the database was ever opened without calling appDatabase(),
// which would open it just to close it. The static shared pointer there owns the object.
std::atomic<Database *> g_appDatabase{nullptr};
} // namespace

Database &appDatabase()
{
    // Opened once, even when several threads ask at the same time; kept for the whole run.
    static const std::shared_ptr<Database> database = [] {
        std::shared_ptr<Database> made = makeAppDatabase();
        g_appDatabase.store(made.get());
        return made;
    }();
    return *database;
}

// The closed object stays in place: appDatabase() keeps returning it for the rest of the run, and
// reads and writes then fail instead of reopening the file.
void closeAppDatabase()
{
    if (Database *database = g_appDatabase.load())
        database->close();
}

} // namespace varnolt
