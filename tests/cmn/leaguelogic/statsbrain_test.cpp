/*
 * Checks the statistics tables that CStatsBrain builds, along with the age and sort helpers. Most
 * tests open a league through the fixture, insert standings or player statistics, and only then
 * initialise a brain, which loads its rows for a year and a kind of table. Sorts and filters then
 * change which rows are visible and in what order, and the tests read cells back by visible row
 * and column number. Stored year 0 is the 2003 passed to the brain.
 */
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/core/calendar.h"

#include "stats_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Reads a cell that must hold an integer. A wrong type is reported with its row and column, but
// the test goes on, so one run can show several bad cells.
std::int32_t IntCell(const CStatsBrain& brain, int row, int column) {
    StatsCell cell;
    brain.GetRow(row, column, &cell);
    EXPECT_EQ(cell.type, STATSCELL_INT) << "row " << row << " column " << column;
    return cell.i;
}

// Lists the team of each visible row, top to bottom, from column 9 of a team table; this makes
// order and filtering checkable in one comparison.
std::vector<int> TeamColumn(const CStatsBrain& brain) {
    std::vector<int> out;
    for (int r = 0; r < brain.GetRowCount(); ++r)
        out.push_back(IntCell(brain, r, 9));
    return out;
}

class StatsTables : public StatsDb {};

} // namespace

TEST(StatsAge, BirthdayCountsFromItsDay) {
    // Months and days count from 0, as the calendar's.
    struct Case {
        // The birthday is month 2, day 14 of 1980, that is 15 March. The day before gives 23 and
        // the day itself 24; the last case is 29 February 2004, still before the birthday.
        int month, day, age;
    } cases[] = {{2, 0, 23}, {2, 13, 23}, {2, 14, 24}, {3, 0, 24}, {1, 28, 23}};
    for (const Case& c : cases) {
        std::uint16_t date = 0;
        DATE_fromymd(&date, 2004, c.month, c.day);
        std::int32_t age = -1;
        STATS_AgeOnDate(&age, 1980, 2, 14, date);
        EXPECT_EQ(age, c.age) << c.month << "/" << c.day;
    }
}

TEST(StatsSort, RatingsAndNamesCompareAsTheGridsShowThem) {
    CLeaguePlayerRecord skaterA{}, skaterB{}, goalie{}, unrated{};
    skaterA.ratings[0] = 10;
    skaterA.ratings[2] = 5; // ACCE
    skaterB.ratings[2] = 0;
    unrated.ratings[0] = 255; // an unrated byte counts as 0
    goalie.position = LEAGUE_GOALIEPOSITION;
    goalie.ratings[2] = 40; // AGIL of a goalie: not a skater's ACCE
    std::strcpy(skaterA.lastName, "Lind");
    std::strcpy(skaterB.lastName, "Lindgren");
    std::strcpy(skaterA.firstName, "Zed");
    std::strcpy(skaterB.firstName, "Al");
    // A row points at its player record and does not copy it, so the later change to skaterB's
    // name is seen by rows made from it.
    auto row = [](const CLeaguePlayerRecord& p) {
        StatsPlayerRow r{};
        r.player = &p;
        return r;
    };
    std::vector<StatsPlayerRow> rows = {row(unrated), row(goalie), row(skaterA), row(skaterB)};
    // Column 10 sorts by ratings[0], highest first: skaterA has 10, while the others count as 0
    // and tie with one another.
    STATSSORT_SortPlayerRows(10, rows.data(), 4);
    EXPECT_EQ(rows[0].player, &skaterA);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(STATSSORT_ComparePlayers(10, rows[i], row(goalie)), 0) << "255 sorts as 0";

    // Column 19 uses ratings[2] for skaters only. The goalie's 40 counts as 0, so skaterA's 5
    // still comes first.
    STATSSORT_SortPlayerRows(19, rows.data(), 4);
    EXPECT_EQ(rows[0].player, &skaterA) << "the only skater with ACCE above 0";
    EXPECT_EQ(STATSSORT_ComparePlayers(19, row(goalie), row(skaterB)), 0) << "goalies count 0";

    // "Lind" and "Lindgren" agree over the length of the shorter name, which is enough for a tie
    // here.
    EXPECT_EQ(STATSSORT_ComparePlayers(0, row(skaterA), row(skaterB)), 0)
        << "a last name that starts the other ties";
    std::strcpy(skaterB.lastName, "Lind");
    EXPECT_EQ(STATSSORT_ComparePlayers(0, row(skaterA), row(skaterB)), 1)
        << "equal last names: the first name decides";
    // Swapped arguments give the opposite sign: "Al" comes before "Zed", hence -1.
    EXPECT_EQ(STATSSORT_ComparePlayers(1, row(skaterB), row(skaterA)), -1);
    EXPECT_EQ(STATSSORT_ComparePlayers(9, row(skaterA), row(skaterB)), 0) << "no sort";
}

