/*
 * Checks how a season's development of a team draws random numbers and moves the four modifier
 * levels of its players. The fixture writes two created players with chosen birth years and
 * ratings, opens the 2003 season and puts them on team 0, whose roster CPlayerDevelopment then
 * works on. The tests replay the same seed to predict the outcome, so the number and the order of
 * the draws are both part of what they fix.
 */
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/playermodifiers.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Created players 0 and 1 (born in the given years) are league players 0
// and 1 of team 0 in a season starting 2003.
class Development : public LeagueLogicDb {
protected:
    Development() : LeagueLogicDb(2) {}
    static void Players(int birth0, int rating0, int birth1, int rating1) {
        MakeCreatedPlayer(0, 0, rating0);
        MakeCreatedPlayer(1, 4, rating1);
        for (auto [id, year] : {std::pair{0, birth0}, {1, birth1}})
            ASSERT_EQ(Sql("update 'TBPC' set 'TBPC'.'RAEY' = %d2 where 'TBPC'.'XDNI' = %d4\n",
                          year - LEAGUE_BIRTHYEARBASE, id),
                      0u);
        EXPECT_EQ(OpenSeasonWith({2, 3}), (std::vector<int>{0, 1}));
        WriteRoster(0, {0, 1}, {1, 1});
    }
    // Reads the record back from the database, so a test compares what was stored and not a roster
    // in memory.
    static std::vector<int> Levels(int player) {
        CLeaguePlayerRecord p{};
        CLeaguePlayerInfoReader().ReadPlayer(player, &p);
        return {p.ratings[LRAT_MOD1], p.ratings[LRAT_MOD1 + 1], p.ratings[LRAT_MOD1 + 2],
                p.ratings[LRAT_MOD1 + 3]};
    }
};

TEST_F(Development, AYoungWeakPlayerIsNeverLoweredAndDrawsTwicePerModifier) {
    Players(1983, 0, 1940, 20);
    CPlayerDevelopment dev(0);
    // Born in 1983, player 0 is 20 in 2003, one past 19; born in 1940, player 1 is 63, which gives
    // 44.
    EXPECT_EQ(dev.GetYearsPast19(0), 1);
    EXPECT_EQ(dev.GetYearsPast19(1), 44);
    RAND_Seed(1234);
    dev.DevelopPlayer(0);
    const int after = RAND_Next();
    RAND_Seed(1234);
    for (int i = 0; i < 8; ++i)
        RAND_Next();
    EXPECT_EQ(after, RAND_Next()) << "a gate draw and a change draw per modifier";
    // Every change draw fails (E = 0 - 2) and a fall under 5 years is raised to 0.
    EXPECT_EQ(dev.Roster()->GetModifier(0, 0), 3);
    EXPECT_EQ(dev.Roster()->GetModifier(0, 3), 0);
}

TEST_F(Development, ATeenagerPassesTheGateWithoutADrawAndTheTeamIsSaved) {
    Players(1990, 49, 1990, 49);
    RAND_Seed(77);
    std::vector<int> draws;
    for (int i = 0; i < 8; ++i)
        draws.push_back(RAND_Next() % 50);
    RAND_Seed(77);
    {
        CPlayerDevelopment dev(0);
        // Born in 1990, the player is 13 in 2003: the count stops at 0 and does not become -6.
        ASSERT_EQ(dev.GetYearsPast19(0), 0);
        dev.DevelopTeam();
    }
    // Curve steps at 0 years: 2, 0, 0, 0; E = 49 - 2: up on a draw below 47.
    const int step[4] = {2, 0, 0, 0}, start[4] = {3, 3, 3, 0};
    for (int player = 0; player < 2; ++player) {
        std::vector<int> expected;
        for (int k = 0; k < 4; ++k) {
            const int d = step[k];
            // For the first modifier, step 2 from level 3 gives 6 on a draw below 47 and 4
            // otherwise; for the last, step 0 from level 0 gives 1 or stays at 0.
            const int change = draws[size_t(player * 4 + k)] < 47 ? d + 1 : std::max(d - 1, 0);
            expected.push_back(std::clamp(start[k] + change, 0, 7));
        }
        EXPECT_EQ(Levels(player), expected) << "player " << player;
    }
    CLeaguePlayerRecord p{};
    CLeaguePlayerInfoReader().ReadPlayer(0, &p);
    EXPECT_EQ(p.rookie, 0);
}

} // namespace
