#include "cmn/ai/core/pucktrajectory.h"

#include "cmn/ai/core/lineartable.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/fieldtable.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/trig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A puck as the puck's initialisation sets it up.
struct Puck : CPuckTrajectory {
    Puck() : CPuckTrajectory(46, nullptr) {
        gravity = -2.5f;
        iceFriction = 2.0f;
        iceRestitution = 0.5f;
    }
};

float tiltDegrees(const CFQuaternion& q) {
    const CFVector3 up = q.GetAxisY();
    return MATH_acos(up.y < 0 ? -up.y : up.y) / kAngleDegree;
}

TEST(LinearTable, ClampsOutsideAndInterpolatesInside) {
    CLinearTable t;
    EXPECT_EQ(t.Evaluate(3.0f), 0.0f);
    t.AddPoint(100, 35);
    t.AddPoint(256, 75);
    t.AddPoint(300, 75);
    t.AddPoint(300, 90); // a step: the later point wins past it
    EXPECT_EQ(t.Evaluate(-5), 35.0f);
    EXPECT_EQ(t.Evaluate(100), 35.0f);
    EXPECT_NEAR(t.Evaluate(178), 55.0f, 1e-4f);
    EXPECT_EQ(t.Evaluate(280), 75.0f);
    EXPECT_EQ(t.Evaluate(1000), 90.0f);
    EXPECT_EQ(t.minX, 100.0f);
    EXPECT_EQ(t.maxX, 300.0f);
    EXPECT_EQ(t.points[2].r, 0.0f);
}

TEST(PuckTrajectory, DropBouncesWhileFastAndSettlesAtTheFirstSlowLanding) {
    Puck p;
    p.SetPosition3(0, 40, 0);
    p.state.onIce = 0;
    float lastVy = 0;
    int bounces = 0;
    for (int tick = 0; tick < 60 && !(p.state.onIce && p.velocity.y == 0); ++tick) {
        const float before = p.velocity.y;
        p.StepFlight();
        if (p.state.bounced && p.velocity.y > 0) {
            ++bounces;
            // The rebound keeps half the impact speed, less the gravity of
            // the rest of the tick.
            EXPECT_LT(p.velocity.y, -before * 0.5f + 2.6f * 2);
        }
        lastVy = p.velocity.y;
        EXPECT_GE(p.position.y, 4.0f);
    }
    EXPECT_GE(bounces, 1);
    EXPECT_EQ(p.state.onIce, 1);
    EXPECT_EQ(lastVy, 0.0f);
    EXPECT_FLOAT_EQ(p.position.y, 4.0f);
}