TEST_F(StatsTables, ConferenceOrderPutsDivisionLeadersFirst) {
    Season(LEAGUE_SEASON);
    // Team t has t wins, so a higher team number means more points and the expected order can be
    // worked out from the ids.
    for (int t = 0; t < 30; ++t)
        Standing(t, {.w = t, .l = 30 - t});
    CStatsBrain brain;
    brain.Init(STATS_TEAMS, 2003, 0);
    ASSERT_EQ(brain.GetRowCount(), 30);
    brain.Sort(STATSCOL_CONFERENCEORDER, 0, 0);
    // West: leaders of the northwest (28), central (25) and pacific (24)
    // divisions, then the others by points; then the east.
    const std::vector<int> expected = {28, 25, 24, 22, 16, 14, 13, 11, 10, 9,  8,  7, 6, 4, 0,
                                       29, 27, 23, 26, 21, 20, 19, 18, 17, 15, 12, 5, 3, 2, 1};
    EXPECT_EQ(TeamColumn(brain), expected);
    StatsCell name;
    brain.GetRow(0, STATSCOL_SHORTNAME, &name);
    EXPECT_STREQ(name.text, "Club 28");

    // The filter narrows the visible rows and keeps the conference order already sorted.
    brain.SetFilter(STATSFILTER_STRUCTURE, 2); // the northwest division
    EXPECT_EQ(TeamColumn(brain), (std::vector<int>{28, 14, 11, 7, 4}));
}

TEST_F(StatsTables, PointsTiesBreakOnWinsThenGoals) {
    Season(LEAGUE_ELITE);                    // three points a win, two an overtime win, one a tie
    Standing(0, {.w = 10, .t = 0, .gf = 5}); // 30 points, 10 wins
    Standing(1, {.w = 9, .t = 3, .gf = 90}); // 30 points, 9 wins
    // 9 * 3 + 1 + 2 = 30 points, and the overtime win counts as a tenth win. That ties team 0 on
    // points and wins, so 9 goals against 5 decide. Team 1's 90 goals don't help it, since wins
    // are compared first.
    Standing(2, {.w = 9, .t = 1, .otw = 1, .gf = 9}); // 30 points, 10 wins, more goals
    Standing(3, {.w = 11});
    CStatsBrain brain;
    brain.Init(STATS_TEAMS, 2003, 0);
    brain.Sort(STATSCOL_POINTS, 0, 0);
    const std::vector<int> order = TeamColumn(brain);
    // Guards the begin() + 4 below; teams without inserted standings may follow the four.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{3, 2, 0, 1}));
    EXPECT_EQ(IntCell(brain, 0, STATSCOL_POINTS), 33);
}

