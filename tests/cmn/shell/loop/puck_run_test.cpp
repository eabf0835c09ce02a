// The loose puck of a real match, headless and in this process: how it
// comes back to the ice after passes, dumps, shots and deflections.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/flowstate.h"
#include "cmn/shell/loop/headless.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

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

} // namespace
