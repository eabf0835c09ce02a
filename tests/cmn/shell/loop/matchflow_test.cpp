// Whole matches through the program's tick: the shoot-out, and the
// properties that snapshots, restores, saves and loads must keep.
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/audio/matchcues.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/director.h"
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
    plan.goals = 0; // no goal of the script's through overtime
    plan.overtimemode = 2;
    plan.onlyhomescores = true;
    MatchDriver driver;
    // The play may score a goal of its own in the short periods: the first
    // seed whose match stays tied into the shoot-out.
    MatchRun run;
    for (plan.seed = 1; plan.seed <= 8; ++plan.seed) {
        run = driver.Play(plan);
        if (Count(run, EV_SHOOTOUT_ATTEMPT) > 0)
            break;
    }
    ASSERT_TRUE(run.over) << "still playing after " << run.ticks << " ticks";
    ASSERT_GT(Count(run, EV_SHOOTOUT_ATTEMPT), 0) << "no seed's match reached a shoot-out";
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

namespace {

std::uint8_t GoalByte(const RecordedEvent& e, std::size_t at) {
    return at < e.payload.size() ? e.payload[at] : 0;
}

// What every match keeps: it ends once, with a winner where the overtime
// rule needs one; the score is the goal events (and the shoot-out's winner's
// goal); the clock never runs back within a period.
void CheckMatch(const MatchPlan& plan, const MatchRun& run) {
    ASSERT_TRUE(run.over) << "still playing after " << run.ticks << " ticks";
    EXPECT_EQ(1, run.endings);
    EXPECT_FALSE(run.clockranback) << run.clockreport;
    std::int32_t goals[2] = {0, 0};
    for (const RecordedEvent& e : run.events)
        if (e.id == EV_GOAL && GoalByte(e, offsetof(GoalRecord, announce)) &&
            !GoalByte(e, offsetof(GoalRecord, shootout)))
            ++goals[GoalByte(e, offsetof(GoalRecord, team)) & 1];
    const std::int32_t so = run.shootoutgoals[0] - run.shootoutgoals[1];
    EXPECT_EQ(goals[0] + (so > 0), run.score[0]);
    EXPECT_EQ(goals[1] + (so < 0), run.score[1]);
    if (plan.overtimemode == 1 || plan.overtimemode == 2) {
        EXPECT_NE(run.score[0], run.score[1]) << "a tie where the rules need a winner";
    }
}

// Seeded matches with every overtime rule that ends a match by itself.
// Every tick's cues reach the owners' readers through the tick's drain.
TEST(MatchFlow, AMatchsCuesReachEachPresentationOwner) {
    CAutoReplayManager::Init();
    COverlayManager::Create();
    const std::int32_t overlayUpdates = gOverlayUpdateCount;
    RENDER_ResetMatchView();
    AUDIO_InitMatch();
    DIR_Reset();
    const std::int32_t resets = CAutoReplayDirector::Get().resets;
    MatchDriver driver;
    MatchPlan plan;
    plan.goals = 2;
    const MatchRun run = driver.Play(plan);
    ASSERT_TRUE(run.over);
    // A stoppage at least per period (three) and goal (the two scripted ones
    // at least).
    const std::int32_t goals = Count(run, EV_GOAL);
    EXPECT_GE(goals, 2);
    EXPECT_GE(CAutoReplayManager::Get().stoppages, 3 + goals);
    EXPECT_GT(CAutoReplayDirector::Get().resets, resets);
    EXPECT_NE(DIR_State().lasthook, -1);
    // The tick runs the overlay manager beside the director.
    EXPECT_GT(gOverlayUpdateCount, overlayUpdates);
    EXPECT_EQ(RENDER_MatchView().crowdticks, run.ticks);
    EXPECT_GT(AUDIO_MatchState().sounds, 0);
    EXPECT_NE(AUDIO_MatchState().crowdmood, -1);
    CAutoReplayManager::Release();
    COverlayManager::Destroy();
    RENDER_ResetMatchView();
    AUDIO_InitMatch();
    DIR_Reset();
}

// Every overtime rule that ends a match by itself, 0..4 goals. The periods
// are short: a match's cost is its face-offs and stoppages, which the players
// play out, and the few seconds of play between them.
MatchPlan SeededPlan(std::uint32_t seed) {
    MatchPlan plan;
    plan.seed = seed;
    plan.overtimemode = 1 + std::int32_t(seed % 5); // 1..5; 0 plays overtime until a goal
    plan.goals = std::int32_t(seed / 5 % 5);
    plan.periodseconds = 8;
    return plan;
}

// Four shards of 50 seeds, each in a process of its own, so the longest
// match test no longer holds one core for the whole run.
class SeededMatches : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SeededMatches, KeepScoreClockEndAndRestores) {
    testsupport::UserFolder user;
    ASSERT_TRUE(user.ok());
    MatchDriver driver;
    ASSERT_TRUE(driver.Loaded());
    constexpr std::uint32_t kSeedsPerShard = 50;
    const std::uint32_t first = 1 + GetParam() * kSeedsPerShard;
    std::string firstmatch;
    for (std::uint32_t seed = first; seed < first + kSeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MatchPlan plan = SeededPlan(seed);
        const MatchRun plain = driver.Play(plan);
        ASSERT_NO_FATAL_FAILURE(CheckMatch(plan, plain));
        if (seed == first)
            firstmatch = Untimed(plain.events);

        // The same match with each face-off's snapshot restored twice, or
        // restored from a saved and loaded copy, tells the listeners the same.
        plan.extrarestores = seed % 2 == 0;
        plan.saveandload = seed % 2 == 1;
        plan.savepath = user.folder() + "ZRV2K100.GAM";
        const MatchRun restored = driver.Play(plan);
        EXPECT_FALSE(restored.savefailed);
        EXPECT_FALSE(restored.loadfailed);
        EXPECT_GT(plan.saveandload ? restored.loads : restored.restores, 0);
        ASSERT_NO_FATAL_FAILURE(CheckMatch(plan, restored));
        EXPECT_EQ(plain.score[0], restored.score[0]);
        EXPECT_EQ(plain.score[1], restored.score[1]);
        EXPECT_EQ("", FirstDifference(Untimed(plain.events), Untimed(restored.events)));
        if (HasFailure())
            return;
    }
    // After all the others, in the same process, the first match plays as it
    // did: nothing of a match outlives its game end.
    EXPECT_EQ("", FirstDifference(firstmatch, Untimed(driver.Play(SeededPlan(first)).events)));
}

INSTANTIATE_TEST_SUITE_P(MatchFlow, SeededMatches, ::testing::Range<std::uint32_t>(0, 4));

} // namespace
