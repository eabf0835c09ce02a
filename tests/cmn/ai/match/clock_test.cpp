/*
 * Drives the match clock from chosen starting times and checks what is left, which events are
 * raised and what the displays show. A test writes period, seconds and ticks straight into the
 * match record, calls CLOCK_Tick a counted number of times, then reads the clock back with the
 * world's event recorder or the cue list. Clock speed, overtime kind and display kind come from
 * one packed options word, so tests that depend on a rate set that word before reading the clock.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The frame's clock step in live play.
void Ticks(int n) {
    for (int i = 0; i < n; ++i)
        CLOCK_Tick();
}

// Jumps the clock without running a tick, so events seen afterwards come from the ticks a test
// runs itself. The values are narrowed to 16 bits.
void SetClock(int period, int seconds, int ticks) {
    MATCH().period = static_cast<std::int16_t>(period);
    MATCH().secondsleft = static_cast<std::int16_t>(seconds);
    MATCH().ticksleft = static_cast<std::int16_t>(ticks);
}

// Clock speed starts at bit 2, overtime at bit 19 and the display kind at bit 25. Nothing is
// masked, so arguments must fit their fields. Options(15, 0, 0) is 60.
std::uint32_t Options(int clockspeed, int overtime, int reftype) {
    return static_cast<std::uint32_t>(clockspeed) << 2 |
           static_cast<std::uint32_t>(overtime) << 19 | static_cast<std::uint32_t>(reftype) << 25;
}

// The base rate is 5 plus the speed option, so 15 gives 20. The last row is on hold, short-handed
// and in the last minute at once, and expects 1650, so the hold has to win over the other rules.
TEST(Clock, TicksPerSecondFirstRuleThatApplies) {
    FakeAIWorld world;
    struct Case {
        int period, seconds, speed;
        bool hold, shorthanded;
        int expect;
    } cases[] = {
        {0, 1200, 0, false, false, 5}, {0, 1200, 15, false, false, 20},
        {1, 30, 15, false, false, 20}, // last minute of period 1 keeps the speed
        {2, 59, 0, false, false, 29},  {2, 60, 0, false, false, 5},
        {3, 200, 0, false, false, 21}, {3, 59, 0, false, false, 29},
        {0, 1200, 3, false, true, 21}, {2, 30, 3, true, true, 1650},
    };
    for (const Case& c : cases) {
        SetClock(c.period, c.seconds, 0);
        GAMEOPT_SetWord(Options(c.speed, 0, 0));
        PRACTICE_Get().clockhold = c.hold ? 1 : 0;
        COACH_Get(1)->normalskatercount = 5;
        // Short-handed means fewer skaters than the normal count, here 4 against 5. Both counts
        // are written for each row so that one row cannot affect the next.
        COACH_Get(1)->skatercount = c.shorthanded ? 4 : 5;
        EXPECT_EQ(CLOCK_GetTicksPerSecond(), c.expect) << c.period << " " << c.seconds;
        EXPECT_EQ(CLOCK_IsSlowClock(), c.expect > 20);
    }
}

TEST(Clock, ZeroStaysAndEventsComeEveryTick) {
    FakeAIWorld world;
    SetClock(1, 0, 1);
    Ticks(3);
    EXPECT_EQ(CLOCK_GetSecondsLeft(), 0);
    EXPECT_EQ(CLOCK_GetTicks(), 0);
    // tick 1: 1 -> 0 gives 78; ticks 2, 3 underflow at 0:00: 23 (1, 0) then 78
    EXPECT_EQ(world.recorder.Ids(), (std::vector<std::int32_t>{78, 23, 78, 23, 78}));
    // The first underflow at 0:00 reports period 1 and 0 seconds; the unused arguments are -1.
    EXPECT_EQ(world.recorder.events[1].args, (std::vector<std::int32_t>{1, 0, -1, -1}));
}

TEST(Clock, MinuteBoundaryAndLastTwoMinutes) {
    FakeAIWorld world;
    GAMEOPT_SetWord(Options(0, 0, 0));
    SetClock(0, 121, 0);
    // The underflow takes 121 to 120 and reloads 5 ticks, of which this tick uses one, leaving 4.
    Ticks(1); // 120 s: a full minute, not yet below 120
    EXPECT_EQ(world.recorder.Ids(), (std::vector<std::int32_t>{96}));
    EXPECT_EQ(CLOCK_GetTicks(), 4);
    world.recorder.Clear();
    // Four ticks run 4 down to 0 and raise 78; the fifth underflows to 119 s and raises 23.
    Ticks(5); // 119 s
    EXPECT_EQ(world.recorder.Ids(), (std::vector<std::int32_t>{78, 23}));
    EXPECT_EQ(world.recorder.events[1].args[1], 119);
    world.recorder.Clear();
    SetClock(2, 1, 0);
    Ticks(1); // 0 s is a multiple of 60 too
    EXPECT_EQ(world.recorder.Ids(), (std::vector<std::int32_t>{96, 23}));
}

// Event 105 comes once, in the tick seven minutes are left in the third
// period, and in no other period.
TEST(Clock, SevenMinutesLeftInTheThirdPeriodOnce) {
    FakeAIWorld world;
    GAMEOPT_SetWord(Options(0, 0, 0));
    auto lateGames = [&] {
        std::int32_t n = 0;
        for (std::int32_t id : world.recorder.Ids())
            n += id == 105;
        return n;
    };
    for (int period : {0, 1, 2}) {
        world.recorder.Clear();
        SetClock(period, 421, 0);
        // The first tick reaches 420 s, four more use up its ticks and the sixth reaches 419, so a
        // repeat within that second would be counted.
        Ticks(6); // 421 s down to 419 s
        EXPECT_EQ(CLOCK_GetSecondsLeft(), 419);
        EXPECT_EQ(lateGames(), period == 2 ? 1 : 0) << period;
    }
}

// The progress cues' (played, length, flag), in order.
std::vector<std::vector<std::int32_t>> ProgressCues() {
    // Plain integer lists let a test compare the cues and their order in one check.
    std::vector<std::vector<std::int32_t>> out;
    for (const CuePeriodProgress& c : CUE_Current().Of<CuePeriodProgress>())
        out.push_back({c.played, c.length, c.start});
    return out;
}

TEST(Clock, StoppedClockAndProgressCue) {
    FakeAIWorld world;
    SetClock(0, 601, 0);
    MATCH().clockstopped = 1;
    Ticks(10);
    EXPECT_EQ(CLOCK_GetSecondsLeft(), 601);
    EXPECT_TRUE(world.recorder.events.empty());
    EXPECT_TRUE(ProgressCues().empty());
    MATCH().clockstopped = 0;
    Ticks(1);
    using Cues = std::vector<std::vector<std::int32_t>>;
    EXPECT_EQ(ProgressCues(), (Cues{{600, 1200, 0}}));
    // A period start shows an empty bar only on a run-out clock.
    CUE_Clear();
    SetClock(0, 300, 2);
    CLOCK_SetPeriodProgress(1);
    SetClock(0, 0, 0);
    CLOCK_SetPeriodProgress(1);
    CLOCK_SetPeriodProgress(0);
    // Played time is the length less the seconds left, 1200 - 300 = 900. At 0:00 that is a full
    // 1200, unless the start flag turns it into 0.
    EXPECT_EQ(ProgressCues(), (Cues{{900, 1200, 1}, {0, 1200, 1}, {1200, 1200, 0}}));
}

TEST(Clock, RegulationPeriodAtTopSpeedLastsItsTicks) {
    FakeAIWorld world;
    GAMEOPT_SetWord(Options(15, 0, 0));
    SetClock(0, 1200, 0);
    int ticks = 0;
    // Both parts must be zero: on reaching 0 s the clock still has 19 ticks to run.
    while (!(CLOCK_GetSecondsLeft() == 0 && CLOCK_GetTicks() == 0)) {
        Ticks(1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 24000);
    // The third period's last minute runs at 29 ticks per clock second.
    SetClock(2, 1200, 0);
    ticks = 0;
    while (!(CLOCK_GetSecondsLeft() == 0 && CLOCK_GetTicks() == 0)) {
        Ticks(1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 1140 * 20 + 60 * 29); // the reload at 60 s is still 20
}

TEST(Clock, Displays) {
    FakeAIWorld world;
    struct Case {
        int period, seconds, ticks, overtime, reftype, minutes, secs;
        bool started;
    } cases[] = {
        {0, 1199, 0, 0, 0, 19, 59, true}, {0, 1199, 0, 0, 1, 0, 1, true},
        {3, 299, 0, 2, 1, 0, 1, true},    {3, 300, 0, 2, 0, 5, 0, false},
        {3, 300, 0, 0, 0, 5, 0, true},    {1, 1200, 0, 0, 0, 20, 0, false},
    };
    // Elapsed time depends on the period's length: 299 s left of a 300 s overtime shows 0:01. The
    // same 300 s counts as started under overtime option 0 but not under option 2.
    for (const Case& c : cases) {
        SetClock(c.period, c.seconds, c.ticks);
        GAMEOPT_SetWord(Options(0, c.overtime, c.reftype));
        EXPECT_EQ(CLOCK_GetDisplayMinutes(), c.minutes);
        EXPECT_EQ(CLOCK_GetDisplaySeconds(), c.secs);
        EXPECT_EQ(CLOCK_HasPeriodStarted(), c.started);
        EXPECT_EQ(CLOCK_IsElapsedDisplay(), c.reftype == 1);
    }
    GAMEOPT_SetWord(Options(5, 0, 0)); // 10 ticks per second
    SetClock(0, 30, 3);
    EXPECT_EQ(CLOCK_GetTenths(), 3);
    EXPECT_EQ(CLOCK_GetTickPercent(), 30);
    GAMEOPT_SetWord(Options(5, 0, 1));
    // Three of ten ticks left is 30 percent; the elapsed display counts the other way, 100 - 30.
    EXPECT_EQ(CLOCK_GetTickPercent(), 70);
    EXPECT_TRUE(CLOCK_IsLastMinute());
    SetClock(0, 0, 0);
    EXPECT_FALSE(CLOCK_IsLastMinute());
}

TEST(Clock, ReplayCopyDisplays) {
    FakeAIWorld world;
    GAMEOPT_SetWord(Options(0, 2, 1)); // short overtime, elapsed display
    SetClock(3, 240, 0);
    CLOCK_RecordReplay();
    // Moving the live clock shows that the replay displays read the recorded copy.
    SetClock(0, 1200, 0);
    EXPECT_EQ(CLOCK_GetReplayMinutes(), 1);
    EXPECT_EQ(CLOCK_GetReplayDisplaySeconds(), 1); // elapsed 60, ticks 0: one more
    const ClockReplayRecord r{1000, 3, 1200, 0};
    CLOCK_PlaybackReplay(&r);
    EXPECT_EQ(CLOCK_GetReplayMinutes(), 3);
    // 1200 - 1000 is 200 s elapsed, shown as 3:20.
    EXPECT_EQ(CLOCK_GetReplayDisplaySeconds(), 20);
}

} // namespace
