#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The kind bits of the goal banner that the overlays show from the record:
// 1 power play, 2 short-handed, 4 empty net.
int BannerBits(const GoalRecord& g) {
    return (g.powerplay ? 1 : 0) | (g.shorthanded ? 2 : 0) | (g.emptynet ? 4 : 0);
}

// Live play in period 0: team 0 attacks positive z (net 45), team 1 negative
// z (net 44). Team 0 worked the puck 2 -> 1 -> 3.
class Goal : public ::testing::Test {
protected:
    void SetUp() override {
        program.reset();
        world.reset(); // one world at a time: it owns the broadcaster
        world = std::make_unique<FakeAIWorld>();
        // Player 3's set-up record: 16 in its byte 2, which the goal record
        // carries plus 1, and jersey 44, which it does not.
        g_GameData.team[0].players[3].wordA |= 16u << 16;
        g_GameData.team[0].players[3].wordB |= 44u << 1;
        program = std::make_unique<ProgramTick>(*world);
        ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
        world->DressLineups();
        for (int h = 0; h < AI_SKATER_HANDLES; ++h)
            world->Place(h, 0, 0);
        world->Place(38, 0, 4100);
        world->Place(3, 300, 3500);
        world->PlacePuck(0, 4200, 50);
        for (int h : {2, 1, 3})
            world->TouchPuck(h);
        world->recorder.Clear();
    }

    // The record of the only event 22.
    GoalRecord Record() const {
        GoalRecord g{};
        const auto events = world->recorder.Of(22);
        EXPECT_EQ(events.size(), 1u);
        if (events.size() == 1)
            std::memcpy(&g, events[0]->payload.data(), sizeof g);
        return g;
    }

    std::unique_ptr<FakeAIWorld> world;
    std::unique_ptr<ProgramTick> program; // made after the world, gone before it
};

TEST_F(Goal, GoalRecordDescribesTheGoal) {
    MATCH().secondsleft = 754;
    tPuck* puck = PUCK_Get();
    puck->owner = -1;
    puck->speed = 30.9f;  // 30 x 108000 / 253440 = 12 mph
    GAME_SetPuckOwner(6); // a shot released off a reception
    puck->tickcounter = 45;
    GOAL_OnPuckInNet(45);

    const GoalRecord g = Record();
    EXPECT_EQ(g.team, 0);
    EXPECT_EQ(g.scorer, 3);
    EXPECT_EQ(g.scorerhandle8, 3);
    EXPECT_EQ(g.assist1, 1);
    EXPECT_EQ(g.assist2, 2);
    EXPECT_EQ(g.goalie, 38);
    EXPECT_EQ(g.goaliehandle8, 38);
    EXPECT_EQ(g.Scorer(), SKATER_Get(3));
    EXPECT_EQ(g.FirstAssist(), SKATER_Get(1));
    EXPECT_EQ(g.SecondAssist(), SKATER_Get(2));
    EXPECT_EQ(g.Goalie(), SKATER_Get(38));
    EXPECT_EQ(g.owngoal, 0);
    EXPECT_EQ(g.emptynet, 0);
    EXPECT_EQ(g.powerplay, 0);
    EXPECT_EQ(g.shorthanded, 0);
    EXPECT_EQ(g.skaterdiff, 0);
    EXPECT_EQ(g.onetimer, 1);
    EXPECT_EQ(g.mph, 12);
    EXPECT_EQ(g.trickler, 0);
    EXPECT_EQ(g.highgoal, 0);
    EXPECT_EQ(g.goaliefar, 0); // 76 from his net
    EXPECT_EQ(g.goalieout, 0); // his AI has not left the net
    EXPECT_EQ(g.scorernumber, 17);
    EXPECT_EQ(g.scorernumber16, 17);
    EXPECT_EQ(g.announce, 1);
    EXPECT_EQ(g.period, 0);
    EXPECT_EQ(g.secondsleft, 754);
    EXPECT_EQ(g.scorerzone, 2); // deep; his frame reads x = 300 as -300
    EXPECT_EQ(g.goaliezone, 2);
    EXPECT_EQ(g.statword1, 0); // the team totals are not kept yet
    EXPECT_EQ(g.statword2, 0);
    EXPECT_EQ(g.statsum, 0);
    EXPECT_EQ(g.puck[2], 4200.0f);
    EXPECT_EQ(g.time, world->recorder.Of(22)[0]->time);
    const std::uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(g.zero92, zero, sizeof g.zero92), 0);

    EXPECT_EQ(GAME_GetRulePlayer(), 3);
    EXPECT_EQ(BannerBits(g), 0);

    // The whistle follows at the rules' next step, with a face-off at centre.
    EXPECT_TRUE(RULES_IsCallPending());
    EXPECT_FALSE(GAME_IsStoppageFlagSet());
    RULES_Update();
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_STOPPAGE);
    EXPECT_EQ(g_GameFlow.reason, 9);
    EXPECT_EQ(RULES_GetFaceoffSpot().column, 1);
    EXPECT_EQ(RULES_GetFaceoffSpot().row, 2);
}

