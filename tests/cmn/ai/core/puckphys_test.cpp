#include "cmn/ai/core/puckphys.h"

#include "animwrite/animwrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicore.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/physics/puckbody.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/goalie/goalieshot.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/geomlib/allocator.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A glass model that reports every impact and breaks while told to.
class ScriptedGlass final : public IPuckGlass {
public:
    bool Impact(const CFVector3& p) override {
        hits.push_back(p);
        return breaks;
    }
    bool breaks = false;
    std::vector<CFVector3> hits;
};

struct PuckStep : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AITuning& t = AI_GetTuning();
        t.StickReachHeight = 24;
        t.MaxControlSpeed = 160;
        t.PickupSpeedMargin = 20;
        t.BoardRestitution = 0.5f;
        t.BoardFriction = 1.0f;
        t.GlassBreakSpeed = 200;
        t.GlassBreakChance = 0;
        traj.gravity = -2.5f;
        traj.iceFriction = 2.0f;
        traj.iceRestitution = 0.5f;
        puck = AI_GetPuck();
        puck->ownerHandle = -1;
        puck->trajectory = &traj;
        GAMESTATE_Set(4);
        SHOT_ResetRecords();
        PUCK_SetGlass(&glass);
        world.recorder.Clear();
    }
    // The match flow's puck record where the trajectory is, as the puck
    // step's mirror leaves it (the trajectory is not moved).
    static void RecordAt(float x, float z, float y) {
        tPuck* p = PUCK_Get();
        p->position[0] = x;
        p->position[1] = y;
        p->position[2] = z;
    }
    void TearDown() override {
        PUCK_SetGlass(nullptr);
        puck->trajectory = nullptr;
        AI_DestroyObjects();
    }
    // A puck at (x, y, z) moving at speed along heading.
    void Throw(float x, float y, float z, float speed, float heading, float vy = 0) {
        traj.SetPosition3(x, y, z);
        traj.previousPosition = traj.position;
        traj.SetHeadingAndSpeed(speed, CAngle(heading));
        traj.velocity.y = vy;
        traj.state.onIce = y <= 4.0f;
    }

    FakeAIWorld world;
    CPuckTrajectory traj{46, nullptr};
    tPuckActor* puck = nullptr;
    ScriptedGlass glass;
};

TEST(RinkShape, ZonesDepthsAndHeights) {
    EXPECT_EQ(RINK_Region(0, 0, 12), 4);
    EXPECT_EQ(RINK_Region(2030, 500, 12), 3);
    EXPECT_EQ(RINK_Region(-2030, 500, 12), 5);
    EXPECT_EQ(RINK_Region(0, 4790, 12), 1);
    EXPECT_EQ(RINK_Region(0, -4790, 12), 7);
    EXPECT_EQ(RINK_Region(1900, 4700, 12), 0);
    EXPECT_EQ(RINK_Region(-1900, -4700, 12), 8);
    CFVector3 n;
    EXPECT_FLOAT_EQ(RINK_BoardDistance(2030, 500, 3, 12, &n), -2.0f);
    EXPECT_EQ(n.x, -1.0f);
    EXPECT_FLOAT_EQ(RINK_BoardDistance(0, -4790, 7, 12, &n), -2.0f);
    EXPECT_EQ(n.z, 1.0f);
    // A corner: 960 from its centre less the radius.
    EXPECT_NEAR(RINK_BoardDistance(1080 + 960, 3840, 0, 12, &n), -12.0f, 1e-3f);
    EXPECT_NEAR(n.x, -1.0f, 1e-6f);
    EXPECT_GT(RINK_BoardDistance(1080, 3840, 0, 12, &n), 0.0f); // the centre itself: no contact
    EXPECT_EQ(RINK_BoardHeight(3, 120), 168.0f);
    EXPECT_EQ(RINK_BoardHeight(3, -1440), 168.0f);
    EXPECT_EQ(RINK_BoardHeight(3, 1441), 552.0f);
    EXPECT_EQ(RINK_BoardHeight(5, 500), 552.0f);
}

TEST_F(PuckStep, BoardsBounceBelowTheirHeightAndThePuckLeavesAbove) {
    const struct {
        float y, z;
        bool leaves;
    } cases[] = {{6, 500, false}, {170, 500, true}, {170, 2000, false}, {552, 2000, true}};
    for (const auto& c : cases) {
        puck->outOfRink = 0;
        Throw(2035, c.y, c.z, 30, kAnglePi / 2);
        PUCK_CollideBoards(puck, &traj);
        EXPECT_EQ(puck->outOfRink, c.leaves ? 1 : 0) << c.y << " " << c.z;
        if (!c.leaves) {
            EXPECT_NEAR(traj.velocity.x, -15.0f, 1e-3f) << c.y << " " << c.z;
            EXPECT_NEAR(traj.position.x, 2028.0f, 1e-3f);
        }
    }
    // Every bounce of a loose puck is reported once.
    EXPECT_EQ(world.recorder.Of(93).size(), 2u);

    // Out of the rink: infraction 10 and event 48 every tick the flag stays.
    g_MatchSide.lasttouch = 3;
    puck->outOfRink = 1;
    world.recorder.Clear();
    PUCK_Step(puck, &traj);
    ASSERT_EQ(world.recorder.Of(48).size(), 1u);
    EXPECT_EQ(world.recorder.Of(48)[0]->args[0], 3);
    EXPECT_EQ(world.recorder.Of(48)[0]->args[1], RULE_PUCK_FROZEN);
    EXPECT_EQ(RULES().ruleevent.reason, RULE_PUCK_FROZEN);
    EXPECT_EQ(puck->pickupDelay, 1000);
}

TEST_F(PuckStep, GlassBreaksOnlyFastWithChanceAndAPane) {
    g_MatchSide.lasttouch = 24;
    AI_GetTuning().GlassBreakChance = 100;
    Throw(0, 300, 4790, 150, 0);
    PUCK_CollideBoards(puck, &traj);
    EXPECT_TRUE(glass.hits.empty()); // too slow: a bounce
    EXPECT_LT(traj.velocity.z, 0.0f);

    Throw(0, 300, 4790, 250, 0);
    PUCK_CollideBoards(puck, &traj);
    ASSERT_EQ(glass.hits.size(), 1u); // no pane: a bounce
    EXPECT_EQ(glass.hits[0].z, 4790.0f);
    EXPECT_LT(traj.velocity.z, 0.0f);

    glass.breaks = true;
    world.recorder.Clear();
    Throw(0, 300, 4790, 250, 0);
    PUCK_CollideBoards(puck, &traj);
    ASSERT_EQ(world.recorder.Of(48).size(), 1u);
    EXPECT_EQ(world.recorder.Of(48)[0]->args[0], 24);
    EXPECT_EQ(world.recorder.Of(48)[0]->args[1], RULE_PUCK_SHOT_OUT);
    EXPECT_EQ(RULES().ruleevent.reason, RULE_PUCK_SHOT_OUT);
    EXPECT_EQ(puck->pickupDelay, 1000);
    EXPECT_EQ(traj.speed, 0.0f);
    EXPECT_EQ(traj.position.z, 4790.0f + 24.0f);
}

