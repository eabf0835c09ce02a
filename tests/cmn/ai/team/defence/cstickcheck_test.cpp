/*
 * Exercises stick checks: the choice between poke, lift and refusal, the trip draw, the knocked
 * puck and the contact frame of a lift. Each test works on a StickWorld, or on a pure lookup, and
 * reads the outcome from control records, animation requests and recorded events.
 * CSTICK_TryStickCheck starts an action, and CSTICK_Step later carries out a lift's contact when
 * its animation reaches the right frame. The puck carrier is a global, so StickWorld clears it on
 * entry and on exit.
 */
#include "cmn/ai/team/defence/cstickcheck.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

constexpr int kChecker = 1, kCarrier = 21, kGoalie = 38;

struct StickWorld {
    FakeAIWorld world;
    // The world member is built before this body runs, so control records and skaters can be
    // reached here. Both skaters get equal ratings, on which the trip margins depend.
    StickWorld() {
        AI_ClearAllControl();
        world.recorder.Attach();
        for (int h : {kChecker, kCarrier}) {
            Skater* s = SKATER_Get(h);
            s->status = 2;
            s->current[3] = 50;
            s->current[11] = 50;
        }
        // A controller of -1 makes the checker a computer player, who is refused a poke when
        // nobody carries the puck.
        AIOBJ_Get(kChecker)->controller = -1;
        g_PuckPossession.carrier = -1;
    }
    ~StickWorld() { g_PuckPossession.carrier = -1; }
    // Counts poke events recorded so far, so a refusal shows as an unchanged number.
    std::size_t Pokes() const { return world.recorder.Of(EV_POKE_CHECK).size(); }
};

TEST(StickChecks, RefusedAtGoaliesWhileBusyOrWithoutACarrier) {
    StickWorld w;
    CAIObject* checker = AIOBJ_Get(kChecker);
    // Aimed at a goalie, or at nobody while a goalie carries the puck.
    EXPECT_EQ(CSTICK_TryStickCheck(checker, AIOBJ_Get(kGoalie), 1, nullptr), CSTICK_REFUSED);
    g_PuckPossession.carrier = kGoalie;
    EXPECT_EQ(CSTICK_TryStickCheck(checker, nullptr, 3, nullptr), CSTICK_REFUSED);
    // A computer player pokes only at a carrier.
    g_PuckPossession.carrier = -1;
    EXPECT_EQ(CSTICK_TryStickCheck(checker, nullptr, 1, nullptr), CSTICK_REFUSED);
    EXPECT_EQ(w.Pokes(), 0u);
    g_PuckPossession.carrier = kCarrier;
    const std::int32_t r = CSTICK_TryStickCheck(checker, nullptr, 1, nullptr);
    ASSERT_TRUE(r == CSTICK_POKE || r == CSTICK_POKE_SKATING) << r;
    ASSERT_EQ(w.Pokes(), 1u);
    const RecordedEvent* e = w.world.recorder.Of(EV_POKE_CHECK)[0];
    EXPECT_EQ(e->args[0], kChecker);
    // The event carries the result less one, so the two kinds of poke can be told apart from the
    // event alone.
    EXPECT_EQ(e->args[1], r - 1);
    const SAIControl* c = AI_GetControlRecord(kChecker);
    EXPECT_TRUE(c->flags & AICTL_BUSY);
    // A standing poke runs as action 8 and a skating one as action 4.
    EXPECT_EQ(c->actionKind, r == CSTICK_POKE ? 8 : 4);
    // Now busy: the next ask is refused.
    EXPECT_EQ(CSTICK_TryStickCheck(checker, nullptr, 1, nullptr), CSTICK_REFUSED);
    EXPECT_EQ(w.Pokes(), 1u);
}

TEST(StickChecks, PokeAnimationsByOctant) {
    // Octants 0, 1 and 7 share animation 30 whether skating or still; the others differ by two,
    // such as 34 against 32 at octant 3.
    const int skating[8] = {30, 30, 34, 34, 34, 33, 33, 30};
    const int still[8] = {30, 30, 32, 32, 32, 31, 31, 30};
    for (int o = 0; o < 8; ++o) {
        EXPECT_EQ(CSTICK_PokeAnim(o, true), skating[o]) << o;
        EXPECT_EQ(CSTICK_PokeAnim(o, false), still[o]) << o;
    }
}

TEST(StickChecks, ATripNeedsTheDrawAboveTheKindsMargin) {
    StickWorld w;
    // Equal ratings: rating + draw - margin must beat the victim's rating.
    for (const auto& [kind, margin] : {std::pair{4, 8}, std::pair{9, 11}, std::pair{6, 10}}) {
        for (int i = 0; i < 30; ++i) {
            // A tripped victim is left staggering and would be passed over on the next round, so
            // his record is cleared first.
            AI_ClearControl(AIOBJ_Get(kCarrier));
            // Peeking shows the value that CSTICK_Resolve is about to draw without using it up.
            const std::int32_t draw = PeekMatchRandom(20);
            const bool tripped = CSTICK_Resolve(kind, AIOBJ_Get(kCarrier), AIOBJ_Get(kChecker));
            EXPECT_EQ(tripped, draw > margin) << "kind " << kind << " draw " << draw;
            if (tripped) {
                EXPECT_EQ(AI_GetControlRecord(kCarrier)->actionKind, 7) << kind; // staggers
            }
        }
    }
    // A victim already reacting is left alone, and nothing is drawn.
    AI_GetControlRecord(kCarrier)->actionKind = 6;
    const std::int32_t before = PeekMatchRandom(20);
    EXPECT_FALSE(CSTICK_Resolve(4, AIOBJ_Get(kCarrier), AIOBJ_Get(kChecker)));
    // The next value has to read the same after the refused call, since a needless draw would
    // shift later random results.
    EXPECT_EQ(PeekMatchRandom(20), before);
}

