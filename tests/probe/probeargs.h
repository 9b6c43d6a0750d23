#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>

namespace varnolt::probe {

/// A command line `varnolt-probe <command> --name value ... [--flag ...] [positional ...]`.
struct ProbeArgs {
    QString command;
    QMap<QString, QString> options; ///< "--type ios" is options["type"] = "ios"
    QSet<QString> flags;            ///< "--add" is flags {"add"}
    QStringList positional;

    QString option(const QString &name) const { return options.value(name); }
    bool has(const QString &name) const { return options.contains(name); }
    bool flag(const QString &name) const { return flags.contains(name); }
};

/// Parses the arguments after the program name. "--add" and "--leave-running" are flags; every
/// other "--name" takes the next argument as its value; a missing value or a missing command is
/// an error.
std::expected<ProbeArgs, QString> parseProbeArgs(const QStringList &arguments);

} // namespace varnolt::probe
