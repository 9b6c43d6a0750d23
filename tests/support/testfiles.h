#pragma once

// Small file helpers the tests share.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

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

/// The corpus of real projects named by VARNOLT_CORPUS; empty when it is not set.
inline QString corpusPath()
{
    return qEnvironmentVariable("VARNOLT_CORPUS");
}

} // namespace varnolt::test

/// Skips the test when VARNOLT_CORPUS is not set.
#define VARNOLT_REQUIRE_CORPUS()                                                                                   \
    if (varnolt::test::corpusPath().isEmpty())                                                                     \
    GTEST_SKIP() << "VARNOLT_CORPUS is not set"
