#include "cmn/ai/team/effectobj.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/rink.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "lib/platform/math/trig.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

EffectObject MakeAt(float x, float y, float z, float vx, float vy, float vz) {
    EffectObject o(nullptr, CFVector3{x, y, z}, CFVector3{0, 0, 0}, 1.0f);
    EffectObject::State& s = o.Current();
    s.velocity[0] = vx;
    s.velocity[1] = vy;
    s.velocity[2] = vz;
    o.Previous() = s;
    return o;
}

TEST(EffectObjects, OneSlotOutsideAFightThreeDuringOne) {
    FakeAIWorld world;
    CAIObject* p = AIOBJ_Get(1);
    ASSERT_NE(p, nullptr);
    EFFECTOBJ_FreePool();
    EXPECT_EQ(EFFECTOBJ_Acquire(p), -1); // no pool yet
    EFFECTOBJ_CreatePool();
    FIGHT_Create();
    FIGHT_SetState(FIGHT_STATE_NONE);
    EXPECT_EQ(EFFECTOBJ_Acquire(p), 0);
    EXPECT_EQ(EFFECTOBJ_Acquire(p), -1);
    EFFECTOBJ_Release(-1);
    EFFECTOBJ_Release(7);
    EXPECT_NE(EFFECTOBJ_Get(0), nullptr);
    EFFECTOBJ_Release(0);
    EXPECT_EQ(EFFECTOBJ_Get(0), nullptr);
    EXPECT_EQ(EFFECTOBJ_Acquire(p), 0);

    FIGHT_SetState(FIGHT_STATE_FIGHTING);
    EXPECT_EQ(EFFECTOBJ_Acquire(p), 1);
    EXPECT_EQ(EFFECTOBJ_Acquire(p), 2);
    EXPECT_EQ(EFFECTOBJ_Acquire(p), -1);
    EXPECT_EQ(EFFECTOBJ_Get(2)->owner, p);
    FIGHT_SetState(FIGHT_STATE_NONE);
    EFFECTOBJ_FreePool();
    EXPECT_EQ(EFFECTOBJ_Get(0), nullptr);
    FIGHT_Destroy();
}

TEST(EffectObjects, SpawnAddsTwoMetresPerSecondAlongTheFrameAxis) {
    EffectObject o(nullptr, CFVector3{10, 40, 20}, CFVector3{0, 0, 1}, 2.0f);
    EXPECT_FLOAT_EQ(o.Current().velocity[2], 10.4986f);
    EXPECT_FLOAT_EQ(o.Current().position[1], 40.0f);
    EXPECT_FLOAT_EQ(o.Previous().position[1], 40.0f);
    EXPECT_FLOAT_EQ(o.renderOffsetY, -504.0f);
}