TEST_F(PuckStep, AStuckPuckStopsPlayAfterNinetyOneTicks) {
    for (int tick = 1; tick <= 91; ++tick) {
        traj.SetPosition3(0, 100, 0);
        traj.velocity = CFVector3(0, 0, 0);
        PUCK_CountAirTicks(puck, traj);
        EXPECT_EQ(RULES().ruleevent.reason == RULE_ATTEMPT_OVER, tick == 91) << tick;
    }
    traj.SetPosition3(0, 10, 0); // low again: the count starts over
    PUCK_CountAirTicks(puck, traj);
    EXPECT_EQ(puck->airTicks, 0);
}

TEST_F(PuckStep, ALoosePuckFliesAndReportsTheLongLooseSpellOnce) {
    Throw(0, 4, 0, 20, 0);
    PUCK_Step(puck, &traj);
    EXPECT_GT(traj.position.z, 19.0f);
    EXPECT_EQ(puck->stagePositions[0][2], 0.0f);
    EXPECT_EQ(puck->stagePositions[7][2], traj.position.z);
    EXPECT_EQ(puck->possessionCounter, -1);
    for (int i = 0; i < 300; ++i)
        PUCK_Step(puck, &traj);
    EXPECT_EQ(world.recorder.Of(38).size(), 1u);
    EXPECT_EQ(puck->possessionCounter, -301);

    // A shot that has slowed down is cleared.
    SHOT_GetCurrent().actor = 5;
    SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE | SHOT_FLAG_RELEASED;
    PUCK_Step(puck, &traj);
    EXPECT_FALSE(SHOT_IsActive());
}

// The match's attempt time limit and goal rules read the puck phase from the
// puck record; the tick must keep it there.
TEST_F(PuckStep, TheTickKeepsThePhaseCounterInThePuckRecord) {
    Throw(0, 4, 0, 5, 0);
    for (int i = 0; i < 601; ++i)
        PUCK_Update();
    EXPECT_EQ(PUCK_Get()->tickcounter, -601); // an attempt's limit is past

    ASSERT_TRUE(PUCK_GiveTo(AI_GetObject(3)));
    for (int i = 0; i < 46; ++i)
        PUCK_Update();
    EXPECT_EQ(PUCK_Get()->tickcounter, 46); // carried longer than a one-timer

    GAME_SetStoppage();
    PUCK_Update();
    EXPECT_EQ(PUCK_Get()->tickcounter, 0);
    GAME_ClearStoppage();
}

TEST_F(PuckStep, NetContactsReportPostsAndStopPlayOnTheFrame) {
    const struct {
        float px, vx, vz;
        int expected; // -1 nothing
    } posts[] = {{100, 20, 0, 1}, {-100, -20, 0, 1}, {100, -20, 0, 0}, {100, 15, 0, -1}};
    for (const auto& c : posts) {
        world.recorder.Clear();
        Throw(0, 6, 4000, 20, 0);
        const PuckNetContact hit{35, CFVector3(1, 0, 0), CFVector3(c.px, 10, 4100),
                                 CFVector3(c.vx, 0, c.vz)};
        PUCK_ApplyNetContact(puck, &traj, AI_HANDLE_NET_POS, hit, traj.position);
        const auto sent = world.recorder.Of(59);
        ASSERT_EQ(sent.size(), c.expected < 0 ? 0u : 1u) << c.px << " " << c.vx;
        if (c.expected >= 0) {
            EXPECT_EQ(sent[0]->args[0], c.expected);
        }
        EXPECT_EQ(traj.position.x, c.px);
    }

    // Settled on top of the frame, high, in live play: infraction 11 at once.
    world.recorder.Clear();
    Throw(0, 60, 4100, 0, 0);
    const PuckNetContact top{38, CFVector3(0.3f, 0.9539392f, 0), CFVector3(0, 60, 4100),
                             CFVector3(1, 0, 1)};
    PUCK_ApplyNetContact(puck, &traj, AI_HANDLE_NET_POS, top, traj.position);
    EXPECT_EQ(RULES().ruleevent.reason, RULE_PUCK_OUT_OF_PLAY);
    ASSERT_EQ(world.recorder.Of(48).size(), 1u);
    EXPECT_EQ(world.recorder.Of(48)[0]->args[0], 0);
    EXPECT_EQ(world.recorder.Of(48)[0]->args[1], RULE_PUCK_OUT_OF_PLAY);
    EXPECT_EQ(world.recorder.Of(98).size(), 1u);
    // Nearly stopped on the top: it slides down the slope at 5, pushed 8
    // along the normal.
    EXPECT_NEAR(traj.position.x, 2.4f, 1e-4f);
    EXPECT_NEAR(traj.position.y, 60 + 8 * 0.9539392f, 1e-3f);
    EXPECT_NEAR(traj.velocity.Length(), 5.0f, 1e-4f);
    EXPECT_GT(traj.velocity.x, 0.0f);
    EXPECT_LT(traj.velocity.y, 0.0f);

    // Moving inside the net: the netting pulls it back toward where it was.
    Throw(0, 6, 4200, 0, 0);
    const PuckNetContact mesh{37, CFVector3(0, 0, -1), CFVector3(0, 6, 4300), CFVector3(0, 0, 10)};
    PUCK_ApplyNetContact(puck, &traj, AI_HANDLE_NET_POS, mesh, traj.position);
    EXPECT_NEAR(traj.position.z, 4296.0f, 1e-3f);
    EXPECT_NEAR(traj.velocity.z, 9.0f, 1e-4f);
}

