/*
 * Checks how playoff series are scheduled, updated game by game and advanced to the next round,
 * and how the bracket is kept in the league settings. A test schedules a group of teams for a
 * round, reads the games back in date order, inserts box scores for chosen winners and then lets
 * the schedule code update the series. The outcome shows in the game statuses, in each team's
 * playoff status and, after the final, in the champion setting. Box scores must be in the table
 * before a series is updated, because the wins are counted from them.
 */
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueplayoffbracket.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/schedulebrain.h"
#include "lib/platform/core/calendar.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// An open season of eight teams (LTEA rows 0..7) whose schedule keeps the
// fixture's regular-season games; playoff games are added by the brain.
class ScheduleBrain : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
        OpenSeason();
        // Row index and team id are the same number, so the tests can name a team by either.
        for (int t = 0; t < 8; ++t)
            ASSERT_EQ(Insert("LTEA", {{"INDX", t}, {"ID__", t}, {"CONT", 0}}), 0u);
        LEAGUELOGIC_Install();
        // Months and days count from 0, so this is 15 April; the games read back use the same
        // counting.
        DATE_fromymd(&day0, 2004, 3, 14);
    }
    void TearDown() override {
        // The logic is installed globally, so it is taken out before the database it works on goes
        // away.
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    static std::vector<CLeagueGameRecord> Round(int team, int round) {
        CLeagueGameReader reader;
        reader.ReadTeamGamesOfRound(team, round);
        std::vector<CLeagueGameRecord> out;
        CLeagueGameRecord g{};
        // GetGame answers false past the last game, which ends the loop.
        for (int i = 0; reader.GetGame(i, &g); ++i)
            out.push_back(g);
        // Rows come in table order, which reused slots reorder: by date.
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            // Days run from 0 to 30, so 31 per month keeps the order across a month's end: month 3
            // day 30 gives 123, month 4 day 0 gives 124. The year is left out, so the games must
            // lie within one calendar year.
            return a.month * 31 + a.day < b.month * 31 + b.day;
        });
        return out;
    }
    // Values seen in these tests: 1 for a series just opened, 4 for a team one win short, 2 for
    // its opponent at three to one. A won series gives 6 plus the round and a lost one 10 plus the
    // round, so round 2 ends in 8 and 12. The third-place game has its own 5, 15 and 16.
    static int Status(int team) {
        CLeagueTeamRecord t{};
        CLeagueTeamInfoReader().ReadTeam(team, &t);
        return t.playoffStatus;
    }
    // Box scores for the first games of the list, in order: the winner of each.
    static void Play(const std::vector<CLeagueGameRecord>& games, const std::vector<int>& winners) {
        // Games beyond the winners list get no box score and stay unplayed; the list must not be
        // longer than the games.
        for (std::size_t i = 0; i < winners.size(); ++i) {
            const CLeagueGameRecord& g = games[i];
            // The winner gets three goals and the loser one. Any winner other than the home team
            // counts as the away team.
            const bool home = winners[i] == g.home;
            ASSERT_EQ(
                Insert("LGST", {{"INDX", g.game}, {"HSCO", home ? 3 : 1}, {"ASCO", home ? 1 : 3}}),
                0u);
        }
    }
    static CLeagueTeamStructure Flat(std::vector<std::int32_t> teams) {
        CLeagueTeamStructure node;
        node.SetName("ZRV");
        node.SetTeams(int(teams.size()), teams.data());
        return node;
    }

    std::uint16_t day0 = 0;
    // One flag per game: 1 puts the first team of the pair at home, 0 the second. The first team
    // thus hosts games 1, 2, 5 and 7.
    const std::int32_t seven[7] = {1, 1, 0, 0, 1, 0, 1};
};

TEST_F(ScheduleBrain, SeriesArePairedFirstAgainstLastOnAlternateDays) {
    SCHEDULE_ScheduleGroup(day0, 7, seven, Flat({0, 1, 2, 3, 4, 5, 6, 7}), 1, nullptr);
    // With eight teams, team i meets team 7 - i. Every other series starts a day later, so the two
    // halves take turns and each series plays every second day.
    const struct {
        int team, opponent, firstDay;
    } pairs[] = {{0, 7, 14}, {1, 6, 15}, {2, 5, 14}, {3, 4, 15}};
    for (const auto& p : pairs) {
        const std::vector<CLeagueGameRecord> games = Round(p.team, 1);
        ASSERT_EQ(games.size(), 7u) << p.team;
        for (int j = 0; j < 7; ++j) {
            const CLeagueGameRecord& g = games[std::size_t(j)];
            EXPECT_EQ(g.month, 3);
            // The last game falls on day 15 + 12 = 27, so no series runs into the next month.
            EXPECT_EQ(g.day, p.firstDay + 2 * j);
            EXPECT_EQ(g.home, seven[j] ? p.team : p.opponent) << "game " << j;
            // Four wins decide a best of seven, so four games are certain and the last three
            // depend on the results.
            EXPECT_EQ(g.status, j >= 4 ? LGAME_IFNEEDED : LGAME_TOPLAY) << "game " << j;
        }
        EXPECT_EQ(Status(p.team), 1);
    }
}

