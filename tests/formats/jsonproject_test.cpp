/*
 * Takes a JSON project through scanning, reading and writing on a temporary copy of the fixture
 * folder, and checks both the results and the bytes left on disk. A scan finds the language files
 * and groups them by name; a read turns one file into lines and a document; a write takes lines
 * together with that document and gives back the document for the next write. Lines and document
 * therefore travel as a pair. Each test builds its own copy, so it may overwrite, delete or add
 * files without affecting another test.
 */
#include "core/localizeproject.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonfilereader.h"
#include "formats/json/jsonfilewriter.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <mutex>
#include <thread>

using namespace varnolt;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of the fixture project and a reader whose warnings are recorded.
struct LocalesCopy {
    // Members are initialised in this order and destroyed in reverse: the folder needs the home
    // path, and the mutex and the list must exist before the reader that reports into them and
    // outlive it.
    test::TempHome home;
    QString folder = test::copyFixture(QStringLiteral("json/Locales"), home.path());
    std::mutex mutex;
    QList<Error> warnings;
    // The handler holds this, so the struct must stay where it was built; the mutex member already
    // rules out copying and moving. The lock is needed because two threads read through one reader
    // in ConcurrentReadsKeepEachFilesExtras.
    JSONFileReader reader{[this](const Error &error) {
        std::lock_guard lock(mutex);
        warnings.append(error);
    }};
    JSONFileWriter writer;

    LocalizeProject project(QStringList folders = {}) const
    {
        // An empty list stands for the copied folder, so this helper cannot build a project
        // without folders; a test that needs one constructs it directly.
        if (folders.isEmpty())
            folders = {folder};
        QList<LocalizePath> paths;
        for (const QString &path : folders)
            paths.append(LocalizePath(path, QStringLiteral("P")));
        return LocalizeProject(QStringLiteral("P"), QStringLiteral("Locales"), LocalizeProjectType::json, std::nullopt,
                               home.path(), paths, std::nullopt);
    }

    // Gives the first group of that name or nullptr. Tests use the result unchecked, so they may
    // ask only for names that the scanned folders hold.
    FileGroupPtr group(const QList<FileGroupPtr> &groups, const QString &name) const
    {
        for (const auto &group : groups) {
            if (group->name == name)
                return group;
        }
        return nullptr;
    }
};

Language lang(const char *code)
{
    return *Language::fromCode(QString::fromUtf8(code));
}

} // namespace

// Folders named by a language code (aliases too) hold one file per group; everything else is
// ignored, and folders that name no language are said once.
TEST(JSONProject, ScansLanguageFoldersIntoSortedGroups)
{
    LocalesCopy copy;
    const auto scanned = copy.reader.scan(copy.project());
    ASSERT_TRUE(scanned.has_value());
    const QList<FileGroupPtr> *groups = &scanned->groups;
    QStringList names;
    for (const auto &group : *groups) {
        names.append(group->name);
        EXPECT_EQ(group->parentName, copy.folder);
        EXPECT_EQ(group->status, LocalizableStatus::unloaded);
    }
    // The list is compared in order, so wrong sorting fails as well as a missing group. The file
    // with broken content has a group too, since its fault comes up only on reading.
    EXPECT_EQ(names, (QStringList{QStringLiteral("broken"), QStringLiteral("common"), QStringLiteral("menu"),
                                  QStringLiteral("nested")}));
    const auto common = copy.group(*groups, QStringLiteral("common"));
    ASSERT_EQ(common->files.size(), 2);
    EXPECT_EQ(common->files[0]->language, lang("de")); // "de-DE" is an alias of German
    EXPECT_EQ(common->files[1]->language, lang("en"));
    EXPECT_EQ(common->files[1]->path, copy.folder + QStringLiteral("/en/common.json"));
    EXPECT_EQ(common->files[1]->type, FileType::json);
    // nested is a folder rather than a file; it keeps its place among the groups, and the unknown
    // type sets it apart from JSON files.
    EXPECT_EQ(copy.group(*groups, QStringLiteral("nested"))->files.first()->type, FileType::unknown);

    // Said once, by the scan's result: the editor shows it.
    EXPECT_EQ(scanned->unrecognisedFolders, QStringList{QStringLiteral("ua")});
    EXPECT_TRUE(copy.warnings.isEmpty());
}

