/*
 * Checks how a manager's books change: prestige, the reset for a new season, the daily effects and
 * salary charge, home game revenue, and the creation of all managers. Each test writes records to
 * the database, lets a CGMBrain work on a team or on the whole league, and reads the records
 * again. A brain has to be initialised after the records, the phase or the day it depends on are
 * set. The day's games are a shared list, loaded before the team updates and freed after them.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/gmbrain.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/core/calendar.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A franchise whose team 0 has three skaters of overall 46, 40 and 39 (96, 90
// and 89 on the 50-99 scale) with neutral modifiers.
class GMBooks : public LeagueLogicDb {
protected:
    GMBooks() : LeagueLogicDb(3) {}
    void Franchise() {
        const int ratings[3] = {44, 38, 37}; // overalls 46, 40, 39
        for (int k = 0; k < 3; ++k)
            MakeCreatedPlayer(k, k, ratings[k]);
        // The player indexes come back from the opened season and are handed to the roster, so the
        // season must be open before WriteRoster.
        const std::vector<int> league = OpenSeasonWith({2, 3, 4}, 4);
        WriteRoster(0, league, {1, 1, 1});
        {
            // The modifiers are set to 3 for all three values of each player and saved, because
            // the overalls above hold only with neutral modifiers.
            CRoster r(0);
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    r.SetModifier(i, k, 3);
            r.SavePlayersAndReload();
        }
        // The season exists only once OpenSeasonWith has run, so a test must call Franchise before
        // it uses this pointer.
        season = LEAGUE_GetHolder()->GetSeason();
        LeagueTeamList& teams = season->Teams();
        teams.count = 2;
        teams.teams[0] = 0;
        teams.teams[1] = 1;
        teams.cpu[0] = 0; // a person's team
        teams.cpu[1] = 1;
    }
    static CLeagueGMRecord Read(int team) {
        CLeagueGMRecord gm{};
        // EXPECT and not ASSERT, since a fatal check needs a function that returns void. On a
        // failed read the zeroed record is returned.
        EXPECT_EQ(CLeagueGMInfoReader().ReadGM(team, &gm), 0u);
        return gm;
    }
    static void Write(const CLeagueGMRecord& gm) { ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm)); }
    CLeagueSeason* season = nullptr;
};

} // namespace

TEST_F(GMBooks, PrestigeCountsTheBestPlayersAndThePlayoffBonus) {
    Franchise();
    // The roster's share is 30 in each case, and only the playoff part moves: 15 for a PRUN of 0,
    // 35 for 2, 50 for 4 and 60 for 5.
    for (auto [prun, ppts] : {std::pair{5, 20 + 10 + 60}, {0, 45}, {2, 65}, {4, 80}}) {
        CLeagueGMRecord gm = Read(0);
        gm.prun = prun;
        Write(gm);
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(0));
        brain.UpdatePrestigePoints();
        EXPECT_EQ(Read(0).ppts, ppts) << "PRUN " << prun;
    }
}

TEST_F(GMBooks, ANewSeasonResetsTheBooksAndRaisesPricesToTheCap) {
    Franchise();
    TUNE_ResetTables();
    for (int t : {0, 1}) {
        CLeagueGMRecord gm = Read(t);
        // One price just below the cap of 150 and one at it: the first rises by 1 and the second
        // must stay.
        gm.tpse = 149;
        gm.tppl = 150;
        gm.tvam = 7;
        // Arbitrary leftovers, so that a field the reset passed over would show.
        gm.reve = gm.expe = gm.conr = gm.atte = gm.win = 123;
        gm.mora = 9;
        Write(gm);
    }
    // The TV table the computer team's new contract is priced from.
    TUNE_tvContract = {{30, 25, 20, 15, 10, 5}, {150, 110, 80, 50, 25, 0}, 0};
    CGMBrain::ResetGMsForNewSeason();
    const CLeagueGMRecord user = Read(0), cpu = Read(1);
    EXPECT_EQ(user.tpse, 150);
    EXPECT_EQ(user.tppl, 150);
    EXPECT_EQ(user.tvam, 7) << "a person's team keeps its contract until it signs";
    // The contract's 7 counts in millions and is booked as revenue at once. The profit is already
    // less 250000, ten upgrades at 25000 each.
    EXPECT_EQ(user.reve, 7000000);
    EXPECT_EQ(user.prof, 7000000 - 250000) << "ten upgrades at level 0";
    EXPECT_EQ(user.expe, 0);
    EXPECT_EQ(user.conr, 0);
    EXPECT_EQ(user.mora, 0);
    EXPECT_EQ(user.ppts, 45);
    // The computer team (no players, prestige 15) reaches only the last threshold.
    EXPECT_EQ(cpu.tvam, 5);
    EXPECT_EQ(cpu.reve, 5000000);
}

TEST_F(GMBooks, DailyEffectsFollowTheDayTypeAndComputerTeamsStayNeutral) {
    Franchise();
    season->SetPhase(1);
    season->SetPlayoffRound(0);
    // The rows are day types and the columns endurance, attributes and morale. Row 0 is a game
    // day: from -5 each, endurance falls to -7, attributes to -6 and morale rises to -4. The last
    // row is a day off: endurance gains 3 and morale 2.
    TUNE_dayEffect = {{{-2, -1, 1}, {1, 1, 0}, {0, 2, -1}, {-1, 3, -2}, {3, 0, 2}}};
    // Today, 1 December 2003, team 0 plays team 1; day 1 of the year after
    // it is a medium practice in the league's practice string.
    std::uint16_t today = 0;
    // Month and day both count from 0, so 11 and 0 are the first of December, as in the schedule
    // row below.
    DATE_fromymd(&today, 2003, 11, 0);
    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_CURRENTDAY, today));
    ASSERT_EQ(Insert("LSCH", {{"INDX", 0},
                              {"MON_", 11},
                              {"DAY_", 0},
                              {"HOME", 0},
                              {"AWAY", 1},
                              {"STAT", 0},
                              {"ROUN", 0}}),
              0u);
    for (int t : {0, 1}) {
        CLeagueGMRecord gm = Read(t);
        // 8200000 over 82 games makes the charge of 100000 for one game.
        gm.sala = 8200000;
        gm.expe = 0;
        gm.reve = 1000000;
        // Both teams start from -5, so the computer team's zeros show that its values are set to
        // neutral and not merely left alone.
        gm.mora = gm.endu = gm.attr = -5;
        Write(gm);
    }
    // Picks up the games of the current day setting, so that setting and the schedule row must be
    // written first.
    CGMBrain::LoadTodaysGames();
    EXPECT_EQ(GMBRAIN_TodaysGameCount(), 1);
    for (int t : {0, 1}) {
        CGMBrain brain;
        ASSERT_TRUE(brain.Init(t));
        brain.RunSeasonTeamUpdate(t == 0);
    }
    CGMBrain::FreeTodaysGames();
    const CLeagueGMRecord user = Read(0), cpu = Read(1);
    EXPECT_EQ(user.mora, -4) << "a game day's effects";
    EXPECT_EQ(user.endu, -7);
    EXPECT_EQ(user.attr, -6);
    EXPECT_EQ(user.expe, 100000) << "a game's share of the payroll";
    EXPECT_EQ(user.prof, 1000000 - 100000 - 250000);
    EXPECT_EQ(cpu.mora, 0);
    EXPECT_EQ(cpu.endu, 0);
    EXPECT_EQ(cpu.attr, 0);
    EXPECT_EQ(cpu.expe, 100000);

    // The next day no game: a day off for the person's team.
    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_CURRENTDAY, today + 1));
    // The list has to be loaded again after the day changes; no schedule row matches the new day.
    CGMBrain::LoadTodaysGames();
    CGMBrain brain;
    ASSERT_TRUE(brain.Init(0));
    brain.RunSeasonTeamUpdate(true);
    CGMBrain::FreeTodaysGames();
    EXPECT_EQ(Read(0).mora, -2);
    EXPECT_EQ(Read(0).endu, -4);
    EXPECT_EQ(Read(0).expe, 100000) << "no salary charge without a game";

    // Outside the season's phases everything is neutral.
    season->SetPhase(0);
    // The same brain is initialised again, since the phase has changed since its last Init.
    ASSERT_TRUE(brain.Init(0));
    brain.RunSeasonTeamUpdate(true);
    EXPECT_EQ(Read(0).mora, 0);
}

TEST_F(GMBooks, AHomeGameBooksItsAttendanceAndRevenue) {
    Franchise();
    season->SetPhase(1);
    ASSERT_EQ(Insert("LARE", {{"INDX", 0}, {"ID__", 5}, {"TBLE", 0}}), 0u); // 15000 seats
    CLeagueGMRecord gm = Read(0);
    gm.tpse = 50;
    gm.tppl = 80;
    gm.conp = 5;
    gm.reve = 0;
    gm.conr = 0;
    gm.atte = 0;
    Write(gm);
    CGMBrain brain;
    ASSERT_TRUE(brain.Init(0));
    // Half of 15000 seats gives 7500 visitors: 375000 from tickets at 50 and 37500 from
    // concessions at 5.
    brain.AddGameRevenue(0.5f);
    const CLeagueGMRecord after = Read(0);
    EXPECT_EQ(after.atte, 7500) << "the first home game is the average";
    EXPECT_EQ(after.reve, 7500 * 50 + 7500 * 5) << "tickets and concessions";
    EXPECT_EQ(after.conr, 7500 * 5);
    // In the playoffs the playoff price, and the average stays.
    season->SetPhase(3);
    ASSERT_TRUE(brain.Init(0));
    brain.AddGameRevenue(1.0f);
    // A full house at the playoff price of 80 adds 1200000, and the concessions add 75000.
    EXPECT_EQ(Read(0).reve, after.reve + 15000 * 80 + 15000 * 5);
    EXPECT_EQ(Read(0).atte, 7500);
}

TEST_F(GMBooks, FranchiseCreationNamesEveryManagerAndDealsTraits) {
    Franchise();
    for (int t = 0; t < 30; ++t) {
        CLeagueGMRecord gm = Read(t);
        // A trait of 0 means none dealt yet, so each manager must come out with one from 1 to 5.
        gm.tend = 0;
        gm.tvam = t == 0 ? 12 : 0;
        Write(gm);
    }
    CGMBrain::CreateGMs();
    // The set drops repeats, so 30 entries mean 30 different full names.
    std::set<std::string> names;
    for (int t = 0; t < 30; ++t) {
        const CLeagueGMRecord gm = Read(t);
        EXPECT_NE(gm.firstName[0], 0) << t;
        EXPECT_NE(gm.lastName[0], 0) << t;
        names.insert(std::string(gm.firstName) + " " + gm.lastName);
        EXPECT_GE(gm.tend, 1);
        EXPECT_LE(gm.tend, 5);
    }
    EXPECT_EQ(names.size(), 30u) << "no first or last name drawn twice";
    const CLeagueGMRecord first = Read(0);
    EXPECT_EQ(first.reve, 12000000);
    EXPECT_EQ(first.prof, 12000000 - 250000);
    EXPECT_EQ(first.ppts, 20 + 10 + 15);
    // Team 1 has no contract money, so its 250000 of upgrade costs would give a negative profit,
    // which is held at 0.
    EXPECT_EQ(Read(1).prof, 0) << "never below 0";
}
