/*
 * Checks how season awards are worked out from the stored statistics, written to the league table
 * and read back for the award history. The fixture seeds a season whose winners can be told
 * beforehand, and the awards are then given either into a plain table or into the database. Random
 * draws are made repeatable by seeding just before the call under test. The record test needs no
 * database; the others build on the statistics fixture and must fill it before they give or read
 * awards.
 */
#include "cmn/league/leagueawards.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/leaguelogic/awardbrain.h"
#include "cmn/leaguelogic/awardgiving.h"
#include "lib/platform/math/random.h"

#include "stats_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(AwardRecord, IndexFieldAndName) {
    CLeagueAwardRecord r;
    // playerText holds the index, left-justified, in its first four characters and the name behind
    // them, so setting one part must leave the other as it was.
    r.SetPlayerIndex(37);
    r.SetPlayerName("A B");
    EXPECT_EQ(std::string(r.playerText), "37  A B");
    EXPECT_EQ(r.GetPlayerIndex(), 37);
    EXPECT_STREQ(r.GetPlayerName(), "A B");
    r.SetPlayerIndex(-1);
    EXPECT_EQ(std::string(r.playerText), "-1  A B") << "the name is kept";
    EXPECT_EQ(r.GetPlayerIndex(), -1);
    r.SetPlayerIndex(12345);
    EXPECT_EQ(std::string(r.playerText), "1234A B") << "a fifth digit is cut";
    struct Case {
        const char* field;
        int index;
    } cases[] = {{"7   x", 7}, {" 7  x", 0}, {"12 3x", 12}, {"4096", 4096}};
    // Reading the index stops at the first space: "12 3x" gives 12, and a field that begins with a
    // space gives 0. Four digits fill the field completely and are still read as one number.
    for (const Case& c : cases) {
        // The memcpy below copies no terminator, so without the zeroing the tail of the case
        // before would stay in the text.
        std::memset(r.playerText, 0, sizeof r.playerText);
        std::memcpy(r.playerText, c.field, std::strlen(c.field));
        EXPECT_EQ(r.GetPlayerIndex(), c.index) << c.field;
    }
    r.SetPlayerName(std::string(60, 'n').c_str());
    EXPECT_EQ(std::strlen(r.GetPlayerName()), 46u);
}

class Awards : public StatsDb {
protected:
    // Skaters 0..35 (10 and 11 defencemen, the rest forwards), goalies 36..38;
    // team 0: skaters 0..19 and goalie 36, team 1: the others. Player 20 and
    // goalie 38 are rookies.
    void SeedSeason() {
        // The vector's place is the player number. Values 0 to 2 are forwards, 3 a defenceman and
        // 4 a goalie.
        std::vector<int> positions;
        for (int k = 0; k < 36; ++k)
            positions.push_back(k == 10 || k == 11 ? 3 : k % 3);
        positions.insert(positions.end(), {4, 4, 4});
        Season(LEAGUE_SEASON, positions);
        std::vector<int> team0, team1;
        for (int k = 0; k < 39; ++k)
            (k < 20 || k == 36 ? team0 : team1).push_back(k);
        WriteRoster(0, team0, std::vector<int>(team0.size(), 1));
        WriteRoster(1, team1, std::vector<int>(team1.size(), 1));
        Rookie(20);
        Rookie(38);
        for (int k = 0; k < 36; ++k) {
            // Plus-minus falls by one a player, from 40 for player 0 to 5 for player 35, so no two
            // are level and the thirty-first best is player 30 with 10. The switch below leaves
            // plusMinus alone, which keeps that order.
            Skating s{.games = 60, .goals = 5, .assists = 5, .pim = 30, .plusMinus = 40 - k};
            switch (k) {
            case 0:
                s.goals = s.assists = 25;
                break;
            case 1:
                s.goals = s.assists = 10;
                break;
            // With 105 points player 5 leads the scoring, while player 6 below has the most goals,
            // 70 against 65, but just 80 points. That keeps the two awards apart.
            case 5:
                s.goals = 65, s.assists = 40;
                break; // all-round 140
            case 6:
                s.goals = 70, s.assists = 10;
                break;
            case 7:
                s.goals = s.assists = 10, s.f017 = 10;
                break;
            case 8:
                s.goals = s.assists = 30, s.pim = 0;
                break;
            case 11:
                s.goals = s.assists = 20;
                break;
            default:
                break;
            }
            SkaterStats(k, s);
        }
        // 1800 shots at 2.50 a game: 144 in the all-round scan.
        GoalieStats(36, {.games = 60, .goalsAgainst = 150, .shotsAgainst = 1800, .minutes = 3600});
        // Goalies 36 and 37 both let in 150 goals in 3600 minutes, 2.50 a game, so they differ
        // only in shots faced and games played.
        GoalieStats(37, {.games = 70, .goalsAgainst = 150, .shotsAgainst = 1790, .minutes = 3600});
        GoalieStats(38, {.games = 10, .goalsAgainst = 40, .shotsAgainst = 500, .minutes = 600});
        // Wins rise with the team number, which makes team 29 the best with 30 wins and 11 losses.
        // Team 1 lets in 100 goals against 200 for the others, and its goalie 37 is the one
        // expected to take the fewest goals award.
        for (int t = 0; t < 30; ++t)
            Standing(t, {.w = t + 1, .l = 40 - t, .ga = t == 1 ? 100 : 200});
    }
};

} // namespace

