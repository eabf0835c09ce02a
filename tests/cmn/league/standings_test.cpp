/*
 * Checks how a standings record turns game results into points, percentages, streaks and last-ten
 * counts, and how the reader fills such a record from the league database. The arithmetic tests
 * need no database: they build a zeroed record by hand and call its methods. The reader tests
 * start a four-team database, insert one summary row and read it back over a record filled with
 * junk bytes, so a member the reader leaves out shows up. Point values are held outside the record
 * and stay set between calls, so the tests that ask for points set them first.
 */
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguestatsreader.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Zeroes the whole record first, so goals, streaks and counters start at 0 whatever the five
// arguments are. Overtime results are counted apart from w and l: 40, 30, 5, 4, 3 makes 82 games,
// not 75.
CLeagueStandings Record(int w, int l, int t, int otw, int otl) {
    CLeagueStandings s;
    std::memset(&s, 0, sizeof s);
    s.W = w;
    s.L = l;
    s.T = t;
    s.OTW = otw;
    s.OTL = otl;
    return s;
}

class Standings : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4;
        z.scheduleGames = 0;
        Start(z);
    }
};

} // namespace

// Points are the four counts times their values; in the first case 80 + 3 + 8 + 5 = 96. The
// percentage divides by the points for winning every game, so 100 * 96 / (82 * 2) = 58.54. A win
// worth 3 raises the divisor to 246, and an overtime loss worth 0 drops the 3 points, leaving 133.
TEST(StandingsArithmetic, PointsAndPercentagesUnderEachPointScheme) {
    struct Case {
        LeaguePointValues values;
        int points;
        float percentage;
    } cases[] = {
        // 40 W, 30 L, 5 T, 4 OTW, 3 OTL: 82 games.
        {{2, 1, 2, 1}, 40 * 2 + 3 * 1 + 4 * 2 + 5 * 1, 9600.0f / 164.0f},
        {{3, 1, 2, 1}, 40 * 3 + 3 * 1 + 4 * 2 + 5 * 1, 13600.0f / 246.0f},
        {{3, 0, 2, 1}, 40 * 3 + 4 * 2 + 5 * 1, 13300.0f / 246.0f},
    };
    const CLeagueStandings s = Record(40, 30, 5, 4, 3);
    for (const Case& c : cases) {
        LEAGUE_SetPointValues(c.values.win, c.values.overtimeLoss, c.values.overtimeWin,
                              c.values.tie);
        EXPECT_EQ(s.GetPoints(), c.points) << c.values.win << c.values.overtimeLoss;
        EXPECT_NEAR(s.GetPointsPercentage(), c.percentage, 1e-3f);
    }
    // Goes back to the first scheme. The unchanged record gives 58.536 again, so the result
    // follows the current point values and is not kept in the record.
    LEAGUE_SetPointValues(2, 1, 2, 1);
    EXPECT_NEAR(s.GetPointsPercentage(), 58.536f, 1e-3f);
}

TEST(StandingsArithmetic, PercentagesWithoutGamesOrChancesAreZero) {
    LEAGUE_SetPointValues(2, 1, 2, 1);
    CLeagueStandings s = Record(0, 0, 0, 0, 0);
    s.SHGF = 2; // no games, no times short-handed
    EXPECT_EQ(s.GetPointsPercentage(), 0.0f);
    EXPECT_EQ(s.GetPenaltyKillPercentage(), 0.0f);
    EXPECT_EQ(s.GetPowerPlayPercentage(), 0.0f);
    EXPECT_EQ(s.GetShootingPercentage(), 0.0f);
    EXPECT_EQ(s.GetShortHandedScoringPercentage(), 0.0f);
    s.W = 3; // games but still never short-handed: no division by zero
    EXPECT_EQ(s.GetShortHandedScoringPercentage(), 0.0f);

    // Power play is 10 / 40 = 25%. Penalty kill counts the chances survived, (50 - 5) / 50 = 90%.
    // Short-handed scoring uses the SHGF of 2 set above, 2 / 50 = 4%. Shooting divides GF by
    // counters[0], 12 / 48 = 25%.
    s.PPT = 40;
    s.PPGF = 10;
    s.TSH = 50;
    s.PPGA = 5;
    s.GF = 12;
    s.counters[0] = 48;
    EXPECT_FLOAT_EQ(s.GetPowerPlayPercentage(), 25.0f);
    EXPECT_FLOAT_EQ(s.GetPenaltyKillPercentage(), 90.0f);
    EXPECT_FLOAT_EQ(s.GetShortHandedScoringPercentage(), 4.0f);
    EXPECT_FLOAT_EQ(s.GetShootingPercentage(), 25.0f);
}

