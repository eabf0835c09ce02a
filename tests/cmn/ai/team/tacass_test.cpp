/*
 * Checks the follow functions of a stick lift, from the approach through the hit record to the
 * release. A small world puts two opponents into the locked move and links them, and each test
 * then calls one function directly with hand-set animation frames instead of running the match.
 * The state at stake is shared by the pair: the locked move, the link bits and the control flags,
 * which have to be let go on both sides together.
 */
#include "cmn/ai/team/tacass.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/math/trig.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

constexpr int kLifter = 1, kVictim = 21;

// A lifter and his victim in the first lift move, linked both ways, as a
// stick lift leaves them.
struct LiftWorld {
    // Members are initialised in this order, so the world must stay first: the two pointers below
    // are looked up in it.
    FakeAIWorld world;
    CAIObject* lifter = AIOBJ_Get(kLifter);
    CAIObject* victim = AIOBJ_Get(kVictim);
    LiftWorld() {
        AI_ClearAllControl();
        TWOPLAYER_Init();
        world.Place(kLifter, 0, 0);
        world.Place(kVictim, 0, 300);
        AI_BeginLockedMove(lifter, victim, TWOPLAYER_GetMove('L', 0), 4);
        AI_SetLink(lifter, victim);
        AI_SetLink(victim, lifter);
        AI_GetControlRecord(kLifter)->flags |= AICTL_BUSY | AICTL_STICK_CHECK;
        AI_GetControlRecord(kVictim)->flags |= 0x20;
    }
    // The locked move is ended before the move table it was taken from is shut down.
    ~LiftWorld() {
        AI_EndLockedMove(lifter, victim, 0);
        TWOPLAYER_Shutdown();
    }
    // The end handler called for the lifter's animation at a frame.
    void End(float frame, float length, bool followUp = false) {
        CAnimRequest request;
        request.index = kLifter;
        CAnimCtrl node, next;
        node.request = &request;
        node.currentFrame = frame;
        node.frameCount = length;
        node.next = followUp ? &next : nullptr;
        TACASS_FollowEnd(&node);
        // Locals are destroyed in reverse order, so the follow-up and then the node go before the
        // request; clearing both pointers keeps the node from naming a destroyed object.
        node.request = nullptr;
        node.next = nullptr;
    }
    bool Linked(int h) const { return AI_GetControlRecord(h)->link & 1; }
};

TEST(StickLift, TheEndLetsBothGoOnlyNearTheEndOfTheLastAnimation) {
    LiftWorld w;
    w.lifter->pickupDelay = 0;
    // Beyond the default blend of the end, or with a follow-up: nothing.
    w.End(30.0f, 40.0f);
    // Only 2 of 40 frames are left, near enough to the end, so it is the follow-up alone that
    // holds the pair together.
    w.End(38.0f, 40.0f, true);
    EXPECT_TRUE(AI_IsInLockedMove(w.lifter));
    EXPECT_TRUE(w.Linked(kLifter));
    EXPECT_TRUE(w.Linked(kVictim));
    EXPECT_EQ(w.lifter->pickupDelay, 0);

    w.End(37.5f, 40.0f);
    EXPECT_FALSE(AI_IsInLockedMove(w.lifter));
    EXPECT_FALSE(AI_IsInLockedMove(w.victim));
    EXPECT_FALSE(w.Linked(kLifter));
    EXPECT_FALSE(w.Linked(kVictim));
    EXPECT_EQ(AI_GetControlRecord(kVictim)->flags & 0x20, 0u);
    EXPECT_EQ(AI_GetControlRecord(kLifter)->flags & AICTL_STICK_CHECK, 0u);
    // The delay is the rest of the animation in whole frames: 37.5 counts as 37, which leaves 3.
    EXPECT_EQ(w.lifter->pickupDelay, 40 - 37);
}

TEST(StickLift, BeforeTheContactTheLifterIsSentAShareOfTheWayEachFrame) {
    LiftWorld w;
    const CTwoPlayerMove* move = TWOPLAYER_GetMove('L', 0);
    CFVector3 offset(0, 0, 0);
    CAngle facing(0.0f);
    move->GetContactOffset(w.lifter, w.victim, &offset, &facing);
    // The lifter starts each case at the origin, so this contact place is also the whole way he
    // has to go.
    const CFVector3 place(AIOBJ_GetPosition(w.victim).x + offset.x, 0,
                          AIOBJ_GetPosition(w.victim).z + offset.z);
    struct Case {
        float framesLeft, share;
    } cases[] = {{4.0f, 0.25f}, {0.5f, 1.0f}};
    // With 4 frames left he covers 1/4 of the way; with 0.5 left the share stops at 1 instead of
    // becoming 2, so he does not overshoot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesLeft);
        w.world.Place(kLifter, 0, 0);
        *AI_Traj(w.lifter).speed = 0;
        // Any non-null pointer serves as the marker, as the test only asks whether it was cleared.
        w.victim->solverNode = reinterpret_cast<const tISolverAnimData*>(&w); // a reception
        w.lifter->anim.playing = true;
        w.lifter->anim.endframe = 60;
        w.lifter->anim.frame = move->leadFrames - c.framesLeft;
        TACASS_FollowUpdate(w.lifter);
        // His velocity covers the share of the way in one tick.
        const AITrajView t = AI_Traj(w.lifter);
        // Heading 0 points along +z, so the sine gives the x part and the cosine the z part.
        EXPECT_NEAR(*t.speed * MATH_sin(*t.heading), c.share * place.x, 0.5f);
        EXPECT_NEAR(*t.speed * MATH_cos(*t.heading), c.share * place.z, 0.5f);
        // Within a frame of the contact the victim's reception is dropped.
        EXPECT_EQ(w.victim->solverNode == nullptr, c.framesLeft < 1.0f);
    }
    w.victim->solverNode = nullptr;
}

TEST(StickLift, TheHitRecordOfAStickContact) {
    LiftWorld w;
    *AI_Traj(w.lifter).speed = 0; // standing: the speed floor
    *AI_Traj(w.victim).speed = 12;
    *AI_Traj(w.victim).heading = 1.5f;
    CheckRecord r;
    // A stale value is planted to show that the init wipes the record before filling it.
    r.power = 99;
    TACASS_FollowInit(&r, w.lifter, w.victim, 6, 2);
    EXPECT_EQ(r.attacker, w.lifter);
    EXPECT_EQ(r.victim, w.victim);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.octant, 6);
    EXPECT_EQ(r.tableValue, 2);
    EXPECT_EQ(r.level, 2);
    EXPECT_EQ(r.power, 0); // the record starts afresh
    // A standing lifter is recorded at the floor of 0.05, not 0.
    EXPECT_FLOAT_EQ(r.attackerSpeed, 0.05f);
    EXPECT_FLOAT_EQ(r.victimSpeed, 12.0f);
    EXPECT_FLOAT_EQ(r.victimHeading, 1.5f);
    EXPECT_EQ(r.pushQuadrant, AIUTIL_QuadrantBetweenPoints(0, 0, 0, 300));
}

} // namespace
