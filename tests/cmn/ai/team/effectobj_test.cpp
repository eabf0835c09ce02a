#include "cmn/ai/team/effectobj.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/rink.h"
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

} // namespace
