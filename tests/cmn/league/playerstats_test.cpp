/*
 * Plants season rows in a test league database and checks what CLeagueStatsReader makes of them.
 * League seasons sit in LPSS with YEAR counted from 2003, while stock history sits in the SC
 * tables with YEAR counted from 1958. Each test inserts its rows first, reads a single season or a
 * career sum into a CLeaguePlayerStats and compares the fields. The fourth argument of a read is 1
 * for a skater and 0 for a goalie; the fifth is 1 for the playoffs.
 */
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguestatsreader.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

class StatsReader : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4; // stock players 0..15, created players 16 and 17
        z.scheduleGames = 0;
        Start(z);
        // Made after the install is up: its session starts with it.
        reader.emplace();
        reader->BeginBusy();
    }
    // Undoes SetUp in reverse: the busy stretch is closed while the reader still exists, and the
    // reader goes before the base class takes down the database under it.
    void TearDown() override {
        reader->EndBusy();
        reader.reset();
        LeagueTestDb::TearDown();
    }
    static constexpr int kCreated = 16;
    std::optional<CLeagueStatsReader> reader;
};

} // namespace

// Every F column holds a different number, so two swapped fields show up as a mismatch, and F011
// is negative to prove that the sign survives. F001 is in minutes: 90 * 60 = 5400 seconds.
TEST_F(StatsReader, LeagueRowMapsByPositionAndMinutesBecomeSeconds) {
    ASSERT_EQ(Insert("LPSS", {{"INDX", 3},
                              {"YEAR", 1},
                              {"F001", 90},
                              {"F002", 2},
                              {"F003", 3},
                              {"F004", 4},
                              {"F005", 5},
                              {"F006", 6},
                              {"F007", 7},
                              {"F008", 8},
                              {"F009", 9},
                              {"F010", 10},
                              {"F011", -11},
                              {"F012", 12},
                              {"F013", 13},
                              {"F014", 14},
                              {"F015", 15},
                              {"F016", 16},
                              {"F017", 17}}),
              0u);
    CLeaguePlayerStats s;
    s.Clear();
    ASSERT_TRUE(reader->ReadPlayerStats(3, 2004, &s, 1, 0));
    EXPECT_EQ(s.timeOnIce, 5400);
    const int skater[] = {s.f002,    s.f003,    s.shots, s.penaltyMinutes, s.goals,
                          s.assists, s.f008,    s.f009,  s.f010,           s.plusMinus,
                          s.ppGoals, s.shGoals, s.games, s.gwGoals,        s.gtGoals,
                          s.f017,    s.wins,    s.ties,  s.goalieTime};
    // The three zeros at the end belong to goalie fields, which stay empty when the row is read as
    // a skater's.
    const int want[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, -11, 12, 13, 14, 15, 16, 17, 0, 0, 0};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(skater[i], want[i]) << i;
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.player, 3);
    EXPECT_EQ(s.year, 2004);

    // The same row read as a goalie's: F002 and F003 now land in shotsAgainst and goalsAgainst,
    // and F012 to F016 in games, wins, losses, ties and shutouts. The two skater fields at the end
    // stay zero.
    s.Clear();
    ASSERT_TRUE(reader->ReadPlayerStats(3, 2004, &s, 0, 0));
    const int goalie[] = {s.goalieTime, s.shotsAgainst, s.goalsAgainst, s.penaltyMinutes, s.goals,
                          s.assists,    s.games,        s.wins,         s.losses,         s.ties,
                          s.shutouts,   s.f017,         s.timeOnIce,    s.shots};
    const int wantGoalie[] = {5400, 2, 3, 5, 6, 7, 12, 13, 14, 15, 16, 17, 0, 0};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(goalie[i], wantGoalie[i]) << i;

    // A read that finds no row returns false and leaves the figures alone, so the planted 4
    // survives, yet kind is already set to what was asked for.
    s.Clear();
    s.goals = 4;
    EXPECT_FALSE(reader->ReadPlayerStats(3, 2004, &s, 1, 1)) << "no playoff row";
    EXPECT_EQ(s.goals, 4);
    EXPECT_EQ(s.kind, 1);
}

TEST_F(StatsReader, CreatedPlayerHasNoStockHistory) {
    const int created = kCreated;
    for (int year : {0, 1})
        ASSERT_EQ(
            Insert("LPSS", {{"INDX", created}, {"YEAR", year}, {"F006", 5 + year}, {"F014", 20}}),
            0u);
    // YEAR 0 and 1 are 2003 and 2004, so 2001 lies before the first league season and finds
    // nothing for a created player.
    CLeaguePlayerStats s;
    s.Clear();
    s.goals = 9;
    EXPECT_FALSE(reader->ReadPlayerStats(created, 2001, &s, 1, 0));
    EXPECT_EQ(s.goals, 9);
    EXPECT_EQ(s.player, created);
    EXPECT_EQ(s.year, 2001);
    EXPECT_EQ(s.kind, 0);

    // The career adds the league rows up to and including the year: 5 + 6 = 11 goals and 20 + 20 =
    // 40 games by 2004, but 5 goals by 2003.
    s.Clear();
    reader->ReadCareerStats(created, 2004, &s, 1, 0);
    EXPECT_EQ(s.goals, 11);
    EXPECT_EQ(s.games, 40);
    s.Clear();
    reader->ReadCareerStats(created, 2003, &s, 1, 0);
    EXPECT_EQ(s.goals, 5) << "seasons after the year are left out";
}

