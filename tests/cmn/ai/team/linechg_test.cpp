/*
 * Checks skater energy and the line changes that depend on it. The first fixture covers drain and
 * recovery tick by tick. The second covers the path from a team's stored lineup to the ice: a line
 * table is built for the current strength, a line is chosen by clock and energy, and setting it
 * queues players for their positions. Pulling the goalie follows the same queue and also depends
 * on his distance from the net and on the pause command. The world's recorder keeps the
 * announcements so that tests can count them.
 */
#include "cmn/ai/team/linechg.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/shell/ctrlqueue.h"
#include "support/ai_world.h"
#include "support/ctrl_packet.h"

#include "cmn/gameinterface/gamedata.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The slider values are set so that no random extra drain occurs, and the short clock rate makes
// the expected amounts exact.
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
    // The speed class belongs to the tactician of the player's handle, not to the skater record.
    static void Speed(int h, int cls) { AI_GetTactician(h)->speedClass = cls; }
    FakeAIWorld world;
};

// The phase is set to 0 in every case because that is the phase that drains without a draw.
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
    // The level and speed class of the last case still apply: 5 becomes 2 when halved, as the
    // fraction is dropped.
    MATCH().period = 3; // 21 ticks a second: halved
    P(3)->energy = 4000;
    LINECHG_DrainEnergy(AIOBJ_Get(3));
    EXPECT_EQ(P(3)->energy, 4000 - 2);
}

// Off phase, goalie, stopped clock and fatigue switched off are tried one after another, each with
// the other conditions met, so a single comparison at the end covers the four.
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
    P(3)->energy = 2;
    LINECHG_DrainEnergy(AIOBJ_Get(3));
    EXPECT_EQ(P(3)->energy, 0); // clamped
}

// Starting from 0, the fourth call returns the phase to 0 while the shift ticks keep counting.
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

// At clock speed 0 the first step comes at 1500 ticks, which is 300 seconds at 5 ticks a second,
// or one whole period. Period 0 gives no chance however long the shift.
TEST_F(Energy, FatigueChanceByIceTimeAndPeriod) {
    struct Case {
        std::uint32_t clockspeed;
        std::int16_t period;
        std::int32_t ticks, chance;
    } cases[] = {{0, 0, 100000, 0},  {0, 1, 1400, 0},   {0, 1, 1500, 10},
                 {5, 1, 6000, 20},   {5, 2, 6000, 10},  {15, 1, 17999, 20},
                 {15, 1, 18000, 30}, {10, 1, 6000, 10}, {10, 1, 3000, 0}};
    for (const Case& c : cases) {
        GAMEOPT_SetWord(c.clockspeed << 2);
        MATCH().period = c.period;
        P(2)->shiftTicks = c.ticks;
        EXPECT_EQ(LINECHG_GetFatigueChance(P(2)), c.chance) << c.clockspeed << " " << c.ticks;
    }
}

// Player 7 rests off the ice, player 6 rests on it and the others skate, so one run compares the
// three rates.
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
    EXPECT_EQ(P(6)->energy, 1300);
    EXPECT_EQ(P(5)->energy, 1000);           // skating: nothing
    // Off-ice recovery is drawn at random, 2 points on about 200 of 300 ticks, so the gain is near
    // 400 and the bounds of 300 and 500 leave room for chance.
    EXPECT_GT(P(7)->energy, 1000 + 2 * 150); // about two thirds of the ticks
    EXPECT_LT(P(7)->energy, 1000 + 2 * 250);
    P(7)->energy = 4095;
    for (int t = 0; t < 10; ++t)
        LINECHG_RecoverEnergy();
    EXPECT_EQ(P(7)->energy, 4096);

    LINECHG_RestoreAllEnergy();
    EXPECT_EQ(P(39)->energy, 4096);
    // A stoppage blocks recovery even for player 6, who still meets the conditions for it.
    MATCH().stoppage = 1;
    P(6)->energy = 10;
    LINECHG_RecoverEnergy();
    EXPECT_EQ(P(6)->energy, 10);
}

} // namespace

