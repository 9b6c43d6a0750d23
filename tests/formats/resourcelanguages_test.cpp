// Adding and removing languages of Android and JSON projects: two res folders and two JSON
// resource folders, copied for each case.

#include "core/localizeproject.h"
#include "formats/fileiofactory.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "platform/fs/files.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

Language lang(const char *code)
{
    return *Language::fromCode(QString::fromLatin1(code));
}

std::optional<XcodeFileWriteError::Case> caseOf(const Error &error)
{
    if (const auto *written = errorAs<XcodeFileWriteError>(error))
        return written->kind();
    return std::nullopt;
}

// A copy of a fixture project, scanned as the editor scans it, with its reader and writer.
struct ProjectCopy {
    QTemporaryDir dir;
    QString root;
    LocalizeProjectType type;
    QStringList folders;
    std::shared_ptr<LocalFileReader> reader;
    std::shared_ptr<LocalFileWriter> writer;
    QList<FileGroupPtr> groups;

    ProjectCopy(const char *fixture, LocalizeProjectType type, QStringList relativeFolders) : type(type)
    {
        root = test::copyFixture(QString::fromLatin1(fixture), dir.path());
        for (const QString &folder : relativeFolders)
            folders.append(root + u'/' + folder);
        FormatsFileIOFactory factory;
        reader = factory.makeFileReader(type);
        writer = factory.makeFileWriter(type);
        rescan();
    }
    void rescan()
    {
        QList<LocalizePath> paths;
        for (const QString &folder : std::as_const(folders))
            paths.append(LocalizePath(folder, QStringLiteral("P")));
        LocalizeProject project(QStringLiteral("P"), QStringLiteral("P"), type, std::nullopt, root, paths,
                                Language::english());
        auto scanned = reader->fileGroups(project);
        ASSERT_TRUE(scanned.has_value());
        groups = *scanned;
    }
    Result<QList<FilePtr>> add(Language language) { return writer->addLanguage(language, groups, {}, nullptr); }
    Result<QList<FilePtr>> remove(Language language)
    {
        return writer->removeLanguage(language, groups, {}, nullptr);
    }
    QString relative(const QString &path) const { return QDir(root).relativeFilePath(path); }
    QStringList relativePaths(const QList<FilePtr> &files) const
    {
        QStringList paths;
        for (const auto &file : files)
            paths.append(relative(file->path));
        paths.sort();
        return paths;
    }
    QMap<QString, QByteArray> tree() const { return test::fileTree(root); }
};

ProjectCopy android()
{
    return ProjectCopy("android/languages", LocalizeProjectType::xml,
                       {QStringLiteral("app/res"), QStringLiteral("lib/res")});
}

ProjectCopy json()
{
    return ProjectCopy("json/languages", LocalizeProjectType::json,
                       {QStringLiteral("web/locales"), QStringLiteral("mobile/i18n")});
}

// Res folders Android's compiler took in the running test.
int compiledFolders = 0;

// Runs a checking tool on a path; true without running when the tool is not installed (which
// fails the test under `make test`).
bool toolAccepts(const QString &tool, const QStringList &arguments, QString *why)
{
    const QString program = test::referenceTool(tool);
    if (program.isEmpty())
        return true;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return false;
    *why = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void expectResFolderCompiles(const QString &res)
{
    QTemporaryDir out;
    QString why;
    const bool accepted = toolAccepts(QStringLiteral("aapt2"),
                                      {QStringLiteral("compile"), QStringLiteral("--dir"), res, QStringLiteral("-o"),
                                       out.filePath(QStringLiteral("compiled.zip"))},
                                      &why);
    EXPECT_TRUE(accepted) << res.toStdString() << ": " << why.toStdString();
    if (accepted && !QStandardPaths::findExecutable(QStringLiteral("aapt2")).isEmpty())
        ++compiledFolders;
}

// Each File returned is the last of one group's files, and the rows read from it are none,
// without the file being taken as unreadable.
void expectAppendedAndEmpty(const ProjectCopy &project, const QList<FilePtr> &made)
{
    for (const FilePtr &file : made) {
        bool last = false;
        for (const auto &group : project.groups)
            last = last || (!group->files.isEmpty() && group->files.last().get() == file.get());
        EXPECT_TRUE(last) << file->path.toStdString();
        const LocalFileRead read = project.reader->read(*file, nullptr);
        EXPECT_TRUE(read.lines.isEmpty()) << file->path.toStdString();
        EXPECT_FALSE(read.document->isUnreadable()) << file->path.toStdString();
    }
}

} // namespace

