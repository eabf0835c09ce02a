// The players' statistics of a real match, headless and in this process:
// what the match tells through its goal and shot events is what each
// player's record counts; and the spectators, who get to their feet after
// the goal.
#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ingame_ui/gmsummary.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/crowdmood.h"
#include "cmn/render_zqgl/crowdtree.h"
#include "cmn/shell/loop/headless.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Word16(const GamePlayerStats& p, int at) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&p);
    return b[at] | b[at + 1] << 8;
}
int Byte(const GamePlayerStats& p, int at) {
    return reinterpret_cast<const std::uint8_t*>(&p)[at];
}

// Per tick the records as they were before it and the goals it scored; the
// shots on goal as the match counts them (not in a penalty shot or the
// shoot-out); the spectators on their feet, and those whose frame lies
// outside their clip. Ends the run `kAfterGoals` ticks after `goalsWanted`
// goals.
class StatsWatch final : public HeadlessObserver {
public:
    explicit StatsWatch(int goalsWanted) : wanted(goalsWanted) { self = this; }
    ~StatsWatch() override { self = nullptr; }
    void MatchStarted() override {
        ZRVBC_Subscribe(EV_GOAL, &StatsWatch::OnGoal);
        ZRVBC_Subscribe(EV_SHOT_SAVED, &StatsWatch::OnShot);
        std::memcpy(before, g_GameData.playerStats, sizeof before);
    }
    void MatchEnded() override {
        ZRVBC_Unsubscribe(EV_GOAL, &StatsWatch::OnGoal);
        ZRVBC_Unsubscribe(EV_SHOT_SAVED, &StatsWatch::OnShot);
        std::memcpy(final, g_GameData.playerStats, sizeof final);
    }
    void TickDone(std::uint32_t) override {
        CountCrowd();
        if (!tickGoals.empty() && goalTick < 0)
            goalTick = int(standing.size()) - 1;
        for (const GoalRecord& g : tickGoals) {
            Goal seen{g, {}, {}, {}};
            const auto at = [this](std::int32_t h, int place) {
                return Byte(g_GameData.playerStats[h / 20][h % 20], place) -
                       Byte(before[h / 20][h % 20], place);
            };
            seen.scorerGoals = at(g.scorer, PSTAT_GOALS);
            if (g.assist1 >= 0)
                seen.assists[0] = at(g.assist1, PSTAT_ASSISTS);
            if (g.assist2 >= 0)
                seen.assists[1] = at(g.assist2, PSTAT_ASSISTS);
            goals.push_back(seen);
        }
        tickGoals.clear();
        std::memcpy(before, g_GameData.playerStats, sizeof before);
        if (static_cast<int>(goals.size()) >= wanted && ++afterGoals >= kAfterGoals)
            testsupport::EndHeadlessRun();
    }
    // Two of the crowd's clips at most: each member steps every second tick.
    static constexpr int kAfterGoals = 60;
    // Standing: clapping or cheering on their feet, or getting up.
    void CountCrowd() {
        const CrowdControl* crowd = CrowdControl::Get();
        const ArenaComponents* arena = ArenaComponents::Get();
        const auto* component =
            arena ? dynamic_cast<CrowdComponent*>(arena->component[6]) : nullptr;
        const CrowdClipTable* clips = component ? component->Clips() : nullptr;
        int n = 0;
        for (int i = 0; crowd && clips && i < crowd->count; ++i) {
            const CrowdMember& m = crowd->members[i];
            const int s = m.clipState;
            n += s == 3 || s == 4 || s == 7 || s == 9 || s == 10;
            const CrowdClip* clip = clips->Clip(s);
            offClip += !clip || !m.state || m.state->copyIndex < clip->first ||
                       m.state->copyIndex > clip->last + 1;
        }
        crowdCount = crowd ? crowd->count : 0;
        standing.push_back(n);
    }
    struct Goal {
        GoalRecord record;
        int scorerGoals;
        int assists[2];
        int pad;
    };
    std::vector<Goal> goals;
    int shots[40] = {};        // by shooter
    int shotsAgainst[40] = {}; // by goalie
    int teamShots[2] = {};
    GamePlayerStats final[2][20];
    std::vector<int> standing; // by tick from the first
    int goalTick = -1;         // the index of the first goal's tick
    int crowdCount = 0;
    int offClip = 0; // member ticks whose frame lay outside their clip

private:
    static void OnGoal(const MatchEvent* e) {
        GoalRecord g;
        std::memcpy(&g, e->args, sizeof g);
        if (g.announce && !g.shootout)
            self->tickGoals.push_back(g);
    }
    static void OnShot(const MatchEvent* e) {
        ShotOnGoalEvent s;
        std::memcpy(&s, e->args, sizeof s);
        if (MATCH().clockstopped || s.shooter >= 40)
            return;
        ++self->shots[s.shooter];
        ++self->teamShots[s.shooter / 20];
        if (s.goalie < 40)
            ++self->shotsAgainst[s.goalie];
    }
    static inline StatsWatch* self = nullptr;
    int wanted;
    int afterGoals = 0;
    std::vector<GoalRecord> tickGoals;
    GamePlayerStats before[2][20];
};

