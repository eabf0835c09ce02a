/*
 * Drives one engine start step by hand and follows the actors through a failed creation, a
 * successful one, a gameplay reset and a gameplay stop. Steps are looked up by name, and an
 * unknown name fails the test and yields -1. The order matters: the reset needs the actors that
 * the step made.
 */
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/team/bench.h"
#include "cmn/shell/loop/engine_start.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int StepNamed(const char* name) {
    for (int step = 0; step < ENGINE_INITSTEPS; ++step)
        if (std::strcmp(ENGINE_InitStepName(step), name) == 0)
            return step;
    ADD_FAILURE() << name;
    return -1;
}

TEST(InitObjectsStep, CreatesTheActorsFailsWithoutThemAndGameplayStopFreesThem) {
    AI_DestroyObjects();
    const int step = StepNamed("AI_InitObjects");
    EXPECT_EQ(step, 20);
    // The creation has to fail part way and leave no actors; the same step, simply run again, must
    // then succeed.
    AI_FailAllocationAfter(12);
    EXPECT_FALSE(ENGINE_RunInitStep(step));
    EXPECT_FALSE(AI_ObjectsExist());
    EXPECT_TRUE(ENGINE_RunInitStep(step));
    ASSERT_TRUE(AI_ObjectsExist());
    EXPECT_EQ(AIOBJ_Get(46)->kind, 3);
    // A new game brings every actor into play: Reset, then Init; a door left
    // open by the last game is shut.
    DOOR_Get(0, 1) = DoorRecord{1, 400, 0};
    DOOR_Get(1, 0) = DoorRecord{1, 90, 0};
    ENGINE_ResetGameplay();
    EXPECT_EQ(DOOR_Get(0, 1).state, 0);
    EXPECT_EQ(DOOR_Get(1, 0).state, 0);
    EXPECT_EQ(DOOR_Get(1, 0).closeTick, -1);
    EXPECT_EQ(AIOBJ_Get(43)->team, 1);
    EXPECT_EQ(AIOBJ_Get(46)->offIce, 1);
    ENGINE_StopGameplay();
    EXPECT_FALSE(AI_ObjectsExist());
    EXPECT_EQ(AIOBJ_Get(0), nullptr);
    EXPECT_TRUE(ENGINE_RunInitStep(StepNamed("CLOCK_Init")));
}

} // namespace