TEST_F(Awards, SeasonWinnersFromTheStatistics) {
    SeedSeason();
    AwardEntry table[AWARD_COUNT];
    // The marker is -7 because -1 is a value an award can really hold, as the coach's artId shows;
    // an entry still at -7 was not written.
    for (AwardEntry& e : table)
        e = AwardEntry{-7, -7, "unset", -7, "unset"};
    RAND_Seed(1234);
    // The first two draws after the seed are noted, then the seed is set again. If the awards use
    // up exactly one draw, the next one after them equals the second noted here.
    const int draw = RAND_Next() % 5;
    const int next = RAND_Next();
    RAND_Seed(1234);
    AWARDBRAIN_GiveSeasonAwards(table, 2003);
    EXPECT_EQ(RAND_Next(), next) << "the coach award draws once";

    struct Case {
        int award, player;
    } players[] = {{AWARD_SCORING, 5},      {AWARD_MOSTVALUABLE, 36}, {AWARD_DEFENCEMAN, 11},
                   {AWARD_GENTLEMAN, 8},    {AWARD_ROOKIE, 20},       {AWARD_GOALIE, 37},
                   {AWARD_FEWESTGOALS, 37}, {AWARD_PLUSMINUS31, 30},  {AWARD_TWOWAY, 1},
                   {AWARD_F017, 7},         {AWARD_GOALS, 6}};
    for (const Case& c : players) {
        const AwardEntry& e = table[c.award];
        EXPECT_EQ(e.playerIndex, c.player) << "award " << c.award;
        EXPECT_STREQ(e.teamName, "NoTeam") << c.award;
        EXPECT_EQ(e.teamIndex, c.player < 20 || c.player == 36 ? 0 : 1) << c.award;
    }
    EXPECT_STREQ(table[AWARD_SCORING].name, "Created Player5");
    EXPECT_EQ(table[AWARD_GOALIEOVERALL].playerIndex, -7) << "no goalie beats the skaters";
    EXPECT_EQ(table[AWARD_BESTRECORD].teamIndex, 29);
    EXPECT_STREQ(table[AWARD_BESTRECORD].teamName, "Club 29");
    EXPECT_EQ(table[AWARD_BESTRECORD].playerIndex, -7) << "team awards fill only the team";
    const AwardEntry& coach = table[AWARD_COACH];
    // The draw of 0 to 4 counts down from the best team, so the coach comes from teams 25 to 29.
    EXPECT_EQ(coach.teamIndex, 29 - draw);
    EXPECT_STREQ(coach.name, AWARDBRAIN_CoachName(29 - draw));
    EXPECT_EQ(coach.artId, -1);
}