TEST_F(ScheduleBrain, ASeriesIsUpdatedGameByGame) {
    struct Case {
        const char* name;
        std::vector<int> winners; // of the first games, 0 or 7
        bool decided;
        int status0, status7;
        std::vector<int> statuses; // of the seven games afterwards
    };
    // Game statuses are 0 to play, 1 if needed and 2 not needed. A sweep cancels the last three
    // games, while three to one turns the fifth game from 1 into 0. After four to three the last
    // games keep their 1, since all were played before the single update.
    const Case cases[] = {
        {"a sweep", {0, 0, 0, 0}, true, 7, 11, {0, 0, 0, 0, 2, 2, 2}},
        {"three to one", {0, 7, 0, 0}, false, 4, 2, {0, 0, 0, 0, 0, 1, 1}},
        {"four to three", {7, 0, 7, 0, 7, 0, 7}, true, 11, 7, {0, 0, 0, 0, 1, 1, 1}},
        {"nothing played", {}, false, 1, 1, {0, 0, 0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql("delete from 'TSGL'\n");
        // Removing just round 1 keeps the regular-season games; without it, Round would also
        // return the series of the case before.
        Sql("delete from 'HCSL' where 'HCSL'.'NUOR' = %d4\n", 1);
        SCHEDULE_ScheduleGroup(day0, 7, seven, Flat({0, 7}), 1, nullptr);
        Play(Round(0, 1), c.winners);
        std::int32_t winner = -1, loser = -1;
        // The arguments are the two teams, the round and the series length; the result tells
        // whether the series is decided.
        EXPECT_EQ(SCHEDULE_UpdatePlayoffSeries(0, 7, 1, 7, &winner, &loser), c.decided);
        if (c.decided) {
            EXPECT_EQ(winner, c.status0 == 7 ? 0 : 7);
            EXPECT_EQ(loser, c.status0 == 7 ? 7 : 0);
        }
        EXPECT_EQ(Status(0), c.status0);
        EXPECT_EQ(Status(7), c.status7);
        std::vector<int> statuses;
        for (const CLeagueGameRecord& g : Round(0, 1))
            statuses.push_back(g.status);
        EXPECT_EQ(statuses, c.statuses);
    }
}

TEST_F(ScheduleBrain, ATiedGameCountsForTheAwayTeam) {
    const std::int32_t one[1] = {1};
    // Team 2 is at home, so the 2 - 2 score below gives the game, and with it the series, to team
    // 5.
    SCHEDULE_ScheduleGroup(day0, 1, one, Flat({2, 5}), 2, nullptr);
    EXPECT_EQ(Status(2), 4) << "a single game: one win short at once";
    const std::vector<CLeagueGameRecord> games = Round(2, 2);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].status, LGAME_TOPLAY);
    ASSERT_EQ(Insert("LGST", {{"INDX", games[0].game}, {"HSCO", 2}, {"ASCO", 2}}), 0u);
    std::int32_t winner = -1, loser = -1;
    ASSERT_TRUE(SCHEDULE_UpdatePlayoffSeries(2, 5, 2, 1, &winner, &loser));
    EXPECT_EQ(winner, 5);
    EXPECT_EQ(Status(5), 8);
    EXPECT_EQ(Status(2), 12);
}

TEST_F(ScheduleBrain, TheFinalNamesTheChampionBesideTheThirdPlaceGame) {
    const std::int32_t one[1] = {1};
    const CLeagueTeamStructure final = Flat({1, 6});
    const CLeagueTeamStructure losers = Flat({3, 4});
    // The losers' node adds the third-place game to the same round 4, which is why statuses and
    // not the round tell the two games apart.
    SCHEDULE_ScheduleGroup(day0, 1, one, final, 4, &losers);
    EXPECT_EQ(Status(1), 6);
    EXPECT_EQ(Status(3), 5);
    CLeagueTeamStructure winners;
    EXPECT_EQ(SCHEDULE_AdvanceRound(final, &winners, 1, 4, nullptr), 0) << "nothing played";
    Play(Round(3, 4), {4});
    Play(Round(1, 4), {6});
    // The third-place game is updated on its own, since AdvanceRound is given just the final; the
    // winner and loser outputs may be null.
    ASSERT_TRUE(SCHEDULE_UpdatePlayoffSeries(3, 4, 4, 1, nullptr, nullptr));
    EXPECT_EQ(Status(4), 15) << "won the third-place game";
    EXPECT_EQ(Status(3), 16);
    EXPECT_EQ(SCHEDULE_AdvanceRound(final, &winners, 1, 4, nullptr), 2);
    ASSERT_EQ(winners.CountTeams(), 1);
    EXPECT_EQ(winners.GetTeam(0), 6);
    std::int32_t champion = -1;
    // Setting 28 holds the champion's team.
    ASSERT_TRUE(CLeagueSettingsReader().GetSetting(28, &champion));
    EXPECT_EQ(champion, 6);
    EXPECT_EQ(Status(6), 10);
    EXPECT_EQ(Status(1), 14);
}