// Android folders use Android's qualifiers; every group lacking the language gets a file in
// its res folder, "values" is never made, and every new file compiles.
TEST(AndroidLanguages, AddMakesCompilingFilesInQualifiedFolders)
{
    compiledFolders = 0;
    struct Case {
        const char *code;
        QStringList files;
    };
    const Case cases[] = {
        {"zh-Hans",
         {u"app/res/values-zh-rCN/arrays.xml"_s, u"app/res/values-zh-rCN/strings.xml"_s, u"lib/res/values-zh-rCN/lib_strings.xml"_s}},
        {"zh-CN", {u"app/res/values-zh/arrays.xml"_s, u"app/res/values-zh/strings.xml"_s, u"lib/res/values-zh/lib_strings.xml"_s}},
        {"pt-BR",
         {u"app/res/values-pt-rBR/arrays.xml"_s, u"app/res/values-pt-rBR/strings.xml"_s, u"lib/res/values-pt-rBR/lib_strings.xml"_s}},
        {"es-419",
         {u"app/res/values-b+es+419/arrays.xml"_s, u"app/res/values-b+es+419/strings.xml"_s,
          u"lib/res/values-b+es+419/lib_strings.xml"_s}},
        {"id", {u"app/res/values-in-rID/arrays.xml"_s, u"app/res/values-in-rID/strings.xml"_s, u"lib/res/values-in-rID/lib_strings.xml"_s}},
        // Only the lib folder lacks the project language: it gets values-en, never values.
        {"en", {u"lib/res/values-en/lib_strings.xml"_s}},
        // Only the app's arrays lack French; its folder already holds strings.xml and colors.xml.
        {"fr", {u"app/res/values-fr/arrays.xml"_s}},
        // Every group has German.
        {"de", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ProjectCopy project = android();
        const auto before = project.tree();
        auto added = project.add(lang(c.code));
        ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
        EXPECT_EQ(project.relativePaths(*added), c.files);
        expectAppendedAndEmpty(project, *added);
        for (const FilePtr &file : *added) {
            EXPECT_EQ(file->type, FileType::xml);
            EXPECT_EQ(file->language, lang(c.code));
            EXPECT_EQ(test::readFileBytes(file->path),
                      QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n</resources>\n"));
        }
        // Nothing else changed.
        auto after = project.tree();
        for (const FilePtr &file : *added)
            after.remove(project.relative(file->path));
        for (auto it = after.begin(); it != after.end();) {
            it = (it.value() == "<dir>" && !before.contains(it.key())) ? after.erase(it) : std::next(it);
        }
        EXPECT_EQ(after, before);
        expectResFolderCompiles(project.root + QStringLiteral("/app/res"));
        expectResFolderCompiles(project.root + QStringLiteral("/lib/res"));
        // A new scan finds the language in every group.
        project.rescan();
        for (const auto &group : project.groups)
            EXPECT_TRUE(group->languages().contains(lang(c.code))) << group->name.toStdString();
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("aapt2")).isEmpty())
        test::expectCompared(QStringLiteral("aapt2"), compiledFolders, 2 * int(std::size(cases)));
}

// A file already at a new file's path keeps its bytes and becomes the group's file.
TEST(AndroidLanguages, AddKeepsAFileAlreadyThere)
{
    ProjectCopy project = android();
    const QString existing = project.root + QStringLiteral("/app/res/values-is/strings.xml");
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n<resources><string name=\"greeting\">Halló</string></resources>";
    ASSERT_TRUE(test::writeFileBytes(existing, bytes));
    auto added = project.add(lang("is"));
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->size(), 3);
    EXPECT_EQ(test::readFileBytes(existing), bytes);
    EXPECT_TRUE(std::any_of(added->begin(), added->end(), [&](const FilePtr &f) { return f->path == existing; }));
}

