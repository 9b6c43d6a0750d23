#include "formats/fileiofactory.h"
#include "core/extraskeys.h"
#include "probecommands.h"
#include "probesupport.h"

namespace varnolt::probe {

// Reads every file and writes it back through the project's writer with no edit, as the
// editor's save would after building the rows.
int runRewrite(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    int exitCode = 0;
    const auto opened = openProject(args, err, exitCode);
    if (!opened)
        return exitCode;
    FormatsFileIOFactory fileIO;
    const auto reader = fileIO.makeFileReader(opened->project->type);
    const auto writer = fileIO.makeFileWriter(opened->project->type);
    if (!writer) {
        err << "no writer for this project type\n";
        return 2;
    }
    int failures = 0;
    for (const auto &group : opened->groups) {
        buildRows(*group, *reader);
        // As the editor's save: a JSON file gets the extras of the group's first file.
        Extras extras;
        if (opened->project->type == LocalizeProjectType::json && !group->files.isEmpty())
            extras = group->files.first()->extras;
        for (const auto &file : group->files) {
            const auto lines = group->lineValueHolders(*file);
            auto written = writer->write(lines, *file, extras, group->documentSlot(file->path)->document(),
                                         group->valueSets);
            QJsonObject line{{QStringLiteral("file"), file->path},
                             {QStringLiteral("language"), file->language.code()},
                             {QStringLiteral("type"), rawValue(file->type)},
                             {QStringLiteral("entries"), int(lines.size())},
                             {QStringLiteral("written"), bool(written)}};
            if (!written) {
                ++failures;
                line.insert(QStringLiteral("error"), written.error()->debugDescription());
            }
            printJson(out, line);
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace varnolt::probe
