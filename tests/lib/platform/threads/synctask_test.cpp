/*
 * Tests periodic tasks that SYNCTASK_service runs when they are due, with a virtual timer so that
 * time moves only when a test advances it. Tasks are identified by their function pointer and live
 * in a fixed table that outlasts a single test. Callbacks log their runs, and their return values
 * show up combined in the result of the service call. Later tests cover a full table, callbacks
 * that service or remove tasks themselves, and adds from several threads.
 */
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "support/report_capture.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_log;
std::vector<std::int32_t> g_lateness;

std::int32_t taska(std::int32_t, std::int32_t lateness) {
    g_log.push_back("a");
    g_lateness.push_back(lateness);
    return 1;
}
std::int32_t taskb(std::int32_t argument, std::int32_t) {
    g_log.push_back("b" + std::to_string(argument));
    return 4;
}
// Waits inside its callback, as a loader does.
std::int32_t nester(std::int32_t, std::int32_t) {
    g_log.push_back("nest");
    // The argument 7 differs from the outer call's, so the log tells nested runs ("b7") from outer
    // ones ("b1"). This task must not be entered again here, or it would recurse without end.
    SYNCTASK_service(7);
    g_log.push_back("/nest");
    return 0;
}
std::int32_t selfremover(std::int32_t, std::int32_t) {
    g_log.push_back("once");
    SYNCTASK_remove(selfremover);
    return 0;
}
// Adding a function twice only updates its slot, so filling the table takes a different function
// for each N.
template <int N> std::int32_t numbered(std::int32_t, std::int32_t) {
    g_log.push_back("n" + std::to_string(N));
    return 0;
}
template <int... N> void addall(std::integer_sequence<int, N...>) {
    (SYNCTASK_add(numbered<N>, 1, 0), ...);
}
template <int... N> void removeall(std::integer_sequence<int, N...>) {
    (SYNCTASK_remove(numbered<N>), ...);
}

class SyncTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_lateness.clear();
    }
    void TearDown() override {
        // Also removes functions that the test never added, so SYNCTASK_remove has to accept one
        // that is not in the table.
        for (SyncTaskFn fn : {taska, taskb, nester, selfremover})
            SYNCTASK_remove(fn);
        removeall(std::make_integer_sequence<int, SYNCTASK_SLOTS + 1>{});
    }
    VirtualTimer timer;
};

} // namespace

TEST_F(SyncTaskTest, PeriodsAndResults) {
    SYNCTASK_add(taska, -1, 0); // every service call
    SYNCTASK_add(taskb, 0, 0);  // once per tick
    // Both tasks run, and their results 1 and 4 combine to 5. The next two calls fall in the same
    // tick, so only the task with period -1 runs and the result is 1.
    EXPECT_EQ(SYNCTASK_service(3), 5);
    EXPECT_EQ(SYNCTASK_service(3), 1);
    EXPECT_EQ(SYNCTASK_service(3), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "b3", "a", "a"}));
    timer.ticks(1);
    EXPECT_EQ(SYNCTASK_service(0), 5);
    SYNCTASK_remove(taska);
    SYNCTASK_remove(taskb);
    EXPECT_EQ(SYNCTASK_service(0), 0);
}

TEST_F(SyncTaskTest, SecondAddUpdatesTheSlotAndLatenessIsReported) {
    SYNCTASK_add(taska, 100, 100);
    // The delay of 2 makes the task due at tick 2. Nothing runs at tick 1, and the service at tick
    // 5 reports a lateness of 3. The next due time counts from the actual run, 5 + 5 = 10, so tick
    // 9 is too early and tick 10 has lateness 0.
    SYNCTASK_add(taska, 5, 2); // same slot, new period and delay
    timer.ticks(1);
    EXPECT_EQ(SYNCTASK_service(0), 0);
    timer.ticks(4);
    EXPECT_EQ(SYNCTASK_service(0), 1);
    EXPECT_EQ(g_lateness, (std::vector<std::int32_t>{3}));
    // Next due period ticks after the run.
    timer.ticks(4);
    EXPECT_EQ(SYNCTASK_service(0), 0);
    timer.ticks(1);
    EXPECT_EQ(SYNCTASK_service(0), 1);
    EXPECT_EQ(g_lateness.size(), 2u);
    EXPECT_EQ(g_lateness[1], 0);
}

