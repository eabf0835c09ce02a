/*
 * Pins down the money side of a franchise with worked numbers: what a player asks and which offers
 * he takes, how attendance follows price and results, and what the finance page projects.
 * Franchise() writes the contract, the salary limits and the GM record first; the models are built
 * or initialised after that, and again once a test has changed the data. Random draws are steered
 * by choosing a seed.
 */
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/attendancemodel.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/revenuemodel.h"
#include "cmn/leaguelogic/teamfinancials.h"
#include "lib/platform/math/random.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A franchise with one league player (index 0) on team 0, whose GM has the
// legal upgrade at level 5 (factor 1.0).
class Revenue : public LeagueLogicDb {
protected:
    Revenue() : LeagueLogicDb(1) {}
    void Franchise(std::int32_t salary) {
        MakeCreatedPlayer(0, 0, 10);
        ASSERT_EQ(OpenSeasonWith({2}, 4), std::vector<int>{0});
        // As franchise creation writes them.
        ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_MINSALARY, 300000));
        ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_MAXSALARY, 12000000));
        CLeagueContract c;
        c.salary = salary;
        c.years = 2;
        c.player = 0;
        ASSERT_TRUE(CLeaguePlayerWriter().WriteContract(c));
        // Read first, then one field changed: writing back a blank record would wipe the GM's
        // other values.
        CLeagueGMRecord gm{};
        ASSERT_EQ(CLeagueGMInfoReader().ReadGM(0, &gm), 0u);
        gm.upgrades[4] = 5;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    }
    // A seed whose first draw modulo 20 is the wanted value.
    static std::uint32_t SeedDrawing(int wanted) {
        // The search itself uses up a draw, so callers must seed again with the result to get the
        // wanted value first.
        for (std::uint32_t seed = 1;; ++seed) {
            RAND_Seed(seed);
            if (RAND_Next() % 20 == wanted)
                return seed;
        }
    }
};

} // namespace

TEST_F(Revenue, FairSalariesAndAsksFollowTheirTables) {
    Franchise(2000000);
    CRevenueModel m;
    m.Init();
    EXPECT_EQ(m.GetFairSalary(0), 300000);
    EXPECT_EQ(m.GetFairSalary(30), 1200000);
    EXPECT_EQ(m.GetFairSalary(49), 12000000);
    EXPECT_EQ(m.GetAsk(0, 2, 0), 2100000) << "the salary beats the fair salary; growth 1.05";
    // Nine years are priced as six: 2000000 x 1.26 = 2520000.
    EXPECT_EQ(m.GetAsk(0, 9, 0), 2520000) << "years clamped to 6";
    EXPECT_EQ(m.GetContractAsk(0, 0), 2730000) << "the shown ask: 13 / 10";

    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_STARTYEAR, 2004));
    CLeagueContract c;
    c.salary = 20000000;
    c.years = 2;
    c.player = 0;
    ASSERT_TRUE(CLeaguePlayerWriter().WriteContract(c));
    // Initialised again after the writes. 20000000 x 1.05 would be 21000000, so the 14000000 limit
    // decides.
    m.Init();
    EXPECT_EQ(m.GetAsk(0, 2, 0), 14000000) << "over the ceiling in 2004";
}

TEST_F(Revenue, AnOfferPassesWhenItReachesTheAskTimesTheDraw) {
    Franchise(2000000);
    CRevenueModel m;
    m.Init();
    RAND_Seed(SeedDrawing(0));
    EXPECT_EQ(m.EvaluateOffer(0, 50000000, 2, 0), 2) << "the maximum salary, no draw";
    // Draw 19 sets the bar at 2100000 x 0.81 = 1701000, which the offer just reaches; 2 means
    // accepted.
    RAND_Seed(SeedDrawing(19));
    EXPECT_EQ(m.EvaluateOffer(0, 1701000, 2, 0), 2) << "81 % of 2100000 with the 0.81 draw";
    // Draw 18 sets it at 2100000 x 0.82 = 1722000, so the same money is refused with 0.
    RAND_Seed(SeedDrawing(18));
    EXPECT_EQ(m.EvaluateFreeAgentOffer(0, 1701000, 2, 0), 0) << "the 0.82 draw";
}