TEST(EffectObjects, BouncesOnTheIceAndComesToRestAtSixteen) {
    EffectObject o = MakeAt(0, 16, 0, 10, -20, 0);
    o.Step();
    const EffectObject::State& s = o.Current();
    EXPECT_FLOAT_EQ(s.position[1], 16.0f);
    // (20 + g) x 0.8 after the bounce, then the damping.
    EXPECT_FLOAT_EQ(s.velocity[1], (20.0f + EFFECTOBJ_GRAVITY) * 0.8f * 0.995f);
    EXPECT_FLOAT_EQ(s.velocity[0], 10.0f * 0.3f * 0.995f);
    EXPECT_FLOAT_EQ(o.Previous().position[1], 16.0f); // the old state
    for (int i = 0; i < 200; ++i)
        o.Step();
    EXPECT_FLOAT_EQ(o.Current().position[1], 16.0f);
    EXPECT_FLOAT_EQ(o.Current().velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(o.renderPosition[1], 16.0f);
}

TEST(EffectObjects, BoardsReflectLowObjectsAndLetHighOnesEscape) {
    FakeAIWorld world;
    const float L = AIARENA_Get().halflength;
    // Low, moving into the end boards: pushed back and reflected.
    EffectObject low = MakeAt(0, 30, L - 20, 0, 0, 12);
    low.Step();
    const EffectObject::State& s = low.Current();
    EXPECT_FLOAT_EQ(s.position[2], L - 16);
    EXPECT_FLOAT_EQ(s.velocity[2], -12.0f * 0.8f * 0.995f);
    EXPECT_FLOAT_EQ(s.flag, 1.0f);
    EXPECT_EQ(low.escaped, 0);
    // High above the boards: it leaves and the boards never stop it again.
    EffectObject high = MakeAt(0, 2000, L - 20, 0, 0, 12);
    high.Step();
    EXPECT_EQ(high.escaped, 1);
    for (int i = 0; i < 5; ++i)
        high.Step();
    EXPECT_GT(high.Current().position[2], L);
}

TEST(EffectObjects, RenderInterpolatesBetweenTheStates) {
    EffectObject o = MakeAt(0, 100, 0, 0, 0, 10);
    o.Step(); // previous z 0, current z 10
    o.UpdateRender(true, -0.5f);
    EXPECT_FLOAT_EQ(o.renderPosition[2], 5.0f);
    o.UpdateRender(true, 9.0f); // clamped to 4: w = 5
    EXPECT_FLOAT_EQ(o.renderPosition[2], 50.0f);
}

TEST(EffectObjects, PlayersBodiesPushAndReflectTheObject) {
    FakeAIWorld world;
    CAIObject* p = AIOBJ_Get(2);
    AITrajView t = AI_Traj(p);
    constexpr float X = 1000, Z = 1000; // away from everyone else
    t.position[0] = X;
    t.position[2] = Z;
    t.position[1] = 0;
    *t.speed = 0;
    p->offIce = 0;
    p->scriptDriven = 0;
    // Without a pose his body is one sphere of 24 at height 48: an object
    // 15.6 from its centre is pushed out to 40 and its inward speed turned.
    EffectObject o = MakeAt(X + 10, 60, Z, -5, 0, 0);
    o.CollidePlayers();
    const EffectObject::State& s = o.Current();
    const float dx = s.position[0] - X, dy = s.position[1] - 48;
    EXPECT_NEAR(MATH_sqrt(dx * dx + dy * dy), 40.0f, 1e-3);
    EXPECT_GT(s.velocity[0] * dx + s.velocity[1] * dy, 0); // now moving away
    // A player beyond the search radius is not looked at, nor one off the ice.
    EffectObject far = MakeAt(X + 40, 60, Z, -5, 0, 0);
    far.CollidePlayers();
    EXPECT_FLOAT_EQ(far.Current().position[0], X + 40);
    p->offIce = 1;
    EffectObject off = MakeAt(X + 10, 60, Z, -5, 0, 0);
    off.CollidePlayers();
    EXPECT_FLOAT_EQ(off.Current().position[0], X + 10);
    p->offIce = 0;
}

TEST(EffectObjects, TheNetPushesOutAndReflects) {
    FakeAIWorld world;
    tNetActor* net = AI_GetNet(AI_HANDLE_NET_POS);
    ASSERT_NE(net, nullptr);
    CNetTrajectory traj(AI_HANDLE_NET_POS, nullptr);
    traj.ResetToGoalLine(true);
    CAITrajectory* saved = net->trajectory;
    net->trajectory = &traj;
    NetOutline outline;
    outline.Build(traj);
    // Dropped into the middle of the net frame: it ends outside the outline
    // grown by its radius, moving out.
    const CFVector3 c = outline.centre;
    EffectObject o = MakeAt(c.x, 60, c.z, 0, 0, 3);
    o.CollideNets();
    const EffectObject::State& s = o.Current();
    const CFVector3 inside(c.x, 0, c.z), now(s.position[0], 0, s.position[2]);
    EXPECT_GE(outline.CrossOutline(inside, now, false), 0); // it left the frame
    // Above the frame, or far from it, nothing happens.
    EffectObject high = MakeAt(c.x, 230, c.z, 0, 0, 3);
    high.CollideNets();
    EXPECT_FLOAT_EQ(high.Current().position[2], c.z);
    net->trajectory = saved;
}

TEST(EffectObjects, RenderActorsAskForASlotOnlyWithoutOne) {
    FakeAIWorld world;
    CRenderActor actors[2];
    tSkater* a = AI_GetSkater(0, 1);
    tSkater* b = AI_GetSkater(1, 4);
    ASSERT_TRUE(a && b);
    CRenderActor* savedA = a->renderActor;
    CRenderActor* savedB = b->renderActor;
    a->renderActor = &actors[0];
    b->renderActor = &actors[1];
    actors[0].effectSlotRequest = 0;
    actors[1].effectSlotRequest = 1;
    a->effectSlot = -1;
    b->effectSlot = 0;
    EFFECTOBJ_MarkRenderActors();
    EXPECT_EQ(actors[0].effectSlotRequest, 1);
    EXPECT_EQ(actors[1].effectSlotRequest, 0);
    a->renderActor = savedA;
    b->renderActor = savedB;
    b->effectSlot = -1;
}

TEST(EffectObjects, SpawnFrameFromABoneMatrix) {
    EffectObject o(nullptr, CFVector3{0, 0, 0}, CFVector3{1, 0, 0}, 1.0f);
    // A bone frame turned a quarter about y and scaled by 2 at (5, 40, 7).
    CFMatrix4 m{0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 5, 40, 7, 1};
    o.SetFromBone(m);
    const EffectObject::State& s = o.Current();
    EXPECT_FLOAT_EQ(o.scale, 2.0f);
    EXPECT_FLOAT_EQ(s.position[0], 5);
    EXPECT_FLOAT_EQ(s.position[1], 40);
    EXPECT_FLOAT_EQ(s.velocity[2], -EFFECTOBJ_SPAWN_SPEED); // along the first axis
    EXPECT_NEAR(s.orientation[1] * s.orientation[1] + s.orientation[3] * s.orientation[3], 1.0f,
                1e-5); // a turn about y only
    EXPECT_NEAR(s.orientation[0], 0, 1e-6);
    EXPECT_FLOAT_EQ(o.renderOffsetY, -504.0f);
    EXPECT_FLOAT_EQ(o.Previous().position[2], 7);
}

} // namespace
