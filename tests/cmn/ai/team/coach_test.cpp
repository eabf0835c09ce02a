/*
 * Drives the coach record of each team and the decisions that hang on it: strategy words,
 * pressure, timers, line changes, the goalie and the puck chaser. Most tests write the inputs
 * straight into shared records such as g_GameData, MATCH(), RULES() and the team lineup, call one
 * coach function or AI_PostStep, and read the records back. Messages to the presentation are read
 * from the fake world's recorder by their number. CoachSides adds a scripted count of people per
 * side for the decisions that depend on who controls a team.
 */
#include "cmn/ai/team/coach.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/tick.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using V = std::vector<std::int32_t>;

// Each line field is 3 bits and decodes to its value plus one, except 6, which gives -1. The power
// play field at bit 15 decodes to its value plus four, so 0 gives 4 and 4 gives 8, while 3, 5 and
// 7 give -1. The pressures at bits 27 (offence) and 24 (defence) are taken as they are.
TEST(StrategyWord, DecodesLinesPowerPlayAndPressures) {
    struct Case {
        std::uint32_t word;
        V lines;
        std::int32_t powerPlay;
        int offence, defence;
    } cases[] = {
        // Line fields 1, 0, 0, 2: the fifth line repeats line 1.
        {1u | 0u << 3 | 0u << 6 | 2u << 9, {2, 1, 1, 3, 2}, 4, 0, 0},
        {6u | 7u << 3 | 5u << 6 | 3u << 9 | 4u << 15, {-1, 8, 6, 4, -1}, 8, 0, 0},
        {3u << 15 | 4u << 27 | 2u << 24, {1, 1, 1, 1, 1}, -1, 4, 2},
        {5u << 15, {1, 1, 1, 1, 1}, -1, 0, 0},
        {7u << 15 | 1u << 27 | 3u << 24, {1, 1, 1, 1, 1}, -1, 1, 3},
    };
    for (const Case& c : cases) {
        // The block starts without set values, so the decoder has to write every field compared
        // below, including those whose bits are zero.
        StrategyBlock b;
        Coach::DecodeStrategyWord(c.word, &b);
        EXPECT_EQ(V(b.lineStrategy, b.lineStrategy + 5), c.lines) << std::hex << c.word;
        EXPECT_EQ(b.powerPlayStrategy, c.powerPlay) << std::hex << c.word;
        EXPECT_EQ(b.offensivePressure, c.offence) << std::hex << c.word;
        EXPECT_EQ(b.defensivePressure, c.defence) << std::hex << c.word;
    }
}

class CoachTest : public ::testing::Test {
protected:
    // Sets up live play in the first period with five minutes left and the puck at centre ice.
    // Tests then change just the value they are about, since several decisions depend on all of
    // these together.
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        for (int t = 0; t < 2; ++t) {
            g_GameData.sideSettings[t] = 0; // manual changes
            TEAMLINEUP_Get(t)->flags = 0;
        }
        MATCH().stoppage = 0;
        MATCH().clockstopped = 0;
        MATCH().period = 1;
        MATCH().secondsleft = 300;
        RULES().defendFrame = 0;
        // This is the puck's position along the ice, the value compared with the blue line at 1316
        // in the tests below.
        RULES().frameA[1] = 0;
    }
    FakeAIWorld world;
};