// The project's own language added to a group that has no file in the default folder: the file
// goes where a scan reads the language, the default folder ("values-en" beside it is left out as
// a repeat), and a rescan finds it in its group.
TEST(AndroidLanguages, TheProjectsOwnLanguageGoesIntoTheDefaultFolder)
{
    ProjectCopy project = android();
    const QString german = project.root + QStringLiteral("/app/res/values-de/extra.xml");
    ASSERT_TRUE(test::writeFileBytes(german, "<resources>\n    <string name=\"more\">Mehr</string>\n</resources>\n"));
    project.rescan();
    auto added = project.add(Language::english());
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(project.relativePaths(*added).contains(u"app/res/values/extra.xml"_s)) << project.relativePaths(*added).join(u' ').toStdString();
    EXPECT_FALSE(QFile::exists(project.root + QStringLiteral("/app/res/values-en")));
    project.rescan();
    bool found = false;
    for (const FileGroupPtr &group : project.groups) {
        if (group->name != u"extra")
            continue;
        const FilePtr file = group->file(Language::english());
        found = file && project.relative(file->path) == u"app/res/values/extra.xml";
    }
    EXPECT_TRUE(found) << "a rescan reads the new file as the group's English one";
}

// The first save of the new column goes through the normal writer path.
TEST(AndroidLanguages, FirstSaveOfANewFile)
{
    ProjectCopy project = android();
    auto added = project.add(lang("is"));
    ASSERT_TRUE(added.has_value());
    const auto file = std::find_if(added->begin(), added->end(), [](const FilePtr &f) {
        return f->path.endsWith(QStringLiteral("app/res/values-is/strings.xml"));
    });
    ASSERT_NE(file, added->end());
    const LocalFileRead read = project.reader->read(**file, nullptr);
    QList<FileLineValueHolder> lines{{QStringLiteral("greeting"), QStringLiteral("Halló"), {}, {}, {}, {}, {}}};
    auto written = project.writer->write(lines, **file, {}, read.document, {});
    ASSERT_TRUE(written.has_value()) << written.error()->message().toStdString();
    EXPECT_EQ(test::readFileBytes((*file)->path), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                                             "    <string name=\"greeting\">Halló</string>\n"
                                                             "</resources>\n"));
    compiledFolders = 0;
    expectResFolderCompiles(project.root + QStringLiteral("/app/res"));
    if (!QStandardPaths::findExecutable(QStringLiteral("aapt2")).isEmpty())
        test::expectCompared(QStringLiteral("aapt2"), compiledFolders, 1);
}

// Removing deletes the group files of the language and a folder only once it is empty; the
// project language's "values" files are refused before anything changes.
TEST(AndroidLanguages, RemoveKeepsWhatIsNotTheGroups)
{
    ProjectCopy project = android();
    auto removed = project.remove(lang("fr"));
    ASSERT_TRUE(removed.has_value()) << removed.error()->message().toStdString();
    EXPECT_EQ(project.relativePaths(*removed),
              (QStringList{u"app/res/values-fr/strings.xml"_s, u"lib/res/values-fr/lib_strings.xml"_s}));
    EXPECT_TRUE(QFile::exists(project.root + QStringLiteral("/app/res/values-fr/colors.xml")));
    EXPECT_FALSE(QFile::exists(project.root + QStringLiteral("/app/res/values-fr/strings.xml")));
    EXPECT_FALSE(QFileInfo::exists(project.root + QStringLiteral("/lib/res/values-fr")));
    for (const auto &group : project.groups)
        EXPECT_FALSE(group->languages().contains(lang("fr"))) << group->name.toStdString();

    const auto before = project.tree();
    auto english = project.remove(lang("en"));
    ASSERT_FALSE(english.has_value());
    EXPECT_EQ(caseOf(english.error()), XcodeFileWriteError::Case::deleteLanguageFail);
    EXPECT_EQ(project.tree(), before);

    auto none = project.remove(lang("ja"));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(project.tree(), before);
}

