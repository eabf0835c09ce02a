/*
 * Stores rookies in the league database and checks that they come back intact, singly by index and
 * as lists. A builder makes records whose ratings are all predictable, the writer inserts them,
 * and the reader fetches them by index, by skater or goalie group, or in draft order. No season is
 * opened; the fixture just starts a database of default size.
 */
#include "cmn/league/leaguerookies.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Rating e is e + 20, so a value that lands in the wrong column is noticed: rating 3 must read 23
// and rating 20 must read 40.
CLeaguePlayerRecord Rookie(const char* last, std::uint8_t position) {
    CLeaguePlayerRecord p{};
    std::strcpy(p.firstName, "Rook");
    std::strcpy(p.lastName, last);
    std::strcpy(p.birthCity, "Somewhere");
    p.birthYear = 1985;
    p.draftYear = 2003;
    p.height = 72;
    p.weight = 195;
    p.birthplace = 70;
    p.position = position;
    p.artId = 4000;
    p.audioId = 12;
    for (int e = 1; e <= 23; ++e)
        p.ratings[e] = std::uint8_t(e + 20);
    // A goalie keeps 7 + 20 = 27 here while a skater gets 0, which is what the comparison of
    // ratings 1 to 23 then expects to read back for a skater.
    p.ratings[7] = position == LEAGUE_GOALIEPOSITION ? 27 : 0;
    return p;
}

class Rookies : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
    }
};

} // namespace

TEST_F(Rookies, InsertedRookiesReadBack) {
    CLeagueRookieWriter writer;
    CLeaguePlayerRecord skater = Rookie("Skater", 1);
    // InsertRookie converts the record it is given in place, so the comparison further down needs
    // a copy taken beforehand.
    const CLeaguePlayerRecord original = skater;
    ASSERT_TRUE(writer.InsertRookie(&skater));
    EXPECT_EQ(skater.birthYear, 26) << "left in the stored form";
    CLeaguePlayerRecord goalie = Rookie("Goalie", LEAGUE_GOALIEPOSITION);
    ASSERT_TRUE(writer.InsertRookie(&goalie));

    CLeagueRookieInfoReader reader;
    CLeaguePlayerRecord p{};
    ASSERT_TRUE(reader.ReadRookie(0, &p));
    EXPECT_STREQ(p.lastName, "Skater");
    EXPECT_EQ(p.birthCity[0], 0) << "the city is not read";
    EXPECT_EQ(p.birthYear, 1985);
    EXPECT_EQ(p.draftYear, 2003);
    EXPECT_EQ(p.height, 72);
    EXPECT_EQ(p.weight, 195);
    EXPECT_EQ(p.birthplace, 70);
    EXPECT_EQ(p.artId, 4000);
    EXPECT_EQ(std::memcmp(p.ratings + 1, original.ratings + 1, 23), 0)
        << "HERO and POTE each in its own column";
    // The overall must agree with the value worked out from the record just read, so it is not
    // compared with the original.
    EXPECT_EQ(p.ratings[LRAT_OVERALL], LEAGUE_GetPlayerOverall(&p));
    ASSERT_TRUE(reader.ReadRookie(1, &p));
    EXPECT_EQ(p.position, LEAGUE_GOALIEPOSITION);
    EXPECT_EQ(p.ratings[3], 23) << "goalie POTE";
    EXPECT_EQ(p.ratings[20], 40) << "goalie BRKA";
    EXPECT_FALSE(reader.ReadRookie(2, &p));

    // Table and column tags are spelled backwards inside query text: 'XDNI' is INDX. With rookie 0
    // gone one row is left, at index 1. Numbering by row count would reuse index 1, whereas
    // highest plus one gives 2.
    ASSERT_EQ(Sql("delete from 'TBRL' where 'TBRL'.'XDNI' = %d4\n", 0), 0u);
    CLeaguePlayerRecord third = Rookie("Third", 2);
    ASSERT_TRUE(writer.InsertRookie(&third));
    ASSERT_TRUE(reader.ReadRookie(2, &p)) << "above the highest index, not the row count";
    EXPECT_STREQ(p.lastName, "Third");
}

TEST_F(Rookies, ListsByPositionGroupAndDraftOrder) {
    CLeagueRookieWriter writer;
    for (const char* name : {"A", "B", "C"}) {
        CLeaguePlayerRecord g = Rookie(name, LEAGUE_GOALIEPOSITION);
        ASSERT_TRUE(writer.InsertRookie(&g));
    }
    CLeagueRookieInfoReader reader;
    // Group 1 selects skaters and group 2 goalies.
    reader.ReadByPositionGroup(1);
    EXPECT_EQ(reader.Count(), 0) << "no skaters";
    reader.ReadByPositionGroup(2);
    ASSERT_EQ(reader.Count(), 3);
    CLeaguePlayerRecord p{};
    reader.GetPlayer(0, &p);
    EXPECT_EQ(p.rookie, 1);
    EXPECT_EQ(p.sourceTable, 0);
    EXPECT_EQ(p.salary, 0);
    EXPECT_EQ(p.birthYear, 1985);
    // A marker value: reading past the end must leave the caller's record as it was.
    p.playerIndex = 77;
    reader.GetPlayer(3, &p);
    EXPECT_EQ(p.playerIndex, 77) << "nothing past the end";

    // SetPosition stores the draft pick, not the playing position. Rookie 0 goes 7th, rookie 1
    // goes 3rd and rookie 2 stays undrafted, hence the order 2, 1, 0 below.
    ASSERT_TRUE(writer.SetPosition(0, 7));
    ASSERT_TRUE(writer.SetPosition(1, 3));
    EXPECT_FALSE(writer.SetPosition(9, 1));
    reader.ReadByPosition();
    ASSERT_EQ(reader.Count(), 3);
    const int order[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        reader.GetPlayer(i, &p);
        EXPECT_EQ(p.playerIndex, order[i]) << "undrafted first, then by pick";
    }
}
