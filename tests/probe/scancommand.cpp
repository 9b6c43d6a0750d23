#include "probecommands.h"
#include "probesupport.h"

namespace varnolt::probe {

int runScan(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    auto project = projectFromArgs(args);
    if (!project) {
        err << project.error() << '\n';
        return 2;
    }
    auto groups = scanGroups(**project);
    if (!groups) {
        err << groups.error() << '\n';
        return 1;
    }
    const auto reader = (*project)->fileReader();
    for (const auto &group : *groups) {
        printJson(out, {{QStringLiteral("group"), group->name},
                        {QStringLiteral("parentName"), group->parentName},
                        {QStringLiteral("fileType"), rawValue(group->fileType())}});
        for (const auto &file : group->files) {
            printJson(out, {{QStringLiteral("file"), file->path},
                            {QStringLiteral("language"), file->language.code()},
                            {QStringLiteral("type"), rawValue(file->type)},
                            {QStringLiteral("entries"), int(reader->readValues(*file).size())}});
        }
    }
    return 0;
}

} // namespace varnolt::probe