namespace {

// Both teams get the same lineup bytes, numbered within the team, and team 1's players have
// handles 20 higher. The players start available, fully rested and equally rated, so a test has to
// change a value before one is preferred to another.
class Lines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        for (int t = 0; t < 2; ++t) {
            const std::uint8_t lineup[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                             13, 14, 15, 16, 17, 0,  1,  2,  12, 13, 3,  4,  5,
                                             14, 15, 0,  1,  12, 13, 3,  4,  14, 15, 6,  7,  6,
                                             7,  16, 17, 8,  9,  14, 15, 10, 16, 17, 11, 12, 13,
                                             18, 19, 0,  1,  2,  3,  4,  9,  10, 11, 16, 17};
            // The copy starts at the forward lines and runs on to the goalie bytes, which a later
            // test reaches by offset from the same start.
            std::memcpy(&g_GameData.team[t].forwardLines, lineup, sizeof lineup);
            g_GameData.sideSettings[t] = 1u << 8; // computer changes
            COACH_Get(t)->skatersAllowed = 5;
            COACH_Get(t)->score = 0;
        }
        for (int h = 0; h < 40; ++h) {
            Skater* s = SKATER_Get(h);
            s->place = s->leaveState = s->servesPenalty = s->outOfGame = 0;
            s->energy = 4096;
            std::memset(s->current, 50, sizeof s->current);
            std::memset(s->base, 50, sizeof s->base);
        }
        AI_GetTuning().cpulinechanges = 1;
        MATCH().secondsleft = 100;
        MATCH().period = 1;
    }
    // The table is rebuilt on each call, so changes to lineup, strength or energy show up at once.
    // Entry 0 is the goalie, 1 and 2 the defence pair, 3 to 5 the forwards and 6 the extra
    // attacker.
    static std::vector<std::int32_t> Line(int team, int line) {
        LINECHG_BuildLineTable(team);
        const auto& l = LINECHG_GetLineTable(team)[line];
        return {l, l + 7};
    }
    static void Allowed(int a, int b) {
        COACH_Get(0)->skatersAllowed = static_cast<std::uint8_t>(a);
        COACH_Get(1)->skatersAllowed = static_cast<std::uint8_t>(b);
    }
    FakeAIWorld world;
};

using V = std::vector<std::int32_t>;

// The strengths of both teams decide which groups fill the table. A position left empty by a
// missing skater holds -1, not a player, so readers of the table have to check for it.
TEST_F(Lines, TablesForEachStrength) {
    EXPECT_EQ(Line(0, 0), (V{18, 12, 13, 0, 1, 2, 6}));
    EXPECT_EQ(Line(1, 1), (V{38, 34, 35, 23, 24, 25, 26}));
    EXPECT_EQ(Line(0, 4), (V{18, 16, 17, 9, 10, 11, 6}));
    Allowed(5, 4); // power play against a penalty kill
    EXPECT_EQ(Line(0, 1), (V{18, 14, 15, 3, 4, 5, 6}));
    EXPECT_EQ(Line(1, 0), (V{38, 36, 37, 26, 27, -1, 20}));
    Allowed(3, 5); // three skaters: one forward
    EXPECT_EQ(Line(0, 0), (V{18, 16, 17, -1, 10, -1, 6}));

    // 4-4 keeps the two best forwards, the best in entry 4; 3-3 the best only.
    SKATER_Get(1)->base[0] = 90;
    SKATER_Get(2)->base[0] = 70;
    Allowed(4, 4);
    EXPECT_EQ(Line(0, 0), (V{18, 12, 13, 2, 1, -1, 6}));
    Allowed(3, 3);
    EXPECT_EQ(Line(0, 0), (V{18, 12, 13, -1, 1, -1, 6}));
}

// A bad byte or an unavailable player is replaced from the same slot of the next group, one slot
// at a time. That is why 12 gives way to 14 while his partner 13 stays.
TEST_F(Lines, DamagedBytesAndUnavailablePlayersMoveToTheNextGroup) {
    std::uint8_t* bytes = &g_GameData.team[0].forwardLines[0][0];
    bytes[0] = 200;           // no such player: the next group's slot (3)
    SKATER_Get(1)->place = 3; // in the box: the next group's slot (4)
    SKATER_Get(12)->servesPenalty = 1;
    bytes[52] = 7; // not a goalie byte: the team's goalie 18
    EXPECT_EQ(Line(0, 0), (V{18, 14, 13, 3, 4, 2, 6}));
    bytes[52] = 19;
    EXPECT_EQ(Line(0, 0)[0], 19);
    // Every group's player for slot 1 unavailable: the first free of 0..17.
    for (int h : {12, 14, 16})
        SKATER_Get(h)->outOfGame = 1;
    // Player 0 is free for this slot because the damaged first byte no longer places him among the
    // forwards.
    EXPECT_EQ(Line(0, 0)[1], 0);
}

// The energies of both partners are added: 100 + 4096 for pair 0, 3000 + 4096 for pair 1 and 8192
// for pair 2, which wins.
TEST_F(Lines, TheFourthPairIsTheMostRestedDefencePair) {
    SKATER_Get(16)->energy = SKATER_Get(17)->energy = 4096;
    SKATER_Get(12)->energy = 100;
    SKATER_Get(14)->energy = 3000;
    EXPECT_EQ(LINECHG_ChooseFourthPair(0), 2);
    SKATER_Get(36)->energy = 0; // team 1 sums its own players
    // Player 36 is in pair 2 of team 1. Pairs 0 and 1 then tie at 8192, and the first one is kept.
    EXPECT_EQ(LINECHG_ChooseFourthPair(1), 0);
    EXPECT_EQ(Line(0, 3)[1], 16);
}

