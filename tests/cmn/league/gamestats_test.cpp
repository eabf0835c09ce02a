/*
 * Checks how recorded games and player lines are read back from the tables LGST and LGPS. Each
 * test inserts rows by column name, lets a reader fill a result struct and compares its members.
 * Some structs are first filled with a byte pattern, so that a member the reader leaves alone can
 * be told from one it wrote.
 */
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguerecords.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class GameStats : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4;
        z.scheduleGames = 10;
        Start(z);
    }
    // Games 0..count-1 recorded: home g, away 10 + g.
    static void Record(int count) {
        // Home scores equal the game index and away scores are ten higher: game 3 reads 3 to 10. A
        // swapped side or a shifted row therefore gives a wrong number.
        for (int g = 0; g < count; ++g)
            ASSERT_EQ(Insert("LGST", {{"INDX", g}, {"HSCO", g}, {"ASCO", 10 + g}}), 0u);
    }
};

} // namespace

TEST_F(GameStats, BoxScoreTakesEachColumnToItsSide) {
    ASSERT_EQ(Insert("LGST", {{"INDX", 3},
                              {"HSCO", 4},
                              {"ASCO", 2},
                              {"HSHT", 31},
                              {"ASHT", 22},
                              {"HPIM", 8},
                              {"APIM", 12},
                              {"HPEN", 4},
                              {"APEN", 6},
                              {"HPPC", 5},
                              {"APPC", 3},
                              {"HPPG", 2},
                              {"APPG", 1},
                              {"HSHG", 1},
                              {"ASHG", 0},
                              {"HENG", 1},
                              {"AENG", 0}}),
              0u);
    // The overtime column gets 2 rather than 1 to show that the reader reduces it to a flag.
    ASSERT_EQ(Sql("update 'TSGL' set 'TSGL'.'__TO' = %d1 and 'TSGL'.'TUOS' = %d1 where "
                  "'TSGL'.'XDNI' = %d4\n",
                  2, 0, 3),
              0u);
    CLeagueGameStatReader reader;
    CLeagueBoxScore box;
    // Without this fill, a member the reader forgot could hold 0 by chance and pass.
    std::memset(static_cast<void*>(&box), 0x5a, sizeof box);
    ASSERT_TRUE(reader.ReadGameStats(3, &box));
    EXPECT_EQ(box.game, 3);
    EXPECT_EQ(box.overtime, 1) << "any value but 0 is overtime";
    EXPECT_EQ(box.shootout, 0);
    const CLeagueBoxScore::Side& h = box.home;
    const CLeagueBoxScore::Side& a = box.away;
    EXPECT_EQ(h.score, 4);
    EXPECT_EQ(a.score, 2);
    EXPECT_EQ(h.shots, 31);
    EXPECT_EQ(a.shots, 22);
    EXPECT_EQ(h.penaltyMinutes, 8);
    EXPECT_EQ(a.penaltyMinutes, 12);
    EXPECT_EQ(h.penalties, 4);
    EXPECT_EQ(a.penalties, 6);
    EXPECT_EQ(h.ppChances, 5);
    EXPECT_EQ(a.ppChances, 3);
    EXPECT_EQ(h.ppGoals, 2);
    EXPECT_EQ(a.ppGoals, 1);
    EXPECT_EQ(h.shGoals, 1);
    EXPECT_EQ(h.emptyNet, 1);
    EXPECT_EQ(a.emptyNet, 0);
    // Nothing was inserted for these members, so the reader has to clear them; left alone, the
    // 0x5a bytes would make the sum differ from 0.
    EXPECT_EQ(h.unstored1[0] + h.unstored2[13] + a.unstored1[3] + a.unstored2[0], 0);

    std::memset(static_cast<void*>(&box), 0x5a, sizeof box);
    // A game without a row returns false and also clears the box. The game number becomes 0, not
    // the 4 that was asked for.
    EXPECT_FALSE(reader.ReadGameStats(4, &box)) << "not played";
    // Member by member: the two bytes of padding after the flags hold anything.
    const CLeagueBoxScore zero{};
    EXPECT_EQ(box.game, 0);
    EXPECT_EQ(box.overtime, 0);
    EXPECT_EQ(box.shootout, 0);
    EXPECT_EQ(std::memcmp(&box.home, &zero.home, sizeof box.home), 0);
    EXPECT_EQ(std::memcmp(&box.away, &zero.away, sizeof box.away), 0);
}

