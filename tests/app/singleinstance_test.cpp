// One process per user: a later launch hands its message to the running one over a socket only
// the user can open.
#include "platform/desktop/singleinstance.h"
#include "support/eventloop.h"
#include "support/rawsockets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <future>
#include <poll.h>
#include <sys/stat.h>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// A private runtime folder for one test, as each session has its own.
class RuntimeFolder {
public:
    explicit RuntimeFolder(QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        : m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(m_dir.path(), permissions);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// What a raw client gets back for `bytes` (the running instance answers on the main thread).
QByteArray exchange(const QString &path, const QByteArray &bytes)
{
    auto reply = std::async(std::launch::async, [path, bytes] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return QByteArray("no connection");
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        if (!socket.waitForReadyRead(2000))
            return QByteArray();
        return socket.readAll();
    });
    runUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000);
    return reply.get();
}

} // namespace

TEST(SingleInstanceTest, ALaterLaunchHandsItsMessageToTheRunningOne)
{
    RuntimeFolder runtime;
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    EXPECT_TRUE(running.socketPath().startsWith(runtime.path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(running.socketPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's alone";

    QStringList received;
    QObject::connect(&running, &SingleInstance::messageReceived, [&](const QString &m) { received.append(m); });
    const QStringList messages{QStringLiteral("reopen"), QStringLiteral("url varnolt://oauth?code=1&state=2")};
    for (const QString &message : messages) {
        auto forwarded = std::async(std::launch::async, [message] { return SingleInstance().forward(message); });
        runUntil([&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(forwarded.get());
    }
    EXPECT_EQ(received, messages);

    // A second instance cannot take the name while the first one answers.
    SingleInstance second;
    EXPECT_FALSE(second.listen());
}

TEST(SingleInstanceTest, UnknownOrOversizedMessagesAreDropped)
{
    RuntimeFolder runtime;
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &SingleInstance::messageReceived, [&](const QString &m) { received.append(m); });

    EXPECT_EQ(exchange(running.socketPath(), "open /etc/passwd\n"), "unknown\n");
    EXPECT_EQ(exchange(running.socketPath(), "url \n"), "unknown\n");
    EXPECT_EQ(exchange(running.socketPath(), QByteArray(SingleInstance::kMaxMessageBytes + 10, 'a')), QByteArray());
    // The longest line a launch sends, and one byte more.
    const QByteArray longest = "url varnolt://oauth?code=" + QByteArray(SingleInstance::kMaxMessageBytes - 26, 'a') + '\n';
    ASSERT_EQ(longest.size(), SingleInstance::kMaxMessageBytes);
    ASSERT_TRUE(SingleInstance::isKnownMessage(QString::fromUtf8(longest.chopped(1))));
    EXPECT_EQ(exchange(running.socketPath(), longest.first(25) + 'a' + longest.sliced(25)), QByteArray());
    EXPECT_TRUE(received.isEmpty());
    // The longest itself is taken.
    EXPECT_EQ(exchange(running.socketPath(), longest), "ok\n");
    EXPECT_EQ(received, QStringList{QString::fromUtf8(longest.chopped(1))});
    received.clear();
    // Refused before anything is sent.
    EXPECT_FALSE(SingleInstance().forward(QStringLiteral("something else")));
    // The channel still works afterwards.
    EXPECT_EQ(exchange(running.socketPath(), "reopen\n"), "ok\n");
    EXPECT_EQ(received, QStringList{u"reopen"_qs});
}

TEST(SingleInstanceTest, NoInstanceWithoutAPrivateFolderAndNoneToForwardTo)
{
    {
        RuntimeFolder open(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        SingleInstance instance;
        EXPECT_TRUE(instance.socketPath().isEmpty());
        EXPECT_FALSE(instance.listen());
        EXPECT_FALSE(instance.forward(QStringLiteral("reopen")));
    }
    RuntimeFolder runtime;
    EXPECT_FALSE(SingleInstance().forward(QStringLiteral("reopen"))); // nobody runs yet

    // A socket file left by a process that ended is replaced.
    const QString path = runtime.path() + QStringLiteral("/varnolt.instance");
    ASSERT_TRUE(makeStaleSocket(path));
    SingleInstance instance;
    EXPECT_TRUE(instance.listen());
}

TEST(SingleInstanceTest, AFileThatIsNotItsSocketIsLeftAlone)
{
    RuntimeFolder runtime;
    const QString path = runtime.path() + QStringLiteral("/varnolt.instance");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    SingleInstance instance;
    const auto claimed = instance.claim(QStringLiteral("reopen"));
    EXPECT_EQ(claimed.claim, SingleInstance::Claim::alone);
    EXPECT_TRUE(claimed.reason.contains(path)) << claimed.reason.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

// An instance that cannot accept (out of descriptors, or flooded) still runs: a later launch
// neither takes its socket over nor runs beside it.
TEST(SingleInstanceTest, ARunningInstanceThatCannotAcceptIsNotTakenOver)
{
    RuntimeFolder runtime;
    const QString path = runtime.path() + QStringLiteral("/varnolt.instance");
    RawListener stuck(path, 1);
    ASSERT_TRUE(stuck.isListening());
    ASSERT_TRUE(stuck.fillQueue(path));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    SingleInstance later;
    EXPECT_FALSE(later.listen());
    const auto claimed = later.claim(QStringLiteral("reopen"), 300);
    EXPECT_EQ(claimed.claim, SingleInstance::Claim::unanswered);
    EXPECT_FALSE(later.isListening());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the socket file is the running instance's still";
}

TEST(SingleInstanceTest, IdleConnectionsAreFewAndShortLived)
{
    RuntimeFolder runtime;
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &SingleInstance::messageReceived, [&](const QString &m) { received.append(m); });

    // Clients that connect and say nothing, many more than the channel keeps.
    const std::vector<int> idle = connectIdleClients(running.socketPath(), 200, [] { runFor(5); });
    ASSERT_EQ(idle.size(), 200u) << std::strerror(errno);
    const auto closedByServer = [&] { return closedByPeer(idle); };
    ASSERT_TRUE(runUntil([&] { return closedByServer() >= int(idle.size()) - SingleInstance::kMaxConnections; }, 10000))
        << closedByServer() << " of " << idle.size() << " closed";
    EXPECT_LE(running.connectionCount(), SingleInstance::kMaxConnections);

    // A launch still gets through while they wait.
    auto forwarded = std::async(std::launch::async, [] { return SingleInstance().forward(QStringLiteral("reopen")); });
    runUntil([&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_TRUE(forwarded.get());
    EXPECT_EQ(received, QStringList{u"reopen"_qs});

    // And the ones left are dropped after a short while.
    EXPECT_TRUE(runUntil([&] { return closedByServer() == int(idle.size()); }, SingleInstance::kIdleTimeoutMs + 10000));
    EXPECT_EQ(running.connectionCount(), 0);
    for (int fd : idle)
        ::close(fd);
}

TEST(SingleInstanceTest, TheMessageOfALaunchComesFromItsArguments)
{
    const std::pair<QStringList, QString> cases[] = {
        {{}, QStringLiteral("reopen")},
        {{QStringLiteral("--foo")}, QStringLiteral("reopen")},
        {{QStringLiteral("varnolt://oauth?a=1")}, QStringLiteral("url varnolt://oauth?a=1")},
        {{QStringLiteral("x"), QStringLiteral("VARNOLT://oauth")}, QStringLiteral("url VARNOLT://oauth")},
    };
    for (const auto &[arguments, message] : cases)
        EXPECT_EQ(SingleInstance::messageForArguments(arguments), message) << arguments.join(u' ').toStdString();
}
