// The loose puck of a real match, headless and in this process: how it
// comes back to the ice after passes, dumps, shots and deflections.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/proximity.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/flowstate.h"
#include "cmn/shell/loop/headless.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Per loose flight, the ticks the puck spends off the ice after it first
// came down (it hops instead of sliding); a flight ends when it lies on the
// ice or somebody holds it.
class BounceWatch final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override {
        const tPuckActor* puck = AI_GetPuck();
        const auto* t = puck ? CLASS_cast<const CPuckTrajectory*>(puck->trajectory) : nullptr;
        if (!t || puck->ownerHandle >= 0 || GAMESTATE_Get() != GAME_STATE_LIVE) {
            landed_ = false;
            hopping_ = 0;
            return;
        }
        const bool down = t->position.y <= t->state.extent.y + 1.0f;
        if (t->state.bounced) {
            ++landings;
            landed_ = true;
        }
        if (down && !t->state.bounced) {
            landed_ = false;
            hopping_ = 0;
        } else if (landed_ && !down && ++hopping_ > most) {
            most = hopping_;
            mostTick = tick;
        }
    }
    int landings = 0;
    int most = 0; // ticks
    std::uint32_t mostTick = 0;

private:
    bool landed_ = false;
    int hopping_ = 0;
};

// Passes of a real match released this tick, and those whose puck met the
// passer's own stick or skates on the way out (the hit closes the pass, so
// the receiver's take no longer counts).
class ReleaseWatch final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override {
        const tPuckActor* puck = AI_GetPuck();
        const std::int32_t owner = puck ? puck->ownerHandle : -1;
        if (carrier_ >= 0 && owner < 0 && GAMESTATE_Get() == GAME_STATE_LIVE) {
            const CAIObject* passer = AI_GetObject(carrier_);
            AnimFrame f{};
            if (passer && passer->GetCurrentAnim(&f) && IsPass(f.anim)) {
                ++passes;
                if (passer->touchedThisTick) {
                    ++ownHits;
                    lastHitTick = tick;
                    lastHitAnim = f.anim;
                }
            }
        }
        carrier_ = owner;
    }
    static bool IsPass(std::int32_t anim) {
        return (anim >= 240 && anim <= 247) || (anim >= 274 && anim <= 281);
    }
    int passes = 0;
    int ownHits = 0;
    std::uint32_t lastHitTick = 0;
    std::int32_t lastHitAnim = -1;

private:
    std::int32_t carrier_ = -1;
};

// Per planned pickup: at its contact frame, how far the blade stands from
// where the plan put it (a left-handed skater plays the pickup mirrored and
// the plan mirrors its contact point); and after it, how far a standing
// pickup still carries the skater while nobody else comes near enough to
// push him (a checker skating into him rightly moves him).
class PickupWatch final : public HeadlessObserver {
public:
    // Two body boxes side by side touch from 192 apart.
    static bool Jostled(int h, const CFVector3& at) {
        for (int o = 0; o < AI_SKATER_HANDLES; ++o) {
            const Skater* other = SKATER_Get(o);
            const CAIObject* b = o != h ? AI_GetObject(o) : nullptr;
            if (!b || !other || other->place != 0 || other->status != 2)
                continue;
            const CFVector3 p = AIOBJ_GetPosition(b);
            if (std::hypot(p.x - at.x, p.z - at.z) < 200.0f)
                return true;
        }
        return false;
    }
    void TickDone(std::uint32_t tick) override {
        for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
            CAIObject* a = AI_GetObject(h);
            const tISolverAnimData* d = a && a->kind == 0 ? a->solverNode : nullptr;
            const auto* skel = d ? CLASS_cast<const CSkelTrajectory*>(a->trajectory) : nullptr;
            AnimFrame f{};
            if (!skel || d->kind == 0 || !a->GetCurrentAnim(&f) || f.anim != d->animation) {
                held_[h] = {};
                continue;
            }
            const float after = f.frame - AISOLVER_GetContactFrame(a);
            if (after > 0.5f) {
                Held& held = held_[h];
                held.jostled = held.jostled || Jostled(h, skel->position);
                if (held.on && !d->secondFlags && !held.jostled) {
                    mostCarried = std::fmax(mostCarried, std::hypot(skel->position.x - held.x,
                                                                    skel->position.z - held.z));
                    if (!held.counted)
                        ++standingHeld;
                    held.counted = true;
                }
                continue;
            }
            if (after < -0.5f)
                continue;
            held_[h] = {true, skel->position.x, skel->position.z, Jostled(h, skel->position)};
            const Skater* rec = SKATER_Get(h);
            const bool left = !rec || rec->hand != 1;
            CFVector4 blade;
            skel->GetBonePosition(kProbeBlade, &blade, skel->side);
            // Into the skater's frame, as the plan measures it.
            const float turn = AIOBJ_GetFacing(a).value, c = std::cos(turn), s = std::sin(turn);
            const float dx = blade.x - skel->position.x, dz = blade.z - skel->position.z;
            const auto* skater = CLASS_cast<const tCanSkate*>(a);
            const float scale = skater ? skater->reachScale : 1.0f;
            const float px = d->contactOffset.x * scale * (left ? -1.0f : 1.0f);
            const float pz = d->contactOffset.z * scale;
            const float miss = std::hypot(dx * c - dz * s - px, dx * s + dz * c - pz);
            Hand& hand = hands[left];
            ++hand.pickups;
            if (miss > hand.worst) {
                hand.worst = miss;
                hand.tick = tick;
                hand.anim = d->animation;
            }
        }
    }
    struct Hand {
        int pickups = 0;
        float worst = 0;
        std::uint32_t tick = 0;
        std::int32_t anim = -1;
    };
    Hand hands[2]; // right-handed, left-handed
    float mostCarried = 0;
    int standingHeld = 0; // standing pickups measured after their contact

