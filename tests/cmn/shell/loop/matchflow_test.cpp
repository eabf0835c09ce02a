// Whole matches through the program's tick: the shoot-out, and the
// properties that snapshots, restores, saves and loads must keep.
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/rules.h"
#include "matchdriver.h"
#include "support/user_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::int32_t Count(const MatchRun& run, std::int32_t id) {
    std::int32_t n = 0;
    for (const RecordedEvent& e : run.events)
        n += e.id == id;
    return n;
}

TEST(MatchFlow, AShootOutIsPlayedOutAndDecided) {
    MatchPlan plan;
    plan.goals = 0; // tied through overtime
    plan.overtimemode = 2;
    plan.onlyhomescores = true;
    const MatchRun run = PlayMatch(plan);
    ASSERT_TRUE(run.over) << "still playing after " << run.ticks << " ticks";
    // Home scores each of its attempts and the visitors miss theirs: decided
    // once the visitors cannot catch up, after the sixth attempt.
    EXPECT_EQ(3, run.shootoutgoals[0]);
    EXPECT_EQ(0, run.shootoutgoals[1]);
    EXPECT_EQ(1, run.score[0]);
    EXPECT_EQ(0, run.score[1]);
    EXPECT_EQ(3, Count(run, EV_GOAL));
    EXPECT_EQ(1, Count(run, EV_GAME_DECIDED));
    EXPECT_EQ(0, Count(run, EV_GAME_TIED));
    // No attempt ended as a period does.
    bool shootout = false;
    for (const RecordedEvent& e : run.events) {
        shootout = shootout || e.id == EV_SHOOTOUT_ATTEMPT;
        if (shootout && e.id == EV_STOPPAGE_STATE) {
            EXPECT_NE(RULE_PERIOD_END, e.args.at(0)) << "an attempt was whistled as a period end";
        }
    }
}

} // namespace