TEST(StandingsArithmetic, StreaksFollowTheResults) {
    CLeagueStandings s = Record(0, 0, 0, 0, 0);
    // The loss starts a winless run that the two ties stretch to 3; the win ends it, so LTST is 0
    // while LLTS keeps 3. The ties and the win form an unbeaten run of 3, in both WTST and LWTS.
    for (int result : {LRES_LOSS, LRES_TIE, LRES_TIE, LRES_WIN})
        s.AddResultToStreaks(result);
    EXPECT_EQ(s.LLTS, 3) << "loss, tie, tie: three without a win";
    EXPECT_EQ(s.LTST, 0);
    EXPECT_EQ(s.WTST, 3);
    EXPECT_EQ(s.LWTS, 3);
    EXPECT_EQ(s.WSTR, 1);
    EXPECT_EQ(s.LSTR, 0);
    EXPECT_EQ(s.LLST, 1);
    EXPECT_EQ(s.LWST, 1);

    // An overtime loss counts as a loss for streaks: it starts LSTR at 1 and ends the unbeaten
    // run.
    s.AddResultToStreaks(LRES_OTLOSS);
    EXPECT_EQ(s.LSTR, 1);
    EXPECT_EQ(s.WTST, 0);
    EXPECT_EQ(s.LWTS, 3) << "the longest stays";

    const CLeagueStandings before = s;
    // Values that are not results must leave the record unchanged, byte for byte.
    for (int junk : {0, 5, -1})
        s.AddResultToStreaks(junk);
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
}

TEST(StandingsArithmetic, LastResultsAndClear) {
    CLeagueStandings s = Record(1, 2, 3, 4, 5);
    // The value 1 stands five times in these ten, which is the win count expected below; 7 does
    // not occur and counts 0.
    const int last[10] = {1, 3, 1, 2, 4, 1, 0, 3, 1, 1};
    std::memcpy(s.last, last, sizeof last);
    EXPECT_EQ(s.CountInLastResults(LRES_WIN), 5);
    EXPECT_EQ(s.CountInLastResults(LRES_LOSS), 2);
    EXPECT_EQ(s.CountInLastResults(7), 0);

    s.lead[0] = s.lead[1] = 9;
    s.counters[0] = 30;
    s.counters[1] = 31;
    s.counters[2] = 32;
    s.team = 4;
    s.LWTS = 6;
    s.year = 2005;
    // Clear is more than zeroing: team becomes -1, kind becomes 2, and the first two counters keep
    // their 30 and 31 while the third goes to 0.
    s.Clear();
    EXPECT_EQ(s.team, -1);
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.Games(), 0);
    EXPECT_EQ(s.CountInLastResults(LRES_WIN), 0);
    EXPECT_EQ(s.LWTS, 0);
    EXPECT_EQ(s.year, 0);
    EXPECT_EQ(s.counters[0], 30);
    EXPECT_EQ(s.counters[1], 31);
    EXPECT_EQ(s.counters[2], 0);
    EXPECT_EQ(s.lead[0], 0);
}