TEST_F(PuckStep, APuckEnteringTheMouthIsAGoal) {
    CNetTrajectory net(AI_HANDLE_NET_POS, nullptr);
    net.ResetToGoalLine(true);
    AI_GetNet(AI_HANDLE_NET_POS)->trajectory = &net;
    EXPECT_EQ(AIUTIL_GetNetNear(CFVector3(0, 6, 4000), 480), AI_GetNet(AI_HANDLE_NET_POS));
    EXPECT_EQ(AIUTIL_GetNetNear(CFVector3(0, 6, 3000), 480), nullptr);
    Throw(0, 20, 4160, 40, 0);
    traj.state.onIce = 0;
    PUCK_Step(puck, &traj);
    AI_GetNet(AI_HANDLE_NET_POS)->trajectory = nullptr;
    EXPECT_GT(traj.position.z, 4180.0f);
    EXPECT_EQ(RULES().ruleevent.reason, RULE_GOAL);
}

TEST_F(PuckStep, StickControlBySpeed) {
    AITuning& t = AI_GetTuning();
    t.SureControlSpeed = 105;
    t.MaxControlSpeed = 160;
    t.ControlRatingFloor = 0.9f;
    t.ControlTeamWeight = 0.9f;
    for (float& c : t.controlchance)
        c = 0.5f;
    PuckControlQuery q;
    q.restricted = true;
    q.rating = 50;
    q.speed = 104;
    EXPECT_TRUE(PUCK_SkaterControls(q));
    q.speed = 170;
    EXPECT_FALSE(PUCK_SkaterControls(q));
    t.controlchance[0] = 1.0f; // a whole chance holds at any speed
    EXPECT_TRUE(PUCK_SkaterControls(q));
    t.controlchance[0] = 0.5f;
    // An opponent's puck with a recorded touch: the team's value comes off.
    q.opponentsPuck = q.lastTouchRecorded = true;
    q.teamReduction = 0.6f;
    q.speed = 140;
    EXPECT_FALSE(PUCK_SkaterControls(q));
    // Between: 0.5 x 0.95 x (0.1 x 0.125 + 0.9) = 0.433, so a draw below 43.
    q = PuckControlQuery();
    q.restricted = true;
    q.rating = 50;
    q.speed = 140;
    const bool expected = PeekMatchRandom(100) < 43;
    EXPECT_EQ(PUCK_SkaterControls(q), expected);
    // Below the mean of the two speeds an unrestricted skater always holds it.
    q.restricted = false;
    q.speed = 130;
    EXPECT_TRUE(PUCK_SkaterControls(q));
}

TEST_F(PuckStep, TouchListsKeepThreeDistinctPlayersNewestFirst) {
    Coach* c = COACH_Get(0);
    c->touchers[0] = c->touchers[1] = c->touchers[2] = -1;
    const struct {
        int handle;
        int list[3];
    } steps[] = {
        {3, {3, -1, -1}}, {4, {4, 3, -1}}, {4, {4, 3, -1}}, {3, {3, 4, -1}}, {5, {5, 3, 4}}};
    for (const auto& s : steps) {
        PUCK_RecordTouch(AI_GetObject(s.handle), false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c->touchers[i], s.list[i]) << s.handle << " " << i;
    }
    EXPECT_EQ(GAME_GetLastTouchHandle(), 5);
}

// A flying, hidden puck with a shot and a pass under way goes to a skater,
// then to a goalie of the other team.
TEST_F(PuckStep, GivingThePuckMakesTheCarrier) {
    Throw(0, 40, 0, 20, 0, 5);
    PUCK_SetVisible(false);
    SHOT_GetCurrent().actor = 7;
    SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE | SHOT_FLAG_RELEASED;
    PASS_GetCurrent().receiver = 3;
    puck->zoneLatch = 1;
    GAME_SetPuckOwner(5);
    for (int side = 0; side < 2; ++side) {
        Coach* c = COACH_Get(side);
        c->touchers[0] = 10 + side;
        c->touchers[1] = 12 + side;
        c->touchers[2] = 14 + side;
    }
    CAIObject* skater = AI_GetObject(3);
    skater->puckLockout = 9;
    const int team = skater->team;

    CUE_Clear();
    EXPECT_TRUE(PUCK_GiveTo(skater));
    // The scene shows the puck again.
    ASSERT_FALSE(CUE_Current().Empty());
    EXPECT_EQ(CUE_Current().Order().back().kind, CueKind<CuePuckVisible>);
    EXPECT_EQ(CUE_Current().Of<CuePuckVisible>().back().visible, 1);
    EXPECT_EQ(puck->ownerHandle, 3);
    EXPECT_EQ(g_PuckPossession.carrier, 3);
    // He is the carrier every role and decision reads, and his team attacks.
    EXPECT_EQ(AI_GetPuckCarrier(), skater->skater);
    EXPECT_EQ(RULES().possessionTeam, team);
    EXPECT_EQ(puck->possessionCounter, 0);
    EXPECT_FALSE(SHOT_IsActive());
    EXPECT_FALSE(PASS_HasReceiver());
    EXPECT_EQ(puck->zoneLatch, 0);
    EXPECT_EQ(puck->possessionCode, 4);
    EXPECT_EQ(GAME_GetPuckOwner(), 4);
    EXPECT_EQ(g_MatchSide.previousowner, 5);
    EXPECT_EQ(PUCK_Get()->owner, 3); // the match record's carrier follows
    ASSERT_EQ(world.recorder.Of(EV_STORY_CUE).size(), 1u);
    EXPECT_EQ(world.recorder.Of(EV_STORY_CUE)[0]->args[0], 3);
    EXPECT_EQ(world.recorder.Of(EV_STORY_CUE)[0]->args[1], 48);
    EXPECT_EQ(traj.velocity.y, 0.0f);
    EXPECT_EQ(puck->visible, 1);
    EXPECT_EQ(skater->puckLockout, 0);
    const Coach* own = COACH_Get(team);
    const Coach* other = COACH_Get(1 - team);
    EXPECT_EQ(own->touchers[0], 3);
    EXPECT_EQ(other->touchers[0], 11 - team); // the newest entry is kept
    EXPECT_EQ(other->touchers[1], -1);
    EXPECT_EQ(other->touchers[2], -1);

    // A goalie leaves the possession code as it was and pairs himself with
    // the last toucher for the save summary.
    GAME_SetPuckOwner(3);
    SITUATION_Reset();
    CAIObject* goalie = AI_GetObject(team == 0 ? 38 : 18);
    EXPECT_TRUE(PUCK_GiveTo(goalie));
    EXPECT_EQ(puck->ownerHandle, goalie->handle);
    EXPECT_EQ(AI_GetPuckCarrier(), goalie->skater);
    EXPECT_EQ(puck->possessionCode, 3);
    EXPECT_EQ(GAME_GetPuckOwner(), 3);
    EXPECT_EQ(SITUATION_GetParams().word[4], goalie->handle);
    EXPECT_EQ(SITUATION_GetParams().word[5], 3);
    EXPECT_EQ(own->touchers[1], -1); // his opponents' list is cut to its newest
    EXPECT_EQ(own->touchers[0], 3);

    // Nobody to give it to: nothing changes.
    EXPECT_TRUE(PUCK_GiveTo(static_cast<CAIObject*>(nullptr)));
    EXPECT_EQ(puck->ownerHandle, goalie->handle);
    puck->SetOwnerHandle(-1);
}

