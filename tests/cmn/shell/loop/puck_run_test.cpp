// The loose puck of a real match, headless and in this process: how it
// comes back to the ice after passes, dumps, shots and deflections.
#include "cmn/ai/airecords.h"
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

} // namespace
