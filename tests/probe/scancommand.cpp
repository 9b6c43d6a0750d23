/*
 * Prints what a reader finds in a project as JSON lines: one for each group, followed by one for
 * each of its files with the number of entries read from it.
 */
#include "formats/fileiofactory.h"
#include "probecommands.h"
#include "probesupport.h"

namespace varnolt::probe {

int runScan(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    int exitCode = 0;
    const auto opened = openProject(args, err, exitCode);
    if (!opened)
        return exitCode;
    // The reader is not tested for null because openProject has already scanned with one made for
    // the same type.
    const auto reader = FormatsFileIOFactory().makeFileReader(opened->project->type);
    for (const auto &group : opened->groups) {
        printJson(out, {{QStringLiteral("group"), group->name},
                        {QStringLiteral("parentName"), group->parentName},
                        {QStringLiteral("fileType"), rawValue(group->fileType())}});
        for (const auto &file : group->files) {
            // Values are read here for the count alone; the scan itself delivers only groups and
            // files.
            printJson(out, {{QStringLiteral("file"), file->path},
                            {QStringLiteral("language"), file->language.code()},
                            {QStringLiteral("type"), rawValue(file->type)},
                            {QStringLiteral("entries"), int(reader->readValues(*file).size())}});
        }
    }
    return 0;
}

} // namespace varnolt::probe
