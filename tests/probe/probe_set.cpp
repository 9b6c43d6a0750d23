#include "core/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "editor/localizeviewmodel.h"
#include "probecommands.h"
#include "probesupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace varnolt::probe {

namespace {

// Runs the event loop until `done` holds or the time is up.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Points the home and XDG folders at `folder`, so the database and settings of this run never
// touch the user's own.
void useTemporaryHome(const QString &folder)
{
    qputenv("HOME", folder.toLocal8Bit());
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        qputenv(var, (folder + u'/' + QString::fromLatin1(var).toLower()).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace

// Sets one cell the way the editor does: the project goes into a database, the group is selected,
// the cell is edited through the editor state, and the command returns once the save has run.
// The line printed says whether an entry was changed, left as it was, or added (only with --add).
int runSet(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    for (const char *name : {"group", "key", "lang", "value"}) {
        if (!args.has(QString::fromLatin1(name))) {
            err << "--" << name << " is required\n";
            return 2;
        }
    }
    auto project = projectFromArgs(args);
    if (!project) {
        err << project.error() << '\n';
        return 2;
    }
    const auto language = Language::fromCode(args.option(QStringLiteral("lang")));
    if (!language) {
        err << "unknown language code: " << args.option(QStringLiteral("lang")) << '\n';
        return 2;
    }
    // The group is "parent/name"; a parent may itself hold "/", the name never does.
    const QString groupArg = args.option(QStringLiteral("group"));
    const qsizetype slash = groupArg.lastIndexOf(u'/');
    const QString parentName = slash < 0 ? QString() : groupArg.left(slash);
    const QString groupName = slash < 0 ? groupArg : groupArg.mid(slash + 1);

    QTemporaryDir home;
    if (!home.isValid()) {
        err << "cannot make a temporary folder\n";
        return 1;
    }
    useTemporaryHome(home.path());
    auto database = openAppDatabase(home.filePath(QStringLiteral("varnolt.sqlite")));
    if (!database) {
        err << database.error()->debugDescription() << '\n';
        return 1;
    }

    auto ui = std::make_shared<RecordingUiKitServices>();
    LocalizeViewModel::Dependencies deps;
    deps.projectStore = std::make_shared<DatabaseProjectStore>(*database);
    deps.settings = std::make_shared<MemoryEditorSettings>(language->code());
    deps.ui = ui;
    LocalizeViewModel vm(std::move(deps));
    vm.appendProject(*project);

    FileGroupPtr group;
    for (const FileGroupPtr &candidate : (*project)->fileGroups()) {
        if (candidate->name == groupName && candidate->parentName == parentName) {
            group = candidate;
            break;
        }
    }
    if (!group) {
        err << "no group " << groupArg << "; the project has:\n";
        for (const FileGroupPtr &candidate : (*project)->fileGroups())
            err << "  " << candidate->parentName << '/' << candidate->name << '\n';
        return 1;
    }
    if (!group->file(*language)) {
        err << "the group has no file in " << language->code() << '\n';
        return 1;
    }

    vm.setSelectGroup(group);
    if (!runUntil([&] { return group->status == LocalizableStatus::ready && !vm.isLoadingValueSets.value(); }, 120000)) {
        err << "the group's rows were not built in time\n";
        return 1;
    }

    const QString key = args.option(QStringLiteral("key"));
    FileValueSetPtr row;
    for (const FileValueSetPtr &candidate : group->valueSets) {
        if (candidate->key == key) {
            row = candidate;
            break;
        }
    }
    // A mistyped key must not quietly become a new row: adding one is asked for with --add.
    if (!row && !args.flag(QStringLiteral("add"))) {
        err << "no key " << key << " in group " << groupArg << "; --add adds it\n";
        return 1;
    }
    const QString value = args.option(QStringLiteral("value"));
    QString previous;
    QString action;
    if (row) {
        previous = vm.setValue(value, row, language->code()).previousText();
        action = previous == value ? QStringLiteral("unchanged") : QStringLiteral("changed");
    } else {
        // A new row, as the add-key panel makes it.
        row = std::make_shared<FileValueSet>(key);
        row->setValue(value, *language);
        vm.addValueSets({row});
        action = QStringLiteral("added");
    }

    // The save runs one second after the edit, as in the editor; a failed one stays pending.
    if (!runUntil([&] { return !vm.hasPendingSaves() || !ui->shownErrors().isEmpty(); }, 60000)) {
        err << "the save did not finish in time\n";
        return 1;
    }
    const bool failed = !ui->shownErrors().isEmpty();
    QJsonObject line{{QStringLiteral("group"), groupArg},
                     {QStringLiteral("key"), key},
                     {QStringLiteral("language"), language->code()},
                     {QStringLiteral("action"), action},
                     {QStringLiteral("previous"), previous},
                     {QStringLiteral("value"), value},
                     {QStringLiteral("file"), group->file(*language)->path},
                     {QStringLiteral("written"), !failed && action != QStringLiteral("unchanged")}};
    if (failed)
        line.insert(QStringLiteral("error"), ui->shownErrors().first()->message());
    printJson(out, line);
    return failed ? 1 : 0;
}

} // namespace varnolt::probe
