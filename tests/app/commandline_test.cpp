// The program answers --help, --version, mistyped options and addresses it cannot take before it
// needs a display.
#include "platform/desktop/singleinstance.h"
#include "support/eventloop.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with no display reachable: a window would make it fail, not wait.
ProgramRun runProgram(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VARNOLT_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(10000));
    ProgramRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Runs the program offscreen while this process's event loop runs, so that an instance listening
// here can answer it; killed when it does not end in time.
ProgramRun runProgramServing(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VARNOLT_PROGRAM), arguments);
    const bool ended = varnolt::test::runUntil([&] { return process.state() == QProcess::NotRunning; }, 15000);
    EXPECT_TRUE(ended);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    ProgramRun run;
    run.exitCode = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    for (const QStringList &arguments : {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
                                         QStringList{QStringLiteral("--help-all")},
                                         QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                                                     QStringLiteral("--help")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProgramRun run = runProgram(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: "))) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("--version")));
        // Qt's own options are accepted but not advertised.
        EXPECT_FALSE(run.out.contains(QStringLiteral("platform")));
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    for (const QString &option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        const ProgramRun run = runProgram({option});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, QStringLiteral("Varnolt " VARNOLT_VERSION "\n"));
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

TEST(CommandLine, UnknownOptionsAreRefusedWithTheUsage)
{
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--frobnicate")}, QStringList{QStringLiteral("-x")},
          QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--verison")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProgramRun run = runProgram(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Unknown option '"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("\nUsage: "))) << run.err.toStdString();
    }
}

// An address the running instance would refuse is refused by the launch itself, with the reason,
// whether an instance runs or not: what a launch is given never makes it a second instance.
TEST(CommandLine, AnAddressTheInstanceChannelCannotCarryIsRefused)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const struct {
        const char *name;
        QString url;
        QString reason;
    } cases[] = {
        {"line break", QStringLiteral("varnolt://oauth?code=1\nreopen"), QStringLiteral("it holds a line break")},
        {"carriage return", QStringLiteral("varnolt://oauth?code=1\r"), QStringLiteral("it holds a line break")},
        {"too long", QStringLiteral("varnolt://oauth?code=") + QString(5000, u'a'),
         QStringLiteral("it is longer than 4091 bytes")},
    };
    for (const bool running : {false, true}) {
        varnolt::SingleInstance instance;
        QStringList received;
        QObject::connect(&instance, &varnolt::SingleInstance::messageReceived,
                         [&](const QString &message) { received.append(message); });
        if (running) {
            ASSERT_TRUE(instance.listen());
        }
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (running ? ", an instance runs" : ", none runs"));
            const ProgramRun run = runProgram({c.url});
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.err, QStringLiteral("Varnolt: the address is not opened: %1.\n").arg(c.reason));
            EXPECT_TRUE(run.out.isEmpty());
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(received.isEmpty());
        EXPECT_EQ(instance.isListening(), running);
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// The longest address a launch accepts (its line, "url " and line end included, is the longest
// the channel carries) reaches the running instance whole; one byte more is refused by the launch.
TEST(CommandLine, TheLongestAddressALaunchTakesReachesTheRunningInstance)
{
    varnolt::test::TempHome home;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    varnolt::SingleInstance running;
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &varnolt::SingleInstance::messageReceived,
                     [&](const QString &message) { received.append(message); });

    const qsizetype longest = varnolt::SingleInstance::kMaxMessageBytes - qsizetype(sizeof "url ");
    ASSERT_EQ(longest, 4091);
    // Two bytes a character past ASCII: bytes are counted, not characters.
    const QString prefix = QStringLiteral("varnolt://oauth?code=");
    const qsizetype rest = longest - prefix.size();
    const QString atBound = prefix + QString(rest / 2, QChar(0xe9)) + QString(rest % 2, u'a');
    ASSERT_EQ(atBound.toUtf8().size(), longest);

    ProgramRun run = runProgramServing({atBound});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(received, QStringList{QStringLiteral("url ") + atBound});

    received.clear();
    run = runProgramServing({atBound + u'a'});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, QStringLiteral("Varnolt: the address is not opened: it is longer than 4091 bytes.\n"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