// Two partners at the largest 32-bit value add up to 4294967294, which does not fit in 32 bits, so
// the sum has to be wider. AddEnergy likewise has to limit the result without overflowing first.
TEST_F(Lines, RestoredEnergyOutOfRangeNeitherOverflowsNorLeavesTheRange) {
    for (int h : {12, 13, 14, 15, 16, 17})
        SKATER_Get(h)->energy = 2147483647;
    // Written as a subtraction because the literal 2147483648 does not fit in an int.
    SKATER_Get(14)->energy = -2147483647 - 1;
    EXPECT_EQ(LINECHG_ChooseFourthPair(0), 0); // pairs 0 and 2 tie on the widest sum
    SKATER_Get(12)->AddEnergy(2);
    SKATER_Get(14)->AddEnergy(-6);
    EXPECT_EQ(SKATER_Get(12)->energy, 4096);
    EXPECT_EQ(SKATER_Get(14)->energy, 0);
}

TEST_F(Lines, NextLineByClockEnergyAndStrength) {
    struct Case {
        std::int16_t seconds;
        std::int32_t line;
    } cases[] = {{100, 0}, {39, 0}, {40, 1}, {74, 1}, {75, 2}, {89, 2}, {90, 3}, {199, 3}};
    for (const Case& c : cases) {
        MATCH().secondsleft = c.seconds;
        EXPECT_EQ(LINECHG_ChooseNextLine(0), c.line) << c.seconds;
    }
    // Tired lines lose their weight; all below 3000: the most rested.
    for (int h = 0; h < 20; ++h)
        SKATER_Get(h)->energy = 2000;
    SKATER_Get(7)->energy = 2600; // line 2
    EXPECT_EQ(LINECHG_ChooseNextLine(0), 2);

    Allowed(5, 4); // special teams: the fresher of the two units
    // Player 3 belongs to the second power play unit, which makes it the fresher one while the
    // others stay at 2000.
    SKATER_Get(3)->energy = 4000;
    EXPECT_EQ(LINECHG_ChooseNextLine(0), 1);

    // The user's line sits from bit 17 upwards and bit 8 turns computer changes on. Without that
    // bit neither clock nor energy matters.
    g_GameData.sideSettings[0] = 3u << 17; // user's line 3, no computer changes
    Allowed(5, 5);
    EXPECT_EQ(LINECHG_ChooseNextLine(0), 3);
    // Bit 8 is set here, but the tuning switch turns computer changes off, so the user's value is
    // used, with 7 limited to the last line, 4.
    g_GameData.sideSettings[0] = (7u << 17) | (1u << 8); // clamped
    AI_GetTuning().cpulinechanges = 0;
    EXPECT_EQ(LINECHG_ChooseNextLine(0), 4);
}

} // namespace

