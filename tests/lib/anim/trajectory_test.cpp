/*
 * Drives a trajectory through its controller with two hand-set clocks and checks the output
 * matrix. The gap between the display clock and the key clock, in intervals of 330 units, decides
 * whether Update interpolates from the previous key, shows the current one or extrapolates from
 * it. Other cases step and commit the keys themselves, move a trajectory from one controller to
 * another, reset it and set controller names.
 */
#include "lib/anim/trajectory.h"
#include "lib/platform/math/euler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct FakeClock : CTimeSource {
    FakeClock() { SetRate(9900, 330); }
};

struct Ctl : CTrajectoryController {
    int detached = 0;
    void OnDetach() override { ++detached; }
};

void ExpectRotation(const CFMatrix4& m, const CFMatrix4& r) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.m[i][j], r.m[i][j], 1e-5f) << i << "," << j;
}

CFMatrix4 Heading(float h) {
    CFMatrix4 m;
    CEulerAngles{0, h, 0, 0}.ToMatrix(m);
    return m;
}

class Trajectories : public ::testing::Test {
protected:
    // The previous key is x 0, y 0, heading 0.5; the current one is x 10, y 4, heading 1.0, moving
    // by 2 in x and 0.25 in heading per interval.
    void SetUp() override {
        ctl.SetClocks(&key, &display);
        ctl.SetTrajectory(&tr);
        tr.rotationMode = CTrajectory::kHeading;
        tr.positionOrder = 1;
        tr.angleOrder = 1;
        tr.prevP = {0, 0, 0, 1};
        tr.p = {10, 4, 0, 1};
        tr.v = {2, 0, 0, 0};
        tr.prevH = CAngle(0.5f);
        tr.h = CAngle(1.0f);
        tr.hRate = CAngle(0.25f);
        key.m_raw = 3300;
    }
    FakeClock key, display;
    CTrajectory tr;
    Ctl ctl;
};

} // namespace

TEST_F(Trajectories, DisplayTimeBetweenAndBeyondKeys) {
    struct Case {
        int offset; // display minus key clock, units
        float x, heading;
    } cases[] = {
        {-330, 0, 0.5f},  // one interval behind: the previous key
        {-660, 0, 0.5f},  // further behind: still the previous key
        {-165, 5, 0.75f}, // half an interval behind: the midpoint
        {0, 10, 1.0f},    // the current key
        {330, 12, 1.25f}, // one interval ahead: extrapolated
        {1320, 18, 2.0f}, // four ahead: still extrapolated
        {1650, 10, 1.0f}, // more than four ahead: snaps to the current key
    };
    // Offset -165 is half an interval back, so x is 0 + 0.5 * 10 = 5 and the heading 0.75. Offset
    // 1320 is four intervals ahead: x is 10 + 4 * 2 = 18 and the heading 1 + 4 * 0.25 = 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        display.m_raw = key.m_raw + c.offset;
        ctl.Update();
        EXPECT_NEAR(tr.output.m[3][0], c.x, 1e-4f);
        EXPECT_NEAR(tr.output.m[3][1], c.offset <= -330 ? 0.0f : c.offset < 0 ? 2.0f : 4.0f, 1e-4f);
        ExpectRotation(tr.output, Heading(c.heading));
    }
    EXPECT_FLOAT_EQ(TRAJECTORY_DisplayOffset(&key, &display), (1650.0f / 330.0f));
}

TEST_F(Trajectories, NoRateOrNoClocksShowTheKeyOrLeaveTheOutput) {
    display.m_raw = key.m_raw - 165;
    key.m_unitsperdisplay = 0; // not a number of intervals
    ctl.Update();
    EXPECT_NEAR(tr.output.m[3][0], 10.0f, 1e-5f);
    tr.p.x = 50;
    // With a clock missing, Update does not write the output, so the new x of 50 does not show.
    ctl.SetClocks(&key, nullptr);
    ctl.Update();
    EXPECT_NEAR(tr.output.m[3][0], 10.0f, 1e-5f);
}

TEST_F(Trajectories, QuaternionModeInterpolatesAndExtrapolates) {
    tr.rotationMode = CTrajectory::kQuaternion;
    tr.prevQ = {0, 0, 0, 1};
    // A quaternion holds the sine and cosine of the half angle, so this is a turn of 1 radian
    // about y.
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    tr.q = {0, s, 0, c};
    tr.omega = {0, 0.4f, 0};
    display.m_raw = key.m_raw - 165;
    ctl.Update();
    CFQuaternion mid;
    mid.Slerp(tr.prevQ, tr.q, 0.5f);
    CFMatrix4 m;
    mid.ToMatrix(m);
    ExpectRotation(tr.output, m);
    display.m_raw = key.m_raw + 330;
    ctl.Update();
    // q + t/2 (w, 0) q with w = (0, 0.4, 0), t = 1
    CFQuaternion ahead{0, s + 0.5f * 0.4f * c, 0, c - 0.5f * 0.4f * s};
    ahead.Normalize();
    ahead.ToMatrix(m);
    ExpectRotation(tr.output, m);
}

