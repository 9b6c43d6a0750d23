#include "probeargs.h"
#include "probecommands.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace varnolt;
using namespace varnolt::probe;

namespace {

struct Run {
    int exitCode = -1;
    QList<QJsonObject> lines;
};

Run runProbe(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VARNOLT_PROBE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    Run run;
    run.exitCode = process.exitCode();
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ProbeArgs, Parsing)
{
    auto args = parseProbeArgs({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("ios"),
                                QStringLiteral("--path"), QStringLiteral("A.xcodeproj"), QStringLiteral("extra")});
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->command, QStringLiteral("scan"));
    EXPECT_EQ(args->option(QStringLiteral("type")), QStringLiteral("ios"));
    EXPECT_EQ(args->option(QStringLiteral("path")), QStringLiteral("A.xcodeproj"));
    EXPECT_FALSE(args->has(QStringLiteral("root")));
    EXPECT_EQ(args->positional, QStringList{QStringLiteral("extra")});

    EXPECT_FALSE(parseProbeArgs({}).has_value());
    EXPECT_FALSE(parseProbeArgs({QStringLiteral("--type"), QStringLiteral("ios")}).has_value());
    EXPECT_FALSE(parseProbeArgs({QStringLiteral("scan"), QStringLiteral("--root")}).has_value());

    QStringList names;
    for (const auto &command : probeCommands())
        names.append(command.name);
    EXPECT_TRUE(names.contains(QStringLiteral("scan")));
    EXPECT_TRUE(names.contains(QStringLiteral("rewrite")));
}

TEST(Probe, ScanPrintsGroupsAndFiles)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    const auto run = runProbe({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("ios"),
                               QStringLiteral("--path"), root + QStringLiteral("/Tiny.xcodeproj"),
                               QStringLiteral("--root"), root});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 6 + 16);
    EXPECT_EQ(run.lines[0], QJsonObject({{QStringLiteral("group"), QStringLiteral("Localizable.strings")},
                                         {QStringLiteral("parentName"), QStringLiteral("App")},
                                         {QStringLiteral("fileType"), QStringLiteral("strings")}}));
    EXPECT_EQ(run.lines[1], QJsonObject({{QStringLiteral("file"), root + QStringLiteral("/App/en.lproj/Localizable.strings")},
                                         {QStringLiteral("language"), QStringLiteral("en")},
                                         {QStringLiteral("type"), QStringLiteral("strings")},
                                         {QStringLiteral("entries"), 2}}));
}

TEST(Probe, RewriteLeavesStringsFilesUnchanged)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("xcode/Tiny"), home.path());
    const auto run = runProbe({QStringLiteral("rewrite"), QStringLiteral("--type"), QStringLiteral("ios"),
                               QStringLiteral("--path"), root + QStringLiteral("/Tiny.xcodeproj"),
                               QStringLiteral("--root"), root});
    int strings = 0;
    for (const auto &line : run.lines) {
        if (line.value(QStringLiteral("type")).toString() != QStringLiteral("strings"))
            continue;
        EXPECT_TRUE(line.value(QStringLiteral("written")).toBool());
        ++strings;
    }
    EXPECT_EQ(strings, 7);
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(readAll(path), readAll(QStringLiteral(VARNOLT_FIXTURES "/xcode/Tiny/") + QDir(root).relativeFilePath(path)));
    }
}

TEST(Probe, Errors)
{
    EXPECT_EQ(runProbe({}).exitCode, 2);
    EXPECT_EQ(runProbe({QStringLiteral("nonsense")}).exitCode, 2);
    EXPECT_EQ(runProbe({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("swift")}).exitCode, 2);
    test::TempHome home;
    EXPECT_EQ(runProbe({QStringLiteral("scan"), QStringLiteral("--type"), QStringLiteral("ios"), QStringLiteral("--path"),
                        home.filePath(QStringLiteral("Missing.xcodeproj")), QStringLiteral("--root"), home.path()})
                  .exitCode,
              1);
}

TEST(Probe, TranslateReportsEachBatchAndWaitsForTheSave)
{
    test::TempHome home;
    const QString root = test::copyFixture(QStringLiteral("editor/Shop"), home.path());
    const QStringList common{QStringLiteral("translate"), QStringLiteral("--type"), QStringLiteral("ios"),
                             QStringLiteral("--path"), root + QStringLiteral("/Shop.xcodeproj"),
                             QStringLiteral("--root"), root, QStringLiteral("--group"),
                             QStringLiteral("App/Localizable.strings"), QStringLiteral("--engine"), QStringLiteral("echo")};
    const auto run = runProbe(common + QStringList{QStringLiteral("--scope"), QStringLiteral("column"),
                                                   QStringLiteral("--lang"), QStringLiteral("de")});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_EQ(run.lines[0].value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(run.lines[0].value(QStringLiteral("keys")).toArray(), QJsonArray{QStringLiteral("Banana")});
    EXPECT_EQ(readAll(root + QStringLiteral("/App/de.lproj/Localizable.strings")),
              readAll(QStringLiteral(VARNOLT_FIXTURES "/editor/Shop/App/de.lproj/Localizable.strings"))
                  + "\"Banana\" = \"[de] Banana\";\n");

    // A refusal is a failure.
    const auto refused = runProbe(common + QStringList{QStringLiteral("--scope"), QStringLiteral("cell"),
                                                       QStringLiteral("--key"), QStringLiteral("apple"),
                                                       QStringLiteral("--lang"), QStringLiteral("de")});
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_EQ(refused.lines.size(), 1);
    EXPECT_EQ(refused.lines[0].value(QStringLiteral("code")).toString(), QStringLiteral("translateValueExist"));
    EXPECT_EQ(runProbe(common + QStringList{QStringLiteral("--scope"), QStringLiteral("row"), QStringLiteral("--lang"),
                                            QStringLiteral("de")})
                  .exitCode,
              2);
}
