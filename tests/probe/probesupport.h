#pragma once

#include "core/localizeproject.h"
#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "probeargs.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>

namespace varnolt::probe {

/// The project the arguments name (--type ios, xml or android, json; --path, --root, --language
/// for an Android project's "values" folder; the resource folders as positional arguments; a JSON
/// project's root defaults to its first folder), or why it cannot be made.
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

/// The group "parent/name" names (a parent may itself hold "/", the name never does), or null.
FileGroupPtr findGroup(const QList<FileGroupPtr> &groups, const QString &parentAndName);

/// Runs the event loop until `done` holds or the time is up; returns whether it held.
bool runUntil(const std::function<bool()> &done, int timeoutMs);

/// Points the home and XDG folders at `folder`, so the database and settings of this run never
/// touch the user's own.
void useTemporaryHome(const QString &folder);

/// What a command that drives the editor state runs with: a private home holding its database,
/// the formats factory, and toasts recorded so the command can report them.
struct EditorRun {
    QTemporaryDir home;
    std::shared_ptr<RecordingUiKitServices> ui = std::make_shared<RecordingUiKitServices>();
    LocalizeViewModel::Dependencies deps;
};
/// The editor's services with `sourceLanguage` as the source language; null, with the reason
/// printed, when the home or its database cannot be made.
std::unique_ptr<EditorRun> prepareEditorRun(const QString &sourceLanguage, QTextStream &err);

/// Writes one compact JSON object and a line end.
void printJson(QTextStream &out, const QJsonObject &object);

} // namespace varnolt::probe
