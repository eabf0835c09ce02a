/*
 * Checks the list of free agents: loading it, adding and removing players, and reading values,
 * ratings and names by position in the list. Add and Remove change the table and the positions
 * together, so a position is good only until the next removal. The second test shows that an open
 * season counts its own list while the membership question is still answered from the stock one.
 */
#include "cmn/leaguelogic/freeagentpool.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Created players 0..2 are player indexes 2..4.
class FreeAgents : public LeagueLogicDb {
protected:
    FreeAgents() : LeagueLogicDb(3) {}
    void SetUp() override {
        LeagueLogicDb::SetUp();
        MakeCreatedPlayer(0, 0, 25);
        MakeCreatedPlayer(1, 4, 30, "INTE", 41);
        MakeCreatedPlayer(2, 3, 20);
    }
};

TEST_F(FreeAgents, TheListFollowsItsTableAndAnswersByPosition) {
    CFreeAgentPool pool;
    pool.Load();
    ASSERT_EQ(pool.Count(), 0);
    for (int p : {2, 3, 4})
        EXPECT_EQ(pool.Add(p), 0) << p;
    ASSERT_EQ(pool.Count(), 3);
    // Positions follow the order of adding: players 2, 3 and 4 stand at 0, 1 and 2.
    EXPECT_EQ(pool.FindIndex(4), 2);
    EXPECT_EQ(pool.FindIndex(9), -1);

    std::int32_t v = -1;
    const struct {
        int position, selector, value;
    } values[] = {{1, FREEAGENT_POSITION, 4},
                  {1, FREEAGENT_PLAYER, 3},
                  {1, FREEAGENT_SOURCE, 1},
                  {0, FREEAGENT_POSITION, 0},
                  {2, FREEAGENT_PLAYER, 4}};
    for (const auto& c : values) {
        pool.GetValue(c.position, c.selector, &v);
        EXPECT_EQ(v, c.value) << c.position << "/" << c.selector;
    }
    // The preset -7 is no value the list could give here, so it shows whether a call wrote to v at
    // all.
    v = -7;
    pool.GetValue(1, 9, &v);
    EXPECT_EQ(v, -7) << "an unknown selector leaves the value";
    pool.GetValue(3, FREEAGENT_POSITION, &v);
    pool.GetValue(-1, FREEAGENT_POSITION, &v);
    EXPECT_EQ(v, -7) << "a position past the list reads nothing";

    EXPECT_EQ(pool.GetRating(1, 4), 41) << "goalie purpose 4: INTE";
    std::int32_t overall = 0;
    pool.GetValue(1, FREEAGENT_OVERALL, &overall);
    EXPECT_EQ(pool.GetRating(1, 16), overall) << "goalie purpose 16: the overall";
    EXPECT_EQ(pool.GetRating(0, 1), 25);
    EXPECT_EQ(pool.GetRating(5, 1), 0);

    // Seven letters and the closing zero fill the 8 bytes exactly; a size of 4 leaves room for
    // three letters.
    char name[8] = "x";
    pool.GetName(0, 1, name, sizeof name);
    EXPECT_STREQ(name, "Player0");
    pool.GetName(0, 0, name, 4);
    EXPECT_STREQ(name, "Cre") << "cut to the buffer";
    pool.GetName(0, 2, name, sizeof name);
    EXPECT_STREQ(name, "Cre");

    EXPECT_EQ(pool.Remove(2), 0);
    EXPECT_EQ(pool.FindIndex(4), 1) << "later players move down";
    EXPECT_EQ(pool.Remove(9), 2) << "not in the list";
    EXPECT_EQ(pool.Remove(3), 0);
    EXPECT_EQ(pool.Remove(4), 0);
    EXPECT_EQ(pool.Count(), 0) << "an emptied list reads empty";
}

TEST_F(FreeAgents, ASeasonKeepsItsOwnListButIsFreeAgentAsksTheStockOne) {
    {
        // This pool fills the stock table before the season opens, so player 3 is a free agent
        // there and nowhere in LFRE.
        CFreeAgentPool pool;
        pool.Load();
        ASSERT_EQ(pool.Add(3), 0);
    }
    OpenSeason();
    CFreeAgentPool pool;
    pool.Load();
    EXPECT_EQ(pool.Count(), 0) << "LFRE";
    EXPECT_TRUE(pool.IsFreeAgent(3));
    EXPECT_FALSE(pool.IsFreeAgent(2));
    EXPECT_EQ(Rows("LFRE"), 0);
}

} // namespace
