#pragma once

#include "formats/xcode/stringsfile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace varnolt::test {

/// What the platform-style reference parser `sfparse` makes of a .strings file.
struct ReferenceCount {
    bool parsed = false; ///< false: a syntax error
    int entries = 0;
};

/// None when sfparse is not installed or cannot decode the file (binary lists, UTF-16 without a
/// byte order mark), so there is nothing to compare.
inline std::optional<ReferenceCount> sfparseCount(const QString &path)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sfparse"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {path});
    if (!process.waitForFinished(60000))
        return std::nullopt;
    const QString output = QString::fromUtf8(process.readAll());
    const auto ok = QRegularExpression(QStringLiteral(R"(seems ok \((\d+) entries\))")).match(output);
    if (ok.hasMatch())
        return ReferenceCount{true, ok.captured(1).toInt()};
    if (output.contains(QStringLiteral("Parse failed")))
        return ReferenceCount{false, 0};
    return std::nullopt;
}

/// The number of distinct keys our parser reads, with no entry filtered out; -1 on a load error.
inline int ourCount(const QByteArray &bytes)
{
    auto content = strings::load(bytes);
    if (!content)
        return -1;
    return int(strings::visibleEntries(content->entries, {false, false}).size());
}

} // namespace varnolt::test
