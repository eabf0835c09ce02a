#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/team/goalie/goaliepose.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/statevisitor.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/teamcalls.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/math/trig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

class Goalies : public ::testing::Test {
protected:
    void SetUp() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        MATCH().endsflag = 0;
        MATCH().faceoff.phase = 0;
        AI_ConnectTeamAI();
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        NET_Get(44)->position[2] = -4166;
        NET_Get(45)->position[2] = 4166;
        g = AI_GetGoalie(0, 0);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->GetDefendNet(), nullptr);
        // Team 0 defends the net at the positive end.
        ASSERT_GT(NET_Get(g->GetDefendNet()->handle)->position[2], 0);
        g->trajectory = nullptr;
        g->controller = -1; // the computer's goalie
    }
    void TearDown() override { AI_DestroyObjects(); }
    // The records lead, as the match flow's placements.
    void Place(float x, float z) {
        Skater* s = SKATER_Get(g->handle);
        s->position[0] = x;
        s->position[2] = z;
        AI_TakeRecordPlacement(g);
    }
    void PlacePuck(float x, float z) {
        PUCK_Get()->position[0] = x;
        PUCK_Get()->position[2] = z;
        AI_TakeRecordPlacement(AI_GetPuck());
    }
    tGoalie* g = nullptr;
};

TEST_F(Goalies, ActorOwnsRecordAndPoseAndAnswersItsSlots) {
    for (int h : {18, 19, 38, 39}) {
        auto* a = static_cast<tGoalie*>(AIOBJ_Get(h));
        ASSERT_EQ(a->kind, 1);
        ASSERT_NE(a->goalieAI, nullptr) << h;
        EXPECT_EQ(a->goalieAI->saveCoverage, -1);
        EXPECT_FLOAT_EQ(a->GetMass(), 50000.0f);
        EXPECT_FALSE(a->CanAct());
        EXPECT_TRUE(a->CanStartAction());
    }
    const int live = FEACTOR_GetLivePoses();
    EXPECT_GE(live, 4);
    AI_DestroyObjects();
    EXPECT_EQ(FEACTOR_GetLivePoses(), live - 4);
    AI_ConnectTeamAI();
    ASSERT_TRUE(AI_InitObjects());
    EXPECT_EQ(FEACTOR_GetLivePoses(), live);

    g = AI_GetGoalie(0, 0);
    g->skater = SKATER_Get(g->handle);
    ASSERT_NE(g->skater, nullptr);
    g->skater->hand = 1;
    EXPECT_EQ(g->StickSide(), 1);
    g->skater->hand = 0;
    EXPECT_EQ(g->StickSide(), 0);
}

TEST_F(Goalies, ResetClearsOwnFieldsAndRecord) {
    g->goalieFlags = 0x1F;
    g->goalieState = 5;
    g->saveSucceeds = g->eventFlag60 = 1;
    g->goalieAI->saveAnim = 130;
    g->goalieAI->saveCoverage = 7;
    g->goalieAI->frontPlane.d = 3;
    // A pose left busy by the last match (its end never came) does not
    // carry into the next: the same seed plays the same match.
    SAIControl* control = AI_GetControlRecord(g->handle);
    ASSERT_NE(control, nullptr);
    control->flags = AICTL_BUSY | AICTL_PUCK_NEAR;
    g->Reset();
    EXPECT_EQ(control->flags, std::uint32_t(AICTL_PUCK_NEAR));
    EXPECT_EQ(g->goalieFlags, 0u);
    EXPECT_EQ(g->goalieState, 0);
    EXPECT_EQ(g->saveSucceeds, 0);
    EXPECT_EQ(g->eventFlag60, 0);
    EXPECT_EQ(g->goalieAI->saveAnim, 0);
    EXPECT_EQ(g->goalieAI->saveCoverage, -1);
    EXPECT_EQ(g->goalieAI->frontPlane.d, 0);
    // After a restore the record starts clear.
    g->goalieAI->saveAnim = 130;
    g->Reinit();
    EXPECT_EQ(g->goalieAI->saveAnim, 0);
}

TEST_F(Goalies, ReachEndsAt300) {
    Place(0, 4000);
    PUCK_Get()->position[1] = 0;
    PlacePuck(0, 4000 - 299.9f);
    EXPECT_TRUE(g->CanReachPuck());
    PlacePuck(0, 4000 - 300.0f);
    EXPECT_FALSE(g->CanReachPuck());
}

TEST_F(Goalies, NetBoxOnOwnHalfOnly) {
    struct Case {
        float x, z, mx, mz;
        bool in;
    };
    const Case cases[] = {
        {192, 3888, 0, 0, true},    {192.5f, 4000, 0, 0, false}, {0, 3887, 0, 0, false},
        {0, 4192, 0, 0, true},      {0, 4193, 0, 0, false},      {0, -4000, 0, 0, false},
        {280, 3800, 96, 144, true}, {-288, 3744, 96, 144, true}, {0, 3743, 96, 144, false},
    };
    for (const Case& c : cases) {
        Place(c.x, c.z);
        EXPECT_EQ(GOALIE_IsInNetBox(g, c.mx, c.mz), c.in) << c.x << "," << c.z;
    }
    // A person's goalie: the net mode decides wherever he is.
    Place(0, 0);
    g->controller = 0;
    g->netMode = 2;
    EXPECT_TRUE(GOALIE_IsInNet(g));
    g->netMode = 1;
    Place(0, 4000);
    EXPECT_FALSE(GOALIE_IsInNet(g));
    g->netMode = 0;
    EXPECT_TRUE(GOALIE_IsInNet(g));
    g->controller = -1;
}

