/*
 * Checks how tuning text files become the global TUNE_ tables: how keys are compared, what
 * well-formed files fill in, and what a bad or missing line leaves alone. A test may first replace
 * or remove texts in the data set, then calls Start and the loaders, and finally reads the tables.
 * The tables are shared by the whole process, so the fixture resets them before and after each
 * test.
 */
#include "cmn/leaguelogic/leaguetuning.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

TEST(TuningKeys, CaseAndATrailingColonDoNotMatter) {
    // One trailing colon is ignored on either side, not more: "TeamPointsThresholds::" still ends
    // in a colon after one is dropped. A lone colon therefore equals the empty key, and a null
    // word matches nothing.
    const struct {
        const char* word;
        const char* key;
        bool match;
    } cases[] = {
        {"TeamPointsThresholds", "TeamPointsThresholds:", true},
        {"teampointsthresholds:", "TeamPointsThresholds:", true},
        {"LastSeasonModifier:", "LastSeasonModifier", true},
        {"EUROPE", "europe", true},
        {"TeamPointsThreshold", "TeamPointsThresholds:", false},
        {"TeamPointsThresholds::", "TeamPointsThresholds:", false},
        {":", "", true},
        {"Round1:", "Round2:", false},
        {nullptr, "Round1:", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUNE_KeyMatches(c.word, c.key), c.match)
            << (c.word ? c.word : "(null)") << " / " << c.key;
}

namespace {

// An install whose tuning archive holds the texts a test gives (on top of
// the generated ones).
class TuningFiles : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        // Start from the defaults, since the second test tells a skipped command by the default
        // still standing in its cell.
        TUNE_ResetTables();
    }
    void TearDown() override {
        TUNE_ResetTables();
        LeagueTestDb::TearDown();
    }
};

} // namespace

TEST_F(TuningFiles, TheGeneratedFilesFillEveryTableAndAReloadRefillsThem) {
    Start();
    TUNE_LoadAttendance();
    TUNE_LoadContractLogic();
    TUNE_LoadGMAccomplishments();
    TUNE_LoadDayEffect();
    TUNE_LoadUpgradeEffects();
    TUNE_LoadPlayerMoralModel();
    TUNE_LoadTrading();
    TUNE_LoadTVContract();
    EXPECT_EQ(TUNE_attendance.lastSeason[0], 40);
    EXPECT_EQ(TUNE_attendance.nightOfWeek[1], 10);
    // The default here is 25, as the next test shows, so 15 can only have come from the file.
    EXPECT_EQ(TUNE_contractLogic.category[2].evaluateEvery, 15);
    EXPECT_FLOAT_EQ(TUNE_contractLogic.category[1].expensesTooMuch, 0.5f);
    EXPECT_FLOAT_EQ(TUNE_contractLogic.interest[TUNE_INTEREST_CHEAP][2][TUNE_REASON_COSTS_HIGH],
                    0.5f);
    EXPECT_EQ(TUNE_accomplishments.gmRankings[5][2], 20);
    EXPECT_EQ(TUNE_dayEffect.change[4][0], 3);
    EXPECT_EQ(TUNE_upgradeEffects.lockerRoom[9], 9);
    EXPECT_EQ(TUNE_upgradeEffects.equipment[9], 3);
    EXPECT_EQ(TUNE_moraleModel.lockerModifiers[9], 10);
    EXPECT_EQ(TUNE_moraleModel.moraleModifiers[5], -5);
    EXPECT_EQ(TUNE_trading.rounds[4][29], 20);
    EXPECT_EQ(TUNE_tvContract.contractDollars[0], 30);
    EXPECT_EQ(TUNE_tvContract.franchiseYear, 1);

    // Spoiling a filled cell shows that a second load writes the table again instead of treating
    // it as done.
    TUNE_moraleModel.lockerModifiers[9] = 0;
    TUNE_LoadPlayerMoralModel();
    EXPECT_EQ(TUNE_moraleModel.lockerModifiers[9], 10) << "a reload refills";
}

