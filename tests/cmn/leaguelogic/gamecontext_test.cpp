/*
 * Checks the values a game is given about its league: team records and ranks, player statistics,
 * and the mark for each side's top scorer. The fixture builds game data with two line-ups, the
 * tests write standings or statistics to the database, and a context creator copies them into the
 * executor's context, where they are read back by side, slot, group and field. The last test takes
 * the same path through the league's installed logic.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/leaguelogic/leaguecontextcreator.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"

#include "stats_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Home team 0: skaters 0..2 in slots 0..2 and goalie 3 in slot 18; away
// team 1: skaters 4 and 5 in slots 0 and 1, goalie 6 in slot 18.
class GameContext : public StatsDb {
protected:
    void SetUp() override {
        StatsDb::SetUp();
        Season(LEAGUE_SEASON, {0, 1, 2, 4, 0, 3, 4});
        data = std::make_unique<GameData>();
        GAMEDATA_Reset(data.get());
        executor = std::make_unique<CSimGameExecutor>(data.get());
        // The -1 ends the away list early: that side dresses two skaters, so its slot 2 gets the
        // filler player below.
        const int players[2][3] = {{0, 1, 2}, {4, 5, -1}};
        for (int side = 0; side < 2; ++side) {
            ASSERT_TRUE(executor->SetTeamValue(side, 0, side));
            for (int slot = 0; slot < 3 && players[side][slot] >= 0; ++slot) {
                // Value 0 of a slot is the player index and value 1 his position number, here 1
                // for the skaters and 5 for the goalies.
                executor->SetPlayerValue(side, 0, slot, players[side][slot]);
                executor->SetPlayerValue(side, 1, slot, 1);
            }
            executor->SetPlayerValue(side, 0, 18, side == 0 ? 3 : 6);
            executor->SetPlayerValue(side, 1, 18, 5);
        }
        // The other slots hold a player without statistics (a backup goalie
        // in slot 19), not the set-up's default player 0.
        for (int side = 0; side < 2; ++side)
            for (int slot = 0; slot < 20; ++slot)
                if (slot == 19 || (slot >= 3 && slot < 18) || (side == 1 && slot == 2)) {
                    executor->SetPlayerValue(side, 0, slot, 39);
                    executor->SetPlayerValue(side, 1, slot, slot == 19 ? 5 : 1);
                }
    }
    // Declared before the executor, which works on its raw pointer. Members are destroyed in
    // reverse order, so the executor goes first and never outlives its data.
    std::unique_ptr<GameData> data;
    std::unique_ptr<CSimGameExecutor> executor;
};

} // namespace

TEST_F(GameContext, TeamRecordsAndRanks) {
    // Only the wins set the teams apart: with the 2 overtime wins team 0 has 42, team 1 has 7 and
    // the others 22. That makes team 0 first and team 1 last of 30, with no tie at either end.
    // Goals for differ by team number, so a mix-up of the two sides would show.
    for (int t = 0; t < 30; ++t)
        Standing(
            t, {.w = t == 0 ? 40 : (t == 1 ? 5 : 20), .l = 10, .otw = 2, .gf = 100 + t, .ga = 90});
    // A leftover 9 is planted so that the zero read below proves the clearing.
    executor->GetContext().SetTeamContext(0, 11, 9);
    CLeagueContextCreator creator(executor.get(), 2003, 0, 0);
    creator.WriteTeamContext();
    const CLeagueContext& c = executor->GetContext();
    EXPECT_EQ(c.GetTeamContext(0, 11), 0) << "cleared first";
    EXPECT_EQ(c.GetTeamRecordContext(0, 0, 0), 42) << "wins with overtime wins";
    EXPECT_EQ(c.GetTeamRecordContext(0, 0, 1), 10);
    EXPECT_EQ(c.GetTeamRecordContext(0, 0, 10), 100) << "goals for";
    EXPECT_EQ(c.GetTeamRecordContext(1, 0, 10), 101);
    EXPECT_EQ(c.GetTeamRecordContext(1, 0, 11), 90) << "goals against";
    EXPECT_EQ(c.GetTeamRecordContext(0, 0, 20), 1) << "most points";
    EXPECT_EQ(c.GetTeamRecordContext(1, 0, 20), 30) << "fewest points";
    // The creator was made for 2003, so the previous season is 2002. Its results go to record
    // group 1, while group 0 must keep what WriteTeamContext wrote.
    creator.WritePreviousSeasonContext();
    EXPECT_EQ(c.GetTeamRecordContext(0, 1, 0), 0) << "no stock record for 2002";
    EXPECT_EQ(c.GetTeamRecordContext(0, 0, 0), 42) << "this season kept";
}

TEST_F(GameContext, PlayerValuesAndTheTopScorer) {
    // Home: two skaters with 10 goals, the second with more points.
    SkaterStats(0, {.games = 20, .goals = 10, .assists = 3, .pim = 8, .plusMinus = -4});
    SkaterStats(1, {.games = 20, .goals = 10, .assists = 5});
    // The most points of the side, 32, but only 2 goals: goals are compared first, and points only
    // part players with equal goals.
    SkaterStats(2, {.games = 20, .goals = 2, .assists = 30});
    GoalieStats(3, {.games = 5, .minutes = 300}); // no shots, no goals against
    // Away: equal goals and points: the lower slot.
    SkaterStats(4, {.games = 20, .goals = 4, .assists = 4});
    SkaterStats(5, {.games = 20, .goals = 4, .assists = 4});
    // 25 goals in 600 minutes are 2.5 for each 60 minutes, kept as 250 in hundredths. 225 saves on
    // 250 shots are 0.900, kept as 900 in thousandths.
    GoalieStats(6, {.games = 10, .goalsAgainst = 25, .shotsAgainst = 250, .minutes = 600});
    CLeagueContextCreator creator(executor.get(), 2003, 0, 0);
    creator.WritePlayerStatsContext();
    const CLeagueContext& c = executor->GetContext();
    EXPECT_EQ(c.GetSkaterContext(0, 0, 0, 3), 10);
    EXPECT_EQ(c.GetSkaterContext(0, 0, 0, 6), 8) << "penalty minutes";
    EXPECT_EQ(c.GetSkaterContext(0, 0, 0, 8), -4) << "plus/minus";
    EXPECT_EQ(c.GetGoalieContext(0, 18, 0, 13), 1000) << "no shots, no goals: a full save rate";
    EXPECT_EQ(c.GetGoalieContext(0, 18, 0, 2), 300) << "minutes";
    EXPECT_EQ(c.GetGoalieContext(1, 18, 0, 12), 250) << "2.50 goals a game";
    EXPECT_EQ(c.GetGoalieContext(1, 18, 0, 13), 900);
    // Slots 0 and 1 tie at 10 goals, and 15 points beat 13, so the mark in group 3 is 1 for slot 1
    // and 0 for the others.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(c.GetSkaterContext(0, slot, 3, 3), slot == 1) << slot;
    EXPECT_EQ(c.GetSkaterContext(1, 0, 3, 3), 1);
    EXPECT_EQ(c.GetSkaterContext(1, 1, 3, 3), 0);

    creator.WriteCareerStatsContext();
    EXPECT_EQ(c.GetSkaterContext(0, 2, 1, 4), 30) << "career assists";
}

TEST_F(GameContext, AnExhibitionAsksTheInstalledLogicWithoutThePreviousSeason) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    // The fixture's season has to be closed before the exhibition league can take its place in the
    // holder.
    ASSERT_TRUE(holder->CloseLeague());
    ASSERT_NE(holder->CreateLeague(LEAGUE_EXHIBITION), nullptr);
    CLeagueContext& c = executor->GetContext();
    c.SetTeamContext(0, 11, 9);
    // A planted 77 in the previous season's group; it must survive, because an exhibition does not
    // write that group.
    c.SetTeamRecordContext(0, 1, 0, 77);
    EXPECT_FALSE(holder->GetLeague()->BuildGameContext(executor.get())) << "nothing installed";
    EXPECT_EQ(c.GetTeamContext(0, 11), 9);
    LEAGUELOGIC_Install();
    EXPECT_TRUE(holder->GetLeague()->BuildGameContext(executor.get()));
    // The installed logic is global and would outlast this test, so it is taken out before the
    // checks. The check above for an empty installation depends on that.
    LEAGUE_SetLogic(nullptr);
    EXPECT_EQ(c.GetTeamContext(0, 11), 0) << "the team values are cleared first";
    EXPECT_EQ(c.GetTeamRecordContext(0, 1, 0), 77) << "no previous season is read";
}