TEST(JSONProject, FoldersWithoutGroupsAreReportedAndSkipped)
{
    LocalesCopy copy;
    const QString empty = copy.home.filePath(QStringLiteral("Empty"));
    QDir().mkpath(empty + QStringLiteral("/fr"));
    // The empty folder is listed first, so the four groups below also show that the search goes on
    // after it.
    const auto groups = copy.reader.fileGroups(copy.project({empty, copy.folder}));
    ASSERT_TRUE(groups.has_value());
    EXPECT_EQ(groups->size(), 4); // the other folder still gives its groups
    const auto *error = errorAs<JSONFileReadeError>(copy.warnings.first());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), JSONFileReadeError::Case::langFolderEmpty);

    // Built by hand because project() would replace the empty list by the copied folder. With no
    // folder to fall back on, the same error case comes as the failure of the call, not as a
    // warning.
    LocalizeProject noFolders(QStringLiteral("P"), QStringLiteral("P"), LocalizeProjectType::json, std::nullopt,
                              copy.home.path(), {}, std::nullopt);
    const auto failed = copy.reader.fileGroups(noFolders);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(errorAs<JSONFileReadeError>(failed.error())->kind(), JSONFileReadeError::Case::langFolderEmpty);

    // Another project type is no error: the call succeeds with an empty list although the folder
    // holds JSON files.
    LocalizeProject other(QStringLiteral("P"), QStringLiteral("P"), LocalizeProjectType::xml, std::nullopt,
                          copy.home.path(), {LocalizePath(copy.folder, QStringLiteral("P"))}, std::nullopt);
    EXPECT_TRUE(copy.reader.fileGroups(other).value().isEmpty());
}

// Files that give no rows: an empty one silently, one that is no object with a warning, a
// folder with a console line only; none of them is ever written from rows.
TEST(JSONProject, UnreadableFilesGiveNoRowsAndAreNeverWritten)
{
    LocalesCopy copy;
    const auto groups = copy.reader.fileGroups(copy.project()).value();
    copy.warnings.clear();
    const FilePtr emptyMenu = copy.group(groups, QStringLiteral("menu"))->file(lang("de"));
    EXPECT_TRUE(copy.reader.readValues(*emptyMenu).isEmpty());
    EXPECT_TRUE(copy.warnings.isEmpty());

    const FilePtr folder = copy.group(groups, QStringLiteral("nested"))->files.first();
    EXPECT_TRUE(copy.reader.readValues(*folder).isEmpty());
    EXPECT_TRUE(copy.warnings.isEmpty());

    const FilePtr broken = copy.group(groups, QStringLiteral("broken"))->files.first();
    const LocalFileRead brokenRead = copy.reader.read(*broken, nullptr);
    EXPECT_TRUE(brokenRead.lines.isEmpty());
    // A read that finds no object still returns a document, marked unreadable. The write below
    // gets this document, and is refused even though the file on disk has become valid by then.
    EXPECT_TRUE(brokenRead.document->isUnreadable());
    ASSERT_EQ(copy.warnings.size(), 1);
    EXPECT_EQ(errorAs<JSONFileReadeError>(copy.warnings.first())->kind(), JSONFileReadeError::Case::notValidJSONObject);

    // Its bytes are fixed meanwhile; the rows still hold nothing of it, so nothing is written.
    QFile(broken->path).remove();
    QFile fixed(broken->path);
    ASSERT_TRUE(fixed.open(QIODevice::WriteOnly));
    fixed.write("{\"a\": \"keep\"}");
    fixed.close();
    const FileLineValueHolder line{QStringLiteral("b"), QStringLiteral("x"), {}, {}, {}, {}, {}};
    const auto written = copy.writer.write({line}, *broken, {}, brokenRead.document, {});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(errorAs<JSONFileWriteError>(written.error())->kind(), JSONFileWriteError::Case::unreadable);
    EXPECT_EQ(readAll(broken->path), QByteArray("{\"a\": \"keep\"}"));
}

