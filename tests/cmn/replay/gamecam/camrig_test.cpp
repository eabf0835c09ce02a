#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/gamecam/camrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A rink whose puck follows a script; nothing else gives a point.
class ScriptedWorld final : public IRigWorld {
public:
    float puck[3] = {0, 0, 0};
    bool wide = false;
    bool TargetPoint(const CamRig&, int type, float out[3]) override {
        if (type != kTargetPuck)
            return false;
        out[0] = puck[0], out[1] = puck[1], out[2] = puck[2];
        return true;
    }
    float RinkHalfWidth() override { return wide ? 2424.0f : 2064.0f; }
    bool WideRink() override { return wide; }
    bool ActorOnIce(int) override { return false; }
};

class RigTest : public ::testing::Test {
protected:
    void SetUp() override {
        CM_Reset();
        RIG_SetWorld(&world);
    }
    void TearDown() override { CM_Reset(); }
    ScriptedWorld world;
};

TEST(RigMath, ZoomLevelsAndBlendCurves) {
    EXPECT_NEAR(RIG_FovFromZoom(0), 0.8345f, 1e-5f);
    EXPECT_NEAR(RIG_FovFromZoom(100), 0.013025f, 1e-7f);
    EXPECT_NEAR(RIG_FovFromZoom(50), 0.4237625f, 1e-6f);
    // Half way at half time for curve 0; the others lean either side.
    EXPECT_FLOAT_EQ(RIG_Curve(0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(RIG_Curve(1, 0.5f), 0.375f);
    EXPECT_FLOAT_EQ(RIG_Curve(2, 0.5f), 0.625f);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(RIG_Curve(c, 0), 0) << c;
        EXPECT_FLOAT_EQ(RIG_Curve(c, 1), 1) << c;
    }
    // Curve 2 starts at full speed, curve 0 from rest.
    EXPECT_NEAR(RIG_Curve(2, 0.001f) / 0.001f, 1.0f, 0.01f);
    EXPECT_LT(RIG_Curve(0, 0.001f) / 0.001f, 0.01f);
}

TEST(RigMath, SpringSubSteps) {
    auto spring = [] {
        RigChannel c;
        c.value = 100, c.velocity = 0;
        c.Set(7.0f, 0.2f, 100.0f);
        return c;
    };
    // One sub-step by hand: v = -(0 * 7 + 100 * 0.2) * 0.1 = -2; e = 100 - 0.2.
    RigChannel c = spring();
    RIG_StepChannel(c, 0, 0, 0.05f, false); // raised to 0.1: one step
    EXPECT_FLOAT_EQ(c.velocity, -2.0f);
    EXPECT_FLOAT_EQ(c.value, 99.8f);
    RigChannel one = spring();
    RIG_StepChannel(one, 0, 0, 0.1f, false);
    EXPECT_FLOAT_EQ(one.value, c.value);
    // s = 1 runs ten sub-steps, the same as ten steps of 0.1.
    RigChannel ten = spring(), tenth = spring();
    RIG_StepChannel(ten, 0, 0, 1.0f, false);
    for (int i = 0; i < 10; ++i)
        RIG_StepChannel(tenth, 0, 0, 0.1f, false);
    EXPECT_FLOAT_EQ(ten.value, tenth.value);
    // Above 12 the step count stops growing.
    RigChannel big = spring(), twelve = spring();
    RIG_StepChannel(big, 0, 0, 50.0f, false);
    RIG_StepChannel(twelve, 0, 0, 12.0f, false);
    EXPECT_FLOAT_EQ(big.value, twelve.value);
    // s <= 0 changes nothing.
    for (float s : {0.0f, -1.0f}) {
        RigChannel still = spring();
        RIG_StepChannel(still, 0, 0, s, false);
        EXPECT_EQ(still.value, 100.0f);
        EXPECT_EQ(still.velocity, 0.0f);
    }
    // The speed limit caps the velocity.
    RigChannel slow = spring();
    slow.limit = 0.5f;
    RIG_StepChannel(slow, 0, 0, 0.1f, false);
    EXPECT_FLOAT_EQ(slow.velocity, -0.5f);
    // Snap jumps, jump-with-velocity keeps (old - target) / s.
    RigChannel snap = spring();
    RIG_StepChannel(snap, 7, kRigSnap, 0, false);
    EXPECT_EQ(snap.value, 7.0f);
    EXPECT_EQ(snap.velocity, 0.0f);
    RigChannel jump = spring();
    RIG_StepChannel(jump, 60, kRigJumpWithVelocity, 2, false);
    EXPECT_EQ(jump.value, 60.0f);
    EXPECT_FLOAT_EQ(jump.velocity, 20.0f);
}

TEST(RigMath, AngleChannelsTurnTheShortWay) {
    RigChannel c;
    c.Set(7.0f, 0.2f, 1.0f);
    c.value = 3.1f; // just short of pi; the target just past -pi
    RIG_StepChannel(c, -3.1f, 0, 1.0f, true);
    // Taken to the target's turn (3.1 - 2 pi) and moved on towards it.
    EXPECT_GT(c.value, 3.1f - 6.2831853f);
    EXPECT_LT(c.value, -3.1f);
    RigChannel linear;
    linear.Set(7.0f, 0.2f, 1.0f);
    linear.value = 3.1f;
    RIG_StepChannel(linear, -3.1f, 0, 1.0f, false);
    EXPECT_LT(linear.value, 3.1f);
}

TEST(RigMath, HermiteBlendEndsInASpring) {
    RigChannel c;
    c.value = 0, c.velocity = 0;
    c.StartHermite(10, 0, 4);
    RIG_StepChannel(c, 99, 0, 2, false); // the blend ignores the spring's target
    EXPECT_FLOAT_EQ(c.value, 5.0f);      // a symmetric cubic is half way at half time
    EXPECT_EQ(c.mode, RigChannel::kHermite);
    RIG_StepChannel(c, 99, 0, 2, false);
    EXPECT_FLOAT_EQ(c.value, 10.0f);
    EXPECT_EQ(c.mode, RigChannel::kSpring);
}

TEST(RigMath, RinkClamp) {
    struct Case {
        float x, z, hw, wantX, wantZ;
    };
    const float r = 1160.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {0, 0, 2064, 0, 0},                        // inside
        {5000, 0, 2064, 1864, 0},                  // beyond the side
        {0, -9000, 2064, 0, -4600},                // beyond the end
        {1904, 4640, 2064, 904 + r, 3640 + r},     // the corner circle
        {-1904, -4640, 2064, -904 - r, -3640 - r}, // the opposite corner
        {-2264, 4640, 2424, -1264 - r, 3640 + r},  // a wide rink's corner
        {905, 3700, 2064, 905, 3700},              // inside the circle
        {1000, 4000, 2064, 1000, 4000},            // inside the circle, near its centre
    };
    for (const Case& c : cases) {
        float x = c.x, z = c.z;
        RIG_ClampToRink(&x, &z, c.hw);
        EXPECT_NEAR(x, c.wantX, 0.05f) << c.x << ", " << c.z;
        EXPECT_NEAR(z, c.wantZ, 0.05f) << c.x << ", " << c.z;
    }
}