// The reset must rebuild the record from g_GameData alone. The word holds 2 in the first line
// field, 1 for the power play and 3 for offence, which decode to strategy 3, power play 5 and
// pressure 3.
TEST_F(CoachTest, ANewGameAppliesTheSetUpStrategyWord) {
    g_GameData.team[1].wordD = 2u | 1u << 15 | 3u << 27;
    g_GameData.team[1].goalies[0] = 19;
    // What an earlier match left, and a record never set up at all.
    Coach* stale = COACH_Get(1);
    *stale = Coach();
    stale->score = 4;
    stale->shootoutGoals = 2;
    stale->skatersAllowed = 3;
    stale->pullRequestPending = 1;
    stale->lineTable[2][3] = 7;
    stale->pairA = SKATER_Get(21);
    TEAMLINEUP_Get(1)->slot[3] = SKATER_Get(22);
    TEAMLINEUP_Get(1)->puckChaser = SKATER_Get(22);
    // The stale values are written first and the reset runs over them, so any field it forgets
    // shows up below with its old value.
    AIACTOR_ResetForGame();
    const Coach* c = COACH_Get(1);
    EXPECT_EQ(c->team, 1);
    EXPECT_EQ(c->opponent, COACH_Get(0));
    EXPECT_EQ(COACH_Get(0)->opponent, c);
    EXPECT_EQ(c->lineup, TEAMLINEUP_Get(1));
    EXPECT_EQ(c->teamStats, g_GameData.teamStats[1]);
    EXPECT_EQ(c->goals, 0);
    EXPECT_EQ(c->shootoutGoals, 0);
    EXPECT_EQ(c->skatersAllowed, 5);
    EXPECT_EQ(c->pullRequestPending, 0);
    EXPECT_EQ(c->lineTable[2][3], 0);
    EXPECT_EQ(c->pairA, nullptr);
    EXPECT_EQ(c->oneTimerTarget, -1);
    // The starting goalie begins in his net.
    EXPECT_EQ(c->goalie, SKATER_Get(39));
    // Goalie 19 of team 1 has handle 39, because the second team's handles start at 20.
    EXPECT_EQ(c->goalieInNet, c->goalie);
    g_GameData.team[1].goalies[0] = 18;
    EXPECT_EQ(TEAMLINEUP_Get(1)->slot[3], nullptr);
    EXPECT_EQ(TEAMLINEUP_Get(1)->puckChaser, nullptr);
    EXPECT_EQ(TEAMLINEUP_Get(1)->fieldTable, &TEAMLINEUP_FieldTable());
    EXPECT_EQ(c->activeStrategy.lineStrategy[0], 3);
    EXPECT_EQ(c->activeStrategy.lineStrategy[4], 3);
    EXPECT_EQ(c->activeStrategy.powerPlayStrategy, 5);
    EXPECT_EQ(c->activeStrategy.offensivePressure, 3);
    // Both blocks must start out equal byte for byte, so that no strategy change is waiting when
    // the game begins.
    EXPECT_EQ(std::memcmp(&c->activeStrategy, &c->pendingStrategy, sizeof(StrategyBlock)), 0);
}

// Codes 0 and 1 raise and lower the offensive pressure, 2 and 3 the defensive one. The steps
// change only the strategy word; the active block keeps the 4 and 0 it was decoded from until a
// word is applied again.
TEST_F(CoachTest, PressureStepsClampAndLeaveTheActiveBlock) {
    Coach* c = COACH_Get(0);
    std::uint32_t& word = g_GameData.team[0].wordD;
    word = 4u << 27 | 0u << 24 | 5u;
    c->ApplyStrategyWord(&word);
    c->AdjustPressure(0); // at 4: stays
    EXPECT_EQ((word >> 27) & 7, 4u);
    c->AdjustPressure(1);
    EXPECT_EQ((word >> 27) & 7, 3u);
    c->AdjustPressure(3); // at 0: stays
    EXPECT_EQ((word >> 24) & 7, 0u);
    c->AdjustPressure(2);
    c->AdjustPressure(2);
    EXPECT_EQ((word >> 24) & 7, 2u);
    EXPECT_EQ(word & 7, 5u); // the other fields are kept
    EXPECT_EQ(c->activeStrategy.offensivePressure, 4);
    EXPECT_EQ(c->activeStrategy.defensivePressure, 0);
}

// Four against four is even as well: the two counts are compared with each other, not with a full
// five.
TEST_F(CoachTest, EvenStrengthComparesTheAllowedSkaters) {
    COACH_Get(0)->skatersAllowed = 4;
    COACH_Get(1)->skatersAllowed = 4;
    EXPECT_TRUE(AI_IsEvenStrength());
    COACH_Get(1)->skatersAllowed = 5;
    EXPECT_FALSE(AI_IsEvenStrength());
}