TEST_F(Revenue, AttendanceAddsItsTablesLessThePrice) {
    Franchise(0);
    TUNE_ResetTables();
    {
        CAttendanceModel a(0, 1);
        a.SetBasePrice(70);
        a.SetPlayoff(false);
        EXPECT_EQ(a.GetAttendancePercent(), 0) << "77 - 70 - 7";
    }
    // The tables are filled before the second model is built. Both win tables use the band of 50
    // %, which is 4.
    TUNE_attendance.lastSeason[5] = 20; // no playoff result
    TUNE_attendance.homeWin[ATTENDANCE_Band(50)] = 8;
    TUNE_attendance.visitWin[ATTENDANCE_Band(50)] = 2;
    CAttendanceModel a(0, 1);
    EXPECT_EQ(a.home.pointsPercent, 50) << "under five games: 50 %";
    a.SetBasePrice(40);
    // The sum is 60; a playoff game drops the 7 and gives 67.
    EXPECT_EQ(a.GetAttendancePercent(), 77 + 20 + 8 + 2 - 40 - 7);
    a.SetPlayoff(true);
    EXPECT_EQ(a.GetAttendancePercent(), 77 + 20 + 8 + 2 - 40);
    // At price 0 the playoff sum would be 107.
    a.SetBasePrice(0);
    EXPECT_EQ(a.GetAttendancePercent(), 100) << "at most 100";

    // The cases sit on the edges: 90 and 89 split bands 0 and 1, while 19 and 0 stay in band 7
    // with 20.
    const struct {
        int percent, band;
    } bands[] = {{100, 0}, {90, 0}, {89, 1}, {50, 4}, {20, 7}, {19, 7}, {0, 7}};
    for (const auto& b : bands)
        EXPECT_EQ(ATTENDANCE_Band(b.percent), b.band) << b.percent;
}

TEST_F(Revenue, TheFinancePageProjectsTheNextHomeGame) {
    Franchise(0);
    TUNE_ResetTables();
    ASSERT_EQ(Insert("LARE", {{"INDX", 0}, {"ID__", 5}, {"TBLE", 0}}), 0u); // 15000 seats
    // Starts from the stored record, so the legal level 5 set by Franchise survives for the staff
    // expense below.
    CLeagueGMRecord gm{};
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(0, &gm), 0u);
    gm.tpse = 50;
    gm.tppl = 90;
    gm.conp = 5;
    gm.sala = 8200000;
    gm.expe = 0;
    gm.reve = 1000000;
    gm.conr = 0;
    gm.atte = 0;
    gm.tvam = 10;
    gm.tvsi = 1;
    ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    // The SQL text spells table names backwards: HCSL is the LSCH of the insert further down.
    ASSERT_EQ(Sql("delete from 'HCSL'\n"), 0u);
    {
        CTeamFinancials f(0, false);
        EXPECT_FALSE(f.hasNextGame);
        EXPECT_EQ(f.GetNextGameAttendance(), 0) << "no home game left";
        // The schedule is empty here, so these season counts do not come from its rows.
        EXPECT_EQ(f.remainingGames, 82);
        EXPECT_EQ(f.remainingHomeGames, 41);
        EXPECT_EQ(f.GetStaffExpense(), 4 * 25000 + 150000) << "legal at level 5";
        EXPECT_EQ(f.GetPlayerSalariesExpense(), 8200000);
        EXPECT_EQ(f.GetYearlyExpense(), 7000000 + 125000 + 250000 + 8200000);
        EXPECT_EQ(f.GetSeasonRevenue(), 1000000 - 10000000) << "less the TV revenue";
    }
    ASSERT_EQ(Insert("LSCH", {{"INDX", 0},
                              {"MON_", 11},
                              {"DAY_", 0},
                              {"HOME", 0},
                              {"AWAY", 1},
                              {"STAT", 0},
                              {"ROUN", 0}}),
              0u);
    // Built anew after the insert, so that it finds the game. 20 % of 15000 seats is 3000.
    CTeamFinancials f(0, false);
    ASSERT_TRUE(f.hasNextGame);
    EXPECT_EQ(f.GetNextGameAttendance(), 15000 * (77 - 50 - 7) / 100);
    EXPECT_EQ(f.GetGameDayRevenue(), 3000 * (5 + 50));
    EXPECT_EQ(f.GetAverageAttendance(), 3000) << "no average yet: the projection";
    // At 60 the share falls to 77 - 60 - 7 = 10 %, so the projection follows the new price before
    // it is saved.
    f.SetSeasonPrice(60);
    EXPECT_EQ(f.GetNextGameAttendance(), 1500);
    ASSERT_TRUE(f.SavePrices());
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(0, &gm), 0u);
    EXPECT_EQ(gm.tpse, 60);
}