TEST_F(PuckStep, BodyContactCapsAndWideRebounds) {
    AITuning& t = AI_GetTuning();
    t.BodyMaxRise = 25;
    t.BodyMaxSpeed = 60;
    t.ReboundSpeedFactor = 1.35f;
    CFVector3 v(0, 50, 40); // too steep: scaled to the rise, then fine
    PUCK_CapBodyVelocity(&v);
    EXPECT_FLOAT_EQ(v.y, 25.0f);
    EXPECT_FLOAT_EQ(v.z, 20.0f);
    v = CFVector3(80, 10, 60); // too fast flat: scaled to 60 across
    PUCK_CapBodyVelocity(&v);
    EXPECT_NEAR(MATH_length2d(v.x, v.z), 60.0f, 1e-4f);
    EXPECT_NEAR(v.y, 6.0f, 1e-4f);

    // A rebound straight back out of a net at -z toward centre ice: aimed
    // 20 degrees off the end line, reached within the 80-degree limit.
    const CFVector3 out = PUCK_KickRebound(CFVector3(10, 0, 40), false, false);
    EXPECT_NEAR(out.Length(), MATH_sqrt(1700.0f) * 1.35f, 1e-3f);
    const float turned = MATH_acos((out.x * 10 + out.z * 40) / (out.Length() * MATH_sqrt(1700.0f)));
    EXPECT_NEAR(turned / kAngleDegree, 80.0f, 0.01f); // the aim lies farther off
    EXPECT_GT(out.x, 0.0f);
    // A rebound already near the aim takes the aim.
    const CFVector3 near = PUCK_KickRebound(CFVector3(40, 0, -10), false, false);
    EXPECT_NEAR(near.z / near.x, -0.342f / 0.9396f, 1e-3f);
    EXPECT_EQ(PUCK_KickRebound(CFVector3(0, 0, 0), true, false).x, 0.0f);
}

TEST_F(PuckStep, LaunchHelpers) {
    CFVector3 v;
    traj.SetPosition3(0, 6, 0);
    EXPECT_TRUE(PUCK_BallisticVelocity(traj, CFVector3(0, 6, 0), CFVector3(0, 6, 300), 30, 50, &v));
    EXPECT_NEAR(v.z, 30.0f, 1e-4f);
    EXPECT_NEAR(v.y, 12.5f, 1e-4f); // rises and falls back over 10 ticks
    EXPECT_NEAR(PUCK_HeightAfter(traj, 6, v.y, 10), 6.0f, 1e-3f);
    EXPECT_FALSE(PUCK_BallisticVelocity(traj, CFVector3(0, 6, 0), CFVector3(0, 6, 300), 30, 5, &v));
    EXPECT_EQ(v.y, 5.0f);
    EXPECT_FALSE(PUCK_BallisticVelocity(traj, CFVector3(0, 6, 0), CFVector3(0, 6, 0), 30, 5, &v));

    Throw(0, 6, 3000, 60, 0);
    EXPECT_TRUE(PUCK_IsHeadingIntoNet(traj, 1));
    EXPECT_FALSE(PUCK_IsHeadingIntoNet(traj, 0));
    Throw(200, 6, 3000, 60, 0);
    EXPECT_FALSE(PUCK_IsHeadingIntoNet(traj, 1));
}

// Possession codes against the carrier: a release by a shot (mode 1) writes
// its code, any release leaves the puck loose, and the carrier handle moves
// only with the owner.
TEST_F(PuckStep, ReleasesLeaveTheCarrierAndShotsWriteTheirCode) {
    Throw(0, 6, 0, 0, 0);
    CAIObject* skater = AI_GetObject(4);
    PUCK_GiveTo(skater);
    ASSERT_EQ(PUCK_Get()->owner, 4);
    // Each tick he carries it counts, which his decisions wait on.
    PUCK_Update();
    PUCK_Update();
    EXPECT_EQ(g_PuckPossession.frameswithpuck, 2);
    skater->ReleasePuck(0);
    EXPECT_EQ(puck->ownerHandle, -1);
    EXPECT_EQ(PUCK_Get()->owner, -1);
    EXPECT_EQ(AI_GetPuckCarrier(), nullptr);
    EXPECT_EQ(RULES().previouscarrier, 4);
    EXPECT_EQ(GAME_GetPuckOwner(), 4); // a plain release keeps the code
    PUCK_GiveTo(skater);
    skater->ReleasePuck(1);
    EXPECT_EQ(PUCK_Get()->owner, -1);
    EXPECT_EQ(GAME_GetPuckOwner(), 0);
    EXPECT_EQ(g_MatchSide.previousowner, 4);
    EXPECT_EQ(puck->possessionCode, 0);
}

struct PuckPickups : PuckStep {
    void SetUp() override {
        PuckStep::SetUp();
        AITuning& t = AI_GetTuning();
        t.StickReach = 90;
        t.HandReach = 75;
        t.SureControlSpeed = 105;
        t.puckReachFeet = 10;
        MATCH().framecounter = 1000; // long after the last drop
        RULES().possessionTeam = -1;
        for (int team = 0; team < 2; ++team) {
            TeamLineup* l = TEAMLINEUP_Get(team);
            for (Skater*& slot : l->slot)
                slot = nullptr;
            l->occupied = 1;
        }
    }
    // The player in a line-up slot, standing at (x, z).
    void Put(int handle, int slot, float x, float z) {
        Skater* s = SKATER_Get(handle);
        TEAMLINEUP_Get(s->team)->slot[slot] = s;
        world.Place(handle, x, z);
        if (auto* skel = dynamic_cast<CSkelTrajectory*>(AI_GetObject(handle)->trajectory)) {
            skel->SetPosition3(x, 0, z);
            skel->previousPosition = skel->position;
        }
    }
    // The loose puck sliding at (x, z) along +z, the lists sorted to it.
    void Slide(float x, float z, float speed) {
        Throw(x, 6, z, speed, 0);
        traj.previousPosition = CFVector3(x, 6, z - speed);
        RecordAt(x, z, 6);
        for (int team = 0; team < 2; ++team)
            TEAMLIST_Rebuild(COACH_Get(team));
    }
};