TEST_F(Goalies, SaveStatesAndSaveAnimations) {
    const bool expect[10] = {false, true, true, true, true, true, true, false, false, true};
    for (int s = 0; s < 10; ++s) {
        g->goalieState = s;
        EXPECT_EQ(GOALIE_IsInSaveState(g), expect[s]) << s;
    }
    for (int a : {134, 209, 163, 187})
        EXPECT_TRUE(GOALIE_IsSaveAnimation(a)) << a;
    for (int a : {0, 130, 186, 219})
        EXPECT_FALSE(GOALIE_IsSaveAnimation(a)) << a;
}

TEST_F(Goalies, PuckInCreaseInTheGoalieFrame) {
    PlacePuck(287, 3457);
    EXPECT_TRUE(GOALIE_IsPuckInCrease(g));
    PlacePuck(288, 4000);
    EXPECT_FALSE(GOALIE_IsPuckInCrease(g));
    PlacePuck(0, 4176);
    EXPECT_FALSE(GOALIE_IsPuckInCrease(g));
    PlacePuck(0, -4000); // the other team's crease
    EXPECT_FALSE(GOALIE_IsPuckInCrease(g));
    tGoalie* other = AI_GetGoalie(1, 0);
    EXPECT_TRUE(GOALIE_IsPuckInCrease(other));
}

TEST_F(Goalies, AnimEndPlaysTheStanceOfTheStateAfterTheSave) {
    g->goalieFlags = GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED | GOALIE_STANCE_RUNNING;
    g->goalieAI->saveAnim = 179;
    g->stateAfterSave = 2;
    g->holdAfterContact = 1;
    GOALIE_OnAnimEnd(g, 10, 20); // far from the end: nothing but the hold test
    EXPECT_EQ(g->goalieFlags & GOALIE_SAVE_RUNNING, GOALIE_SAVE_RUNNING);
    GOALIE_OnAnimEnd(g, 17, 20);
    EXPECT_EQ(g->goalieFlags, 0u);
    EXPECT_EQ(g->goalieState, 2);
    EXPECT_EQ(g->holdAfterContact, 0);
    EXPECT_EQ(g->goalieAI->saveAnim, 0);
    EXPECT_EQ(g->anim.request.anim, 194);
    EXPECT_EQ(g->anim.request.mode, 0x11);

    // State 0 plays nothing.
    g->anim.request.anim = -1;
    g->stateAfterSave = 0;
    g->goalieFlags = GOALIE_SAVE_RUNNING;
    GOALIE_OnAnimEnd(g, 20, 20);
    EXPECT_EQ(g->goalieState, 0);
    EXPECT_EQ(g->anim.request.anim, -1);
}

// The animation controller ends an animation of n frames on frame n - 1 and
// calls the end handler there: the cover, stance and pose ends free the
// goalie then (a goalie who stays busy never takes another stance or save).
TEST_F(Goalies, EndHandlersFreeHimOnTheLastFrame) {
    CAnimRequest request;
    request.index = g->handle;
    const auto at = [&](void (*handler)(CAnimCtrl*), float frame) {
        g->goalieFlags = GOALIE_STANCE_RUNNING;
        g->goalieState = 0;
        CAnimCtrl ctrl;
        ctrl.request = &request;
        ctrl.frameCount = 30;
        ctrl.lastFrame = 29;
        ctrl.currentFrame = frame;
        if (frame >= ctrl.lastFrame)
            ctrl.flags |= ANIM_DONE;
        handler(&ctrl);
        ctrl.request = nullptr;
        return (g->goalieFlags & GOALIE_STANCE_RUNNING) == 0;
    };
    for (auto* handler : {GOALIE_OnCoverAnimEndCallback, GOALIE_OnStanceAnimEndCallback,
                          GOALIE_OnPoseAnimEndCallback}) {
        EXPECT_FALSE(at(handler, 20));
        EXPECT_TRUE(at(handler, 29));
    }
    // The pose ends within three frames of the last.
    EXPECT_TRUE(at(GOALIE_OnPoseAnimEndCallback, 26));
    EXPECT_FALSE(at(GOALIE_OnPoseAnimEndCallback, 25.5f));
}

TEST_F(Goalies, Event60MarksAllFour) {
    GOALIE_OnMatchEvent60();
    for (int h : {18, 19, 38, 39})
        EXPECT_EQ(static_cast<tGoalie*>(AIOBJ_Get(h))->eventFlag60, 1) << h;
}

} // namespace

