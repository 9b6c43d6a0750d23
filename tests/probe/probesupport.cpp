/*
 * Gives the commands their common ground: a project built from the arguments, its scanned groups,
 * an event loop wait and a private editor environment. A command that only reads goes through
 * openProject, which chains projectFromArgs and scanGroups. A command that drives the editor calls
 * projectFromArgs and prepareEditorRun, then waits with runUntil for work that finishes on the
 * event loop.
 */
#include "probesupport.h"

#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"
#include "formats/fileiofactory.h"

#include "core/localfileio.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUuid>

namespace varnolt::probe {

std::expected<LocalizeProjectPtr, QString> projectFromArgs(const ProbeArgs &args)
{
    QString typeText = args.option(QStringLiteral("type"));
    if (typeText == u"android")
        typeText = QStringLiteral("xml");
    const auto type = localizeProjectTypeFromRawValue(typeText);
    if (!type)
        return std::unexpected(QStringLiteral("--type must be ios, xml (or android) or json"));
    // One id serves the project and each of its resource paths, which ties the paths to their
    // project.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Paths relative to the working folder, as a shell gives them, are made absolute once here:
    // every command then sees the same project.
    auto absolute = [](const QString &path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); };
    QList<LocalizePath> paths;
    for (const QString &folder : args.positional)
        paths.append(LocalizePath(absolute(folder), id));
    std::optional<QString> path;
    // Asking has() first keeps an option that was not given apart from one with an empty value;
    // only the former leaves the optional unset.
    if (args.has(QStringLiteral("path")))
        path = absolute(args.option(QStringLiteral("path")));
    std::optional<QString> root;
    if (args.has(QStringLiteral("root")))
        root = absolute(args.option(QStringLiteral("root")));
    else if (*type == LocalizeProjectType::json && !paths.isEmpty())
        root = paths.first().path; // a JSON project is its resource folders
    std::optional<Language> language;
    if (args.has(QStringLiteral("language"))) {
        language = Language::fromCode(args.option(QStringLiteral("language")));
        if (!language)
            return std::unexpected(QStringLiteral("unknown language code: ") + args.option(QStringLiteral("language")));
    }
    return std::make_shared<LocalizeProject>(id, QStringLiteral("probe"), *type, path, root, paths, language);
}

std::expected<QList<FileGroupPtr>, QString> scanGroups(const LocalizeProject &project)
{
    const auto reader = FormatsFileIOFactory().makeFileReader(project.type);
    if (!reader)
        return std::unexpected(QStringLiteral("no reader for this project type"));
    auto groups = reader->fileGroups(project);
    if (!groups)
        return std::unexpected(groups.error()->debugDescription());
    return *groups;
}

std::optional<OpenedProject> openProject(const ProbeArgs &args, QTextStream &err, int &exitCode)
{
    auto project = projectFromArgs(args);
    if (!project) {
        err << project.error() << '\n';
        // Exit code 2 stands for arguments that make no project, 1 for a project that was made but
        // could not be scanned.
        exitCode = 2;
        return std::nullopt;
    }
    auto groups = scanGroups(**project);
    if (!groups) {
        err << groups.error() << '\n';
        exitCode = 1;
        return std::nullopt;
    }
    return OpenedProject{*project, *groups};
}

void printJson(QTextStream &out, const QJsonObject &object)
{
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
}

FileGroupPtr findGroup(const QList<FileGroupPtr> &groups, const QString &parentAndName)
{
    // Splits at the last slash: "App/Base/Main" gives the parent "App/Base" and the name "Main".
    // Without a slash the parent is empty, so only a group with an empty parent name can match.
    const qsizetype slash = parentAndName.lastIndexOf(u'/');
    const QString parentName = slash < 0 ? QString() : parentAndName.left(slash);
    const QString name = slash < 0 ? parentAndName : parentAndName.mid(slash + 1);
    for (const FileGroupPtr &group : groups) {
        if (group->name == name && group->parentName == parentName)
            return group;
    }
    return nullptr;
}

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // The condition is asked once more at the deadline, so a result that arrives at the last
        // moment still counts.
        if (deadline.hasExpired())
            return done();
        // Events are handled in slices of about 20 ms, so the condition and the deadline are
        // looked at in between. The condition therefore runs many times and should be cheap.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void useTemporaryHome(const QString &folder)
{
    qputenv("HOME", folder.toLocal8Bit());
    // Each variable gets its own subfolder named after it in lower case, for example
    // "xdg_data_home" under the given folder. The change holds for the whole process.
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        qputenv(var, (folder + u'/' + QString::fromLatin1(var).toLower()).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
}

std::unique_ptr<EditorRun> prepareEditorRun(const QString &sourceLanguage, QTextStream &err)
{
    auto run = std::make_unique<EditorRun>();
    if (!run->home.isValid()) {
        err << "cannot make a temporary folder\n";
        return nullptr;
    }
    // The home has to be redirected before the database and settings below are made, or they could
    // still see the user's folders.
    useTemporaryHome(run->home.path());
    auto database = openAppDatabase(run->home.filePath(QStringLiteral("varnolt.sqlite")));
    if (!database) {
        err << database.error()->debugDescription() << '\n';
        return nullptr;
    }
    // The translation manager's factory is not set here; a command that translates fills it in
    // before it builds the view model.
    run->deps.projectStore = std::make_shared<DatabaseProjectStore>(*database);
    run->deps.settings = std::make_shared<MemoryEditorSettings>(sourceLanguage);
    run->deps.ui = run->ui;
    run->deps.fileIO = std::make_shared<FormatsFileIOFactory>();
    return run;
}

} // namespace varnolt::probe
