/*
 * Checks the shootout table and team counters by feeding in events and reading totals back through
 * the getters. Shootout rounds depend on two inputs, the recorded goals and misses and the match's
 * attempts count, so both are set before reading. The counter checks accumulate within one test,
 * so the order of calls matters.
 */
#include "cmn/ai/team/offcoach.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/match/stats.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using V = std::vector<int>;

// Slots 0 to 5 are rounds: 0 untaken, 1 scored, 2 missed. Slot 6 is the number of rounds scored.
V Results(int team) {
    V out;
    for (int r = 0; r <= 6; ++r)
        out.push_back(SHOOTOUT_GetResult(team, r));
    return out;
}

// Attempts alternate between the teams: an even number is team 0's, an odd one team 1's, and half
// of it, rounded down, is the round. Attempt 3 is thus team 1's round 1.
TEST(ShootoutResults, RoundsByAttemptPassedRoundsAndSuddenDeath) {
    FakeAIWorld world;
    SHOOTOUT_Reset();
    MATCH().attempts = 0;
    SHOOTOUT_RecordGoal(0); // team 0, round 0
    SHOOTOUT_RecordMiss(1); // team 1, round 0
    SHOOTOUT_RecordGoal(3); // team 1, round 1
    MATCH().attempts = 4;
    EXPECT_EQ(Results(0), (V{1, 2, 0, 0, 0, 0, 1})); // round 1 passed untaken: missed
    EXPECT_EQ(Results(1), (V{2, 1, 0, 0, 0, 0, 1}));
    SHOOTOUT_RecordGoal(14); // past round 5: counted in round 5
    // Attempts 14 and 12 halve to rounds 7 and 6, yet both land in round 5, so the total rises
    // from 1 to 2, not 3.
    SHOOTOUT_RecordGoal(12);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 5), 1);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 6), 2);
    SHOOTOUT_StartSuddenDeath();
    // Sudden death drops the round 5 goal, which takes the total back to 1.
    EXPECT_EQ(SHOOTOUT_GetResult(0, 5), 2);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 6), 1);
    EXPECT_EQ(SHOOTOUT_GetResult(1, 6), 1);
    SHOOTOUT_RecordGoal(-1); // ignored
    EXPECT_EQ(SHOOTOUT_GetResult(2, 0), 0);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 7), 0);
    SHOOTOUT_Reset();
    // With attempts still at 4, the empty rounds 0 and 1 would read as missed.
    MATCH().attempts = 0;
    EXPECT_EQ(Results(1), (V{0, 0, 0, 0, 0, 0, 0}));
}

TEST(TeamStatistics, CountersOfTheTeamsEvents) {
    FakeAIWorld world;
    OFFCOACH_CountShot(1, false);
    OFFCOACH_CountShot(1, true);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, shots)), 2);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, zoneShots)), 1);
    // 58 never above 28.
    OFFCOACH_CountEvent(0, 58);
    // The 58 before this finds no 28 to match and is dropped; of the two after it, one counts.
    OFFCOACH_CountEvent(0, 28);
    OFFCOACH_CountEvent(0, 58);
    OFFCOACH_CountEvent(0, 58);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, count28)), 1);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, count58)), 1);
    for (int id : {29, 56, 90, 94, 3})
        OFFCOACH_CountEvent(0, id);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, count29)), 1);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, count56)), 1);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, count90)), 1);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, count94)), 1);
    // One call writes to both teams' records.
    OFFCOACH_CountAdvantage(0);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, powerPlayOpportunities)), 1);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, timesShortHanded)), 1);
    // Power-play seconds for the stronger side only.
    COACH_Get(0)->skatersAllowed = 5;
    COACH_Get(1)->skatersAllowed = 5;
    OFFCOACH_PowerPlaySecond();
    COACH_Get(0)->skatersAllowed = 4;
    // At 5 against 5 nobody gained a second; at 4 against 5 team 1 does.
    OFFCOACH_PowerPlaySecond();
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, powerPlaySeconds)), 0);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, powerPlaySeconds)), 1);
    OFFCOACH_ZoneSecond(1);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, zoneSeconds)), 1);
}

TEST(TeamStatistics, StatIndexIsTheControllerElseTheSide) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    AIOBJ_Get(3)->controller = 2;
    EXPECT_EQ(COACH_GetStatIndex(SKATER_Get(3)), 2);
    AIOBJ_Get(3)->controller = -1;
    EXPECT_EQ(COACH_GetStatIndex(SKATER_Get(3)), -1);
    // Without a controller the index is -1 minus the side, so team 1 gives -2.
    EXPECT_EQ(COACH_GetStatIndex(SKATER_Get(23)), -2);
}

} // namespace
