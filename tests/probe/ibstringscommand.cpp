/*
 * Prints the strings text generated from the single interface file given as argument; a wrong
 * argument count returns 2, and a failed generation returns 1 with the path before the error.
 */
#include "probecommands.h"

#include "platform/ibtool/ibtool.h"

namespace varnolt::probe {

int runIbStrings(const ProbeArgs &args, QTextStream &out, QTextStream &err)
{
    if (args.positional.size() != 1) {
        err << "usage: varnolt-probe ibstrings <storyboard or xib>\n";
        return 2;
    }
    auto text = ibtool::generateStringsFile(args.positional.first());
    if (!text) {
        err << args.positional.first() << ": " << text.error() << "\n";
        return 1;
    }
    out << QString::fromUtf8(*text);
    return 0;
}

} // namespace varnolt::probe
