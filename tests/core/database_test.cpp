/*
 * Runs the SQLite storage layer against real files in a temporary home, so journal mode,
 * migrations, foreign keys and closing are tested on what SQLite really does. The fixture opens an
 * app database that already has its migration applied; tests then write through Databasable or raw
 * statements on a Connection and check the outcome with plain SQL reads. Rows in localizePath
 * refer to a project, so most tests insert the project first. Failures travel as Result values,
 * which is why refused calls are checked by their return value and by the rows left behind.
 */
#include "core/storage/databasable.h"
#include "core/storage/projectrecords.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <chrono>
#include <future>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can dereference db
    // without checking it.
    void SetUp() override
    {
        Result<std::shared_ptr<Database>> opened = openAppDatabase(path());
        ASSERT_TRUE(opened) << opened.error()->debugDescription().toStdString();
        db = *opened;
    }
    QString path() const { return home.filePath(u"store/varnolt.sqlite"_s); }

    // Goes through db->read, so it sees committed data. On an error it records a test failure and
    // returns an empty list; a check for emptiness may then pass, but the test still fails.
    QList<Row> rows(const QString &sql)
    {
        Result<QList<Row>> result = db->read([&](Connection &c) { return c.fetchRows(sql); });
        EXPECT_TRUE(result) << result.error()->debugDescription().toStdString();
        return result.value_or(QList<Row>{});
    }
    // Takes the first value of each row as text, so an integer 1 is compared as "1". A query meant
    // for this helper should put the wanted column first.
    QStringList column(const QString &sql)
    {
        QStringList values;
        for (const Row &row : rows(sql))
            values.append(row.values().value(0).toString());
        return values;
    }
    // ASSERT_TRUE needs a function that returns void. A failure in here leaves this helper but not
    // the calling test, which runs on and is marked as failed.
    void insertProject(const QString &id)
    {
        LocalizeProject project(id, u"Project "_s + id, LocalizeProjectType::json, std::nullopt, u"/root"_s, {}, std::nullopt);
        ASSERT_TRUE(Databasable<LocalizeProject>::save(project, *db));
    }
    // Builds the record without storing it. Folders made with the default path differ only in id,
    // project and creation time, so tests identify them by id. The project must exist by the time
    // of the save unless foreign keys are unchecked.
    static LocalizePath folder(const QString &id, const QString &projectId, const QString &path = u"/res"_s)
    {
        return LocalizePath(id, path, projectId, QDateTime::currentDateTimeUtc());
    }

    // Members are destroyed in reverse order: db lets go of its handle before the temporary home
    // goes away. Swapping the two would remove the folder under an open database.
    test::TempHome home;
    std::shared_ptr<Database> db;
};

using Folders = Databasable<LocalizePath>;

} // namespace

// The journal mode is kept in the database file, but foreign key enforcement is a setting of each
// SQLite connection, so it has to be checked on the reading and on the writing side.
TEST_F(DatabaseTest, OpensInWriteAheadLogModeWithForeignKeysOnEveryConnection)
{
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_EQ(column(u"PRAGMA journal_mode"_s), QStringList{u"wal"_s});
    EXPECT_EQ(column(u"PRAGMA foreign_keys"_s), QStringList{u"1"_s});
    // The helpers read through db->read; this asks the same question inside a write to reach the
    // writer's connection.
    Result<QList<Row>> writer = db->write([](Connection &c) { return c.fetchRows(u"PRAGMA foreign_keys"_s); });
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->first().values().first().toInt(), 1);
    // value_or turns a failed lookup into an empty list, which shows up as a mismatch here instead
    // of an access to a missing value.
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db).value_or(QStringList{}), QStringList{u"1.0.0"_s});
}

