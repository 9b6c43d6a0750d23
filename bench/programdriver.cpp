/*
 * Prepares a temporary home on disk, runs the program in it as a separate offscreen process and
 * drives it over a local socket. ProgramHome lays out the folders and can seed the database and
 * settings, which has to happen before start() if the program is to find them. Program's
 * constructor only sets up the environment; start() launches the process and connects the socket,
 * and the later lookups, clicks and waits go through command(), one JSON line out and one back.
 * The ProgramHome must outlive the Program, because its temporary folder is deleted with it.
 */
#include "programdriver.h"

#include "benchsupport.h"

#include "core/storage/database.h"
#include "editor/databaseprojectstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QThread>

namespace varnolt::bench {

namespace {

// Goes through nanoseconds to keep fractions of a millisecond: 2,500,000 ns gives 2.5, where
// elapsed() would give 2.
double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

ProgramHome::ProgramHome()
{
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QDir().mkpath(runtime);
    // Owner-only access, as the XDG convention asks of a runtime folder; the automation socket is
    // created in here.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ProgramHome::settingsFile() const
{
    // Has to agree with the XDG_CONFIG_HOME that Program sets, or the program would read other
    // settings than the ones written here.
    return home + QStringLiteral("/.config/com.quorvane.varnolt/Varnolt.conf");
}

QString ProgramHome::seed(const LocalizeProject &project) const
{
    // Lies under the folder that Program passes on as XDG_DOCUMENTS_DIR, so both paths must change
    // together.
    const QString dataFolder = home + QStringLiteral("/Documents/com.quorvane.varnolt");
    QDir().mkpath(dataFolder);
    auto db = openAppDatabase(dataFolder + QStringLiteral("/varnolt.sqlite"));
    if (!db)
        return QStringLiteral("cannot open the program's database");
    DatabaseProjectStore store(*db);
    if (!store.saveWithPaths(project))
        return QStringLiteral("cannot store the project");
    // The values reach the file at the latest when this local object is destroyed, so they are on
    // disk once seed() returns.
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("localizeSourceLang"), QStringLiteral("en"));
    settings.setValue(QStringLiteral("whatsNewPresented.1.7.0"), QStringLiteral("1.7.0"));
    return {};
}

void ProgramHome::forgetLastGroup() const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.remove(QStringLiteral("localizeLastSelectedId"));
}

Program::Program(const ProgramHome &home)
{
    // Starts from the benchmark's own environment, so variables not replaced below reach the
    // program unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.home + QStringLiteral("/Documents"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.runtime);
    m_socketPath = home.runtime + QStringLiteral("/automation.sock");
    env.insert(QStringLiteral("VARNOLT_AUTOMATION"), m_socketPath);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Program::~Program()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks for a normal exit first; kill() follows only if the process is still running ten
        // seconds after the command returns.
        command(QStringLiteral("quit"));
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

double Program::start()
{
    QElapsedTimer clock;
    // Started before the launch, so the result includes process creation as well as the time to
    // the visible window.
    clock.start();
    // Another build's program (of another commit, say) when VARNOLT_BENCH_PROGRAM names one.
    const QString program = qEnvironmentVariable("VARNOLT_BENCH_PROGRAM", QStringLiteral(VARNOLT_PROGRAM));
    m_process.start(program, {});
    if (!m_process.waitForStarted(10000))
        return -1;
    while (clock.elapsed() < 60000) {
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            // Drops what is left of a failed attempt, so that the next connect starts from an
            // unconnected socket. Attempts fail until the program listens, hence the short waits.
            m_socket.abort();
            m_socket.connectToServer(m_socketPath);
            if (!m_socket.waitForConnected(50)) {
                QThread::msleep(1);
                continue;
            }
        }
        if (isVisible(kMainWindow))
            return msSince(clock);
    }
    return -1;
}

double Program::residentMiB() const
{
    return bench::residentMiB(pid());
}

double Program::peakResidentMiB() const
{
    return bench::peakResidentMiB(pid());
}

void Program::resetPeak() const
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid()));
    // On Linux, writing 5 to clear_refs sets the peak resident size back to the current one.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QJsonObject Program::command(const QString &name, QJsonObject fields)
{
    fields.insert(QStringLiteral("cmd"), name);
    m_socket.write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    // Blocks until a whole line has arrived, as an answer may come in pieces. The 30 seconds apply
    // to each wait for more data, not to the whole answer.
    while (!m_socket.canReadLine())
        if (!m_socket.waitForReadyRead(30000))
            return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no answer")}};
    // A line that is not a JSON object becomes an empty one, so ok() and isVisible() then read
    // false.
    return QJsonDocument::fromJson(m_socket.readLine()).object();
}

bool Program::ok(const QString &name, QJsonObject fields)
{
    return command(name, std::move(fields)).value(u"ok").toBool();
}

bool Program::isVisible(const QString &path)
{
    return command(QStringLiteral("find"), {{QStringLiteral("path"), path}}).value(u"visible").toBool();
}

bool Program::waitFind(const QString &path, const std::function<bool(const QJsonObject &)> &done)
{
    QElapsedTimer clock;
    clock.start();
    // A pause between looks: each one walks the program's widgets on its main thread, and
    // looking without pause would slow down the very work being timed.
    while (clock.elapsed() < 60000) {
        // The predicate also receives the "no answer" object, so it must cope with absent fields.
        if (done(command(QStringLiteral("find"), {{QStringLiteral("path"), path}})))
            return true;
        QThread::usleep(500);
    }
    return false;
}

int Program::itemRow(const QString &path, const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const QJsonObject found = command(QStringLiteral("item"), {{QStringLiteral("path"), path}, {QStringLiteral("text"), text}});
        if (found.value(u"found").toBool())
            return found.value(u"row").toInt();
    }
    return -1;
}

int Program::groupRow(const QString &name)
{
    return itemRow(kGroups, name);
}

bool Program::tableRows(int rows)
{
    // The idle command is sent only once the row count matches exactly.
    return waitFind(kTable, [rows](const QJsonObject &found) { return found.value(u"rows").toInt() == rows; })
           && ok(QStringLiteral("idle"));
}

bool Program::selectProject(const QString &name)
{
    const QString projects = QStringLiteral("MainWindowController/SideBarOutlineView");
    const int row = itemRow(projects, name);
    // Row 0 is a valid hit and -1 means not found, so a missing project ends here without a click.
    return row >= 0 && ok(QStringLiteral("click"), {{QStringLiteral("path"), projects}, {QStringLiteral("row"), row}, {QStringLiteral("column"), 0}})
           && ok(QStringLiteral("idle"));
}

} // namespace varnolt::bench
