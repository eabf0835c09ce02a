/*
 * Checks reading, writing and sorting of the manager rows in GMDA. The first test takes club 2
 * from its tuning defaults through reader, writer and reader again; the second changes single
 * columns and checks where each sort order puts the changed rows.
 */
#include "cmn/league/leaguegminfo.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Managers : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        // The manager's defaults for club 2 ("bos"): 22 numbers.
        std::string line = "bos:";
        for (int v = 1; v <= 22; ++v)
            line += " " + std::to_string(v);
        // The text has to be in place before Start, since the row of club 2 gets its values 1 to
        // 22 from it.
        data.tuning["gmDefaults.txt"] = line + "\n";
        Start();
    }
    // Changes the stored sum that order 11 sorts by, leaving the single upgrades as they are.
    static void Upgrades(int index, int sum) {
        ASSERT_EQ(
            Sql("update 'ADMG' set 'ADMG'.'GPUS' = %d4 where 'ADMG'.'XDNI' = %d4\n", sum, index),
            0u);
    }
};

} // namespace

TEST_F(Managers, TheManagersDefaultRowsReadAndWriteThroughTheLeaguesRecord) {
    CLeagueGMInfoReader reader;
    CLeagueGMRecord gm{};
    ASSERT_EQ(reader.ReadGM(2, &gm), 0u);
    EXPECT_EQ(gm.index, 2);
    EXPECT_EQ(gm.epts, 1);
    EXPECT_EQ(gm.upts, 2);
    EXPECT_EQ(gm.ppts, 3);
    EXPECT_EQ(gm.reve, 4);
    EXPECT_EQ(gm.expe, 5);
    EXPECT_EQ(gm.upgrades[0], 6);
    EXPECT_EQ(gm.upgrades[9], 15);
    EXPECT_EQ(gm.tvsi, 16);
    EXPECT_EQ(gm.tvam, 18);
    EXPECT_EQ(gm.tppl, 20);
    EXPECT_EQ(gm.conp, 21);
    EXPECT_EQ(gm.prun, 22);
    EXPECT_EQ(gm.firstName[0], 0);

    std::strcpy(gm.firstName, "Mary");
    std::strcpy(gm.lastName, "Manager");
    gm.ypts = -4;
    // This is above 2147483647, so it comes back unchanged only if the value stays unsigned both
    // ways.
    gm.sala = 4000000000u;
    gm.osty = 7;
    CLeagueGMInfoWriter writer;
    ASSERT_TRUE(writer.WriteGM(gm));
    CLeagueGMRecord back{};
    ASSERT_EQ(reader.ReadGM(2, &back), 0u);
    EXPECT_EQ(std::memcmp(&back, &gm, sizeof gm), 0) << "every field back";

    gm.index = 40;
    EXPECT_FALSE(writer.WriteGM(gm)) << "never inserts";
    EXPECT_EQ(Rows("GMDA"), 30);
    EXPECT_EQ(reader.ReadGM(40, &back), 23u);
    EXPECT_EQ(back.index, 2) << "untouched";
    std::memset(gm.firstName, 'x', sizeof gm.firstName);
    // Back to a row that exists, so the name is the one reason left for the refusal.
    gm.index = 2;
    EXPECT_FALSE(writer.WriteGM(gm)) << "an unterminated name is refused";
}

TEST_F(Managers, OrdersOfTheList) {
    Upgrades(4, 9);
    Upgrades(1, 5);
    Upgrades(7, 5);
    CLeagueGMInfoReader reader;
    // Order 11 sorts by upgrade sum, highest first: 105 for club 2, 9 for row 4, 5 for rows 1 and
    // 7, then the zeros.
    reader.ReadAllGMs(11);
    ASSERT_EQ(reader.Count(), 30);
    // Club 2's defaults add up to 105; equal sums stay in table order.
    const int first[] = {2, 4, 1, 7, 0, 3, 5};
    for (int i = 0; i < 7; ++i) {
        CLeagueGMRecord gm{};
        reader.GetGM(i, &gm);
        EXPECT_EQ(gm.index, first[i]) << i;
    }

    ASSERT_EQ(Sql("update 'ADMG' set 'ADMG'.'FORP' = %d4 where 'ADMG'.'XDNI' = %d4\n", 50, 12), 0u);
    ASSERT_EQ(Sql("update 'ADMG' set 'ADMG'.'EMNF' = %s where 'ADMG'.'XDNI' = %d4\n", "Zed", 0),
              0u);
    const struct {
        int order;
        int first;
    } orders[] = {{7, 12}, {1, 1}, {9, 2}};
    for (const auto& o : orders) {
        reader.ReadAllGMs(o.order);
        CLeagueGMRecord gm{};
        // Order 1 sorts names upwards, so "Zed" is looked for at the last position, 29, instead of
        // the first.
        reader.GetGM(o.order == 1 ? 29 : 0, &gm);
        EXPECT_EQ(gm.index, o.order == 1 ? 0 : o.first) << o.order;
    }

    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(Sql("delete from 'ADMG' where 'ADMG'.'XDNI' = %d4\n", i), 0u);
    CLeagueGMInfoReader empty;
    empty.ReadAllGMs(3);
    EXPECT_EQ(empty.Count(), 0);
    CLeagueGMRecord gm{};
    // A marker value: it survives if GetGM copies nothing for a position outside the list.
    gm.index = 99;
    empty.GetGM(0, &gm);
    EXPECT_EQ(gm.index, 99) << "nothing copied";
}
