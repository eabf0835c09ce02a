// The actors' own trajectories: the kinds their classes create, where a new
// game puts them, and the puck flying on the program's tick with the match
// flow's puck record following it.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "lib/platform/math/angle.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ActorTrajectories, ThePuckAndTheNetsOwnTheirKinds) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    AIARENA_SetRinkSize();
    AITuning& t = AI_GetTuning();
    t.PuckFallRate = 2.5f;
    t.IceFriction = 3.0f;
    t.IceRestitution = 0.25f;
    AI_ResetAndInitObjects();
    tPuckActor* puck = AI_GetPuck();
    auto* pt = dynamic_cast<CPuckTrajectory*>(puck->trajectory);
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(puck->ownTrajectory, puck->trajectory);
    EXPECT_EQ(pt->gravity, -2.5f);
    EXPECT_EQ(pt->iceFriction, 3.0f);
    EXPECT_EQ(pt->iceRestitution, 0.25f);
    const float line = AIARENA_Get().goalline - 10;
    for (int h : {AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS}) {
        auto* nt = dynamic_cast<CNetTrajectory*>(AI_GetObject(h)->trajectory);
        ASSERT_NE(nt, nullptr) << h;
        const float side = h == AI_HANDLE_NET_POS ? 1.0f : -1.0f;
        EXPECT_EQ(nt->position.z, side * line) << h;
        EXPECT_EQ(nt->facing.value, h == AI_HANDLE_NET_POS ? kAnglePi : 0.0f) << h;
        EXPECT_EQ(NET_Get(h)->position[2], side * line) << h;
    }
    // A test may drive an actor through a trajectory of its own for a while;
    // the actor still frees the one it made.
    CPuckTrajectory borrowed(AI_HANDLE_PUCK, nullptr);
    puck->trajectory = &borrowed;
    AI_DestroyObjects();
}

TEST(ActorTrajectories, ADroppedPuckFallsToTheIceAndTheRecordFollows) {
    FakeAIWorld world;
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
    // Dropped from the hand, as the referee's drop writes the record.
    tPuck* record = PUCK_Get();
    record->position[0] = 100;
    record->position[1] = 60;
    record->position[2] = -200;
    record->velocity[0] = record->velocity[2] = 0;
    record->velocity[1] = -5;
    program.Tick();
    const auto* pt = static_cast<const CPuckTrajectory*>(AI_GetPuck()->trajectory);
    EXPECT_LT(pt->position.y, 60.0f);
    EXPECT_EQ(pt->position.x, 100.0f);
    EXPECT_EQ(pt->position.z, -200.0f);
    float lowest = pt->position.y;
    for (int i = 0; i < 60; ++i) {
        program.Tick();
        lowest = std::min(lowest, pt->position.y);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(record->position[k], (&pt->position.x)[k]) << i;
    }
    EXPECT_LT(lowest, 24.0f);
    EXPECT_GE(pt->position.y, 0.0f);
    EXPECT_LT(pt->position.y, 24.0f); // it lies on the ice
}

} // namespace
