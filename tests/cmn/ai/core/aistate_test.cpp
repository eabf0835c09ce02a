/*
 * Tests the per-actor state machine that chooses between skating, pivoting, goalie idling and
 * played actions, together with the helpers those states share. Each fixture test sets up actors,
 * their orders and an animation, runs one decision or step, then reads the result from the
 * machine, the control record or the trajectory. The state objects are single instances reached
 * through Get, so what differs between actors has to come from their records or be held as
 * per-actor data in the state. Teardown tests delete and recreate these shared instances, and the
 * last test builds private copies over filled memory.
 */
#include "cmn/ai/core/aistate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "lib/platform/math/trig.h"
#include "support/ai_motion.h"
#include "support/anim_request_double.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

namespace {

// Gives actor 3 an animation request that the test controls, plus fixed speed constants, so
// expected decelerations can be worked out by hand.
class BaseStates : public AIMotionFixture {
protected:
    void SetUp() override {
        AIMotionFixture::SetUp();
        // Attached after the base set-up and detached before the base teardown, so the double is
        // in place only while the fixture's actors are.
        anim.Attach(Actor(3));
        CAISkateState::s_referenceTopSpeed = 55.0f;
        // Soft braking is the top speed spread over 82.5 ticks: 55 / 82.5 = 0.6667 per tick, the
        // figure the braking test expects.
        CAISkateState::s_softBraking = 55.0f / (30 * 2.75f);
        CAISkateState::s_hardBraking = 1.8f;
    }
    void TearDown() override {
        anim.Detach();
        AIMotionFixture::TearDown();
    }
    // Braking and start-up are reached through a live state; the glide state serves as the
    // example.
    static CAISkateState& Glide() { return *CGlideState::Get(); }
    // SetCurrent takes the animation id, frame, length, done flag and drive speed, in that order;
    // the last two may be left out.
    RecordingAnimRequest anim;
};

TEST_F(BaseStates, SpeedConstantsTakeTheFasterSideAsReference) {
    // The reference speed is (40 + 15 x 1) x 1.1 = 60.5: the game speed scales the range, and the
    // faster team's factor of 1.1 is taken rather than the 1.0 of the other. Soft braking and hard
    // acceleration scale with it, while hard braking stays at 1.8.
    AITuning& t = AI_GetTuning();
    t.baseTopSpeed = 40;
    t.topSpeedRange = 15;
    t.gameSpeed = 1;
    t.teamSpeed[0] = 1.0f;
    t.teamSpeed[1] = 1.1f;
    t.teamSpeedValue[0] = t.teamSpeedValue[1] = 1.0f;
    CAISkateState::SetSpeedConstants();
    EXPECT_FLOAT_EQ(CAISkateState::s_referenceTopSpeed, 60.5f);
    EXPECT_FLOAT_EQ(CAISkateState::s_hardBraking, 1.8f);
    EXPECT_FLOAT_EQ(CAISkateState::s_softBraking, 60.5f / 82.5f);
    EXPECT_FLOAT_EQ(CAISkateState::s_hardAcceleration, 60.5f / 25.5f);
}

TEST_F(BaseStates, BrakingBringsTheSpeedDownOverTheFramesLeftOrBrakesSoftly) {
    const CAISkateState& g = Glide();
    Put(3, 0, 0, 0, 0, 20);
    // The speed is brought down to 0.11 x 55 = 6.05 and not to zero: (20 - 6.05) / 10 frames =
    // 1.395 per tick.
    EXPECT_NEAR(g.GetBrakeDecelForMode(Actor(3), 0, 10), -1.395f, 1e-5f);
    anim.SetCurrent(380, 5, 15); // ten frames remain
    // A frame count of 0 means the count is taken from the current animation, here 15 - 5 = 10,
    // which gives the same result.
    EXPECT_NEAR(g.GetBrakeDecelForMode(Actor(3), 0, 0), -1.395f, 1e-5f);
    Put(3, 0, 0, 0, 0, 5); // already below 0.11 x 55
    // At speed 5 the target of 6.05 is already passed, so the formula would give a positive value,
    // an acceleration. Soft braking takes over instead.
    EXPECT_NEAR(g.GetBrakeDecelForMode(Actor(3), 0, 10), -0.6667f, 1e-4f);
    // With frame and length equal there would be a division by zero; this too falls back to soft
    // braking.
    anim.SetCurrent(380, 15, 15); // nothing remains
    Put(3, 0, 0, 0, 0, 20);
    EXPECT_NEAR(g.GetBrakeDecelForMode(Actor(3), 0, 0), -0.6667f, 1e-4f);
    // Mode 1 brakes at half the hard rate, 1.8 / 2 = 0.9, and modes 2 and 3 at the full rate. None
    // of them depends on the frames left.
    EXPECT_FLOAT_EQ(g.GetBrakeDecelForMode(Actor(3), 1, 0), -0.9f);
    EXPECT_FLOAT_EQ(g.GetBrakeDecelForMode(Actor(3), 2, 0), -1.8f);
    EXPECT_FLOAT_EQ(g.GetBrakeDecelForMode(Actor(3), 3, 0), -1.8f);
    Order(3).speedClass = 1;
    // Without an explicit mode the order's speed class picks it, so class 1 gives the same 0.9.
    EXPECT_FLOAT_EQ(Glide().GetBrakeDecel(Actor(3), 0), -0.9f);
}

TEST_F(BaseStates, AnimationRateIsSpeedOverDriveOutsideItsLimits) {
    struct Case {
        float speed, drive, rate;
    } const cases[] = {
        {30, 20, 1.5f},  {30.5f, 30, 1.0f}, {30, 0.1f, 1.0f},      {30, 3, 1.0f},
        {0.5f, 5, 1.0f}, {20, 40, 0.5f},    {30, 3.1f, 30 / 3.1f},
    };
    // The rate is speed / drive, replaced by 1 at the extremes: 30.5 / 30 is too close to matter,
    // a speed of 0.5 is too slow, and a drive of 3 or less against speed 30 would play ten times
    // too fast or more. A drive of 3.1 just passes, at about 9.68.
    for (const Case& c : cases) {
        Put(3, 0, 0, 0, 0, c.speed);
        anim.SetCurrent(380, 0, 30, false, c.drive);
        EXPECT_FLOAT_EQ(CAISkateState::GetAnimRate(Actor(3), false), c.rate)
            << c.speed << " " << c.drive;
    }
    // With no current animation there is no drive to divide by, and the rate is 1.
    anim.ClearCurrent();
    Put(3, 0, 0, 0, 0, 30);
    EXPECT_EQ(CAISkateState::GetAnimRate(Actor(3), false), 1.0f);
}

TEST_F(BaseStates, TheSkatingStepStaysInsideTheRinkUnlessOnAPath) {
    // The limit lies 144 beyond the half width and half length. Starting 200 beyond with no speed,
    // he is moved back to exactly that line on both axes.
    const RinkDimensions& r = AIARENA_Get();
    CAIStateMachine& m = Machine(3);
    const float* at = AI_Traj(Actor(3)).position; // where the step leaves him
    Put(3, r.halfwidth + 200, -r.halflength - 200, 0, 0, 0);
    AI_StepWithRinkClamp(m);
    EXPECT_EQ(at[0], r.halfwidth + 144);
    EXPECT_EQ(at[2], -r.halflength - 144);
    Put(3, -r.halfwidth - 200, r.halflength + 200, 0, 0, 0);
    // An actor on a path may be outside the rink, so the same kind of position is left untouched.
    AI_GetControlRecord(3)->flags |= AICTL_ON_PATH;
    AI_StepWithRinkClamp(m);
    EXPECT_EQ(at[0], -r.halfwidth - 200);
    EXPECT_EQ(at[2], r.halflength + 200);
    // The step itself moves along the heading.
    Put(3, 0, 0, kAnglePi / 2, 0, 10);
    // The path flag is still set, but from the centre a step of 10 comes nowhere near the limit.
    // Heading 0 points along +z, so a quarter turn moves him along +x.
    AI_StepWithRinkClamp(m);
    EXPECT_NEAR(at[0], 10.0f, 1e-4f);
    EXPECT_NEAR(at[2], 0.0f, 1e-4f);
}

TEST_F(BaseStates, ThePuckNearFlagHasHysteresisAndACarrierKeepsIt) {
    // Held by reference, so each check sees the flags as the latest update left them.
    const std::uint32_t& flags = AI_GetControlRecord(3)->flags;
    Put(3, 0, 0);
    struct Step {
        float puckz;
        bool set;
    } const steps[] = {{1000, false}, {959, true}, {1440, true}, {1441, false}, {1000, false}};
    // The order of the steps matters, since each starts from the flag the last one left. At 1000
    // the flag stays clear; 959 sets it, 1440 keeps it and 1441 clears it. The final 1000 lies
    // between the two limits again and leaves it clear.
    for (const Step& s : steps) {
        PutPuck(0, s.puckz);
        AI_UpdatePuckNearFlag(Actor(3));
        EXPECT_EQ((flags & AICTL_PUCK_NEAR) != 0, s.set) << s.puckz;
    }
    // The distance is to the carrier while somebody carries the puck.
    Put(7, 0, 900);
    // Actor 7 is 900 away and the puck 3000, so only measuring to the carrier can set the flag.
    GiveCarrier(7);
    PutPuck(0, 3000);
    AI_UpdatePuckNearFlag(Actor(3));
    EXPECT_NE(flags & AICTL_PUCK_NEAR, 0u);
    // As carrier he keeps the flag, although he and the puck are now placed 6000 apart.
    GiveCarrier(3);
    Put(3, 0, -3000);
    AI_UpdatePuckNearFlag(Actor(3));
    EXPECT_NE(flags & AICTL_PUCK_NEAR, 0u);
}

TEST_F(BaseStates, ExitRowsPassOnTheFrameStepThatReachesThemOrWithinTheBlend) {
    // A row holds an id and an exit frame; -1 as the frame means the end of the animation less the
    // blend, and -1 as the id ends the table.
    const AIExitRow table[] = {{374, 6, 0, 0}, {375, -1, 0, 0}, {-1, 0, 0, 0}};
    struct Case {
        std::int32_t id;
        float frame, length, blend;
        bool passed;
    } const cases[] = {
        {374, 6.0f, 30, 6, true},  {374, 6.9f, 30, 6, true},   {374, 5.9f, 30, 6, false},
        {374, 7.0f, 30, 6, false}, {375, 24.1f, 30, 6, true},  {375, 24.0f, 30, 6, false},
        {376, 6.0f, 30, 6, false}, {375, 27.0f, 30, 2, false},
    };
    // A fixed exit frame passes only within its own one-frame step: 6.0 and 6.9 do, 5.9 and 7.0 do
    // not. An end row passes once less than the blend remains: at 24.1 of 30, 5.9 is under 6,
    // while at 24.0 exactly 6 remain. An id without a row never passes.
    for (const Case& c : cases) {
        anim.SetCurrent(c.id, c.frame, c.length);
        EXPECT_EQ(AI_IsExitTablePassed(AI_GetCurrentAnim(Actor(3)), table, c.blend), c.passed)
            << c.id << " " << c.frame;
    }
    const AIDriveRow drive[] = {{374, {1, 2, 3, 4}}, {-1, {}}};
    // The last argument indexes the row's factors from zero, so 2 picks the third. An id without a
    // row gets the neutral factor 1.
    EXPECT_EQ(AI_LookupDriveFactor(drive, 374, 2), 3.0f);
    EXPECT_EQ(AI_LookupDriveFactor(drive, 375, 2), 1.0f);
    // Angles run upwards from zero without a sign, so the upper half of the circle counts as
    // negative, the half turn itself included.
    EXPECT_TRUE(AI_IsAngleNegative(CAngle(kAnglePi)));
    EXPECT_FALSE(AI_IsAngleNegative(CAngle(kAnglePi - 0.01f)));
}

TEST_F(BaseStates, ASkatingStartClearsTheActionAndFillsAnOpenEndFrame) {
    CAIStateMachine& m = Machine(3);
    SAIControl& c = *AI_GetControlRecord(3);
    // Sets a mix of action bits beside the puck-near flag, which describes the surroundings and
    // must outlive the start of a skating animation.
    c.flags = 0x40 | 0x2 | 0x1 | 0x400 | 0x4 | 0x10 | 0x100 | AICTL_PUCK_NEAR;
    c.actionKind = 7;
    c.actionData = 3;
    c.actionStep = 8;
    AI_SetLink(Actor(3), Actor(4));
    m.moveCallback = AIMOTION_Step;
    // -1 marks the end frame as open; the start fills it with the last frame, 40 - 1 = 39.
    m.endFrame = -1;
    anim.SetCurrent(380, 0, 40);
    Glide().StartAnim(m, 380, 0, 6);
    EXPECT_EQ(c.flags, AICTL_PUCK_NEAR);
    EXPECT_EQ(c.actionKind, 0);
    EXPECT_EQ(c.actionData, 0);
    EXPECT_EQ(c.actionStep, 0);
    EXPECT_EQ(c.animEventA, -1);
    EXPECT_EQ(c.animEventB, -1);
    // Bit 0 of the link marks it as in force.
    EXPECT_EQ(c.link & 1, 0);
    EXPECT_EQ(m.moveCallback, nullptr);
    EXPECT_EQ(m.endFrame, 39.0f);
    // An id the bank lacks plays nothing.
    EXPECT_TRUE(anim.plays.empty());
    // Inside a locked move the link stays.
    AI_BeginLockedMove(Actor(3), Actor(4), TWOPLAYER_GetMove('K', 0), 2);
    Glide().StartAnim(m, 380, 0, 6);
    EXPECT_EQ(c.link & 1, 1);
}

// A checked skater who stays up lets go of the checker, and the checker's
// follow-through lets go of him; when the skater's half of the move ends, the
// checker's ends too instead of leaving him frozen in it. Another pair in
// the same move keeps theirs. Left frozen, the checker would skip the boards
// for the rest of the match and slide out of the rink.
TEST_F(BaseStates, EndingOneHalfOfALockedMoveEndsTheOtherWhoseLinkIsGone) {
    // Both pairs share one move, so a partner search that matched on the move alone could end the
    // wrong pair.
    const CTwoPlayerMove* move = TWOPLAYER_GetMove('K', 0);
    AI_BeginLockedMove(Actor(3), Actor(24), move, 2);
    AI_BeginLockedMove(Actor(5), Actor(26), move, 2);
    AI_ClearLink(Actor(24));
    AI_ClearLink(Actor(3));
    // No link is left in either direction and no partner is named, yet both halves must end.
    AI_EndLockedMove(Actor(24), nullptr, 0);
    EXPECT_FALSE(AI_IsInLockedMove(Actor(24)));
    EXPECT_FALSE(AI_IsInLockedMove(Actor(3)));
    EXPECT_TRUE(AI_IsInLockedMove(Actor(5)));
    EXPECT_TRUE(AI_IsInLockedMove(Actor(26)));
    // The checker's link still naming him finds him as well, from either half.
    AI_BeginLockedMove(Actor(3), Actor(24), move, 2);
    AI_ClearLink(Actor(3));
    AI_EndLockedMove(Actor(3), nullptr, 0);
    EXPECT_FALSE(AI_IsInLockedMove(Actor(24)));
    EXPECT_TRUE(AI_IsInLockedMove(Actor(26)));
    // A stick lift by a third player took over the checked skater's link:
    // ending his half with that player named, or the lift's end naming him,
    // still ends the checker's half; the other pair keeps theirs.
    for (const bool fromLift : {false, true}) {
        // Begun anew on each pass, because the pass before ended the move for both.
        AI_BeginLockedMove(Actor(3), Actor(24), move, 2);
        AI_SetLink(Actor(24), Actor(13));
        // The two calls name the same two actors in opposite roles; neither names actor 3, whose
        // half must end all the same.
        if (fromLift)
            AI_EndLockedMove(Actor(13), Actor(24), 5);
        else
            AI_EndLockedMove(Actor(24), Actor(13), 0);
        EXPECT_FALSE(AI_IsInLockedMove(Actor(24))) << fromLift;
        EXPECT_FALSE(AI_IsInLockedMove(Actor(3))) << fromLift;
        EXPECT_TRUE(AI_IsInLockedMove(Actor(5))) << fromLift;
        EXPECT_TRUE(AI_IsInLockedMove(Actor(26))) << fromLift;
    }
    // Ends the second pair too, so no locked move outlasts the test.
    AI_EndLockedMove(Actor(5), Actor(26), 0);
}

TEST_F(BaseStates, PivotChoosesItsAnimationByPuckThenFlagThenReferee) {
    CAIStateMachine& m = Machine(3);
    EXPECT_EQ(CPivotState::Get()->ChooseAnim(m), 380);
    AI_GetControlRecord(3)->flags |= AICTL_PUCK_NEAR;
    EXPECT_EQ(CPivotState::Get()->ChooseAnim(m), 379);
    // The near flag is still set here, so 378 shows that carrying the puck outranks it.
    GiveCarrier(3);
    EXPECT_EQ(CPivotState::Get()->ChooseAnim(m), 378);
    EXPECT_EQ(CPivotState::Get()->ChooseAnim(Machine(40)), 402);
}

TEST_F(BaseStates, PivotUpdateGlidesWhenStoppedOrFacingItsWayAndSkatesOffOtherwise) {
    CAIStateMachine& m = Machine(3);
    // The state is set directly, without a state change, so that only Update's own request is
    // seen.
    m.current = CPivotState::Get();
    Put(3, 0, 0, 0, kAnglePi, 0); // standing
    m.Update();
    EXPECT_EQ(m.requested, CGlideState::Get());
    // Cleared between cases; otherwise the glide request left by the first would satisfy the
    // second check by itself.
    m.requested = nullptr;
    Put(3, 0, 0, 0, kAnglePi / 4, 5); // moving about where he faces
    m.Update();
    EXPECT_EQ(m.requested, CGlideState::Get());
    m.requested = nullptr;
    // Moving backwards to a far target without the latch: slow skating.
    Put(3, 0, 0, 0, kAnglePi, 5);
    Order(3).speedClass = 2;
    Order(3).SetTarget(0, 0, 2000);
    m.Update();
    EXPECT_EQ(m.requested, CSlowSkateState::Get());
}

TEST_F(BaseStates, PivotAimsAtTheOrderUntilArrivedThenAtItsTargetActorOrTurnsAbout) {
    CAIStateMachine& m = Machine(3);
    Put(3, 0, 0, 0, 0, 0);
    Order(3).arriveMode = 2;
    Order(3).SetTarget(500, 0, 0);
    CPivotState::Get()->Aim(m);
    // From the origin a target at +x lies a quarter turn from +z.
    EXPECT_FLOAT_EQ(m.desiredHeading.value, kAnglePi / 2);
    Order(3).SetTarget(0, 0, 0); // arrived
    Actor(3)->controller = 0;    // a person's player turns about
    CPivotState::Get()->Aim(m);
    EXPECT_FLOAT_EQ(m.desiredHeading.value, kAnglePi);
    // With no controller he no longer turns about, and his order's target actor at x = -300 gives
    // the heading: three quarters of a turn.
    Actor(3)->controller = -1;
    Order(3).targetActor = Actor(8);
    Put(8, -300, 0);
    CPivotState::Get()->Aim(m);
    EXPECT_FLOAT_EQ(m.desiredHeading.value, 3 * kAnglePi / 2);
    // The turn is measured from his facing of 0 and kept unsigned, so a quarter turn the other way
    // reads as three quarters.
    EXPECT_FLOAT_EQ(m.turnAngle.value, 3 * kAnglePi / 2);
}

TEST_F(BaseStates, AGoalieIdleGoesOnWithItsCurrentAnimationWhereItIs) {
    RecordingAnimRequest goalie;
    goalie.Attach(Actor(18));
    goalie.SetCurrent(121, 12.5f, 40);
    CAIStateMachine& m = Machine(18);
    // Keeping both the id and the frame lets the idle start without a visible jump.
    EXPECT_EQ(CGoalieIdleState::Get()->ChooseAnim(m), 121);
    EXPECT_EQ(CGoalieIdleState::Get()->GetStartFrame(m), 12.5f);
    // An order not yet reached sends him skating.
    Put(18, 0, 0);
    Order(18).SetTarget(0, 0, 1000);
    m.current = CGoalieIdleState::Get();
    m.Update();
    EXPECT_EQ(m.requested, CGoalieSkateState::Get());
    // This double lives only in this test, so actor 18 is parted from it before it goes out of
    // scope.
    goalie.Detach();
}

TEST_F(BaseStates, PlayingSwitchesToThePlayingStateWithTheAnimationDrivingByDefault) {
    SAIControl& c = *AI_GetControlRecord(3);
    c.flags = 0x40 | 0x10 | 0x100 | 0x4;
    c.actionKind = 9;
    c.actionData = 2;
    Actor(3)->PlayAnim(477, 0x10, 1.0f, 0, 6, nullptr, nullptr);
    CAIStateMachine& m = Machine(3);
    EXPECT_EQ(m.current, CPlayAnimState::Get());
    // Passing no move callback selects the animation-driven one; the second call shows that a
    // given callback is kept.
    EXPECT_EQ(m.moveCallback, AIMOTION_AnimDriven);
    // Only 0x4 of these bits survives a played action, whereas the start of a skating animation
    // clears that one too.
    EXPECT_EQ(c.flags, 0x4u);
    EXPECT_EQ(c.actionKind, 0);
    EXPECT_EQ(c.actionData, 0);
    EXPECT_EQ(m.IsLocomotion(), 0);
    Actor(3)->PlayAnim(477, 0x10, 1.0f, 0, 6, nullptr, AIMOTION_Step);
    EXPECT_EQ(m.moveCallback, AIMOTION_Step);
    // Stopping the action goes idle.
    Actor(3)->StopAction();
    EXPECT_EQ(m.current, CGlideState::Get());
    EXPECT_EQ(m.IsLocomotion(), 1);
}

TEST_F(BaseStates, AnActionEndsNormallyOnlyWithoutAFollowingAnimation) {
    CAIStateMachine& m = Machine(3);
    m.ChangeToDefaultState();
    SAIControl& c = *AI_GetControlRecord(3);
    c.flags = 0x2 | 0x400 | 0x40;
    AI_SetLink(Actor(3), Actor(4));
    anim.SetCurrent(477, 20, 30);
    CPlayerAnimCtrl following;
    // A queued follower means another animation takes over, so ending here must not send him back
    // to gliding.
    anim.node.next = &following;
    AIACTION_EndNormally(&anim.node);
    EXPECT_EQ(m.current, CPlayAnimState::Get());
    anim.node.next = nullptr;
    AIACTION_EndOnTime(&anim.node); // ten frames left: not yet
    EXPECT_EQ(m.current, CPlayAnimState::Get());
    // Three of the 30 frames are left, few enough for the timed ending; at frame 20 ten were too
    // many.
    anim.SetCurrent(477, 27, 30);
    AIACTION_EndOnTime(&anim.node);
    EXPECT_EQ(m.current, CGlideState::Get());
    EXPECT_EQ(c.flags & ~AICTL_PUCK_NEAR, 0u); // the idle start clears the busy flag too
    EXPECT_EQ(c.link & 1, 0);
    m.ChangeToDefaultState();
    // The animation is still at frame 27, so this also shows that the flag ending ignores the time
    // left.
    AIACTION_EndOnFlag(&anim.node); // the done flag is not set
    EXPECT_EQ(m.current, CPlayAnimState::Get());
    // With the done flag set it ends at frame 10, although 20 frames remain.
    anim.SetCurrent(477, 10, 30, true);
    AIACTION_EndOnFlag(&anim.node);
    EXPECT_EQ(m.current, CGlideState::Get());
}

TEST_F(BaseStates, AnAnimationDrivesTurnDirectionAndSpeedUnlessASavePoseHoldsTheTurn) {
    Put(3, 0, 0, 0, 0, 0);
    anim.SetCurrent(477, 3, 30, false, 8.0f);
    anim.node.facingChange = 0.5f;
    anim.node.relativeDirection = kAnglePi / 2;
    AIMOTION_AnimDriven(Actor(3));
    // The view points into the trajectory, so it also shows the result of the second step below.
    AITrajView t = AI_Traj(Actor(3));
    EXPECT_FLOAT_EQ(*t.facing, 0.5f);
    EXPECT_FLOAT_EQ(*t.heading, 0.5f + kAnglePi / 2);
    EXPECT_FLOAT_EQ(*t.speed, 8.0f);
    EXPECT_NEAR(t.position[0], 8.0f * MATH_sin(0.5f + kAnglePi / 2), 1e-4f);
    // The facing change of 0.5 would bring the facing to 1.0 on a second step; the save pose holds
    // it at 0.5.
    AI_GetControlRecord(3)->flags |= AICTL_SAVE_POSE;
    AIMOTION_AnimDriven(Actor(3));
    EXPECT_FLOAT_EQ(*t.facing, 0.5f);
}

TEST_F(BaseStates, TeardownDeletesWhatIsLeftAndClearsEveryPointer) {
    // Two states are deleted by hand first, so the general teardown has to cope with instances
    // already gone.
    delete CSkateState::Get();
    delete CPivotState::Get();
    EXPECT_EQ(CSkateState::Get(), nullptr);
    AI_DestroyBehaviourStates();
    EXPECT_EQ(CPlayAnimState::Get(), nullptr);
    EXPECT_EQ(CGlideState::Get(), nullptr);
    EXPECT_EQ(CGoalieSkateState::Get(), nullptr);
    EXPECT_EQ(CGoalieIdleState::Get(), nullptr);
    // A failed allocation fails the creation; what was made is torn down.
    AI_FailStateAllocationAfter(3);
    EXPECT_FALSE(AI_CreateBehaviourStates());
    // A failed creation keeps the states made before the failure, so the caller still has to run
    // the teardown before trying again.
    EXPECT_NE(CGlideState::Get(), nullptr);
    EXPECT_EQ(CSlowSkateState::Get(), nullptr);
    AI_DestroyBehaviourStates();
    EXPECT_EQ(CGlideState::Get(), nullptr);
    // Shows that the forced failure does not persist, and leaves a full set of states for the
    // fixture's teardown.
    EXPECT_TRUE(AI_CreateBehaviourStates());
    EXPECT_NE(CGoalieSkateState::Get(), nullptr);
}

// Builds T over memory filled with fill and returns the per-actor data that
// the whole-state walk takes from it.
template <class T> std::vector<std::uint8_t> ActorDataBuiltOver(std::uint8_t fill) {
    alignas(T) std::uint8_t memory[sizeof(T)];
    // Filled before construction, so a field the constructor leaves alone still shows the fill
    // value.
    std::memset(memory, fill, sizeof memory);
    // Written without parentheses on purpose: T() could zero the memory first for some types and
    // hide an unset field.
    T* state = new (memory) T;
    std::vector<std::uint8_t> bytes;
    // The visitor is a plain function with a context pointer, so the vector travels through that
    // pointer. Every visited block is appended in order, making one comparable byte string.
    state->VisitActorData(
        [](void* out, void* data, std::uint32_t size) {
            auto* from = static_cast<const std::uint8_t*>(data);
            static_cast<std::vector<std::uint8_t>*>(out)->insert(
                static_cast<std::vector<std::uint8_t>*>(out)->end(), from, from + size);
        },
        &bytes);
    // Placement new needs an explicit destructor call; the array itself is released with the stack
    // frame.
    state->~T();
    return bytes;
}

template <class... T> void ExpectActorDataIndependentOfMemory() {
    (
        [] {
            // Each type runs in its own lambda call, so the trace names just that type and ends
            // with it.
            SCOPED_TRACE(typeid(T).name());
            const std::vector<std::uint8_t> clean = ActorDataBuiltOver<T>(0x00);
            // Two empty results would compare equal, and a state that visits nothing would pass
            // unnoticed.
            EXPECT_FALSE(clean.empty());
            EXPECT_EQ(clean, ActorDataBuiltOver<T>(0xA5));
        }(),
        ...);
}

// The per-actor data is hashed every tick: a new state must not carry what
// its memory held before (heap garbage differs between builds).
TEST(BehaviourStateMemory, PerActorDataStartsTheSameWhateverTheMemoryHeld) {
    // Each state is one of a kind: the live ones make way for the probes.
    AI_DestroyBehaviourStates();
    ExpectActorDataIndependentOfMemory<CBackStartState, CStopTurnState, CBackTransitionState,
                                       CSlowSkateState, CStopState, CTurnState, CSkateState,
                                       CGlideState>();
    // No fixture restores the states here, so the test puts them back itself.
    EXPECT_TRUE(AI_CreateBehaviourStates());
}

} // namespace