TEST_F(DatabaseTest, TablesHaveTheirColumnsTypesAndForeignKey)
{
    struct Expected {
        QString table;
        QStringList columns; // name type notnull pk
    };
    // The order of the columns counts as well, since the joined lists are compared as a whole. The
    // id of localizePath is a primary key without NOT NULL, unlike the id of localizeProject;
    // SQLite keeps the two properties apart for text keys.
    const QList<Expected> tables{
        {u"localizeProject"_s,
         {u"id TEXT 1 1"_s, u"name TEXT 1 0"_s, u"type INTEGER 1 0"_s, u"path TEXT 0 0"_s, u"language TEXT 0 0"_s,
          u"rootPath TEXT 1 0"_s, u"createdAt DATE 1 0"_s}},
        {u"localizePath"_s, {u"id TEXT 0 1"_s, u"path TEXT 1 0"_s, u"projectId TEXT 1 0"_s, u"createdAt DATE 1 0"_s}},
    };
    for (const Expected &expected : tables) {
        SCOPED_TRACE(expected.table.toStdString());
        QStringList columns;
        for (const Row &row : rows(u"PRAGMA table_info(\"%1\")"_s.arg(expected.table)))
            columns.append(QStringList{row.value(u"name"_s).toString(), row.value(u"type"_s).toString(),
                                       row.value(u"notnull"_s).toString(), row.value(u"pk"_s).toString()}
                               .join(u' '));
        EXPECT_EQ(columns, expected.columns);
    }
    const QList<Row> keys = rows(u"PRAGMA foreign_key_list(\"localizePath\")"_s);
    // Must be an ASSERT: the lines below call first(), which is not allowed on an empty list.
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first().value(u"table"_s).toString(), u"localizeProject"_s);
    EXPECT_EQ(keys.first().value(u"from"_s).toString(), u"projectId"_s);
    EXPECT_EQ(keys.first().value(u"to"_s).toString(), u"id"_s);
    // Deleting a project therefore deletes its folders, while changing a project's id is not
    // passed on to them.
    EXPECT_EQ(keys.first().value(u"on_delete"_s).toString(), u"CASCADE"_s);
    EXPECT_EQ(keys.first().value(u"on_update"_s).toString(), u"NO ACTION"_s);
    EXPECT_EQ(tableFromName(u"localizePath"_s), Table::localizePath);
    // The lookup is case-sensitive: a capital L names no table.
    EXPECT_EQ(tableFromName(u"LocalizePath"_s), std::nullopt);
}

TEST_F(DatabaseTest, ASecondStartRunsNoMigrationAndKeepsTheRows)
{
    insertProject(u"A"_s);
    // The fixture's handle is dropped first, so the second opening starts from the file on disk
    // and not beside the first connection.
    db.reset();
    Result<std::shared_ptr<Database>> again = openAppDatabase(path());
    ASSERT_TRUE(again) << again.error()->debugDescription().toStdString();
    db = *again;
    EXPECT_EQ(column(u"SELECT id FROM localizeProject"_s), QStringList{u"A"_s});
    // A migration run twice would either fail on the existing tables or add to this list.
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(*db).value_or(QStringList{}), QStringList{u"1.0.0"_s});
}

// Uses a bare Database::open on its own file instead of the fixture, so the app's own migration is
// not in the list and the identifiers are just the ones registered here.
TEST(DatabaseMigratorTest, RunsEachMigrationOnceInOrderAndAFailureChangesNothing)
{
    test::TempHome home;
    auto db = Database::open(home.filePath(u"m.sqlite"_s));
    ASSERT_TRUE(db);
    QStringList ran;
    DatabaseMigrator migrator;
    // The migrations note their runs in ran, which makes order and repetition visible. Order also
    // matters to the SQL: "b" inserts into the table that "a" creates.
    migrator.registerMigration(u"a"_s, [&](Connection &c) {
        ran.append(u"a"_s);
        return c.execute(u"CREATE TABLE t (x)"_s);
    });
    migrator.registerMigration(u"b"_s, [&](Connection &c) {
        ran.append(u"b"_s);
        return c.execute(u"INSERT INTO t VALUES (1)"_s);
    });
    ASSERT_TRUE(migrator.migrate(**db));
    // The second call finds both identifiers recorded and runs neither body, so ran still holds
    // one "a" and one "b".
    ASSERT_TRUE(migrator.migrate(**db));
    EXPECT_EQ(ran, (QStringList{u"a"_s, u"b"_s}));

    // A migration that leaves a dangling reference fails and is not recorded.
    migrator.registerMigration(u"c"_s, [](Connection &c) -> DatabaseResult {
        // One execute call may hold several statements, unlike executeUpdate, which a later test
        // shows refusing a second one.
        if (auto made = c.execute(u"CREATE TABLE p (id TEXT PRIMARY KEY); CREATE TABLE q (p TEXT REFERENCES p(id))"_s); !made)
            return made;
        // Table p is empty, so 'nowhere' refers to no row.
        return c.execute(u"INSERT INTO q VALUES ('nowhere')"_s);
    });
    EXPECT_FALSE(migrator.migrate(**db));
    // "a" and "b" were recorded by the earlier calls and stay; the failed "c" leaves no entry.
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(**db).value_or(QStringList{}), (QStringList{u"a"_s, u"b"_s}));
}

