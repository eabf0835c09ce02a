/*
 * Checks the books a match keeps about its teams: shoot-out rounds, team and player statistics,
 * the pulled goalie, and who stands on the ice for a shoot-out attempt. The plain tests call the
 * counting functions directly, while most fixture tests send event payloads through the
 * broadcaster and then read the raw statistics bytes in g_GameData. Handles carry the team: handle
 * / 20 is the side, and in-team numbers 18 and 19 are goalies, so 38 is team 1's first goalie. The
 * match state and g_GameData are shared globals, so a test sets the fields it depends on before it
 * sends an event.
 */
#include "cmn/ai/team/offence/offcoach.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using V = std::vector<int>;

// Entries 0 to 5 are rounds: 0 open, 1 goal, 2 missed. Entry 6 is the number of rounds with a
// goal.
V Results(int team) {
    V out;
    for (int r = 0; r <= 6; ++r)
        out.push_back(SHOOTOUT_GetResult(team, r));
    return out;
}

// Attempts alternate between the teams: attempt n belongs to team n % 2 and round n / 2, so
// attempt 3 is team 1's round 1.
TEST(ShootoutResults, RoundsByAttemptPassedRoundsAndSuddenDeath) {
    FakeAIWorld world;
    SHOOTOUT_Reset();
    MATCH().attempts = 0;
    SHOOTOUT_RecordGoal(0); // team 0, round 0
    SHOOTOUT_RecordMiss(1); // team 1, round 0
    SHOOTOUT_RecordGoal(3); // team 1, round 1
    MATCH().attempts = 4;
    // With four attempts gone, both teams have passed rounds 0 and 1. Attempt 2 was never
    // recorded, so team 0's round 1 reads 2, while rounds 2 to 5 stay open at 0.
    EXPECT_EQ(Results(0), (V{1, 2, 0, 0, 0, 0, 1})); // round 1 passed untaken: missed
    EXPECT_EQ(Results(1), (V{2, 1, 0, 0, 0, 0, 1}));
    SHOOTOUT_RecordGoal(14); // past round 5: counted in round 5
    // Attempts 14 and 12 are rounds 7 and 6, both held to round 5. They fill a single round, so
    // the total is 2 (rounds 0 and 5), not 3.
    SHOOTOUT_RecordGoal(12);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 5), 1);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 6), 2);
    SHOOTOUT_StartSuddenDeath();
    // Sudden death takes the goal out of round 5, which now reads as missed, and the total drops
    // from 2 to 1. The earlier rounds keep their goals.
    EXPECT_EQ(SHOOTOUT_GetResult(0, 5), 2);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 6), 1);
    EXPECT_EQ(SHOOTOUT_GetResult(1, 6), 1);
    SHOOTOUT_RecordGoal(-1); // ignored
    // A team past 1 or an index past 6 reads as 0 instead of reaching outside the table.
    EXPECT_EQ(SHOOTOUT_GetResult(2, 0), 0);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 7), 0);
    SHOOTOUT_Reset();
    // Passed rounds are judged by the match's attempt count, so it goes back to 0 together with
    // the records; at 4, empty rounds would read as missed.
    MATCH().attempts = 0;
    EXPECT_EQ(Results(1), (V{0, 0, 0, 0, 0, 0, 0}));
}

TEST(TeamStatistics, CountersOfTheTeamsEvents) {
    FakeAIWorld world;
    OFFCOACH_CountShot(1, false);
    OFFCOACH_CountShot(1, true);
    // Both calls count as shots; the flag of the second adds it to the zone shots as well.
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, shots)), 2);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, zoneShots)), 1);
    // 58 never above 28.
    OFFCOACH_CountEvent(0, 58);
    // The first 58 came while count28 was 0 and was dropped. This 28 makes room for one, the next
    // 58 takes it, and the last is dropped again, leaving 1 and 1.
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
    // One call writes to both teams: the advantage to the team given, the short-handed time to its
    // opponent.
    OFFCOACH_CountAdvantage(0);
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, powerPlayOpportunities)), 1);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, timesShortHanded)), 1);
    // Power-play seconds for the stronger side only.
    COACH_Get(0)->skatersAllowed = 5;
    COACH_Get(1)->skatersAllowed = 5;
    OFFCOACH_PowerPlaySecond();
    // At five against five the second went to nobody. With team 0 down to four, the same call
    // credits team 1.
    COACH_Get(0)->skatersAllowed = 4;
    OFFCOACH_PowerPlaySecond();
    EXPECT_EQ(STATS_GetTeamWord(0, offsetof(TeamStatsRecord, powerPlaySeconds)), 0);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, powerPlaySeconds)), 1);
    OFFCOACH_ZoneSecond(1);
    EXPECT_EQ(STATS_GetTeamWord(1, offsetof(TeamStatsRecord, zoneSeconds)), 1);
}