TEST_F(StatsReader, StockGoalieHistoryAndCareer) {
    // Stock player 2 (stock id 2): seasons 1990 and 1999, a playoff run in 1999.
    for (int year : {1990, 1999})
        ASSERT_EQ(Insert("SCSG", {{"INDX", 2},
                                  {"YEAR", year - 1958},
                                  {"MIN_", 100},
                                  {"GA__", 7},
                                  {"W___", 3},
                                  {"T___", 2},
                                  {"SO__", 1},
                                  {"GP__", 4}}),
                  0u);
    ASSERT_EQ(Insert("SCPG", {{"INDX", 2}, {"YEAR", 41}, {"MIN_", 60}, {"W___", 2}, {"GP__", 2}}),
              0u);
    ASSERT_EQ(Insert("LPSS", {{"INDX", 2}, {"YEAR", 0}, {"F001", 10}, {"F012", 1}, {"F015", 1}}),
              0u);

    CLeaguePlayerStats s;
    s.Clear();
    ASSERT_TRUE(reader->ReadPlayerStats(2, 1999, &s, 0, 0));
    EXPECT_EQ(s.ties, 2);
    EXPECT_EQ(s.goalieTime, 6000);
    EXPECT_EQ(s.goalsAgainst, 7);
    // A stale value is planted so that the zero below can come only from the reader.
    s.ties = 5;
    ASSERT_TRUE(reader->ReadPlayerStats(2, 1999, &s, 0, 1));
    EXPECT_EQ(s.ties, 0) << "playoff history keeps no ties";
    EXPECT_EQ(s.wins, 2);
    EXPECT_EQ(s.goalieTime, 3600);
    EXPECT_FALSE(reader->ReadPlayerStats(2, 1995, &s, 0, 0));

    // Two regular seasons of 4 games, 2 ties and 6000 seconds give 8, 4 and 12000. The 1999
    // playoff run stays out of the sum.
    s.Clear();
    reader->ReadCareerStats(2, 1995, &s, 0, 0);
    EXPECT_EQ(s.games, 8) << "every stock season, also those after 1995";
    EXPECT_EQ(s.ties, 4);
    EXPECT_EQ(s.goalieTime, 12000);
    EXPECT_EQ(s.year, 1995);

    // The league row of 2003 now joins in with 1 game, 1 tie and 10 minutes: 12000 + 600 = 12600
    // seconds.
    s.Clear();
    reader->ReadCareerStats(2, 2003, &s, 0, 0);
    EXPECT_EQ(s.games, 9) << "and the league seasons up to the year";
    EXPECT_EQ(s.ties, 5);
    EXPECT_EQ(s.goalieTime, 12600);
}

TEST_F(StatsReader, StockSkaterSeasonZeroesWhatHistoryLacks) {
    ASSERT_EQ(Insert("SCSP", {{"INDX", 5}, {"YEAR", 42}, {"G___", 30}, {"GTG_", 2}, {"PLMN", -4}}),
              0u);
    ASSERT_EQ(Insert("SCPP", {{"INDX", 5}, {"YEAR", 42}, {"G___", 3}, {"GP__", 7}}), 0u);
    CLeaguePlayerStats s;
    // With every byte at 0x11 no field starts at zero, so a zero found later proves that the
    // reader wrote it.
    std::memset(&s, 0x11, sizeof s);
    ASSERT_TRUE(reader->ReadPlayerStats(5, 2000, &s, 1, 0));
    EXPECT_EQ(s.goals, 30);
    EXPECT_EQ(s.gtGoals, 2);
    EXPECT_EQ(s.plusMinus, -4);
    EXPECT_EQ(s.timeOnIce + s.f002 + s.f003 + s.f008 + s.f009 + s.f010, 0);
    // Filled again so that nothing from the regular season, such as its gtGoals of 2, can pass for
    // a playoff figure.
    std::memset(&s, 0x11, sizeof s);
    ASSERT_TRUE(reader->ReadPlayerStats(5, 2000, &s, 1, 1));
    EXPECT_EQ(s.goals, 3);
    EXPECT_EQ(s.games, 7);
    EXPECT_EQ(s.gtGoals, 0);
    EXPECT_EQ(s.f010, 0);
}
