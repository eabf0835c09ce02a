/*
 * Checks the league schedule through its writer and readers: games are added, changed and deleted,
 * listed by day, month, span and round, and searched for a team's last one. A test puts rows into
 * a small database, asks a reader for a listing, and then takes the games out of that reader one
 * index at a time. Months and days count from 0, so month 9 with day 30 is 31 October. The last
 * test works on a database of install size instead.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "lib/platform/core/calendar.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Schedule : public LeagueTestDb {
protected:
    // The schedule starts empty, so the games a test adds are numbered from 0 in the order of its
    // calls, and the expected lists below rely on those numbers.
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.scheduleGames = 0;
        Start(z);
    }
    static void Add(int month, int day, int home, int away, int status, int round) {
        CLeagueScheduleWriter writer;
        CLeagueGameRecord g;
        g.game = 77; // not used
        g.month = month;
        g.day = day;
        g.home = home;
        g.away = away;
        g.status = status;
        g.round = round;
        ASSERT_TRUE(writer.InsertGame(g));
    }
    static std::vector<int> Games(const CLeagueGameReader& reader) {
        std::vector<int> out;
        CLeagueGameRecord g;
        for (int i = 0; reader.GetGame(i, &g); ++i)
            out.push_back(g.game);
        return out;
    }
    // The last days of October and the first of November, team 1 home and away.
    static void Season() {
        Add(9, 29, 1, 2, LGAME_TOPLAY, 0);   // 0
        Add(9, 30, 3, 1, LGAME_TOPLAY, 0);   // 1
        Add(9, 30, 4, 5, LGAME_TOPLAY, 0);   // 2
        Add(10, 0, 1, 4, LGAME_TOPLAY, 0);   // 3
        Add(10, 0, 2, 1, LGAME_UNNEEDED, 1); // 4
        Add(10, 1, 1, 3, LGAME_IFNEEDED, 1); // 5
        Add(9, 28, 5, 3, LGAME_TOPLAY, 1);   // 6
    }
};

} // namespace

TEST_F(Schedule, NewGamesNumberAboveTheHighestIndex) {
    Add(9, 0, 1, 2, 0, 0);
    Add(9, 1, 2, 1, 0, 0);
    CLeagueGameReader reader;
    CLeagueGameRecord g;
    ASSERT_TRUE(reader.ReadGame(1, &g));
    EXPECT_EQ(g.home, 2);
    EXPECT_EQ(g.game, 1);
    // The record read was game 1, and changing its number to 0 is enough to name the row to
    // delete. Row 1 alone is left, so the next game must become highest index 1 + 1 = 2; numbering
    // by row count would give 1 a second time.
    g.game = 0;
    CLeagueScheduleWriter writer;
    ASSERT_TRUE(writer.DeleteGame(g));
    Add(9, 2, 3, 4, 0, 0);
    EXPECT_EQ(reader.CountGames(), 2);
    ASSERT_TRUE(reader.ReadGame(2, &g)) << "2, not the row count 1 that is taken";
    EXPECT_EQ(g.day, 2);
    ASSERT_TRUE(reader.ReadGame(1, &g));
    EXPECT_EQ(g.day, 1) << "game 1 kept";

    g.game = 9;
    EXPECT_FALSE(writer.UpdateGame(g)) << "no row 9";
    EXPECT_STREQ(LEAGUE_LastError(), "CLeagueScheduleWriter::UpdateGame - no game 9");
    EXPECT_FALSE(writer.DeleteGame(g));
    EXPECT_EQ(reader.CountGames(), 2);
    g.game = 2;
    g.status = LGAME_UNNEEDED;
    EXPECT_TRUE(writer.UpdateGame(g));
    CLeagueGameRecord back;
    ASSERT_TRUE(reader.ReadGame(2, &back));
    EXPECT_EQ(back.status, LGAME_UNNEEDED);
    // A marker that no added game has as its home team, so a failed read that wrote into the
    // record would show.
    back.home = 55;
    EXPECT_FALSE(reader.ReadGame(9, &back));
    EXPECT_EQ(back.home, 55) << "untouched";
}

TEST_F(Schedule, ListingsOfDaysMonthsSpansAndRounds) {
    Season();
    CLeagueGameReader reader;
    const struct {
        const char* name;
        void (*list)(CLeagueGameReader&);
        std::vector<int> games;
    } cases[] = {
        {"all", [](CLeagueGameReader& r) { r.ReadAllGames(); }, {0, 1, 2, 3, 4, 5, 6}},
        {"31 Oct", [](CLeagueGameReader& r) { r.ReadGamesOfDay(30, 9); }, {1, 2}},
        {"1 Nov", [](CLeagueGameReader& r) { r.ReadGamesOfDay(0, 10); }, {3, 4}},
        {"unplayed 1 Nov", [](CLeagueGameReader& r) { r.ReadUnplayedGamesOfDay(0, 10); }, {3}},
        {"team 1 Oct", [](CLeagueGameReader& r) { r.ReadTeamGamesOfMonth(1, 9, false); }, {0, 1}},
        {"team 1 Nov",
         [](CLeagueGameReader& r) { r.ReadTeamGamesOfMonth(1, 10, false); },
         {3, 4, 5}},
        {"team 1 Nov needed",
         [](CLeagueGameReader& r) { r.ReadTeamGamesOfMonth(1, 10, true); },
         {3, 5}},
        {"team 3 Oct 28..30",
         [](CLeagueGameReader& r) { r.ReadTeamGamesBetween(3, 9, 28, 30, false); },
         {6, 1}},
        {"team 1 Nov 1..1",
         [](CLeagueGameReader& r) { r.ReadTeamGamesBetween(1, 10, 1, 1, true); },
         {5}},
        {"team 1 round 1", [](CLeagueGameReader& r) { r.ReadTeamGamesOfRound(1, 1); }, {4, 5}},
        {"team 3 round 1", [](CLeagueGameReader& r) { r.ReadTeamGamesOfRound(3, 1); }, {5, 6}},
    };
    for (const auto& c : cases) {
        c.list(reader);
        std::vector<int> got = Games(reader);
        std::vector<int> want = c.games;
        // Names with ".." mark the spans, which are compared in the order read: game 6 on day 28
        // must come before game 1 on day 30, although it was added last. The other listings are
        // sorted on both sides, so their contents are checked but not their order.
        if (std::string(c.name).find("..") == std::string::npos) {
            // Only the spans are ordered.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want) << c.name;
    }

    reader.ReadTeamGamesOfMonth(1, 9, false);
    EXPECT_EQ(reader.Count(), 2);
    CLeagueGameRecord g;
    // Two games give indexes 0 and 1, so 2 is just past the end. The next line shows that a null
    // record is refused even at an index that exists.
    EXPECT_FALSE(reader.GetGame(2, &g));
    EXPECT_FALSE(reader.GetGame(0, nullptr));
    ASSERT_TRUE(reader.GetGame(0, &g));
    EXPECT_EQ(g.month, 9);
    reader.ReadGamesOfDay(3, 3); // nothing: no game of the last listing is served
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_FALSE(reader.GetGame(0, &g));
}

TEST_F(Schedule, PracticeTextAndTheNextSeasonStart) {
    // A calendar of day codes: its zero days are kept, whole.
    char calendar[LEAGUE_PRACTICEDAYS] = {};
    // The codes run 1, 2, 3, 1, 0, 3 and so on, with a zero on day 4 and on each fifth day after
    // it. A reader that took the text for a string would stop at day 4.
    for (std::size_t d = 0; d < LEAGUE_PRACTICEDAYS; ++d)
        calendar[d] = char(d % 5 == 4 ? 0 : d % 3 + 1);
    CLeagueScheduleWriter writer;
    ASSERT_TRUE(writer.SetPractice(calendar));
    CLeagueGameReader reader;
    char text[LEAGUE_PRACTICEDAYS + 1];
    std::memset(text, 0x5A, sizeof text);
    ASSERT_TRUE(reader.ReadPractice(text, sizeof text));
    EXPECT_EQ(std::memcmp(text, calendar, LEAGUE_PRACTICEDAYS), 0);
    EXPECT_EQ(text[LEAGUE_PRACTICEDAYS], 0);
    // Three bytes hold two day codes and the closing zero; a short buffer cuts the text and still
    // counts as success.
    char small[3];
    ASSERT_TRUE(reader.ReadPractice(small, sizeof small));
    EXPECT_EQ(small[0], calendar[0]);
    EXPECT_EQ(small[1], calendar[1]);
    EXPECT_EQ(small[2], 0);

    std::uint16_t day = 0, want = 0;
    // The last day of 2003 and the first of 2004 are one day apart but give different years: the
    // result is 6 October of the year after the one the date lies in.
    DATE_fromymd(&day, 2003, 11, 30);
    DATE_fromymd(&want, 2004, 9, 5);
    EXPECT_EQ(LEAGUE_GetNextYearStartDate(day), want);
    DATE_fromymd(&day, 2004, 0, 0);
    DATE_fromymd(&want, 2005, 9, 5);
    EXPECT_EQ(LEAGUE_GetNextYearStartDate(day), want);
}

TEST_F(Schedule, LastGameOfATeamIsItsLatestPlayedOrTodays) {
    Season();
    Add(8, 20, 1, 2, LGAME_TOPLAY, 0); // 7: September, before the first game's month
    OpenSeason();
    CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();
    ASSERT_NE(season, nullptr);
    const auto today = [&](int year, int month, int day) {
        CLeagueSettingsWriter writer;
        ASSERT_TRUE(
            writer.SetSetting(LEAGUE_SETTING_CURRENTDAY, DATE_fromymd(nullptr, year, month, day)));
        season->LoadDates();
    };
    // A row in LGST with the game's index is enough to make the game count as played; no score is
    // needed.
    const auto played = [](int game) { ASSERT_EQ(Insert("LGST", {{"INDX", game}}), 0u); };
    CLeagueGameReader reader;
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 1), -1) << "no date: nothing today";

    today(2003, 10, 1);
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 1), 5) << "nothing played: today's game";
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 0), -1);
    played(0);
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 1), 0) << "a played game beats today's";
    played(3);
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 1), 3) << "the latest month wins";
    // Game 1 is on 31 October and game 3 on 1 November, so adding the earlier game afterwards
    // changes nothing: the order of the dates counts, not that of the rows.
    played(1);
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 1), 3);

    // January walks back through December and November to October and stops.
    today(2004, 0, 4);
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 1), 3);
    played(7);
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(&reader, 2), 0) << "September lies before the first game";
    EXPECT_EQ(LEAGUE_FindLastGameOfTeam(nullptr, 1), -1);
}

namespace {
class InstallDb : public LeagueTestDb {};
} // namespace

TEST_F(InstallDb, SeasonRunsPastTheTwentySecondOfMarchWithFullRosters) {
    Start(gamedbwrite::LeagueInstallSize());
    CLeagueGameReader reader;
    const int games = reader.CountGames();
    ASSERT_GT(games, 0);
    CLeagueGameRecord last;
    ASSERT_TRUE(reader.ReadGame(games - 1, &last));
    ASSERT_LT(last.month, 8) << "the season ends in the spring";
    // The day after the last game must lie beyond 22 March, which is month 2 and day 21, and that
    // holds when the last game is on 22 March or later. Both dates use 2004 because a month below
    // 8 belongs to the spring half of the season.
    const int dayAfterLast = DATE_fromymd(nullptr, 2004, last.month, last.day) + 1;
    EXPECT_GT(dayAfterLast, DATE_fromymd(nullptr, 2004, 2, 21)) << "after 22 March";
    EXPECT_GE(Rows("PLAY"), 16 * 20);
    EXPECT_GE(Rows("STEA"), 16);
}