// A puck on its edge (its lowest height near 12) that comes down slowly lands
// at once and settles; it is not held at that height while its fall speed
// grows, to be thrown up by it later.
TEST(PuckTrajectory, AnEdgewisePuckComingDownSlowlySettlesAsItLands) {
    Puck p;
    p.state.orientation = p.state.base =
        CFQuaternion(MATH_sin(kAnglePi / 4), 0, 0, MATH_cos(kAnglePi / 4));
    p.state.onIce = 0;
    const float low = CPuckTrajectory::Extent(p.state.orientation).y;
    p.SetPosition3(0, low + 0.5f, 0);
    p.velocity.y = -3.0f;
    p.StepFlight();
    EXPECT_EQ(p.state.bounced, 1);
    EXPECT_EQ(p.state.onIce, 1);
    EXPECT_EQ(p.velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(p.position.y, low);
}

TEST(PuckTrajectory, IceFrictionAndFlight) {
    Puck p;
    p.SetPosition3(0, 4, 0);
    p.SetHeadingAndSpeed(100, CAngle(0.0f));
    p.StepFlight();
    EXPECT_NEAR(p.speed, 99.4f, 1e-4f); // 100 x 0.01 x -0.3 x 2.0
    EXPECT_NEAR(p.position.z, 99.7f, 1e-3f);

    // Period end: older ice slows the puck more.
    p.SetIceDrag(0, 1200);
    EXPECT_NEAR(p.iceDrag, -0.4f, 1e-6f);
    p.SetIceDrag(1200, 1200);
    EXPECT_NEAR(p.iceDrag, -0.3f, 1e-6f);

    // In the air the horizontal speed stays.
    Puck a;
    a.SetPosition3(0, 100, 0);
    a.SetHeadingAndSpeed(50, CAngle(kAnglePi / 2));
    a.StepFlight();
    EXPECT_EQ(a.state.onIce, 0);
    EXPECT_NEAR(a.speed, 50.0f, 1e-4f);
    EXPECT_NEAR(a.position.x, 50.0f, 1e-3f);
    EXPECT_NEAR(a.position.y, 100 - 1.25f, 1e-4f);
    EXPECT_NEAR(a.velocity.y, -2.5f, 1e-5f);

    // A slow puck stops within the tick and does not slide back.
    Puck s;
    s.SetPosition3(0, 4, 0);
    s.iceFriction = 400.0f;
    s.SetHeadingAndSpeed(1, CAngle(0.0f));
    s.StepFlight();
    EXPECT_EQ(s.speed, 0.0f);
    EXPECT_GT(s.position.z, 0.0f);
    EXPECT_LT(s.position.z, 1.0f);

    // Ice not yet set up (no friction, no gravity): no division by zero.
    CPuckTrajectory bare(46, nullptr);
    bare.SetPosition3(0, 4, 0);
    bare.SetHeadingAndSpeed(10, CAngle(0.0f));
    bare.StepFlight();
    EXPECT_NEAR(bare.position.z, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(bare.position.y, 4.0f);
}

TEST(PuckTrajectory, RightingTurnsTwentyFiveDegreesPerTickToTheNearerFace) {
    const struct {
        float tilt; // degrees about x
        bool flipped;
    } cases[] = {{80, false}, {100, true}, {30, false}};
    for (const auto& c : cases) {
        CPuckTrajectory::Orientation o;
        const float h = c.tilt * kAngleDegree * 0.5f;
        o.orientation = CFQuaternion(MATH_sin(h), 0, 0, MATH_cos(h));
        const float start = tiltDegrees(o.orientation);
        CPuckTrajectory::SettleFlat(1.0f, o);
        EXPECT_NEAR(tiltDegrees(o.orientation), start - 25.0f > 0 ? start - 25.0f : 0, 0.05f)
            << c.tilt;
        EXPECT_EQ(o.orientation.GetAxisY().y < 0, c.flipped) << c.tilt;
        EXPECT_EQ(o.base.x, o.orientation.x);
        EXPECT_EQ(o.wobbleRate.value, 0.0f);
    }
    // On edge the box stands 12 high; flat it is 4.
    CFQuaternion edge(MATH_sin(kAnglePi / 4), 0, 0, MATH_cos(kAnglePi / 4));
    EXPECT_NEAR(CPuckTrajectory::Extent(edge).y, 12.0f, 1e-4f);
    EXPECT_NEAR(CPuckTrajectory::Extent(CFQuaternion(0, 0, 0, 1)).y, 4.0f, 1e-5f);
}

TEST(PuckTrajectory, TumbleFlipsAcrossThePathAndWobblesByTheTables) {
    Puck p;
    p.SetPosition3(0, 4, 0);
    p.SetHeadingAndSpeed(50, CAngle(0.0f));
    p.UpdateTumble(true);
    EXPECT_NEAR(p.state.spin.x, 50.0f / 150 * 70 * kAngleDegree, 1e-4f);
    EXPECT_NEAR(p.state.spin.z, 0.0f, 1e-6f);
    EXPECT_NEAR(p.state.wobbleRate.value, 35 * kAngleDegree, 1e-5f);
    EXPECT_NEAR(p.state.wobbleTilt.value, 5 * kAngleDegree, 1e-5f);
    // Too fast for a bounce that is not flat: righted instead.
    p.SetHeadingAndSpeed(60, CAngle(0.0f));
    p.UpdateTumble(false);
    EXPECT_EQ(p.state.wobbleRate.value, 0.0f);
    EXPECT_EQ(p.state.spin.x, 0.0f);
    // Slow and low: no tumble.
    p.SetPosition3(0, 3.5f, 0);
    p.SetHeadingAndSpeed(5, CAngle(0.0f));
    p.UpdateTumble(true);
    EXPECT_EQ(p.state.spin.x, 0.0f);
}

// Without a pose the probe reads the actor's own spot, not the rink's centre
// (the pose itself is rooted on the ice; see the bank tests).
TEST(SkelTrajectory, WithoutAnimationBonesReadTheActorsSpot) {
    CSkelTrajectory t(7, nullptr, 1.0f);
    t.position = CFVector3(100, 0, -50);
    CFVector4 blade;
    t.GetBonePosition(4, &blade, 0);
    EXPECT_NEAR(blade.x, 100.0f, 1e-3f);
    EXPECT_NEAR(blade.z, -50.0f, 1e-3f);
    CFVector3 puck;
    t.GetBonePosition(28, &puck);
    EXPECT_NEAR(puck.x, 100.0f, 1e-3f);
    EXPECT_NEAR(puck.z, -50.0f, 1e-3f);
}

TEST(SkelTrajectory, DriveAndPoseWithoutAnimation) {
    CSkelTrajectory t(7, nullptr, 1.5f);
    EXPECT_STREQ(t.name, "SKELTRJ");
    EXPECT_FALSE(t.CaptureAnimMotion());
    EXPECT_FALSE(t.ApplyAnimMotion());
    EXPECT_EQ(t.GetDriveSpeed(), 0.0f);
    // Without a pose a bone is at the actor's own spot (a carried puck stays
    // with its carrier, not at centre ice).
    CFVector3 bone(1, 2, 3);
    t.position = CFVector3(40, 0, -70);
    t.GetBonePosition(28, &bone);
    EXPECT_FLOAT_EQ(bone.x, 40.0f);
    EXPECT_FLOAT_EQ(bone.y, 0.0f);
    EXPECT_FLOAT_EQ(bone.z, -70.0f);
    t.position = CFVector3(0, 0, 0);

    t.SetDriveSpeed(6.0f);
    t.SetDriveHeadingOffset(CAngle(kAnglePi / 2));
    t.facing = CAngle(kAnglePi / 2);
    EXPECT_TRUE(t.ApplyAnimHeading());
    EXPECT_NEAR(t.heading.value, kAnglePi, 1e-5f);
    EXPECT_NEAR(t.velocity.z, -6.0f, 1e-4f);
    t.Reset();
    EXPECT_EQ(t.driveCaptured, 0);
    EXPECT_EQ(t.GetDriveSpeed(), 0.0f);

    t.ApplyPose(CFVector3(1, 2, 3), CAngle(0.5f));
    EXPECT_EQ(t.posedPosition.x, 1.0f);
    EXPECT_EQ(t.posedFacing.value, 0.5f);
    t.InvalidatePose();
    EXPECT_EQ(t.posedPosition.y, -100.0f);
}

// The puck's walk is hashed every tick: bytes the walk takes must be state,
// never what the memory held before (padding differs between builds).
TEST(PuckTrajectory, WholeStateWalkIsTheSameWhateverTheMemoryHeld) {
    std::vector<std::uint8_t> walks[2];
    const std::uint8_t fills[2] = {0x00, 0xA5};
    for (int i = 0; i < 2; ++i) {
        alignas(Puck) std::uint8_t memory[sizeof(Puck)];
        std::memset(memory, fills[i], sizeof memory);
        Puck* p = new (memory) Puck();
        p->SetPosition3(5, 10, -3);
        p->SetHeadingAndSpeed(30, CAngle(0.5f));
        p->state.onIce = 0;
        p->StepFlight();
        CStateVisitor visitor(4096, FIELDVALUE_WHOLE);
        visitor.Begin(CStateVisitor::SAVE);
        p->Describe(&visitor);
        walks[i].assign(visitor.Buffer(), visitor.Buffer() + visitor.Position());
        p->~Puck();
    }
    EXPECT_GT(walks[0].size(), 100u);
    EXPECT_EQ(walks[0], walks[1]);
}

// A turn of `degrees` about the vertical axis.
CFQuaternion Turn(float degrees) {
    const float half = degrees * kAngleDegree / 2;
    return {0, MATH_sin(half), 0, MATH_cos(half)};
}

// Drawn between ticks: only the target's matrix moves, back along the last
// step toward the tick before (never past it), on along it up to a tick
// ahead, turned between the target's last two rotations; further ahead a
// copy of the puck flies on, at most four ticks.
TEST(PuckTrajectory, DrawnBetweenTicksAlongTheLastStep) {
    Puck puck;
    CTrajectory target;
    puck.Attach(&target);
    puck.position = {130, 4, 260};
    puck.previousPosition = {100, 4, 200};
    puck.SetVelocity({30, 0, 60});
    target.prevQ = Turn(0);
    target.q = Turn(90);
    const struct {
        float ticks;
        CFVector3 at;
        float turned;
    } cases[] = {{0, {130, 4, 260}, 90}, {-1, {100, 4, 200}, 0},     {-0.5f, {115, 4, 230}, 45},
                 {-3, {100, 4, 200}, 0}, {0.5f, {145, 4, 290}, 135}, {1, {160, 4, 320}, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        puck.Interpolate(c.ticks);
        const CFMatrix4& m = target.output;
        EXPECT_NEAR(m.m[3][0], c.at.x, 1e-3f);
        EXPECT_NEAR(m.m[3][1], c.at.y, 1e-3f);
        EXPECT_NEAR(m.m[3][2], c.at.z, 1e-3f);
        CFMatrix4 want;
        Turn(c.turned).ToMatrix(want);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(m.m[r][k], want.m[r][k], 1e-4f) << r << k;
    }
    // Two and more ticks ahead: flown on, the puck itself where it was.
    puck.Interpolate(2);
    const float twoAhead = target.output.m[3][2];
    EXPECT_GT(twoAhead, 320.0f);
    EXPECT_GT(target.output.m[3][0], 160.0f);
    puck.Interpolate(4);
    const float fourAhead = target.output.m[3][2];
    EXPECT_GT(fourAhead, twoAhead);
    puck.Interpolate(9);
    EXPECT_EQ(target.output.m[3][2], fourAhead);
    EXPECT_EQ(puck.position.z, 260.0f);
    EXPECT_EQ(puck.velocity.z, 60.0f);
    // Detached (another driver holds the target): the target stays.
    puck.Detach();
    puck.Interpolate(-0.5f);
    EXPECT_EQ(target.output.m[3][2], fourAhead);
}

} // namespace
