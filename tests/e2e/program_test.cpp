// The real program, started offscreen with a home of its own and driven like a user through its
// automation channel: a project is added, a cell edited, and the file on disk follows.
//
// What it edits can be chosen: VARNOLT_E2E_KIND (ios), _ROOT (the project folder, copied first),
// _PATH (the .xcodeproj inside it), _GROUP (parent/name), _KEY, _LANG, _VALUE.
#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "platform/crypto/crypto.h"
#include "programdriver.h"
#include "support/corpus.h"
#include "support/eventloop.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QUuid>

#include <filesystem>
#include <memory>

using namespace varnolt::test;

namespace {

struct Scenario {
    QString kind = QStringLiteral("ios");
    QString source;      ///< the project folder to copy
    QString projectPath; ///< the .xcodeproj, or the resource folder of another kind, relative to the folder
    QString groupParent;
    QString groupName;
    QString key;
    QString language;
    QString value;
    QString languageFile; ///< the file the edit lands in, relative to the folder; empty: any "<language>.lproj"
    int valuesLanguageDowns = 0; ///< Android: Down presses from the menu's top to the default folder's language

    /// The value as the file holds it: Android escapes the apostrophe and the ampersand.
    QString written(const QString &text) const
    {
        if (kind != QStringLiteral("xml"))
            return text;
        return QString(text).replace(u'&', QStringLiteral("&amp;")).replace(u'\'', QStringLiteral("\\'"));
    }

    static Scenario shop()
    {
        return {QStringLiteral("ios"),
                QStringLiteral(VARNOLT_FIXTURES "/editor/Shop"),
                QStringLiteral("Shop.xcodeproj"),
                QStringLiteral("App"),
                QStringLiteral("Localizable.strings"),
                QStringLiteral("checkout"),
                QStringLiteral("de"),
                QStringLiteral("Jetzt bezahlen"),
                QString(),
                0};
    }

