#include "probecommands.h"

namespace varnolt::probe {

const QList<ProbeCommand> &probeCommands()
{
    static const QList<ProbeCommand> commands{
        {QStringLiteral("scan"),
         QStringLiteral("scan --type ios --path <.xcodeproj> --root <folder> | "
                        "--type xml|android --language L --root <folder> <res folder>..."),
         &runScan},
        {QStringLiteral("rewrite"),
         QStringLiteral("rewrite --type ios --path <.xcodeproj> --root <folder> | "
                        "--type xml|android --language L --root <folder> <res folder>..."),
         &runRewrite},
        {QStringLiteral("set"),
         QStringLiteral("set --type ios --path <.xcodeproj> --root <folder> --group <parent/name> --key K --lang L "
                        "--value V [--add] | --type xml|android --language L <res folder>... --group <res folder/name> ..."),
         &runSet},
        {QStringLiteral("ibstrings"), QStringLiteral("ibstrings <storyboard or xib>"), &runIbStrings},
    };
    return commands;
}

} // namespace varnolt::probe
