#pragma once
// The real program run with a home of its own, and the automation channel that drives it like a
// user: shared by the end-to-end tests, offscreen and on an X server.
#include "support/corpus.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace varnolt::test {

/// Makes a process started by `process` end with the test process, however that ends. A test that
/// dies without its destructors (a fatal signal, a library calling exit) would otherwise leave the
/// program running, holding the test runner's output pipe open, and the runner waits for it.
inline void endWithThisProcess(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended between the start and the line above.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

// One run of the program and the channel to it.
class Program {
public:
    /// `platform`: the Qt platform it runs on ("xcb" needs the X server of DISPLAY).
    Program(const QString &home, const QString &runtime, const QString &platform = QStringLiteral("offscreen"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home + QStringLiteral("/Documents"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_socketPath = runtime + QStringLiteral("/automation.sock");
        env.insert(QStringLiteral("VARNOLT_AUTOMATION"), m_socketPath);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithThisProcess(m_process);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }

    /// `program`: the program file to start, the one built by default.
    bool start(const QString &program = QStringLiteral(VARNOLT_PROGRAM))
    {
        m_process.start(program, {});
        if (!m_process.waitForStarted(10000))
            return false;
        return runUntil(
            [&] {
                if (m_socket.state() != QLocalSocket::ConnectedState) {
                    m_socket.abort();
                    m_socket.connectToServer(m_socketPath);
                    m_socket.waitForConnected(100);
                }
                return m_socket.state() == QLocalSocket::ConnectedState;
            },
            15000);
    }

    QJsonObject send(const QJsonObject &request)
    {
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        if (!runUntil([&] { return m_socket.canReadLine(); }, 20000))
            return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no answer")}};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }
    QJsonObject command(const QString &name, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("cmd"), name);
        return send(fields);
    }
    bool ok(const QString &name, QJsonObject fields = {})
    {
        const QJsonObject answer = command(name, std::move(fields));
        if (!answer.value(u"ok").toBool())
            ADD_FAILURE() << name.toStdString() << ": " << answer.value(u"error").toString().toStdString();
        return answer.value(u"ok").toBool();
    }
    /// Waits until the widget at `path` is shown.
    bool waitFor(const QString &path, int timeoutMs = 10000)
    {
        return runUntil([&] { return command(QStringLiteral("find"), {{QStringLiteral("path"), path}})
                                  .value(u"visible").toBool(); },
                        timeoutMs);
    }
    bool click(const QString &path, bool twice = false)
    {
        return waitFor(path) && ok(QStringLiteral("click"), {{QStringLiteral("path"), path},
                                                            {QStringLiteral("double"), twice}}) &&
               ok(QStringLiteral("idle"));
    }
    bool keys(const QString &sequence)
    {
        return ok(QStringLiteral("keys"), {{QStringLiteral("keys"), sequence}}) && ok(QStringLiteral("idle"));
    }
    bool type(const QString &text)
    {
        return ok(QStringLiteral("type"), {{QStringLiteral("text"), text}}) && ok(QStringLiteral("idle"));
    }
    void grab(const QString &path, const QString &name)
    {
        QDir().mkpath(QStringLiteral(VARNOLT_SCREENSHOTS));
        command(QStringLiteral("grab"), {{QStringLiteral("path"), path},
                                         {QStringLiteral("file"), QStringLiteral(VARNOLT_SCREENSHOTS "/%1.png").arg(name)}});
    }
    /// Asks the program to quit and waits for it to end; its exit code, or -1.
    int quit()
    {
        command(QStringLiteral("quit"));
        if (!m_process.waitForFinished(15000))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QLocalSocket m_socket;
    QString m_socketPath;
};

// The home, runtime folder and project copy of one test, shared by its runs.
struct Sandbox {
    QTemporaryDir dir = [] {
        // Kept for a look afterwards, outside the test run's own temporary folder.
        const bool keep = qEnvironmentVariableIsSet("VARNOLT_E2E_KEEP");
        QTemporaryDir d(keep ? QStringLiteral("/var/tmp/varnolt-e2e-XXXXXX") : QString());
        d.setAutoRemove(!keep);
        return d;
    }();
    QString home = dir.filePath(QStringLiteral("home"));
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    QString original;
    QString copy = dir.filePath(QStringLiteral("project"));

    explicit Sandbox(const QString &source) : original(source)
    {
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        copyTree(source, copy);
    }
};

inline const QString kMainWindow = QStringLiteral("MainWindowController");


// Closes the what's-new window of a first start.
inline void dismissWhatsNew(Program &program)
{
    const QString button = QStringLiteral("WhatsNewWindow/continueButton");
    if (program.waitFor(button, 3000)) {
        program.grab(QStringLiteral("WhatsNewWindow"), QStringLiteral("e2e-whats-new"));
        program.click(button);
    }
}

} // namespace varnolt::test
