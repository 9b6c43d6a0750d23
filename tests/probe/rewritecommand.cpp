/*
 * Loads a project through the editor's view model and writes each file back unchanged, printing
 * one JSON line per file. Groups are selected one at a time, and their files are written only
 * after the rows have been built. A group that failed to load or a failed write makes the exit
 * code 1, while a file the editor would refuse to save is only reported.
 */
#include "editor/filesaveinput.h"
#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "formats/fileiofactory.h"
#include "probecommands.h"
#include "probesupport.h"

namespace varnolt::probe {

// Writes every file back without an edit, on the editor's road: the group's rows come from the
// editor's own load, and each file's writer gets what the editor's save would hand it.
int runRewrite(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    auto project = projectFromArgs(args);
    if (!project) {
        err << project.error() << '\n';
        return 2;
    }
    const QString source = args.has(QStringLiteral("source")) ? args.option(QStringLiteral("source")) : QStringLiteral("en");
    const auto writer = FormatsFileIOFactory().makeFileWriter((*project)->type);
    if (!writer) {
        err << "no writer for this project type\n";
        return 2;
    }
    // The run owns the temporary home with the database in it. It is declared before the view
    // model so that it is destroyed after it.
    const auto run = prepareEditorRun(source, err);
    if (!run)
        return 1;
    const auto ui = run->ui;
    LocalizeViewModel vm(std::move(run->deps));
    vm.appendProject(*project);
    const QList<FileGroupPtr> groups = vm.fileGroups(*project);
    // Having no groups is a failure only if an error was shown; an empty project passes through
    // and ends with 0.
    if (groups.isEmpty() && !ui->shownErrors().isEmpty()) {
        err << ui->shownErrors().first()->message() << '\n';
        return 1;
    }

    int failures = 0;
    for (const FileGroupPtr &group : groups) {
        vm.setSelectGroup(group);
        // Selecting a group starts a load that finishes on the event loop, so the rows may be read
        // only after this wait of up to two minutes.
        if (!runUntil([&] { return !vm.isLoadingValueSets.value(); }, 120000)) {
            err << "the rows of " << group->name << " were not built in time\n";
            return 1;
        }
        if (group->status != LocalizableStatus::ready) {
            // The load refused the rows: nothing of the group is written, as in the editor.
            ++failures;
            printJson(out, {{QStringLiteral("group"), group->parentName + u'/' + group->name},
                            {QStringLiteral("written"), false},
                            {QStringLiteral("error"), ui->shownErrors().isEmpty() ? QString()
                                                                                   : ui->shownErrors().last()->message()}});
            continue;
        }
        for (const FilePtr &file : group->files) {
            QJsonObject line{{QStringLiteral("file"), file->path},
                             {QStringLiteral("language"), file->language.code()},
                             {QStringLiteral("type"), rawValue(file->type)}};
            const FileDocumentSlotPtr slot = group->documentSlot(file->path);
            const LocalFileDocumentPtr document = slot->document();
            // The editor's own refusal comes first; the document's read-only state is asked only
            // when there is none, and a file without a loaded document skips that second test.
            Error refusal = saveRefusal(*group, *file);
            if (!refusal && document && document->isReadOnly())
                refusal = makeError<FileReadOnlyError>(file->path, document->readOnlyReason());
            if (refusal) {
                // Never written by the editor either: left as it is.
                line.insert(QStringLiteral("written"), false);
                line.insert(QStringLiteral("readOnly"), refusal->message());
                printJson(out, line);
                continue;
            }
            const FileSaveInput input = fileSaveInput(*group, *file, *writer, sourceLanguage(vm, group));
            auto written = writer->writeLines(input.lines, *file, input.extras, input.document->document(), input.rows,
                                              (*project)->projectFile());
            line.insert(QStringLiteral("entries"), int(input.lines.size()));
            line.insert(QStringLiteral("written"), bool(written));
            if (written) {
                // The document returned by the writer replaces the one passed in, so the editor
                // state matches what is now on disk.
                input.document->setDocument(std::move(*written));
            } else {
                ++failures;
                line.insert(QStringLiteral("error"), written.error()->debugDescription());
            }
            printJson(out, line);
        }
    }
    // Refused files do not count: a run with one read-only file and three good writes returns 0,
    // while one group that did not load makes it 1.
    return failures == 0 ? 0 : 1;
}

} // namespace varnolt::probe
