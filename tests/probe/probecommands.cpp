#include "probecommands.h"

namespace varnolt::probe {

const QList<ProbeCommand> &probeCommands()
{
    static const QList<ProbeCommand> commands{
        {QStringLiteral("scan"), QStringLiteral("scan --type ios --path <.xcodeproj> --root <folder>"), &runScan},
        {QStringLiteral("rewrite"), QStringLiteral("rewrite --type ios --path <.xcodeproj> --root <folder>"),
         &runRewrite},
        {QStringLiteral("set"),
         QStringLiteral("set --type ios --path <.xcodeproj> --root <folder> --group <parent/name> --key K --lang L "
                        "--value V"),
         &runSet},
        {QStringLiteral("translate"),
         QStringLiteral("translate --type ios --path <.xcodeproj> --root <folder> --group <parent/name> "
                        "--scope cell|key|column|all --lang L[,L...] [--key K] [--source en] --engine echo"),
         &runTranslate},
    };
    return commands;
}

} // namespace varnolt::probe