TEST_F(ScheduleBrain, WinnersGoBackIntoSeedOrder) {
    CLeagueTeamStructure reference = Flat({5, 2, 9, 0});
    CLeagueTeamStructure target = Flat({0, 9, 11, 5});
    // The reference order is 5, 2, 9, 0. Team 2 is not in the target and is passed over, and team
    // 11 has no seed.
    SCHEDULE_SortBySeed(reference, &target);
    std::vector<std::int32_t> order;
    for (int i = 0; i < target.CountTeams(); ++i)
        order.push_back(target.GetTeam(i));
    EXPECT_EQ(order, (std::vector<std::int32_t>{11, 5, 9, 0})) << "a team not seeded comes first";
}

TEST_F(ScheduleBrain, ABracketKeepsItsLevelsInSettings) {
    // One byte per team, the first in the lowest: 3 + 3072 + 0 + 117440512 = 117443587. Team
    // numbers therefore have to stay below 256.
    EXPECT_EQ(LEAGUE_PackTeams(std::vector<std::int32_t>{3, 12, 0, 7}.data(), 4),
              3 + 12 * 256 + 0 * 65536 + 7 * 16777216);
    CLeaguePlayoffBracket bracket;
    // Copied before the loop changes level 1, so the league handed to Load still has the default
    // seeds and not the saved ones.
    CLeagueTeamStructure league = *bracket.GetLevel(1);
    // Reversed seeds in every level, so that a load of the defaults would differ.
    for (int l = 1; l <= 4; ++l) {
        CLeagueTeamStructure* level = bracket.GetLevel(l);
        const int n = level->CountTeams();
        // Level 1 opens with 19, 18, 17 and level 2 with 18, 17, 16, so a mix-up of levels would
        // show as well.
        for (int i = 0; i < n; ++i)
            level->SetTeam(i, 20 - i - l);
    }
    bracket.Save();
    for (int key = 10; key <= 17; ++key) {
        std::int32_t v = 0;
        EXPECT_TRUE(CLeagueSettingsReader().GetSetting(key, &v)) << key;
    }
    CLeaguePlayoffBracket loaded;
    loaded.Load(league);
    for (int l = 1; l <= 4; ++l) {
        const CLeagueTeamStructure* a = bracket.GetLevel(l);
        const CLeagueTeamStructure* b = loaded.GetLevel(l);
        ASSERT_EQ(a->CountTeams(), b->CountTeams()) << l;
        for (int i = 0; i < a->CountTeams(); ++i)
            EXPECT_EQ(a->GetTeam(i), b->GetTeam(i)) << "level " << l << " team " << i;
        // Conference names are expected to come from the league structure given to Load.
        ASSERT_EQ(b->ChildCount(), 2);
        EXPECT_STREQ(b->Name(), "ZRV");
        EXPECT_STREQ(b->Child(0)->Name(), league.Child(0)->Name());
        EXPECT_STREQ(b->Child(1)->Name(), league.Child(1)->Name());
    }
}

TEST_F(ScheduleBrain, ABracketRefusesConferencesOfFewerThanEight) {
    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_PLAYOFFFORMAT, 0));
    CLeagueTeamStructure children[2];
    const std::int32_t west[6] = {0, 1, 2, 3, 4, 5}, east[6] = {6, 7, 8, 9, 10, 11};
    children[0].SetName("WESTERN_CONFERENCE");
    children[0].SetTeams(6, west);
    children[1].SetName("EASTERN_CONFERENCE");
    children[1].SetTeams(6, east);
    CLeagueTeamStructure seeded;
    seeded.SetName("ZRV");
    seeded.SetChildren(2, children);
    // Counted before the attempt, since the schedule already has the regular-season games.
    const std::uint16_t rows = Rows("LSCH");
    CLeaguePlayoffBracket bracket;
    EXPECT_FALSE(bracket.StartPlayoffs(day0, seeded));
    // Only the word is looked for, so the rest of the message can change freely.
    EXPECT_NE(std::string(LEAGUE_LastError()).find("eight"), std::string::npos);
    EXPECT_EQ(Rows("LSCH"), rows) << "no game is written";
}

} // namespace