TEST_F(TuningFiles, KeysFillTheirCellsAndBadCommandsChangeNothing) {
    // A category line directs the commands after it, so 40 lands in category 0 and the rest in
    // category 2. Percentages and counts out of ten are stored as fractions: 50 becomes 0.5, and 5
    // lost games of ten also 0.5.
    data.tuning["gm_contract_logic.txt"] =
        "EVALUATE_FREE_AGENTS_AND_ROSTER_EVERY_X_TIMES_OUT_OF_100: 40\n"
        "GMCATEGORY_CHEAP:\n"
        "PERCENTAGE_OF_AVERAGE_TEAM_EXPENSES_IS_TOO_MUCH_WHEN_OVER: 50\n"
        "NUMBER_OF_LAST_TEN_GAMES_LOST_TO_GET_US_WORRIED: 5\n"
        "PRESTIGE_POSITIONS_WANTED: GOALIES 4\n"
        "PRESTIGE_POSITIONS_WANTED: CENTRES 9\n"
        "PRESTIGE_POSITIONS_WANTED: FORWARDS\n"
        "INTEREST_IN_YOUNG_FREE_AGENTS_WHEN_TEAM_SUCKS: 0.75\n"
        "PRESTIGE_POSITION_FILLING_INTEREST:\n";
    // Commands sharing a prefix fill successive rows, so draft_position_a goes to row 0 and
    // draft_position_b to row 1. A row needs its full number of values, which trade_moves lacks
    // here.
    data.tuning["tuneGMAccomplishments.txt"] =
        "draft_position_a: 0 3 90\ndraft_position_b: 3 7 45\ntrade_moves: 7\n"
        "playoffs_1: 1 2 3\nplayoffs_2: 4 99\n";
    // The number at the end of the key is a level counted from 1, so SCOUTING3 fills index 2 and
    // lockerroom10 index 9. Level 11 is past the ten entries, and travel1 has no value to store.
    data.tuning["tuneUpgradeEffects.txt"] =
        "SCOUTING3: 12\nscouting11: 5\nscouting: 4\nlockerroom10: 8\ntravel1:\n";
    // A day type takes three changes: two are too few and leave the row alone, while the fourth
    // value for dayoff is ignored.
    data.tuning["tuneDayEffect.txt"] = "game: 1 2\ndayoff: -1 -2 -3 -4\n";
    data.tuning["tunePlayerMoralModel.txt"] = "MoralThresholds: 9 8 7 6 5 4 3 2\n";
    data.tuning.erase("tuneTrading.txt");
    // Texts must be changed before Start, which builds the install the loaders read from.
    Start();
    TUNE_LoadContractLogic();
    TUNE_LoadGMAccomplishments();
    TUNE_LoadUpgradeEffects();
    TUNE_LoadDayEffect();
    TUNE_LoadPlayerMoralModel();
    TUNE_LoadTrading();

    const TuneContractLogic& c = TUNE_contractLogic;
    EXPECT_EQ(c.category[0].evaluateEvery, 40) << "before any category line: category 0";
    // The other categories keep the default, so the early 40 was not spread to all of them.
    EXPECT_EQ(c.category[1].evaluateEvery, 25);
    EXPECT_EQ(c.category[2].evaluateEvery, 25);
    EXPECT_FLOAT_EQ(c.category[2].expensesTooMuch, 0.5f);
    EXPECT_FLOAT_EQ(c.category[2].lastTenLost, 0.5f);
    EXPECT_EQ(c.category[2].positionsWanted[2], 4);
    EXPECT_EQ(c.category[2].positionsWanted[0], 3) << "a group word without its count";
    EXPECT_FLOAT_EQ(c.category[2].prestigeFillingInterest, 0.2f) << "no argument: skipped";
    EXPECT_FLOAT_EQ(c.interest[TUNE_INTEREST_YOUNG][2][TUNE_REASON_TEAM_SUCKS], 0.75f);
    EXPECT_FLOAT_EQ(c.interest[TUNE_INTEREST_YOUNG][1][TUNE_REASON_TEAM_SUCKS], 0.2f);

    const TuneAccomplishments& a = TUNE_accomplishments;
    EXPECT_EQ(a.draftPosition[0][2], 90);
    EXPECT_EQ(a.draftPosition[1][1], 7) << "the second prefix command fills row 1";
    // No third draft_position line was given, so row 2 still has its default.
    EXPECT_EQ(a.draftPosition[2][2], 25);
    EXPECT_EQ(a.tradeMoves[0], 10) << "one value of two: skipped";
    EXPECT_EQ(a.playoffs[0][1], 2) << "extra values ignored";
    EXPECT_EQ(a.playoffs[1][0], 4);
    EXPECT_EQ(a.playoffs[2][1], 40);

    EXPECT_EQ(TUNE_upgradeEffects.scouting[2], 12) << "letter case does not matter";
    EXPECT_EQ(TUNE_upgradeEffects.lockerRoom[9], 8);
    EXPECT_EQ(TUNE_upgradeEffects.scouting[0], 0) << "no level 11, no bare word";
    EXPECT_EQ(TUNE_upgradeEffects.travel[0], 0);

    EXPECT_EQ(TUNE_dayEffect.change[0][0], 0) << "fewer than three values: skipped";
    EXPECT_EQ(TUNE_dayEffect.change[4][2], -3);

    EXPECT_EQ(TUNE_moraleModel.moraleThresholds[5], 4) << "six entries, the rest ignored";
    EXPECT_EQ(TUNE_trading.bestValue, 92) << "a missing file leaves the defaults";
    // Sampled from separate rounds, these show that the whole reduction table keeps its defaults,
    // not just the single values.
    EXPECT_EQ(TUNE_trading.rounds[0][5], 1);
    EXPECT_EQ(TUNE_trading.rounds[3][29], 14);
}
