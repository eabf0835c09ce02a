/*
 * Tests how each actor's state machine picks, enters and runs its state, and how one motion step
 * drives the machines. The first tests call a single machine directly and read its fields. The
 * MotionStep tests give three machines a state that only writes to a log, so the order of updates
 * and moves can be compared as text. The last test puts the engine's step names into the same log
 * and looks at the neighbours of the machine's entries. The log is reached through raw static
 * pointers to a vector owned by the running test, so they are set to null before that vector goes.
 */
#include "cmn/ai/core/statemachine.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/tick.h"
#include "cmn/shell/loop/engine.h"
#include "support/ai_motion.h"
#include "support/ai_world.h"
#include "support/anim_request_double.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StateMachine : public AIMotionFixture {};

TEST_F(StateMachine, EveryMachineStartsGlidingAndTheBenchActorsPlay) {
    for (int h = 0; h < AI_HANDLES; ++h) {
        const CAIStateMachine& m = Machine(h);
        const bool plays = h >= 41 && h <= 43;
        EXPECT_EQ(m.current, plays ? static_cast<CAIState*>(CPlayAnimState::Get())
                                   : static_cast<CAIState*>(CGlideState::Get()))
            << h;
        // Machines above handle 43 have no owner but still start in the glide state, so a walk
        // over all handles must expect a null owner here.
        EXPECT_EQ(m.owner, h <= 43 ? Actor(h) : nullptr) << h;
        EXPECT_EQ(m.nextBlend, 6.0f);
    }
    EXPECT_EQ(Actor(5)->stateMachine, &Machine(5));
}

TEST_F(StateMachine, ARequestIsEnteredOnlyWhenMadeTwiceInARow) {
    CAIStateMachine& m = Machine(4);
    CAIState* a = CSkateState::Get();
    CAIState* b = CStopState::Get();
    m.RequestState(a);
    EXPECT_EQ(m.current, CGlideState::Get());
    EXPECT_EQ(m.requested, a);
    // The differing request is not stored in place of the first: requested becomes null, so a
    // needs two more calls in a row before it is entered.
    m.RequestState(b); // differs: cancels
    EXPECT_EQ(m.requested, nullptr);
    m.RequestState(a); // only stored again
    EXPECT_EQ(m.current, CGlideState::Get());
    m.RequestState(a);
    EXPECT_EQ(m.current, a);
    EXPECT_EQ(m.previous, CGlideState::Get());
    EXPECT_EQ(m.requested, nullptr);
    m.ChangeState(nullptr); // changes nothing
    EXPECT_EQ(m.current, a);
}

TEST_F(StateMachine, IdleChoosesPivotOnlyBeyondAQuarterTurnAndGoaliesTheirOwnIdle) {
    CAIStateMachine& m = Machine(2);
    // Set beforehand so that the null check below proves that going idle clears the callback.
    m.moveCallback = AIMOTION_Step;
    // The two angles are exactly a quarter turn apart, which still glides; 0.01 radians more,
    // below, is enough for the pivot.
    Put(2, 0, 0, 0, kAnglePi / 2);
    m.ChangeToIdle();
    EXPECT_EQ(m.current, CGlideState::Get());
    EXPECT_EQ(m.moveCallback, nullptr);
    Put(2, 0, 0, 0, kAnglePi / 2 + 0.01f);
    m.ChangeToIdle();
    EXPECT_EQ(m.current, CPivotState::Get());
    Machine(18).ChangeToIdle();
    EXPECT_EQ(Machine(18).current, CGoalieIdleState::Get());
}

TEST_F(StateMachine, APersonsAimHoldsForThreeTicksAfterHoldAim) {
    Actor(2)->controller = 0;
    Put(2, 0, 0);
    Order(2).SetTarget(1000, 0, 0); // due +x: 90 degrees
    CAIStateMachine& m = Machine(2);
    // Both fields are filled first, so the null checks show that HoldAim drops a half-made request
    // and the remembered state.
    m.requested = CStopState::Get();
    m.previous = CSkateState::Get();
    m.HoldAim();
    EXPECT_EQ(m.requested, nullptr);
    EXPECT_EQ(m.previous, nullptr);
    EXPECT_EQ(AI_GetControlRecord(2)->aimHold, 3);
    Order(2).speedClass = 0; // no skating order: the glide changes no state meanwhile
    // The count goes 3, 2, 1, 0 over these updates while the heading stays at 0; the fourth update
    // finds 0 and aims at the target.
    for (int i = 0; i < 3; ++i) {
        m.Update();
        EXPECT_EQ(m.desiredHeading.value, 0.0f) << i;
    }
    Order(2).speedClass = 2;
    m.Update();
    EXPECT_FLOAT_EQ(m.desiredHeading.value, kAnglePi / 2);
    EXPECT_EQ(AI_GetControlRecord(2)->aimHold, 0);
    // The computer re-aims every tick.
    Actor(3)->controller = -1;
    // Heading 0 points along +z, so a target on -z asks for half a turn. With the count of 3 set
    // next, a person's heading would have stayed as it was.
    Order(3).SetTarget(0, 0, -1000);
    AI_GetControlRecord(3)->aimHold = 3;
    Machine(3).Update();
    EXPECT_FLOAT_EQ(Machine(3).desiredHeading.value, kAnglePi);
}