// Two players of both teams reach the same puck: team 0's takes it, with the
// code, the carrier and the opponents' touch list as any hand-over leaves.
TEST_F(PuckPickups, TeamZeroWinsATieAndTheSpeedDecidesControl) {
    Put(3, 1, 0, 0);
    Put(23, 1, 0, 0);
    struct Case {
        float speed, height;
        int owner;
    } const cases[] = {{104, 6, 3}, {170, 6, -1}, {60, 30, -1}};
    for (const Case& c : cases) {
        puck->SetOwnerHandle(-1);
        for (int h : {3, 23})
            AI_GetObject(h)->pickupDelay = 0;
        Slide(0, 10, c.speed);
        traj.position.y = c.height;
        const bool allowed = PUCK_CanBePickedUp(puck, traj);
        if (allowed)
            PUCK_CheckPickups(puck, traj);
        EXPECT_EQ(puck->ownerHandle, c.owner) << c.speed << " " << c.height;
        EXPECT_EQ(c.owner >= 0, GAME_GetPuckOwner() == 4 && allowed) << c.speed;
        GAME_SetPuckOwner(0);
    }

    // Out of reach of the list (both far away): nobody.
    puck->SetOwnerHandle(-1);
    Put(3, 1, 0, 2000);
    Put(23, 1, 0, 2000);
    Slide(0, 10, 30);
    EXPECT_FALSE(PUCK_CheckPickups(puck, traj));
    EXPECT_EQ(puck->ownerHandle, -1);
}

// The puck tick runs the pickup pass on a loose puck; the taking is
// reported once.
TEST_F(PuckPickups, TheTickPicksUpAndReportsTheTaking) {
    Put(23, 1, 0, 0);
    RULES().possessionTeam = 0;
    Slide(0, 10, 8);
    PUCK_Step(puck, &traj);
    EXPECT_EQ(puck->ownerHandle, 23);
    EXPECT_EQ(GAME_GetPuckOwner(), 4);
    ASSERT_EQ(world.recorder.Of(34).size(), 1u);
    EXPECT_EQ(world.recorder.Of(34)[0]->args[0], 23);
}

// A goalie's catch credits the shot on goal to the attacking team's last
// toucher, against the goalie in net; a shot he is not to stop stays loose.
TEST_F(PuckPickups, AGoalieCatchCreditsTheShot) {
    auto* goalie = dynamic_cast<tGoalie*>(AI_GetObject(38));
    ASSERT_NE(goalie, nullptr);
    Put(38, 0, 0, 4000);
    for (int team = 0; team < 2; ++team)
        COACH_Get(team)->touchers[0] = team == 0 ? 3 : 24;
    const int attacking = (Coach::AttackDirection(COACH_Get(0)) == 1) ? 0 : 1;
    SHOT_GetCurrent().actor = 3;
    SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE | SHOT_FLAG_QUICK;
    goalie->saveSucceeds = 0;
    Slide(0, 4010, 20);
    EXPECT_FALSE(PUCK_CheckPickups(puck, traj));
    EXPECT_TRUE(world.recorder.Of(EV_SHOT_SAVED).empty());

    goalie->saveSucceeds = 1;
    EXPECT_TRUE(PUCK_CheckPickups(puck, traj));
    EXPECT_EQ(puck->ownerHandle, 38);
    const auto shots = world.recorder.Of(EV_SHOT_SAVED);
    ASSERT_EQ(shots.size(), 1u);
    ShotOnGoalEvent e;
    std::memcpy(&e, shots[0]->payload.data(), sizeof e);
    EXPECT_EQ(e.shooter, attacking == 0 ? 3 : 24);
    EXPECT_EQ(e.goalie, std::uint8_t(COACH_GoalieInNetHandle(COACH_Get(1 - attacking)) & 0xFF));
    EXPECT_EQ(e.forced, 0);
    EXPECT_EQ(e.shotBy, 3);
    ASSERT_EQ(world.recorder.Of(58).size(), 1u); // a quick shot
    EXPECT_EQ(world.recorder.Of(58)[0]->args[0], 3);
}

// The credit needs a shot or force and live play; the save statistic sets
// code 3 and draws a style.
TEST_F(PuckStep, ShotCreditsAndSaveRecords) {
    COACH_Get(0)->touchers[0] = 3;
    COACH_Get(1)->touchers[0] = 24;
    PUCK_Get()->position[2] = 4000;
    PUCK_CreditShotAtNet(false, PUCK_Get(), 0); // no shot recorded
    EXPECT_TRUE(world.recorder.Of(EV_SHOT_SAVED).empty());
    GAME_SetStoppage();
    PUCK_CreditShotAtNet(true, PUCK_Get(), 1);
    EXPECT_TRUE(world.recorder.Of(EV_SHOT_SAVED).empty());
    GAME_ClearStoppage();
    PUCK_CreditShotAtNet(true, PUCK_Get(), 1);
    ASSERT_EQ(world.recorder.Of(EV_SHOT_SAVED).size(), 1u);
    const auto& bytes = world.recorder.Of(EV_SHOT_SAVED)[0]->payload;
    EXPECT_EQ(bytes[4], 1); // forced
    EXPECT_EQ(bytes[5], 1);
    EXPECT_EQ(bytes[6], 255); // no shooter
    EXPECT_TRUE(world.recorder.Of(58).empty());

    Throw(30, 6, 4100, 5, 0);
    std::vector<int> styles;
    for (int i = 0; i < 40; ++i)
        PUCK_RecordSave(AI_GetObject(38), traj, i % 2 == 0);
    EXPECT_EQ(GAME_GetPuckOwner(), 3);
    const auto saves = world.recorder.Of(EV_SAVE);
    ASSERT_EQ(saves.size(), 40u);
    SaveEvent e;
    std::memcpy(&e, saves[0]->payload.data(), sizeof e);
    EXPECT_EQ(e.goalie, 38);
    EXPECT_EQ(e.position[0], 30.0f);
    EXPECT_EQ(e.position[2], 4100.0f);
    EXPECT_EQ(e.loose, 1);
    EXPECT_EQ(e.shooter, 255);
    for (const auto* r : saves) {
        std::memcpy(&e, r->payload.data(), sizeof e);
        EXPECT_TRUE(e.style == 1 || e.style == 2 || e.style == 4 || e.style == 8) << int(e.style);
    }
}