TEST_F(Standings, LeagueYearsReadEveryColumnToItsMember) {
    // The row's YEAR of 1 is what the reader finds when asked for 2004.
    ASSERT_EQ(Insert("LTSS", {{"INDX", 2},  {"YEAR", 1},  {"W___", 10}, {"L___", 11}, {"T___", 12},
                              {"OTW_", 13}, {"OTL_", 14}, {"GF__", 15}, {"GA__", 16}, {"PPT_", 17},
                              {"PPGF", 18}, {"PPGA", 19}, {"SHGF", 20}, {"SHGA", 21}, {"TSH_", 22},
                              {"HWIN", 23}, {"HLOS", 24}, {"HTIE", 25}, {"AWIN", 26}, {"ALOS", 27},
                              {"ATIE", 28}, {"G0__", 1},  {"G9__", 4},  {"WSTR", 29}, {"LSTR", 30},
                              {"LTST", 31}, {"WTST", 32}, {"LWST", 33}, {"LLST", 34}, {"LLTS", 35},
                              {"LWTS", 36}}),
              0u);
    CLeagueStandingsReader reader;
    CLeagueStandings s;
    std::memset(&s, 0x5a, sizeof s);
    ASSERT_TRUE(reader.ReadStandings(2, 2004, 0, &s));
    // Members are listed in the order of the inserted values, from W with 10 to LWTS with 36. Each
    // value is different, so two swapped columns fail the test.
    const int got[] = {s.W,    s.L,    s.T,    s.OTW,  s.OTL,  s.GF,   s.GA,   s.PPT,  s.PPGF,
                       s.PPGA, s.SHGF, s.SHGA, s.TSH,  s.HWIN, s.HLOS, s.HTIE, s.AWIN, s.ALOS,
                       s.ATIE, s.WSTR, s.LSTR, s.LTST, s.WTST, s.LWST, s.LLST, s.LLTS, s.LWTS};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(got[i], 10 + i) << i;
    for (int i = 19; i < 27; ++i)
        EXPECT_EQ(got[i], 29 + (i - 19)) << i;
    EXPECT_EQ(s.last[0], 1);
    EXPECT_EQ(s.last[9], 4);
    EXPECT_EQ(s.last[5], 0);
    for (int c : s.counters)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(s.team, 2);
    EXPECT_EQ(s.year, 2004);
    EXPECT_EQ(s.kind, 0);

    // A failed read still writes the requested kind and year into the record, so callers must go
    // by the return value.
    EXPECT_FALSE(reader.ReadStandings(2, 2004, 1, &s)) << "no playoff row";
    EXPECT_EQ(s.kind, 1);
    EXPECT_FALSE(reader.ReadStandings(2, 2005, 0, &s));
    EXPECT_EQ(s.year, 2005);
    EXPECT_FALSE(reader.ReadStandings(2, 2004, 2, &s)) << "no such kind";
}

TEST_F(Standings, EarlierYearsReadTheStockSummaryOfStockTeamsOnly) {
    CLeagueStatsReader stats;
    stats.BeginBusy(); // the stock summaries come with the merged history
    ASSERT_EQ(Insert("S3PT", {{"INDX", 1},
                              {"W___", 8},
                              {"L___", 4},
                              {"T___", 1},
                              {"OTL_", 2},
                              {"GF__", 40},
                              {"GA__", 30},
                              {"PPT_", 20},
                              {"PPGF", 5},
                              {"PPGA", 3},
                              {"TSH_", 18},
                              {"SHGF", 2},
                              {"SHGA", 1}}),
              0u);
    CLeagueStandingsReader reader;
    // Both years find the same row, which holds no year; the record's year comes from the
    // argument.
    for (int year : {1998, 2002}) {
        CLeagueStandings s;
        std::memset(&s, 0x5a, sizeof s);
        ASSERT_TRUE(reader.ReadStandings(1, year, 1, &s)) << year;
        EXPECT_EQ(s.W, 8);
        EXPECT_EQ(s.OTL, 2);
        EXPECT_EQ(s.PPGA, 3);
        EXPECT_EQ(s.TSH, 18);
        EXPECT_EQ(s.SHGF, 2);
        EXPECT_EQ(s.SHGA, 1);
        EXPECT_EQ(s.OTW, 0);
        // The row sets no home, away or streak columns, so these members must be 0 and not the
        // junk bytes.
        EXPECT_EQ(s.HWIN + s.ATIE + s.WSTR + s.LWTS + s.last[3] + s.counters[6], 0);
        EXPECT_EQ(s.year, year);
    }
    CLeagueStandings s{};
    EXPECT_FALSE(reader.ReadStandings(1, 2001, 0, &s)) << "no season summary row";

    // Team 1 becomes a custom team: it has no history.
    ASSERT_EQ(Sql("update 'MAET' set 'MAET'.'ELBT' = %d4 where 'MAET'.'XDNI' = %d4\n", 1, 1), 0u);
    // Tags are spelled backwards in statements, so the update set TBLE to 1 in the TEAM row with
    // INDX 1. The playoff read that worked before now fails, yet still fills in the team.
    EXPECT_FALSE(reader.ReadStandings(1, 2001, 1, &s));
    EXPECT_EQ(s.team, 1);
    stats.EndBusy();
}
