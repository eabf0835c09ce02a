#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/presentation.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/random.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::int32_t V(int slot) {
    return SITUATION_GetValue(slot);
}
std::vector<std::int32_t> Range(int first, int last) {
    std::vector<std::int32_t> out;
    for (int i = first; i <= last; ++i)
        out.push_back(V(i));
    return out;
}

// Both teams on the ice: goalie, four skaters (centre at word 6); the bench
// holds the rest.
class Situation : public ::testing::Test {
protected:
    void SetUp() override {
        SITUATION_Reset();
        RAND_Seed(7);
        for (int t = 0; t < 2; ++t) {
            Coach* c = COACH_Get(t);
            const int b = t * 20;
            const std::int32_t line[10] = {-1,    -1,    b + 18, b + 0, b + 1,
                                           b + 2, b + 3, b + 4,  -1,    -1};
            std::copy(line, line + 10, c->line);
            c->goalieInNet = SKATER_Get(b + 18);
            const std::int32_t onice[8] = {b + 3, b + 0, b + 1, b + 2, b + 4, b + 18, -1, -1};
            std::copy(onice, onice + 8, c->onice);
        }
        const std::int32_t t0[3] = {3, 18, 1};
        const std::int32_t t1[3] = {22, 38, 21};
        std::copy(t0, t0 + 3, COACH_Get(0)->touchers);
        std::copy(t1, t1 + 3, COACH_Get(1)->touchers);
    }
    FakeAIWorld world;
};

