/*
 * Checks the two driving steps of a match, the start of a period and the think step, by preparing
 * stale state, running the step once and reading what it left behind.
 */
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/match/tick.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

TEST(StartPeriod, AgreesWithThePeriodLengthForEveryTieBreak) {
    // Mode 3 at the third start gives 300 seconds and keeps the ends; mode 0 gives 1200 and swaps
    // them. A fourth start stays at period 3 and follows the same rule.
    for (std::uint32_t mode = 0; mode < 8; ++mode) {
        FakeAIWorld world;
        GAMEOPT_SetWord(mode << 19);
        MatchState& m = MATCH();
        m.period = 0;
        m.periodsplayed = 0;
        m.endsflag = 0;
        const bool shortOvertime = mode >= 2 && mode <= 4;
        for (int n = 1; n <= 4; ++n) {
            const std::uint8_t ends = m.endsflag;
            m.clockstopped = 1;
            // Stale values, so the reset of the assignment and its fresh mark can be seen.
            ROLE_Get(5)->assignment = 2;
            ROLE_Get(5)->assignmentFresh = 0;
            AI_StartPeriod();
            EXPECT_EQ(ROLE_Get(5)->assignment, 0);
            EXPECT_EQ(ROLE_Get(5)->assignmentFresh, 1);
            const int period = n < 3 ? n : 3;
            EXPECT_EQ(m.period, period);
            EXPECT_EQ(m.secondsleft, CLOCK_GetPeriodLength()) << mode << " " << n;
            EXPECT_EQ(m.secondsleft, period == 3 && shortOvertime ? 300 : 1200);
            EXPECT_FALSE(CLOCK_HasPeriodStarted());
            EXPECT_EQ(m.clockstopped, 0);
            const bool toggled = period < 3 || !shortOvertime;
            EXPECT_EQ(m.endsflag, toggled ? ends ^ 1 : ends) << mode << " " << n;
        }
    }
}

TEST(Think, AppliesTheOnIceTableAndRebuildsTheOrderLists) {
    FakeAIWorld world;
    world.DressLineups();
    AI_ClearOnIceTables();
    // Entries 6 and 7 are team 1's first two. Setting them only requests the change; the think
    // step must apply it before it builds the lists, or the counts of 2 would fail.
    AI_SetOnIcePlayer(6, SKATER_Get(38), 0);
    AI_SetOnIcePlayer(7, SKATER_Get(22), 1);
    AI_Think();
    EXPECT_EQ(AI_GetCurrentEntry(7), SKATER_Get(22));
    EXPECT_EQ(AI_OnIceFlags().changed, 0); // applied in the same think
    EXPECT_EQ(AI_GetActorList().count, 2);
    EXPECT_EQ(AI_GetActorList().skaters[0], SKATER_Get(38));
    EXPECT_EQ(TEAMLINEUP_Get(1)->lists[TEAMLIST_PUCK].count, 2);
}

} // namespace