namespace {

class GoalieTargets : public Goalies {
protected:
    void SetUp() override {
        Goalies::SetUp();
        GAME_ClearStoppage();
        PUCK_Get()->owner = -1;
        for (float& v : PUCK_Get()->velocity)
            v = 0;
    }
    void Target(float* x, float* z) { GOALIE_ComputeTarget(g, x, z); }
};

TEST_F(GoalieTargets, QuarterOutOnTheLineToThePuckWithinLimits) {
    Place(0, 4100);
    float x = 0, z = 0;
    PlacePuck(0, 3000); // straight out: a quarter of 1176, capped at 144
    Target(&x, &z);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(z, 4176 - 144);
    PlacePuck(0, 3776); // 400 out: 100
    Target(&x, &z);
    EXPECT_FLOAT_EQ(z, 4076);
    g->goalieState = 4; // sliding: a sixth
    Target(&x, &z);
    EXPECT_NEAR(z, 4176 - 400.0f / 6, 0.01);
    g->goalieState = 0;
    // At the goal-line extension: never behind the line, 44 in front of it.
    PlacePuck(1000, 4176);
    Target(&x, &z);
    EXPECT_FLOAT_EQ(x, 100); // width limit
    EXPECT_FLOAT_EQ(z, 4176 - 44);
    // A carrier widens the target.
    PlacePuck(300, 3000);
    Target(&x, &z);
    const float free = x;
    PUCK_Get()->owner = 30;
    Target(&x, &z);
    EXPECT_GT(x, free);
    PUCK_Get()->owner = -1;
    // Play stopped: the spot 96 before the line. Hugging a post: the post spot.
    GAME_SetStoppage();
    Target(&x, &z);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(z, 4080);
    GAME_ClearStoppage();
    g->goalieState = 7;
    Target(&x, &z);
    EXPECT_NEAR(x, 144 - 37.2, 0.01);
    EXPECT_NEAR(z, 4176 - 14.8, 0.01);
    g->goalieState = 0;
    // The other team's goalie works in his own frame at the negative end.
    g = AI_GetGoalie(1, 0);
    g->trajectory = nullptr;
    g->controller = -1;
    PlacePuck(0, -3000);
    Target(&x, &z);
    EXPECT_FLOAT_EQ(z, -(4176 - 144));
}

TEST_F(GoalieTargets, ShotOnItsWayTargetsTheCrossing) {
    Place(0, 4100);
    PlacePuck(0, 3000);
    PUCK_Get()->velocity[0] = 3;
    PUCK_Get()->velocity[2] = 40;
    float x = 0, z = 0;
    Target(&x, &z);
    // Crossing at x = 3 * 1166 / 40 = 87.45 at the net, then 96 back.
    const float len = MATH_sqrt(3 * 3 + 40 * 40);
    EXPECT_NEAR(x, 87.45f - 96 * 3 / len, 0.05);
    EXPECT_NEAR(z, 4166 - 96 * 40 / len, 0.5);
}

TEST_F(GoalieTargets, NewTargetOnlyBeyond32AndDirectionClasses) {
    GAME_SetStoppage(); // target (0, 4080)
    g->goalieAI->targetX = 0;
    g->goalieAI->targetZ = 4000;
    Place(0, 4047); // the new target 33 from him: taken
    GOALIE_UpdateTarget(g);
    EXPECT_FLOAT_EQ(g->goalieAI->targetZ, 4080);
    Place(0, 4048); // 32 away: kept
    g->goalieAI->targetZ = 4000;
    GOALIE_UpdateTarget(g);
    EXPECT_FLOAT_EQ(g->goalieAI->targetZ, 4000);
    EXPECT_FLOAT_EQ(g->goalieAI->targetDist, 48);
    GAME_ClearStoppage();

    struct Case {
        float degrees;
        int cls;
    };
    const Case cases[] = {{0, 1}, {149.9f, 1}, {150, 2}, {209.9f, 2}, {210, 3}, {359, 3}};
    g->facing = 0;
    for (const Case& c : cases) {
        g->goalieAI->targetHeading = CAngle(c.degrees * 3.14159265f / 180);
        EXPECT_EQ(GOALIE_DirectionClass(g), c.cls) << c.degrees;
    }
}

TEST_F(GoalieTargets, LowStateBySideAndHand) {
    Place(0, 4100);
    PUCK_Get()->speed = 20;
    struct Case {
        float dx;
        int attacks, hand, state;
    };
    const Case cases[] = {{7, 0, 0, 3},   {40, 0, 0, 4}, {-40, 0, 0, 5}, {40, 1, 0, 5},
                          {-40, 1, 0, 4}, {40, 0, 1, 5}, {-60, 1, 1, 5}};
    g->skater = SKATER_Get(g->handle);
    for (const Case& c : cases) {
        g->goalieAI->targetX = c.dx;
        g->attacksPositive = std::uint8_t(c.attacks);
        g->skater->hand = c.hand;
        EXPECT_EQ(GOALIE_ChooseLowState(g), c.state) << c.dx << " " << c.attacks << c.hand;
    }
    PUCK_Get()->speed = 10; // a slow puck keeps a small offset set
    g->goalieAI->targetX = 40;
    g->skater->hand = 0;
    g->attacksPositive = 0;
    EXPECT_EQ(GOALIE_ChooseLowState(g), 3);
}

} // namespace

#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/offence/cshoot.h"

