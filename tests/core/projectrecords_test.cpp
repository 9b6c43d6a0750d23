/*
 * Checks how projects and their folders are saved, replaced, deleted and fetched, using a real
 * SQLite file in a temporary home. The fixture opens a new database for each test, project()
 * builds objects in memory, and nothing is stored until a save function is given one. Results are
 * read back in two ways: fetched() goes through the decoding of whole projects, while column()
 * looks at the stored values with plain SQL. Creation days are picked by hand, because they decide
 * the order in which projects come back.
 */
#include "core/storage/projectrecords.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

// Noon UTC, so the stored text does not depend on the machine's time zone. The 250 milliseconds
// would reveal a loss of precision: at(1) must be stored as 2024-03-01 12:00:00.250.
QDateTime at(int day)
{
    return QDateTime(QDate(2024, 3, day), QTime(12, 0, 0, 250), QTimeZone::utc());
}

class ProjectRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests may dereference
        // db without checking it.
        Result<std::shared_ptr<Database>> opened = openAppDatabase(home.filePath(u"store/varnolt.sqlite"_s));
        ASSERT_TRUE(opened) << opened.error()->debugDescription().toStdString();
        db = *opened;
    }

    // Derives names and paths from the ids: project B with folder b2 gets the name "Name B", the
    // root "/p/B" and the folder path "/p/B/b2". Folders share the project's creation time, so
    // their order in a fetch cannot come from their dates.
    static LocalizeProjectPtr project(const QString &id, const QStringList &folderIds = {}, int day = 1,
                                      LocalizeProjectType type = LocalizeProjectType::json)
    {
        QList<LocalizePath> folders;
        for (const QString &folderId : folderIds)
            folders.append(LocalizePath(folderId, u"/p/"_s + id + u'/' + folderId, id, at(day)));
        auto made = std::make_shared<LocalizeProject>(id, u"Name "_s + id, type, std::nullopt, u"/p/"_s + id, folders, std::nullopt);
        made->createdAt = at(day);
        return made;
    }

    // Gives the first column of each row as text. A failed read is recorded as a test failure and
    // then yields an empty list, so the caller goes on.
    QStringList column(const QString &sql)
    {
        Result<QList<Row>> rows = db->read([&](Connection &c) { return c.fetchRows(sql); });
        EXPECT_TRUE(rows) << rows.error()->debugDescription().toStdString();
        QStringList values;
        // A null is spelled out as NULL, because toString() would turn it into an empty text that
        // looks like a stored empty string.
        for (const Row &row : rows.value_or(QList<Row>{}))
            values.append(row.values().value(0).isValid() ? row.values().value(0).toString() : u"NULL"_s);
        return values;
    }

    // "id: folder ids" for each fetched project, in fetch order.
    QStringList fetched()
    {
        QStringList summary;
        for (const LocalizeProjectPtr &p : fetchAllWithPaths(*db)) {
            QStringList folders;
            for (const LocalizePath &f : p->paths)
                folders.append(f.id);
            // A project without folders still gets its entry, with the space after the colon: "C:
            // ".
            summary.append(p->id + u": "_s + folders.join(u' '));
        }
        return summary;
    }

    // Writes rows that the save functions would not produce. The assertion leaves this helper
    // only, so a test that calls it continues after a failure.
    void execute(const QString &sql)
    {
        DatabaseResult result = db->write([&](Connection &c) { return c.execute(sql); });
        ASSERT_TRUE(result) << result.error()->debugDescription().toStdString();
    }

    // Declared before db, so it is destroyed after it: the fixture lets go of the database before
    // the directory that holds its file.
    test::TempHome home;
    std::shared_ptr<Database> db;
};

} // namespace

TEST_F(ProjectRecordsTest, AnEmptyDatabaseGivesNoProjects)
{
    EXPECT_TRUE(fetchAllWithPaths(*db).isEmpty());
}

TEST_F(ProjectRecordsTest, FetchGivesEachProjectItsOwnFoldersEarliestCreatedFirst)
{
    // Saved in the order B, C, A but created on days 2, 3 and 1, so the fetch must sort by
    // creation time. Folder b2 comes before b1 to show that the list's order is kept, not the
    // order of ids.
    ASSERT_TRUE(saveWithPaths(*project(u"B"_s, {u"b2"_s, u"b1"_s}, 2), *db));
    ASSERT_TRUE(saveWithPaths(*project(u"C"_s, {}, 3), *db));
    ASSERT_TRUE(saveWithPaths(*project(u"A"_s, {u"a1"_s}, 1), *db));
    EXPECT_EQ(fetched(), (QStringList{u"A: a1"_s, u"B: b2 b1"_s, u"C: "_s}));

    const QList<LocalizeProjectPtr> all = fetchAllWithPaths(*db);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(*all.at(1), *project(u"B"_s, {u"b2"_s, u"b1"_s}, 2));
    EXPECT_EQ(all.at(1)->createdAt, at(2));
    EXPECT_EQ(all.at(1)->paths.first().createdAt, at(2));
    EXPECT_EQ(all.at(1)->rootPath, u"/p/B"_s);
}