TEST(StickChecks, AKnockedPuckLeavesSixteenToTwentyAboveTheCheckersSpeed) {
    StickWorld w;
    auto* puck = AI_GetPuck();
    ASSERT_NE(puck, nullptr);
    CPuckTrajectory traj(AI_HANDLE_PUCK, nullptr);
    CAITrajectory* saved = puck->trajectory;
    // The puck borrows a local trajectory, which must be swapped back before the test ends and the
    // object is gone.
    puck->trajectory = &traj;
    AITrajView t = AI_Traj(AIOBJ_Get(kChecker));
    *t.speed = 7;
    for (int i = 0; i < 40; ++i) {
        // Starts with some upward speed, so the check below shows that the knock flattens it.
        traj.velocity = CFVector3(0, 5, 0);
        CSTICK_KnockPuck(AIOBJ_Get(kChecker));
        EXPECT_GE(traj.speed, 7 + 16 - 0.001f);
        EXPECT_LE(traj.speed, 7 + 20 + 0.001f);
        EXPECT_FLOAT_EQ(traj.velocity.y, 0);
    }
    puck->trajectory = saved;
}

// A lift takes a free target as its partner, but never a player another
// pair holds: his locked move and his link stay theirs.
TEST(StickChecks, ALiftLeavesAPlayerLockedWithAnotherToHisPartner) {
    StickWorld w;
    constexpr int kOther = 2, kPartner = 22;
    CAIObject* checker = AIOBJ_Get(kChecker);
    CAIObject* other = AIOBJ_Get(kOther);
    CAIObject* victim = AIOBJ_Get(kCarrier);
    SKATER_Get(kOther)->status = 2;
    other->controller = -1;
    TWOPLAYER_Init();
    ASSERT_EQ(CSTICK_TryStickCheck(other, AIOBJ_Get(kPartner), 0, nullptr), CSTICK_LIFT);
    // The lowest bit marks the link as set and the handle sits above it: handle 2 gives 1 | 4,
    // which is 5.
    EXPECT_EQ(AI_GetControlRecord(kPartner)->link, 1 | kOther << 1);

    const CTwoPlayerMove* move = TWOPLAYER_GetMove('K', 0);
    AI_BeginLockedMove(AIOBJ_Get(kPartner + 1), victim, move, 2);
    const SAIControl* cv = AI_GetControlRecord(kCarrier);
    // Kept as a copy, because cv points at the live record and would show a changed link on both
    // sides of the comparison.
    const std::uint8_t link = cv->link;
    ASSERT_EQ(CSTICK_TryStickCheck(checker, victim, 0, nullptr), CSTICK_LIFT);
    EXPECT_EQ(cv->link, link);
    EXPECT_EQ(AI_LockedMove(cv), move);
    EXPECT_FALSE(AI_GetControlRecord(kChecker)->link & 1);
    EXPECT_FALSE(AI_IsInLockedMove(checker));
    EXPECT_EQ(checker->anim.request.anim, 24); // a lift at nobody
    // The lock is released before the shutdown, while the move it refers to is still available.
    AI_EndLockedMove(AIOBJ_Get(kPartner + 1), victim, 0);
    TWOPLAYER_Shutdown();
}

TEST(StickChecks, ALiftBrakesOutsideAMoveAndTakesTheVictimAtTheContactFrame) {
    StickWorld w;
    CAIObject* checker = AIOBJ_Get(kChecker);
    CAIObject* victim = AIOBJ_Get(kCarrier);
    *AI_Traj(victim).speed = 20;
    // Without a locked move the contact just slows the victim, from 20 to 18.6, and starts no
    // reaction.
    CSTICK_LiftContact(checker, victim);
    EXPECT_FLOAT_EQ(*AI_Traj(victim).speed, 18.6f);
    EXPECT_EQ(AI_GetControlRecord(kCarrier)->actionKind, 0);

    TWOPLAYER_Init();
    // Lift L0 meets the boards at frame 25 with 22 lead frames: contact at 3.
    AI_BeginLockedMove(checker, victim, TWOPLAYER_GetMove('L', 0), 4);
    checker->anim.playing = true;
    checker->anim.endframe = 40;
    // One frame short of the contact, so the step must leave the handled bits at 0.
    checker->anim.frame = 2;
    CSTICK_Step(checker);
    EXPECT_EQ(AI_GetControlRecord(kChecker)->stickBits & 0xF, 0);
    checker->anim.frame = 3;
    CSTICK_Step(checker);
    EXPECT_EQ(AI_GetControlRecord(kChecker)->stickBits & 0xF, 1);
    const SAIControl* cv = AI_GetControlRecord(kCarrier);
    EXPECT_EQ(cv->actionKind, 6);
    EXPECT_EQ(cv->link >> 1, kChecker);
    EXPECT_EQ(victim->anim.request.anim, 619); // the move's partner animation
    // Handled once.
    AI_GetControlRecord(kCarrier)->actionKind = 0;
    CSTICK_Step(checker);
    EXPECT_EQ(AI_GetControlRecord(kCarrier)->actionKind, 0);
    AI_EndLockedMove(checker, victim, 0);
    TWOPLAYER_Shutdown();
}

} // namespace