TEST_F(Situation, EveryRoleOfAPlainEvaluation) {
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(5), 1); // no focus player
    EXPECT_TRUE(V(0) == 3 || V(0) == 23);
    EXPECT_TRUE(V(1) == 18 || V(1) == 38);
    // Second and third last touchers: a goalie is replaced by the first
    // on-ice player not named yet.
    EXPECT_EQ(V(6), V(0) == 3 ? 0 : 3);
    EXPECT_EQ(V(7), 1);
    EXPECT_EQ(Range(8, 16), (std::vector<std::int32_t>{18, 19, -1, 3, 2, 4, 0, 1, 42}));
    // Nine bench players; the other goalie, never reached, goes first.
    EXPECT_EQ(Range(17, 25), (std::vector<std::int32_t>{19, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(Range(31, 41), (std::vector<std::int32_t>{22, V(0) == 23 ? 20 : 23, 21, 38, 39, 23,
                                                        22, 24, 20, 21, 43}));
    EXPECT_EQ(Range(42, 44), (std::vector<std::int32_t>{39, 25, 26}));
    EXPECT_EQ(Range(57, 59), (std::vector<std::int32_t>{42, 19, 5}));
    EXPECT_EQ(Range(68, 75), (std::vector<std::int32_t>{3, 2, 4, 0, 1, 18, -1, -1}));
    EXPECT_EQ(Range(76, 78), (std::vector<std::int32_t>{43, 39, 25}));
    EXPECT_EQ(Range(87, 94), (std::vector<std::int32_t>{23, 22, 24, 20, 21, 38, -1, -1}));
    EXPECT_EQ(Range(95, 97), (std::vector<std::int32_t>{40, 41, 46}));
    // No captain: player 0 is named and the first seventeen skaters listed.
    EXPECT_EQ(V(147), 0);
    EXPECT_EQ(V(148), 0);
    EXPECT_EQ(V(130), 1);
    EXPECT_EQ(V(146), 17);
    EXPECT_EQ(V(243), 20); // player 0 is no player of team 1
    EXPECT_EQ(V(259), 36);
    EXPECT_EQ(V(171), 3); // no last touch: the first non-goalie on the ice
    EXPECT_EQ(V(241) / 20, 0);
    EXPECT_NE(V(241), V(5));
    // Slots that no rule reaches read -1, never the evaluation's -2.
    for (int i = 0; i < SITUATION_SLOTS; ++i)
        ASSERT_GE(V(i), -1) << i;
    for (int i : {26, 51, 67, 86, 98, 129, 151, 166, 172, 199, 214, 227, 237, 239, 260})
        EXPECT_EQ(V(i), -1) << i;
    EXPECT_EQ(V(-1), -1);
    EXPECT_EQ(V(271), -1);
}

// With nobody left on the ice to stand in, a replacement comes from the
// team's first four lines.
TEST_F(Situation, ReplacementsComeFromTheLinesWhenTheIceRunsOut) {
    Coach* c = COACH_Get(0);
    std::fill(c->onice, c->onice + 8, -1);
    for (int line = 0; line < 5; ++line)
        for (int j = 0; j < 7; ++j)
            c->lineTable[line][j] = -1;
    c->lineTable[0][0] = 18; // a goalie and the touchers are named already
    c->lineTable[1][3] = 3;
    c->lineTable[2][4] = 9;
    c->lineTable[3][5] = 11;
    c->lineTable[4][1] = 15; // the fifth line is not walked
    c->touchers[1] = c->touchers[2] = 18;
    SITUATION_Evaluate(0, -1, 0);
    // In line order, skipping whoever slots 0-5 named.
    const std::vector<std::int32_t> named = Range(0, 5);
    std::vector<std::int32_t> left;
    for (std::int32_t h : {18, 3, 9, 11})
        if (std::find(named.begin(), named.end(), h) == named.end())
            left.push_back(h);
    ASSERT_GE(left.size(), 2u);
    EXPECT_EQ(V(6), left[0]);
    EXPECT_EQ(V(7), left[1]);
}

TEST_F(Situation, TeamSideIsMirrored) {
    SITUATION_Evaluate(1, 24, 0);
    EXPECT_EQ(V(5), 24);
    EXPECT_EQ(Range(8, 16), (std::vector<std::int32_t>{38, 39, -1, 23, 22, 24, 20, 21, 43}));
    // The stars, still 0 before the match ends, name player 0 already.
    EXPECT_EQ(Range(31, 35), (std::vector<std::int32_t>{3, 1, 1, 18, 19}));
    SITUATION_Evaluate(-4, -1, 0); // a negative team counts as 0
    EXPECT_EQ(V(8), 18);
}

TEST_F(Situation, PenaltyBoxCaptainsAndMarkedPlayers) {
    SKATER_Get(7)->place = 3;
    SKATER_Get(9)->place = 3;
    SKATER_Get(21)->place = 3;
    g_GameData.team[0].players[5].wordB |= 1u << 8;  // captain
    g_GameData.team[0].players[11].wordB |= 1u << 9; // alternate
    g_GameData.playerStats[1][4].flags |= 1u << 19;
    g_GameData.playerStats[1][6].flags |= 1u << 19;
    g_GameData.playerStats[0][18].flags |= 1u << 19; // goalies do not count
    SKATER_Get(33)->current[14] = 90;
    SKATER_Get(25)->current[14] = 80;
    SKATER_Get(2)->current[14] = 50;
    SITUATION_Evaluate(0, 9, 0);
    EXPECT_EQ(Range(27, 29), (std::vector<std::int32_t>{7, 9, -1}));
    EXPECT_EQ(Range(52, 54), (std::vector<std::int32_t>{21, -1, -1}));
    EXPECT_EQ(V(147), 5);
    EXPECT_EQ(V(238), 11);
    EXPECT_EQ(V(130), 0);
    EXPECT_EQ(V(135), 6); // the captain left out
    EXPECT_EQ(V(146), 17);
    EXPECT_EQ(V(149), -1);
    EXPECT_EQ(V(150), 26);
    EXPECT_EQ(V(233), 2);
    EXPECT_EQ(V(235), 33);
    EXPECT_EQ(V(236), 25);
    // The focus player is not listed on the bench.
    EXPECT_EQ(Range(17, 25), (std::vector<std::int32_t>{19, 5, 6, 7, 8, 10, 11, 12, 13}));
}

TEST_F(Situation, RecordedParticipants) {
    SITUATION_SetSavePair(38, 3, 1);
    SITUATION_SetSavePair(39, 4, 0); // a sticky pair stays
    SITUATION_SetContactPlayer(22);
    SITUATION_SetFoulPair(24, 2);
    SITUATION_SetOutOfPlayPlayer(1);
    SITUATION_SetLastInjured(6);
    SITUATION_SetStoryVictim(8);
    EXPECT_EQ(V(56), 8); // at once
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(200), 38);
    EXPECT_EQ(V(201), 3);
    EXPECT_EQ(Range(173, 176), (std::vector<std::int32_t>{22, 24, 8, 1}));
    EXPECT_EQ(V(56), 8);
    EXPECT_EQ(V(242), 6);
    // The previous story victim and the injured player stay off the bench list.
    EXPECT_EQ(Range(17, 25), (std::vector<std::int32_t>{19, 5, 7, 9, 10, 11, 12, 13, 14}));
    // Evaluating only reads the incidents: the sticky pair still holds, a
    // plain pair or one with a missing player changes nothing, and only a
    // new sticky pair replaces it.
    SITUATION_SetSavePair(39, 4, 0);
    SITUATION_SetSavePair(-1, 4, 1);
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(200), 38);
    EXPECT_EQ(V(201), 3);
    EXPECT_EQ(SITUATION_GetParams().sticky, 1);
    SITUATION_SetSavePair(39, 4, 1);
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(200), 39);
    EXPECT_EQ(V(201), 4);
}