// The carrier entering the attacking zone 240 to 720 beyond the blue line
// is reported once per possession.
TEST_F(PuckStep, ZoneEntryIsReportedOncePerPossession) {
    auto* carrier = dynamic_cast<tThinkingBiped*>(AI_GetObject(3));
    ASSERT_NE(carrier, nullptr);
    carrier->attacksPositive = 1;
    PUCK_GiveTo(carrier);
    const float blue = AIARENA_Get().blueline;
    for (const float z : {blue + 100, blue + 300, blue + 400}) {
        carrier->trajectory->SetPosition3(0, 0, z);
        PUCK_TickEvents(puck, traj);
    }
    ASSERT_EQ(world.recorder.Of(94).size(), 1u);
    EXPECT_EQ(world.recorder.Of(94)[0]->args[0], carrier->team);
    PUCK_GiveTo(carrier); // a new possession
    PUCK_TickEvents(puck, traj);
    EXPECT_EQ(world.recorder.Of(94).size(), 2u);
    puck->SetOwnerHandle(-1);
}

// Players' bodies as boxes standing on the ice, the collision library on the
// C heap.
struct PuckBodies : PuckPickups {
    struct HeapAllocator final : GEOMLIB::IAllocator {
        void* Alloc(std::size_t size, const char*) noexcept override {
            return std::calloc(1, size);
        }
        void Free(void* block) override { std::free(block); }
    };
    void SetUp() override {
        PuckPickups::SetUp();
        GEOMLIB::SetAllocator(&heap);
        GEOMLIB::GeomLib()->Init(&heap, GEOMLIB::CGeomLib::kGameContacts);
        PHYSICS_Init();
        AI_GetTuning().GoalieStealRadius = 60;
        AI_GetTuning().BodyRestitution = 0.24f;
        AI_GetTuning().BodyMaxSpeed = 60;
        AI_GetTuning().BodyMaxRise = 25;
    }
    void TearDown() override {
        for (int h = 0; h < AI_HANDLES; ++h)
            if (CAIObject* a = AI_GetObject(h))
                a->collision = nullptr;
        for (CBodyCollision* set : sets)
            delete set;
        PHYSICS_Shutdown();
        GEOMLIB::CGeomLib::Shutdown();
        GEOMLIB::SetAllocator(nullptr);
        PuckPickups::TearDown();
    }
    // A 40 x 60 x 40 body of the given part standing at (x, z) for the player.
    void Body(int handle, float x, float z, int part) {
        auto* set = new CNetCollision;
        auto* box = new ("test") GEOMLIB::CGeomOBB;
        ASSERT_NE(box, nullptr);
        box->SetHalf(20, 30, 20);
        box->partId = static_cast<std::uint8_t>(part);
        ASSERT_TRUE(set->AddShape(box));
        CFMatrix4 at = g_IdentityMatrix;
        at.m[3][0] = x;
        at.m[3][1] = 30;
        at.m[3][2] = z;
        set->TransformAll(at);
        set->TransformAll(at); // standing still
        sets.push_back(set);
        AI_GetObject(handle)->collision = set;
    }
    // The loose puck flown this tick from (x0, z) to (x1, z), 20 high.
    void Flown(float x0, float x1, float z) {
        Throw(x1, 20, z, 0, 0);
        traj.previousPosition = CFVector3(x0, 20, z);
        traj.SetVelocity(CFVector3(x1 - x0, 0, 0));
        RecordAt(x1, z, 20);
    }
    HeapAllocator heap;
    std::vector<CBodyCollision*> sets;
};

// A carried puck whose path from the carrier passes through an opposing
// goalie's body is his; a team-mate goalie's body leaves the carry alone.
TEST_F(PuckBodies, AnOpposingGoalieTakesACarriedPuckHisBodyTouches) {
    for (const int goalieHandle : {38, 18}) {
        Body(goalieHandle, 30, 3000, 3);
        Put(3, 1, 0, 3000);
        Put(goalieHandle, 0, 30, 3010);
        Throw(60, 6, 3000, 0, 0); // carried just beyond him
        PUCK_SetOwnerHandle(3);
        RecordAt(60, 3000, 6);
        for (int team = 0; team < 2; ++team)
            TEAMLIST_Rebuild(COACH_Get(team));
        PUCK_CheckCarriedContacts(puck, traj);
        EXPECT_EQ(puck->ownerHandle, goalieHandle == 38 ? 38 : 3) << goalieHandle;
        AI_GetObject(goalieHandle)->collision = nullptr;
        TEAMLINEUP_Get(SKATER_Get(goalieHandle)->team)->slot[0] = nullptr;
    }
    puck->SetOwnerHandle(-1);
}

// A shot into the goalie's glove is caught on the flight's first goalie
// contact: credited, saved, held and hidden with code 4. The same glove later
// in the flight only saves; the puck bounces off, still loose.
TEST_F(PuckBodies, TheGloveHoldsOnlyTheFirstGoalieContactOfAFlight) {
    auto* goalie = dynamic_cast<tGoalie*>(AI_GetObject(38));
    ASSERT_NE(goalie, nullptr);
    goalie->goalieFlags = 0;
    Put(38, 0, 0, 3000);
    Body(38, 0, 3000, 34);
    COACH_Get(0)->touchers[0] = 3;
    COACH_Get(1)->touchers[0] = 24;
    struct Case {
        bool relaunch;
        int owner, loose;
    } const cases[] = {{true, 38, 0}, {false, -1, 1}};
    for (const Case& c : cases) {
        world.recorder.Clear();
        puck->SetOwnerHandle(-1);
        PUCK_SetVisible(true);
        if (c.relaunch)
            PUCK_LaunchToward(&traj, CFVector3(0, 0, 0), 0);
        SHOT_GetCurrent().actor = 3;
        SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE;
        Flown(-60, 60, 3000);
        PUCK_CheckPlayerContacts(puck, &traj);
        EXPECT_EQ(puck->ownerHandle, c.owner) << c.relaunch;
        EXPECT_EQ(puck->visible, c.owner >= 0 ? 0 : 1);
        EXPECT_EQ(goalie->touchedThisTick, 1);
        EXPECT_EQ(puck->bodyTouchedGoalie, 1);
        EXPECT_FALSE(SHOT_IsActive());
        ASSERT_EQ(world.recorder.Of(EV_SHOT_SAVED).size(), 1u) << c.relaunch;
        EXPECT_EQ(world.recorder.Of(EV_SHOT_SAVED)[0]->payload[5], 1); // extra
        const auto saves = world.recorder.Of(EV_SAVE);
        ASSERT_EQ(saves.size(), 1u);
        SaveEvent e;
        std::memcpy(&e, saves[0]->payload.data(), sizeof e);
        EXPECT_EQ(e.goalie, 38);
        EXPECT_EQ(e.loose, c.loose);
        EXPECT_EQ(GAME_GetPuckOwner(), c.owner >= 0 ? 4 : 3);
        if (c.owner >= 0) {
            EXPECT_EQ(traj.contactWeight, 1.0f);
        } else {
            EXPECT_GE(traj.contactWeight, 0.0f);
            EXPECT_LE(traj.contactWeight, 1.0f);
            EXPECT_LT(traj.position.x, 60.0f); // stopped at his body
        }
    }
}

