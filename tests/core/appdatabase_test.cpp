// The process-wide database: opened once, in the user's documents folder. Each test here runs
// the shared accessor at most once per process (the death test runs in a child of its own).
#include "core/storage/database.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace varnolt;
using namespace Qt::StringLiterals;

TEST(AppDatabase, LivesInTheDocumentsFolderAndIsMigratedOnFirstUse)
{
    test::TempHome home;
    const QString expected = home.filePath(u"Documents/com.quorvane.varnolt/varnolt.sqlite"_s);
    EXPECT_EQ(appDatabasePath(), expected);
    EXPECT_FALSE(QFileInfo::exists(expected));

    Database &db = appDatabase();
    EXPECT_EQ(&db, &appDatabase());
    EXPECT_EQ(db.path(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
    Result<QList<Row>> mode = db.read([](Connection &c) { return c.fetchRows(u"PRAGMA journal_mode"_s); });
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->first().values().first().toString(), u"wal"_s);
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(db).value_or(QStringList{}), QStringList{u"1.0.0"_s});
}

TEST(AppDatabaseDeathTest, AnInconsistentFileStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::TempHome home;
            const QString path = appDatabasePath();
            QDir().mkpath(QFileInfo(path).absolutePath());
            {
                auto raw = Database::open(path);
                if (raw)
                    (void)(*raw)->write([](Connection &c) { return c.execute(u"CREATE TABLE localizeProject (id TEXT)"_s); });
            }
            makeAppDatabase();
        },
        "Unresolved error .*localizeProject");
}
