// The goalies of a real match, headless and in this process: how they move
// in their standing state, watched tick by tick.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Per defending team: the shots a goalie met with a save rolled as made and
// scheduled at a save point, and the goals let in while one was on. A save
// stays on from the shot until a second after the shot has ended, so a goal
// the shot scores counts against it.
class SureSaveWatch final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override {
        const bool shot = SHOT_IsActive();
        for (int team = 0; team < 2; ++team) {
            const Coach* other = COACH_Get(1 - team);
            const std::int32_t h = COACH_GoalieInNetHandle(COACH_Get(team));
            const auto* g = h >= 0 ? CLASS_cast<const tGoalie*>(AI_GetObject(h)) : nullptr;
            Side& s = side_[team];
            const bool sure = shot && g && g->goalieAI && g->saveSucceeds &&
                              g->goalieAI->saveAnim != 0 && g->goalieAI->saveChosen;
            if (sure) {
                if (!s.on)
                    ++saves;
                s.on = true;
                s.until = tick + 30;
            } else if (s.on && !shot && tick > s.until) {
                s.on = false;
            }
            if (other && other->goals > s.conceded) {
                if (s.on)
                    ++beaten;
                s.conceded = other->goals;
                s.on = false;
            }
        }
    }
    int saves = 0;
    int beaten = 0;

private:
    struct Side {
        bool on = false;
        std::uint32_t until = 0;
        std::int32_t conceded = 0;
    };
    Side side_[2];
};

class GoalieRun : public HeadlessTreeTest {};

// A save rolled as made is scheduled at a point of the goalie's coverage that
// his posed body and gear cover as the puck arrives, so the shot aimed there
// is stopped. Save points on cells the body only grazed let such shots in.
TEST_F(GoalieRun, ASureSaveStopsThePuck) {
    SureSaveWatch watch;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const auto setup = OnePeriodSetup(seed);
        ASSERT_TRUE(setup);
        HeadlessRun run;
        run.unpaced = true;
        run.seed = seed;
        run.maxTicks = 100000;
        run.setup = setup;
        PlayInTree(run, &watch);
    }
    std::printf("sure saves %d, beaten %d\n", watch.saves, watch.beaten);
    ASSERT_GE(watch.saves, 10); // the goalies met shots with sure saves
    EXPECT_LE(watch.beaten * 10, watch.saves) << watch.beaten << " of " << watch.saves;
}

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
