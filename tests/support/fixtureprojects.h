#pragma once

// The projects below a folder, found by listing it as a user would add them: a new fixture
// project is walked by every test that lists them, without being named anywhere.

#include <QList>
#include <QString>
#include <QStringList>

namespace varnolt::test {

struct FoundProject {
    /// The project's folder: what a test copies.
    QString folder;
    /// "ios", "android" or "json", as varnolt-probe's --type takes it.
    QString type;
    /// ios: the .xcodeproj's name in the folder.
    QString xcodeproj;
    /// android, json: the resource folders, relative to the folder ("." for the folder itself).
    QStringList resourceFolders;
};

/// Each .xcodeproj with its folder, unless the folder holds nothing else; each Android "res" folder that holds "values", its parent
/// being the project; each JSON resource folder (one holding an "en" folder of .json files, not
/// inside a .lproj or an Android res folder), itself the project. In the order of their paths.
QList<FoundProject> projectsBelow(const QString &root);

} // namespace varnolt::test