TEST_F(ProjectRecordsTest, ColumnsHoldTextsAndNulls)
{
    auto xml = project(u"X"_s, {}, 1, LocalizeProjectType::xml);
    ASSERT_TRUE(saveWithPaths(*xml, *db));
    // typeof gives SQLite's storage class, so "xml text" proves that the type is stored as a word
    // and not as an enum number.
    EXPECT_EQ(column(u"SELECT type || ' ' || typeof(type) FROM localizeProject"_s), QStringList{u"xml text"_s});
    EXPECT_EQ(column(u"SELECT path FROM localizeProject"_s), QStringList{u"NULL"_s});
    EXPECT_EQ(column(u"SELECT language FROM localizeProject"_s), QStringList{u"NULL"_s});
    EXPECT_EQ(column(u"SELECT createdAt FROM localizeProject"_s), QStringList{u"2024-03-01 12:00:00.250"_s});

    const QList<LocalizeProjectPtr> all = fetchAllWithPaths(*db);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first()->type, LocalizeProjectType::xml);
    EXPECT_EQ(all.first()->path, std::nullopt);
    EXPECT_EQ(all.first()->language, std::nullopt);
}

TEST_F(ProjectRecordsTest, LanguagesAndPathsReadBackAsStored)
{
    const QList<Language> languages{Language::frenchFrance(), Language::french(), Language::chineseSimplified(),
                                    Language::englishUS()};
    for (const Language &language : languages) {
        SCOPED_TRACE(language.code().toStdString());
        // The column check below expects a single row, so the previous round's project has to go
        // first.
        ASSERT_TRUE(Databasable<LocalizeProject>::deleteAll(std::nullopt, *db));
        auto stored = project(u"L"_s, {u"l1"_s});
        stored->language = language;
        stored->path = u"/p/L/App.xcodeproj"_s;
        ASSERT_TRUE(saveWithPaths(*stored, *db));
        EXPECT_EQ(column(u"SELECT language FROM localizeProject"_s), QStringList{language.code()});
        const QList<LocalizeProjectPtr> all = fetchAllWithPaths(*db);
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all.first()->language, language);
        EXPECT_EQ(all.first()->path, u"/p/L/App.xcodeproj"_s);
    }
}

// The edited A carries day 9 but the stored day 1 must win. It therefore still comes before B of
// day 2; if the new date were taken over, the order would be B, A.
TEST_F(ProjectRecordsTest, SavingAgainUpdatesTheRowAndKeepsItsCreationTime)
{
    ASSERT_TRUE(saveWithPaths(*project(u"A"_s, {}, 1), *db));
    ASSERT_TRUE(saveWithPaths(*project(u"B"_s, {}, 2), *db));
    // An edited project is a new object, made later.
    auto edited = project(u"A"_s, {u"a1"_s}, 9);
    edited->name = u"Renamed"_s;
    ASSERT_TRUE(saveWithPaths(*edited, *db));
    // The second identical save must not add a folder row, which the count of 1 below confirms.
    ASSERT_TRUE(saveWithPaths(*edited, *db));

    EXPECT_EQ(column(u"SELECT name FROM localizeProject ORDER BY name"_s), (QStringList{u"Name B"_s, u"Renamed"_s}));
    EXPECT_EQ(column(u"SELECT count(*) FROM localizePath"_s), QStringList{u"1"_s});
    EXPECT_EQ(fetched(), (QStringList{u"A: a1"_s, u"B: "_s}));
    EXPECT_EQ(fetchAllWithPaths(*db).first()->createdAt, at(1));
}

TEST_F(ProjectRecordsTest, ReplacingPathsDropsRemovedFoldersAndKeepsTheNewOrder)
{
    ASSERT_TRUE(saveWithPaths(*project(u"A"_s, {u"a1"_s, u"a2"_s, u"a3"_s}), *db));
    ASSERT_TRUE(saveWithPaths(*project(u"B"_s, {u"b1"_s}, 2), *db));

    // Save with paths leaves a removed folder stored.
    ASSERT_TRUE(saveWithPaths(*project(u"A"_s, {u"a1"_s, u"a3"_s}), *db));
    EXPECT_EQ(fetched().first(), u"A: a1 a2 a3"_s);

    // Replacing removes it, and stores the folders in the list's order.
    auto reordered = project(u"A"_s, {u"a3"_s, u"a4"_s, u"a1"_s}, 5);
    // From the stored a1, a2, a3 this drops a2, adds a4 and moves a3 to the front. The new objects
    // carry day 5, while a3 was first stored with day 1.
    ASSERT_TRUE(saveReplacingPaths(*reordered, *db));
    EXPECT_EQ(fetched(), (QStringList{u"A: a3 a4 a1"_s, u"B: b1"_s}));
    // A folder stored before keeps its first creation time.
    EXPECT_EQ(column(u"SELECT createdAt FROM localizePath WHERE id = 'a3'"_s), QStringList{recordDateText(at(1))});

    // An empty list removes the project's folders but not the project, and B's folder is
    // untouched.
    ASSERT_TRUE(saveReplacingPaths(*project(u"A"_s, {}), *db));
    EXPECT_EQ(fetched(), (QStringList{u"A: "_s, u"B: b1"_s}));
}

