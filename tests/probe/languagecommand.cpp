/*
 * Adds or removes one language of a project through the view model and prints a JSON line for each
 * file object of that language that appeared or went away. Both commands share runLanguageChange
 * and differ only in its flag. It copies the groups' file lists, starts the change, waits for the
 * callback and compares the copies with the lists as they are then.
 */
#include "core/storage/database.h"
#include "core/uikitservices.h"
#include "editor/databaseprojectstore.h"
#include "editor/localizeviewmodel.h"
#include "formats/fileiofactory.h"
#include "probecommands.h"
#include "probesupport.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace varnolt::probe {

namespace {

// Adds or removes a language the way the editor does: the project goes into a database, the
// editor state asks its writer, and one line is printed per file made or removed.
int runLanguageChange(bool add, const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    if (!args.has(QStringLiteral("lang"))) {
        err << "--lang is required\n";
        return 2;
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
    const auto run = prepareEditorRun(language->code(), err);
    if (!run)
        return 1;
    LocalizeViewModel vm(std::move(run->deps));
    vm.appendProject(*project);

    // The files of the language before, to tell which ones the change made or removed.
    const QList<FileGroupPtr> groups = vm.fileGroups(*project);
    // The groups are shared objects whose `files` can change with the language, so the lists are
    // copied now; `before[i]` belongs to `groups[i]`.
    QList<QList<FilePtr>> before;
    for (const FileGroupPtr &group : groups)
        before.append(group->files);

    // Two layers: the outer optional tells whether the callback has come, the inner value whether
    // the change succeeded. The wait looks only at the outer one.
    std::optional<std::expected<void, Error>> result;
    auto done = [&result](const std::expected<void, Error> &r) { result = r; };
    if (add)
        vm.addLanguage(*language, done);
    else
        vm.removeLanguage(*language, done);
    if (!runUntil([&] { return result.has_value(); }, 120000)) {
        err << "the language change did not finish in time\n";
        return 1;
    }
    if (!*result) {
        err << result->error()->message() << '\n';
        return 1;
    }
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // Adding looks for files that are only in the new list, removing for files only in the old
        // one. If a group goes from en, de to en, de, fr, adding walks the three new files and
        // finds fr.
        const QList<FilePtr> &from = add ? groups[i]->files : before[i];
        const QList<FilePtr> &other = add ? before[i] : groups[i]->files;
        for (const FilePtr &file : from) {
            // Files are compared by object, not by path, so one that was replaced by a new object
            // counts as changed too. The language test below keeps such files of other languages
            // out of the output.
            const bool changed = std::none_of(other.begin(), other.end(),
                                              [&](const FilePtr &f) { return f.get() == file.get(); });
            if (changed && file->language == *language) {
                printJson(out, QJsonObject{{QStringLiteral("path"), file->path},
                                           {QStringLiteral("language"), file->language.code()},
                                           {QStringLiteral("type"), rawValue(file->type)}});
            }
        }
    }
    return 0;
}

} // namespace

int runAddLanguage(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    return runLanguageChange(true, args, out, err);
}

int runRemoveLanguage(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    return runLanguageChange(false, args, out, err);
}

} // namespace varnolt::probe
