/*
 * Turns the command line into a ProbeArgs in one pass from left to right: the first argument is
 * the command, and the rest are sorted into positionals, flags and options.
 */
#include "probeargs.h"

namespace varnolt::probe {

namespace {

// The options that take no value.
const QSet<QString> kFlags{QStringLiteral("add"), QStringLiteral("leave-running")};

} // namespace

std::expected<ProbeArgs, QString> parseProbeArgs(const QStringList &arguments)
{
    ProbeArgs args;
    if (arguments.isEmpty() || arguments.first().startsWith(QStringLiteral("--")))
        return std::unexpected(QStringLiteral("missing command"));
    args.command = arguments.first();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (!argument.startsWith(QStringLiteral("--"))) {
            args.positional.append(argument);
            continue;
        }
        // Flags are tested before options, since otherwise "--add" would take the argument after
        // it as its value.
        if (kFlags.contains(argument.mid(2))) {
            args.flags.insert(argument.mid(2));
            continue;
        }
        if (i + 1 >= arguments.size())
            return std::unexpected(QStringLiteral("option %1 needs a value").arg(argument));
        // The increment steps over the value, so "--type ios" uses up two arguments; a repeated
        // option keeps its last value.
        args.options.insert(argument.mid(2), arguments[++i]);
    }
    return args;
}

} // namespace varnolt::probe
