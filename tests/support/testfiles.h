#pragma once

// Small file helpers the tests share.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>

namespace varnolt::test {

/// The whole content of a file; empty when it cannot be read.
inline QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Replaces a file's content, making its folder first; false when it cannot be written.
inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// Every file's bytes and every folder ("<dir>") below `root`, by relative path.
inline QMap<QString, QByteArray> fileTree(const QString &root)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        result.insert(base.relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : readFileBytes(path));
    }
    return result;
}

/// The corpus of real projects named by VARNOLT_CORPUS; empty when it is not set.
inline QString corpusPath()
{
    return qEnvironmentVariable("VARNOLT_CORPUS");
}

/// The path of a reference tool that scripts/install-packages installs (sfparse, aapt2), or empty
/// when it is not installed. Under `make test` (VARNOLT_REFERENCE_TOOLS set) a missing one fails
/// the calling test: a comparison with it must not silently vanish.
inline QString referenceTool(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty() && qEnvironmentVariableIsSet("VARNOLT_REFERENCE_TOOLS"))
        ADD_FAILURE() << name.toStdString() << " is not installed (scripts/install-packages installs it)";
    return path;
}

/// A python3 that imports openstep_plist (the independent reader of project files that
/// scripts/install-packages installs), or empty when there is none; missing under `make test`, it
/// fails the calling test as referenceTool() does. The python on PATH may be another installation
/// than the system's, which the packages extend.
inline QString openstepPython()
{
    QStringList candidates;
    if (const QString found = QStandardPaths::findExecutable(QStringLiteral("python3")); !found.isEmpty())
        candidates.append(found);
    candidates.append(QStringLiteral("/usr/bin/python3"));
    candidates.append(QStringLiteral("/usr/local/bin/python3"));
    for (const QString &python : candidates) {
        QProcess process;
        process.start(python, {QStringLiteral("-c"), QStringLiteral("import openstep_plist")});
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return python;
    }
    if (qEnvironmentVariableIsSet("VARNOLT_REFERENCE_TOOLS"))
        ADD_FAILURE() << "no python3 with openstep_plist (scripts/install-packages installs python3-openstep-plist)";
    return {};
}

/// Says how many files a test compared with a reference tool, and fails when fewer than `minimum`.
inline void expectCompared(const QString &tool, int compared, int minimum)
{
    std::printf("[ compared ] %d files with %s\n", compared, qPrintable(tool));
    ::testing::Test::RecordProperty(tool.toStdString() + "_compared", compared);
    EXPECT_GE(compared, minimum) << "files compared with " << tool.toStdString();
}

} // namespace varnolt::test

/// Skips the test when VARNOLT_CORPUS is not set.
#define VARNOLT_REQUIRE_CORPUS()                                                                                   \
    if (varnolt::test::corpusPath().isEmpty())                                                                     \
    GTEST_SKIP() << "VARNOLT_CORPUS is not set"