TEST_F(StatsTables, MarksClinchEliminateAndLeaveTheTableAsItWas) {
    Season(LEAGUE_ELITE); // one table of 12, eight go to the playoffs
    {
        CLeagueSettingsWriter settings;
        ASSERT_TRUE(settings.SetSetting(LEAGUE_SETTING_GAMESPERTEAM, 10));
    }
    // With 10 games each, the games left are 10 - wins - losses. Team 0 has 9 wins and the next
    // teams can reach 6 + 2 = 8. Team 9 can reach 2 + 2 = 4, above the 3 of the eighth team, while
    // team 11 can reach just 1.
    const int wins[12] = {9, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 0};
    const int losses[12] = {0, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 9};
    for (int t = 0; t < 12; ++t)
        Standing(t, {.w = wins[t], .l = losses[t]});
    CStatsBrain brain;
    brain.Init(STATS_TEAMS, 2003, 0);
    ASSERT_EQ(brain.GetRowCount(), 12);
    brain.ComputeStandingsMarks();
    std::vector<int> mark(12, -1);
    for (int r = 0; r < 12; ++r) {
        const int team = IntCell(brain, r, 9);
        EXPECT_EQ(team, r) << "rows keep their order";
        mark[std::size_t(team)] = IntCell(brain, r, STATSCOL_MARK);
        // Marking must leave the visible table unchanged, so the wins have to read as they were
        // inserted.
        EXPECT_EQ(IntCell(brain, r, STATSCOL_WINS), wins[team]) << "wins restored";
    }
    EXPECT_EQ(mark[0], STATS_PLAYOFFCLINCHED) << "no one can catch 18 points";
    EXPECT_EQ(mark[9], STATS_INCONTENTION) << "winning out reaches eighth place";
    EXPECT_EQ(mark[11], STATS_ELIMINATED) << "two points at best";
}

TEST_F(StatsTables, FullSeasonPlayoffsShowNoMarks) {
    CLeagueSeason* season = Season(LEAGUE_SEASON);
    for (int t = 0; t < 30; ++t)
        Standing(t, {.w = t});
    // Phase 3 is the playoffs and phase 1 the regular season. The brain is not initialised again
    // between the two calls, so marking has to look at the current phase each time.
    season->SetPhase(3);
    CStatsBrain brain;
    brain.Init(STATS_TEAMS, 2003, 0);
    brain.ComputeStandingsMarks();
    for (int r = 0; r < brain.GetRowCount(); ++r)
        EXPECT_EQ(IntCell(brain, r, STATSCOL_MARK), STATS_INCONTENTION) << r;
    season->SetPhase(1);
    brain.ComputeStandingsMarks();
    // Shows that the empty marks above come from the phase and not from standings that could never
    // be marked.
    int marked = 0;
    for (int r = 0; r < brain.GetRowCount(); ++r)
        marked += IntCell(brain, r, STATSCOL_MARK) != STATS_INCONTENTION;
    EXPECT_GT(marked, 0) << "in the regular season the same table is marked";
}

TEST_F(StatsTables, PlayerTablesFilterByPositionAndTeam) {
    // Players 0..2 on team 3 (the goalie last), 3 and 4 on team 1.
    Season(LEAGUE_SEASON, {0, 3, 4, 1, 2});
    WriteRoster(3, {0, 1, 2}, {1, 1, 1});
    WriteRoster(1, {3, 4}, {1, 1});
    SkaterStats(0, {.games = 10, .goals = 7, .assists = 1});
    SkaterStats(1, {.games = 10, .goals = 2, .assists = 9});
    GoalieStats(2, {.games = 10, .goalsAgainst = 20, .shotsAgainst = 300, .minutes = 600});

    CStatsBrain roster;
    roster.InitForTeam(STATS_ROSTER, 2003, 0, 3);
    EXPECT_EQ(roster.GetRowCount(), 2) << "a new table shows the skaters";
    // The filter has its own numbering: 3 selects goalies, whose position is 4, and 0 selects
    // skaters.
    roster.SetFilter(STATSFILTER_POSITION, 3);
    ASSERT_EQ(roster.GetRowCount(), 1);
    EXPECT_EQ(IntCell(roster, 0, 43), 2);
    StatsCell gaa;
    roster.GetRow(0, 76, &gaa);
    ASSERT_EQ(gaa.type, STATSCELL_FLOAT);
    // Goals against per 60 minutes: 20 * 60 / 600 = 2.0.
    EXPECT_FLOAT_EQ(gaa.f, 2.0f);
    roster.ClearFilter(STATSFILTER_POSITION);
    EXPECT_EQ(roster.GetRowCount(), 3);
    // Column 49 is points: player 1 has 2 + 9 = 11 and player 0 has 7 + 1 = 8.
    roster.Sort(49, 0, 0);
    EXPECT_EQ(IntCell(roster, 0, 43), 1) << "11 points";
    EXPECT_EQ(IntCell(roster, 0, 49), 11);

    CStatsBrain league;
    league.Init(STATS_PLAYERS, 2003, 0);
    league.ClearFilter(STATSFILTER_POSITION);
    EXPECT_EQ(league.GetRowCount(), 5);
    // Structure filter values below the node count select nodes of the league tree; from there on
    // they select teams, nodes + t being team t. With 9 nodes, 10 is team 1 and 12 is team 3.
    const int nodes = league.Structure().CountNodes();
    ASSERT_EQ(nodes, 9);
    league.SetFilter(STATSFILTER_STRUCTURE, nodes); // the lowest team index: 0
    EXPECT_EQ(league.GetRowCount(), 0);
    league.SetFilter(STATSFILTER_STRUCTURE, nodes + 1); // team 1
    ASSERT_EQ(league.GetRowCount(), 2);
    StatsCell abbreviation;
    league.GetRow(0, 85, &abbreviation);
    EXPECT_STREQ(abbreviation.text, "T1");
    league.SetFilter(STATSFILTER_STRUCTURE, nodes + 3); // team 3
    // Filters combine: team 3 has three players, and leaving out its goalie leaves two.
    league.SetFilter(STATSFILTER_POSITION, 0);
    EXPECT_EQ(league.GetRowCount(), 2) << "the skaters of team 3";
}

