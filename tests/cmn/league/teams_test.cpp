/*
 * Checks how teams and arenas are read, listed and written, both for stock ones and for custom
 * ones kept in separate tables. A team index leads to a TEAM row, whose ID__ and TBLE say which
 * team it is and whether it is custom; arenas work the same way through AREN. Statements spell
 * these tags backwards. Once a season is open, the team reader and writer work on the league's own
 * teams instead, so the same index can mean another team before and after OpenSeason.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leagueteaminforeader.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Teams : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4;
        z.playersPerTeam = 1;
        Start(z);
    }
    // A custom team with id 5 at team index 6 (indexes 4 and 5 have no row).
    static void CustomTeam() {
        ASSERT_EQ(Sql("insert into 'AETC' set 'AETC'.'XDNI' = %d4 and 'AETC'.'EMNF' = %s and "
                      "'AETC'.'RBBA' = %s and 'AETC'.'EMNS' = %s and 'AETC'.'KABH' = %d1 and "
                      "'AETC'.'KABA' = %d1 and 'AETC'.'_TRA' = %u1\n",
                      5, "Custom Club", "CUS", "Custom Club", 3, 4, 200),
                  0u);
        ASSERT_EQ(Sql("insert into 'MAET' set 'MAET'.'XDNI' = %d4 and 'MAET'.'__DI' = %d4 and "
                      "'MAET'.'ELBT' = %d4\n",
                      6, 5, 1),
                  0u);
    }
    // Returns the team indexes in list order. The position i in the reader's list is not the team
    // index, which has to come from the record.
    static std::vector<int> List(int filter, bool noCustom) {
        CLeagueTeamInfoReader reader;
        reader.ReadAllTeams(filter, noCustom);
        std::vector<int> out;
        for (int i = 0; i < reader.Count(); ++i) {
            CLeagueTeamRecord t{};
            reader.GetTeam(i, &t);
            out.push_back(t.teamIndex);
        }
        return out;
    }
};

} // namespace

TEST_F(Teams, StockTeamWithStrategiesOutsideASeason) {
    // The statement sets OFF1 to 11, OPRE to 90 and DPRE to 80 for team 2; teams without such a
    // row serve the failure cases below.
    ASSERT_EQ(Sql("insert into 'TSTE' set 'TSTE'.'XDNI' = %d4 and 'TSTE'.'1FFO' = %d4 and "
                  "'TSTE'.'ERPO' = %d4 and 'TSTE'.'ERPD' = %d4\n",
                  2, 11, 90, 80),
              0u);
    CLeagueTeamInfoReader reader;
    CLeagueTeamRecord t{};
    EXPECT_EQ(reader.ReadTeam(2, &t), 0u);
    EXPECT_STREQ(t.fullName, "Team 2");
    EXPECT_STREQ(t.abbreviation, "T2");
    EXPECT_STREQ(t.shortName, "Club 2");
    EXPECT_EQ(t.artId, 2);
    EXPECT_EQ(t.homeJersey, 2) << "a stock team wears its art id";
    EXPECT_EQ(t.awayJersey, 2);
    EXPECT_EQ(t.custom, 0);
    EXPECT_EQ(t.strategies[0], 11);
    EXPECT_EQ(t.strategies[8], 80) << "DPRE ninth";
    EXPECT_EQ(t.strategies[9], 90) << "OPRE tenth";

    CLeagueTeamRecord none{};
    // An error code does not mean an empty record: the names are filled in although the strategies
    // are missing.
    EXPECT_EQ(reader.ReadTeam(3, &none), 23u) << "no strategies row";
    EXPECT_STREQ(none.fullName, "Team 3");
    EXPECT_NE(reader.ReadTeam(-1, &none), 0u);
    EXPECT_NE(reader.ReadTeam(300, &none), 0u);

    // Filled with x so that a missing terminator would show. Two bytes leave room for one letter,
    // so "T2" becomes "T".
    char abbr[2] = {'x', 'x'};
    EXPECT_TRUE(reader.ReadAbbreviation(2, abbr, sizeof abbr));
    EXPECT_STREQ(abbr, "T") << "cut and terminated within the buffer";

    t.strategies[8] = 7;
    CLeagueTeamWriter writer;
    EXPECT_TRUE(writer.UpdateStrategies(t));
    CLeagueTeamRecord again{};
    reader.ReadTeam(2, &again);
    EXPECT_EQ(again.strategies[8], 7);
    t.teamIndex = 3;
    EXPECT_FALSE(writer.UpdateStrategies(t)) << "no row to change";
    EXPECT_FALSE(writer.SetTeamStatus(2, 1)) << "outside a season";
}

TEST_F(Teams, CustomTeamJoinsTheLeagueOnceAndKeepsItsJerseys) {
    CustomTeam();
    CLeagueTeamInfoReader reader;
    CLeagueTeamRecord t{};
    reader.ReadTeam(6, &t);
    EXPECT_STREQ(t.fullName, "Custom Club");
    // A custom team's jersey numbers are 100 plus the stored values, here 3 and 4.
    EXPECT_EQ(t.homeJersey, 103);
    EXPECT_EQ(t.awayJersey, 104);
    EXPECT_EQ(t.jrsy, 2);
    EXPECT_EQ(t.inau, 0);
    EXPECT_EQ(t.orig, 1);
    EXPECT_EQ(t.custom, 1);

    OpenSeason();
    CLeagueTeamWriter writer;
    // The return value is the index given to the team in the league, counted from 0.
    EXPECT_EQ(writer.AddTeamToLeague(t), 0);
    EXPECT_EQ(writer.AddTeamToLeague(t), 1) << "the copy exists: only map and strategies";
    // Adding the team twice gives two league teams that share one copy of the custom team.
    EXPECT_EQ(Rows("LCTT"), 1);
    EXPECT_EQ(Rows("LTEA"), 2);
    EXPECT_EQ(Rows("LTST"), 2);
    std::int8_t home = 0;
    // Looks the copy up by the custom team's id 5, not by its team index 6.
    ASSERT_EQ(
        Sql("select 'TTCL'.'KABH' into %d1 from 'TTCL' where 'TTCL'.'XDNI' = %d4\n", &home, 5), 0u);
    EXPECT_EQ(home, 3) << "stored without the 100";

    CLeagueTeamRecord league{};
    // Index 1 now means the second league team, not stock team 1.
    EXPECT_EQ(reader.ReadTeam(1, &league), 0u);
    EXPECT_EQ(league.homeJersey, 103);
    EXPECT_TRUE(writer.SetTeamStatus(1, 5));
    EXPECT_EQ(reader.GetTeamStatus(1), 5);
    EXPECT_FALSE(writer.SetTeamStatus(9, 5)) << "no such league team";

    // A deleted team's index is not handed out again.
    ASSERT_EQ(Sql("delete from 'AETL' where 'AETL'.'XDNI' = %d4\n", 0), 0u);
    t.teamIndex = 2;
    t.custom = 0;
    // Index 0 is free again and 1 is still in use, yet the new team gets 2.
    EXPECT_EQ(writer.AddTeamToLeague(t), 2);
    t.teamIndex = 5; // no map row
    // The failed call must add no row: LTEA still holds indexes 1 and 2.
    EXPECT_EQ(writer.AddTeamToLeague(t), -1);
    EXPECT_EQ(Rows("LTEA"), 2);
}

TEST_F(Teams, ListFiltersByLeagueAndKeepsIndexesAcrossGaps) {
    CustomTeam();
    // Moves stock teams 1 and 2 to leagues 1 and 2 by setting LEAG in STEA; teams 0 and 3 stay in
    // league 0.
    ASSERT_EQ(Sql("update 'AETS' set 'AETS'.'GAEL' = %d1 where 'AETS'.'XDNI' = %d4\n", 1, 1), 0u);
    ASSERT_EQ(Sql("update 'AETS' set 'AETS'.'GAEL' = %d1 where 'AETS'.'XDNI' = %d4\n", 2, 2), 0u);
    // Filters 0 to 2 pick one league, and 0 also lists custom team 6 unless noCustom is set.
    // Filter 5 gives the custom team only, so with noCustom nothing is left. Filter 6 takes all
    // five teams, and 8 none.
    const struct {
        int filter;
        bool noCustom;
        std::vector<int> teams;
    } cases[] = {
        {0, false, {0, 3, 6}},
        {0, true, {0, 3}},
        {1, false, {1}},
        {2, false, {2}},
        {5, false, {6}},
        {5, true, {}},
        {6, false, {0, 1, 2, 3, 6}},
        {7, true, {0, 1, 2, 3}},
        {8, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(List(c.filter, c.noCustom), c.teams) << c.filter << " " << c.noCustom;

    CLeagueTeamInfoReader reader;
    reader.ReadAllTeams(6, false);
    CLeagueTeamRecord t{};
    // The fifth entry is team 6, as indexes 4 and 5 have no row and leave no hole in the list.
    reader.GetTeam(4, &t);
    EXPECT_EQ(t.homeJersey, 103);
    EXPECT_EQ(t.custom, 1);
    t.fullName[0] = 'x';
    reader.GetTeam(5, &t);
    EXPECT_EQ(t.fullName[0], 0) << "past the end the record is zeroed";
}

TEST_F(Teams, ArenasFromTheStockCacheAndTheCustomTables) {
    // Points arena index 1 at stock arena 6, the id expected in artIndex below.
    ASSERT_EQ(Sql("update 'NERA' set 'NERA'.'__DI' = %d4 where 'NERA'.'XDNI' = %d4\n", 6, 1), 0u);
    const std::string longName(50, 'n');
    ASSERT_EQ(Sql("insert into 'ERAC' set 'ERAC'.'XDNI' = %d4 and 'ERAC'.'EMAN' = %s and "
                  "'ERAC'.'AXAM' = %d2 and 'ERAC'.'ROHP' = %u1 and 'ERAC'.'LIAR' = %u1\n",
                  2, longName.c_str(), 17000, 9, 8),
              0u);
    // Both arenas become custom with their index as id, but only id 2 was given a row, so reading
    // arena 3 must fail.
    for (int index : {2, 3})
        ASSERT_EQ(Sql("update 'NERA' set 'NERA'.'__DI' = %d4 and 'NERA'.'ELBT' = %d4 where "
                      "'NERA'.'XDNI' = %d4\n",
                      index, 1, index),
                  0u);

    CLeagueArenaReader reader;
    CLeagueArenaRecord a{};
    ASSERT_TRUE(reader.ReadArena(1, &a));
    EXPECT_STREQ(a.name, "Arena");
    EXPECT_STREQ(a.city, "City");
    EXPECT_EQ(a.capacity, 15001);
    // The stock row's bytes count up from AVGA (arena 6 adds 1).
    EXPECT_EQ(a.avga, 1);
    EXPECT_EQ(a.goalHorn, 5);
    EXPECT_EQ(a.caid, 6);
    EXPECT_EQ(a.puck, 7);
    // The bytes go 21, 23 from tron to type; 22 belongs to the byte that is dropped.
    EXPECT_EQ(a.tron, 21);
    EXPECT_EQ(a.type, 23) << "past the byte the record does not keep";
    EXPECT_EQ(a.rail, 25);
    EXPECT_EQ(a.custom, 0);
    EXPECT_EQ(a.artIndex, 6);

    a.name[0] = 'x';
    EXPECT_FALSE(reader.ReadArena(0, &a)) << "id 0 is not a cached stock arena";
    EXPECT_EQ(a.name[0], 0);

    ASSERT_TRUE(reader.ReadArena(2, &a));
    // 50 letters went in and 40 come back, still terminated, as the comparison reads up to the
    // terminator.
    EXPECT_EQ(std::string(a.name), longName.substr(0, 40)) << "cut to the field";
    EXPECT_EQ(a.capacity, 17000);
    EXPECT_EQ(a.periodHorn, 9);
    EXPECT_EQ(a.rail, 8);
    EXPECT_EQ(a.custom, 1);
    EXPECT_EQ(a.artIndex, 99);
    EXPECT_EQ(a.sourceId, 2);
    EXPECT_FALSE(reader.ReadArena(3, &a)) << "custom id 3 has no row";
    // The failed read must also wipe the 17000 left from arena 2.
    EXPECT_EQ(a.capacity, 0);
}