// Both timers start at 2. The first Update leaves the requests standing and the second brings the
// timers to 0 and clears what they guard. Flag 8 freezes the shift count but not these timers.
TEST_F(CoachTest, TimersRunOutThenClearAndAFrozenTeamOnlyCountsThem) {
    Coach* c = COACH_Get(0);
    AI_GetTuning().oneTimerWindow = 2;
    c->SetOneTimerRequest(1);
    EXPECT_EQ(c->oneTimerRequest, 1);
    EXPECT_EQ(c->oneTimerTimer, 2);
    c->pairA = SKATER_Get(1);
    c->pairB = SKATER_Get(2);
    c->pairTimer = 2;
    TEAMLINEUP_Get(0)->flags = 8;
    TEAMLINEUP_Get(0)->shiftTicks = 0;
    c->Update();
    EXPECT_EQ(c->oneTimerRequest, 1);
    EXPECT_EQ(c->pairA, SKATER_Get(1));
    c->Update();
    EXPECT_EQ(c->oneTimerRequest, 0);
    EXPECT_EQ(c->oneTimerTimer, 0);
    EXPECT_EQ(c->pairA, nullptr);
    EXPECT_EQ(c->pairB, nullptr);
    EXPECT_EQ(TEAMLINEUP_Get(0)->shiftTicks, 0); // frozen
    TEAMLINEUP_Get(0)->flags = 0;
    c->Update();
    EXPECT_EQ(TEAMLINEUP_Get(0)->shiftTicks, 1);

    c->oneTimerTarget = 3;
    c->SetOneTimerRequest(1);
    // The target is 3 but the object passed is 4, so the request is found through the object's
    // team and not by matching the target.
    COACH_ClearOneTimerRequest(AIOBJ_Get(4));
    EXPECT_EQ(c->oneTimerRequest, 0);
    EXPECT_EQ(c->oneTimerTarget, -1);
}

// The limits are inclusive: a shift of at least 600 ticks, at least 60 seconds left, no penalties
// on the team, and a puck no farther than 1316 up the ice. Each refused row misses just one of
// them by the smallest step.
TEST_F(CoachTest, ALineChangeIsWantedOnlyWhenEveryConditionHolds) {
    Coach* c = COACH_Get(0);
    TeamLineup* l = TEAMLINEUP_Get(0);
    // Nobody on the ice: the group's energy counts 0, an exhausted line.
    ASSERT_LE(LINECHG_GetLineEnergy(0, 5), 3000);
    struct Case {
        std::int16_t shift;
        std::int32_t secondsLeft;
        std::int32_t penalties;
        float puckZ;
        bool wanted;
    } cases[] = {
        {600, 60, 0, 1316.0f, true}, {599, 60, 0, 0.0f, false},    {600, 59, 0, 0.0f, false},
        {600, 60, 1, 0.0f, false},   {600, 60, 0, 1317.0f, false}, {900, 1200, 0, -2000.0f, true},
    };
    for (const Case& k : cases) {
        l->shiftTicks = k.shift;
        MATCH().secondsleft = k.secondsLeft;
        PENALTY_GetList().teampenalties[0] = k.penalties;
        RULES().frameA[1] = k.puckZ;
        EXPECT_EQ(c->WantsLineChange(), k.wanted)
            << k.shift << " " << k.secondsLeft << " " << k.penalties << " " << k.puckZ;
    }
}

// The three steps remove one obstacle at a time: first the manual setting, then the stopped clock.
// The shift is already long enough at 600, so only the third step sends message 27.
TEST_F(CoachTest, TheComputerChangesATiredLineOnTheFlyFromThePostStep) {
    TeamLineup* l = TEAMLINEUP_Get(1);
    l->shiftTicks = 600;
    AI_PostStep(); // manual side: no change
    EXPECT_TRUE(world.recorder.Of(27).empty());
    EXPECT_EQ(l->shiftTicks, 601);
    MATCH().clockstopped = 1;
    g_GameData.sideSettings[1] = 2u << 8; // always automatic, but the clock is stopped
    AI_PostStep();
    EXPECT_TRUE(world.recorder.Of(27).empty());
    MATCH().clockstopped = 0;
    AI_PostStep();
    const auto lines = world.recorder.Of(27);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->args.at(0), 1);
    EXPECT_EQ(lines[0]->args.at(1), COACH_Get(1)->lineOnIce);
    // The change zeroes the shift count and the same step then counts it, hence 1. The other team
    // reaches 3, which shows that ticks also count while the clock is stopped.
    EXPECT_EQ(l->shiftTicks, 1); // the new shift, counted once
    EXPECT_EQ(TEAMLINEUP_Get(0)->shiftTicks, 3);
}