// A controller of 0 or more is the index itself. Without one the side is coded as -1 - team, so
// handle 23 gives -2 and cannot be mistaken for a controller.
TEST(TeamStatistics, StatIndexIsTheControllerElseTheSide) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    AIOBJ_Get(3)->controller = 2;
    EXPECT_EQ(COACH_GetStatIndex(SKATER_Get(3)), 2);
    AIOBJ_Get(3)->controller = -1;
    EXPECT_EQ(COACH_GetStatIndex(SKATER_Get(3)), -1);
    EXPECT_EQ(COACH_GetStatIndex(SKATER_Get(23)), -2);
}

// The offence coach's handlers, reached through the match's broadcaster.
class OffenceCoach : public ::testing::Test {
protected:
    // The statistics are cleared after the line-ups are dressed, because the tests compare
    // absolute counts. The clock must be running, since a saved shot is not counted while
    // clockstopped is set.
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        world.DressLineups();
        std::memset(g_GameData.teamStats, 0, sizeof g_GameData.teamStats);
        std::memset(g_GameData.playerStats, 0, sizeof g_GameData.playerStats);
        MATCH().period = 1;
        MATCH().clockstopped = 0;
    }
    static TeamStatsRecord& Team(int t) {
        return *reinterpret_cast<TeamStatsRecord*>(&g_GameData.teamStats[t]);
    }
    // Player statistics are read as bytes at PSTAT_ offsets; counts that can go below zero need a
    // cast to a signed byte.
    static const std::uint8_t* Player(int h) {
        return reinterpret_cast<const std::uint8_t*>(SKATER_Get(h)->stats);
    }
    // Copies the four bytes out, so the offset need not be aligned for a 32-bit read.
    static std::uint32_t Word(int h, int place) {
        std::uint32_t v;
        std::memcpy(&v, Player(h) + place, 4);
        return v;
    }
    // Builds a goal from the scorer's handle. The default goalie of -2 stands for the other team's
    // first goalie (scorer 1 gives 38, scorer 21 gives 18), while -1 is an empty net. A positive
    // diff is a power-play goal, a negative one short-handed.
    static void Goal(int scorer, int diff = 0, int goalie = -2, int assist1 = -1) {
        GoalRecord g{};
        g.announce = 1;
        g.team = static_cast<std::uint8_t>(scorer / 20);
        g.scorer = scorer;
        g.assist1 = assist1;
        g.assist2 = -1;
        g.goalie = goalie == -2 ? (1 - scorer / 20) * 20 + 18 : goalie;
        g.skaterdiff = static_cast<std::int8_t>(diff);
        ZRVBC_DispatchPayload(EV_GOAL, &g);
    }
    FakeAIWorld world;
};