TEST_F(ProjectRecordsTest, DeletingAProjectDeletesItsFoldersOnly)
{
    ASSERT_TRUE(saveWithPaths(*project(u"A"_s, {u"a1"_s, u"a2"_s}), *db));
    ASSERT_TRUE(saveWithPaths(*project(u"B"_s, {u"b1"_s}, 2), *db));
    // The object passed lists no folders, so a1 and a2 must be found through the stored rows and
    // not through its paths.
    ASSERT_TRUE(deleteProject(*project(u"A"_s), *db));
    EXPECT_EQ(fetched(), QStringList{u"B: b1"_s});
    EXPECT_EQ(column(u"SELECT id FROM localizePath"_s), QStringList{u"b1"_s});
    // Deleting a project that is not stored counts as success.
    EXPECT_TRUE(deleteProject(*project(u"nothing"_s), *db));
}

TEST_F(ProjectRecordsTest, AFailedSaveChangesNothingAndIsReported)
{
    ASSERT_TRUE(saveWithPaths(*project(u"A"_s, {u"a1"_s}), *db));
    const QStringList before = fetched();

    auto noRoot = project(u"N"_s, {u"n1"_s});
    noRoot->rootPath.reset();
    auto strayFolder = project(u"S"_s, {u"s1"_s});
    // The faulty folder is last in the list, after a valid project and a valid folder. A save that
    // kept its good parts would leave S visible in fetched().
    strayFolder->paths.append(LocalizePath(u"s2"_s, u"/x"_s, u"no such project"_s, at(1)));
    auto replacingBadly = project(u"A"_s, {u"a2"_s});
    replacingBadly->name = u"Changed"_s;
    replacingBadly->paths.append(LocalizePath(u"a3"_s, u"/x"_s, u"no such project"_s, at(1)));

    struct Case {
        const char *name;
        std::function<DatabaseResult()> save;
    };
    const QList<Case> cases{
        {"a project without root path", [&] { return saveWithPaths(*noRoot, *db); }},
        {"a folder of no stored project", [&] { return saveWithPaths(*strayFolder, *db); }},
        {"replacing with a folder of no stored project", [&] { return saveReplacingPaths(*replacingBadly, *db); }},
        {"replacing without root path", [&] { return saveReplacingPaths(*noRoot, *db); }},
    };
    // The cases share one database with no reset between them, so each must leave it exactly as it
    // was.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.save());
        EXPECT_EQ(fetched(), before);
        // fetched() shows ids but no names, so the rename to "Changed" would go unnoticed without
        // this query.
        EXPECT_EQ(column(u"SELECT name FROM localizeProject"_s), QStringList{u"Name A"_s});
    }
}

TEST_F(ProjectRecordsTest, RowsThatDoNotDecodeAreSkippedWhileTheOthersLoad)
{
    ASSERT_TRUE(saveWithPaths(*project(u"A"_s, {u"a1"_s}, 1), *db));
    ASSERT_TRUE(saveWithPaths(*project(u"E"_s, {u"e1"_s}, 5), *db));
    struct Case {
        const char *name;
        QString sql;
    };
    // The statements name no columns, so they must give a value for every column in table order; a
    // change to the table means changing them too.
    const QList<Case> cases{
        {"type in capitals", u"INSERT INTO localizeProject VALUES ('B', 'b', 'JSON', NULL, NULL, '/b', '2024-03-02 00:00:00.000')"_s},
        {"type as a number", u"INSERT INTO localizeProject VALUES ('C', 'c', 1, NULL, NULL, '/c', '2024-03-03 00:00:00.000')"_s},
        {"unknown language", u"INSERT INTO localizeProject VALUES ('D', 'd', 'xml', NULL, 'xx-nope', '/d', '2024-03-04 00:00:00.000')"_s},
        {"a date that is no date", u"INSERT INTO localizeProject VALUES ('F', 'f', 'ios', NULL, NULL, '/f', 'yesterday')"_s},
    };
    // The bad rows stay in the table, so later cases load A and E past several of them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute(c.sql);
        EXPECT_EQ(fetched(), (QStringList{u"A: a1"_s, u"E: e1"_s}));
    }
    // A folder row that does not decode costs that folder only.
    execute(u"INSERT INTO localizePath VALUES ('bad', '/x', 'A', 'not a date')"_s);
    EXPECT_EQ(fetched(), (QStringList{u"A: a1"_s, u"E: e1"_s}));
}