TEST_F(Situation, RotateShiftsThePenaltyBox) {
    SKATER_Get(7)->place = 3;
    SKATER_Get(21)->place = 3;
    SITUATION_RequestRotate();
    SITUATION_Evaluate(0, -1, 0); // selector at rest: only the flag clears
    EXPECT_EQ(V(27), 7);
    EXPECT_EQ(V(52), 21);
    SITUATION_SetSelector(25);
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(52), 21);
    SITUATION_RequestRotate();
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(Range(52, 54), (std::vector<std::int32_t>{25, 21, -1}));
    EXPECT_EQ(Range(27, 29), (std::vector<std::int32_t>{-1, -1, -1}));
    EXPECT_EQ(SITUATION_GetParams().rotate, 0);
}

// The storyteller's answers; the AI's (first choice, roles, lists) are its
// least forms until it is built: none.
struct Storyteller : MatchStory {
    bool linked = false;
    std::int32_t Pick(int team) override { return team * 20 + 10; }
    bool OffsideLinked(std::int32_t, std::int32_t) override { return linked; }
};

TEST_F(Situation, NeighboursAnswers) {
    Storyteller story;
    MATCH_SetStory(&story);
    struct Reset {
        ~Reset() { MATCH_SetStory(nullptr); }
    } reset;
    SITUATION_Evaluate(0, 4, 0);
    EXPECT_EQ(V(10), -1);
    EXPECT_EQ(V(30), 10);
    EXPECT_EQ(V(55), 10);
    EXPECT_EQ(V(11), 3);
    EXPECT_EQ(Range(167, 168), (std::vector<std::int32_t>{-1, -1}));
    EXPECT_EQ(V(177), -1);
    EXPECT_EQ(V(198), -1);
    EXPECT_EQ(V(215), -1);
    EXPECT_EQ(Range(261, 270), std::vector<std::int32_t>(10, -1));
    // In a shoot-out 215 names the attempt's shooter.
    MATCH().period = 255;
    GAME_SetShooter(27);
    SITUATION_Evaluate(0, 4, 0);
    EXPECT_EQ(V(215), 27);
    MATCH().period = 0;
    GAME_SetShooter(-1);
    // The story pick (10) stays off the bench list.
    EXPECT_EQ(Range(17, 22), (std::vector<std::int32_t>{19, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Range(23, 24), (std::vector<std::int32_t>{11, 12}));

    SITUATION_Evaluate(0, 4, 44); // no player has the centre role: the line's centre stays
    EXPECT_EQ(V(11), 3);

    // A fight: team 1's fighter instigated it.
    FightRecord& fight = FIGHT_Record();
    fight.state = FIGHT_STATE_FIGHTING;
    fight.fighter[0].actor = 1;
    fight.fighter[0].opponent = 1;
    fight.fighter[1].actor = 21;
    fight.fighter[1].opponent = 0;
    fight.fighter[1].instigator = 1;
    SITUATION_Evaluate(0, 4, 0);
    EXPECT_EQ(V(5), 1);
    EXPECT_EQ(V(75), 1);
    EXPECT_EQ(V(94), 21);
    EXPECT_EQ(V(240), 21);
    EXPECT_EQ(Range(167, 168), (std::vector<std::int32_t>{21, 1}));
    fight.fighter[1].instigator = 0; // nobody instigated
    SITUATION_Evaluate(0, 4, 0);
    EXPECT_EQ(Range(167, 168), (std::vector<std::int32_t>{-1, -1}));
    fight.state = FIGHT_STATE_NONE; // the record is no longer in use
    SITUATION_Evaluate(0, 4, 0);
    EXPECT_EQ(V(5), 4);
    EXPECT_EQ(V(75), -1);

    // Play live again after an offside.
    g_MatchSide.lasttouch = 22;
    RULES().carrier = 24;
    RULES().ruleevent.offsideplayer = 23;
    SITUATION_Evaluate(0, -1, 24);
    EXPECT_EQ(V(171), 23);
    story.linked = true;
    SITUATION_Evaluate(0, -1, 24);
    EXPECT_EQ(V(171), 24);
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(171), 22);
    g_MatchSide.lasttouch = 38; // a goalie: the first skater on the ice instead
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(171), 3);
}