private:
    struct Held {
        bool on = false;
        float x = 0, z = 0;
        bool jostled = false;
        bool counted = false;
    };
    Held held_[AI_SKATER_HANDLES];
};

class PuckRun : public HeadlessTreeTest {};

// A puck that comes down on the ice loses most of its bounce and is soon
// sliding again: not two seconds of hops after even the highest lob. A puck
// that hops on and on keeps its speed in the air, skips over sticks and
// carries from centre ice to the net.
TEST_F(PuckRun, ALandingPuckIsSoonSlidingAgain) {
    const auto setup = OnePeriodSetup(1);
    ASSERT_TRUE(setup);
    HeadlessRun run = testsupport::UnpacedRun(setup, 1, 6000);
    BounceWatch watch;
    PlayInTree(run, &watch);
    ASSERT_GT(watch.landings, 20); // passes and dumps came down in live play
    EXPECT_LE(watch.most, 60) << "at tick " << watch.mostTick;
}

// A pass leaves the passer's blade towards its octant: released in any of the
// pass animations, the puck does not run into the passer's own stick or
// skates, which used to end about a fifth of all passes where they began
// (some hits remain where a stride swings the blade into the pass line).
TEST_F(PuckRun, PassesLeaveThePassersOwnStickAndSkates) {
    ReleaseWatch watch;
    for (std::uint32_t seed : {3u, 5u}) {
        const auto setup = OnePeriodSetup(seed);
        ASSERT_TRUE(setup);
        PlayInTree(testsupport::UnpacedRun(setup, seed, 9000), &watch);
    }
    ASSERT_GT(watch.passes, 60);
    EXPECT_LE(watch.ownHits * 100, watch.passes * 10)
        << watch.ownHits << " of " << watch.passes << " passes hit their passer, the last at tick "
        << watch.lastHitTick << " in animation " << watch.lastHitAnim;
}

// A pickup meets the puck where it was planned, whichever hand the skater
// shoots: a left-handed skater's mirrored pose used to hold the stick in the
// wrong hand, so his blade came down far from the puck and a still puck he
// stood by was never taken. A standing pickup leaves him where he met it,
// unless another player skates into him.
TEST_F(PuckRun, PickupsMeetThePuckWhereTheyWerePlanned) {
    const auto setup = OnePeriodSetup(1);
    ASSERT_TRUE(setup);
    PickupWatch watch;
    PlayInTree(testsupport::UnpacedRun(setup, 1, 9000), &watch);
    for (int left = 0; left < 2; ++left) {
        const PickupWatch::Hand& hand = watch.hands[left];
        SCOPED_TRACE(left ? "left-handed" : "right-handed");
        ASSERT_GT(hand.pickups, 20);
        EXPECT_LE(hand.worst, 8.0f) << "at tick " << hand.tick << " in animation " << hand.anim;
    }
    // Less than one tick of the lunge's stride speed (32): the last tick of
    // a reception may see him skate off with the puck.
    EXPECT_GT(watch.standingHeld, 10);
    EXPECT_LE(watch.mostCarried, 32.0f);
}

} // namespace