TEST_F(Awards, TheThirtyFirstSkaterNeedsThirtyOne) {
    Season(LEAGUE_SEASON, std::vector<int>(30, 0));
    std::vector<int> all;
    for (int k = 0; k < 30; ++k) {
        all.push_back(k);
        SkaterStats(k, {.games = 10, .plusMinus = k});
    }
    WriteRoster(0, all, std::vector<int>(30, 1));
    AwardEntry table[AWARD_COUNT] = {};
    // The table starts zeroed and 0 is a real player index, so this entry needs a marker to show
    // that it was left alone.
    table[AWARD_PLUSMINUS31].playerIndex = -7;
    AWARDBRAIN_GiveSeasonAwards(table, 2003);
    EXPECT_EQ(table[AWARD_PLUSMINUS31].playerIndex, -7);
}

TEST_F(Awards, GivingStoresTheWinnersAndTheHistoryReadsThem) {
    SeedSeason();
    RAND_Seed(99);
    LEAGUE_GiveSeasonAwards(2003);
    CLeagueAwardReader reader(true);
    CLeagueAwardRecord r;
    ASSERT_TRUE(reader.ReadTeamAwards(1, 2003, &r));
    EXPECT_EQ(r.team, 29);
    struct Case {
        int number, player;
    } stored[] = {{4, 5}, {5, 36}, {12, 30}, {15, 1}, {16, 7}, {17, 6}};
    for (const Case& c : stored) {
        ASSERT_TRUE(reader.ReadPlayerAwards(c.number, 2003, &r)) << c.number;
        EXPECT_EQ(r.GetPlayerIndex(), c.player) << c.number;
    }
    ASSERT_TRUE(reader.ReadPlayerAwards(14, 2003, &r)) << "the coach award is stored under 14";
    EXPECT_EQ(r.artId, -1);
    EXPECT_FALSE(reader.ReadPlayerAwards(13, 2003, &r)) << "an award without a winner";
    EXPECT_FALSE(reader.ReadPlayerAwards(4, 2004, &r));
    // Eleven player awards find a winner in the seeded season and the coach makes twelve; the best
    // record is the one team award.
    EXPECT_EQ(Rows("LAWA"), 13) << "one team award, twelve player awards";
}

TEST_F(Awards, HistoryYearsReadTheStockTable) {
    Season(LEAGUE_SEASON);
    CLeagueAwardReader reader(true);
    // YEAR counts from 1958: 44 is 2002, and 35 in the next row is 1993.
    ASSERT_EQ(Insert("SAWA", {{"TEAM", 3}, {"ID__", 0}, {"YEAR", 44}}), 0u);
    ASSERT_EQ(Insert("SAWA", {{"TEAM", 4}, {"ID__", 4}, {"YEAR", 35}}), 0u);
    CLeagueAwardRecord r;
    ASSERT_TRUE(reader.ReadTeamAwards(0, 2002, &r));
    EXPECT_EQ(r.team, 3);
    // The row with ID__ 0 answers for team award 0 and for player award 0 alike.
    ASSERT_TRUE(reader.ReadPlayerAwards(0, 2002, &r));
    EXPECT_EQ(r.artId, 1301);
    EXPECT_EQ(std::string(r.playerText, 4), "-1  ") << "no player id: index -1";
    ASSERT_TRUE(reader.ReadPlayerAwards(4, 1993, &r));
    EXPECT_EQ(r.team, 4);
    EXPECT_EQ(r.artId, -1);
    EXPECT_EQ(r.GetPlayerIndex(), -1);
    EXPECT_FALSE(reader.ReadTeamAwards(4, 2003, &r)) << "2003 reads the league table";
}