// Every Update before the last has exactly one obstacle left: distance to the net, then the puck's
// position, then flag 2. Only when all are gone does he return, and the pending request and bit 11
// of the side settings are cleared with it.
TEST_F(CoachTest, APulledGoalieReturnsNearHisNetOncePlayLeavesHisZone) {
    Coach* c = COACH_Get(0);
    Skater* g = SKATER_Get(18);
    c->goalie = g;
    c->goalieInNet = nullptr;
    c->pullRequestPending = 1;
    g_GameData.sideSettings[0] = 1u << 11;
    // A nonzero attack direction means the team's own net is the negative one.
    const tNet* net = NET_Get(Coach::AttackDirection(c) ? AI_HANDLE_NET_NEG : AI_HANDLE_NET_POS);
    ASSERT_NE(net, nullptr);
    g->place = 0;
    g->position[0] = net->position[0];
    g->position[2] = net->position[2] + 1500.0f; // too far
    RULES().frameA[1] = 0;
    c->Update();
    EXPECT_EQ(c->goalieInNet, nullptr);
    // With the same x as the net the distance is the z offset alone, so the limit lies between
    // 1400 and 1500.
    g->position[2] = net->position[2] + 1400.0f;
    RULES().frameA[1] = -1316.0f; // the puck still at his blue line
    c->Update();
    EXPECT_EQ(c->goalieInNet, nullptr);
    TEAMLINEUP_Get(0)->flags = 2; // the pull watch keeps him out
    RULES().frameA[1] = 0;
    c->Update();
    EXPECT_EQ(c->goalieInNet, nullptr);
    TEAMLINEUP_Get(0)->flags = 0;
    c->Update();
    EXPECT_EQ(c->goalieInNet, g);
    EXPECT_EQ(c->pullRequestPending, 0);
    EXPECT_EQ(g_GameData.sideSettings[0] & (1u << 11), 0u);
}

// The two frame pointers swap with the attack direction, so the expected frames are derived from
// it instead of being fixed. Slot 0 is the goalie's place, and an empty slot counts as a goalie
// who is far from his net.
TEST_F(CoachTest, SidesPointAtTheAttackFramesAndFlagAFarGoalie) {
    Coach* c = COACH_Get(1);
    TeamLineup* l = TEAMLINEUP_Get(1);
    const bool first = Coach::AttackDirection(c) != 0;
    l->slot[0] = nullptr;
    c->UpdateSides();
    EXPECT_EQ(l->ownPuck, AI_GetFrame(first ? 0 : 1));
    EXPECT_EQ(l->otherPuck, AI_GetFrame(first ? 1 : 0));
    EXPECT_EQ(l->goalieFar, 1); // nobody in net
    Skater* g = SKATER_Get(38);
    const tNet* net = NET_Get(Coach::AttackDirection(c) ? AI_HANDLE_NET_NEG : AI_HANDLE_NET_POS);
    ASSERT_NE(net, nullptr);
    l->slot[0] = g;
    g->position[0] = net->position[0] + 720.0f;
    g->position[2] = net->position[2];
    c->UpdateSides();
    EXPECT_EQ(l->goalieFar, 0); // 720 exactly is not beyond
    g->position[0] += 1.0f;
    c->UpdateSides();
    EXPECT_EQ(l->goalieFar, 1);
    EXPECT_EQ(l->lists[0].first, 38); // the order lists are rebuilt
    // Slot 0 is the only one filled, so the goalie is both the head of the list and its whole
    // length.
    EXPECT_EQ(l->lists[0].count, 1);
}