namespace {

// The stance machine on a live rink: team 0's goalie stands at (0, 4100)
// facing centre ice in front of the net at +4166.
class GoalieStance : public Goalies {
protected:
    void SetUp() override {
        Goalies::SetUp();
        MATCH().stoppage = 0;
        g->skater = SKATER_Get(g->handle);
        g->facing = 3.14159265f;
        Place(0, 4100);
        SHOT_ResetRecords();
        Loose(0, 0, 2000);
    }
    void TearDown() override {
        g_PuckPossession.carrier = -1;
        SHOT_ResetRecords();
        Goalies::TearDown();
    }
    void Loose(float x, float y, float z) {
        tPuck* p = PUCK_Get();
        p->owner = -1;
        g_PuckPossession.carrier = -1;
        p->position[0] = x;
        p->position[1] = y;
        p->position[2] = z;
        p->velocity[0] = p->velocity[1] = p->velocity[2] = 0;
        p->speed = 0;
        AI_TakeRecordPlacement(AI_GetPuck());
        CPuckPath::Update(p->position, p->velocity, 61.0f);
    }
    void Carry(int handle) {
        PUCK_Get()->owner = handle;
        g_PuckPossession.carrier = handle;
    }
    // One skater a side beside him: team 0's skater 0 and team 1's skater 20.
    void OneSkaterASide() {
        for (int team = 0; team < 2; ++team) {
            TeamLineup* l = TEAMLINEUP_Get(team);
            for (Skater*& slot : l->slot)
                slot = nullptr;
            l->slot[0] = team == 0 ? SKATER_Get(g->handle) : nullptr;
            l->slot[1] = SKATER_Get(team * 20);
            l->occupied = 1;
        }
    }
    void Idle() {
        g->goalieFlags = 0;
        g->anim.request.anim = -1;
        if (SAIControl* c = AI_GetControlRecord(g->handle))
            c->flags = 0;
    }
};

TEST_F(GoalieStance, DownStatesGetUpByThePuck) {
    struct Case {
        int state;
        float x, z;
        int carrier;    // -1 loose
        int anim, next; // anim 0: he stays down
    };
    const Case cases[] = {
        {1, 0, 2000, -1, 185, 0}, // far out: stand up
        {2, 0, 2000, -1, 193, 0}, {6, 0, 2000, -1, 177, 0},
        {1, 0, 3400, -1, 0, 1},   // within 864 and in his box: stay
        {1, 0, 4300, -1, 184, 3}, // behind the goal line: to the low stance
        {6, 0, 4300, -1, 176, 3}, {2, 0, 3400, 5, 193, 0}, // a team-mate has it: up
    };
    for (const Case& c : cases) {
        Idle();
        g->goalieState = c.state;
        Loose(c.x, 6, c.z);
        if (c.carrier >= 0)
            Carry(c.carrier);
        GOALIE_UpdatePosition(g);
        EXPECT_EQ(g->goalieState, c.next) << c.state << " " << c.z;
        if (c.anim == 0) {
            EXPECT_EQ(g->anim.request.anim, -1);
            continue;
        }
        EXPECT_EQ(g->anim.request.anim, c.anim) << c.state << " " << c.z;
        EXPECT_FLOAT_EQ(g->anim.request.blend, 6.0f);
        EXPECT_EQ(g->anim.request.move, GOALIE_StepDownDrift);
        EXPECT_TRUE(g->goalieFlags & GOALIE_STANCE_RUNNING);
    }
}

TEST_F(GoalieStance, LowStanceStandsUpOrShufflesToItsSide) {
    // A shot on its way keeps him down.
    SHOT_GetCurrent().flags = SHOT_FLAG_ACTIVE;
    EXPECT_FALSE(GOALIE_ShouldStandUp(g));
    SHOT_GetCurrent().flags = 0;
    EXPECT_TRUE(GOALIE_ShouldStandUp(g)); // loose puck far away
    Loose(0, 6, 3600);                    // in the crease, within 1440
    EXPECT_FALSE(GOALIE_ShouldStandUp(g));

    // Far puck: state 3 stands up with animation 99.
    Loose(0, 6, 2000);
    Idle();
    g->goalieState = 3;
    GOALIE_UpdatePosition(g);
    EXPECT_EQ(g->goalieState, 0);
    EXPECT_EQ(g->anim.request.anim, 99);
    EXPECT_EQ(g->anim.request.end, GOALIE_OnStanceAnimEndCallback);

    // Puck in the crease to his +x side: from state 3 the slide towards it.
    Loose(200, 6, 3700);
    Idle();
    g->goalieState = 3;
    GOALIE_UpdatePosition(g);
    const int s = g->goalieState;
    ASSERT_TRUE(s == 4 || s == 5);
    EXPECT_EQ(g->anim.request.anim, s == 5 ? 133 : 139);
    EXPECT_EQ(g->anim.request.move, GOALIE_StepShuffle);
}

TEST_F(GoalieStance, StandingGoalieHugsThePostOnHisSide) {
    int seen[3] = {};
    for (float x : {-400.0f, 400.0f}) {
        Idle();
        g->goalieState = 0;
        g->postSide = 0;
        Loose(x, 6, 4200);
        const int p = GOALIE_GetPostSide(g);
        g->postSide = 0;
        ASSERT_NE(p, 0) << x;
        ++seen[p];
        GOALIE_UpdatePosition(g);
        EXPECT_EQ(g->goalieState, p == 1 ? 8 : 7);
        EXPECT_EQ(g->anim.request.anim, p == 1 ? 218 : 217);
        EXPECT_EQ(g->anim.request.move, GOALIE_StepPost);
        EXPECT_TRUE(g->goalieFlags & GOALIE_STANCE_RUNNING);
        // Hugging, he releases the post as soon as the puck leaves it.
        Idle();
        Loose(0, 6, 2000);
        GOALIE_UpdatePosition(g);
        EXPECT_EQ(g->goalieState, 0);
    }
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 1);
    // Handedness 1 swaps the animations, not the states.
    g->skater->hand = 1;
    Idle();
    g->goalieState = 0;
    Loose(400, 6, 4200);
    const int p = GOALIE_GetPostSide(g);
    g->postSide = 0;
    GOALIE_UpdatePosition(g);
    EXPECT_EQ(g->goalieState, p == 1 ? 8 : 7);
    EXPECT_EQ(g->anim.request.anim, p == 1 ? 217 : 218);
}

