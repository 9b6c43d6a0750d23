// The automation channel: only in a private folder, and it drives widgets with real input.
#include "core/localfileio.h"
#include "core/localizeproject.h"
#include "formats/fileiofactory.h"
#include "platform/ui/automation.h"
#include "support/eventloop.h"
#include "support/rawsockets.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <vector>
#include <poll.h>
#include <sys/resource.h>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// Speaks the channel's protocol, in which one line of JSON is a request and one line of JSON is
// its answer.
class Client {
public:
    explicit Client(const QString &path)
    {
        // The server runs on this same thread, yet the connection can be made before it accepts,
        // because the listening socket queues it.
        m_socket.connectToServer(path);
        m_socket.waitForConnected(2000);
    }
    QJsonObject send(const QJsonObject &request) { return raw(QJsonDocument(request).toJson(QJsonDocument::Compact)); }
    // Takes bytes, not an object, so that broken JSON can be sent too. The wait turns the event
    // loop, since the server on this thread could not answer while a blocking read held it. With
    // no answer or an unreadable one the result is an empty object, in which ok reads as false.
    QJsonObject raw(const QByteArray &line)
    {
        m_socket.write(line + '\n');
        m_socket.flush();
        runUntil([&] { return m_socket.canReadLine(); });
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

private:
    QLocalSocket m_socket;
};

// The window comes first because members are initialised in order and the action takes it as its
// parent. The other widgets start without a parent, and the layout then hands them to the window,
// which deletes them.
struct Form {
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("OK"));
    QLineEdit *field = new QLineEdit;
    QTableWidget *table = new QTableWidget(3, 2);
    QAction *shortcut = new QAction(&window);

    Form()
    {
        window.setObjectName(QStringLiteral("AutoWindow"));
        button->setObjectName(QStringLiteral("okButton"));
        field->setObjectName(QStringLiteral("field"));
        table->setObjectName(QStringLiteral("table"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(field);
        layout->addWidget(table);
        table->setHorizontalHeaderLabels({QStringLiteral("key"), QStringLiteral("de")});
        // Row r holds key r and Wert r, so key2 is in row 2 with Wert 2 beside it. The item lookup
        // and the double click rely on this.
        for (int r = 0; r < 3; ++r) {
            table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("key%1").arg(r)));
            table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("Wert %1").arg(r)));
        }
        shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
        // A shortcut fires only when its action has been added to a widget; being the window's
        // child is not enough.
        window.addAction(shortcut);
        window.resize(400, 400);
        window.show();
        // Input and painting need a window that is really on screen. The check is an EXPECT
        // because the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
    }
};

} // namespace

TEST(AutomationTest, ListensOnlyInAFolderThatIsTheUsersAlone)
{
    QTemporaryDir open;
    // QTemporaryDir makes its folder for the owner alone, so read and enter rights for others are
    // added to get the refusal.
    QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::ExeOther);
    AutomationServer server;
    EXPECT_FALSE(server.listen(open.filePath(QStringLiteral("auto.sock"))));
    EXPECT_FALSE(server.listen(QStringLiteral("relative.sock")));
    qunsetenv("VARNOLT_AUTOMATION");
    EXPECT_FALSE(server.startFromEnvironment());

    // The same server object is used again, which shows that the refusals above leave it able to
    // listen.
    QTemporaryDir mine;
    QFile::setPermissions(mine.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VARNOLT_AUTOMATION", QFile::encodeName(mine.filePath(QStringLiteral("auto.sock"))));
    EXPECT_TRUE(server.startFromEnvironment());
    // Removed again, since the variable belongs to the whole process and later tests would see it.
    qunsetenv("VARNOLT_AUTOMATION");
}