class PlayerStatsRun : public HeadlessTreeTest {};

// Seed 4 scores once in its first period, assisted twice. The goal adds
// one to its scorer's goals and one to each assistant's assists, and every
// shot on goal to its shooter's shots and the goalie's shots against, which
// add up to the teams' shots.
TEST_F(PlayerStatsRun, GoalsAssistsAndShotsCountForTheirPlayers) {
    const auto setup = OnePeriodSetup(4);
    ASSERT_TRUE(setup);
    StatsWatch watch(1);
    const HeadlessResult result = PlayInTree(testsupport::UnpacedRun(setup, 4, 20000), &watch);
    ASSERT_EQ(watch.goals.size(), 1u) << "the seed no longer scores in its first period";
    for (const StatsWatch::Goal& g : watch.goals) {
        SCOPED_TRACE(g.record.scorer);
        EXPECT_EQ(g.scorerGoals, 1);
        EXPECT_EQ(g.assists[0], g.record.assist1 >= 0 ? 1 : 0);
        EXPECT_EQ(g.assists[1], g.record.assist2 >= 0 ? 1 : 0);
    }
    EXPECT_GE(watch.goals[0].record.assist1, 0);
    const auto& stats = watch.final;
    for (int team = 0; team < 2; ++team) {
        int skaterShots = 0, againstOther = 0;
        for (int p = 0; p < 20; ++p) {
            const int h = team * 20 + p;
            if (p < 18) {
                EXPECT_EQ(Byte(stats[team][p], PSTAT_SHOTS), watch.shots[h]) << h;
                skaterShots += Byte(stats[team][p], PSTAT_SHOTS);
            } else {
                EXPECT_EQ(Word16(stats[team][p], PSTAT_SHOTS_AGAINST), watch.shotsAgainst[h]) << h;
                againstOther += Word16(stats[1 - team][p], PSTAT_SHOTS_AGAINST);
            }
        }
        const int goalieShots = watch.shots[team * 20 + 18] + watch.shots[team * 20 + 19];
        EXPECT_EQ(skaterShots + goalieShots, result.shots[team]) << team;
        EXPECT_EQ(watch.teamShots[team], result.shots[team]) << team;
        EXPECT_EQ(againstOther, result.shots[team]) << team; // no empty net here
    }
    EXPECT_GT(result.shots[0] + result.shots[1], 0);

    // The pause menu's scoring summary reads the same goal from the match's
    // log: one row of the scoring team with the scorer named first and his
    // assistant in brackets; the skaters' goals add up to the teams'.
    std::vector<GMSUMMARY_Row> rows(GMSUMMARY_MAXROWS);
    const int n = GMSUMMARY_BuildRows(GMSUMMARY_GOALS, rows.data(), GMSUMMARY_MAXROWS);
    int goalRows[2] = {};
    const GMSUMMARY_Row* goalRow = nullptr;
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < 2; ++t)
            if (rows[i].team && !result.names[t].empty() && result.names[t] == rows[i].team) {
                ++goalRows[t];
                goalRow = &rows[i];
            }
    const GoalRecord& g = watch.goals[0].record;
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(goalRows[t], result.goals[t]) << t;
        int skaterGoals = 0;
        for (int p = 0; p < 18; ++p) // a goalie's record holds his shots against there
            skaterGoals += Byte(stats[t][p], PSTAT_GOALS);
        EXPECT_EQ(skaterGoals, result.goals[t]) << t;
    }
    ASSERT_NE(goalRow, nullptr);
    auto last = [](std::int32_t handle) {
        const GamePlayerRecord& p = g_GameData.team[handle / 20].players[handle % 20];
        return std::string(p.text1, strnlen(p.text1, sizeof p.text1));
    };
    EXPECT_NE(std::string(goalRow->first).find(last(g.scorer)), std::string::npos)
        << goalRow->first;
    EXPECT_NE(std::string(goalRow->second).find(last(g.assist1)), std::string::npos)
        << goalRow->second;
    EXPECT_EQ(goalRow->second[0], '(');

    // The crowd hears the goal: most spectators, seated or not before it,
    // stand within two of their clips, each in its clip's frames.
    ASSERT_GT(watch.crowdCount, 0);
    ASSERT_GT(watch.goalTick, 0);
    const int before = watch.standing[std::size_t(watch.goalTick - 1)];
    const int after = watch.standing.back();
    EXPECT_GT(after, before + watch.crowdCount / 2) << before << " then " << after;
    EXPECT_GT(after, watch.crowdCount * 9 / 10) << after << " of " << watch.crowdCount;
    EXPECT_EQ(watch.offClip, 0);
}

} // namespace