TEST_F(GameStats, AllScoresListTheRecordedGamesInOrder) {
    CLeagueGameStatReader reader;
    // An empty list counts as failure. The same reader is used again below, once games have been
    // recorded.
    EXPECT_FALSE(reader.ReadAllScores()) << "nothing recorded";
    EXPECT_EQ(reader.CountScores(), 0);
    Record(5);
    ASSERT_TRUE(reader.ReadAllScores());
    ASSERT_EQ(reader.CountScores(), 5);
    for (int g = 0; g < 5; ++g) {
        CLeagueGameScore s{};
        ASSERT_TRUE(reader.GetScore(g, &s));
        EXPECT_EQ(s.home, g);
        EXPECT_EQ(s.away, 10 + g);
    }
    CLeagueGameScore s{};
    // Valid positions run from 0 to CountScores() - 1, so with five games both 5 and -1 are
    // refused.
    EXPECT_FALSE(reader.GetScore(5, &s));
    EXPECT_FALSE(reader.GetScore(-1, &s));
}

TEST_F(GameStats, PlayerLineFillsTheValuesOfItsKind) {
    // The four S columns have no fixed meaning; the kind passed to the reader decides which
    // members get them. With 3, 30, 1 and 60 stored, kind 0 gives 3 goals against, 30 shots
    // against, decision 1 and 60 minutes, while kind 1 gives 3 goals, 30 assists, 1 shot and
    // plusMinus 60.
    ASSERT_EQ(
        Insert("LGPS",
               {{"P_ID", 7}, {"G_ID", 2}, {"S1__", 3}, {"S2__", 30}, {"S3__", 1}, {"S4__", 60}}),
        0u);
    CLeaguePlayerGameStatReader reader;
    struct Case {
        int kind;
        int goals, assists, shots, plusMinus;
        int goalsAgainst, shotsAgainst, decision, minutes;
    } cases[] = {
        {0, -1, -1, -1, -1, 3, 30, 1, 60},
        {1, 3, 30, 1, 60, -1, -1, -1, -1},
        {2, -1, -1, -1, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        CLeaguePlayerGameStats st;
        // With all bits set an int reads as -1, so -1 in the cases above means that the member was
        // not written.
        std::memset(&st, 0xff, sizeof st);
        reader.ReadPlayerGameStats(7, 2, &st, c.kind);
        EXPECT_EQ(st.player, 7);
        EXPECT_EQ(st.game, 2);
        EXPECT_EQ(st.goals, c.goals) << c.kind;
        EXPECT_EQ(st.assists, c.assists) << c.kind;
        EXPECT_EQ(st.shots, c.shots) << c.kind;
        EXPECT_EQ(st.plusMinus, c.plusMinus) << c.kind;
        EXPECT_EQ(st.goalsAgainst, c.goalsAgainst) << c.kind;
        EXPECT_EQ(st.shotsAgainst, c.shotsAgainst) << c.kind;
        EXPECT_EQ(st.decision, c.decision) << c.kind;
        EXPECT_EQ(st.minutes, c.minutes) << c.kind;
    }
    CLeaguePlayerGameStats st{};
    st.goals = 9;
    // Player and game are filled in even when no line is found, so st.game does not tell a caller
    // whether the values are real.
    reader.ReadPlayerGameStats(7, 3, &st, 1);
    EXPECT_EQ(st.goals, 9) << "no line for game 3: the caller's values stay";
    EXPECT_EQ(st.game, 3);
}
