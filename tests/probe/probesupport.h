#pragma once

#include "core/localizeproject.h"
#include "probeargs.h"

#include <QJsonObject>
#include <QTextStream>

namespace varnolt::probe {

/// The project the arguments name (--type, --path, --root, and each resource folder as a
/// positional argument; a JSON project's root defaults to its first folder), or why it cannot
/// be made.
std::expected<LocalizeProjectPtr, QString> projectFromArgs(const ProbeArgs &args);

/// The project's groups through its reader, or the reader's error text.
std::expected<QList<FileGroupPtr>, QString> scanGroups(const LocalizeProject &project);

/// The project and its groups for a command; on failure prints why and sets `exitCode`
/// (2: bad arguments, 1: the project cannot be scanned).
struct OpenedProject {
    LocalizeProjectPtr project;
    QList<FileGroupPtr> groups;
};
std::optional<OpenedProject> openProject(const ProbeArgs &args, QTextStream &err, int &exitCode);

/// Builds a group's rows from its files' lines the way the editor merges them: one row per key,
/// one value per file.
void buildRows(FileGroup &group, LocalFileReader &reader);

/// Writes one compact JSON object and a line end.
void printJson(QTextStream &out, const QJsonObject &object);

} // namespace varnolt::probe
