#include "formats/fileiofactory.h"
#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "editor/localizeviewmodel.h"
#include "probecommands.h"
#include "probesupport.h"

#include <QTemporaryDir>

namespace varnolt::probe {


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
    const QString groupArg = args.option(QStringLiteral("group"));

    const auto run = prepareEditorRun(language->code(), err);
    if (!run)
        return 1;
    const auto ui = run->ui;
    LocalizeViewModel vm(std::move(run->deps));
    vm.appendProject(*project);

    const FileGroupPtr group = findGroup((*project)->fileGroups(), groupArg);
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
    EditResult result;
    if (row) {
        result = vm.setValue(value, row, language->code());
        previous = result.previousText();
        action = previous == value ? QStringLiteral("unchanged") : QStringLiteral("changed");
    } else {
        // A new row, as the add-key panel makes it.
        row = std::make_shared<FileValueSet>(key);
        row->setValue(value, *language);
        result = vm.addValueSets({row});
        action = QStringLiteral("added");
    }
    // Refused as the window refuses it (a read-only cell, a key that may not be added): said, and
    // nothing is written.
    if (result.isRefused()) {
        err << "refused: " << (result.refusal ? result.refusal->message() : QString()) << '\n';
        return 1;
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
