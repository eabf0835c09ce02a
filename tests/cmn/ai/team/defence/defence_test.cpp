/*
 * Checks the facing test of the defence code: whether one actor lies within 45 degrees either side
 * of another's facing. The fixture rebuilds the AI objects for each test, and a table of positions
 * and facings is then run through DEFENCE_IsInFacing.
 */
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/team/defence/defence.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/team/teamcalls.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/angle.h"

#include <gtest/gtest.h>

namespace {

class DefenceFacing : public ::testing::Test {
protected:
    void SetUp() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        AI_ConnectTeamAI();
        // A fatal failure here makes gtest skip the test body, so Place can use its handles
        // without null checks.
        ASSERT_TRUE(AI_InitObjects());
    }
    void TearDown() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        GAMEDATA_Reset(&g_GameData);
    }
    static CAIObject* Place(int handle, float x, float z, float facing = 0) {
        CAIObject* a = AIOBJ_Get(handle);
        a->facing = facing;
        const Skater* s = SKATER_Get(handle);
        // Heading and speed are handed back as they stand; the tested angle goes in through the
        // actor's facing above.
        AI_PlaceActor(handle, x, z, s->heading, s->speed);
        return a;
    }
};

TEST_F(DefenceFacing, TheOtherActorMustLieWithinAnEighthTurnOfTheFacing) {
    struct Case {
        float x, z, facing;
        bool in;
    };
    const float deg = kAnglePi / 180.0f;
    // Facing 0 looks along +z and angles grow towards +x. So (-99, 100) bears about 315.3 degrees,
    // 44.7 from 0 only once the difference is wrapped.
    const Case cases[] = {
        {0, 100, 0, true},            // straight ahead
        {99, 100, 0, true},           // just inside 45 degrees to the right
        {101, 100, 0, false},         // just outside
        {-99, 100, 0, true},          // inside to the left, across 0
        {0, -100, 0, false},          // behind
        {100, 0, 90 * deg, true},     // ahead of a skater facing +x
        {-100, 1, 270 * deg, true},   // facing -x: the wrap near 2 pi
        {100, 100, 350 * deg, false}, // 55 degrees off
    };
    CAIObject* b = Place(1, 0, 0);
    for (const Case& c : cases) {
        CAIObject* a = Place(2, c.x, c.z);
        Place(1, 0, 0, c.facing);
        // Order matters: the first actor is the one looked for, the second the one whose facing
        // counts.
        EXPECT_EQ(c.in, DEFENCE_IsInFacing(a, b)) << c.x << " " << c.z << " " << c.facing;
    }
    EXPECT_FALSE(DEFENCE_IsInFacing(nullptr, b));
    EXPECT_FALSE(DEFENCE_IsInFacing(b, nullptr));
}

} // namespace