// The score runs 1-0, 1-1, 2-1, 2-2. The marks on scorers follow the current score, so a later
// goal has to take back what an earlier one set.
TEST_F(OffenceCoach, ALevellingGoalMakesBothGoaliesOfRecordAndClearsTheWinner) {
    Goal(1);
    EXPECT_NE(Word(1, PSTAT_FIRST_FLAGS) & 1u << 28, 0u); // the game's only goal
    // The leader's next log entry holds no goal yet: it names nobody (not the
    // player of handle 0).
    for (int h = 0; h < 18; ++h)
        EXPECT_EQ(Word(h, PSTAT_FIRST_FLAGS) & 1u << 29, 0u) << h;
    Goal(21);
    EXPECT_EQ(Word(1, PSTAT_FIRST_FLAGS) & 1u << 28, 0u);
    Goal(2);
    EXPECT_NE(Word(2, PSTAT_SECOND_FLAGS) & 1u << 18, 0u); // the current winner
    Goal(22);                                              // 2-2
    // The levelling scorer gets bit 19, and skater 2 loses bit 18 because a level game has no
    // winning goal.
    EXPECT_NE(Word(22, PSTAT_SECOND_FLAGS) & 1u << 19, 0u);
    EXPECT_EQ(Word(2, PSTAT_SECOND_FLAGS) & 1u << 18, 0u);
    EXPECT_EQ(Player(18)[PSTAT_OF_RECORD], 1);
    EXPECT_EQ(Player(38)[PSTAT_OF_RECORD], 1);
    EXPECT_EQ(Team(0).goalsFor, 2);
    EXPECT_EQ(Team(0).goalsAgainst, 2);
    EXPECT_EQ(Team(1).periodGoals[1], 2);
    EXPECT_EQ(Player(38)[PSTAT_GOALS_AGAINST], 2);
    // Log entry n holds a team's nth goal, counted from 1: entry 2 names skater 2 and the beaten
    // goalie, 38.
    EXPECT_EQ(Team(0).logScorer[2], 2);
    EXPECT_EQ(Team(0).logConcedingGoalie[2], 38);
}

// The winning goal is the one that exceeds the loser's total by one. Against a single goal that is
// the second, by skater 2, even after skater 3 makes it 3-1.
TEST_F(OffenceCoach, AtThreeToOneTheSecondGoalWinsAndTheThirdCarriesBit29) {
    Goal(1);
    Goal(21);
    Goal(2);
    Goal(3);
    EXPECT_NE(Word(2, PSTAT_SECOND_FLAGS) & 1u << 18, 0u);
    EXPECT_NE(Word(3, PSTAT_FIRST_FLAGS) & 1u << 29, 0u);
    EXPECT_EQ(Word(3, PSTAT_SECOND_FLAGS) & 1u << 18, 0u);
    EXPECT_EQ(Player(18)[PSTAT_OF_RECORD], 1);
    EXPECT_EQ(Player(38)[PSTAT_OF_RECORD], 1);
}

TEST_F(OffenceCoach, TheTenthGoalTakesTheLastLogEntry) {
    // The scorers cycle through 0 to 4, so the ninth goal (i = 8) belongs to skater 3 and lands in
    // entry 9.
    for (int i = 0; i < 9; ++i)
        Goal(i % 5);
    EXPECT_EQ(Team(0).logScorer[9], 3);
    // The log ends at entry 9, so the tenth goal overwrites it; a goalie as scorer is logged as
    // 255. The goal count itself goes on to 10.
    Goal(18); // a goalie scores the tenth
    EXPECT_EQ(Team(0).logScorer[9], 255);
    EXPECT_EQ(Team(0).goalsFor, 10);
    EXPECT_EQ(Player(18)[PSTAT_GOALIE_GOALS], 1);
}

TEST_F(OffenceCoach, PlusMinusOnlyAtEvenStrengthOrShortHanded) {
    Goal(1, 1, -2, 2); // power play, assisted by 2
    for (int h : {0, 1, 2, 3, 4})
        EXPECT_EQ(static_cast<std::int8_t>(Player(h)[PSTAT_PLUS_MINUS]), 0);
    EXPECT_EQ(Player(1)[PSTAT_PP_GOALS], 1);
    EXPECT_EQ(Player(2)[PSTAT_ASSISTS], 1);
    EXPECT_EQ(Team(0).powerPlayGoals, 1);
    EXPECT_EQ(Team(1).powerPlayGoalsAgainst, 1);
    // Now the skaters on the ice are rated: team 0's gain one and team 1's lose one, stored as a
    // signed byte.
    Goal(3, -1); // short-handed
    EXPECT_EQ(static_cast<std::int8_t>(Player(0)[PSTAT_PLUS_MINUS]), 1);
    EXPECT_EQ(static_cast<std::int8_t>(Player(21)[PSTAT_PLUS_MINUS]), -1);
    EXPECT_EQ(Player(18)[PSTAT_PLUS_MINUS], 0); // goalies are left out
    EXPECT_EQ(Player(3)[PSTAT_SH_GOALS], 1);
    EXPECT_EQ(Team(1).shortHandedGoalsAgainst, 1);
    Goal(24, 0, -1); // into an empty net
    // The goal record names no goalie, yet the conceding team's goalie 18 still has the empty-net
    // goal noted.
    EXPECT_EQ(Player(18)[PSTAT_EMPTY_NET_AGAINST], 1);
    EXPECT_EQ(Team(1).emptyNetGoals, 1);
    EXPECT_EQ(Team(0).emptyNetGoalsAgainst, 1);
}

