#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "support/report_capture.h"
#include "support/virtual_clock.h"

#include "sys/clock.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TimerPace, TargetsOf120TicksPerSecond) {
    TimerPace pace{(1000u << 16) / 120, 0, 0};
    EXPECT_EQ(pace.period, 546133u);
    std::vector<std::uint32_t> steps;
    std::uint32_t last = 0;
    for (int i = 1; i <= 240; ++i) {
        TIMER_pace(pace, pace.target); // on time
        if (i <= 7)
            steps.push_back(pace.target - last);
        last = pace.target;
        if (i == 120) {
            EXPECT_EQ(pace.target, 999u);
        }
    }
    EXPECT_EQ(steps, (std::vector<std::uint32_t>{8, 8, 8, 9, 8, 8, 9}));
    EXPECT_EQ(pace.target, 1999u);
}

TEST(TimerPace, DelayIsMeasuredAgainstTheTarget) {
    TimerPace pace{(1000u << 16) / 120, 0, 5000};
    EXPECT_EQ(TIMER_pace(pace, 5000), 7); // target 5008, one ms early
    EXPECT_EQ(TIMER_pace(pace, 5010), 5); // woke 2 ms late: the next is sooner
    // Behind by less than a second: catch up with 1 ms delays, target kept.
    EXPECT_EQ(TIMER_pace(pace, 5900), 1);
    EXPECT_EQ(pace.target, 5024u);
    // More than a second behind: restart from now.
    EXPECT_EQ(TIMER_pace(pace, 9000), 1);
    EXPECT_EQ(pace.target, 9001u);
}

TEST(Timer, FrequencyChecks) {
    VirtualClock clock;
    ReportCapture reports;
    EXPECT_EQ(TIMER_init(0), 100);
    EXPECT_EQ(TIMER_getfrequency(), 100);
    EXPECT_TRUE(reports.texts().empty());
    EXPECT_EQ(TIMER_init(20000), 100);
    EXPECT_TRUE(reports.contains("TIMER_init - BAD TIMER FREQUENCY SPECIFIED 20000\n"));
    EXPECT_EQ(TIMER_init(2000), 0);
    EXPECT_TRUE(reports.contains("TIMER_init - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n"));
    EXPECT_EQ(TIMER_getfrequency(), 0);
    TIMER_shutdown();
}

TEST(Timer, CountsAt120HzWithoutDrift) {
    VirtualClock clock;
    std::uint32_t start = sys::now_ms();
    std::int32_t sync = TIMER_getsyncclock();
    ASSERT_EQ(TIMER_init(120), 120);
    EXPECT_EQ(TIMER_getcount(), 1); // init waits for the first tick
    clock.advance_ms(start + 1000 - sys::now_ms());
    EXPECT_EQ(TIMER_getcount(), 120);
    // Uneven steps up to ten seconds: still exactly 1200 ticks.
    for (std::int64_t step : {3, 77, 1234, 1, 500, 4000})
        clock.advance_ms(step);
    clock.advance_ms(start + 10000 - sys::now_ms());
    EXPECT_EQ(TIMER_getcount(), 1200);
    EXPECT_EQ(TIMER_getsyncclock() - sync, 1200);
    // A restart counts from 0 again; the tasks' clock goes on.
    ASSERT_EQ(TIMER_init(120), 120);
    EXPECT_EQ(TIMER_getcount(), 1);
    EXPECT_EQ(TIMER_getsyncclock() - sync, 1201);
    TIMER_shutdown();
    EXPECT_EQ(TIMER_getfrequency(), 0);
}

TEST(Timer, FallingFarBehindResynchronisesInsteadOfBursting) {
    VirtualClock clock;
    ASSERT_EQ(TIMER_init(120), 120);
    clock.advance_ms(100);
    std::int32_t before = TIMER_getcount();
    // The clock jumps 5 s while the timer thread sleeps: the late tick, then
    // the schedule restarts 1 ms later instead of catching up 600 ticks.
    clock.jump_ms(5000);
    clock.advance_ms(1);
    EXPECT_EQ(TIMER_getcount(), before + 2);
    clock.advance_ms(1000);
    EXPECT_GE(TIMER_getcount(), before + 2 + 119);
    EXPECT_LE(TIMER_getcount(), before + 2 + 121);
    TIMER_shutdown();
}

