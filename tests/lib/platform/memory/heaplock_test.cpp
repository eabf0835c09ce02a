#include "lib/platform/memory/heaplock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Threads add to a plain counter under the lock; now and then a holder
// yields inside, so that the others run out of spins and sleep on the word.
// A lost wake-up hangs here, a lost exclusion loses counts.
TEST(HeapLock, ExcludesThreadsThatPileUpAndSleep) {
    HeapLock lock;
    std::int64_t counter = 0; // plain: only the lock keeps it whole
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            lock.lock();
            const std::int64_t seen = counter;
            if (i % 64 == 0)
                std::this_thread::yield();
            counter = seen + 1;
            lock.unlock();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, std::int64_t{kThreads} * kRounds);
}

} // namespace
