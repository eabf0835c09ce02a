/*
 * Checks contract lookups and free agent lists on a small league database, both outside and inside
 * a season. League contracts are read from their table on each call, while stock contracts come
 * from a global map that has to be loaded before the first lookup and freed at the end. Free
 * agents are kept in FREE outside a season and in LFRE inside one. The SQL text spells table and
 * field names backwards.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguecontracts.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stock players 0..7 (ids 0..7), created players 8 and 9 (ids 0 and 1).
class Contracts : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4;
        z.playersPerTeam = 2;
        Start(z);
    }
    void TearDown() override {
        // The map is global and would carry over into the next test. The first test has already
        // freed it by now, so a second call must do no harm.
        LEAGUE_FreeStockContracts();
        LeagueTestDb::TearDown();
    }
    static std::vector<int> Listed(const CLeagueFreeAgentsReader& reader) {
        std::vector<int> out;
        for (int i = 0; i < reader.Count(); ++i) {
            CLeaguePlayerRecord p{};
            reader.GetPlayer(i, &p);
            out.push_back(p.playerIndex);
        }
        return out;
    }
};

} // namespace

TEST_F(Contracts, LeagueAndStockContracts) {
    ASSERT_EQ(Sql("insert into 'ALPL' set 'ALPL'.'XDNI' = %d4 and 'ALPL'.'ENOM' = %d4 and "
                  "'ALPL'.'RAEY' = %d4\n",
                  3, 120000, 2),
              0u);
    CLeaguePlayerContractReader reader;
    CLeagueContract c;
    ASSERT_TRUE(reader.ReadContract(3, &c));
    // League salaries are stored in tens: 120000 in the row reads as 1200000.
    EXPECT_EQ(c.salary, 1200000);
    EXPECT_EQ(c.years, 2);
    EXPECT_EQ(c.player, 3);
    EXPECT_FALSE(reader.ReadContract(4, &c));

    // Inserted out of order, with values made from the id, so each row can be recognised: id 5 has
    // salary 700005 and 6 years.
    for (int id : {2, 5, 0})
        ASSERT_EQ(Sql("insert into 'VRZS' set 'VRZS'.'XDNI' = %d4 and 'VRZS'.'ENOM' = %d4 and "
                      "'VRZS'.'RAEY' = %d4\n",
                      id, 700000 + id, id + 1),
                  0u);
    EXPECT_FALSE(LEAGUE_GetStockContract(5, &c)) << "not loaded";
    LEAGUE_LoadStockContracts();
    ASSERT_TRUE(LEAGUE_GetStockContract(5, &c));
    EXPECT_EQ(c.salary, 700005) << "stored whole, as read";
    EXPECT_EQ(c.years, 6);
    EXPECT_EQ(c.player, 5);
    // Player 8 has id 0 among the created players, and a stock row with id 0 exists. The lookup
    // must check the source table as well as the id.
    EXPECT_FALSE(LEAGUE_GetStockContract(8, &c)) << "a created player with id 0";
    EXPECT_TRUE(LEAGUE_GetStockContract(0, &c));
    EXPECT_FALSE(LEAGUE_GetStockContract(1, &c)) << "no row";
    OpenSeason();
    EXPECT_TRUE(LEAGUE_GetStockContract(2, &c)) << "the global map in a season too";
    LEAGUE_FreeStockContracts();
    EXPECT_FALSE(LEAGUE_GetStockContract(2, &c));
}

TEST_F(Contracts, FreeAgentListsFollowTheSeason) {
    CLeagueFreeAgentWriter writer;
    EXPECT_TRUE(writer.Add(8));
    EXPECT_TRUE(writer.Add(1));
    CLeagueFreeAgentsReader reader;
    reader.ReadAll();
    EXPECT_EQ(Listed(reader), (std::vector<int>{8, 1}));
    CLeaguePlayerRecord p{};
    reader.GetPlayer(0, &p);
    EXPECT_STREQ(p.firstName, "Created");

    OpenSeason();
    ASSERT_EQ(Sql("insert into 'ALPL' set 'ALPL'.'XDNI' = %d4 and 'ALPL'.'__DI' = %d4 and "
                  "'ALPL'.'ELBT' = %d4 and 'ALPL'.'ENOM' = %d4\n",
                  0, 1, 0, 90000),
              0u);
    EXPECT_TRUE(writer.Add(0));
    reader.ReadAll();
    ASSERT_EQ(Listed(reader), (std::vector<int>{0}));
    reader.GetPlayer(0, &p);
    EXPECT_EQ(p.salary, 900000) << "read as a league player";
    reader.ReadStockFreeAgents();
    EXPECT_EQ(Listed(reader), (std::vector<int>{8, 1})) << "FREE in a season too";
    EXPECT_TRUE(writer.Remove(0));
    // The row is already gone, so a second removal reports failure.
    EXPECT_FALSE(writer.Remove(0));
    EXPECT_EQ(Rows("LFRE"), 0);
    EXPECT_EQ(Rows("FREE"), 2);
}