TEST_F(RigTest, TheShotByteSnapsOneUpdateOnly) {
    CamRig rig;
    RIG_Init(rig, 0);
    RIG_SetupView(rig, 4);
    rig.SetTargetMode(1);
    rig.smoothing = 0;
    world.puck[2] = 1000;
    rig.shot = 1;
    RIG_Update(rig, 2);
    EXPECT_EQ(rig.shot, 0);
    EXPECT_FLOAT_EQ(rig.camera[2], rig.desired[2]); // snapped
    const float before = rig.camera[2];
    world.puck[2] = 3000;
    RIG_Update(rig, 2);
    EXPECT_GT(rig.camera[2], before);
    EXPECT_LT(rig.camera[2], rig.desired[2]); // follows by the spring
    // Row 1 and a non-positive step leave the rig alone.
    const CamRig kept = rig;
    RIG_Update(rig, 0);
    EXPECT_EQ(rig.camera[2], kept.camera[2]);
    CamRig second;
    RIG_Init(second, 1);
    const float z = second.camera[2];
    RIG_Update(second, 2);
    EXPECT_EQ(second.camera[2], z);
}

TEST_F(RigTest, BroadcastViewsLookAcrossTheWholeWidth) {
    for (int view : {2, 3, 4, 5}) {
        CamRig rig;
        RIG_Init(rig, 0);
        RIG_SetupView(rig, view);
        rig.SetTargetMode(1);
        world.puck[0] = 0, world.puck[2] = 0;
        for (int i = 0; i < 120; ++i)
            RIG_Update(rig, 2);
        // Beside the near boards, high, looking across.
        EXPECT_LT(rig.camera[0], -2064 - 500) << view;
        EXPECT_GT(rig.camera[1], 1000) << view;
        EXPECT_NEAR(rig.yaw, 3.14159f / 2, 0.2f) << view;
        EXPECT_GT(rig.pitch, 0.1f) << view; // looking down
        // The far boards at the puck's depth are inside the frame's width.
        const float distFar = 2064 - rig.camera[0];
        const float halfWidthSeen = distFar * std::tan(rig.fov * 0.5f * 4.0f / 3.0f);
        EXPECT_GT(halfWidthSeen * 2, 1500) << view;
    }
}

