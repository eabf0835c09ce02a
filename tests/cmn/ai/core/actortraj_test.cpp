// The actors' own trajectories: the kinds their classes create, where a new
// game puts them, their copies in the match flow's records, and the puck flying
// on the program's tick with the match flow's puck record following it.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/skeltrajectory.h"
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

TEST(ActorTrajectories, TheBipedsMoveByTheirSkeletonTrajectoriesAndTheRecordsFollow) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    AI_ResetAndInitObjects();
    for (int h : {0, 18, 39, AI_HANDLE_REFEREE, AI_HANDLE_CROWD, 42, 43}) {
        const CAIObject* a = AI_GetObject(h);
        ASSERT_NE(dynamic_cast<CSkelTrajectory*>(a->trajectory), nullptr) << h;
        EXPECT_EQ(a->ownTrajectory, a->trajectory) << h;
    }
    // A record written without the placement call moves nothing: reads see
    // the trajectory, which owns the place.
    CAIObject* a = AI_GetObject(7);
    Skater* s = SKATER_Get(7);
    s->position[0] = 123;
    EXPECT_EQ(AIOBJ_GetPosition(a).x, 0.0f);
    EXPECT_EQ(AI_Traj(a).position[0], 0.0f);
    AI_PlaceActor(7, 300, -900, 1.0f, 12);
    EXPECT_EQ(AIOBJ_GetPosition(a).x, 300.0f);
    EXPECT_EQ(a->trajectory->position.z, -900.0f);
    EXPECT_EQ(a->trajectory->heading.value, 1.0f);
    EXPECT_EQ(a->trajectory->speed, 12.0f);
    // The motion code moves the trajectory; the mirror writes the record.
    AITrajView v = AI_Traj(a);
    v.position[2] = -800;
    v.SetSpeed(5);
    EXPECT_EQ(s->position[2], -900.0f);
    AI_MirrorToRecord(a);
    EXPECT_EQ(s->position[2], -800.0f);
    EXPECT_EQ(s->speed, 5.0f);
    // A move of the trajectory stands.
    AI_Traj(a).position[0] = 350;
    EXPECT_EQ(AIOBJ_GetPosition(a).x, 350.0f);
}

TEST(ActorTrajectories, ThePuckPlacementStandsAndNewActorsTakeTheRecords) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    AI_ResetAndInitObjects();
    const float at[3] = {250, 0, -700}, still[3] = {0, 0, 0};
    PUCK_Place(at, still);
    CAIObject* puck = AI_GetPuck();
    EXPECT_EQ(AIOBJ_GetPosition(puck).x, 250.0f);
    EXPECT_EQ(AI_Traj(puck).position[2], -700.0f);
    // A later move of the trajectory stands.
    AI_Traj(puck).position[0] = 260;
    EXPECT_EQ(AIOBJ_GetPosition(puck).x, 260.0f);
    // A new set of actors starts from the records as the last one mirrored them.
    AI_PlaceActor(7, 300, -900, 0, 0);
    PUCK_MirrorToRecord(static_cast<const CPuckTrajectory*>(puck->trajectory));
    AI_DestroyObjects();
    ASSERT_TRUE(AI_InitObjects());
    EXPECT_EQ(AIOBJ_GetPosition(AI_GetObject(7)).x, 300.0f);
    EXPECT_EQ(AIOBJ_GetPosition(AI_GetObject(7)).z, -900.0f);
    EXPECT_EQ(AIOBJ_GetPosition(AI_GetPuck()).x, 260.0f);
}

// The match flow's placements reach the trajectory at the call, with no read
// in between: the trajectory, not the record, is what the motion steps from.
TEST(ActorTrajectories, APlacementMovesRecordAndTrajectoryAtOnce) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    AI_ResetAndInitObjects();
    CAIObject* a = AI_GetObject(7);
    ASSERT_NE(a->trajectory, nullptr);
    a->facing = 0.5f;
    AI_PlaceActor(7, 300, -900, 1.25f, 6);
    EXPECT_EQ(SKATER_Get(7)->position[0], 300.0f);
    EXPECT_EQ(a->trajectory->position.x, 300.0f);
    EXPECT_EQ(a->trajectory->position.z, -900.0f);
    EXPECT_EQ(a->trajectory->heading.value, 1.25f);
    EXPECT_EQ(a->trajectory->speed, 6.0f);
    EXPECT_EQ(a->trajectory->facing.value, 0.5f);
    EXPECT_NE(a->trajectory->velocity.x, 0.0f); // moving along the heading
    AI_PlaceActor(99, 1, 1, 0, 0);              // no such skater: nothing happens

    const float at[3] = {250, 12, -700}, still[3] = {0, -5, 0};
    PUCK_Place(at, still);
    const auto* pt = static_cast<const CPuckTrajectory*>(AI_GetPuck()->trajectory);
    EXPECT_EQ(PUCK_Get()->position[2], -700.0f);
    EXPECT_EQ(pt->position.x, 250.0f);
    EXPECT_EQ(pt->position.y, 12.0f);
    EXPECT_EQ(pt->velocity.y, -5.0f);
}

TEST(ActorTrajectories, ADroppedPuckFallsToTheIceAndTheRecordFollows) {
    FakeAIWorld world;
    ProgramTick program(world);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE));
    // Dropped from the hand, as the referee's drop places it.
    const tPuck* record = PUCK_Get();
    const float hand[3] = {100, 60, -200}, drop[3] = {0, -5, 0};
    PUCK_Place(hand, drop);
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