// Records each machine's update and move with the motion-step-done word.
std::vector<std::string>* s_log = nullptr;
// Turns each call into text such as "update 3 0": the call, the owner's handle and the step-done
// word at that moment. It reads the owner's handle, so it may only be put into a machine that has
// an owner.
class RecordingState : public CAIState {
public:
    void Aim(CAIStateMachine&) override {}
    void Update(CAIStateMachine& m) override { Log("update", m); }
    void Move(CAIStateMachine& m) override { Log("move", m); }
    void PlayAnim(CAIStateMachine&, std::int32_t, std::uint32_t, float, float, float, AnimCallback,
                  AIMoveCallback) override {}
    bool Refresh(CAIStateMachine&) override { return false; }

private:
    static void Log(const char* what, CAIStateMachine& m) {
        if (s_log)
            s_log->push_back(std::string(what) + " " + std::to_string(m.owner->handle) + " " +
                             std::to_string(AI_GetMotionStepDone()));
    }
};

// Answers the two questions that can cancel a motion step and notes the trajectory call. That
// entry has no handle because one call serves the whole step.
class Host : public AIMotionHost {
public:
    bool replay = false, hold = false;
    int trajectories = 0;
    bool ReplayPlaying() override { return replay; }
    bool SceneHolding() override { return hold; }
    void StepTrajectories() override {
        ++trajectories;
        if (s_log)
            s_log->push_back("trajectories " + std::to_string(AI_GetMotionStepDone()));
    }
};

// The log, state and host are members, so the pointers handed out in SetUp stay good for the
// length of one test.
class MotionStep : public AIMotionFixture {
protected:
    void SetUp() override {
        AIMotionFixture::SetUp();
        s_log = &log;
        AI_SetMotionHost(&host);
        // Only handles 1, 3 and 5 are watched; everybody else is off the ice.
        for (int h = 0; h < AI_HANDLES; ++h)
            Actor(h)->shown = 0;
        for (int h : {1, 3, 5}) {
            Actor(h)->shown = 1;
            Machine(h).current = &state;
        }
    }
    void TearDown() override {
        // Cleared before the base tears down, so a late call to the state or host finds null and
        // writes nothing.
        s_log = nullptr;
        AIMotionFixture::TearDown();
    }
    std::vector<std::string> log;
    RecordingState state;
    Host host;
};

TEST_F(MotionStep, UpdatesThenMovesInHandleOrderInsideTheStateMachinePart) {
    AI_MotionStep();
    // Updates are finished before the first move, so no actor moves while another still waits for
    // his update. The word reads 0 throughout and 1 only after the step returns.
    const std::vector<std::string> expect = {"trajectories 0", "update 1 0", "update 3 0",
                                             "update 5 0",     "move 1 0",   "move 3 0",
                                             "move 5 0"};
    EXPECT_EQ(log, expect);
    EXPECT_EQ(AI_GetMotionStepDone(), 1);
}

TEST_F(MotionStep, LockedActorsAreNotUpdatedButMovedPartnersFirst) {
    AI_GetControlRecord(3)->flags |= AICTL_LOCK_INITIATOR;
    AI_GetControlRecord(5)->flags |= AICTL_LOCK_PARTNER;
    AI_MotionStep();
    // Only actor 1 is updated. Partner 5 moves ahead of the lower handles, then 1 and 3 follow in
    // handle order.
    const std::vector<std::string> expect = {"trajectories 0", "update 1 0", "move 5 0", "move 1 0",
                                             "move 3 0"};
    EXPECT_EQ(log, expect);
}

TEST_F(MotionStep, AReplayOrASceneHoldSkipsTheWholeStep) {
    // One flag is set per pass, replay first and then the hold, which shows that either is enough
    // alone.
    for (int which = 0; which < 2; ++which) {
        host.replay = which == 0;
        host.hold = which == 1;
        Actor(1)->pickupDelay = 4;
        AI_MotionStep();
        EXPECT_TRUE(log.empty()) << which;
        EXPECT_EQ(host.trajectories, 0);
        EXPECT_EQ(Actor(1)->pickupDelay, 4);
        // The word reads 1 after a skipped step too, so it does not tell whether anybody moved.
        EXPECT_EQ(AI_GetMotionStepDone(), 1);
    }
}

