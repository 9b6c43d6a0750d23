/*
 * Parses the command line and hands it, with text streams on stdout and stderr, to the matching
 * entry of probeCommands(), whose return value becomes the exit code; a parse failure or an
 * unknown name prints the usage and exits with 2.
 */
#include "formats/fileiofactory.h"
#include "probeargs.h"
#include "probecommands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    using namespace varnolt::probe;
    auto usage = [&] {
        err << "usage:\n";
        for (const auto &command : probeCommands())
            err << "  varnolt-probe " << command.usage << '\n';
    };
    auto args = parseProbeArgs(app.arguments().mid(1));
    if (!args) {
        err << args.error() << '\n';
        usage();
        return 2;
    }
    for (const auto &command : probeCommands()) {
        if (command.name == args->command)
            return command.run(*args, out, err);
    }
    err << "unknown command: " << args->command << '\n';
    usage();
    return 2;
}
