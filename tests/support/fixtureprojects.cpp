#include "support/fixtureprojects.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace varnolt::test {

QList<FoundProject> projectsBelow(const QString &root)
{
    QList<FoundProject> found;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList dirs;
    while (it.hasNext())
        dirs.append(it.next());
    dirs.sort();
    for (const QString &dir : std::as_const(dirs)) {
        const QFileInfo info(dir);
        const QString parent = info.path();
        if (dir.endsWith(QStringLiteral(".xcodeproj"))) {
            // A project file alone (a fixture of the project-file library) has nothing to localize.
            if (QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() > 1)
                found.append({parent, QStringLiteral("ios"), info.fileName(), {}});
        } else if (info.fileName() == u"values" && QFileInfo(parent).fileName() == u"res") {
            found.append({QFileInfo(parent).path(), QStringLiteral("android"), {}, {QStringLiteral("res")}});
        } else if (info.fileName() == u"en" && !parent.endsWith(u".lproj") && !dir.contains(QStringLiteral("/res/"))
                   && !QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty()) {
            found.append({parent, QStringLiteral("json"), {}, {QStringLiteral(".")}});
        }
    }
    return found;
}

} // namespace varnolt::test
