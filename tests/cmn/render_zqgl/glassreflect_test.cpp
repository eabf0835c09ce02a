// The glass reflections' rules on the null device: the glass mode from the
// player detail, the pool and stencil values it allows, the angles and the
// mirror that puts a player's image behind the glass.
#include "cmn/render_zqgl/glassreflect.h"
#include "cmn/render_zqgl/tuning.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GlassMode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TUNING_Create()); }
    void TearDown() override {
        TUNING_Destroy();
        GlassReflections::ApplySwitches();
        StencilRef::Reset();
    }
    // The player detail of live play (the registry's detail words).
    void Detail(std::uint32_t d) {
        TUNING_Get()->detail[RENDER_DETAIL_ONPLAYPLAYER] = d;
        TUNING_Get()->detail[RENDER_DETAIL_OFFPLAYPLAYER] = d;
        GlassReflections::ApplySwitches();
    }
};

TEST_F(GlassMode, ThePlayerDetailSetsTheModeAndThePoolItAllows) {
    const struct {
        std::uint32_t detail;
        int mode, models;
    } cases[] = {{255, 2, 50}, {205, 2, 50}, {204, 1, 30}, {154, 1, 30}, {153, 0, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        Detail(c.detail);
        EXPECT_EQ(GlassReflections::Settings().mode, c.mode);
        EXPECT_EQ(GlassReflections::Settings().sharedMask, c.mode != 2);
        ReflectionZones zones;
        int taken = 0;
        while (zones.TakeModel() && taken < 100)
            ++taken;
        EXPECT_EQ(taken, c.models) << "the next request gets none";
    }
    // The switches' colour and flags.
    EXPECT_FLOAT_EQ(GlassReflections::Settings().colour[3], 0.5f);
    EXPECT_TRUE(GlassReflections::Settings().doStenciling);
    EXPECT_FALSE(GlassReflections::Settings().debug);
}

TEST_F(GlassMode, TheStencilValueStaysOddAndOnlyMovesWithMasksOfTheirOwn) {
    Detail(255);
    StencilRef::Reset();
    for (int i = 0; i < 126; ++i)
        StencilRef::Advance();
    EXPECT_EQ(StencilRef::Value(), 253);
    StencilRef::Advance();
    EXPECT_EQ(StencilRef::Value(), 1) << "after 253 comes 1, never 0 or 255";
    for (int i = 0; i < 400; ++i) {
        StencilRef::Advance();
        ASSERT_EQ(StencilRef::Value() % 2, 1);
    }
    Detail(180); // one shared mask: the value holds all frame
    const std::uint8_t held = StencilRef::Value();
    StencilRef::Advance();
    EXPECT_EQ(StencilRef::Value(), held);
}

TEST(GlassAngles, AverageAngleWrapsTheFartherOne) {
    const float pi = 3.14159265f;
    const struct {
        float a, b, mean;
    } cases[] = {{3.0f, -3.0f, pi}, {-3.0f, 3.0f, -pi}, {0.5f, 1.0f, 0.75f}, {-1.0f, 1.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(AverageAngle(c.a, c.b), c.mean, 1e-4f) << c.a << " " << c.b;
}

// A pane of the +x side glass (x = 2064) and of the +z end: a player in
// front of it is mirrored to the same distance behind it; one behind the
// glass keeps his place.
TEST(GlassMirror, APlayerIsMirroredBehindThePane) {
    const struct {
        CFVector3 a, b, player, image;
    } cases[] = {
        {{2064, 168, -120}, {2064, 552, 120}, {1864, 0, 40}, {2264, 0, 40}},
        {{2064, 168, 120}, {2064, 552, -120}, {1864, 0, 40}, {2264, 0, 40}},
        {{-120, 168, 4800}, {120, 552, 4800}, {30, 0, 4500}, {30, 0, 5100}},
        {{120, 168, -4800}, {-120, 552, -4800}, {30, 0, -4000}, {30, 0, -5600}},
        {{2064, 168, -120}, {2064, 552, 120}, {2100, 0, 0}, {2100, 0, 0}}, // behind: distance 0
    };
    for (const auto& c : cases) {
        CGlassPaneStencil pane;
        pane.Init(c.a, c.b);
        ReflectionPlane plane{pane.end1, pane.end2, pane.normal, pane.angle};
        float distance = -1;
        const CFMatrix4 m = ReflectionPlane::Matrix(c.player, plane, &distance);
        const CFVector4 image = CFVector4{c.player.x, c.player.y, c.player.z, 1}.Transform(m);
        EXPECT_NEAR(image.x, c.image.x, 0.05f) << c.player.x << " " << c.player.z;
        EXPECT_NEAR(image.z, c.image.z, 0.05f) << c.player.x << " " << c.player.z;
        // A point 50 nearer the glass than the player shows 50 farther behind it.
        const CFVector4 nearer =
            CFVector4{c.player.x - 50 * pane.normal.x, 100, c.player.z - 50 * pane.normal.z, 1}
                .Transform(m);
        EXPECT_NEAR(nearer.x, image.x + 50 * pane.normal.x, 0.05f);
        EXPECT_NEAR(nearer.z, image.z + 50 * pane.normal.z, 0.05f);
        EXPECT_NEAR(nearer.y, 100, 0.01f);
        EXPECT_GE(distance, 0);
    }
}

} // namespace