// A skater's body in a shot's path blocks it: event 40, the touch, and the
// puck stopped at him within the body caps.
TEST_F(PuckBodies, ASkaterBlocksAShot) {
    Put(23, 1, 0, 0);
    Body(23, 0, 0, 3);
    GAME_RecordLastTouch(SKATER_Get(3));
    COACH_Get(1)->touchers[0] = -1;
    SHOT_GetCurrent().actor = 3;
    SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE;
    Flown(-100, 100, 0);
    PUCK_CheckPlayerContacts(puck, &traj);
    EXPECT_EQ(puck->ownerHandle, -1);
    ASSERT_EQ(world.recorder.Of(EV_EVENT40).size(), 1u);
    EXPECT_EQ(world.recorder.Of(EV_EVENT40)[0]->args[0], 23);
    EXPECT_EQ(world.recorder.Of(EV_EVENT40)[0]->args[1], 3);
    EXPECT_FALSE(SHOT_IsActive());
    EXPECT_EQ(COACH_Get(1)->touchers[0], 23);
    EXPECT_LE(traj.velocity.x, 0.0f); // not through him (the body's material decides the bounce)
    EXPECT_LE(MATH_length2d(traj.velocity.x, traj.velocity.z), 60.0f + 1e-3f);
    EXPECT_LT(traj.position.x, -20.0f);

    // Far from the puck (480 or more) nobody is tested.
    world.recorder.Clear();
    Put(23, 1, 0, 600);
    Flown(-100, 100, 0);
    PUCK_CheckPlayerContacts(puck, &traj);
    EXPECT_EQ(traj.position.x, 100.0f);
    EXPECT_EQ(AI_GetObject(23)->touchedThisTick, 0);
}

// A goalie whose save may control the rebound keeps the body's bounce when
// the save model's chance says so, else the puck leaves 1.35 times as fast;
// either way the contact is recorded on the trajectory and the rules see his
// touch.
TEST_F(PuckBodies, TheSaveModelDecidesWhetherTheGoalieControlsTheRebound) {
    auto* goalie = dynamic_cast<tGoalie*>(AI_GetObject(38));
    ASSERT_NE(goalie, nullptr);
    ASSERT_TRUE(GoalieSaveModel::Create());
    goalie->goalieFlags = 0;
    goalie->attacksPositive = 0;
    Put(38, 0, 0, 3000);
    Body(38, 0, 3000, 5); // a pad: nothing is caught
    AI_GetTuning().ReboundControlScale = 1.0f;
    AI_GetTuning().ReboundSpeedFactor = 1.35f;
    // The shot flies one tick into the pad's front face, 30 high (no pickup).
    auto shoot = [&](float speed, std::uint8_t control, int rating) {
        const float vx = speed / 3.0f;
        Throw(-vx, 30, 2980 - speed, 0, 0);
        traj.SetVelocity(CFVector3(vx, 0, speed));
        RecordAt(0, 2980, 30);
        for (int team = 0; team < 2; ++team)
            TEAMLIST_Rebuild(COACH_Get(team));
        puck->SetOwnerHandle(-1);
        goalie->reboundControl = control;
        goalie->puckLockout = 0;
        SKATER_Get(38)->current[8] = static_cast<std::uint8_t>(rating);
        RULES().ruleevent.lasttouchteam = 0;
        RULES().ruleevent.team = 0;
        PUCK_Step(puck, &traj);
        EXPECT_EQ(goalie->touchedThisTick, 1);
        return traj.velocity;
    };
    struct Case {
        float speed;
        int rating;
        bool kicked;
    } const cases[] = {
        {240, 50, false}, // fast at a poor rating: chance 999, the bounce stands
        {120, 100, true}, // slow at a top rating: chance 0, kicked wide
    };
    for (const Case& c : cases) {
        const CFVector3 plain = shoot(c.speed, 0, c.rating);
        ASSERT_GT(plain.Length(), 4.0f) << c.speed; // a real bounce, not a nudge
        const CFVector3 v = shoot(c.speed, 1, c.rating);
        EXPECT_EQ(puck->ownerHandle, -1);
        if (c.kicked) {
            EXPECT_NEAR(v.Length(), plain.Length() * 1.35f, 1e-3f) << c.speed;
            EXPECT_LT(v.z, 0.0f); // away from his net, not through him
        } else {
            EXPECT_EQ(v.x, plain.x) << c.speed;
            EXPECT_EQ(v.z, plain.z) << c.speed;
        }
        EXPECT_GE(traj.contactWeight, 0.0f);
        EXPECT_LE(traj.contactWeight, 1.0f);
        EXPECT_NEAR(traj.contactPoint.z, traj.position.z, 0.01f);
        EXPECT_EQ(RULES().ruleevent.lasttouchteam, 1); // the goalie's touch reached the rules
    }
    GoalieSaveModel::Destroy();
}