TEST_F(GoalieStance, StandingLocomotionByDistanceAndDirection) {
    // Target straight ahead, 100 away: the far class of direction 1.
    struct Case {
        float tx, tz;
        int mode;
        int anim;
    };
    // Facing -z; ahead is smaller z.
    const Case cases[] = {{0, 4000, 2, 115}, {0, 4070, 1, 205}, {0, 4095, 0, 219}};
    for (const Case& c : cases) {
        Idle();
        g->goalieState = 0;
        g->moveMode = 0;
        g->goalieAI->targetX = c.tx;
        g->goalieAI->targetZ = c.tz;
        const CFVector3 at = AIOBJ_GetPosition(g);
        g->goalieAI->targetDist =
            MATH_sqrt((c.tx - at.x) * (c.tx - at.x) + (c.tz - at.z) * (c.tz - at.z));
        g->goalieAI->targetHeading = AIUTIL_AngleBetweenPoints(at.x, at.z, c.tx, c.tz);
        GOALIE_StateStand(g);
        EXPECT_EQ(g->moveMode, c.mode) << c.tz;
        EXPECT_TRUE(g->goalieFlags & GOALIE_MOVE_CHOSEN);
        EXPECT_EQ(g->anim.request.anim, c.anim) << c.tz;
        EXPECT_FLOAT_EQ(g->anim.request.blend, 7.0f); // a fresh choice blends slowly
        EXPECT_EQ(g->anim.request.move, GOALIE_StepSkate);
    }
}

TEST_F(GoalieStance, FacingTurnsByTheStateLimits) {
    struct Case {
        int state;
        float puckDeg; // direction of the puck from him, from his facing
        float turnDeg;
    };
    const Case cases[] = {{0, 10, 0},   {0, 11.9f, 0}, {0, 12.2f, 6}, {0, 20, 6},
                          {0, -30, -6}, {3, 2, 2},     {3, 20, 3},    {3, -20, -3}};
    for (const Case& c : cases) {
        g->goalieState = c.state;
        g->facing = 3.14159265f;
        AI_TakeRecordPlacement(g);
        const float a = 3.14159265f + c.puckDeg * 3.14159265f / 180.0f;
        const CFVector3 at = AIOBJ_GetPosition(g);
        Loose(at.x + 1000.0f * MATH_sin(a), 6, at.z + 1000.0f * MATH_cos(a));
        GOALIE_Face(g, AIOBJ_Get(AI_HANDLE_PUCK), 70.0f);
        float turn = g->facing - 3.14159265f;
        EXPECT_NEAR(turn * 180.0f / 3.14159265f, c.turnDeg, 0.01) << c.state << " " << c.puckDeg;
    }
    // The limit holds the wanted facing: a puck 80 degrees off is faced at 70.
    g->goalieState = 3;
    g->facing = 3.14159265f + 69.0f * 3.14159265f / 180.0f;
    AI_TakeRecordPlacement(g);
    const float a = 3.14159265f + 80.0f * 3.14159265f / 180.0f;
    const CFVector3 at = AIOBJ_GetPosition(g);
    Loose(at.x + 1000.0f * MATH_sin(a), 6, at.z + 1000.0f * MATH_cos(a));
    GOALIE_Face(g, AIOBJ_Get(AI_HANDLE_PUCK), 70.0f);
    EXPECT_NEAR((g->facing - 3.14159265f) * 180.0f / 3.14159265f, 70.0f, 0.01);
}

TEST_F(GoalieStance, ReachablePointsForLeavingTheNet) {
    struct Case {
        float px, pz;       // the point
        float puckZ, puckY; // the puck now
        bool out;
        int n;
        bool reach;
    };
    const Case cases[] = {
        {1201, 4300, 4300, 6, false, 10, false}, // too far across, even behind the line
        {1200, 4300, 4300, 6, false, 10, true},
        {0, 4000, 4300, 6, false, 10, false},  // in front of the line
        {0, 4000, 4300, 6, true, 30, true},    // out of the net: 3456 is enough
        {0, 4300, 4000, 6, false, 10, true},   // puck on the ice in front
        {0, 4300, 4000, 10, false, 10, false}, // puck in the air in front
        {5000, 0, 0, 6, true, 24, true},       // out of the net, soon: anywhere
    };
    for (const Case& c : cases) {
        g->goalieFlags = c.out ? GOALIE_OUT_OF_NET : 0;
        Loose(0, c.puckY, c.puckZ);
        EXPECT_EQ(GOALIE_CanReachPoint(g, CFVector3(c.px, 0, c.pz), c.n), c.reach)
            << c.px << " " << c.pz << " " << c.out;
    }
}

TEST_F(GoalieStance, LoosePuckNearHimOutsideTheBoxIsPlayedThenHeReturns) {
    Place(0, 3700); // 400 in front of his box's depth
    Loose(0, 6, 3500);
    Idle();
    GOALIE_Think(g);
    EXPECT_TRUE(g->goalieFlags & GOALIE_OUT_OF_NET);
    // Puck gone up the ice: he is out of his net and skates back.
    Loose(0, 6, -2000);
    GOALIE_Think(g);
    EXPECT_TRUE(g->goalieFlags & GOALIE_OUT_OF_NET);
    // Back in his box, the stance machine takes over and clears the flag on the puck.
    Place(0, 4100);
    Carry(g->handle);
    GOALIE_Think(g);
    EXPECT_FALSE(g->goalieFlags & GOALIE_OUT_OF_NET);
}

