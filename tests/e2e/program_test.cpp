// The real program, started offscreen with a home of its own and driven like a user through its
// automation channel: a project is added, a cell edited, and the file on disk follows.
//
// What it edits can be chosen: VARNOLT_E2E_KIND (ios), _ROOT (the project folder, copied first),
// _PATH (the .xcodeproj inside it), _GROUP (parent/name), _KEY, _LANG, _VALUE.
#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "platform/crypto/crypto.h"
#include "support/corpus.h"
#include "support/eventloop.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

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

// One run of the program and the channel to it.
class Program {
public:
    Program(const QString &home, const QString &runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home + QStringLiteral("/Documents"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_socketPath = runtime + QStringLiteral("/automation.sock");
        env.insert(QStringLiteral("VARNOLT_AUTOMATION"), m_socketPath);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }

    bool start()
    {
        m_process.start(QStringLiteral(VARNOLT_PROGRAM), {});
        if (!m_process.waitForStarted(10000))
            return false;
        return runUntil(
            [&] {
                if (m_socket.state() != QLocalSocket::ConnectedState) {
                    m_socket.abort();
                    m_socket.connectToServer(m_socketPath);
                    m_socket.waitForConnected(100);
                }
                return m_socket.state() == QLocalSocket::ConnectedState;
            },
            15000);
    }

    QJsonObject send(const QJsonObject &request)
    {
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        if (!runUntil([&] { return m_socket.canReadLine(); }, 20000))
            return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no answer")}};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }
    QJsonObject command(const QString &name, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("cmd"), name);
        return send(fields);
    }
    bool ok(const QString &name, QJsonObject fields = {})
    {
        const QJsonObject answer = command(name, std::move(fields));
        if (!answer.value(u"ok").toBool())
            ADD_FAILURE() << name.toStdString() << ": " << answer.value(u"error").toString().toStdString();
        return answer.value(u"ok").toBool();
    }
    /// Waits until the widget at `path` is shown.
    bool waitFor(const QString &path, int timeoutMs = 10000)
    {
        return runUntil([&] { return command(QStringLiteral("find"), {{QStringLiteral("path"), path}})
                                  .value(u"visible").toBool(); },
                        timeoutMs);
    }
    bool click(const QString &path, bool twice = false)
    {
        return waitFor(path) && ok(QStringLiteral("click"), {{QStringLiteral("path"), path},
                                                            {QStringLiteral("double"), twice}}) &&
               ok(QStringLiteral("idle"));
    }
    bool keys(const QString &sequence)
    {
        return ok(QStringLiteral("keys"), {{QStringLiteral("keys"), sequence}}) && ok(QStringLiteral("idle"));
    }
    bool type(const QString &text)
    {
        return ok(QStringLiteral("type"), {{QStringLiteral("text"), text}}) && ok(QStringLiteral("idle"));
    }
    void grab(const QString &path, const QString &name)
    {
        QDir().mkpath(QStringLiteral(VARNOLT_SCREENSHOTS));
        command(QStringLiteral("grab"), {{QStringLiteral("path"), path},
                                         {QStringLiteral("file"), QStringLiteral(VARNOLT_SCREENSHOTS "/%1.png").arg(name)}});
    }
    /// Asks the program to quit and waits for it to end; its exit code, or -1.
    int quit()
    {
        command(QStringLiteral("quit"));
        if (!m_process.waitForFinished(15000))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QLocalSocket m_socket;
    QString m_socketPath;
};

// The home, runtime folder and project copy of one test, shared by its runs.
struct Sandbox {
    QTemporaryDir dir = [] {
        // Kept for a look afterwards, outside the test run's own temporary folder.
        const bool keep = qEnvironmentVariableIsSet("VARNOLT_E2E_KEEP");
        QTemporaryDir d(keep ? QStringLiteral("/var/tmp/varnolt-e2e-XXXXXX") : QString());
        d.setAutoRemove(!keep);
        return d;
    }();
    QString home = dir.filePath(QStringLiteral("home"));
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    QString original;
    QString copy = dir.filePath(QStringLiteral("project"));

    explicit Sandbox(const QString &source) : original(source)
    {
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        copyTree(source, copy);
    }
};

const QString kMainWindow = QStringLiteral("MainWindowController");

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
    // The search runs a moment after the last key; let it land before editing, as a user would.
    runUntil([] { return false; }, 800);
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

// Closes the what's-new window of a first start.
void dismissWhatsNew(Program &program)
{
    const QString button = QStringLiteral("WhatsNewWindow/continueButton");
    if (program.waitFor(button, 3000)) {
        program.grab(QStringLiteral("WhatsNewWindow"), QStringLiteral("e2e-whats-new"));
        program.click(button);
    }
}

} // namespace

TEST(ProgramTest, ASecondLaunchShowsTheFirstWindowAndExits)
{
    Sandbox sandbox(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop"));
    Program first(sandbox.home, sandbox.runtime);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitFor(kMainWindow));
    dismissWhatsNew(first);
    first.grab(kMainWindow, QStringLiteral("e2e-first-start"));

    // Closing hides the window (or quits without a tray); a second launch brings it back.
    QProcess second;
    second.setProcessEnvironment(first.process().processEnvironment());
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