    /// The scenario the environment names, over `base`.
    static Scenario fromEnvironment(Scenario base)
    {
        auto take = [](const char *name, QString &field) {
            if (qEnvironmentVariableIsSet(name))
                field = qEnvironmentVariable(name);
        };
        take("VARNOLT_E2E_KIND", base.kind);
        take("VARNOLT_E2E_ROOT", base.source);
        take("VARNOLT_E2E_PATH", base.projectPath);
        if (qEnvironmentVariableIsSet("VARNOLT_E2E_GROUP")) {
            const QString group = qEnvironmentVariable("VARNOLT_E2E_GROUP");
            const qsizetype slash = group.lastIndexOf(u'/');
            base.groupParent = slash < 0 ? QString() : group.left(slash);
            base.groupName = group.mid(slash + 1);
        }
        take("VARNOLT_E2E_KEY", base.key);
        take("VARNOLT_E2E_LANG", base.language);
        take("VARNOLT_E2E_VALUE", base.value);
        return base;
    }
};

// The settings an earlier session would have left: the source language, and the what's-new window
// seen. With `withProject`, the project is in the program's database as well.
void seedProject(const Sandbox &sandbox, const Scenario &scenario, bool withProject)
{
    if (withProject) {
        const QString dataFolder = sandbox.home + QStringLiteral("/Documents/com.quorvane.varnolt");
        QDir().mkpath(dataFolder);
        {
            auto db = varnolt::openAppDatabase(dataFolder + QStringLiteral("/varnolt.sqlite"));
            ASSERT_TRUE(db);
            varnolt::DatabaseProjectStore store(*db);
            const varnolt::LocalizeProject project(
                QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("Shop"),
                varnolt::LocalizeProjectType::ios, sandbox.copy + u'/' + scenario.projectPath, sandbox.copy,
                QList<varnolt::LocalizePath>{}, std::nullopt);
            ASSERT_TRUE(store.saveWithPaths(project));
            ASSERT_EQ(store.fetchAllWithPaths().size(), 1);
        }
        if (qEnvironmentVariableIsSet("VARNOLT_E2E_KEEP"))
            fprintf(stderr, "seeded %s\n", qPrintable(dataFolder));
    }
    QSettings settings(sandbox.home + QStringLiteral("/.config/com.quorvane.varnolt/Varnolt.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("localizeLastSelectedId"),
                      varnolt::crypto::md5Hex(scenario.groupParent + scenario.groupName));
    settings.setValue(QStringLiteral("localizeSourceLang"), QStringLiteral("en"));
    settings.setValue(QStringLiteral("whatsNewPresented.1.7.0"), QStringLiteral("1.7.0"));
}

const QString kTable = QStringLiteral("MainWindowController/tableView");

// Types as a user does: one key at a time, each delivered before the next.
bool typeKeys(Program &program, const QString &text)
{
    for (const QChar c : text)
        if (!program.type(QString(c)))
            return false;
    return true;
}

// Opens the open panel from a path row's folder button and chooses `path` in it.
void chooseInPanel(Program &program, const QString &folderButton, const QString &path)
{
    ASSERT_TRUE(program.click(folderButton));
    ASSERT_TRUE(runUntil(
        [&] {
            return program.command(QStringLiteral("fileDialog"), {{QStringLiteral("file"), path}}).value(u"ok").toBool();
        },
        10000))
        << "no open panel for " << path.toStdString();
    ASSERT_TRUE(program.ok(QStringLiteral("idle")));
}

// The user adds the project: New Project, its kind, a name, the workspace folder, then the
// .xcodeproj chosen in the open panel, or a folder row with the resource folder (and for Android
// the language of the default "values" folder, chosen with the keyboard), Add.
void addProjectThroughWindow(Program &program, const Sandbox &sandbox, const Scenario &scenario)
{
    ASSERT_TRUE(program.click(kMainWindow + QStringLiteral("/newProjectButton")));
    const QString window = QStringLiteral("LocalizeNewProjectWindowViewController");
    const int segment = scenario.kind == QStringLiteral("xml") ? 1 : scenario.kind == QStringLiteral("json") ? 2 : 0;
    ASSERT_TRUE(program.click(window + QStringLiteral("/typeSegmentView/QToolButton#%1").arg(segment)));
    ASSERT_TRUE(program.click(window + QStringLiteral("/nameField")));
    ASSERT_TRUE(typeKeys(program, QStringLiteral("Shop")));
    chooseInPanel(program, window + QStringLiteral("/rootPathView/folderButton"), sandbox.copy);
    if (segment == 0) {
        chooseInPanel(program, window + QStringLiteral("/projectPathView/folderButton"),
                      sandbox.copy + u'/' + scenario.projectPath);
    } else {
        ASSERT_TRUE(program.click(window + QStringLiteral("/pathsView/plusButton")));
        chooseInPanel(program, window + QStringLiteral("/pathsView/folderButton"),
                      sandbox.copy + u'/' + scenario.projectPath);
    }
    if (segment == 1) {
        ASSERT_TRUE(program.click(window + QStringLiteral("/languageMenuView/menuButton")));
        for (int i = 0; i < scenario.valuesLanguageDowns; ++i)
            ASSERT_TRUE(program.keys(QStringLiteral("Down")));
        ASSERT_TRUE(program.keys(QStringLiteral("Return")));
        const QJsonObject chosen = program.command(
            QStringLiteral("find"), {{QStringLiteral("path"), window + QStringLiteral("/languageMenuView/menuButton")}});
        EXPECT_EQ(chosen.value(u"text").toString(), QStringLiteral("English"));
    }
    program.grab(window, QStringLiteral("e2e-new-project-") + scenario.kind);
    ASSERT_TRUE(program.click(window + QStringLiteral("/addButton")));
    ASSERT_TRUE(runUntil([&] {
        return !program.command(QStringLiteral("find"), {{QStringLiteral("path"), window}}).value(u"visible").toBool();
    }, 10000)) << "the project window stays open: "
               << program.command(QStringLiteral("find"), {{QStringLiteral("path"), window + QStringLiteral("/errorField")}})
                      .value(u"text").toString().toStdString();
}

// Finds the key with the find bar, then types `value` into its cell of `language`.
void editCell(Program &program, const Scenario &scenario, const QString &value)
{
    // The user picks the group; its rows arrive once it has loaded.
    const QString groups = QStringLiteral("MainWindowController/HideFrameOutlineView");
    QJsonObject group;
    ASSERT_TRUE(runUntil(
        [&] {
            group = program.command(QStringLiteral("item"), {{QStringLiteral("path"), groups},
                                                             {QStringLiteral("text"), scenario.groupName}});
            return group.value(u"found").toBool();
        },
        20000))
        << "no group " << scenario.groupName.toStdString();
    ASSERT_TRUE(program.ok(QStringLiteral("click"), {{QStringLiteral("path"), groups},
                                                     {QStringLiteral("row"), group.value(u"row").toInt()},
                                                     {QStringLiteral("column"), 0}}));
    QJsonObject cell;
    const bool loaded = runUntil(
        [&] {
            cell = program.command(QStringLiteral("item"), {{QStringLiteral("path"), kTable},
                                                            {QStringLiteral("text"), scenario.key},
                                                            {QStringLiteral("column"), QStringLiteral("key")}});
            return cell.value(u"found").toBool();
        },
        20000);
    if (!loaded)
        program.grab(kMainWindow, QStringLiteral("e2e-not-loaded"));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(program.ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Ctrl+F")},
                                                    {QStringLiteral("path"), kMainWindow}}));
    ASSERT_TRUE(program.ok(QStringLiteral("idle")));
    ASSERT_TRUE(program.waitFor(QStringLiteral("MainWindowController/searchView")));
    ASSERT_TRUE(program.type(scenario.key));
    // The search runs a moment after the last key and moves the selection to its first match;
    // its count in the field says it has landed, and only then is the cell edited, as a user would.
    const QString count = QStringLiteral("MainWindowController/searchView/labelResultCount");
    ASSERT_TRUE(runUntil(
        [&] {
            return !program.command(QStringLiteral("find"), {{QStringLiteral("path"), count}}).value(u"text").toString().isEmpty();
        },
        20000))
        << "no search result for " << scenario.key.toStdString();
    ASSERT_TRUE(program.ok(QStringLiteral("idle")));
    const QJsonObject column = program.command(QStringLiteral("item"), {{QStringLiteral("path"), kTable},
                                                                        {QStringLiteral("text"), scenario.key},
                                                                        {QStringLiteral("column"), scenario.language}});
    ASSERT_TRUE(column.value(u"found").toBool()) << "no column " << scenario.language.toStdString();
    cell = program.command(QStringLiteral("item"), {{QStringLiteral("path"), kTable},
                                                    {QStringLiteral("text"), scenario.key},
                                                    {QStringLiteral("column"), QStringLiteral("key")}});
    ASSERT_TRUE(program.ok(QStringLiteral("click"), {{QStringLiteral("path"), kTable},
                                                     {QStringLiteral("row"), cell.value(u"row").toInt()},
                                                     {QStringLiteral("column"), column.value(u"column").toInt()},
                                                     {QStringLiteral("double"), true}}));
    ASSERT_TRUE(program.ok(QStringLiteral("idle")));
    ASSERT_TRUE(program.keys(QStringLiteral("Ctrl+A")));
    ASSERT_TRUE(typeKeys(program, value));
    ASSERT_TRUE(program.keys(QStringLiteral("Return")));
}