// Once back in his crease with the puck out in front, he has returned to his
// position and meets the puck as the goalie in net again.
TEST_F(GoalieStance, BackInHisCreaseHeIsInNetAgain) {
    struct Case {
        float x, z;  // where he stands
        float puckZ; // the loose puck, on the ice
        bool stillOut;
    };
    const Case cases[] = {
        {0, 4100, 2000, false},
        {150, 3950, 2000, false},
        {0, 3800, 2000, true}, // in the net's wider box only: still coming back
        {0, 4100, 4300, true}, // the puck behind his line may still draw him out
    };
    for (const Case& c : cases) {
        Idle();
        g->goalieFlags = GOALIE_OUT_OF_NET;
        Place(c.x, c.z);
        Loose(600, 6, c.puckZ);
        GOALIE_Think(g);
        EXPECT_EQ((g->goalieFlags & GOALIE_OUT_OF_NET) != 0, c.stillOut) << c.z << " " << c.puckZ;
    }
}

TEST_F(GoalieStance, HeldPuckIsCoveredBeforeTheRulesWhistle) {
    GoalieHold& hold = GOALIEHOLD_Get();
    hold.limit = 80;
    hold.counter = 0;
    MATCH().stoppage = 0;
    MATCH().secondsleft = 600; // the rules test the hold only with time left
    Idle();
    g->goalieState = 0;
    Loose(0, 6, 4100);
    Carry(g->handle);
    int coveredAt = -1;
    for (int tick = 1; tick <= 60 && coveredAt < 0; ++tick) {
        GOALIE_Think(g);
        if (g->goalieState == 9)
            coveredAt = tick;
    }
    EXPECT_EQ(coveredAt, 80 - 30 + 1);
    EXPECT_EQ(g->anim.request.anim, 220);
    EXPECT_EQ(g->anim.request.end, GOALIE_OnCoverAnimEndCallback);
    // Holding, he plays the hold stance; the rules whistle once he passes the limit.
    while (hold.counter <= hold.limit) {
        EXPECT_EQ(RULES_Update(), 0);
        GOALIE_Think(g);
    }
    EXPECT_EQ(g->goalieState, 9);
    RULES_Update();
    EXPECT_TRUE(GAME_IsStoppageFlagSet());
    // A skater's puck ends the count.
    Carry(5);
    GOALIE_Think(g);
    EXPECT_EQ(hold.counter, 0);
    EXPECT_EQ(PCAI_GoaliePassOrHold(g, g->skater), 1);
}

TEST_F(GoalieStance, MovementStepsByTheirLimits) {
    auto at = [&] { return AIOBJ_GetPosition(g); };
    auto playing = [&](int anim) {
        g->anim.playing = true;
        g->anim.id = anim;
        g->anim.frame = 0;
        g->anim.endframe = 30;
    };
    Loose(0, 6, 2000);
    // Post: at most 3.7 a tick in x and in z towards the post spot.
    g->goalieState = 7;
    Place(0, 4100);
    GOALIE_StepPost(g);
    EXPECT_NEAR(at().x, 3.7f, 1e-4);
    EXPECT_NEAR(at().z, 4103.7f, 1e-3);
    // Down near the goal line: 2 a tick out of the net.
    g->goalieState = 1;
    Place(0, 4160);
    GOALIE_StepDownDrift(g);
    EXPECT_NEAR(at().z, 4158.0f, 1e-3);
    Place(0, 4000); // farther out: no drift
    GOALIE_StepDownDrift(g);
    EXPECT_NEAR(at().z, 4000.0f, 1e-3);
    // Shuffle: animation 133 moves only towards a target of sign >= 0.
    g->goalieState = 3;
    g->goalieFlags = 0;
    Loose(-600, 6, 3000); // target to his -x
    Place(0, 4100);
    playing(133);
    GOALIE_StepShuffle(g);
    EXPECT_FLOAT_EQ(at().x, 0.0f);
    playing(135); // the other way round: he moves
    GOALIE_StepShuffle(g);
    EXPECT_LT(at().x, 0.0f);
    g->goalieFlags = GOALIE_SAVE_SCHEDULED; // a scheduled save stops the shuffle
    const float x = at().x;
    GOALIE_StepShuffle(g);
    EXPECT_FLOAT_EQ(at().x, x);
    // Desperation slide: speed by rating 0, capped by the distance left.
    struct Case {
        int rating;
        float speed;
    };
    const Case cases[] = {{91, 10}, {90, 9}, {71, 8}, {70, 7}};
    for (const Case& c : cases) {
        SKATER_Get(g->handle)->current[0] = c.rating;
        Place(0, 3900);
        playing(207);
        GOALIE_StepDesperation(g);
        const CFVector3 p = at();
        EXPECT_NEAR(MATH_sqrt(p.x * p.x + (p.z - 3900) * (p.z - 3900)), c.speed, 1e-3) << c.rating;
    }
    Place(0, 4146); // 2 from the slide's target depth (4148) and 4 across
    GOALIE_StepDesperation(g);
    EXPECT_NEAR(at().z, 4148.0f, 0.01);
}

