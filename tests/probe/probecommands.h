#pragma once

#include "probeargs.h"

#include <QList>
#include <QTextStream>

namespace varnolt::probe {

/// One subcommand: its name, a one-line usage, and its entry point (exit code).
struct ProbeCommand {
    QString name;
    QString usage;
    int (*run)(const ProbeArgs &args, QTextStream &out, QTextStream &err);
};

/// Every command, in help order. A new command lives in its own file and adds one row here.
const QList<ProbeCommand> &probeCommands();

int runScan(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runRewrite(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runSet(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runSse(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runChat(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runCall(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runAddLanguage(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runRemoveLanguage(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runTranslate(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runProxyToken(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runFetch(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runIbStrings(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runAddKey(const ProbeArgs &args, QTextStream &out, QTextStream &err);
int runAddProject(const ProbeArgs &args, QTextStream &out, QTextStream &err);

} // namespace varnolt::probe
