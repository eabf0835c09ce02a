/*
 * Starts real threads and checks what their creators observe through the THREAD, EVENT and CritSec
 * calls. Thread bodies and tests talk through three globals: a release flag that holds a body in
 * its loop, a run counter, and an event count raised as a body's last act. These values outlive a
 * test, so a test resets the ones it judges by before creating its threads. A held body must be
 * released before the final wait for its exit.
 */
#include "lib/platform/threads/critsec.h"
#include "lib/platform/threads/thread.h"
#include "lib/platform/threads/timer.h"
#include "support/event_count.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

std::atomic<int> g_ran{0};
testsupport::EventCount g_ended; // thread bodies that ran to their end
std::atomic<bool> g_release{false};

void runonce() {
    g_ran.fetch_add(1);
    g_ended.Add();
}

void waitforrelease() {
    while (!g_release.load())
        THREAD_sleep(1);
}

void loopuntilstopped() {
    while (!THREAD_stoprequested())
        THREAD_sleep(1);
    // Reached only after a stop request, so an arrival in g_ended proves that the request got
    // through to the loop.
    g_ran.fetch_add(1);
    g_ended.Add();
}

void addarg(void* arg) {
    static_cast<std::atomic<int>*>(arg)->fetch_add(5);
}

} // namespace

TEST(Thread, CreatorReturnsOnceTheThreadRuns) {
    // Cleared before creation: with a leftover true the body would return at once, and the check
    // that it has not exited could fail.
    g_release = false;
    THREAD t{};
    ASSERT_TRUE(THREAD_create(&t, waitforrelease, nullptr, 0, 0));
    EXPECT_NE(t.handle, nullptr);
    EXPECT_NE(t.id, 0u);
    EXPECT_FALSE(THREAD_hasexited(&t));
    g_release = true;
    EXPECT_TRUE(THREAD_waitexit(&t, 0));
    EXPECT_TRUE(THREAD_hasexited(&t));
    THREAD_close(&t);
    EXPECT_EQ(t.handle, nullptr);

    // The body adds 5 to this 1, giving 6. The variable must outlive the thread, and it is read
    // only after the wait for the exit.
    std::atomic<int> value{1};
    THREAD a{};
    ASSERT_TRUE(THREAD_createarg(&a, addarg, &value, nullptr, 64 * 1024, 0));
    THREAD_waitexit(&a, 0);
    THREAD_close(&a);
    EXPECT_EQ(value.load(), 6);
}

