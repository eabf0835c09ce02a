// The goalies of a real match, headless and in this process: how they move
// in their standing state, watched tick by tick.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/flowstate.h"
#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Per in-net goalie standing in live play with no save on: his step this
// tick and how often a step of at least half a skating step is undone by the
// next one.
class StandingWatch final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t) override {
        const bool live = GAMESTATE_Get() == GAME_STATE_LIVE;
        for (int team = 0; team < 2; ++team) {
            const std::int32_t h = COACH_GoalieInNetHandle(COACH_Get(team));
            const auto* g = h >= 0 ? CLASS_cast<const tGoalie*>(AI_GetObject(h)) : nullptr;
            Last& last = last_[team];
            if (!g || !live || g->goalieState != 0 ||
                (g->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED)) ||
                h != last.handle) {
                last = Last{h, AIOBJ_GetPosition(g ? g : AI_GetObject(0)), 0, 0, false};
                continue;
            }
            const CFVector3 at = AIOBJ_GetPosition(g);
            const float dx = at.x - last.at.x, dz = at.z - last.at.z;
            const bool step = dx * dx + dz * dz >= 25.0f;
            ++standing;
            if (step && last.stepped && dx * last.dx + dz * last.dz < 0)
                ++reversals;
            last = Last{h, at, dx, dz, step};
        }
    }
    int standing = 0;
    int reversals = 0;

private:
    struct Last {
        std::int32_t handle = -1;
        CFVector3 at;
        float dx = 0, dz = 0;
        bool stepped = false;
    };
    Last last_[2];
};

class GoalieRun : public HeadlessTreeTest {};

// A standing goalie skates to his target and stops there. A full step past
// a target nearer than a step turns him about it, tick after tick, each turn
// restarting his skating animation.
TEST_F(GoalieRun, AStandingGoalieStopsOnHisTargetInsteadOfSteppingAcrossIt) {
    const auto setup = OnePeriodSetup(1);
    ASSERT_TRUE(setup);
    HeadlessRun run;
    run.unpaced = true;
    run.seed = 1;
    run.maxTicks = 3000;
    run.setup = setup;
    StandingWatch watch;
    PlayInTree(run, &watch);
    ASSERT_GT(watch.standing, 1000); // the goalies stood through most of play
    EXPECT_LT(watch.reversals * 100, watch.standing) << watch.reversals << " of " << watch.standing;
}

} // namespace