TEST_F(SyncTaskTest, SeventeenthTaskIsReportedAndNeverRuns) {
    // Must exist before the adds, so that it catches the report from the one that finds the table
    // full.
    ReportCapture reports;
    addall(std::make_integer_sequence<int, SYNCTASK_SLOTS + 1>{});
    EXPECT_EQ(reports.texts(), (std::vector<std::string>{"SYNCTASK_add - LIST FULL\n"}));
    SYNCTASK_service(0);
    EXPECT_EQ(g_log.size(), std::size_t(SYNCTASK_SLOTS));
    // Tasks 0 to 15 fill the sixteen slots in order, so the refused one is number 16.
    EXPECT_EQ(g_log.back(), "n15");
}

TEST_F(SyncTaskTest, NestedServiceSkipsTheRunningTask) {
    SYNCTASK_add(nester, -1, 0);
    SYNCTASK_add(taskb, -1, 0);
    SYNCTASK_service(1);
    // Inside the nested call only b runs; after it, the outer pass runs b too.
    EXPECT_EQ(g_log, (std::vector<std::string>{"nest", "b7", "/nest", "b1"}));
}

TEST_F(SyncTaskTest, ATaskMayRemoveItself) {
    SYNCTASK_add(selfremover, -1, 0);
    SYNCTASK_add(taskb, -1, 0);
    SYNCTASK_service(2);
    SYNCTASK_service(2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"once", "b2", "b2"}));
    // Its old slot is free again for a new task.
    SYNCTASK_add(taska, -1, 0);
    // The service returns 5 because taskb is still registered and adds its 4 to the 1 from taska.
    EXPECT_EQ(SYNCTASK_service(0), 5);
}

namespace {

// One counter per task, so the size has to equal kEach * kThreads in the test below.
std::atomic<int> g_runs[3 * 4];
template <int N> std::int32_t counted(std::int32_t, std::int32_t) {
    ++g_runs[N];
    return 0;
}
template <int... N>
constexpr std::array<SyncTaskFn, sizeof...(N)> countedtasks(std::integer_sequence<int, N...>) {
    // Template arguments must be constants. The array turns them into entries that a thread can
    // pick with an index computed at run time.
    return {counted<N>...};
}

} // namespace

// Adds that start together on several threads each claim their own slot.
TEST_F(SyncTaskTest, ConcurrentAddsClaimDifferentSlots) {
    constexpr int kThreads = 4, kEach = 3;
    static constexpr auto tasks = countedtasks(std::make_integer_sequence<int, kThreads * kEach>{});
    // Whether two adds collide depends on timing, so the attempt is repeated many times.
    for (int round = 0; round < 300; ++round) {
        for (auto& r : g_runs)
            r = 0;
        std::atomic<int> ready{0};
        std::vector<std::thread> adders;
        for (int t = 0; t < kThreads; ++t) {
            adders.emplace_back([&, t] {
                // Each thread reports in and waits for the others, so that the adds overlap
                // instead of following one another as the threads start.
                ++ready;
                while (ready < kThreads)
                    std::this_thread::yield();
                // Thread t adds three tasks starting at t * 3, so thread 2 adds tasks 6, 7 and 8.
                // The twelve together fit in the sixteen slots.
                for (int i = 0; i < kEach; ++i)
                    SYNCTASK_add(tasks[t * kEach + i], -1, 0);
            });
        }
        for (std::thread& a : adders)
            a.join();
        SYNCTASK_service(0);
        // If two threads had claimed the same slot, one task would have overwritten the other and
        // its counter would still be 0.
        for (int i = 0; i < kThreads * kEach; ++i)
            ASSERT_EQ(g_runs[i], 1) << "task " << i << " in round " << round;
        for (SyncTaskFn fn : tasks)
            SYNCTASK_remove(fn);
    }
}