TEST_F(OffenceCoach, PenaltyLogAdvantageAndShots) {
    PenaltyLogEvent log{};
    // The first number is the handle plus one: 4 is handle 3, 23 is handle 22 and 20 is goalie 19.
    // The zeroed entries after these four add nothing.
    log.entries[0] = {4, 0, {}, 24, 2};  // handle 3: a minor
    log.entries[1] = {4, 0, {}, 39, 16}; // his misconduct for instigating
    log.entries[2] = {23, 0, {}, 22, 0}; // another class: the previous minutes
    log.entries[3] = {20, 0, {}, 30, 8}; // goalie 19: a major
    ZRVBC_DispatchPayload(72, &log);
    EXPECT_EQ(Team(0).penalties, 3);
    // The third entry takes over the 10 minutes of the one before it, but handle 22 is on team 1,
    // so they are left out of team 0's 17 minutes.
    EXPECT_EQ(Team(0).penaltySeconds, (2 + 10 + 5) * 60);
    EXPECT_EQ(Team(1).penaltySeconds, 10 * 60);
    EXPECT_EQ(Player(3)[PSTAT_PENALTY_MINUTES], 12);
    EXPECT_NE(Word(3, PSTAT_SECOND_FLAGS) & 1u << 31, 0u);
    EXPECT_EQ(Player(19)[PSTAT_GOALIE_PENALTY_MIN], 5);

    ZRVBC_BroadcastEvent(77, 1);
    EXPECT_EQ(Team(1).powerPlayOpportunities, 1);
    EXPECT_EQ(Team(0).timesShortHanded, 1);

    // Puts the shooter 2000 towards the net he attacks, whichever end that is, so that the shot
    // also counts as a zone shot.
    world.Place(2, 0, SKATER_AttackDirection(SKATER_Get(2)) ? 2000.0f : -2000.0f);
    std::uint8_t shot[16] = {2, 38};
    ZRVBC_DispatchPayload(EV_SHOT_SAVED, shot);
    EXPECT_EQ(Team(0).shots, 1);
    EXPECT_EQ(Team(0).zoneShots, 1);
    MATCH().clockstopped = 1; // a penalty shot: not counted
    ZRVBC_DispatchPayload(EV_SHOT_SAVED, shot);
    EXPECT_EQ(Team(0).shots, 1);
}

