/*
 * Checks the manager's upgrades and the points that pay for them. The first tests spend upgrade
 * points, for computer managers and for a user, and deal the traits from a deck. The last one
 * gives accomplishment points, which add to a career total and bring new upgrade points. The
 * objects work from the manager's record in the database, so each case writes a known record first
 * and reads the stored result afterwards.
 */
#include "cmn/league/leaguegminfo.h"
#include "cmn/leaguelogic/gmaccomplishments.h"
#include "cmn/leaguelogic/gmupgrades.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "lib/platform/math/random.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

class GMOffice : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        // The tuning tables are global, so they are reset before each test and again in TearDown,
        // to leave nothing behind for others.
        TUNE_ResetTables();
        Start();
    }
    void TearDown() override {
        TUNE_ResetTables();
        LeagueTestDb::TearDown();
    }
    static CLeagueGMRecord Read(int team) {
        CLeagueGMRecord gm{};
        EXPECT_EQ(CLeagueGMInfoReader().ReadGM(team, &gm), 0u);
        return gm;
    }
    // Levels all at level, the points and a trait, so that Init deals nothing.
    static void Manager(int team, int level, int points, int epts = 0, int tpts = 0) {
        CLeagueGMRecord gm = Read(team);
        std::fill(std::begin(gm.upgrades), std::end(gm.upgrades), level);
        gm.upts = points;
        gm.tend = 3;
        gm.epts = epts;
        gm.tpts = tpts;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    }
};

} // namespace

TEST_F(GMOffice, ComputerManagersSpendTheirPointsUpToLevelNine) {
    // With ten upgrades at level 8, twelve points raise each of them once and leave 2 that nothing
    // can take.
    const struct {
        int points;
        int atNine, pointsLeft;
    } cases[] = {{3, 3, 0}, {12, 10, 2}, {0, 0, 0}};
    for (const auto& c : cases) {
        Manager(1, 8, c.points);
        // Fixes the random draw. Which upgrades get the points does not matter to the checks,
        // which count only how many reach 9.
        RAND_Seed(5);
        CGMUpgrades u;
        u.Init(1);
        u.SpendPointsCpu();
        const CLeagueGMRecord gm = Read(1);
        EXPECT_EQ(std::count(std::begin(gm.upgrades), std::end(gm.upgrades), 9), c.atNine)
            << c.points;
        EXPECT_EQ(std::count(std::begin(gm.upgrades), std::end(gm.upgrades), 8), 10 - c.atNine);
        EXPECT_EQ(gm.upts, c.pointsLeft) << c.points;
    }
}

TEST_F(GMOffice, AUserUpgradeStopsAtLevelNineAndCostsGrowByLevel) {
    Manager(2, 9, 2);
    CGMUpgrades u;
    u.Init(2);
    u.AddIntendedUpgrade(4);
    EXPECT_EQ(u.levels[4], 9);
    EXPECT_EQ(u.points, 2) << "a level of 9 keeps the points";
    Manager(2, 0, 2);
    u.Init(2);
    // Two points pay for the first two steps, so upgrade 4 ends at level 2 and the third call has
    // nothing to spend. Number 12 lies outside the ten upgrades.
    u.AddIntendedUpgrade(4);
    u.AddIntendedUpgrade(4);
    u.AddIntendedUpgrade(4);
    u.AddIntendedUpgrade(12);
    // The intended levels and points stay in the object until Execute writes them to the record.
    ASSERT_TRUE(u.Execute());
    EXPECT_EQ(Read(2).upgrades[4], 2);
    EXPECT_EQ(Read(2).upts, 0);

    // Both costs fit 25000 times the level plus one: 25000 at level 0 and 250000 at level 9.
    EXPECT_EQ(UPGRADE_GetCost(0), 25000);
    EXPECT_EQ(UPGRADE_GetCost(9), 250000);
}

TEST_F(GMOffice, AResetDeckDealsEachTraitSixTimes) {
    for (int t = 0; t < 30; ++t) {
        CLeagueGMRecord gm = Read(t);
        gm.tend = 0;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    }
    RAND_Seed(11);
    // The reset itself deals to the managers: no other call comes between it and the reading of
    // the traits. Thirty managers and five traits make six of each, with no card left.
    UPGRADE_ResetTraitDeck();
    std::map<int, int> traits;
    for (int t = 0; t < 30; ++t)
        ++traits[Read(t).tend];
    EXPECT_EQ(traits, (std::map<int, int>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}));
    EXPECT_EQ(UPGRADE_CardsLeft(), 0);
}

TEST_F(GMOffice, AccomplishmentsGiveTheirPointsLessTheCareerDiscount) {
    // Each case starts from its own career and trade totals. An upgrade point comes with each
    // hundred the career total passes: 199 and 2 make 201, which passes 200. The 99s fill ranking
    // fields that should earn nothing, because 0 there is the best rank and would bring points
    // itself.
    const struct {
        const char* what;
        int epts, tpts, category;
        CGMAccomplishmentData data;
        int points, upts;
    } cases[] = {
        {"a new manager's win", 0, 0, 0, {1}, 2, 0},
        {"a win at 10000 career points", 10000, 0, 0, {1}, 2, 0},
        {"crossing a hundred", 199, 0, 0, {1}, 2, 1},
        {"the third trade", 0, 20, 0, {0, 1}, 10, 0},
        {"a trade over the cap", 0, 50, 0, {0, 1}, 0, 0},
        {"a sell-out", 0, 0, 0, {0, 0, 1}, 2, 0},
        {"attendance rank 0", 0, 0, 1, {0, 0, 0, 0, 99}, 75, 0},
        {"attendance rank 1", 0, 0, 1, {0, 0, 0, 1, 99}, 50, 0},
        {"draft slot 0", 0, 0, 1, {0, 0, 0, 99, 0}, 75, 0},
        {"playoff result 4", 0, 0, 2, {0, 0, 0, 0, 0, 99, 4}, 100, 1},
        {"ten awards", 0, 0, 2, {0, 0, 0, 0, 0, 99, 9, 10}, 50, 0},
        {"the best manager", 0, 0, 3, {}, 125, 1},
    };
    for (const auto& c : cases) {
        Manager(4, 0, 0, c.epts, c.tpts);
        CGMAccomplishments a;
        ASSERT_TRUE(a.Init(4));
        EXPECT_EQ(a.AddPoints(c.category, c.data), c.points) << c.what;
        const CLeagueGMRecord gm = Read(4);
        EXPECT_EQ(gm.epts, c.epts + c.points) << c.what;
        EXPECT_EQ(gm.upts, c.upts) << c.what;
    }
    // The season cap of trade points: five trades of ten, then nothing.
    Manager(4, 0, 0);
    int given = 0;
    for (int k = 0; k < 6; ++k) {
        // A new object for each trade, so the season total has to come from the record's tpts: it
        // grows by 10 up to 50, and the sixth trade finds the cap reached.
        CGMAccomplishments a;
        a.Init(4);
        given = a.AddPoints(0, {0, 1});
    }
    EXPECT_EQ(Read(4).tpts, 50);
    EXPECT_EQ(given, 0) << "the sixth trade";
}