TEST_F(DatabaseTest, ATableWithoutItsMigrationRecordFailsTheOpening)
{
    const QString other = home.filePath(u"other/varnolt.sqlite"_s);
    {
        // SQLite creates a missing file but not a missing folder, so the folder is made
        // beforehand.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(other).absolutePath()));
        auto raw = Database::open(other);
        ASSERT_TRUE(raw);
        // Leaves a file that has the table but no record of the migration that should have made
        // it. The inner scope ends right after, which releases this handle before the app opening.
        ASSERT_TRUE((*raw)->write([](Connection &c) { return c.execute(u"CREATE TABLE localizeProject (id TEXT)"_s); }));
    }
    Result<std::shared_ptr<Database>> opened = openAppDatabase(other);
    ASSERT_FALSE(opened);
    // The message has to name the table in the way, so that the cause can be found from the error
    // alone.
    EXPECT_TRUE(opened.error()->message().contains(u"localizeProject"_s)) << opened.error()->message().toStdString();
}

TEST_F(DatabaseTest, AFileThatIsNoDatabaseFailsTheOpening)
{
    const QString junk = home.filePath(u"junk.sqlite"_s);
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content matters: SQLite takes an empty file for a new database, while 4096 bytes of 'x'
    // lack the header that a database file starts with.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_FALSE(openAppDatabase(junk));
}

TEST_F(DatabaseTest, ReadsDoNotWaitForAWriteInProgress)
{
    insertProject(u"A"_s);
    DatabaseResult written = db->write([&](Connection &c) -> DatabaseResult {
        // Deletes the row but does not commit: the transaction stays open until this function
        // returns.
        if (Result<int> changed = c.executeUpdate(u"DELETE FROM localizeProject"_s); !changed)
            return std::unexpected(changed.error());
        // The reader sees the last committed state while this transaction is still open.
        auto reader = std::async(std::launch::async, [&] { return column(u"SELECT id FROM localizeProject"_s); });
        // Ten seconds is an upper bound and not a pause; wait_for returns as soon as the read
        // ends.
        EXPECT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(reader.get(), QStringList{u"A"_s});
        return {};
    });
    EXPECT_TRUE(written);
    // Once the write has returned, its deletion is committed and a new read sees no project.
    EXPECT_TRUE(column(u"SELECT id FROM localizeProject"_s).isEmpty());
}