// The computer's decisions that ask who controls a side.
class CoachSides : public CoachTest {
protected:
    // The recount must follow CTRL_SetMatch, because it is the recount that asks the match for the
    // number of people on each side.
    void SetUp() override {
        CoachTest::SetUp();
        s_humans[0] = s_humans[1] = 0;
        CTRL_SetMatch(&s_ctrl);
        CTRL_RecountControllers();
    }
    // The zero counts are taken over while the match is still set. Unsetting it first would leave
    // the recount nothing to ask, and a person from this test could stay counted.
    void TearDown() override {
        s_humans[0] = s_humans[1] = 0;
        CTRL_RecountControllers();
        CTRL_SetMatch(nullptr);
    }
    static void Humans(int side, int n) {
        s_humans[side] = n;
        CTRL_RecountControllers();
    }
    // The team's puck list in the given order.
    static void PuckList(int team, std::vector<std::int32_t> handles) {
        // Links the players by handle, with -1 as the end mark. For {18, 2, 3, 1} the head points
        // to 18, the nodes chain 18 to 2 to 3 to 1, and the count is 4.
        TeamListHead& head = TEAMLINEUP_Get(team)->lists[TEAMLIST_PUCK];
        head = TeamListHead();
        Skater* last = nullptr;
        for (std::int32_t h : handles) {
            Skater* s = SKATER_Get(h);
            // Each node is ended before the previous one is pointed at it, so the last player
            // closes the list whatever his node held before.
            s->nodes[TEAMLIST_PUCK].next = -1;
            (last ? last->nodes[TEAMLIST_PUCK].next : head.first) = h;
            last = s;
            ++head.count;
        }
    }
    static inline int s_humans[2] = {0, 0};
    struct HumanCount final : CtrlMatch {
        std::int32_t SideControllers(int side) override { return s_humans[side]; }
    };
    static inline HumanCount s_ctrl;
};

// The distances to the puck are 100 for the goalie, then 600, 900 and 1500 for players 2, 3 and 1,
// the same order as the list.
TEST_F(CoachSides, ThePuckChaserIsTheNearestPlayerFreeToGo) {
    world.PlacePuck(0, 0);
    world.Place(1, 0, 1500);
    world.Place(2, 0, 600);
    world.Place(3, 0, 900);
    world.Place(18, 0, 100); // a goalie never chases
    for (int h : {1, 2, 3})
        SKATER_Get(h)->place = 0;
    PuckList(0, {18, 2, 3, 1});
    Coach* c = COACH_Get(0);
    TeamLineup* l = TEAMLINEUP_Get(0);
    c->ChoosePuckChaser();
    EXPECT_EQ(l->puckChaser, SKATER_Get(2));
    AIOBJ_Get(2)->pickupDelay = 5; // may not reach for it yet
    // Player 3 is busy with another action and player 2 is delayed, so the choice falls to player
    // 1, the farthest.
    AI_GetControlRecord(3)->actionKind = 1;
    c->ChoosePuckChaser();
    EXPECT_EQ(l->puckChaser, SKATER_Get(1));
    AI_GetControlRecord(2)->actionKind = 7; // picking it up: the delay does not count
    c->ChoosePuckChaser();
    EXPECT_EQ(l->puckChaser, SKATER_Get(2));
    SKATER_Get(2)->place = 1;
    SKATER_Get(1)->place = 1;
    // Players 2 and 1 are now out by their place and player 3 by his action. With nobody left the
    // chaser becomes null instead of keeping the last choice.
    c->ChoosePuckChaser();
    EXPECT_EQ(l->puckChaser, nullptr);
    AI_GetControlRecord(2)->actionKind = 0;
    AI_GetControlRecord(3)->actionKind = 0;
    // The post step chooses while nobody has the puck; a suspended choice keeps it.
    l->flags = 16;
    AI_PostStep();
    EXPECT_EQ(l->puckChaser, nullptr);
    l->flags = 0;
    SKATER_Get(1)->place = 0;
    // Player 1 is free again and the only one listed, so Update has a single possible choice once
    // the flag is gone.
    PuckList(0, {1});
    c->Update();
    EXPECT_EQ(l->puckChaser, SKATER_Get(1));
}