TEST(Thread, PriorityScaleAndOutOfRangeValues) {
    g_release = false;
    THREAD t{};
    ASSERT_TRUE(THREAD_create(&t, waitforrelease, nullptr, 0, 3));
    EXPECT_EQ(THREAD_getpriority(&t), 3);
    // 7 and -4 lie outside the scale: setting them still succeeds, but 0 is read back. As 7
    // follows 2, its 0 cannot be a kept old value.
    struct Case {
        int set, read;
    } cases[] = {{-3, -3}, {-1, -1}, {2, 2}, {7, 0}, {-4, 0}, {1, 1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(THREAD_setpriority(&t, c.set));
        EXPECT_EQ(THREAD_getpriority(&t), c.read) << c.set;
    }
    g_release = true;
    THREAD_waitexit(&t, 0);
    THREAD_close(&t);
    THREAD empty{};
    EXPECT_FALSE(THREAD_setpriority(&empty, 1));
    // The calling thread.
    EXPECT_TRUE(THREAD_setpriority(THREAD_CURRENT, 1));
    EXPECT_EQ(THREAD_getpriority(THREAD_CURRENT), 1);
    // Undo the change, since later tests run on this same thread.
    THREAD_setpriority(THREAD_CURRENT, 0);
}

TEST(Thread, IsCurrentKnowsTheMainThread) {
    THREAD_initmain();
    EXPECT_TRUE(THREAD_iscurrent(nullptr));
    EXPECT_TRUE(THREAD_iscurrent(THREAD_CURRENT));
    // Starts as true so that only a real answer from the other thread can turn it false.
    bool other_is_main = true;
    std::thread([&] { other_is_main = THREAD_iscurrent(nullptr); }).join();
    EXPECT_FALSE(other_is_main);

    g_release = false;
    THREAD t{};
    ASSERT_TRUE(THREAD_create(&t, waitforrelease, nullptr, 0, 0));
    EXPECT_FALSE(THREAD_iscurrent(&t));
    g_release = true;
    THREAD_waitexit(&t, 0);
    THREAD_close(&t);
}

TEST(Thread, TerminateAsksARunningThreadToStopAndClosesTheHandle) {
    g_ran = 0;
    g_ended.Reset();
    THREAD t{};
    ASSERT_TRUE(THREAD_create(&t, loopuntilstopped, nullptr, 0, 0));
    THREAD_terminate(&t);
    EXPECT_EQ(t.handle, nullptr);
    // The loop saw the request and ended by itself.
    ASSERT_TRUE(g_ended.WaitFor(1));

    THREAD done{};
    ASSERT_TRUE(THREAD_create(&done, runonce, nullptr, 0, 0));
    ASSERT_TRUE(g_ended.WaitFor(2));
    // The count rises just before the body returns, so the thread may still be on its way out
    // here.
    THREAD_waitexit(&done, 0);
    THREAD_terminate(&done);
    EXPECT_EQ(done.handle, nullptr);
}

TEST(Thread, CreationLockIsTakenAroundCreation) {
    THREAD_initlock();
    THREAD_initlock(); // once
    g_ran = 0;
    THREAD t[4] = {};
    for (THREAD& r : t)
        ASSERT_TRUE(THREAD_create(&r, runonce, nullptr, 0, 0));
    for (THREAD& r : t) {
        THREAD_waitexit(&r, 0);
        THREAD_close(&r);
    }
    EXPECT_EQ(g_ran.load(), 4);
}

TEST(Event, PollConsumesOneSignal) {
    EVENT e{};
    ASSERT_TRUE(EVENT_create(&e));
    EXPECT_FALSE(EVENT_poll(&e));
    EVENT_signal(&e);
    EVENT_signal(&e); // auto-reset: not counted
    EXPECT_TRUE(EVENT_poll(&e));
    EXPECT_FALSE(EVENT_poll(&e));
    EVENT_close(&e);
}

TEST(Event, WaitWakesOnASignalFromAnotherThread) {
    EVENT e{};
    ASSERT_TRUE(EVENT_create(&e));
    std::thread signaller([&] { EVENT_signal(&e); });
    // The signal may come before or after this wait starts; the event stays set until taken, so
    // both orders end the wait.
    EVENT_wait(&e);
    signaller.join();
    EXPECT_FALSE(EVENT_poll(&e));
    EVENT_close(&e);
}

TEST(CritSec, RecursiveForTheOwnerAndExclusiveForOthers) {
    CritSec cs;
    CRITSEC_init(&cs);
    CRITSEC_enter(&cs);
    CRITSEC_enter(&cs);
    CRITSEC_leave(&cs);
    // Still held once: another thread's attempt is refused, not just late.
    auto othersTry = [&cs] {
        int result = -1;
        // The attempt needs its own thread, because the owner would get the recursive mutex again.
        // If it succeeds, the same thread must leave, or later enters would block.
        std::thread other([&] {
            result = pthread_mutex_trylock(&cs.mutex);
            if (result == 0)
                CRITSEC_leave(&cs);
        });
        other.join();
        return result;
    };
    EXPECT_EQ(othersTry(), EBUSY);
    CRITSEC_leave(&cs);
    EXPECT_EQ(othersTry(), 0);

    // A thread blocked in enter goes on once the owner leaves for good.
    CRITSEC_enter(&cs);
    std::atomic<bool> other_in{false};
    std::thread other([&] {
        CRITSEC_enter(&cs);
        other_in = true;
        CRITSEC_leave(&cs);
    });
    CRITSEC_leave(&cs);
    other.join();
    EXPECT_TRUE(other_in.load());
    CRITSEC_delete(&cs);
    EXPECT_EQ(cs.tag, 0x6D757446u);
}

TEST(Thread, WaitExitGivesUpAfterTheTicks) {
    VirtualTimer timer;
    g_release = false;
    THREAD t{};
    ASSERT_TRUE(THREAD_create(&t, waitforrelease, nullptr, 0, 0));
    // Read before the wait, so that the difference covers all of it.
    std::int32_t before = TIMER_getcount();
    EXPECT_FALSE(THREAD_waitexit(&t, 3));
    EXPECT_GE(TIMER_getcount() - before, 3);
    g_release = true;
    EXPECT_TRUE(THREAD_waitexit(&t, 0));
    THREAD_close(&t);
}