// Over a shoot-out the roles follow the shooting side: 169 is the goalie the
// shooter faces, 202-204 the shooting team, 216-217 the defending one.
TEST_F(Situation, FollowsTheShootout) {
    struct Seen {
        std::int32_t side, facing, shooterteamgoalie, coach, defender;
    };
    static std::vector<Seen> seen;
    seen.clear();
    world.periodseconds = 2;
    GAMEOPT_SetWord(1u << 19);
    world.plays.push_back({4, 9, -1, 255});
    ProgramTick program(world); // a new match, on the program's tick
    ZRVBC_Subscribe(107, [](const MatchEvent*) {
        SITUATION_Evaluate(MATCH().shootingside, -1, 107);
        seen.push_back({MATCH().shootingside, V(169), V(203), V(204), V(216)});
    });
    for (int i = 0; i < 200000 && GAMESTATE_Get() != GAME_STATE_GAME_OVER; ++i)
        program.Tick();
    ASSERT_EQ(seen.size(), 10u);
    for (const Seen& s : seen) {
        ASSERT_TRUE(s.side == 0 || s.side == 1);
        EXPECT_EQ(s.facing, s.side == 0 ? 38 : 18);
        EXPECT_EQ(s.shooterteamgoalie, s.side == 0 ? 18 : 38);
        EXPECT_EQ(s.coach, 42 + s.side);
        EXPECT_EQ(s.defender, s.side == 0 ? 38 : 18);
    }
    EXPECT_NE(seen[0].side, seen[1].side);
}

// The AI core's answers on the program's tick: slot 10 names the team's
// skater nearest the puck, 177-198 its players off the ice by place (bench
// 14, penalty box 4, out of the game 4), each in line-up position order.
TEST_F(Situation, FirstChoiceAndOffIceListsFromTheAI) {
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
    const TeamLineup* lineup = TEAMLINEUP_Get(0);
    ASSERT_NE(lineup->slot[4], nullptr);
    const std::int32_t nearest = lineup->slot[4]->handle;
    world.PlacePuck(300, 500);
    for (int slot = 0; slot < 7; ++slot)
        if (const Skater* s = lineup->slot[slot])
            world.Place(s->handle, s->handle == nearest ? 320.0f : -1500.0f, -3000);
    program.Tick();

    // Forward lines 0-5 and 12-17, defence 6-11, goalies 18 and 19.
    auto* bytes = reinterpret_cast<std::uint8_t*>(&g_GameData.team[0].forwardLines);
    for (int i = 0; i < 12; ++i)
        bytes[i] = static_cast<std::uint8_t>(i < 6 ? i : i + 6);
    for (int i = 12; i < 18; ++i)
        bytes[i] = static_cast<std::uint8_t>(i - 6);
    bytes[52] = 18;
    bytes[53] = 19;
    const std::int32_t places[20] = {0, 0, 1, 0, 0, 2, 3, 0, 1, 4, 0, 0, 0, 0, 0, 0, 2, 4, 0, 1};
    for (int i = 0; i < 20; ++i)
        SKATER_Get(i)->place = places[i];
    SITUATION_Evaluate(0, -1, 0);
    EXPECT_EQ(V(10), nearest);
    const std::vector<std::int32_t> lists = {
        19, 8,  2,  5,  16, -1, -1, -1, -1, -1, -1, -1, -1, -1, // bench: goalie, defence, forwards
        6,  -1, -1, -1,                                         // penalty box
        9,  17, -1, -1};                                        // out: defence before forward
    EXPECT_EQ(Range(177, 198), lists);
}

} // namespace