TEST_F(MotionStep, EachShownSkaterCountsDownRunsHisOrderAndAdvancesHisAnimationOnce) {
    RecordingAnimRequest anim;
    anim.Attach(Actor(3));
    Actor(3)->pickupDelay = 2;
    Actor(1)->pickupDelay = 0;
    // Starting from 0, a positive value afterwards can only come from the order having worked out
    // the speed during the step.
    Order(3).topSpeed = 0;
    AI_GetTuning().baseTopSpeed = 40;
    AI_GetTuning().gameSpeed = 1;
    AI_MotionStep();
    EXPECT_EQ(Actor(3)->pickupDelay, 1);
    // A delay already at 0 stays there and does not go negative.
    EXPECT_EQ(Actor(1)->pickupDelay, 0);
    EXPECT_GT(Order(3).topSpeed, 0.0f);
    EXPECT_EQ(anim.updates, 1);
    // No render record: nothing at all.
    Actor(3)->renderActor = nullptr;
    AI_MotionStep();
    EXPECT_EQ(Actor(3)->pickupDelay, 1);
    EXPECT_EQ(anim.updates, 1);
    // The double is a local object attached to the actor, so it lets go before it leaves scope.
    anim.Detach();
}

TEST_F(MotionStep, APendingActionRunsOnlyWhenItsControllerMayRunIt) {
    auto* s = static_cast<tCanSkate*>(Actor(1));
    s->controller = -1;
    s->actionActive = 1;
    s->actionKind = 1;
    // This bit suits a computer-controlled skater, so the action runs and its tick count reaches
    // 1.
    s->actionMask = 2;
    AI_MotionStep();
    EXPECT_EQ(s->actionTicks, 1);
    EXPECT_EQ(s->actionActive, 1);
    s->actionMask = 1; // a person's bit while the computer controls him
    AI_MotionStep();
    // The count is still 1: an action with the wrong bit is dropped before it runs, not after one
    // last tick.
    EXPECT_EQ(s->actionTicks, 1);
    EXPECT_EQ(s->actionActive, 0);
    EXPECT_EQ(s->actionMask, 0x10);
}

// The program's own tick: the machines run inside its motion step.
std::vector<std::string>* s_steps = nullptr;
void RecordStep(const char* step) {
    if (s_steps)
        s_steps->push_back(step);
}

TEST(MotionStepInTheTick, TheMachinesRunBetweenTheMotionStepAndTheNextStep) {
    FakeAIWorld world;
    ProgramTick tick(world);
    ASSERT_TRUE(AI_InitObjects());
    ASSERT_TRUE(CHOREO_initialize());
    RecordingState state;
    std::vector<std::string> log;
    s_log = &log;
    // Engine steps and machine calls share one vector, which keeps them in the true order of
    // calls.
    s_steps = &log;
    CAIObject* a = AI_GetObject(2);
    a->shown = 1;
    // The motion step passes over an actor whose render pointer is null, so he needs a non-null
    // one to be recorded.
    alignas(16) static unsigned char render[64];
    a->renderActor = reinterpret_cast<CRenderActor*>(render);
    ENGINE_SetStepSink(RecordStep);
    tick.RunUntilState(GAME_STATE_LIVE, 400);
    // On the ice in the recording state, whatever the restart made of him.
    a->shown = 1;
    CAIState* was = AI_GetStateMachine(2)->current;
    AI_GetStateMachine(2)->current = &state;
    // Drops what the ticks up to live play recorded, so the positions found below belong to a
    // single tick.
    log.clear();
    tick.Tick();
    ENGINE_SetStepSink(nullptr);
    // The recording state is local to this test, so the machine gets its former state back before
    // the test ends.
    AI_GetStateMachine(2)->current = was;
    a->renderActor = nullptr;
    s_log = nullptr;
    s_steps = nullptr;
    auto at = [&](const std::string& s) {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i] == s)
                return static_cast<int>(i);
        return -1;
    };
    const int motion = at("MotionStep");
    // Needed before the sums below: a missing step gives -1, and -1 + 1 would be a valid index.
    ASSERT_GE(motion, 0);
    // Consecutive positions prove that nothing else was recorded between the motion step and the
    // coach's.
    EXPECT_EQ(at("update 2 0"), motion + 1);
    EXPECT_EQ(at("move 2 0"), motion + 2);
    EXPECT_EQ(at("CoachTick"), motion + 3);
    AI_DestroyStateMachines();
}

} // namespace