// Naming a file in a private folder neither deletes it nor puts the socket in its place; only a
// socket left by an ended run is replaced.
TEST(AutomationTest, NeverReplacesWhatIsNotAStaleSocket)
{
    QTemporaryDir mine;
    QFile::setPermissions(mine.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder passes the privacy check, so the refusal has to come from what the path names.
    const QString path = mine.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    qputenv("VARNOLT_AUTOMATION", QFile::encodeName(path));
    AutomationServer server;
    // The path is tried through the environment as well as directly, and neither way may touch the
    // file.
    EXPECT_FALSE(server.startFromEnvironment());
    qunsetenv("VARNOLT_AUTOMATION");
    const auto refused = server.listen(path);
    ASSERT_FALSE(refused);
    // The reason is checked too, so that a refusal for some other cause does not pass for this
    // one.
    EXPECT_TRUE(refused.error().contains(QStringLiteral("not a socket"))) << refused.error().toStdString();
    EXPECT_FALSE(server.isListening());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");

    // Another program's socket that answers is not taken over either.
    const QString live = mine.filePath(QStringLiteral("live.sock"));
    // The first server holds the socket and answers on it, so the second must give way. The
    // request afterwards shows that the first can still be reached at its path. It asks for a
    // widget that does not exist, and find still answers ok, since finding nothing is not an
    // error.
    AutomationServer first;
    ASSERT_TRUE(first.listen(live));
    EXPECT_FALSE(server.listen(live));
    EXPECT_EQ(Client(live).send({{QStringLiteral("cmd"), QStringLiteral("find")}, {QStringLiteral("path"), QStringLiteral("x")}})
                  .value(u"ok").toBool(),
              true);

    const QString stale = mine.filePath(QStringLiteral("stale.sock"));
    // Here the socket file is left with nobody listening behind it, so it may be replaced.
    ASSERT_TRUE(makeStaleSocket(stale));
    EXPECT_TRUE(server.listen(stale));
}

TEST(AutomationTest, DrivesWidgetsWithRealInput)
{
    QTemporaryDir folder;
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AutomationServer server;
    int quits = 0;
    // The handler only counts, so the quit command can be tried without ending the test program.
    server.setQuitHandler([&] { ++quits; });
    ASSERT_TRUE(server.listen(folder.filePath(QStringLiteral("auto.sock"))));
    Client client(folder.filePath(QStringLiteral("auto.sock")));
    Form form;
    auto run = [&](const QString &json) { return client.raw(json.toUtf8()); };

    QJsonObject found = run(QStringLiteral(R"({"cmd":"find","path":"AutoWindow/okButton"})"));
    EXPECT_TRUE(found.value(u"found").toBool());
    EXPECT_TRUE(found.value(u"visible").toBool());
    EXPECT_EQ(found.value(u"text").toString(), u"OK");
    EXPECT_FALSE(run(QStringLiteral(R"({"cmd":"find","path":"AutoWindow/missing"})")).value(u"found").toBool());
    // By class name and index among the visible matches.
    EXPECT_EQ(run(QStringLiteral(R"({"cmd":"find","path":"AutoWindow/QPushButton#0"})")).value(u"text").toString(), u"OK");
    // The index starts at 0 and the form has a single push button, so #1 finds nothing.
    EXPECT_FALSE(run(QStringLiteral(R"({"cmd":"find","path":"AutoWindow/QPushButton#1"})")).value(u"found").toBool());

    QSignalSpy clicked(form.button, &QPushButton::clicked);
    EXPECT_TRUE(run(QStringLiteral(R"({"cmd":"click","path":"AutoWindow/okButton"})")).value(u"ok").toBool());
    // The answer to a click need not mean that the widget has handled it. An idle request goes in
    // between, here and after the other input commands, before the effect is checked.
    EXPECT_TRUE(run(QStringLiteral(R"({"cmd":"idle"})")).value(u"ok").toBool());
    EXPECT_EQ(clicked.size(), 1);

    QSignalSpy triggered(form.shortcut, &QAction::triggered);
    // The keys are sent to the window and not to a field, and must still reach the shortcut.
    run(QStringLiteral(R"({"cmd":"keys","keys":"Ctrl+K","path":"AutoWindow"})"));
    run(QStringLiteral(R"({"cmd":"idle"})"));
    EXPECT_EQ(triggered.size(), 1);

    // The click gives the field the focus before text is typed. The text has letters outside
    // ASCII, which must survive both the JSON and the key events.
    run(QStringLiteral(R"({"cmd":"click","path":"AutoWindow/field"})"));
    run(QStringLiteral(R"({"cmd":"type","text":"Grüße 42","path":"AutoWindow/field"})"));
    run(QStringLiteral(R"({"cmd":"idle"})"));
    EXPECT_EQ(form.field->text(), u"Grüße 42");

    // The lookup turns visible text into indexes: key2 gives row 2 and the header de gives column
    // 1. The double click below uses these numbers and must land on Wert 2.
    const QJsonObject item = run(QStringLiteral(R"({"cmd":"item","path":"AutoWindow/table","text":"key2","column":"de"})"));
    EXPECT_EQ(item.value(u"row").toInt(), 2);
    EXPECT_EQ(item.value(u"column").toInt(), 1);
    QSignalSpy doubleClicked(form.table, &QTableWidget::itemDoubleClicked);
    run(QStringLiteral(R"({"cmd":"click","path":"AutoWindow/table","row":2,"column":1,"double":true})"));
    run(QStringLiteral(R"({"cmd":"idle"})"));
    ASSERT_EQ(doubleClicked.size(), 1);
    EXPECT_EQ(doubleClicked.first().first().value<QTableWidgetItem *>()->text(), u"Wert 2");

    // A window-modal open panel, filled in and accepted.
    QFileDialog dialog(&form.window);
    // Qt's own dialog is made of widgets the channel can reach, which a native panel is not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("panel"));
    const QString file = folder.filePath(QStringLiteral("chosen.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    // open() returns at once, whereas exec() would hold this function until the dialog closed and
    // the request could not be sent.
    dialog.open();
    EXPECT_TRUE(run(QStringLiteral(R"({"cmd":"fileDialog","file":"%1"})").arg(file)).value(u"ok").toBool());
    run(QStringLiteral(R"({"cmd":"idle"})"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles().join(u';').toStdString(), file.toStdString());
    EXPECT_FALSE(dialog.isVisible());
    // The same request as before must now fail, because the dialog it filled in has closed.
    EXPECT_FALSE(run(QStringLiteral(R"({"cmd":"fileDialog","file":"%1"})").arg(file)).value(u"ok").toBool()) // none open now
        << QApplication::topLevelWidgets().size();

    const QString png = folder.filePath(QStringLiteral("grab.png"));
    EXPECT_TRUE(run(QStringLiteral(R"({"cmd":"grab","path":"AutoWindow","file":"%1"})").arg(png)).value(u"ok").toBool());
    EXPECT_FALSE(QImage(png).isNull());

    // An unknown command, a line that is not JSON and a click on a missing widget are all refused.
    // The connection survives each of them, since the quit below still gets through.
    EXPECT_FALSE(run(QStringLiteral(R"({"cmd":"launch","path":"/bin/sh"})")).value(u"ok").toBool());
    EXPECT_FALSE(client.raw(QByteArrayLiteral("{not json")).value(u"ok").toBool());
    EXPECT_FALSE(run(QStringLiteral(R"({"cmd":"click","path":"AutoWindow/missing"})")).value(u"ok").toBool());

    run(QStringLiteral(R"({"cmd":"quit"})"));
    run(QStringLiteral(R"({"cmd":"idle"})"));
    EXPECT_EQ(quits, 1);
}

// "painted" answers once the table has painted the rows asked for, with nothing polled meanwhile;
// rows that never come end in a refusal at the timeout.
TEST(AutomationTest, PaintedAnswersOnceTheRowsArePainted)
{
    QTemporaryDir folder;
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AutomationServer server;
    ASSERT_TRUE(server.listen(folder.filePath(QStringLiteral("auto.sock"))));
    Client client(folder.filePath(QStringLiteral("auto.sock")));
    Form form;
    auto run = [&](const QString &json) { return client.raw(json.toUtf8()); };

    // Shown now: answered after the next paint.
    EXPECT_TRUE(run(QStringLiteral(R"({"cmd":"painted","path":"AutoWindow/table","rows":3,"columns":2})")).value(u"ok").toBool());

    // Rows that arrive later, once they are painted.
    bool added = false;
    // The timer fires while the client waits for its answer, because that wait turns the event
    // loop.
    QTimer::singleShot(150, &form.window, [&] {
        form.table->setRowCount(40);
        added = true;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(run(QStringLiteral(R"({"cmd":"painted","path":"AutoWindow/table","rows":40,"columns":1})")).value(u"ok").toBool());
    EXPECT_TRUE(added) << "answered before the rows were there";
    // The clock starts a little after the timer does, so the time measured may fall just short of
    // 150; 140 leaves room for that.
    EXPECT_GE(clock.elapsed(), 140);

    // The table has 40 rows by now, so asking for 7 must not be met by a table that merely has
    // enough of them. The short timeout keeps the refusal quick.
    EXPECT_FALSE(run(QStringLiteral(R"({"cmd":"painted","path":"AutoWindow/table","rows":7,"timeoutMs":200})")).value(u"ok").toBool());
    // A button has no rows to paint, so the request is refused although it names a widget that
    // exists.
    EXPECT_FALSE(run(QStringLiteral(R"({"cmd":"painted","path":"AutoWindow/okButton","rows":1})")).value(u"ok").toBool());
    // The channel goes on after answers out of turn.
    EXPECT_TRUE(run(QStringLiteral(R"({"cmd":"find","path":"AutoWindow/table"})")).value(u"found").toBool());
}

// Idle clients past the cap are closed as they come, so they cannot take the descriptors the
// program's own files need: under a descriptor limit that the clients would exhaust if every one
// were kept, a file still saves.
TEST(AutomationTest, ConnectionsPastTheCapAreRefusedAndAFileStillSaves)
{
    QTemporaryDir mine;
    QFile::setPermissions(mine.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socketPath = mine.filePath(QStringLiteral("auto.sock"));
    AutomationServer server;
    ASSERT_TRUE(server.listen(socketPath));
    const QString jsonPath = mine.filePath(QStringLiteral("de.json"));
    {
        QFile json(jsonPath);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write("{\n  \"greeting\": \"Hallo\"\n}\n");
    }
    const File file(QStringLiteral("JSON-DE"), FileType::json, Language::german(), jsonPath, jsonPath, {});
    FormatsFileIOFactory factory;
    // The file is read before the limit is lowered. Its lines and document are kept for the write,
    // which is the part that has to work while descriptors are short.
    LocalFileRead read = factory.makeFileReader(LocalizeProjectType::json)->read(file, nullptr);
    ASSERT_EQ(read.lines.size(), 1);

    // Room for this process's descriptors now, the clients' ends, the cap's server ends and a
    // save; not for a server end of every client.
    constexpr int kClients = 200;
    // On Linux this folder has one entry for each open descriptor. The one used to list it may be
    // counted as well, which does no harm to the estimate.
    const int open = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    std::vector<int> idle;
    // Puts the limit back and closes the clients on every way out, including a failed assertion,
    // so that later tests in the process do not run short. The vector is declared before it
    // because the destructor still uses it.
    struct Lowered {
        rlimit before{};
        std::vector<int> &idle;
        ~Lowered()
        {
            for (int fd : idle)
                ::close(fd);
            idle.clear();
            ::setrlimit(RLIMIT_NOFILE, &before);
        }
    } lowered{{}, idle};
    // The old limit goes into the guard before anything is changed, since this is the value its
    // destructor restores.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lowered.before), 0);
    rlimit limit = lowered.before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    limit.rlim_cur = rlim_t(open + kClients + AutomationServer::kMaxConnections + 48);
    // If the process already had a limit this low or lower, nothing would be lowered and the test
    // would show nothing.
    ASSERT_LT(limit.rlim_cur, lowered.before.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    // The callback turns the event loop while the clients connect, so that the server can accept
    // them and close those over the cap.
    idle = connectIdleClients(socketPath, kClients, [] { runFor(5); });
    // All 200 must connect: a client past the cap is let in and then closed, so the refusal does
    // not appear as a failed connect.
    ASSERT_EQ(idle.size(), size_t(kClients)) << std::strerror(errno);
    const auto closedByServer = [&] { return closedByPeer(idle); };
    EXPECT_TRUE(runUntil([&] { return closedByServer() >= kClients - AutomationServer::kMaxConnections; }, 10000))
        << closedByServer() << " of " << kClients << " closed";
    // The wait above only sets a lower bound on the closed clients. This checks that the server
    // still holds exactly as many as the cap allows.
    EXPECT_EQ(server.connectionCount(), AutomationServer::kMaxConnections);

    // Saved while the clients are still open and the limit is still low, which is the situation
    // the cap is there for.
    read.lines[0].value = QStringLiteral("Guten Tag");
    const auto written = factory.makeFileWriter(LocalizeProjectType::json)->write(read.lines, file, {}, read.document, {});
    EXPECT_TRUE(written.has_value()) << (written ? std::string() : written.error()->debugDescription().toStdString());

    for (int fd : idle)
        ::close(fd);
    // Emptied so that the guard does not close the same numbers again, as the system may by then
    // have given them to other files.
    idle.clear();
    QFile saved(jsonPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The whole file is compared, so the indentation and line ends must be kept as well as the new
    // value.
    EXPECT_EQ(saved.readAll(), QByteArray("{\n  \"greeting\": \"Guten Tag\"\n}\n"));

    // The clients gone, their places are free again.
    EXPECT_TRUE(runUntil([&] { return server.connectionCount() == 0; }, 10000));
    // A place counts as free only if a newcomer is also answered, so a fresh client sends a
    // request.
    Client client(socketPath);
    EXPECT_TRUE(client.send({{QStringLiteral("cmd"), QStringLiteral("idle")}}).value(QStringLiteral("ok")).toBool());
}