// Through the reader and writer as the editor uses them: an unedited save leaves every byte,
// an edit changes one value, and a blank file is written in the shape of the source file.
TEST(JSONProject, WritesBackInPlace)
{
    LocalesCopy copy;
    const auto groups = copy.reader.fileGroups(copy.project()).value();
    const auto common = copy.group(groups, QStringLiteral("common"));
    const FilePtr en = common->file(lang("en"));
    const FilePtr de = common->file(lang("de"));
    const QByteArray enBefore = readAll(en->path);
    const QByteArray deBefore = readAll(de->path);

    const LocalFileRead enRead = copy.reader.read(*en, nullptr);
    const LocalFileRead deRead = copy.reader.read(*de, nullptr);
    const auto enLines = enRead.lines;
    auto deLines = deRead.lines;
    ASSERT_TRUE(copy.writer.write(enLines, *en, en->extras, enRead.document, {}).has_value());
    // The German file is written with the extras of the English one, which serve as the pattern
    // for keys it lacks; its own document still describes its own bytes.
    const auto deUnchanged = copy.writer.write(deLines, *de, en->extras, deRead.document, {});
    ASSERT_TRUE(deUnchanged.has_value());
    EXPECT_EQ(readAll(en->path), enBefore);
    EXPECT_EQ(readAll(de->path), deBefore);

    // A German value for a key only the English file has goes where the English one is.
    FileLineValueHolder clear = *std::find_if(enLines.begin(), enLines.end(), [](const auto &line) {
        return line.key == QStringLiteral("menu.recent.clear");
    });
    clear.value = QStringLiteral("Verlauf löschen");
    // Appended as the last row, yet the expected text has it inside menu.recent: its place comes
    // from the English structure and not from the row order.
    deLines.append(clear);
    deLines[1].value = QStringLiteral("Öffnen …");
    // Starts from the document that the previous write returned, as that one describes the file
    // after the write.
    ASSERT_TRUE(copy.writer.write(deLines, *de, en->extras, *deUnchanged, {}).has_value());
    EXPECT_EQ(readAll(de->path), QStringLiteral("{\n  \"title\": \"Projekte\",\n  \"menu\": {\n    \"open\": \"Öffnen …\",\n"
                                                "    \"recent\": {\n      \"clear\": \"Verlauf löschen\"\n    }\n  }\n}\n")
                                     .toUtf8());

    const auto menu = copy.group(groups, QStringLiteral("menu"));
    auto menuLines = copy.reader.readValues(*menu->file(lang("en")));
    const LocalFileRead blank = copy.reader.read(*menu->file(lang("de")), nullptr);
    for (auto &line : menuLines)
        line.value = line.key == QStringLiteral("menu.file") ? QStringLiteral("Datei") : QStringLiteral("Bearbeiten");
    ASSERT_TRUE(copy.writer.write(menuLines, *menu->file(lang("de")), menu->file(lang("en"))->extras, blank.document, {})
                    .has_value());
    // Here menu.file is one flat key with a dot in it, while menu.open in the common file is a
    // path through an object. The rows look alike; the English extras decide which shape is
    // written.
    EXPECT_EQ(readAll(menu->file(lang("de"))->path),
              QByteArray("{\n  \"menu.file\": \"Datei\",\n  \"menu.edit\": \"Bearbeiten\"\n}\n"));
}

// Reads of two files on one reader at once (two groups loading) keep their structures apart.
TEST(JSONProject, ConcurrentReadsKeepEachFilesExtras)
{
    LocalesCopy copy;
    const auto groups = copy.reader.fileGroups(copy.project()).value();
    const FilePtr common = copy.group(groups, QStringLiteral("common"))->file(lang("en"));
    const FilePtr menu = copy.group(groups, QStringLiteral("menu"))->file(lang("en"));
    for (int round = 0; round < 20; ++round) {
        LocalFileRead commonRead;
        LocalFileRead menuRead;
        std::thread first([&] { commonRead = copy.reader.read(*common, nullptr); });
        std::thread second([&] { menuRead = copy.reader.read(*menu, nullptr); });
        // Both joins must come before the checks: they make the results visible to this thread,
        // and destroying a thread that is still joinable ends the program.
        first.join();
        second.join();
        const JSONFileExtra commonExtra = *JSONFileReader::extraSlot(*common)->extra();
        const JSONFileExtra menuExtra = *JSONFileReader::extraSlot(*menu)->extra();
        // common has arrays and a Boolean and menu has neither, so structures mixed up in either
        // direction fail: menu would gain entries or common would lose them.
        EXPECT_EQ(commonExtra.keysArray, (QSet<QString>{QStringLiteral("tags"), QStringLiteral("items")}));
        EXPECT_EQ(commonExtra.keysBool, (QHash<QString, bool>{{QStringLiteral("enabled"), true}}));
        EXPECT_TRUE(menuExtra.keysArray.isEmpty());
        EXPECT_TRUE(menuExtra.keysBool.isEmpty());
        EXPECT_EQ(commonRead.document->stateAs<JSONFileState>()->snapshot.structure, commonExtra);
        EXPECT_EQ(menuRead.document->stateAs<JSONFileState>()->snapshot.shown.size(), 2);
    }
}

// A language file that is a link to a file outside the resource folder is not written there.
TEST(JSONProject, WritesStayInsideTheResourceFolder)
{
    LocalesCopy copy;
    const QString outside = copy.home.filePath(QStringLiteral("outside.json"));
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("{\"a\": \"x\"}");
    target.close();
    const QString link = copy.folder + QStringLiteral("/en/linked.json");
    ASSERT_TRUE(QFile::link(outside, link));
    const auto groups = copy.reader.fileGroups(copy.project()).value();
    const FilePtr linked = copy.group(groups, QStringLiteral("linked"))->file(lang("en"));
    // Reading through the link works and gives the one line of the outside file; only writing is
    // refused.
    LocalFileRead read = copy.reader.read(*linked, nullptr);
    ASSERT_EQ(read.lines.size(), 1);
    read.lines[0].value = QStringLiteral("y");
    const auto written = copy.writer.write(read.lines, *linked, {}, read.document, {});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(errorAs<JSONFileWriteError>(written.error())->kind(), JSONFileWriteError::Case::writeFailed);
    EXPECT_EQ(readAll(outside), QByteArray("{\"a\": \"x\"}"));
}