// The rig of row 0 at 60 frames a second, view 4, following a puck from
// centre ice to one end and back. The positions and angles were recorded
// once; a change to the rig's motion shows here.
TEST_F(RigTest, FollowsAScriptedPuckPath) {
    CamRig rig;
    RIG_Init(rig, 0);
    RIG_SetupView(rig, 4);
    rig.SetTargetMode(1);
    rig.primary = kTargetPuck;
    rig.smoothing = 0;
    rig.shot = 1;
    struct Row {
        int frame;
        float x, y, z, pitch, yaw, fov;
    };
    std::vector<Row> got;
    float lowest = 1e9f;
    for (int frame = 0; frame <= 360; ++frame) {
        // Centre ice to the far end in 3 s, back in 3 s, drifting across.
        const float t = float(frame) / 60.0f;
        const float along = t <= 3 ? t / 3 : (6 - t) / 3;
        world.puck[0] = 900 * std::sin(t);
        world.puck[1] = 0;
        world.puck[2] = 4000 * along;
        RIG_Update(rig, 2); // 1/60 s in rig units
        lowest = std::min(lowest, rig.camera[1]);
        if (frame % 30 == 0)
            got.push_back(
                {frame, rig.camera[0], rig.camera[1], rig.camera[2], rig.pitch, rig.yaw, rig.fov});
    }
    EXPECT_GE(lowest, 50.0f);
    const Row golden[] = {
#include "rig_golden.inc"
    };
    // A failure prints the rows in the table's form.
    struct Printer {
        const std::vector<Row>& rows;
        ~Printer() {
            if (::testing::Test::HasFailure())
                for (const Row& r : rows)
                    std::printf("{%d, %.2ff, %.2ff, %.2ff, %.5ff, %.5ff, %.5ff},\n", r.frame, r.x,
                                r.y, r.z, r.pitch, r.yaw, r.fov);
        }
    } printer{got};
    ASSERT_EQ(got.size(), std::size(golden));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Row& a = got[i];
        const Row& b = golden[i];
        EXPECT_NEAR(a.x, b.x, 0.5f) << "frame " << a.frame;
        EXPECT_NEAR(a.y, b.y, 0.5f) << "frame " << a.frame;
        EXPECT_NEAR(a.z, b.z, 0.5f) << "frame " << a.frame;
        EXPECT_NEAR(a.pitch, b.pitch, 1e-3f) << "frame " << a.frame;
        EXPECT_NEAR(a.yaw, b.yaw, 1e-3f) << "frame " << a.frame;
        EXPECT_NEAR(a.fov, b.fov, 1e-4f) << "frame " << a.frame;
    }
}

} // namespace