namespace {

TEST_F(Lines, SetLinePutsTheLineOnTheIceAndSpecialTeamsUseTwoUnits) {
    MATCH().clockstopped = 0;
    MATCH().period = 1;
    MATCH().secondsleft = 250;
    Allowed(5, 4);
    LINECHG_SetLine(0, 3, 1);
    EXPECT_EQ(COACH_Get(0)->lineOnIce, 0);
    EXPECT_EQ(COACH_Get(0)->lineTable[0][3], 0);
    EXPECT_EQ(AI_GetPendingEntry(3), SKATER_Get(0));
    const auto lines = world.recorder.Of(27);
    ASSERT_EQ(lines.size(), 1u);
    // The announcement carries the line really used, not the one asked for, and ends with the
    // seconds left.
    EXPECT_EQ(lines[0]->args, (std::vector<std::int32_t>{0, 0, 1, 250}));
    ASSERT_EQ(world.recorder.Of(26).size(), 1u);

    Allowed(5, 5);
    COACH_Get(1)->goalieInNet = nullptr; // pulled: the extra attacker in position 0
    LINECHG_SetLine(1, 3);
    EXPECT_EQ(COACH_Get(1)->lineOnIce, 3);
    EXPECT_EQ(AI_GetPendingEntry(6), SKATER_Get(26));
    EXPECT_EQ(world.recorder.Of(27).size(), 1u); // no announcement

    MATCH().clockstopped = 1; // stopped: the coach only
    LINECHG_SetLine(0, 2);
    EXPECT_EQ(COACH_Get(0)->lineOnIce, 2);
    // Entry 3 still holds the player from the first call, which shows that nothing was queued
    // while the clock was stopped.
    EXPECT_EQ(AI_GetPendingEntry(3), SKATER_Get(0));
}

// The same call gives four results depending on the state it finds: a request when he is far out,
// the pull when he is close, cancelling a pending request, and finally his return. The steps build
// on each other and cannot be reordered.
TEST_F(Lines, AGoalieFarFromHisNetIsOnlyAskedToCome) {
    g_GameFlow.state = GAME_STATE_LIVE;
    MATCH().stoppage = 0;
    MATCH().clockstopped = 0;
    Coach* c = COACH_Get(0);
    Skater* g = SKATER_Get(18);
    c->goalieInNet = g;
    g->role->posZ = 0; // far out
    LINECHG_ToggleGoaliePulled(0, 1);
    EXPECT_EQ(c->goalieInNet, g);
    EXPECT_EQ(c->pullRequestPending, 1);
    g->role->posZ = -4000; // in his crease
    // He has to be in the lineup's goalie slot as well as on the coach's record for the pull from
    // the ice.
    TEAMLINEUP_Get(0)->slot[0] = g;
    LINECHG_ToggleGoaliePulled(0, 1);
    EXPECT_EQ(c->goalieInNet, nullptr);
    EXPECT_EQ(c->pullRequestPending, 0);
    EXPECT_EQ(AI_GetPendingEntry(0), SKATER_Get(6)); // the extra attacker
    ASSERT_EQ(world.recorder.Of(44).size(), 1u);
    EXPECT_EQ(world.recorder.Of(44)[0]->args[0], 18);

    c->pullRequestPending = 1; // pulled with a request pending: cancelled only
    LINECHG_ToggleGoaliePulled(0, 0);
    EXPECT_EQ(c->goalieInNet, nullptr);
    EXPECT_EQ(c->pullRequestPending, 0);
    LINECHG_ToggleGoaliePulled(0, 0); // back in net
    EXPECT_EQ(c->goalieInNet, g);
    EXPECT_EQ(AI_GetPendingEntry(0), g);
}

// The pulled goalie is held for the pause menu's resume only while the pause
// command holds the match, which every peer applies at the same tick; a menu
// this machine alone shows (still closing, or refused by its own replay)
// decides nothing. Putting him back clears the record.
TEST_F(Lines, AGoaliePulledUnderThePauseCommandIsHeldWhateverTheLocalMenu) {
    // Sends a command through the same path as a received packet, so the pause state is changed as
    // it would be in a match.
    auto apply = [](std::uint8_t code, std::uint32_t payload) {
        testsupport::ApplyCommand(code, &payload, sizeof payload);
    };
    const struct {
        // The four combinations separate the two flags: the expectations below follow the pause
        // alone and ignore the local menu.
        bool localMenu, paused;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "local menu " << c.localMenu << ", paused " << c.paused);
        // Announcements, the goalie record and the pause state carry over between cases, and the
        // counts below are per case.
        world.recorder.Clear();
        GAMEFLOW_ClearGoalieMenuRecord();
        CTRL_ResetPause();
        GMENU_SetMenuActive(c.localMenu);
        if (c.paused)
            apply(14, 1);
        ASSERT_EQ(CTRL_IsPauseRequested(), c.paused);
        g_GameFlow.state = GAME_STATE_STOPPAGE;
        MATCH().stoppage = 1; // stopped: the pull is not deferred
        Skater* g = SKATER_Get(38);
        COACH_Get(1)->goalieInNet = g;
        TEAMLINEUP_Get(1)->slot[0] = g;
        LINECHG_ToggleGoaliePulled(1, 1);
        EXPECT_EQ(COACH_Get(1)->goalieInNet, nullptr);
        // Under the pause the pull takes effect at once but its announcement is withheld, and the
        // record keeps his handle and team instead. A record of -1 means that nobody is held.
        EXPECT_EQ(world.recorder.Of(44).size(), c.paused ? 0u : 1u);
        EXPECT_EQ(GAMEFLOW_GoalieMenuRecord().handle, c.paused ? 38 : -1);
        EXPECT_EQ(GAMEFLOW_GoalieMenuRecord().team, c.paused ? 1 : -1);
        LINECHG_ToggleGoaliePulled(1, 0);
        EXPECT_EQ(GAMEFLOW_GoalieMenuRecord().handle, -1);
        if (c.paused) { // the resume command lets the next pull be announced
            apply(15, 0);
            LINECHG_ToggleGoaliePulled(1, 1);
            // Exactly one announcement is expected: the pull that was undone during the pause must
            // not be announced after the resume.
            EXPECT_EQ(world.recorder.Of(44).size(), 1u);
            LINECHG_ToggleGoaliePulled(1, 0);
        }
    }
    // Menu and pause flags are global and would otherwise leak into later tests.
    GMENU_SetMenuActive(false);
    CTRL_ResetPause();
}

} // namespace
