// Where a local server puts its socket: only a socket left by an ended run is ever replaced.
#include "platform/fs/socketfile.h"
#include "support/rawsockets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace varnolt;
using namespace varnolt::test;

// The cases share one path, so each builds its own thing there, has it judged, asks for the path
// to be freed and clears up. An empty answer from freeSocketPath means the path may be used, and
// that is expected for nothing and for a stale socket alone.
TEST(SocketFile, OnlyAStaleSocketOfTheUsersIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.sock"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const struct {
        const char *name;
        std::function<void()> make;
        fs::SocketFile state;
    } cases[] = {
        {"nothing", [] {}, fs::SocketFile::absent},
        {"socket of an ended run", [&] { ASSERT_TRUE(makeStaleSocket(path)); }, fs::SocketFile::stale},
        {"regular file",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("keep me");
         },
         fs::SocketFile::other},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, fs::SocketFile::other},
        {"link to a stale socket",
         [&] {
             // The stale socket stands behind the link, not at the path. Judged through the link
             // it would count as stale and be replaced, so the expected state shows that the link
             // itself is what counts.
             ASSERT_TRUE(makeStaleSocket(elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, path));
         },
         fs::SocketFile::other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(fs::socketFileAt(path), c.state);
        const QString refusal = fs::freeSocketPath(path);
        const bool freed = c.state == fs::SocketFile::absent || c.state == fs::SocketFile::stale;
        EXPECT_EQ(refusal.isEmpty(), freed) << refusal.toStdString();
        // What is not ours stays exactly as it was.
        EXPECT_EQ(fs::socketFileAt(path), freed ? fs::SocketFile::absent : c.state);
        // Only the regular file gets here. Its bytes are compared because a file emptied or
        // created anew would still be classified as other.
        if (QFileInfo(path).isFile()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "keep me");
        }
        // The next case needs an empty path. The first call takes away a file or a link, the
        // second a folder, and the link's target has to go separately.
        QFile::remove(path);
        QDir(path).removeRecursively();
        QFile::remove(elsewhere);
    }
}

TEST(SocketFile, ASocketSomebodyListensOnIsInUseEvenWhenItsQueueIsFull)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.sock"));
    RawListener listener(path, 1);
    ASSERT_TRUE(listener.isListening());
    EXPECT_EQ(fs::socketFileAt(path), fs::SocketFile::live);
    // A listener that accepts nothing more (out of descriptors, or flooded) is still alive.
    ASSERT_TRUE(listener.fillQueue(path));
    EXPECT_EQ(fs::socketFileAt(path), fs::SocketFile::live);
    EXPECT_FALSE(fs::freeSocketPath(path).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));

    // Closing leaves the socket's file behind, so the same path turns from live to stale.
    listener.close();
    EXPECT_EQ(fs::socketFileAt(path), fs::SocketFile::stale);
}