TEST_F(GoalieStance, FreezeAPuckBehindTheLineOnlyWithHelpNearer) {
    OneSkaterASide();
    struct Case {
        float px, pz;    // the puck, at rest
        float mine, his; // their distances to the puck, straight out in front
        bool freezes;
    };
    const Case cases[] = {
        {600, 4250, 100, 1000, true},  {600, 4250, 100, 436, false}, // 100 + 336 is not nearer
        {600, 4150, 100, 1000, false},                               // not going behind the line
        {300, 4250, 100, 1000, true},  // behind the line, near the middle
        {300, 4100, 100, 1000, false}, // in front, near the middle
    };
    for (const Case& c : cases) {
        Loose(c.px, 6, c.pz);
        Skater* mine = SKATER_Get(0);
        Skater* his = SKATER_Get(20);
        mine->position[0] = c.px;
        mine->position[2] = c.pz - c.mine;
        his->position[0] = c.px;
        his->position[2] = c.pz - c.his;
        TEAMLIST_Rebuild(COACH_Get(0));
        TEAMLIST_Rebuild(COACH_Get(1));
        EXPECT_EQ(GOALIE_FreezeCheck(g), c.freezes) << c.px << " " << c.pz << " " << c.his;
    }
    // Out of his net, or with a person playing him, he never freezes it.
    Loose(600, 6, 4250);
    SKATER_Get(0)->position[2] = 4150;
    SKATER_Get(20)->position[2] = 3250;
    SKATER_Get(0)->position[0] = SKATER_Get(20)->position[0] = 600;
    TEAMLIST_Rebuild(COACH_Get(0));
    TEAMLIST_Rebuild(COACH_Get(1));
    ASSERT_TRUE(GOALIE_FreezeCheck(g));
    g->goalieFlags = GOALIE_OUT_OF_NET;
    EXPECT_FALSE(GOALIE_FreezeCheck(g));
    g->goalieFlags = 0;
    g->controller = 0;
    EXPECT_FALSE(GOALIE_FreezeCheck(g));
}

TEST_F(GoalieStance, LeavesHisNetForALoosePuckByRatingAndDistances) {
    // His team-mate and their nearest skater stand at given distances from a
    // loose puck 500 in front of him. Rating 80, 1536 within 720: the others
    // must be farther than (1.01 - 0.80) x 1536 + 500 = 822.56.
    OneSkaterASide();
    g->skater->current[10] = 80;
    Idle();
    struct Case {
        float mate, his; // distances to the puck
        bool plays;
    };
    const Case cases[] = {
        {823, 823, true}, {822, 823, false}, {823, 822, false}, {2100, 2100, true}};
    for (const Case& c : cases) {
        Loose(0, 0, 3600);
        SKATER_Get(0)->position[0] = c.mate;
        SKATER_Get(0)->position[2] = 3600;
        SKATER_Get(20)->position[0] = -c.his;
        SKATER_Get(20)->position[2] = 3600;
        TEAMLIST_Rebuild(COACH_Get(0));
        TEAMLIST_Rebuild(COACH_Get(1));
        ASSERT_EQ(TEAMLIST_First(0, TEAMLIST_PUCK), g->skater);
        EXPECT_EQ(GOALIE_ShouldPlayPuck(g), c.plays) << c.mate << " " << c.his;
    }
}

TEST_F(GoalieStance, TargetFollowsTheCarriersWideMoveAndAPersonsOrder) {
    // Skater 25 carries the puck 800 in front of the goal line facing +x.
    Loose(0, 6, 3376);
    Carry(25);
    CAIObject* carrier = AIOBJ_Get(25);
    carrier->facing = 3.14159265f / 2;
    AI_TakeRecordPlacement(carrier);
    carrier->anim.playing = true;
    carrier->anim.frame = 0;
    carrier->anim.endframe = 30;
    float x = 0, z = 0;
    for (int anim : {267, 268}) {
        carrier->anim.id = anim;
        GOALIE_ComputeTarget(g, &x, &z);
        EXPECT_NEAR(x, 62.31f, 0.01) << anim;
        EXPECT_NEAR(z, 4046.18f, 0.01) << anim;
    }
    carrier->anim.id = 260; // any other move: straight out at the puck
    GOALIE_ComputeTarget(g, &x, &z);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(z, 4032);
    carrier->anim.playing = false;
    // A person's goalie standing goes where his movement order says.
    g->controller = 0;
    AI_GetTactician(g->handle)->SetTarget(-120, 0, 3950);
    GOALIE_ComputeTarget(g, &x, &z);
    EXPECT_FLOAT_EQ(x, -120);
    EXPECT_FLOAT_EQ(z, 3950);
    g->goalieState = 3; // down, he plays the puck like the computer's goalie
    GOALIE_ComputeTarget(g, &x, &z);
    EXPECT_FLOAT_EQ(z, 4032);
}

TEST_F(GoalieStance, StoppagePoseByState) {
    struct Case {
        int state;
        int next;
        std::vector<int> anims;
    };
    const std::vector<Case> cases = {{0, 0, {107}}, {7, 0, {107}}, {1, 0, {185}},
                                     {2, 0, {193}}, {6, 6, {106}}, {4, 3, {105, 103, 104}}};
    MATCH().stoppage = 1;
    for (const Case& c : cases) {
        Idle();
        g->goalieState = c.state;
        GOALIE_StoppagePose(g);
        EXPECT_EQ(g->goalieState, c.next) << c.state;
        EXPECT_NE(std::find(c.anims.begin(), c.anims.end(), g->anim.request.anim), c.anims.end())
            << c.state;
        EXPECT_EQ(g->goalieFlags, GOALIE_STANCE_RUNNING | GOALIE_FIDGET);
        EXPECT_EQ(g->anim.request.end, GOALIE_OnPoseAnimEndCallback);
        // Busy: nothing more until the pose ends.
        g->anim.request.anim = -1;
        GOALIE_StoppagePose(g);
        EXPECT_EQ(g->anim.request.anim, -1);
    }
    // After a pose the fidget follows: 102 or 111 standing.
    Idle();
    g->goalieState = 0;
    g->goalieFlags = GOALIE_FIDGET;
    GOALIE_StoppagePose(g);
    EXPECT_TRUE(g->anim.request.anim == 102 || g->anim.request.anim == 111);
}