TEST_F(OffenceCoach, ShotsAndHitsCountForThePlayers) {
    // A goalie's shots against are 16 bits wide, low byte at 2 and high byte at 3.
    const auto shotsAgainst = [](int h) { return Player(h)[2] | Player(h)[3] << 8; };
    struct Shot {
        std::uint8_t shooter, goalie;
        std::uint8_t stopped; // a penalty shot or the shoot-out
    } shots[] = {{2, 38, 0}, {2, 38, 0}, {21, 18, 0}, {3, 255, 0}, {18, 39, 0}, {2, 38, 1}};
    for (const Shot& s : shots) {
        MATCH().clockstopped = s.stopped;
        const std::uint8_t record[8] = {s.shooter, s.goalie};
        ZRVBC_DispatchPayload(EV_SHOT_SAVED, record);
    }
    EXPECT_EQ(Player(2)[PSTAT_SHOTS], 2);
    EXPECT_EQ(Player(3)[PSTAT_SHOTS], 1); // at an empty net
    EXPECT_EQ(Player(21)[PSTAT_SHOTS], 1);
    EXPECT_EQ(shotsAgainst(38), 2);
    EXPECT_EQ(shotsAgainst(18), 1);
    EXPECT_EQ(shotsAgainst(39), 1);
    EXPECT_EQ(Player(18)[PSTAT_SHOTS], 0); // a goalie's byte there is no shot count
    // Skater 2 twice, skater 3 once and goalie 18 once. The goalie's shot counts for the team
    // though not for himself, and the last record is skipped because the clock is stopped.
    EXPECT_EQ(Team(0).shots, 4);
    // Full counts stay full.
    MATCH().clockstopped = 0;
    std::memset(&g_GameData.playerStats[0][4], 0, sizeof(GamePlayerStats));
    auto* bytes = reinterpret_cast<std::uint8_t*>(SKATER_Get(4)->stats);
    bytes[PSTAT_SHOTS] = 0xFF;
    bytes = reinterpret_cast<std::uint8_t*>(SKATER_Get(39)->stats);
    bytes[2] = bytes[3] = 0xFF;
    const std::uint8_t full[8] = {4, 39};
    ZRVBC_DispatchPayload(EV_SHOT_SAVED, full);
    EXPECT_EQ(Player(4)[PSTAT_SHOTS], 0xFF);
    // A full shot byte must not spill over into the hits.
    EXPECT_EQ(Player(4)[PSTAT_HITS], 0);
    EXPECT_EQ(shotsAgainst(39), 0xFFFF);

    for (std::int32_t hitter : {5, 5, 25, 19, 41}) {
        HitRecord hit{};
        hit.hitter = hitter;
        ZRVBC_DispatchPayload(EV_HIT, &hit);
    }
    EXPECT_EQ(Player(5)[PSTAT_HITS], 2);
    EXPECT_EQ(Player(25)[PSTAT_HITS], 1);
    EXPECT_EQ(Player(19)[PSTAT_HITS], 0); // goalies' hits are not counted
    // Two hits by skater 5 and one by goalie 19, who counts for the team but gets no hit of his
    // own. Hitter 41 belongs to neither team.
    EXPECT_EQ(Team(0).count90, 3);
}

TEST_F(OffenceCoach, OnlyATeamTrailingByOneLateInTheThirdPullsItsGoalie) {
    // The first case meets the conditions for a pull and the others change one thing each: the
    // deficit, a level score, the period, the time left. Periods count from 0, so 2 is the third.
    struct Case {
        int goals0, goals1, period, seconds;
        bool pull;
    } cases[] = {
        {1, 2, 2, 40, true},  {0, 2, 2, 40, false}, {2, 2, 2, 40, false},
        {1, 2, 1, 40, false}, {1, 2, 2, 80, false},
    };
    for (const Case& k : cases) {
        COACH_Get(0)->goals = static_cast<std::int16_t>(k.goals0);
        COACH_Get(1)->goals = static_cast<std::int16_t>(k.goals1);
        MATCH().period = static_cast<std::int16_t>(k.period);
        MATCH().secondsleft = static_cast<std::int16_t>(k.seconds);
        EXPECT_EQ(COACH_ShouldPullGoalie(COACH_Get(0)), k.pull)
            << k.goals0 << "-" << k.goals1 << " period " << k.period << " at " << k.seconds;
    }
}

TEST_F(OffenceCoach, AtAFaceOffInItsAttackingHalfAComputerTeamPullsAndLaterReturnsItsGoalie) {
    Coach* c = COACH_Get(0);
    // Score, period and time are those of the pull case above, so the face-off row is what decides
    // here.
    c->goals = 1;
    COACH_Get(1)->goals = 2;
    MATCH().period = 2;
    MATCH().secondsleft = 40;
    MATCH().stoppage = 1;
    RULES().possessionTeam = -1;
    g_GameData.sideSettings[0] = 0;
    const bool positive = Coach::AttackDirection(c) != 0;
    MATCH().faceoff.row = positive ? 1 : 3; // the defending half: nothing to pull
    COACH_PullGoalieAtFaceoff(c);
    EXPECT_EQ(c->goalieInNet, SKATER_Get(18));
    MATCH().faceoff.row = positive ? 3 : 1;
    COACH_PullGoalieAtFaceoff(c);
    EXPECT_EQ(c->goalieInNet, nullptr);
    // Bit 11 of the side's settings goes with the empty net: set when the goalie leaves, cleared
    // when he returns.
    EXPECT_NE(g_GameData.sideSettings[0] & 1u << 11, 0u);
    // The row at the team's own end, where the goalie comes back.
    MATCH().faceoff.row = positive ? 0 : 4;
    COACH_PullGoalieAtFaceoff(c);
    EXPECT_EQ(c->goalieInNet, SKATER_Get(18));
    EXPECT_EQ(g_GameData.sideSettings[0] & 1u << 11, 0u);
}

