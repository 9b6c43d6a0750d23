// One process per user: a later launch hands its message to the running one over a socket only
// the user can open.
#include "platform/desktop/singleinstance.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <future>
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
    EXPECT_TRUE(received.isEmpty());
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
    {
        QFile stale(runtime.path() + QStringLiteral("/varnolt.instance"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance;
    EXPECT_TRUE(instance.listen());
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
