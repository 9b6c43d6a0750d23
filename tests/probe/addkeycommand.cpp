/*
 * Two commands that drive the editor's view model from the command line: one adds a key to a file
 * group, the other makes a project from form input and lists its groups. Both turn their options
 * into typed values first, then prepare an editor run and move its deps into a LocalizeViewModel
 * that does the work. Results go to `out` as JSON, messages to `err`. The exit code is 2 for
 * refused options and 1 when the work itself fails.
 */
#include "editor/addkey.h"
#include "editor/projectform.h"
#include "editor/localizeviewmodel.h"
#include "probecommands.h"
#include "probesupport.h"

#include <QJsonArray>
#include <QJsonObject>

namespace varnolt::probe {

// Works in a fixed order: find the group, wait for it to load, check the key, add the row, save.
// The JSON line is printed last, so it appears only once the flush has reported success.
int runAddKey(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    for (const QString &required : {QStringLiteral("group"), QStringLiteral("key"), QStringLiteral("source")})
        if (!args.has(required)) {
            err << "--" << required << " is required\n";
            return 2;
        }
    auto project = projectFromArgs(args);
    if (!project) {
        err << project.error() << '\n';
        return 2;
    }
    const QString source = args.option(QStringLiteral("source"));
    const auto run = prepareEditorRun(source, err);
    if (!run)
        return 1;
    LocalizeViewModel vm(std::move(run->deps));
    vm.appendProject(*project);
    const FileGroupPtr group = findGroup(vm.fileGroups(*project), args.option(QStringLiteral("group")));
    if (!group) {
        err << "no group " << args.option(QStringLiteral("group")) << '\n';
        return 2;
    }
    // The wait tests two things, because a group that has left `unloaded` does not show that the
    // value sets have finished loading. The checks further down take the group and must not run
    // before both hold.
    vm.setSelectGroup(group);
    if (!runUntil([&] { return group->status != LocalizableStatus::unloaded && !vm.isLoadingValueSets.value(); },
                  120000)) {
        err << "the group did not load in time\n";
        return 1;
    }

    // The add-key panel's rules: the key as the form rewrites it, its checks, then the target's.
    const LocalizeKeyValue keyValue{normalizeKey(args.option(QStringLiteral("key")), true),
                                    args.option(QStringLiteral("value")), args.option(QStringLiteral("comment")),
                                    args.option(QStringLiteral("module"))};
    // The group is consulted only for a key that passed the form's own check, so at most one
    // refusal is reported.
    std::optional<LocalizeKeyValueAddError> refusal = checkKeyValue(keyValue);
    if (!refusal)
        refusal = validateKeyValue(keyValue, group.get(), source);
    if (refusal) {
        err << message(*refusal) << '\n';
        return 1;
    }
    const FileValueSetPtr row = makeKeyValueRow(keyValue, *group, source);
    // The refusal is optional even when the edit was not applied, so the general text is printed
    // first and the reason follows a colon only if there is one.
    if (const EditResult added = vm.addValueSets({row}); !added.isApplied()) {
        err << "the row was not added";
        if (added.refusal)
            err << ": " << added.refusal->message();
        err << '\n';
        return 1;
    }
    // Adding the row may leave its save pending, so it is flushed before the command reports
    // anything. Only `deps` was moved out of `run`, which leaves `ui` usable here for the errors
    // it collected.
    if (!vm.flushPendingSavesBlocking()) {
        for (const Error &shown : run->ui->shownErrors())
            err << shown->message() << '\n';
        err << "the save failed\n";
        return 1;
    }
    // The key printed is the row's, built from the normalized key, so it can differ from the text
    // given in --key. A row without values prints an empty string, as first() must not be called
    // on an empty list.
    printJson(out, QJsonObject{{QStringLiteral("key"), row->key},
                               {QStringLiteral("value"), row->values.isEmpty() ? QString() : row->values.first()->value},
                               {QStringLiteral("group"), group->parentName + u'/' + group->name}});
    return 0;
}

int runAddProject(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    // `android` is a second spelling of `xml` and is replaced before the lookup; other text
    // reaches the lookup unchanged.
    QString typeText = args.option(QStringLiteral("type"));
    if (typeText == u"android")
        typeText = QStringLiteral("xml");
    const auto type = localizeProjectTypeFromRawValue(typeText);
    if (!type) {
        err << "--type must be ios, xml (or android) or json\n";
        return 2;
    }
    ProjectFormInput form;
    form.type = *type;
    form.name = args.option(QStringLiteral("name"));
    form.rootPath = args.option(QStringLiteral("root"));
    form.xcodeprojPath = args.option(QStringLiteral("path"));
    // With --folder a and the positional arguments b and c, the form's folders are a, b, c in that
    // order.
    if (args.has(QStringLiteral("folder")))
        form.folders.append(args.option(QStringLiteral("folder")));
    form.folders.append(args.positional);
    if (args.has(QStringLiteral("lang")))
        form.valuesLanguage = args.option(QStringLiteral("lang"));

    const auto run = prepareEditorRun(QStringLiteral("en"), err);
    if (!run)
        return 1;
    LocalizeViewModel vm(std::move(run->deps));
    const auto made = makeProject(form);
    if (!made) {
        err << message(made.error()) << '\n';
        return 1;
    }
    // Validation comes before appendProject, so the project list passed in does not hold the new
    // project yet. The code after it uses the project that validation returned, not the one in
    // `made`.
    const auto validated = validateProject(**made, vm.projects.value(), nullptr,
                                           [&vm](const LocalizeProjectPtr &project) { return vm.fileGroups(project); });
    if (!validated) {
        for (const Error &shown : run->ui->shownErrors())
            err << shown->message() << '\n';
        err << message(validated.error()) << '\n';
        return 1;
    }
    vm.appendProject(validated->project);
    for (const FileGroupPtr &group : vm.fileGroups(validated->project)) {
        QJsonArray languages;
        for (const Language &language : group->languages())
            languages.append(language.code());
        printJson(out, QJsonObject{{QStringLiteral("group"), group->parentName + u'/' + group->name},
                                   {QStringLiteral("type"), rawValue(group->fileType())},
                                   {QStringLiteral("languages"), languages}});
    }
    return 0;
}

} // namespace varnolt::probe
