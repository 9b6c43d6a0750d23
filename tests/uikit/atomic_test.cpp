/*
 * Checks that `mutate` runs a whole read-and-write step under the lock, and that a copy keeps its
 * own value.
 */
#include "uikit/atomic.h"

#include <gtest/gtest.h>

#include <thread>

namespace varnolt {
namespace {

TEST(AtomicTest, GuardedIncrementsFromTwoThreadsAreNeverLost)
{
    Atomic<int> counter(0);
    Atomic<int> copy = counter; // shares the lock, holds its own value
    auto work = [&] {
        for (int i = 0; i < 100'000; ++i)
            counter.mutate([](int &value) { ++value; });
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    // 100,000 from each thread; one interleaved increment would leave the total lower.
    EXPECT_EQ(counter.get(), 200'000);
    EXPECT_EQ(copy.get(), 0);
    copy.set(3);
    EXPECT_EQ(copy.get(), 3);
    EXPECT_EQ(counter.get(), 200'000);
}

} // namespace
} // namespace varnolt
