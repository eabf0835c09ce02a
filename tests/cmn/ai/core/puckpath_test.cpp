/*
 * Checks a predicted puck path against hand-computed positions for a puck at rest, a goal-mouth
 * bounce and a ride round a corner. The fixture fixes the tuning and clears the path, each test
 * traces one start position and velocity over 61 ticks, and the static accessors then read back
 * the slots and the last hit. Slot n holds the position n ticks after the start.
 */
#include "cmn/ai/core/puckpath.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/rink.h"
#include "lib/platform/math/trig.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

class PuckPath : public ::testing::Test {
protected:
    void SetUp() override {
        AIARENA_SetRinkSize();
        AITuning& t = AI_GetTuning();
        // Without friction the speed holds between hits, so expected slots are plain sums: 4100 +
        // 3 x 20 = 4160 at slot 3.
        t.IceFriction = 0;
        t.PuckFallRate = 2.5f;
        t.BoardFriction = 1.0f;
        t.BoardRestitution = 0.5f;
        CPuckPath::Clear();
    }
    static void Run(float x, float y, float z, float vx, float vy, float vz) {
        const float p[3] = {x, y, z}, v[3] = {vx, vy, vz};
        CPuckPath::Update(p, v, 61.0f);
    }
    FakeAIWorld world;
};

TEST_F(PuckPath, APuckAtRestFillsEverySlotAndTestsNoBoundary) {
    Run(100, 6, -200, 0, 0, 0);
    for (int n = 0; n < CPuckPath::kSlots; ++n) {
        const CFVector3 p = CPuckPath::GetPosition(n, true);
        EXPECT_EQ(p.x, 100.0f);
        EXPECT_EQ(p.y, 6.0f);
        EXPECT_EQ(p.z, -200.0f);
    }
    EXPECT_EQ(CPuckPath::Recursions(), 1);
    // 75 lies beyond the 61 ticks traced: with false the height reads 0 instead of 6, with true z
    // is still -200.
    EXPECT_EQ(CPuckPath::GetPosition(75, false).y, 0.0f);
    EXPECT_EQ(CPuckPath::GetPosition(75, true).z, -200.0f);
}

TEST_F(PuckPath, TheGoalMouthTurnsAnOutwardPuckBackFirst) {
    Run(0, 6, 4100, 0, 0, 20);
    const CPuckPath::Hit& h = CPuckPath::LastHit();
    EXPECT_FLOAT_EQ(h.point.z, 4176.0f);
    EXPECT_EQ(h.normal.z, -1.0f);
    EXPECT_FLOAT_EQ(h.normalSpeed, 20.0f);
    // The full path would be 20 x 61 = 1220 long and the line is 76 away, so the hit comes at tick
    // 3.8.
    EXPECT_NEAR(h.time, 76.0f / 1220.0f * 61.0f, 1e-3f);
    EXPECT_FLOAT_EQ(CPuckPath::GetPosition(3, false).z, 4160.0f);
    // From the hit (slot 4) it comes back at half speed, pushed off the line.
    EXPECT_NEAR(CPuckPath::GetPosition(4, false).z, 4175.8f, 1e-3f);
    EXPECT_NEAR(CPuckPath::GetPosition(10, false).z, 4175.8f - 60.0f, 1e-2f);
    EXPECT_EQ(CPuckPath::Recursions(), 2);
}

TEST_F(PuckPath, AGlancingCornerHitRidesTheRoundBoards) {
    const RinkDimensions& r = AIARENA_Get();
    const float cx = r.halfwidth - 960.0f, cz = r.halflength - 960.0f;
    // Meets the 948 arc after about 10.9 ticks, at roughly 27 along the boards against 13 into
    // them.
    Run(cx + 20, 6, cz + 860, 30, 0, 2);
    const CPuckPath::Hit& h = CPuckPath::LastHit();
    ASSERT_GT(h.tangentialSpeed * 4.0f, h.normalSpeed);
    // A tangential velocity leaving the end boards' side rides to the end
    // boards (angle 0) in equal steps of v / (948 x 1.57).
    ASSERT_LT(h.tangential.z, 0.0f);
    const float step = h.tangentialSpeed / (948.0f * 1.57f);
    const int first = static_cast<int>(h.time) + 2;
    float previous = 10.0f;
    int riding = 0;
    for (int n = first; n < 59; ++n) {
        const CFVector3 p = CPuckPath::GetPosition(n, false);
        const float dx = p.x - cx, dz = p.z - cz;
        // Half a unit of slack under the 948 riding radius absorbs rounding.
        if (MATH_sqrt(dx * dx + dz * dz) < 947.5f)
            break; // off the boards again
        const float angle = MATH_atan2(dx, dz);
        // Skips the first slot, which has no earlier angle, and the last step, which may be cut
        // short at angle 0.
        if (n > first && angle > 0.001f) {
            EXPECT_NEAR(previous - angle, step, 1e-4f) << n;
        }
        previous = angle;
        ++riding;
    }
    // The ride lasts until the angle reaches the end boards.
    EXPECT_GT(riding, 15);
    EXPECT_NEAR(previous, 0.0f, 0.001f);
}

} // namespace
