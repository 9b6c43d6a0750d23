#include "probecommands.h"

namespace varnolt::probe {

const QList<ProbeCommand> &probeCommands()
{
    static const QList<ProbeCommand> commands{
        {QStringLiteral("scan"), QStringLiteral("scan --type ios --path <.xcodeproj> --root <folder>"), &runScan},
        {QStringLiteral("rewrite"), QStringLiteral("rewrite --type ios --path <.xcodeproj> --root <folder>"),
         &runRewrite},
    };
    return commands;
}

} // namespace varnolt::probe