namespace {
int g_serviced = 0;
std::int32_t countservice(std::int32_t, std::int32_t) {
    ++g_serviced;
    return 0;
}
} // namespace

TEST(Timer, WaitServicesTheCooperativeTasks) {
    VirtualClock clock;
    ASSERT_EQ(TIMER_init(120), 120);
    g_serviced = 0;
    SYNCTASK_add(countservice, 0, 0);
    std::int32_t before = TIMER_getcount();
    TIMER_wait(6);
    EXPECT_GE(TIMER_getcount() - before, 6);
    EXPECT_GE(g_serviced, 6); // once per tick at least
    SYNCTASK_remove(countservice);
    TIMER_shutdown();
}

TEST(Timer, RealTimeSmoke) {
    ASSERT_EQ(TIMER_init(120), 120);
    TIMER_wait(12);
    EXPECT_GE(TIMER_getcount(), 12);
    TIMER_shutdown();
    EXPECT_EQ(TIMER_getfrequency(), 0);
}

// A stepped timer has no thread: its count is read off the time source, and
// a wait passes its own ticks. The sync clock runs on across a restart.
TEST(SteppedTimer, CountsFollowTheSteppedClock) {
    sys::SteppedClock clock(5000000000);
    sys::TimeSource* previous = sys::set_time_source(&clock);
    TIMER_setstepped(true);
    ASSERT_EQ(TIMER_init(120), 120);
    EXPECT_EQ(TIMER_getcount(), 0);
    const std::int32_t sync = TIMER_getsyncclock();
    sys::sleep_ms(500); // sleeping passes no stepped time
    EXPECT_EQ(TIMER_getcount(), 0);
    clock.advance_to_ns(5000000000 + 1000000000 / 30 + 1); // one match tick
    EXPECT_EQ(TIMER_getcount(), 4);
    clock.advance_to_ns(1); // never backwards
    EXPECT_EQ(TIMER_getcount(), 4);
    TIMER_wait(10);
    EXPECT_EQ(TIMER_getcount(), 14);
    EXPECT_EQ(TIMER_getsyncclock(), sync + 14);
    TIMER_shutdown();
    EXPECT_EQ(TIMER_getfrequency(), 0);
    ASSERT_EQ(TIMER_init(120), 120);
    EXPECT_EQ(TIMER_getcount(), 0) << "a new count";
    EXPECT_EQ(TIMER_getsyncclock(), sync + 14) << "the sync clock goes on";
    TIMER_setstepped(false);
    sys::set_time_source(previous);
}

// A threadless timer reads its count off the clock, so it counts exactly
// even where no thread could have woken; a wait sleeps to its last tick's
// time (not a spin) and services the tasks on the way.
TEST(ThreadlessTimer, CountsTheClockAndWaitsBySleeping) {
    VirtualClock clock;
    TIMER_setthreadless(true);
    ASSERT_EQ(TIMER_init(120), 120);
    EXPECT_EQ(TIMER_getcount(), 0);
    const std::int32_t sync = TIMER_getsyncclock();
    const std::int64_t start = sys::now_ns();
    clock.jump_ms(5000); // nobody woke: still 600 ticks
    EXPECT_EQ(TIMER_getcount(), 600);
    g_serviced = 0;
    SYNCTASK_add(countservice, 0, 0);
    TIMER_wait(7);
    SYNCTASK_remove(countservice);
    EXPECT_EQ(TIMER_getcount(), 607);
    // Tick 607 falls at 5058.33 ms: the wait ends on its first nanosecond.
    EXPECT_EQ(sys::now_ns() - start, 5058333334);
    EXPECT_GE(g_serviced, 7);
    EXPECT_LE(g_serviced, 8);
    TIMER_shutdown();
    EXPECT_EQ(TIMER_getfrequency(), 0);
    EXPECT_EQ(TIMER_getsyncclock(), sync + 607) << "the sync clock goes on";
    TIMER_setthreadless(false);
}