// The match seed picks one of three rules, so the same seed gives the same decision: 3 mod 3 is 0,
// 4 and 7 give 1, and 5 gives 2. The score is 0-5 in every row, and only the seed, the goals
// against and the controlling person vary.
TEST_F(CoachSides, ABeatenGoalieIsReplacedByTheMatchSeed) {
    struct Case {
        std::uint32_t seed; // m = seed mod 3
        int goalsAgainst, backupAgainst;
        bool human, swapped;
    } cases[] = {
        {3, 5, 0, false, true},  // m 0: trailing 0-5 by four or more
        {4, 5, 4, false, true},  // m 1: the backup allowed fewer than five
        {7, 5, 5, false, false}, // m 1: the backup as beaten
        {5, 5, 0, false, false}, // m 2: trailing by five is not enough
        {3, 3, 0, false, false}, // the goalie allowed only three
        {3, 5, 0, true, false},  // a person plays the side
    };
    // Replacement needs a stoppage, so it is set for the whole table.
    MATCH().stoppage = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seed);
        Humans(0, k.human ? 1 : 0);
        g_GameData.seed = k.seed;
        std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(&g_GameData.team[0].forwardLines);
        // Byte 52 holds the starting goalie and byte 53 the backup. Both are written again on each
        // pass because a successful swap exchanges them.
        bytes[52] = 18;
        bytes[53] = 19;
        Coach* c = COACH_Get(0);
        c->goals = 0;
        COACH_Get(1)->goals = 5;
        c->goalieInNet = SKATER_Get(18);
        SKATER_Get(18)->stats->goalsAgainst = static_cast<std::uint8_t>(k.goalsAgainst);
        SKATER_Get(19)->stats->goalsAgainst = static_cast<std::uint8_t>(k.backupAgainst);
        EXPECT_EQ(COACH_ReplaceBeatenGoalie(), k.swapped);
        EXPECT_EQ(bytes[52], k.swapped ? 19 : 18);
        EXPECT_EQ(bytes[53], k.swapped ? 18 : 19);
        if (k.swapped) {
            EXPECT_EQ(c->goalieInNet, SKATER_Get(19));
        }
    }
    MATCH().stoppage = 0; // never during live play
    EXPECT_FALSE(COACH_ReplaceBeatenGoalie());
}

TEST_F(CoachSides, ARestartFillsEveryEnergyAndTellsThePresentation) {
    SKATER_Get(3)->SetEnergy(100);
    SKATER_Get(25)->SetEnergy(2000);
    // The call names team 1, yet players of both teams must come back to the full 4096. The team
    // only appears in message 70.
    COACH_RestartForTeam(1);
    EXPECT_EQ(SKATER_Get(3)->energy, 4096);
    EXPECT_EQ(SKATER_Get(25)->energy, 4096);
    ASSERT_EQ(world.recorder.Of(70).size(), 1u);
    EXPECT_EQ(world.recorder.Of(70)[0]->args[0], 1);
}

// The mode sits at bit 8 of the side settings. With no person the side is not manual in mode 0,
// and with one person only mode 2 makes it automatic.
TEST_F(CoachSides, ManualSidesAndTheOpposingGoalie) {
    struct Case {
        int humans;
        std::uint32_t mode;
        bool manual;
    } cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, true}, {1, 2, false}, {1, 3, true}};
    for (const Case& k : cases) {
        Humans(1, k.humans);
        g_GameData.sideSettings[1] = k.mode << 8;
        EXPECT_EQ(LINECHG_IsManualSide(1), k.manual) << k.humans << " " << k.mode;
    }
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(&g_GameData.team[1].forwardLines);
    bytes[52] = 19;
    // Asked for team 0, the function reads team 1's lineup byte, so index 19 becomes handle 20 +
    // 19 = 39.
    EXPECT_EQ(LINECHG_GetOpposingGoalie(0), SKATER_Get(39));
    bytes[52] = 7; // not a goalie: the team's first goalie
    EXPECT_EQ(LINECHG_GetOpposingGoalie(0), SKATER_Get(38));
    EXPECT_EQ(LINECHG_GetOpposingGoalie(2), nullptr);
}

} // namespace
