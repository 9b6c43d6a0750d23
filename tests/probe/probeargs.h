#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>

namespace varnolt::probe {

/// A command line `varnolt-probe <command> --name value ... [positional ...]`.
struct ProbeArgs {
    QString command;
    QMap<QString, QString> options; ///< "--type ios" is options["type"] = "ios"
    QStringList positional;

    QString option(const QString &name) const { return options.value(name); }
    bool has(const QString &name) const { return options.contains(name); }
};

/// Parses the arguments after the program name. Every "--name" takes the next argument as its
/// value; a missing value or a missing command is an error.
std::expected<ProbeArgs, QString> parseProbeArgs(const QStringList &arguments);

} // namespace varnolt::probe