TEST_F(GoalieStance, WaitingForTheDropHeStandsAtHisSpot) {
    MATCH().stoppage = 1;
    MATCH().faceoff.phase = 2;
    Idle();
    g->goalieState = 2; // down when the whistle came, a stoppage pose running
    g->goalieFlags = GOALIE_STANCE_RUNNING | GOALIE_FIDGET;
    GOALIE_Think(g);
    EXPECT_EQ(g->anim.request.anim, 119);
    EXPECT_EQ(g->goalieState, 0);
    EXPECT_EQ(g->goalieFlags, 0u);
    float x = 0, z = 0;
    ASSERT_TRUE(FACEOFF_CalcTakerPosition(g->skater, &x, &z));
    EXPECT_FLOAT_EQ(AIOBJ_GetPosition(g).x, x);
    EXPECT_FLOAT_EQ(AIOBJ_GetPosition(g).z, z);
    EXPECT_FLOAT_EQ(g->facing, g->attacksPositive ? 0.0f : 3.14159265f);
    // Held there: no fidget while the drop is awaited.
    const std::uint32_t draws = AIUTIL_GetRandomCalls();
    for (int tick = 0; tick < 5; ++tick)
        GOALIE_Think(g);
    EXPECT_EQ(g->anim.request.anim, 119);
    EXPECT_EQ(AIUTIL_GetRandomCalls(), draws);
    MATCH().faceoff.phase = 0;
}

} // namespace

namespace {

class GoaliePuck : public GoalieStance {
protected:
    void SetUp() override {
        GoalieStance::SetUp();
        Idle();
        g->goalieState = 0;
        GOALIEHOLD_Get().limit = 80;
        GOALIEHOLD_Get().counter = 0;
        Carry(g->handle);
        ROLE_Get(g->handle)->posZ = -4100; // team 0 attacks towards -z
        ROLE_Get(g->handle)->nearOctants = 0;
    }
    // Team-mates 0.. at (x, z) with their depths, in the puck list's order.
    void Mates(const std::vector<std::pair<float, float>>& at) {
        TeamListHead& head = TEAMLINEUP_Get(0)->lists[TEAMLIST_PUCK];
        head = TeamListHead();
        Skater* last = nullptr;
        int h = 0;
        for (auto [x, z] : at) {
            Skater* s = SKATER_Get(h);
            s->position[0] = x;
            s->position[2] = z;
            AI_TakeRecordPlacement(AIOBJ_Get(h));
            s->status = 2;
            s->outOfGame = 0;
            AIOBJ_Get(h)->shown = 1;
            ROLE_Get(h)->posZ = -z;
            s->nodes[TEAMLIST_PUCK].next = -1;
            (last ? last->nodes[TEAMLIST_PUCK].next : head.first) = h;
            last = s;
            ++head.count;
            ++h;
        }
    }
};

TEST_F(GoaliePuck, PassTargetIsAheadAndClearOfHisNet) {
    const struct {
        float gx, gz;                               // the goalie
        std::vector<std::pair<float, float>> mates; // in list order
        int want;                                   // handle, -1 none
    } cases[] = {
        {0, 4100, {{0, 3990}}, -1},                // only 110 ahead
        {0, 4100, {{0, 3900}}, 0},                 // 200 ahead
        {0, 4100, {{0, 3900}, {-500, 3000}}, 1},   // equal lanes: the later
        {0, 4300, {{0, 3800}}, -1},                // behind his net: through its back
        {0, 4300, {{600, 3800}}, -1},              // through its side
        {0, 4300, {{600, 3800}, {1500, 4000}}, 1}, // round it
    };
    for (const auto& c : cases) {
        Place(c.gx, c.gz);
        ROLE_Get(g->handle)->posZ = -c.gz;
        Mates(c.mates);
        const CAIObject* t = PCAI_FindGoaliePassTarget(g);
        EXPECT_EQ(t ? t->handle : -1, c.want) << c.gz << " " << c.mates.size();
    }
}

TEST_F(GoaliePuck, HeHoldsPassesOrRimsByHisRatings) {
    Skater* me = SKATER_Get(g->handle);
    const auto play = [&](int passRating, int rimRating) {
        me->current[6] = static_cast<std::uint8_t>(passRating);
        me->current[10] = static_cast<std::uint8_t>(rimRating);
        int passes = 0;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            MATCH().randomstate = seed * 2654435761u;
            PASS_GetCurrent() = ShotRecord();
            Idle(); // the last pass's action is over
            if (SAIControl* c = AI_GetControlRecord(g->handle)) {
                c->actionKind = 0;
                c->lockedMove = -1;
            }
            Carry(g->handle);
            AI_GetPuck()->SetOwnerHandle(g->handle);
            const int r = PCAI_GoaliePassOrHold(g, me);
            EXPECT_NE(r, 0);
            if (r == 2) {
                EXPECT_EQ(PASS_GetCurrent().actor, g->handle);
                ++passes;
            }
        }
        return passes;
    };
    Mates({{0, 3000}});
    EXPECT_EQ(play(0, 255), 0); // a pass needs his passing
    EXPECT_GT(play(255, 0), 0);
    EXPECT_LT(play(255, 0), 40);
    Mates({});
    EXPECT_EQ(play(255, 0), 0); // nobody ahead: a rim needs the other rating
    EXPECT_GT(play(0, 255), 0);
    ROLE_Get(g->handle)->nearOctants = 1; // and nobody near him
    EXPECT_EQ(play(0, 255), 0);
    // Past 50 held ticks he covers it.
    GOALIEHOLD_Get().counter = 51;
    EXPECT_EQ(PCAI_GoaliePassOrHold(g, me), 0);
}

} // namespace