// The beaten goalie is out of position when his AI has left the net to play
// the puck, or when a person holds him out with the leave-net button.
TEST_F(Goal, AGoalieOutOfHisNetIsOutOfPosition) {
    auto* goalie = CLASS_cast<tGoalie*>(AIOBJ_Get(38));
    ASSERT_NE(goalie, nullptr);
    goalie->goalieFlags |= GOALIE_OUT_OF_NET;
    GOAL_OnPuckInNet(45);
    EXPECT_EQ(Record().goalieout, 1);
    EXPECT_EQ(Record().goaliefar, 0); // still near his net
}

TEST_F(Goal, APersonsGoalieIsOutOfPositionByHisNetMode) {
    auto* goalie = CLASS_cast<tGoalie*>(AIOBJ_Get(38));
    ASSERT_NE(goalie, nullptr);
    goalie->goalieFlags |= GOALIE_OUT_OF_NET; // not his: a person drives him
    goalie->controller = 1;
    goalie->netMode = 2;
    GOAL_OnPuckInNet(45);
    EXPECT_EQ(Record().goalieout, 0);
    goalie->controller = -1;
}

TEST_F(Goal, SituationFlags) {
    // Slow and low, one-timer too late, breakaway with nobody back, goalie
    // drawn far out of his net.
    tPuck* puck = PUCK_Get();
    puck->speed = 4;
    puck->position[1] = 10;
    puck->state = 6;
    puck->tickcounter = 46;
    puck->breakaway = 1;
    world->Place(38, 700, 3700);
    GOAL_OnPuckInNet(45);
    GoalRecord g = Record();
    EXPECT_EQ(g.trickler, 1);
    EXPECT_EQ(g.onetimer, 0);
    EXPECT_EQ(g.breakaway, 1);
    EXPECT_EQ(g.goaliefar, 1);

    // A defender back spoils the breakaway; a high shot.
    SetUp();
    PUCK_Get()->breakaway = 1;
    PUCK_Get()->position[1] = 150;
    world->Place(22, 0, 3800);
    GOAL_OnPuckInNet(45);
    g = Record();
    EXPECT_EQ(g.breakaway, 0);
    EXPECT_EQ(g.highgoal, 1);
    EXPECT_EQ(g.trickler, 0);
}

// The goal record copies the current shot's quick-shot bit and action class
// always, its mark and the scorer's animation request only while it is active.
TEST_F(Goal, ShotBytesComeFromTheCurrentShot) {
    const struct {
        std::uint16_t flags;
        std::uint8_t shotbit, shotflag;
    } cases[] = {{SHOT_FLAG_ACTIVE | SHOT_FLAG_RELEASED | SHOT_FLAG_QUICK, 1, 9},
                 {SHOT_FLAG_RELEASED, 0, 0},
                 {SHOT_FLAG_QUICK, 1, 0}};
    for (const auto& c : cases) {
        SetUp();
        SHOT_ResetRecords();
        ShotRecord& shot = SHOT_GetCurrent();
        shot.flags = c.flags;
        shot.actionClass = 3;
        shot.mark = 9;
        SKATER_Get(3)->animrequest = 77;
        GOAL_OnPuckInNet(45);
        const GoalRecord g = Record();
        EXPECT_EQ(g.shotbit, c.shotbit) << c.flags;
        EXPECT_EQ(g.shotbyte16, 3) << c.flags;
        EXPECT_EQ(g.shotflag, c.shotflag) << c.flags;
        EXPECT_EQ(g.animrequest, c.flags & SHOT_FLAG_ACTIVE ? 77 : 0) << c.flags;
    }
    SHOT_ResetRecords();
}

TEST_F(Goal, PowerPlayAndShortHandedGoals) {
    const struct {
        int allowed0, allowed1;
        std::uint32_t options;
        int pp, sh, diff, bits;
    } cases[] = {
        {5, 4, 0, 1, 0, 1, 1},
        {5, 3, 1u << 22, 1, 0, 2, 1}, // MinorPenalty keeps the penalty running
        {4, 5, 0, 0, 1, -1, 2},
    };
    for (const auto& c : cases) {
        SetUp();
        GAMEOPT_SetWord(c.options);
        COACH_Get(0)->skatersAllowed = static_cast<std::uint8_t>(c.allowed0);
        COACH_Get(1)->skatersAllowed = static_cast<std::uint8_t>(c.allowed1);
        GOAL_OnPuckInNet(45);
        const GoalRecord g = Record();
        EXPECT_EQ(g.powerplay, c.pp);
        EXPECT_EQ(g.shorthanded, c.sh);
        EXPECT_EQ(g.skaterdiff, c.diff);
        EXPECT_EQ(g.announce, 1);
        EXPECT_EQ(BannerBits(g), c.bits);
    }
}