TEST_F(Trajectories, StepKeysAdvancesOneInterval) {
    tr.positionOrder = 2;
    tr.p = {0, 0, 0, 1};
    tr.v = {1, 0, 0, 0};
    tr.a = {2, 0, 0, 0};
    tr.angleOrder = 2;
    tr.h = CAngle(0);
    tr.hRate = CAngle(0.1f);
    tr.hAccel = CAngle(0.2f);
    // One step gives x = 0 + 1 + 2/2 = 2 and v = 1 + 2 = 3; the heading goes the same way, 0 + 0.1
    // + 0.2/2 = 0.2.
    ctl.StepKeys();
    EXPECT_FLOAT_EQ(tr.p.x, 2.0f);
    EXPECT_FLOAT_EQ(tr.v.x, 3.0f);
    EXPECT_NEAR(tr.h.value, 0.2f, 1e-6f);
    EXPECT_NEAR(tr.hRate.value, 0.3f, 1e-6f);

    tr.rotationMode = CTrajectory::kQuaternion;
    tr.q = {0, 0, 0, 1};
    tr.omega = {0, 0.2f, 0};
    ctl.StepKeys();
    // Half of omega, 0.1, is added to y while w stays 1, so the length before scaling is
    // sqrt(1.01).
    const float n = std::sqrt(1 + 0.01f);
    EXPECT_NEAR(tr.q.y, 0.1f / n, 1e-6f);
    EXPECT_NEAR(tr.q.w, 1.0f / n, 1e-6f);

    ctl.SetActive(0);
    ctl.StepKeys();
    EXPECT_FLOAT_EQ(tr.v.x, 5.0f); // the second step moved it once more, the third not
}

TEST_F(Trajectories, CommitStepAndEvaluate) {
    tr.timeStep = 0.5f;
    tr.keyTime = 3;
    ctl.Commit(); // heading mode: q follows h first
    EXPECT_NEAR(tr.prevQ.y, std::sin(0.5f), 1e-6f);
    EXPECT_EQ(tr.prevP.x, 10.0f);
    EXPECT_EQ(tr.prevKeyTime, 3.0f);
    EXPECT_EQ(tr.changed, 0);
    // Step adds timeStep to keyTime, 3 + 0.5, and shows the current key without moving x by v.
    ctl.Step();
    EXPECT_EQ(tr.keyTime, 3.5f);
    EXPECT_EQ(tr.output.m[3][0], 10.0f);
    ExpectRotation(tr.output, Heading(1.0f));
}

TEST_F(Trajectories, AttachingAHeldTrajectoryTakesItOver) {
    Ctl other;
    // A trajectory has one controller at a time: the former holder gets one OnDetach, loses its
    // pointer and goes inactive.
    other.SetTrajectory(&tr);
    EXPECT_EQ(ctl.detached, 1);
    EXPECT_EQ(ctl.trajectory, nullptr);
    EXPECT_EQ(ctl.active, 0);
    EXPECT_EQ(tr.controller, &other);
    EXPECT_EQ(other.trajectory, &tr);
    EXPECT_EQ(tr.active, 1);
    other.SetTrajectory(&tr); // already held: nothing
    EXPECT_EQ(other.detached, 0);
    tr.Detach();
    EXPECT_EQ(other.detached, 1);
    EXPECT_EQ(tr.controller, nullptr);
    EXPECT_EQ(tr.active, 0);
}

TEST_F(Trajectories, ResetGivesQuaternionModeAndRebuildsTheOutput) {
    tr.angleOrder = 0;
    tr.Reset();
    EXPECT_EQ(tr.rotationMode, CTrajectory::kQuaternion);
    EXPECT_EQ(tr.angleOrder, 2);
    EXPECT_EQ(tr.positionOrder, 1);
    EXPECT_EQ(tr.prevP.x, 0.0f);
    EXPECT_EQ(tr.changed, 1);
    EXPECT_EQ(std::memcmp(&tr.output, &g_IdentityMatrix, sizeof(CFMatrix4)), 0);
}

TEST(TrajectoryControllerName, KeepsSevenCharacters) {
    Ctl c;
    EXPECT_STREQ(c.name, "DFLTCTL");
    // The return value is the number of characters kept, so ten are cut to seven; null keeps the
    // old name and returns 0.
    EXPECT_EQ(c.SetName("ABCDEFGHIJ"), 7);
    EXPECT_STREQ(c.name, "ABCDEFG");
    EXPECT_EQ(c.SetName(nullptr), 0);
    EXPECT_STREQ(c.name, "ABCDEFG");
    EXPECT_EQ(c.SetName("ab"), 2);
    EXPECT_STREQ(c.name, "ab");
}
