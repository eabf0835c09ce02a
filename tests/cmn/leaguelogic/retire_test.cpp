/*
 * Checks who a retirement pass picks and removes, on a one-team franchise built per test. Team()
 * fills the database, opens the season and leaves the players' league indexes in `league`; a test
 * then seeds the random generator and takes a CRetire through Prepare, Run and Release. Prepare
 * lists the candidates in Block(0), which can be read before Run removes them. A free agent goes
 * through RETIRE_RunRetirements instead, and the last test checks the sort order without a
 * database.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/retire.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A franchise whose team 0 holds `skaters` dressed skaters and `goalies`
// goalies, league players 0.. in that order, every one born in 1978 (age
// index 6 in 2003) unless a test says otherwise.
class Retirement : public LeagueLogicDb {
public:
    Retirement() : LeagueLogicDb(30) {}
    // `born` pairs a player number with a birth year. ASSERT macros return without a value, so
    // this must stay void and hands the indexes back through `league`.
    void Team(int skaters, int goalies, std::vector<std::pair<int, int>> born, bool user = false,
              int seasonLength = 0) {
        const int n = skaters + goalies;
        std::vector<int> global;
        for (int k = 0; k < n; ++k) {
            MakeCreatedPlayer(k, k < skaters ? k % 4 : 4, 30);
            int year = 1978;
            for (auto [who, y] : born)
                if (who == k)
                    year = y;
            // The row holds the year as an offset from LEAGUE_BIRTHYEARBASE.
            ASSERT_EQ(Sql("update 'TBPC' set 'TBPC'.'RAEY' = %d2 where 'TBPC'.'XDNI' = %d4\n",
                          year - LEAGUE_BIRTHYEARBASE, k),
                      0u);
            global.push_back(2 + k);
        }
        league = OpenSeasonWith(global, 4);
        WriteRoster(0, league, std::vector<int>(league.size(), 1));
        // Cuts the season's team list to team 0 alone, marked as computer-run (1) or a person's
        // (0).
        LeagueTeamList& teams = LEAGUE_GetHolder()->GetSeason()->Teams();
        teams.count = 1;
        teams.teams[0] = 0;
        teams.cpu[0] = user ? 0 : 1;
        // Zero writes nothing, so the setting stays as opening the season left it.
        if (seasonLength) {
            ASSERT_TRUE(
                CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_GAMESPERTEAM, seasonLength));
        }
    }
    static bool Exists(int player) {
        return CLeaguePlayerInfoReader().ReadPlayerState(player).sourceTable >= 0;
    }
    std::vector<int> league;
};

} // namespace

TEST_F(Retirement, ATeamWithoutSpareGoaliesOrSkatersLosesNobody) {
    // 22 skaters and 3 goalies leave nothing to spare, so even the two 43-year-olds stay.
    Team(22, 3, {{0, 1960}, {22, 1960}}, false, 82);
    RAND_Seed(1);
    CRetire r;
    r.Prepare();
    EXPECT_EQ(r.Block(0)->count, 0);
    r.Run();
    r.Release();
    EXPECT_TRUE(Exists(league[0]));
    EXPECT_EQ(CRoster(0).GetPlayerCount(), 25);
}

TEST_F(Retirement, TheOldestRetireFirstWithinTheAllowances) {
    // One spare skater and one spare goalie; two 43-year-old skaters and one goalie.
    Team(23, 4, {{0, 1960}, {1, 1960}, {23, 1960}});
    RAND_Seed(1);
    CRetire r;
    r.Prepare();
    const RetireBlock* b = r.Block(0);
    ASSERT_EQ(b->count, 2) << "one skater and one goalie: the allowances";
    EXPECT_EQ(b->entries[0].decision, RETIRE_TOOOLD);
    // The age is an index counted from 19: 2003 - 1960 = 43, and 43 - 19 = 24.
    EXPECT_EQ(b->entries[0].age, 24);
    EXPECT_EQ(b->entries[1].decision, RETIRE_TOOOLD);
    r.Run();
    r.Release();
    EXPECT_FALSE(Exists(league[0]));
    EXPECT_TRUE(Exists(league[1])) << "the skater allowance was spent";
    EXPECT_FALSE(Exists(league[23]));
    CRoster roster(0);
    EXPECT_EQ(roster.GetPlayerCount(), 25);
    EXPECT_EQ(roster.FindPlayer(league[0]), -1);
    EXPECT_EQ(roster.CountGoalies(), 3);
}

// Created 25-year-olds who played no game, and a 34-year-old (not old on a
// person's team); the decisions of the team's evaluation.
std::vector<int> LittlePlay(Retirement* t, bool user, int length) {
    // 23 skaters leave one to spare and 3 goalies none, so one entry is the most the list can
    // hold. Run is left out: the decisions are there after Prepare.
    t->Team(23, 3, {{5, 1969}}, user, length);
    RAND_Seed(2);
    CRetire r;
    r.Prepare();
    std::vector<int> decisions;
    for (int k = 0; k < r.Block(0)->count; ++k)
        decisions.push_back(r.Block(0)->entries[k].decision);
    r.Release();
    return decisions;
}

TEST_F(Retirement, ACreatedPlayerWithLittlePlayingTimeRetiresOnAComputerTeam) {
    EXPECT_EQ(LittlePlay(this, false, 82), std::vector<int>{RETIRE_LITTLEPLAY});
}

TEST_F(Retirement, WithoutASeasonLengthNobodyRetiresForLittlePlayingTime) {
    EXPECT_EQ(LittlePlay(this, false, 0), std::vector<int>{});
}

TEST_F(Retirement, APersonsTeamKeepsItsPlayersLonger) {
    EXPECT_EQ(LittlePlay(this, true, 82), std::vector<int>{});
}

TEST_F(Retirement, AFortyYearOldFreeAgentAlwaysRetires) {
    Team(2, 0, {{0, 1963}});
    {
        CLeagueFreeAgentWriter writer;
        ASSERT_TRUE(writer.Add(league[0]));
    }
    // Rewriting the roster with player 1 alone takes player 0 off the team. He is 2003 - 1963 =
    // 40.
    WriteRoster(0, {league[1]}, {1});
    RAND_Seed(3);
    RETIRE_RunRetirements();
    EXPECT_FALSE(Exists(league[0]));
    CLeagueFreeAgentsReader reader;
    reader.ReadAll();
    EXPECT_EQ(reader.Count(), 0);
}

TEST(RetirementOrder, EmptyEntriesLastThenDecisionThenAge) {
    const RetireCandidate empty{}, old4{3, 0, RETIRE_TOOOLD, 24}, draw{1, 0, RETIRE_DRAW, 20},
        drawYounger{2, 0, RETIRE_DRAW, 16};
    // A positive result puts the first argument later, a negative one earlier.
    EXPECT_GT(RETIRE_CompareCandidates(empty, draw), 0);
    EXPECT_LT(RETIRE_CompareCandidates(old4, draw), 0);
    EXPECT_LT(RETIRE_CompareCandidates(draw, drawYounger), 0);
    // Both share the leading value 1 and compare equal, though decision and age differ.
    EXPECT_EQ(RETIRE_CompareCandidates(draw, RetireCandidate{1, 9, RETIRE_STAYS, 0}), 0);
    EXPECT_EQ(RETIRE_CompareCandidates(empty, empty), 0);
}