TEST_F(Goal, OwnGoalIsCreditedToTheScoringTeamsLastToucher) {
    // Team 1 puts the loose puck into its own net.
    world->TouchPuck(21);
    GOAL_OnPuckInNet(45);
    const GoalRecord g = Record();
    EXPECT_EQ(g.owngoal, 1);
    EXPECT_EQ(g.team, 0);
    EXPECT_EQ(g.scorer, 3);
    EXPECT_EQ(g.assist1, 1);
    EXPECT_EQ(g.assist2, 2);
    EXPECT_EQ(g.goalie, 38);

    // Into the other net: team 1 scores with its centre when it never touched it.
    SetUp();
    world->PlacePuck(0, -4200);
    GOAL_OnPuckInNet(44);
    const GoalRecord h = Record();
    EXPECT_EQ(h.team, 1);
    EXPECT_EQ(h.owngoal, 1);
    EXPECT_EQ(h.scorer, 23);
    EXPECT_EQ(h.assist1, -1);
    EXPECT_EQ(h.assist2, -1);
    EXPECT_EQ(h.goalie, 18);
}

TEST_F(Goal, EmptyNet) {
    COACH_Get(1)->line[2] = 24; // a skater in the goalie slot
    GOAL_OnPuckInNet(45);
    GoalRecord g = Record();
    EXPECT_EQ(g.emptynet, 1);
    EXPECT_EQ(g.goalie, -1);
    EXPECT_EQ(g.Goalie(), nullptr);
    EXPECT_EQ(g.goaliehandle8, 0xFF);
    EXPECT_EQ(g.extraattacker, 0);
    EXPECT_EQ(BannerBits(g), 4);

    // The scoring team itself plays with an extra attacker.
    for (const int pulled : {0, 1}) {
        SetUp();
        COACH_Get(0)->line[2] = -1;
        COACH_Get(1)->goaliepulled = static_cast<std::uint8_t>(pulled);
        GOAL_OnPuckInNet(45);
        g = Record();
        EXPECT_EQ(g.extraattacker, pulled == 0 ? 2 : 1);
        EXPECT_EQ(g.emptynet, 0);
    }
}

TEST_F(Goal, RefusedGoals) {
    // Play already stopped.
    GAME_SetStoppage();
    GOAL_OnPuckInNet(45);
    EXPECT_TRUE(world->recorder.Of(22).empty());
    GAME_ClearStoppage();
    RULES().ruleevent.playstate = 1;
    GOAL_OnPuckInNet(45);
    EXPECT_TRUE(world->recorder.Of(22).empty());
    RULES().ruleevent.playstate = 0;
    GOAL_OnPuckInNet(7); // not a net
    EXPECT_TRUE(world->recorder.Of(22).empty());

    // A shoot-out attempt that crosses the line with nobody to credit ends the attempt.
    SetUp();
    MATCH().period = 255;
    Coach* c = COACH_Get(0);
    for (std::int32_t& h : c->line)
        h = -1;
    c->line[2] = 18;
    for (std::int32_t& h : c->touchers)
        h = -1;
    GOAL_OnPuckInNet(45);
    EXPECT_TRUE(world->recorder.Of(22).empty());
    EXPECT_TRUE(RULES_IsCallPending());
    EXPECT_EQ(RULES().ruleevent.reason, 5);
    EXPECT_EQ(RULES().ruleevent.pendingteam, 0);
}

TEST_F(Goal, ShootoutGoalHasNoAssistsAndNoBanner) {
    MATCH().period = 255;
    MATCH().attempts = 3;
    COACH_Get(1)->skatersAllowed = 1;
    PUCK_SetOwnerHandle(3);
    GOAL_OnPuckInNet(45);
    const GoalRecord g = Record();
    EXPECT_EQ(g.shootout, 1);
    EXPECT_EQ(g.scorer, 3);
    EXPECT_EQ(g.assist1, -1);
    EXPECT_EQ(g.assist2, -1);
    EXPECT_EQ(g.attempts, 3);
    EXPECT_EQ(g.skaterdiff, 0); // the overlays show no banner for a shoot-out record
}

TEST_F(Goal, PracticeWatchSeesTheGoal) {
    PRACTICE_Get().hold[0] = 1;
    GOAL_OnPuckInNet(45);
    EXPECT_EQ(PRACTICE_Get().hold[1], 1);
}

} // namespace