// The bytes of `paths`, by path.
QHash<QString, QByteArray> languageFiles(const QStringList &paths)
{
    QHash<QString, QByteArray> files;
    for (const QString &path : paths) {
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

// The scenario's files of its language in the copy.
QStringList languageFilePaths(const Sandbox &sandbox, const Scenario &scenario)
{
    if (!scenario.languageFile.isEmpty())
        return {sandbox.copy + u'/' + scenario.languageFile};
    QStringList paths;
    QDirIterator it(sandbox.copy, {scenario.groupName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(u'/' + scenario.language + QStringLiteral(".lproj/")))
            paths.append(path);
    }
    return paths;
}

// The one line of the language's file that differs from the original, as (removed, added).
void expectOnlyLineChanged(const Sandbox &sandbox, const Scenario &scenario, const QString &value)
{
    const TreeDiff diff = gitDiff(sandbox.original, sandbox.copy);
    ASSERT_EQ(diff.changedFiles.size(), 1) << diff.changedFiles.join(u' ').toStdString();
    const QString file = scenario.languageFile.isEmpty() ? scenario.language + QStringLiteral(".lproj/")
                                                         : scenario.languageFile;
    EXPECT_TRUE(diff.changedFiles.first().contains(file)) << diff.changedFiles.first().toStdString();
    ASSERT_EQ(diff.removedLines.size(), 1);
    ASSERT_EQ(diff.addedLines.size(), 1);
    EXPECT_TRUE(diff.removedLines.first().contains(u'"' + scenario.key + u'"'));
    EXPECT_TRUE(diff.addedLines.first().contains(u'"' + scenario.key + u'"'));
    EXPECT_TRUE(diff.addedLines.first().contains(scenario.written(value))) << diff.addedLines.first().toStdString();
}

} // namespace

// Closing the window and the reopen need a tray, which only the X server subset has
// (program_x11_test.cpp); here the window is still shown.
TEST(ProgramTest, ASecondLaunchLeavesTheFirstRunningAndExits)
{
    Sandbox sandbox(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop"));
    Program first(sandbox.home, sandbox.runtime);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitFor(kMainWindow));
    dismissWhatsNew(first);
    first.grab(kMainWindow, QStringLiteral("e2e-first-start"));

    QProcess second;
    second.setProcessEnvironment(first.process().processEnvironment());
    endWithThisProcess(second);
    second.start(QStringLiteral(VARNOLT_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.process().state(), QProcess::Running);
    EXPECT_TRUE(first.waitFor(kMainWindow));

    EXPECT_EQ(first.quit(), 0);
}

// An Xcode project is added through the project window (another kind is put in the database as an
// earlier session would have left it), its group picked, a cell edited through the table, and its
// file follows a second later with only that line changed. A second run edits and quits at once:
// the edit is on disk all the same.
void runEditScenario(const Scenario &scenario)
{
    Sandbox sandbox(scenario.source);
    const bool throughWindow = scenario.kind == QStringLiteral("ios") || scenario.languageFile.size() > 0;
    seedProject(sandbox, scenario, !throughWindow);
    {
        Program program(sandbox.home, sandbox.runtime);
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitFor(kMainWindow));
        if (throughWindow)
            addProjectThroughWindow(program, sandbox, scenario);
        const QStringList paths = languageFilePaths(sandbox, scenario);
        const QHash<QString, QByteArray> before = languageFiles(paths);
        editCell(program, scenario, scenario.value);
        // Written a second after the edit, without a quit; the bound is loose for a loaded machine.
        runUntil([&] { return languageFiles(paths) != before; }, 10000);
        expectOnlyLineChanged(sandbox, scenario, scenario.value);
        program.grab(kMainWindow, QStringLiteral("e2e-main-window-%1-%2").arg(scenario.kind, QFileInfo(scenario.source).fileName()));
        EXPECT_EQ(program.quit(), 0);
    }
    {
        Program program(sandbox.home, sandbox.runtime);
        ASSERT_TRUE(program.start());
        const QString quick = scenario.value + QStringLiteral(" 2");
        editCell(program, scenario, quick);
        EXPECT_EQ(program.quit(), 0);
        expectOnlyLineChanged(sandbox, scenario, quick);
    }
}

TEST(ProgramTest, AnEditReachesItsFileAndSurvivesAnImmediateQuit)
{
    runEditScenario(Scenario::fromEnvironment(Scenario::shop()));
}

TEST(ProgramTest, AnEditOfElementXReachesItsFile)
{
    const QString corpus = corpusPath();
    if (corpus.isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    Scenario scenario{QStringLiteral("ios"),
                      corpus + QStringLiteral("/xcode/element-hq__element-x-ios"),
                      QStringLiteral("ElementX.xcodeproj"),
                      QStringLiteral("ElementX"),
                      QStringLiteral("Localizable.strings"),
                      QStringLiteral("action_cancel"),
                      QStringLiteral("de"),
                      QStringLiteral("Jetzt abbrechen"),
                      QString(),
                      0};
    runEditScenario(scenario);
}

// Typographic quotes, an apostrophe and an ampersand, typed into the German column of a project
// of the "regions" fixtures, added through the project window.
Scenario regionsScenario(const QString &kind, const QString &fixture, const QString &folder, const QString &group,
                         const QString &file)
{
    Scenario scenario;
    scenario.kind = kind;
    scenario.source = QStringLiteral(VARNOLT_FIXTURES "/") + fixture;
    scenario.projectPath = folder;
    scenario.groupName = group;
    scenario.key = QStringLiteral("title");
    scenario.language = QStringLiteral("de");
    scenario.value = QStringLiteral("\u201ETom & Jerry's\u201C");
    scenario.languageFile = file;
    return scenario;
}

TEST(ProgramTest, AnEditOfAnAndroidProjectReachesItsFile)
{
    Scenario scenario = regionsScenario(QStringLiteral("xml"), QStringLiteral("android/regions"), QStringLiteral("res"),
                                        QStringLiteral("strings"), QStringLiteral("res/values-de/strings.xml"));
    // The folders' own languages (de, es-419, nb, pt, sr, ta), then English.
    scenario.valuesLanguageDowns = 7;
    runEditScenario(scenario);
}

TEST(ProgramTest, AnEditOfAJSONProjectReachesItsFile)
{
    runEditScenario(regionsScenario(QStringLiteral("json"), QStringLiteral("json/regions"), QStringLiteral("locales"),
                                    QStringLiteral("common"), QStringLiteral("locales/de_DE/common.json")));
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// A program whose folder's name is not UTF-8 has no path an entry could start it by: its start
// says once why the varnolt:// links are not registered, and switching start at login on is
// refused with the reason; the registrations an earlier start made stay as they were.
TEST(ProgramTest, AProgramWhoseNameIsNotUTF8KeepsTheEarlierRegistrations)
{
    namespace fs = std::filesystem;
    Sandbox sandbox(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop"));
    seedProject(sandbox, Scenario::shop(), false);
    const QString scheme = sandbox.home + QStringLiteral("/.local/share/applications/varnolt.desktop");
    const QString list = sandbox.home + QStringLiteral("/.config/mimeapps.list");
    const QString autostart = sandbox.home + QStringLiteral("/.config/autostart/varnolt.desktop");
    // Registered by an earlier start; start at login then switched off in the desktop's settings.
    const std::pair<QString, QByteArray> earlier[] = {
        {scheme, "[Desktop Entry]\nType=Application\nName=Varnolt\nExec=/opt/varnolt/varnolt %u\nNoDisplay=true\n"
                 "MimeType=x-scheme-handler/varnolt;\n"},
        {list, "[Default Applications]\nx-scheme-handler/varnolt=varnolt.desktop\n"},
        {autostart, "[Desktop Entry]\nType=Application\nName=Varnolt\nExec=/opt/varnolt/varnolt\nHidden=true\n"},
    };
    for (const auto &[path, bytes] : earlier)
        writeFileBytes(path, bytes);

    // The program's file in a folder named by bytes that are not UTF-8, started through a link
    // of a plain name (the program's own path is where the link leads).
    const std::string folder = QFile::encodeName(sandbox.dir.path()).toStdString() + "/bin-\xff\xfe";
    std::error_code error;
    fs::create_directory(folder, error);
    ASSERT_FALSE(error) << error.message();
    // The temporary folder cannot remove a name it cannot read as text.
    const std::unique_ptr<const std::string, void (*)(const std::string *)> removeFolder(
        &folder, [](const std::string *path) { std::filesystem::remove_all(*path); });
    const fs::path program = fs::path(folder) / "varnolt";
    fs::create_hard_link(QFile::encodeName(QStringLiteral(VARNOLT_PROGRAM)).toStdString(), program, error);
    if (error) // another file system
        fs::copy_file(QFile::encodeName(QStringLiteral(VARNOLT_PROGRAM)).toStdString(), program, error);
    ASSERT_FALSE(error) << error.message();
    const QString link = sandbox.dir.filePath(QStringLiteral("varnolt"));
    fs::create_symlink(program, QFile::encodeName(link).toStdString(), error);
    ASSERT_FALSE(error) << error.message();

    Program started(sandbox.home, sandbox.runtime);
    started.process().setProcessChannelMode(QProcess::SeparateChannels);
    ASSERT_TRUE(started.start(link));
    ASSERT_TRUE(started.waitFor(kMainWindow));

    const QString settings = QStringLiteral("settingsWindow");
    ASSERT_TRUE(runUntil(
        [&] {
            return started.ok(QStringLiteral("keys"), {{QStringLiteral("keys"), QStringLiteral("Ctrl+,")},
                                                      {QStringLiteral("path"), kMainWindow}})
                   && started.waitFor(settings, 1000);
        },
        10000));
    const QString box = settings + QStringLiteral("/launchAtLoginButton");
    ASSERT_TRUE(started.click(box));
    EXPECT_TRUE(started.waitFor(settings + QStringLiteral("/OverlayToastView"), 3000));
    runFor(600); // the toast's entrance
    started.grab(settings, QStringLiteral("e2e-start-at-login-refused"));
    EXPECT_EQ(fileBytes(autostart).toStdString(), earlier[2].second.toStdString());
    EXPECT_EQ(started.quit(), 0);

    for (const auto &[path, bytes] : earlier)
        EXPECT_EQ(fileBytes(path).toStdString(), bytes.toStdString()) << path.toStdString();
    const QString err = QString::fromLocal8Bit(started.process().readAllStandardError());
    const QString refusal = QStringLiteral("Varnolt: the varnolt:// links are not registered: the path cannot be "
                                           "written in a desktop entry: its name is not UTF-8 and cannot be "
                                           "represented\n");
    EXPECT_EQ(err.count(refusal), 1) << err.toStdString();
}

// A logout, a shutdown or `kill` sends SIGTERM. An edit still in its save delay is written
// before the program ends. A question held open on another program's change is not answered by
// the signal: that file keeps the other program's value, and standard error names it.
TEST(ProgramTest, SIGTERMWritesTheEditInItsDelayAndNamesTheHeldConflict)
{
    const Scenario scenario = Scenario::shop();
    Sandbox sandbox(scenario.source);
    seedProject(sandbox, scenario, true);
    const QString de = sandbox.copy + QStringLiteral("/App/de.lproj/Localizable.strings");
    auto bytes = [&de] {
        QFile file(de);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto endWithSigterm = [](Program &program) {
        ::kill(pid_t(program.process().processId()), SIGTERM);
        EXPECT_TRUE(program.process().waitForFinished(20000)) << "the program did not end";
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << "the signal ended it without a quit";
        EXPECT_EQ(program.process().exitCode(), 0);
    };
    {
        Program program(sandbox.home, sandbox.runtime);
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitFor(kMainWindow));
        const QByteArray before = bytes();
        editCell(program, scenario, QStringLiteral("Beendet"));
        // Within the second the edit waits for.
        ASSERT_EQ(bytes(), before) << "written before the signal: the machine is too slow for this test";
        endWithSigterm(program);
        expectOnlyLineChanged(sandbox, scenario, QStringLiteral("Beendet"));
    }
    {
        Program program(sandbox.home, sandbox.runtime);
        program.process().setProcessChannelMode(QProcess::SeparateChannels);
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitFor(kMainWindow));
        editCell(program, scenario, QStringLiteral("MINE"));
        // Another program changes the entry while the edit waits: the save holds it and asks.
        QByteArray theirs = bytes();
        ASSERT_TRUE(theirs.contains("\"checkout\" = \"Beendet\";"));
        theirs.replace("\"checkout\" = \"Beendet\";", "\"checkout\" = \"THEIRS\";");
        {
            QSaveFile file(de);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(theirs);
            ASSERT_TRUE(file.commit());
        }
        ASSERT_TRUE(program.waitFor(QStringLiteral("saveConflictAlert"), 15000)) << "no question about the conflict";
        program.grab(QStringLiteral("saveConflictAlert"), QStringLiteral("e2e-sigterm-held-conflict"));
        endWithSigterm(program);
        const QString console = QString::fromLocal8Bit(program.process().readAllStandardError());
        EXPECT_TRUE(bytes().contains("\"checkout\" = \"THEIRS\";")) << bytes().toStdString();
        EXPECT_FALSE(bytes().contains("MINE"));
        EXPECT_TRUE(console.contains(QDir::toNativeSeparators(de))) << console.toStdString();
    }
}

namespace {

// The program's database and its companions: a clean close leaves only the database.
QString databaseFile(const Sandbox &sandbox)
{
    return sandbox.home + QStringLiteral("/Documents/com.quorvane.varnolt/varnolt.sqlite");
}

bool exitedCleanly(Program &program, int timeoutMs)
{
    if (!program.process().waitForFinished(timeoutMs))
        return false;
    return program.process().exitStatus() == QProcess::NormalExit && program.process().exitCode() == 0;
}

} // namespace

// Two signals close together (a logout that sends SIGTERM twice, Ctrl+C pressed twice): the
// second one comes while the first quit writes the edit, closes the database or tears down.
// The program ends as the first one asked, with the edit on disk and the database closed whole.
TEST(ProgramTest, TwoSignalsCloseTogetherEndCleanlyWithTheDatabaseClosed)
{
    const Scenario scenario = Scenario::shop();
    Sandbox sandbox(scenario.source);
    seedProject(sandbox, scenario, true);
    const QString de = sandbox.copy + QStringLiteral("/App/de.lproj/Localizable.strings");
    const int gapsMs[] = {20, 30, 45, 60, 75};
    for (int run = 0; run < 2; ++run) {
        for (const int gap : gapsMs) {
            SCOPED_TRACE(QStringLiteral("gap %1 ms, run %2").arg(gap).arg(run).toStdString());
            Program program(sandbox.home, sandbox.runtime);
            ASSERT_TRUE(program.start());
            ASSERT_TRUE(program.waitFor(kMainWindow));
            const QString value = QStringLiteral("Zweimal %1 %2").arg(gap).arg(run);
            editCell(program, scenario, value);
            const pid_t pid = pid_t(program.process().processId());
            ::kill(pid, SIGTERM);
            ::usleep(useconds_t(gap) * 1000);
            ::kill(pid, SIGTERM);
            EXPECT_TRUE(exitedCleanly(program, 20000))
                << "status " << program.process().exitStatus() << ", code " << program.process().exitCode();
            QFile file(de);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains("\"checkout\" = \"" + value.toUtf8() + "\";"));
            EXPECT_FALSE(QFile::exists(databaseFile(sandbox) + QStringLiteral("-wal")))
                << "the database was left half closed";
        }
    }
}

// The settings file lies on a disk that holds each sync for far longer than a quit may take.
// The end of the quit (the window's state, the database) is bounded: the program ends within
// its bound after a plain quit, after a second signal, and after Quit Without Them (the project
// file's disk holds too), says that the window's state was not saved, and closes the database.
TEST(ProgramTest, AQuitEndsWithinItsBoundWhenTheSettingsDiskHoldsItsSyncs)
{
    enum class Road { quit, secondSignal, quitWithoutThem };
    struct Case {
        const char *name;
        Road road;
    };
    const Case cases[] = {
        {"quit", Road::quit},
        {"second-signal", Road::secondSignal},
        {"quit-without-them", Road::quitWithoutThem},
    };
    // Far beyond every bound: a quit that waits for one sync shows it.
    constexpr int kHoldMs = 30000;
    // The end's bound (3 s) and a loaded machine's slack; a wait for the disk takes 2 * kHoldMs.
    constexpr int kEndWithinMs = 12000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Scenario scenario = Scenario::shop();
        Sandbox sandbox(scenario.source);
        seedProject(sandbox, scenario, true);
        const QString de = sandbox.copy + QStringLiteral("/App/de.lproj/Localizable.strings");
        const QString on = sandbox.dir.filePath(QStringLiteral("slow-disk-on"));
        const QString log = sandbox.dir.filePath(QStringLiteral("slow-disk-log"));
        // The project's own disk holds too where the quit is to meet a write that does not end;
        // the database's never does.
        QString slowFolders = sandbox.home + QStringLiteral("/.config");
        if (c.road == Road::quitWithoutThem)
            slowFolders += u':' + sandbox.copy;
        Program program(sandbox.home, sandbox.runtime);
        QProcessEnvironment env = program.process().processEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VARNOLT_SLOW_SYNC));
        env.insert(QStringLiteral("VARNOLT_SLOW_SYNC_DIR"), slowFolders);
        env.insert(QStringLiteral("VARNOLT_SLOW_SYNC_MS"), QString::number(kHoldMs));
        env.insert(QStringLiteral("VARNOLT_SLOW_SYNC_ON"), on);
        env.insert(QStringLiteral("VARNOLT_SLOW_SYNC_LOG"), log);
        program.process().setProcessEnvironment(env);
        program.process().setProcessChannelMode(QProcess::SeparateChannels);
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitFor(kMainWindow));
        const QString value = QStringLiteral("Langsame Platte");
        editCell(program, scenario, value);
        {
            QFile flag(on);
            ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
        }
        QElapsedTimer clock;
        const pid_t pid = pid_t(program.process().processId());
        switch (c.road) {
        case Road::quit:
            clock.start();
            program.command(QStringLiteral("quit"));
            break;
        case Road::secondSignal:
            ::kill(pid, SIGTERM);
            // The first quit has written the edit and waits for the settings' disk.
            ASSERT_TRUE(runUntil([&] { return QFile::exists(log); }, 10000)) << "the settings were not synced";
            clock.start();
            ::kill(pid, SIGTERM);
            break;
        case Road::quitWithoutThem:
            program.command(QStringLiteral("quit"));
            // At the pass's bound the box names the file the disk holds.
            ASSERT_TRUE(program.waitFor(QStringLiteral("quitSlowDiskAlert"), 20000)) << "no box named the held file";
            program.grab(QStringLiteral("quitSlowDiskAlert"), QStringLiteral("e2e-quit-slow-disk-box"));
            clock.start();
            program.command(QStringLiteral("click"), {{QStringLiteral("path"), QStringLiteral("quitSlowDiskAlert/quitWithout")}});
            break;
        }
        const bool ended = exitedCleanly(program, kEndWithinMs);
        const qint64 took = clock.elapsed();
        const QString console = QString::fromLocal8Bit(program.process().readAllStandardError());
        EXPECT_TRUE(ended) << "still running or not ended cleanly after " << took << " ms";
        EXPECT_TRUE(QFile::exists(log)) << "no sync was held: the test did not slow the disk";
        EXPECT_TRUE(console.contains(QStringLiteral("window's size and place were not saved"))) << console.toStdString();
        EXPECT_FALSE(QFile::exists(databaseFile(sandbox) + QStringLiteral("-wal"))) << "the database was left open";
        QFile file(de);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Written before the end, except where the user chose not to wait for it.
        EXPECT_EQ(file.readAll().contains(value.toUtf8()), c.road != Road::quitWithoutThem);
        if (!ended) {
            program.process().kill();
            program.process().waitForFinished(5000);
        }
    }
}
