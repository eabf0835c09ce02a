#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/glass.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class LightSets : public ::testing::Test {
protected:
    void SetUp() override { ArenaLightSets::Init(); }
    void TearDown() override { ArenaLightSets::Init(); }
};

TEST_F(LightSets, ScaledSetsFollowTheHouseLightAndTheAdsDoNot) {
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(3).scaled[0], 0.55f);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    ArenaLightSets::Set(0, half, true);
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(3).scaled[0], 0.275f); // boards darken at once
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(2).scaled[1], 0.33f);
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(1).scaled[0], 0.55f); // ads keep their colour
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(6).scaled[3], 0.25f);

    // A set switched off its scaling keeps its own colour.
    const float blue[4] = {0, 0, 1, 1};
    ArenaLightSets::Set(4, blue, false);
    ArenaLightSets::Update();
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(4).scaled[2], 1.0f);
    ArenaLightSets::Set(4, blue, true);
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(4).scaled[2], 0.5f);
}

TEST_F(LightSets, TheSwitchesFeedTheSetsAndTheGlassLights) {
    ASSERT_TRUE(TUNING_Create()); // applies every item, the arena light's among them
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(1).colour[0], 1.0f); // the switch's default
    EXPECT_FLOAT_EQ(ArenaLightSets::Get(6).colour[3], 0.25f);
    EXPECT_FLOAT_EQ(ArenaLightSets::GoalLightScale(), 1.0f);
    EXPECT_EQ(GLASS_Lighting().colour[0], 0xFFFFFFFFu);

    // The house set's rows (red, green, blue, alpha) light the glass: x 255,
    // truncated, into its three lights and its ambient.
    TuningEntry* rows = TUNING_GetItem(TUNING_ARENA_LIGHT)->GetEntries();
    const float house[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    for (int c = 0; c < 4; ++c)
        rows[c].floatValue = house[c];
    TUNING_Reapply();
    for (std::uint32_t colour : GLASS_Lighting().colour)
        EXPECT_EQ(colour, 0xFF7F3FFFu);
    TUNING_GetItem(TUNING_ARENA_LIGHT)->Prepare(TUNING_ARENA_LIGHT);
    TUNING_Destroy();
    GLASS_ResetLighting();
}

// "Render/Light" sets the ice colours and, with the house light, the glass
// tint the glass material pushes as its environment colour.
TEST_F(LightSets, TheLightSwitchesMoveTheGlassTintAndTheIceColours) {
    ASSERT_TRUE(TUNING_Create());
    EXPECT_EQ(RenderLight::Get().glassTint, 0x3D3D3D3Du); // white x 61 / 255
    EXPECT_EQ(RenderLight::Get().lowIce[0], 238);
    EXPECT_EQ(RenderLight::Get().highIce[3], 0);

    TuningEntry* entries = TUNING_GetItem(TUNING_LIGHT)->GetEntries();
    auto set = [&](const char* name, int value) {
        for (int e = 0; e < TUNING_GetItem(TUNING_LIGHT)->GetEntryCount(); ++e)
            if (std::string(entries[e].name) == name)
                entries[e].intValue = value;
    };
    set("Glass EnvMapScale", 255);
    set("LowIce Red", 100);
    set("HighIce Alpha", 400); // beyond a byte: held at 255
    TUNING_Reapply();
    EXPECT_EQ(RenderLight::Get().glassTint, 0xFFFFFFFFu);
    EXPECT_EQ(RenderLight::Get().lowIce[0], 100);
    EXPECT_EQ(RenderLight::Get().highIce[3], 255);

    // A dimmed house light dims the glass with it.
    const float dim[4] = {0.5f, 0.25f, 0.0f, 1.0f};
    ArenaLightSets::Set(0, dim, true);
    RenderLight::UpdateGlassTint();
    EXPECT_EQ(RenderLight::Get().glassTint, 0xFF7F3F00u);
    TUNING_GetItem(TUNING_LIGHT)->Prepare(TUNING_LIGHT);
    TUNING_Destroy();
    ArenaLightSets::Init();
    RenderLight::ApplySwitches(); // the defaults again for the other tests
}

TEST(GoalLampLights, OnlyALitLampWithinReachLightsAPoint) {
    CHRGoalLampLights lamps;
    LampLight out;
    out.present = true;
    const CFVector3 nearLamp{-90, 520, -4850 + 1000};
    EXPECT_FALSE(lamps.AnyLampLit());
    EXPECT_FALSE(lamps.FindLampLight(nearLamp, &out));
    EXPECT_FALSE(out.present);

    lamps.SetLit(0, true);
    ASSERT_TRUE(lamps.FindLampLight(nearLamp, &out));
    EXPECT_TRUE(out.present);
    EXPECT_NEAR(out.direction.z, -1.0f, 1e-6f);
    // Red, scaled by 1 - 1000 / 3250; alpha kept.
    EXPECT_EQ(out.colour[2], std::uint8_t(255.0f * (1.0f - 1000.0f / 3250.0f)));
    EXPECT_EQ(out.colour[1], 0);
    EXPECT_EQ(out.colour[3], 255);

    const CFVector3 atReach{-90, 520, -4850 + 3250};
    EXPECT_FALSE(lamps.FindLampLight(atReach, &out));
    const CFVector3 onLamp{-90, 520, -4850};
    ASSERT_TRUE(lamps.FindLampLight(onLamp, &out));
    EXPECT_FLOAT_EQ(out.direction.x, 1.0f);
    lamps.SetLit(7, true); // outside: nothing
    EXPECT_TRUE(lamps.AnyLampLit());
}

TEST(LightEffects, LivePlayHidesTheGroupAndOtherwiseConesSweep) {
    CHRLightEffectsGroup group;
    group.cone[4].shown = 1;
    group.gel[1].shown = 1;
    group.gel[1].spin = 2.0f;
    EXPECT_FALSE(LIGHTFX_Update(&group, true, 100.0f, 0.5f));
    EXPECT_FLOAT_EQ(group.cone[4].direction.x, 0.0f);
    EXPECT_FLOAT_EQ(group.gel[1].angle, 0.0f);

    EXPECT_TRUE(LIGHTFX_Update(&group, false, 100.0f, 0.5f));
    const CFVector4& d = group.cone[4].direction;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), g_SweepLights[4].reach, 0.5f);
    EXPECT_FLOAT_EQ(d.w, 1.0f);
    EXPECT_FLOAT_EQ(group.cone[5].direction.x, 0.0f); // hidden cones stay
    EXPECT_FLOAT_EQ(group.gel[1].angle, 1.0f);
    // The sweep moves with time.
    const CFVector4 later = SWEEP_Aim(4, 200.0f);
    EXPECT_GT(std::fabs(later.x - d.x) + std::fabs(later.z - d.z), 1.0f);
}

} // namespace