// Without a save model or with a damaged scale the chance is 0, never NaN.
TEST_F(PuckStep, TheReboundChanceIsBoundedWithoutAModel) {
    GoalieSaveModel::Destroy();
    for (const float scale : {1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        AI_GetTuning().ReboundControlScale = scale;
        int kept = 0;
        for (int i = 0; i < 200; ++i)
            kept += PUCK_GoalieControlsRebound(AI_GetObject(38), 300) ? 1 : 0;
        EXPECT_LT(kept, 5) << scale; // only a draw of 0
    }
}

// A skater in a planned reception reaches with his stick only within half a
// frame of its planned contact; near the boards he reaches any time, and a
// touch three frames after the plan fails the reception and locks him out
// for the rest of it.
TEST_F(PuckPickups, APlannedReceptionTouchesOnTimeAndFailsWhenLate) {
    static const tISolverAnimData reception{}; // a one-timer (kind 0)
    CAIObject* skater = AI_GetObject(3);
    const float half = AIARENA_Get().halfwidth;
    struct Case {
        float x;     // where he stands
        float after; // frames after the planned contact
        int owner;
        int storedTick; // -1: the reception's touch is cleared
        int lockout;
    } const cases[] = {
        {0, 2.0f, -1, -1, 0},           // off time: his stick does not reach
        {0, 0.25f, 3, 0, 0},            // on time
        {half - 100, 1.0f, 3, 1, 0},    // by the boards, a little late
        {half - 100, 3.0f, -1, -1, 27}, // by the boards, too late
    };
    for (const Case& c : cases) {
        puck->SetOwnerHandle(-1);
        skater->pickupDelay = 0;
        skater->puckLockout = 0;
        skater->solverNode = &reception;
        skater->receiving = true;
        Skater* rec = SKATER_Get(3);
        rec->receptionTick = -1;
        AI_GetTuning().ReceptionSlack = 3;
        Put(3, 1, c.x, 0);
        const float planned = AISOLVER_GetContactFrame(skater);
        skater->anim.playing = true;
        skater->anim.frame = planned + c.after;
        skater->anim.endframe = planned + 30.0f;
        Slide(c.x, 10, 8);
        PUCK_Step(puck, &traj);
        EXPECT_EQ(puck->ownerHandle, c.owner) << c.x << " " << c.after;
        const int expectedTick = c.storedTick < 0 ? -1 : static_cast<int>(planned + c.after);
        EXPECT_EQ(rec->receptionTick, expectedTick) << c.x << " " << c.after;
        EXPECT_EQ(skater->puckLockout, c.lockout) << c.x << " " << c.after;
        skater->solverNode = nullptr;
        skater->receiving = false;
        skater->anim.playing = false;
    }
}

// A player in the pass action reaches with his hands only at its steps 5
// and 6 (the pickup pass keeps such a player away, so his contact is asked
// directly). The puck flies above his stick, 40 over his hand.
TEST_F(PuckPickups, HandsReachDuringThePassActionsCatchingSteps) {
    CAIObject* skater = AI_GetObject(3);
    auto* skel = dynamic_cast<CSkelTrajectory*>(skater->trajectory);
    ASSERT_NE(skel, nullptr);
    Put(3, 1, 0, 0);
    CAnimRequest request; // an animation plays
    CAnimCtrl playing;
    request.active = &playing;
    skel->animPart = &request;
    CFVector3 hand;
    skel->GetBonePosition(23, &hand);
    SAIControl* control = AI_GetControlRecord(3);
    struct Case {
        int kind, step;
        bool touched;
    } const cases[] = {{1, 5, true}, {1, 6, true}, {1, 4, false}, {1, 7, false}, {2, 5, false}};
    for (const Case& c : cases) {
        control->actionKind = c.kind;
        control->actionStep = c.step;
        Throw(hand.x, hand.y + 40, hand.z, 8, 0);
        traj.previousPosition = traj.position;
        EXPECT_EQ(PUCK_CheckStickContact(skater, traj, true), c.touched) << c.kind << c.step;
        EXPECT_FALSE(PUCK_CheckStickContact(skater, traj, false)) << c.kind << c.step;
    }
    control->actionKind = control->actionStep = 0;
    skel->animPart = nullptr;
    request.active = nullptr;
}

// The body resolution takes its velocity from the stored momentum through
// the inverse mass before it bounces.
TEST_F(PuckBodies, TheBodyVelocityFollowsItsMomentum) {
    CPuckBody body;
    body.SetPositions(CFVector3(0, 30, 0), CFVector3(0, 30, 0));
    GEOMLIB::DynamicState& st = body.Current();
    body.inverseMass = 0.5f;
    st.momentum = CFVector4(40, 0, -20, 0);
    st.velocity = CFVector4(0, 0, 0, 0);
    EXPECT_FALSE(PUCK_StepBody(&body));
    EXPECT_FLOAT_EQ(body.Current().velocity.x, 20.0f);
    EXPECT_FLOAT_EQ(body.Current().velocity.z, -10.0f);
}

// A player seated on the bench (his figure in mode 1) is not touched by the
// puck even when it flies through his body.
TEST_F(PuckBodies, ASeatedPlayerIsNotTouched) {
    MEM_init();
    MEM_setuppools(0);
    CSkeleton::InitMaxBones(50);
    const std::vector<std::uint8_t> bytes = animwrite::WriteSkeleton(animwrite::PlayerSkeleton());
    auto* image = static_cast<std::uint8_t*>(HEAP_alloc("skeleton", std::int32_t(bytes.size()), 0));
    ASSERT_NE(image, nullptr);
    std::memcpy(image, bytes.data(), bytes.size());
    CSkeleton skeleton;
    ASSERT_TRUE(skeleton.Load(image, -1));
    ASSERT_TRUE(PLAYERANIM_CreateParts(&skeleton, 41));
    Put(23, 1, 0, 0);
    Body(23, 0, 0, 3);
    for (const int mode : {1, 2}) {
        PLAYERANIM_GetParts()->GetPlayer(23)->SetMode(mode);
        AI_GetObject(23)->touchedThisTick = 0;
        Throw(-100, 20, 0, 0, 0);
        traj.SetVelocity(CFVector3(200, 0, 0));
        RecordAt(100, 0, 20);
        PUCK_Step(puck, &traj);
        EXPECT_EQ(AI_GetObject(23)->touchedThisTick, mode == 1 ? 0 : 1) << mode;
        EXPECT_EQ(traj.position.x > 50.0f, mode == 1) << mode;
    }
    PLAYERANIM_ReleaseParts();
    skeleton.Unload();
    CSkeleton::ReleaseBuffers();
}

} // namespace

// A touch of the loose puck reaches the rules before the last touch moves to
// the toucher; the referee's touches never do.
TEST_F(PuckStep, TheRulesHearOfEachPlayersTouchOfALoosePuck) {
    RuleEventBlock& r = RULES().ruleevent;
    Throw(0, 0, 0, 0, 0);
    GAME_RecordLastTouch(SKATER_Get(3));
    r.lasttouchteam = 0;
    r.icing = 2; // touch icing pending against team 0
    PUCK_RecordTouch(AI_GetObject(AI_HANDLE_REFEREE), false);
    EXPECT_EQ(r.lasttouchteam, 0);
    EXPECT_EQ(r.icing, 2);
    PUCK_RecordTouch(AI_GetObject(3), false); // the icing team reaches it first
    EXPECT_EQ(r.lasttouchteam, 0);
    EXPECT_NE(r.icing, 2);
    ASSERT_EQ(world.recorder.Of(35).size(), 1u);
    EXPECT_EQ(world.recorder.Of(35)[0]->args[0], 3);
    PUCK_RecordTouch(AI_GetObject(21), false);
    EXPECT_EQ(r.lasttouchteam, 1);
    EXPECT_EQ(GAME_GetLastTouchHandle(), 21);
}
