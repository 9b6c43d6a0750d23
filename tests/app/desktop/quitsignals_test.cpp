// The signals that ask the process to end reach the program through its event loop, one Qt
// signal per delivery, and only while a QuitSignals object owns them.
#include "platform/desktop/quitsignals.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace varnolt;
using namespace varnolt::test;

TEST(QuitSignals, EachQuitSignalArrivesThroughTheEventLoopNotInItsHandler)
{
    QuitSignals owner;
    ASSERT_TRUE(owner.isListening());
    QList<int> received;
    QObject::connect(&owner, &QuitSignals::received, [&](int signal) { received.append(signal); });

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        received.clear();
        // Delivered to this thread at once; the process lives on and nothing is told before the
        // event loop runs.
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(received.isEmpty()) << "the Qt signal came from inside the handler";
        ASSERT_TRUE(runUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QList<int>{signal});
    }

    // Two in a row are two requests.
    received.clear();
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));

    // A second owner is refused while the first lives.
    QuitSignals second;
    EXPECT_FALSE(second.isListening());
}

TEST(QuitSignals, WhenTheOwnerGoesTheSignalsHaveTheirDefaultsAgain)
{
    {
        QuitSignals owner;
        ASSERT_TRUE(owner.isListening());
    }
    struct sigaction now {};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
    QuitSignals again;
    EXPECT_TRUE(again.isListening());
}

// Once the program has written what it had and only tears down, a signal ends the process at
// once with the quit's status: never by the default action (which would leave what the teardown
// closes half closed and report a kill), also after the owner went.
TEST(QuitSignalsDeathTest, AfterExitOnSignalASignalEndsTheProcessWithTheStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                {
                    QuitSignals owner;
                    owner.exitOnSignal(3);
                }
                ::raise(signal);
                std::_Exit(9);
            },
            testing::ExitedWithCode(3), "");
    }
}