// The first statement succeeds and the second fails, so the project can only survive if the
// returned error undoes the whole transaction.
TEST_F(DatabaseTest, AFailingWriteRollsBackAndIsReported)
{
    insertProject(u"A"_s);
    DatabaseResult written = db->write([](Connection &c) -> DatabaseResult {
        if (Result<int> changed = c.executeUpdate(u"DELETE FROM localizeProject"_s); !changed)
            return std::unexpected(changed.error());
        return c.execute(u"INSERT INTO localizeProject (id) VALUES ('B')"_s); // breaks NOT NULL
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(column(u"SELECT id FROM localizeProject"_s), QStringList{u"A"_s});
}

TEST_F(DatabaseTest, ValuesAreBoundAndColumnNamesComeOnlyFromTheTable)
{
    insertProject(u"P"_s);
    // Pasted into a quoted SQL string, this text would end the value and drop the table. Bound as
    // a parameter it is plain data and comes back unchanged.
    const QString hostile = u"x'); DROP TABLE localizePath; --"_s;
    ASSERT_TRUE(Folders::save(folder(u"F"_s, u"P"_s, hostile), *db));
    EXPECT_EQ(column(u"SELECT path FROM localizePath"_s), QStringList{hostile});

    // From here on SQL is passed where a column name is expected. None of it names a column of the
    // table, so fetches find nothing and changes report failure, including names for the column to
    // set, the update list and the ordering.
    EXPECT_FALSE(Folders::fetchOne(u"id = id OR 1 --"_s, u"x"_s, *db));
    EXPECT_TRUE(Folders::fetchAll(u"path\" OR \"1"_s, u"x"_s, *db).isEmpty());
    EXPECT_FALSE(Folders::updateAll(u"id"_s, u"F"_s, u"path = 'p', id"_s, u"q"_s, *db));
    EXPECT_FALSE(Folders::deleteAll(u"1 = 1 OR id"_s, u"x"_s, *db));
    EXPECT_FALSE(Folders::update(folder(u"F"_s, u"P"_s), {u"path, id"_s}, *db));
    EXPECT_TRUE(Folders::fetchAll(Ordering{u"createdAt; DROP TABLE localizePath"_s}, *db).isEmpty());
    // Shows that the table and its row outlived the calls above, and that the same text is still
    // usable as a search value.
    EXPECT_EQ(Folders::fetchAll(u"path"_s, hostile, *db).size(), 1);

    // A statement call runs exactly one statement, or none.
    Result<int> stacked = db->write([](Connection &c) { return c.executeUpdate(u"DELETE FROM localizePath WHERE id = ?; DELETE FROM localizeProject"_s, {u"F"_s}); });
    EXPECT_FALSE(stacked);
    // Row F is still there, so not even the first of the two statements took effect.
    EXPECT_EQ(column(u"SELECT count(*) FROM localizePath"_s), QStringList{u"1"_s});
}

TEST_F(DatabaseTest, SaveUpdatesByPrimaryKeyAndKeepsTheFirstCreationTime)
{
    insertProject(u"P"_s);
    LocalizePath first(u"F"_s, u"/a"_s, u"P"_s, QDateTime(QDate(2024, 1, 1), QTime(8, 0), QTimeZone::utc()));
    ASSERT_TRUE(Folders::save(first, *db));
    // Same key, later time and another path: the second save must change the path to /b and leave
    // the creation time at 2024.
    LocalizePath second(u"F"_s, u"/b"_s, u"P"_s, QDateTime(QDate(2025, 1, 1), QTime(8, 0), QTimeZone::utc()));
    ASSERT_TRUE(Folders::save(second, *db));

    const QList<LocalizePath> all = Folders::fetchAll(std::nullopt, *db);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().path, u"/b"_s);
    EXPECT_EQ(all.first().createdAt, first.createdAt);
    // The time is stored as text with milliseconds and no zone mark; 08:00 UTC is written as
    // 08:00.
    EXPECT_EQ(column(u"SELECT createdAt FROM localizePath"_s), QStringList{u"2024-01-01 08:00:00.000"_s});
}

TEST_F(DatabaseTest, FetchOrdersAndSkipsRowsThatDoNotDecode)
{
    insertProject(u"P"_s);
    ASSERT_TRUE(Folders::save(folder(u"B"_s, u"P"_s, u"/b"_s), *db));
    ASSERT_TRUE(Folders::save(folder(u"A"_s, u"P"_s, u"/a"_s), *db));
    ASSERT_TRUE(db->write([](Connection &c) {
        // Written as raw SQL because a LocalizePath carries a QDateTime and could not produce this
        // text. The values follow the table's order: id, path, projectId, createdAt.
        return c.execute(u"INSERT INTO localizePath VALUES ('C', '/c', 'P', 'not a date')"_s);
    }));

    QStringList ids;
    // The false asks for descending order. By path, C would lead, but its date cannot be read, so
    // the row is left out and the others still arrive as B, A.
    for (const LocalizePath &f : Folders::fetchAll(Ordering{u"path"_s, false}, *db))
        ids.append(f.id);
    EXPECT_EQ(ids, (QStringList{u"B"_s, u"A"_s}));
    // The fallback folder with the id "-" makes a missing row a plain mismatch instead of an
    // access to an empty result.
    EXPECT_EQ(Folders::fetchOne(u"path"_s, u"/a"_s, *db).value_or(folder(u"-"_s, u"-"_s)).id, u"A"_s);
    // A row with this path exists; it counts as not found because it does not decode.
    EXPECT_FALSE(Folders::fetchOne(u"path"_s, u"/c"_s, *db));
}

TEST_F(DatabaseTest, DeleteAllByKeys)
{
    insertProject(u"P"_s);
    const QStringList all{u"A"_s, u"B"_s, u"C"_s};
    struct Case {
        const char *name;
        // No list and an empty list mean opposite things: std::nullopt deletes all rows, an empty
        // list none. A caller that passes on a computed list must not turn an empty one into
        // std::nullopt.
        std::optional<QStringList> keys;
        QStringList left;
    };
    const QList<Case> cases{
        {"no list deletes every row", std::nullopt, {}},
        {"an empty list deletes none", QStringList{}, all},
        {"two keys delete those two", QStringList{u"A"_s, u"C"_s}, {u"B"_s}},
        {"an unknown key is no failure", QStringList{u"Z"_s}, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Saving inserts missing rows and updates present ones, so each case starts from A, B and
        // C whatever the case before it deleted.
        for (const QString &id : all)
            ASSERT_TRUE(Folders::save(folder(id, u"P"_s), *db));
        EXPECT_TRUE(Folders::deleteAll(c.keys, *db));
        EXPECT_EQ(column(u"SELECT id FROM localizePath ORDER BY id"_s), c.left);
    }
}

TEST_F(DatabaseTest, UpdateWritesOnlyTheNamedColumnsOfAnExistingRow)
{
    insertProject(u"P"_s);
    ASSERT_TRUE(Folders::save(folder(u"F"_s, u"P"_s, u"/old"_s), *db));
    // Project Q does not exist. The update succeeds because projectId is not among the named
    // columns; writing it would break the foreign key.
    LocalizePath changed = folder(u"F"_s, u"Q"_s, u"/new"_s);
    EXPECT_TRUE(Folders::update(changed, {u"path"_s}, *db));
    // Joins both columns into one text, here "/new P", so one comparison shows what changed and
    // what did not.
    EXPECT_EQ(column(u"SELECT path || ' ' || projectId FROM localizePath"_s), QStringList{u"/new P"_s});

    // Unlike save, update does not insert: a key without a row is a failure, and the row count
    // stays at one.
    EXPECT_FALSE(Folders::update(folder(u"never saved"_s, u"P"_s), {u"path"_s}, *db));
    EXPECT_EQ(column(u"SELECT count(*) FROM localizePath"_s), QStringList{u"1"_s});

    // The first pair selects the rows, projectId equal to P; the second pair is the column to set
    // and its new value.
    EXPECT_TRUE(Folders::updateAll(u"projectId"_s, u"P"_s, u"path"_s, u"/all"_s, *db));
    EXPECT_EQ(column(u"SELECT path FROM localizePath"_s), QStringList{u"/all"_s});
    EXPECT_TRUE(Folders::deleteAll(u"projectId"_s, u"P"_s, *db));
    EXPECT_TRUE(column(u"SELECT id FROM localizePath"_s).isEmpty());
}

TEST_F(DatabaseTest, BatchSaveDeletesAndSavesInOneTransaction)
{
    insertProject(u"P"_s);
    insertProject(u"Q"_s);
    // One folder in each project, so a deletion by projectId can be told apart from a deletion of
    // all rows.
    const QList<LocalizePath> stored{folder(u"S1"_s, u"P"_s), folder(u"S2"_s, u"Q"_s)};
    // Asks for both kinds of deletion at once. By column alone S1 would survive, as it belongs to
    // P; the expected result holds just N.
    SaveDatabaseConfiguration both = SaveDatabaseConfiguration::replacingAll();
    both.deleteColumn = true;
    both.deleteColumnName = u"projectId"_s;
    both.deleteColumnValue = u"Q"_s;
    SaveDatabaseConfiguration byProject = SaveDatabaseConfiguration::standard();
    byProject.deleteColumn = true;
    byProject.deleteColumnName = u"projectId"_s;
    byProject.deleteColumnValue = u"P"_s;
    // A copy that keeps deleteColumn switched on but has no value to compare with.
    SaveDatabaseConfiguration noValue = byProject;
    noValue.deleteColumnValue.reset();
    SaveDatabaseConfiguration badColumn = byProject;
    badColumn.deleteColumnName = u"projectId = projectId OR projectId"_s;

    struct Case {
        const char *name;
        SaveDatabaseConfiguration configuration;
        QList<LocalizePath> batch;
        bool succeeds;
        QStringList after;
    };
    // Each case starts from S1 in P and S2 in Q. In the failing batch N1 could be stored, N2 names
    // a missing project and N3 comes after it; the result is S1 and S2 again, so both the deletion
    // and N1 were undone. An empty batch skips the deletion too, so replacingAll with nothing to
    // save does not clear the table.
    const QList<Case> cases{
        {"empty batch under replacingAll leaves every row", SaveDatabaseConfiguration::replacingAll(), {}, true, {u"S1"_s, u"S2"_s}},
        {"deleteAll wins over deleteColumn", both, {folder(u"N"_s, u"P"_s)}, true, {u"N"_s}},
        {"deleteColumn deletes the matching rows", byProject, {folder(u"N"_s, u"Q"_s)}, true, {u"N"_s, u"S2"_s}},
        {"deleteColumn without a value deletes nothing", noValue, {folder(u"N"_s, u"P"_s)}, true, {u"N"_s, u"S1"_s, u"S2"_s}},
        {"saving a stored key updates it", SaveDatabaseConfiguration::standard(), {folder(u"S1"_s, u"Q"_s)}, true, {u"S1"_s, u"S2"_s}},
        {"a record that cannot be stored fails the batch and its deletion",
         SaveDatabaseConfiguration::replacingAll(),
         {folder(u"N1"_s, u"P"_s), folder(u"N2"_s, u"no such project"_s), folder(u"N3"_s, u"P"_s)},
         false,
         {u"S1"_s, u"S2"_s}},
        {"an unknown delete column fails the batch", badColumn, {folder(u"N"_s, u"P"_s)}, false, {u"S1"_s, u"S2"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Folders::deleteAll(std::nullopt, *db));
        // The empty braces stand for no completion function; the result is taken from the return
        // value.
        ASSERT_TRUE(Folders::save(stored, SaveDatabaseConfiguration::standard(), {}, *db));
        // Starts empty, so a completion that was not called can be told from one that reported a
        // failure.
        std::optional<Result<bool>> reported;
        Result<bool> result = Folders::save(c.batch, c.configuration, [&](Result<bool> r) { reported = r; }, *db);
        ASSERT_TRUE(reported.has_value()); // delivered before the call returns
        EXPECT_EQ(reported->has_value(), c.succeeds);
        // The returned result and the reported one must agree; what is compared is success or
        // failure, not the bool inside.
        EXPECT_EQ(result.has_value(), c.succeeds);
        EXPECT_EQ(column(u"SELECT id FROM localizePath ORDER BY id"_s), c.after);
    }
}

TEST_F(DatabaseTest, UncheckedForeignKeysApplyToTheBatchOnly)
{
    const QList<LocalizePath> orphans{folder(u"O1"_s, u"nowhere"_s), folder(u"O2"_s, u"nowhere"_s)};
    // Both rows name a project that does not exist and are stored all the same.
    EXPECT_TRUE(Folders::save(orphans, SaveDatabaseConfiguration::uncheckedForeignKeys(), {}, *db));
    EXPECT_EQ(column(u"SELECT id FROM localizePath ORDER BY id"_s), (QStringList{u"O1"_s, u"O2"_s}));

    // Enforcement has to be back for the next save, as a batch and as a single record. Were the
    // setting to outlast its batch, O3 and O4 would be stored and the count below would be four.
    EXPECT_FALSE(Folders::save({folder(u"O3"_s, u"nowhere"_s)}, SaveDatabaseConfiguration::standard(), {}, *db));
    EXPECT_FALSE(Folders::save(folder(u"O4"_s, u"nowhere"_s), *db));
    EXPECT_EQ(column(u"SELECT count(*) FROM localizePath"_s), QStringList{u"2"_s});
}

TEST_F(DatabaseTest, SaveInBackgroundRunsOnTheWriter)
{
    insertProject(u"P"_s);
    // Gives no result to check, so the test has to look at the table after the save has run.
    Folders::saveInBackground(folder(u"F"_s, u"P"_s), *db);
    // Writes run in the order they reach the writer: this one waits for the queued save.
    std::promise<void> done;
    // An empty write used as a marker: when its completion runs, the save queued before it is
    // done.
    db->asyncWrite([](Connection &) -> DatabaseResult { return {}; }, [&](DatabaseResult) { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(column(u"SELECT id FROM localizePath"_s), QStringList{u"F"_s});
}

// Closing at the end of a run: a write queued before the close is in the file, a read running
// finishes first, the write-ahead log goes with the last connection, and a later call fails with
// an error instead of reaching a closed connection.
TEST_F(DatabaseTest, CloseRunsQueuedWritesWaitsForReadsAndTakesTheLogWithIt)
{
    insertProject(u"P"_s);
    Folders::saveInBackground(folder(u"F"_s, u"P"_s), *db);
    // Two signals steer the overlap: reading tells the test that the read body has started, and
    // release lets that body end.
    std::promise<void> reading;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto reader = std::async(std::launch::async, [&] {
        return db->read([&](Connection &c) -> DatabaseResult {
            reading.set_value();
            released.wait();
            return c.execute(u"SELECT 1"_s);
        });
    });
    // Without this wait, close might come before the read, and the test would show nothing about a
    // read in progress.
    reading.get_future().wait();
    // Makes the later check meaningful: the log must exist now for its absence after the close to
    // tell anything.
    ASSERT_TRUE(QFileInfo::exists(path() + u"-wal"_s));
    auto closing = std::async(std::launch::async, [&] { db->close(); });
    // A timeout is the wanted outcome. The read is held open by released, so close must still be
    // waiting after 100 ms.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "closed under a running read";
    release.set_value();
    EXPECT_TRUE(reader.get());
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // SQLite moves the log's content into the database file and deletes the log when the last
    // connection closes; a connection left open would keep it.
    EXPECT_FALSE(QFileInfo::exists(path() + u"-wal"_s)) << "the log was left beside the file";

    EXPECT_FALSE(db->read([](Connection &c) { return c.execute(u"SELECT 1"_s); }));
    EXPECT_FALSE(db->write([](Connection &c) { return c.execute(u"SELECT 1"_s); }));
    db->close(); // twice is harmless

    Result<std::shared_ptr<Database>> again = openAppDatabase(path());
    ASSERT_TRUE(again);
    db = *again;
    // Finding F after reopening proves that the queued save reached the file before the close
    // ended.
    EXPECT_EQ(column(u"SELECT id FROM localizePath"_s), QStringList{u"F"_s});
}