TEST_F(OffenceCoach, AShootoutGoalFillsItsRoundAndNotTheRegularBooks) {
    SHOOTOUT_Reset();
    MATCH().attempts = 3; // team 1's second attempt: round 1
    const std::uint8_t goalsBefore = Player(25)[PSTAT_GOALS];
    GoalRecord g{};
    g.announce = 1;
    g.shootout = 1;
    g.team = 1;
    g.scorer = 25;
    g.assist1 = g.assist2 = -1;
    g.goalie = 18;
    ZRVBC_DispatchPayload(EV_GOAL, &g);
    // The shoot-out goal is passed on as event 84. The assertion guards the [0] below.
    ASSERT_EQ(world.recorder.Of(84).size(), 1u);
    ShootoutGoalEvent so;
    std::memcpy(&so, world.recorder.Of(84)[0]->payload.data(), sizeof so);
    EXPECT_EQ(so.attempt, 3);
    EXPECT_EQ(SHOOTOUT_GetResult(1, 1), 1);
    EXPECT_EQ(SHOOTOUT_GetResult(1, 6), 1);
    EXPECT_EQ(SHOOTOUT_GetResult(0, 6), 0);
    EXPECT_EQ(Team(1).goalsFor, 0);
    EXPECT_EQ(Team(0).goalsAgainst, 0);
    EXPECT_EQ(Player(25)[PSTAT_GOALS], goalsBefore);
    EXPECT_EQ(Player(18)[PSTAT_GOALS_AGAINST], 0);
}

// The shoot-out's shooters: set-up bytes 54..58 of the team.
class ShootoutLineups : public OffenceCoach {
protected:
    // Addresses the set-up as one run of bytes from the first forward line; offsets such as 54
    // reach well past that line.
    static std::uint8_t* Bytes(int team) { return &g_GameData.team[team].forwardLines[0][0]; }
    void SetUp() override {
        OffenceCoach::SetUp();
        for (int t = 0; t < 2; ++t) {
            const std::uint8_t shooters[5] = {0, 5, 7, 9, 11};
            std::memcpy(Bytes(t) + 54, shooters, 5);
            Bytes(t)[52] = 18;
        }
    }
};

