#pragma once

#include <QString>
#include <QStringList>

namespace varnolt::test {

/// The corpus folder from VARNOLT_CORPUS; empty when it is not set (the test skips).
QString corpusPath();

/// Copies a folder tree, hidden files included.
void copyTree(const QString &source, const QString &target);

/// What `git diff --no-index` tells apart between an original tree and an edited copy.
struct TreeDiff {
    QStringList changedFiles;
    QStringList removedLines;
    QStringList addedLines;
};
/// Started without a shell.
TreeDiff gitDiff(const QString &original, const QString &copy);

} // namespace varnolt::test