// A file that cannot be read or deleted (here a folder where the file was) fails with the
// format's own case.
TEST(ResourceLanguages, DeleteFailureIsReported)
{
    for (auto type : {LocalizeProjectType::xml, LocalizeProjectType::json}) {
        SCOPED_TRACE(rawValue(type).toStdString());
        ProjectCopy project = type == LocalizeProjectType::xml ? android() : json();
        const QString path = project.root + (type == LocalizeProjectType::xml ? u"/app/res/values-de/strings.xml"_s
                                                                              : u"/web/locales/de/common.json"_s);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkpath(path));
        auto removed = project.remove(lang("de"));
        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(caseOf(removed.error()), type == LocalizeProjectType::xml ? XcodeFileWriteError::Case::xmlFileDeleteFail
                                                                            : XcodeFileWriteError::Case::jsonFileDeleteFail);
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

// JSON: only groups holding a JSON file get one, with its extension, in the language's folder
// (an existing folder of the language, alias names included); each holds an empty object.
TEST(JSONLanguages, AddMakesEmptyObjectsForJSONGroupsOnly)
{
    struct Case {
        const char *code;
        QStringList files;
    };
    const Case cases[] = {
        {"is", {u"mobile/i18n/is/app.json"_s, u"mobile/i18n/is/errors.json"_s, u"web/locales/is/common.json"_s, u"web/locales/is/menu.json"_s}},
        {"pt-BR",
         {u"mobile/i18n/pt-BR/app.json"_s, u"mobile/i18n/pt-BR/errors.json"_s, u"web/locales/pt-BR/common.json"_s,
          u"web/locales/pt-BR/menu.json"_s}},
        // German's mobile folder is named with an alias: the new file joins it.
        {"de", {u"mobile/i18n/de-DE/errors.json"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ProjectCopy project = json();
        auto added = project.add(lang(c.code));
        ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
        EXPECT_EQ(project.relativePaths(*added), c.files);
        expectAppendedAndEmpty(project, *added);
        for (const FilePtr &file : *added) {
            EXPECT_EQ(file->type, FileType::json);
            EXPECT_EQ(test::readFileBytes(file->path), QByteArray("{}\n"));
            QString why;
            EXPECT_TRUE(toolAccepts(QStringLiteral("jq"), {QStringLiteral("empty"), file->path}, &why))
                << why.toStdString();
        }
        project.rescan();
        for (const auto &group : project.groups) {
            const bool resource = std::any_of(group->files.begin(), group->files.end(),
                                              [](const FilePtr &f) { return f->type == FileType::json; });
            EXPECT_EQ(group->languages().contains(lang(c.code)), resource) << group->name.toStdString();
        }
    }
}

// The first save of the new column goes through the normal writer path and keeps the file a
// valid document.
TEST(JSONLanguages, FirstSaveOfANewFile)
{
    ProjectCopy project = json();
    auto added = project.add(lang("is"));
    ASSERT_TRUE(added.has_value());
    const auto file = std::find_if(added->begin(), added->end(), [](const FilePtr &f) {
        return f->path.endsWith(QStringLiteral("web/locales/is/common.json"));
    });
    ASSERT_NE(file, added->end());
    const LocalFileRead read = project.reader->read(**file, nullptr);
    QList<FileLineValueHolder> lines{{QStringLiteral("title"), QStringLiteral("Minnispunktar"), {}, {}, {}, {}, {}},
                                     {QStringLiteral("actions.save"), QStringLiteral("Vista"), {}, {}, {}, {}, {}}};
    auto written = project.writer->write(lines, **file, {}, read.document, {});
    ASSERT_TRUE(written.has_value()) << written.error()->message().toStdString();
    QString why;
    EXPECT_TRUE(toolAccepts(QStringLiteral("jq"), {QStringLiteral("empty"), (*file)->path}, &why)) << why.toStdString();
    const LocalFileRead again = project.reader->read(**file, nullptr);
    ASSERT_EQ(again.lines.size(), 2);
    QStringList keys;
    for (const auto &line : again.lines)
        keys.append(line.key + u'=' + line.value);
    keys.sort();
    EXPECT_EQ(keys, (QStringList{u"actions.save=Vista"_s, u"title=Minnispunktar"_s}));
}

// Removing deletes the JSON files of the language and a folder only once it is empty.
TEST(JSONLanguages, RemoveKeepsWhatIsNotTheGroups)
{
    ProjectCopy project = json();
    auto removed = project.remove(lang("fr"));
    ASSERT_TRUE(removed.has_value()) << removed.error()->message().toStdString();
    EXPECT_EQ(project.relativePaths(*removed), QStringList{u"mobile/i18n/fr/app.json"_s});
    EXPECT_TRUE(QFile::exists(project.root + QStringLiteral("/mobile/i18n/fr/notes.txt")));

    auto german = project.remove(lang("de"));
    ASSERT_TRUE(german.has_value());
    EXPECT_EQ(project.relativePaths(*german),
              (QStringList{u"mobile/i18n/de-DE/app.json"_s, u"web/locales/de/common.json"_s, u"web/locales/de/menu.json"_s}));
    EXPECT_FALSE(QFileInfo::exists(project.root + QStringLiteral("/web/locales/de")));
    EXPECT_FALSE(QFileInfo::exists(project.root + QStringLiteral("/mobile/i18n/de-DE")));
}

// Adding a language and removing it again leaves every byte and folder as it was.
TEST(ResourceLanguages, AddThenRemoveLeavesTheTreeAsItWas)
{
    for (auto type : {LocalizeProjectType::xml, LocalizeProjectType::json}) {
        for (const char *code : {"is", "zh-Hans", "pt-BR", "es-419", "id", "af"}) {
            SCOPED_TRACE(std::string(rawValue(type).toStdString()) + " " + code);
            ProjectCopy project = type == LocalizeProjectType::xml ? android() : json();
            const auto before = project.tree();
            auto added = project.add(lang(code));
            ASSERT_TRUE(added.has_value()) << added.error()->message().toStdString();
            EXPECT_FALSE(added->isEmpty());
            auto removed = project.remove(lang(code));
            ASSERT_TRUE(removed.has_value()) << removed.error()->message().toStdString();
            EXPECT_EQ(project.relativePaths(*removed), project.relativePaths(*added));
            EXPECT_EQ(project.tree(), before);
        }
    }
}

// Names made from group names may not leave the resource folder.
TEST(ResourceLanguages, UnsafeNamesAreRefusedBeforeAnyChange)
{
    for (auto type : {LocalizeProjectType::xml, LocalizeProjectType::json}) {
        ProjectCopy project = type == LocalizeProjectType::xml ? android() : json();
        const auto before = project.tree();
        project.groups[1]->name = QStringLiteral("../../escape");
        auto added = project.add(lang("is"));
        ASSERT_FALSE(added.has_value());
        EXPECT_EQ(caseOf(added.error()), XcodeFileWriteError::Case::notFileAbsolutePath);
        EXPECT_EQ(project.tree(), before);
    }
}
