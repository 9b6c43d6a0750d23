/*
 * Copies a folder tree file by file and compares two trees by reading the text that git prints for
 * them. A test can copy the corpus, edit the copy and pass both roots to the diff to see which
 * lines changed.
 */
#include "support/corpus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace varnolt::test {

QString corpusPath()
{
    return qEnvironmentVariable("VARNOLT_CORPUS");
}

void copyTree(const QString &source, const QString &target)
{
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(target);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path relative to the source root is rebuilt under the target: "src/a/b.txt" copied
        // to "dst" lands at "dst/a/b.txt".
        const QString destination = target + u'/' + QDir(source).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            QDir().mkpath(destination);
        else
            QFile::copy(path, destination);
    }
}

TreeDiff gitDiff(const QString &original, const QString &copy)
{
    QProcess git;
    // No context lines are asked for, so a leading '-' or '+' marks a change. The exit code is not
    // read, since with --no-index git returns 1 for trees that merely differ.
    git.start(QStringLiteral("git"), {QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--no-color"),
                                      QStringLiteral("--unified=0"), QStringLiteral("--"), original, copy});
    git.waitForFinished(60000);
    TreeDiff diff;
    const QStringList lines = QString::fromUtf8(git.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        // Tested before the plain '+' case, which would otherwise take file headers for added
        // lines. The path keeps the prefix git puts before it.
        if (line.startsWith(QStringLiteral("+++ ")))
            diff.changedFiles.append(line.mid(4));
        else if (line.startsWith(u'-') && !line.startsWith(QStringLiteral("--- ")))
            diff.removedLines.append(line.mid(1));
        else if (line.startsWith(u'+'))
            diff.addedLines.append(line.mid(1));
    }
    return diff;
}

} // namespace varnolt::test
