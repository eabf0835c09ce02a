/*
 * Checks the rules that close a game: whether a period, overtime or shoot-out is over, when a side
 * gets an extra attacker, which league results pass the end tests and who the three stars are.
 * Tests build a fake world, write clock, score and options straight into the shared match, coach
 * and option records, then call GAMEFLOW functions and compare answers and side effects. The
 * period check answers 0 for over, 1 for play on and 2 for a shoot-out.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "lib/platform/core/lebytes.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads a 16-bit little-endian counter at a byte offset. The shoot-out tests expect the winner's
// count at offset 2 and the loser's at 4.
int TeamStat(int side, int offset) {
    return LE_load16(g_GameData.teamStats[side] + offset);
}

// A goalie's saves and goals against; his record keeps the shots against.
void SetSaves(GamePlayerStats* p, int saves, int against) {
    // The sum is split over two byte fields: 300 saves and 2 against make 302, stored as 46 here
    // and 1 in assists. Goals against get one byte, so they must stay below 256.
    p->goals = static_cast<std::uint8_t>(saves + against);
    p->assists = static_cast<std::uint8_t>((saves + against) >> 8);
    p->goalsAgainst = static_cast<std::uint8_t>(against);
}

// Replaces the whole option word, so a test that needs another option must set it after this call
// and loses the overtime mode.
void Set(int period, int seconds, int ticks, int score0, int score1, int overtime) {
    MATCH().period = static_cast<std::int16_t>(period);
    MATCH().secondsleft = static_cast<std::int16_t>(seconds);
    MATCH().ticksleft = static_cast<std::int16_t>(ticks);
    COACH_Get(0)->score = score0;
    COACH_Get(1)->score = score1;
    GAMEOPT_SetWord(static_cast<std::uint32_t>(overtime) << 19);
}

// At zero in period 2 a lead ends the game, while on a tie mode 5 ends it, 1 goes to the shoot-out
// and 0, 2 and 3 play on. In a tied period 3, modes 3 and 4 end it, 2 goes to the shoot-out and 0
// plays on.
TEST(PeriodEnd, RegulationAndOvertimeTable) {
    FakeAIWorld world;
    struct Case {
        int period, seconds, ticks, s0, s1, mode, expect;
    } cases[] = {
        {0, 0, 0, 1, 1, 0, 1},   {1, 0, 0, 2, 0, 5, 1}, {2, 0, 1, 1, 1, 1, 1},
        {2, 0, 0, 2, 1, 1, 0},   {2, 0, 0, 1, 1, 5, 0}, {2, 0, 0, 1, 1, 1, 2},
        {2, 0, 0, 1, 1, 0, 1},   {2, 0, 0, 1, 1, 2, 1}, {2, 0, 0, 1, 1, 3, 1},
        {3, 100, 0, 2, 1, 0, 0}, // a goal in overtime
        {3, 100, 0, 1, 1, 4, 1}, {3, 0, 0, 1, 1, 3, 0}, {3, 0, 0, 1, 1, 4, 0},
        {3, 0, 0, 1, 1, 2, 2},   {3, 0, 0, 1, 1, 0, 1}, {7, 0, 0, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Set(c.period, c.seconds, c.ticks, c.s0, c.s1, c.mode);
        EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(1), c.expect)
            << "period " << c.period << " mode " << c.mode << " " << c.s0 << ":" << c.s1;
    }
    PRACTICE_Get().hold[0] = PRACTICE_Get().hold[1] = 1;
    Set(0, 500, 0, 0, 0, 0);
    EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(0), 0);
}

// The shots taken are n = attempts + extra, side 0 first, five each before single pairs. At n = 5
// side 0 has shot three times and side 1 twice: 3:0 goes on because side 1 can still score three,
// but 0:3 is over because side 0 has only two left.
TEST(PeriodEnd, ShootoutTable) {
    static int resets = 0;
    AI_SetTraceSink([](const char* call, std::int32_t) {
        resets += std::strcmp(call, "AI_ResetShootoutLineups") == 0;
    });
    struct Case {
        int attempts, extra, g0, g1, expect, winner; // winner -1: none
        int resets;
    } cases[] = {
        {5, 1, 3, 0, 0, 0, 0},  {5, 1, 0, 3, 0, 1, 0},   {5, 1, 2, 0, 2, -1, 0},
        {4, 1, 3, 0, 2, -1, 0}, // n = 5: side 1 still has three
        {4, 1, 0, 3, 0, 1, 0},  {4, 1, 2, 0, 2, -1, 0},  {9, 1, 2, 2, 2, -1, 0},
        {9, 1, 3, 2, 0, 0, 0},  {10, 1, 3, 2, 2, -1, 0}, // n = 11: side 1 still shoots
        {10, 1, 2, 3, 0, 1, 0}, {11, 1, 3, 3, 2, -1, 1}, // n = 12 tied: next pair
        {11, 1, 4, 3, 0, 0, 0}, {11, 0, 4, 3, 2, -1, 0},
    };
    for (const Case& c : cases) {
        FakeAIWorld world;
        resets = 0;
        Set(255, 0, 0, 2, 2, 2);
        GAME_SetStoppage();
        MATCH().attempts = static_cast<std::int16_t>(c.attempts);
        COACH_Get(0)->shootoutGoals = c.g0;
        COACH_Get(1)->shootoutGoals = c.g1;
        EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(c.extra), c.expect)
            << c.attempts << "+" << c.extra << " " << c.g0 << ":" << c.g1;
        // The winner gets a single goal whatever the margin: 2:2 becomes 3:2 even after a 3:0
        // shoot-out.
        EXPECT_EQ(COACH_Get(0)->score, c.winner == 0 ? 3 : 2);
        EXPECT_EQ(COACH_Get(1)->score, c.winner == 1 ? 3 : 2);
        EXPECT_EQ(TeamStat(0, 2), c.winner == 0 ? 1 : 0);
        EXPECT_EQ(TeamStat(1, 4), c.winner == 0 ? 1 : 0);
        EXPECT_EQ(resets, c.resets);
    }
    // The sink outlives each case's world, so it has to be removed by hand.
    AI_SetTraceSink(nullptr);
    FakeAIWorld world;
    Set(255, 0, 0, 2, 2, 2);
    GAME_ClearStoppage(); // live play in a shoot-out: go on
    EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(1), 1);
}

TEST(PeriodEnd, DecideShootoutOnlyOnEqualScores) {
    FakeAIWorld world;
    Set(255, 0, 0, 2, 1, 1);
    GAMEFLOW_DecideShootout(1);
    EXPECT_EQ(COACH_Get(1)->score, 1);
    EXPECT_EQ(TeamStat(1, 2), 0);
    COACH_Get(1)->score = 2;
    GAMEFLOW_DecideShootout(1);
    EXPECT_EQ(COACH_Get(1)->score, 3);
    EXPECT_EQ(TeamStat(1, 2), 1);
    EXPECT_EQ(TeamStat(0, 4), 1);
}

// Under rule 1 a side that is level or behind gets the flag in period 2 below 600 seconds, or in
// period 3; 600 itself is too early. The rows share one world, so the fourth also shows that flags
// set by the third are taken back.
TEST(ExtraAttacker, Table) {
    FakeAIWorld world;
    struct Case {
        int rule, gamemode, period, seconds, s0, s1;
        bool flag0, flag1;
    } cases[] = {
        {0, 0, 2, 100, 0, 1, false, false}, {1, 0, 2, 100, 0, 1, true, false},
        {1, 0, 2, 100, 1, 1, true, true},   {1, 0, 2, 600, 0, 1, false, false},
        {1, 0, 1, 100, 0, 1, false, false}, {1, 0, 3, 1100, 2, 2, true, true},
        {1, 6, 0, 1200, 3, 0, true, true},  {2, 9, 0, 1200, 3, 0, false, false},
    };
    for (const Case& c : cases) {
        g_GameData.gameMode = static_cast<std::uint8_t>(c.gamemode);
        Set(c.period, c.seconds, 0, c.s0, c.s1, 0);
        GAMEOPT_SetWord(static_cast<std::uint32_t>(c.rule) << 13);
        GAMEFLOW_UpdateExtraAttacker();
        EXPECT_EQ(COACH_Get(0)->extraattacker != 0, c.flag0) << c.period << " " << c.seconds;
        EXPECT_EQ(COACH_Get(1)->extraattacker != 0, c.flag1) << c.period << " " << c.seconds;
        // Pulling the goalie needs more than the flag: in the game mode 6 row side 0 has it, but
        // leads 3:0 in the first period, so the answer is false.
        const bool late = (c.period == 2 && c.seconds < 600) || c.period == 3;
        EXPECT_EQ(GAMEFLOW_IsPullGoalieTime(0), c.flag0 && c.s0 <= c.s1 && late);
    }
}

TEST(ExtraAttacker, MarksFlaggedPlayersOnChange) {
    FakeAIWorld world;
    Skater* marked = SKATER_Get(3);
    Skater* plain = SKATER_Get(4);
    Skater* other = SKATER_Get(23);
    // The mark goes only to players with this set-up bit, and only when their side's flag changes.
    // Handle 23 is side 1's player 3.
    marked->setupflags = other->setupflags = 1;
    Set(2, 100, 0, 0, 1, 0);
    GAMEOPT_SetWord(1u << 13);
    GAMEFLOW_UpdateExtraAttacker();
    EXPECT_EQ(marked->modifiers[2], 1);
    EXPECT_EQ(plain->modifiers[2], 0);
    EXPECT_EQ(other->modifiers[2], 0); // side 1 leads
    EXPECT_TRUE(GAMEFLOW_IsMarkedAttacker(marked));
    EXPECT_FALSE(GAMEFLOW_IsMarkedAttacker(other));
    marked->modifiers[2] = 7; // untouched while the flag stays set
    GAMEFLOW_UpdateExtraAttacker();
    EXPECT_EQ(marked->modifiers[2], 7);
    COACH_Get(0)->score = 2;
    GAMEFLOW_UpdateExtraAttacker();
    EXPECT_EQ(marked->modifiers[2], 0);
    plain->modifiers[3] = 1; // a practice mark
    EXPECT_TRUE(GAMEFLOW_IsMarkedAttacker(plain));
}

// Late in the third period the clock's minute turns a trailing side's extra
// attacker on during live play, with no stoppage in between.
TEST(ExtraAttacker, TheClockMinuteTurnsItOnInLivePlay) {
    FakeAIWorld world;
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
    Skater* marked = SKATER_Get(3);
    marked->setupflags = 1;
    Set(2, 545, 0, 0, 1, 0); // side 0 trails with 9:05 left
    GAMEOPT_SetWord(1u << 13);
    ASSERT_EQ(COACH_Get(0)->extraattacker, 0);
    // 545 is already inside the 600-second window, but the flag waits for the minute to change:
    // 540 is 9:00, 539 is 8:59. The tick limit turns a clock that never runs down into a failed
    // assert instead of an endless loop.
    for (int i = 0; i < 20000 && MATCH().secondsleft > 539; ++i)
        program.Tick();
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE);
    ASSERT_LE(MATCH().secondsleft, 539);
    EXPECT_EQ(COACH_Get(0)->extraattacker, 1);
    EXPECT_EQ(COACH_Get(1)->extraattacker, 0); // side 1 leads
    EXPECT_EQ(marked->modifiers[2], 1);
}

// Test A (type 1) and test C (types 3 and 5) need the side with context 6 to be ahead. Test B
// (type 2) looks at side 0 alone, accepts 5 or 6 and ignores the score.
TEST(LeagueEnd, Tests) {
    FakeAIWorld world;
    struct Case {
        int type, ctx0, ctx1, s0, s1;
        bool a, b, c;
    } cases[] = {
        {1, 6, 0, 2, 1, true, false, false},  {1, 6, 0, 1, 2, false, false, false},
        {1, 0, 6, 1, 2, true, false, false},  {1, 5, 0, 2, 1, false, false, false},
        {2, 5, 0, 0, 0, false, true, false},  {2, 6, 0, 0, 3, false, true, false},
        {2, 0, 6, 0, 0, false, false, false}, {3, 6, 0, 2, 1, false, false, true},
        {5, 0, 6, 0, 1, false, false, true},  {6, 0, 6, 0, 1, false, false, false},
        {4, 6, 6, 1, 1, false, false, false},
    };
    CLeagueContext& context = GAMEEXEC_GetManager()->CreateExecutor(2)->GetContext();
    for (const Case& c : cases) {
        g_GameData.gameType = static_cast<std::uint8_t>(c.type);
        ASSERT_TRUE(context.SetTeamContext(0, 11, c.ctx0));
        ASSERT_TRUE(context.SetTeamContext(1, 11, c.ctx1));
        COACH_Get(0)->score = c.s0;
        COACH_Get(1)->score = c.s1;
        MATCH().afterwhistle = 0;
        EXPECT_EQ(GAMEFLOW_LeagueEndTestA(), c.a) << c.type;
        EXPECT_EQ(MATCH().afterwhistle != 0, c.a);
        EXPECT_EQ(GAMEFLOW_LeagueEndTestB(), c.b) << c.type;
        EXPECT_EQ(GAMEFLOW_LeagueEndTestC(), c.c) << c.type;
    }
}

// A star is a handle, 20 x team + player: 38 has 288 points, 5 has 14, and 39 has 12, just ahead
// of handle 22 with 11. One goal against costs a goalie 4, two cost 12 and three cost 30.
TEST(ThreeStars, ScoresAndOrder) {
    FakeAIWorld world;
    auto& s = g_GameData.playerStats;
    // every goalie has played unless said otherwise
    for (int team = 0; team < 2; ++team)
        for (int g = 18; g < 20; ++g)
            s[team][g].timePlayed = 100;
    s[0][5].goals = 1;                      // 10
    s[0][5].assists = 1;                    // 14
    s[1][2].flags = (3u << 8) | (3u << 18); // byte 13 = 3: 6, bits 18-19: + 3 + 1 = 10
    s[1][2].starCount7 = 1;                 // 11
    SetSaves(&s[0][18], 30, 3);             // 30 - 10 x 3
    SetSaves(&s[1][19], 16, 1);             // 16 - 4 = 12
    SetSaves(&s[1][18], 300, 2);            // a 16-bit count: 300 - 12
    std::int32_t a = -1, b = -1, c = -1;
    GAMEFLOW_ComputeStars(&a, &b, &c);
    EXPECT_EQ(a, 38);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 39);
    EXPECT_EQ(g_GameData.stars[0], 38);
    EXPECT_EQ(g_GameData.stars[2], 39);
    // a goalie who never played ranks below every skater, even one with nothing
    for (int team = 0; team < 2; ++team)
        for (int p = 0; p < 20; ++p)
            s[team][p] = GamePlayerStats();
    SetSaves(&s[0][18], 50, 0);
    GAMEFLOW_ComputeStars(&a, &b, &c);
    EXPECT_NE(a, 18);
    EXPECT_NE(b, 18);
    EXPECT_NE(c, 18);
}

} // namespace
