/*
 * Checks how skaters lose and regain energy during play. A drain step depends on the skater's tick
 * phase, the speed class held by his tactician, the game level and the clock rate, while recovery
 * depends on whether he is resting. All of this is global state, so SetUp puts it back to known
 * values and the tests change one condition at a time.
 */
#include "cmn/ai/team/linechange.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

// With the three slider values as set here the extra random drain has no chance, so the expected
// amounts are exact.
class Energy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        GAMEOPT_SetWord(0); // level 0, 5-minute periods: 5 ticks a second
        AI_GetTuning().fatigue = 1;
        AI_GetTuning().fatiguerate = 0;
        AI_GetTuning().recoveryrate = 0;
        MATCH().stoppage = 0;
        MATCH().clockstopped = 0;
        MATCH().period = 0;
        MATCH().secondsleft = 200;
    }
    static Skater* P(int h) { return SKATER_Get(h); }
    static void Speed(int h, int cls) { AI_GetTactician(h)->speedClass = cls; }
    FakeAIWorld world;
};

// Classes 1 and 2 cost the same and class 3 twice as much at level 0; higher levels add to the
// cost.
TEST_F(Energy, DrainFollowsSpeedClassLevelAndClockRate) {
    struct Case {
        std::uint32_t level;
        int speedClass;
        std::int32_t drained;
    } cases[] = {{0, 0, 0}, {0, 1, 3}, {0, 2, 3}, {0, 3, 6}, {2, 3, 7}, {3, 2, 5}};
    for (const Case& c : cases) {
        GAMEOPT_SetWord(c.level);
        P(3)->energy = 4000;
        P(3)->drainPhase = 0;
        Speed(3, c.speedClass);
        LINECHG_DrainEnergy(AIOBJ_Get(3));
        EXPECT_EQ(P(3)->energy, 4000 - c.drained) << c.level << " " << c.speedClass;
    }
    // Level 3 and speed class 2 remain from the last case, so its drain of 5 is halved to 2,
    // rounding down.
    MATCH().period = 3; // 21 ticks a second: halved
    P(3)->energy = 4000;
    LINECHG_DrainEnergy(AIOBJ_Get(3));
    EXPECT_EQ(P(3)->energy, 4000 - 2);
}

// Each call meets exactly one blocking condition, and the energy is compared once after all of
// them.
TEST_F(Energy, NoDrainOffPhaseAtZeroChanceForGoaliesOrWhenStopped) {
    Speed(3, 3);
    Speed(18, 3);
    P(3)->energy = P(18)->energy = 4000;
    P(3)->drainPhase = 2; // the Fatigue slider's chance is 0
    LINECHG_DrainEnergy(AIOBJ_Get(3));
    P(18)->drainPhase = 0;
    LINECHG_DrainEnergy(AIOBJ_Get(18));
    P(3)->drainPhase = 0;
    MATCH().clockstopped = 1;
    LINECHG_DrainEnergy(AIOBJ_Get(3));
    MATCH().clockstopped = 0;
    AI_GetTuning().fatigue = 0;
    LINECHG_DrainEnergy(AIOBJ_Get(3));
    EXPECT_EQ(P(3)->energy, 4000);
    EXPECT_EQ(P(18)->energy, 4000);
    AI_GetTuning().fatigue = 1;
    // Class 3 would take 6 here, more than is left.
    P(3)->energy = 2;
    LINECHG_DrainEnergy(AIOBJ_Get(3));
    EXPECT_EQ(P(3)->energy, 0); // clamped
}

// The phase wraps after four ticks, so the phase 0 that drains without a draw comes round once in
// four.
TEST_F(Energy, TickPhaseCountsOneTwoThreeZero) {
    Skater* s = P(5);
    s->drainPhase = 0;
    s->shiftTicks = 0;
    std::vector<std::int32_t> phases;
    for (int i = 0; i < 5; ++i) {
        LINECHG_AdvanceTickPhase(s);
        phases.push_back(s->drainPhase);
    }
    EXPECT_EQ(phases, (std::vector<std::int32_t>{1, 2, 3, 0, 1}));
    EXPECT_EQ(s->shiftTicks, 5);
}

// The chance rises in steps of 10 with ice time, and the limits are inclusive: 17999 ticks give 20
// and 18000 give 30. The same ticks count for less in a later period.
TEST_F(Energy, FatigueChanceByIceTimeAndPeriod) {
    struct Case {
        std::uint32_t clockspeed;
        std::int16_t period;
        std::int32_t ticks, chance;
    } cases[] = {{0, 0, 100000, 0},  {0, 1, 1400, 0},   {0, 1, 1500, 10},
                 {5, 1, 6000, 20},   {5, 2, 6000, 10},  {15, 1, 17999, 20},
                 {15, 1, 18000, 30}, {10, 1, 6000, 10}, {10, 1, 3000, 0}};
    for (const Case& c : cases) {
        // The level occupies the low two bits of the option word, so the clock speed is shifted
        // past it.
        GAMEOPT_SetWord(c.clockspeed << 2);
        MATCH().period = c.period;
        P(2)->shiftTicks = c.ticks;
        EXPECT_EQ(LINECHG_GetFatigueChance(P(2)), c.chance) << c.clockspeed << " " << c.ticks;
    }
}

TEST_F(Energy, RestingPlayersRecoverWithinTheLimit) {
    for (int h = 0; h < 40; ++h) {
        P(h)->energy = 1000;
        P(h)->place = h == 7 ? 1 : 0;
        P(h)->drainPhase = 1;
        Speed(h, 2);
    }
    P(6)->drainPhase = 0;
    Speed(6, 0); // on the ice, at rest, phase 0
    P(7)->base[12] = P(7)->current[12] = 100;
    for (int t = 0; t < 300; ++t)
        LINECHG_RecoverEnergy();
    // One point a tick for 300 ticks; recovery itself leaves the phase at 0.
    EXPECT_EQ(P(6)->energy, 1300);
    EXPECT_EQ(P(5)->energy, 1000);           // skating: nothing
    EXPECT_GT(P(7)->energy, 1000 + 2 * 150); // about two thirds of the ticks
    EXPECT_LT(P(7)->energy, 1000 + 2 * 250);
    P(7)->energy = 4095;
    for (int t = 0; t < 10; ++t)
        LINECHG_RecoverEnergy();
    // The gain is cut off at the maximum of 4096.
    EXPECT_EQ(P(7)->energy, 4096);

    LINECHG_RestoreAllEnergy();
    EXPECT_EQ(P(39)->energy, 4096);
    MATCH().stoppage = 1;
    P(6)->energy = 10;
    LINECHG_RecoverEnergy();
    EXPECT_EQ(P(6)->energy, 10);
}

} // namespace