TEST_F(ShootoutLineups, TheNamedShooterElseTheFirstFreeSkaterNotNamed) {
    // Shooter bytes are in-team numbers, so 5 on team 1 is handle 25. The replacement search skips
    // the named five as well: for the goalie byte in slot 2 it passes over 20, still named in slot
    // 0, and returns 21.
    struct Case {
        const char* what;
        int slot;
        std::uint8_t byte;      // the slot's shooter byte
        int out, serving, gone; // players 0..17 of team 1 (-1 none)
        std::int32_t expected;
    } cases[] = {
        {"named", 1, 5, -1, -1, -1, 25},
        {"named out of the game", 0, 0, 0, -1, -1, 21},
        {"named gone, next serving", 0, 0, -1, 1, 0, 22},
        {"a goalie byte", 2, 18, -1, -1, -1, 21},
        {"a byte past the roster", 2, 200, -1, -1, -1, 21},
        {"slot past five", 5, 5, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the same skaters and bytes, so both are put back before each one.
        for (int h = 20; h < 40; ++h) {
            Skater* s = SKATER_Get(h);
            s->outOfGame = 0;
            s->servesPenalty = 0;
            s->place = 0;
        }
        const std::uint8_t shooters[5] = {0, 5, 7, 9, 11};
        std::memcpy(Bytes(1) + 54, shooters, 5);
        // Slot 5 has no shooter byte, and writing one would change the byte after the five.
        if (c.slot < 5)
            Bytes(1)[54 + c.slot] = c.byte;
        if (c.out >= 0)
            SKATER_Get(20 + c.out)->outOfGame = 1;
        if (c.serving >= 0)
            SKATER_Get(20 + c.serving)->servesPenalty = 1;
        if (c.gone >= 0)
            SKATER_Get(20 + c.gone)->place = 4;
        EXPECT_EQ(LINECHG_GetAvailableSkater(1, c.slot), c.expected);
    }
    // Nobody left who may shoot.
    for (int h = 20; h < 38; ++h)
        SKATER_Get(h)->outOfGame = 1;
    // Goalies 38 and 39 are still available, but they are not taken as shooters.
    EXPECT_EQ(LINECHG_GetAvailableSkater(1, 0), -1);
}

TEST_F(ShootoutLineups, AnAttemptPutsOnlyTheShooterAndTheOtherGoalieOnTheIce) {
    // The slot is the round modulo 5. Attempt 10 is team 0's round 5, so slot 0 and handle 0;
    // attempt 19 is team 1's round 9, so slot 4, byte 11 and handle 31.
    struct Case {
        std::int32_t attempt;
        int team;
        std::int32_t shooter;
    } cases[] = {
        {3, 1, 25},  // team 1, slot 1
        {10, 0, 0},  // the eleventh attempt starts the shooters again
        {19, 1, 31}, // slot 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempt);
        // Fills the table first, so that an entry the set-up fails to empty shows up.
        for (int i = 0; i < ONICE_ENTRIES; ++i)
            AI_SetOnIcePlayer(i, SKATER_Get(i), 1);
        SHOOTOUT_SetupAttempt(c.attempt);
        const OnIceTables& t = AI_OnIce();
        for (int i = 0; i < ONICE_ENTRIES; ++i) {
            // Six entries per team, the goalie first. With team 1 shooting, the shooter is entry 7
            // and team 0's goalie entry 0.
            const int shooterEntry = 6 * c.team + 1, goalieEntry = 6 * (1 - c.team);
            const std::int32_t h = i == shooterEntry  ? c.shooter
                                   : i == goalieEntry ? (1 - c.team) * 20 + 18
                                                      : -1;
            const int code = i == shooterEntry ? 4 : i == goalieEntry ? 0 : ONICE_NO_CODE;
            EXPECT_EQ(t.pending[i], h) << i;
            EXPECT_EQ(t.pendingCode[i], code) << i;
        }
        EXPECT_EQ(GAME_GetShooter(), c.shooter);
    }
    // A damaged negative count still names a shooter of the named five.
    SHOOTOUT_SetupAttempt(-3);
    // Handle 29 is team 1's slot 3: -3 is odd, and its round, -2, wraps to 3 within the five.
    EXPECT_EQ(GAME_GetShooter(), 29);
}

TEST_F(ShootoutLineups, TheRememberedShooterIsPlacedAgainAlone) {
    SHOOTOUT_SetupAttempt(3); // team 1's shooter 25 against team 0's goalie
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        AI_SetOnIcePlayer(i, SKATER_Get(i), 1);
    // A later pick would name somebody else: the remembered one comes back.
    SKATER_Get(25)->outOfGame = 1;
    // A new pick would skip 25, now out of the game, and give 21.
    SHOOTOUT_RestoreShooter();
    const OnIceTables& t = AI_OnIce();
    for (int i = 0; i < ONICE_ENTRIES; ++i) {
        EXPECT_EQ(t.pending[i], i == 7 ? 25 : i == 0 ? 18 : -1) << i;
        EXPECT_EQ(t.pendingCode[i], i == 7 ? 4 : i == 0 ? 0 : ONICE_NO_CODE) << i;
    }
    // Without a remembered shooter the table is left alone.
    GAME_SetShooter(-1);
    // A marker entry: had the call set up the table again, entry 3 would be emptied to -1.
    AI_SetOnIcePlayer(3, SKATER_Get(3), 3);
    SHOOTOUT_RestoreShooter();
    EXPECT_EQ(t.pending[3], 3);
}

} // namespace