TEST_F(StatsTables, DraftAndStockKindsCountTheirOwnWay) {
    Season(LEAGUE_SEASON);
    CStatsBrain draft;
    draft.Init(STATS_DRAFTCLASS, 2003, 0);
    EXPECT_EQ(draft.GetRowCount(), 0);

    CStatsBrain stock;
    stock.InitKind(STATS_STOCKPLAYERS);
    EXPECT_EQ(stock.GetRowCount(), 0) << "nothing visible before a sort with a list";
    // For the stock table the last argument of Sort chooses the list, 1 for skaters and 0 for
    // goalies. The goalies are sorted last so that the loop below reads their rows.
    stock.Sort(10, 0, 1);
    const int skaters = stock.GetRowCount();
    stock.Sort(10, 0, 0);
    const int goalies = stock.GetRowCount();
    EXPECT_GT(skaters + goalies, 0);
    for (int r = 0; r < goalies; ++r)
        EXPECT_EQ(IntCell(stock, r, 5), LEAGUE_GOALIEPOSITION);
}

TEST_F(StatsTables, PlayoffStatisticsOnRequestAndInTournaments) {
    Season(LEAGUE_SEASON, {0});
    WriteRoster(0, {0}, {1});
    SkaterStats(0, {.games = 5, .goals = 3});
    SkaterStats(0, {.games = 5, .goals = 8}, "LPPS");
    CStatsBrain brain;
    // The same brain is initialised twice, and the second load must replace the first: 3 goals
    // come from the season table, 8 from the playoff table.
    for (int playoffs : {0, 1}) {
        brain.InitForTeam(STATS_ROSTER, 2003, playoffs, 0);
        // Without a playoff bracket the playoff structure holds no team.
        brain.ClearFilter(STATSFILTER_STRUCTURE);
        ASSERT_EQ(brain.GetRowCount(), 1);
        EXPECT_EQ(IntCell(brain, 0, 47), playoffs ? 8 : 3);
    }
    brain.Free();
    brain.Free(); // a freed brain frees again
    EXPECT_EQ(brain.GetRowCount(), 0);
}

// The season's statistics are asked for with playoffs 0, yet a tournament switches the filter to 1
// and reads the playoff table, so the goals are 8 and not 3.
TEST_F(StatsTables, TournamentsReadPlayoffStatisticsForTheSeason) {
    Season(LEAGUE_TOURNAMENT, {0});
    WriteRoster(0, {0}, {1});
    SkaterStats(0, {.games = 5, .goals = 3});
    SkaterStats(0, {.games = 5, .goals = 8}, "LPPS");
    CStatsBrain brain;
    brain.InitForTeam(STATS_ROSTER, 2003, 0, 0);
    EXPECT_EQ(brain.GetFilter(STATSFILTER_PLAYOFFSTATS), 1);
    ASSERT_EQ(brain.GetRowCount(), 1);
    EXPECT_EQ(IntCell(brain, 0, 47), 8);
}
