/*
 * Connects the league's franchise season to the code that acts for the general managers. One
 * object without data of its own implements the league's interface, and FRANCHISE_InstallLogic
 * hands it over. Its methods build short-lived helpers that read a team's GM row, change a copy
 * and write it back, so the order in which helpers open and close on the same team matters. The
 * accomplishment methods first read the teams in a given order and then turn a team's place in
 * that list into points.
 */
#include "cmn/leaguelogic/franchiselogic.h"

#include "cmn/league/leaguefranchiselogic.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/attendancemodel.h"
#include "cmn/leaguelogic/gmaccomplishments.h"
#include "cmn/leaguelogic/gmbrain.h"
#include "cmn/leaguelogic/gmupgrades.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/retire.h"
#include "cmn/leaguelogic/rookiedraft.h"
#include "cmn/leaguelogic/rookiegen.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statsbrain.h"

#include <vector>

namespace {

constexpr int kOrderYearPoints = 3;
constexpr int kOrderAttendance = 6;
constexpr int kOrderProfit = 7;
constexpr int kTeamColumn = 9;

// The GM indexes (teams) in the reader's order.
std::vector<std::int32_t> GMOrder(int order) {
    // The indexes are copied out before a caller starts awarding, so points written to the rows
    // later cannot change the order while it is being walked.
    CLeagueGMInfoReader reader;
    reader.ReadAllGMs(order);
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        CLeagueGMRecord gm{};
        reader.GetGM(i, &gm);
        out.push_back(gm.index);
    }
    return out;
}

// Returns the size of the list when the team is missing, one past the last valid place: in {4, 7,
// 2} team 7 gives 1 and team 9 gives 3.
std::int32_t PositionOf(const std::vector<std::int32_t>& order, std::int32_t team) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == team)
            return std::int32_t(i);
    return std::int32_t(order.size());
}

// A team without a GM row is skipped. Nothing needs saving here, because the called AddPoints
// writes the row itself when points were earned.
void AddPoints(std::int32_t team, int category, const CGMAccomplishmentData& data) {
    CGMAccomplishments a;
    if (a.Init(team))
        a.AddPoints(category, data);
}

class FranchiseLogic : public ILeagueFranchiseLogic {
public:
    void CreateGMs() override { CGMBrain::CreateGMs(); }
    void ReloadTuning() override {
        TUNE_LoadAttendance();
        TUNE_LoadContractLogic();
        TUNE_LoadGMAccomplishments();
        TUNE_LoadDayEffect();
        TUNE_LoadUpgradeEffects();
        TUNE_LoadPlayerMoralModel();
        TUNE_LoadTrading();
        ROOKIEDRAFT_InitTables();
    }
    void MakeCpuMove(std::int32_t team) override {
        CGMBrain brain;
        if (brain.Init(team))
            brain.MakeMove();
        brain.Shutdown();
    }
    // For a person's team the contracts just lose a year or run out; a computer team also
    // negotiates new ones.
    void RunContracts(std::int32_t team, bool person) override {
        CGMBrain brain;
        if (brain.Init(team)) {
            if (person)
                brain.AdvanceContractYear();
            else
                brain.RenewContractsCpu();
        }
        brain.Shutdown();
    }
    void RunRetirements() override { RETIRE_RunRetirements(); }
    void RunSeasonTeamUpdates(const bool* person, int teams) override {
        // Loaded once for the whole loop, since each brain's update reads the same shared list of
        // games.
        CGMBrain::LoadTodaysGames();
        for (int t = 0; t < teams; ++t) {
            if (!person[t]) {
                // Upgrades are bought before the brain's Init, because Init copies the GM row and
                // the update writes that copy back; a row changed in between would be overwritten.
                CGMUpgrades upgrades;
                upgrades.Init(t);
                upgrades.SpendPointsCpu();
            }
            CGMBrain brain;
            if (brain.Init(t))
                brain.RunSeasonTeamUpdate(person[t]);
            brain.Shutdown();
        }
        CGMBrain::FreeTodaysGames();
    }
    void SignDraftPicks(std::int32_t team, bool person) override {
        CGMBrain brain;
        if (brain.Init(team)) {
            if (person)
                brain.DropUnsignedDraftPicks();
            else
                brain.AutoSignUnsignedDraftPicks();
        }
        brain.Shutdown();
    }
    // Returns -1 when no computer team owns a pick, as team 0 is a valid answer.
    std::int32_t FirstComputerTeamWithPicks(const bool* person, int teams) override {
        for (int t = 0; t < teams; ++t) {
            if (person[t])
                continue;
            CLeagueRosterInfoReader reader;
            reader.ReadDraftPicksOfOwner(t);
            if (reader.DraftPickCount() > 0)
                return t;
        }
        return -1;
    }
    void ResetGMsForNewSeason() override { CGMBrain::ResetGMsForNewSeason(); }
    void ReloadFranchiseData() override { ROSTER_ReloadFranchiseData(); }
    void GenerateRookieClass(int count) override {
        ROOKIEGEN_GenerateDraftClass(count);
        ROOKIEDRAFT_InitTables();
    }
    void AutoDraft() override { ROOKIEDRAFT_AutoComplete(); }
    void AddSeasonAccomplishments(std::int32_t year) override {
        const std::vector<std::int32_t> attendance = GMOrder(kOrderAttendance);
        CStatsBrain standings;
        standings.Init(STATS_TEAMS, year, 0);
        standings.Sort(STATSCOL_POINTS, 0, 0);
        const std::int32_t rows = standings.GetRowCount();
        for (std::int32_t team : attendance) {
            CGMAccomplishmentData data;
            data.attendanceRank = PositionOf(attendance, team);
            // The slot counts from the bottom of the sorted standings: of 30 rows the last (r =
            // 29) gives 0 and the first gives 29.
            for (std::int32_t r = 0; r < rows; ++r) {
                StatsCell cell;
                standings.GetRow(r, kTeamColumn, &cell);
                if (cell.type == STATSCELL_INT && cell.i == team)
                    data.draftPosition = std::uint8_t(rows - 1 - r);
            }
            AddPoints(team, 1, data);
        }
    }
    void AddPlayoffAccomplishments() override {
        const std::vector<std::int32_t> profit = GMOrder(kOrderProfit);
        for (std::int32_t team : profit) {
            const std::int32_t status = CLeagueTeamInfoReader().GetTeamStatus(team);
            CGMAccomplishmentData data;
            data.profitRank = PositionOf(profit, team);
            data.playoffResult = std::uint8_t(FRANCHISE_PlayoffResult(status));
            AddPoints(team, 2, data);
            // Read only after AddPoints has saved. A record fetched earlier would put the old
            // point totals back when it is written below.
            CLeagueGMRecord gm{};
            if (CLeagueGMInfoReader().ReadGM(team, &gm) != 0)
                continue;
            // The run stored here later sets the playoff part of the prestige points.
            gm.prun = FRANCHISE_PlayoffRun(status);
            gm.cups += status == 10;
            CLeagueGMInfoWriter().WriteGM(gm);
        }
    }
    void AddRankAccomplishments() override {
        const std::vector<std::int32_t> ranks = GMOrder(kOrderYearPoints);
        for (std::size_t k = 0; k < ranks.size(); ++k) {
            CGMAccomplishmentData data;
            data.gmRank = std::uint8_t(k);
            AddPoints(ranks[k], 3, data);
        }
    }
    // Each brain is shut down before the points are added, because both write the same GM row. The
    // home team alone earns revenue and can be credited with a sell-out, and after a tie neither
    // side counts as the winner.
    void AfterGame(std::int32_t home, std::int32_t away, std::int32_t homeScore,
                   std::int32_t awayScore, float attendance) override {
        {
            CGMBrain brain;
            if (brain.Init(home)) {
                brain.UpdatePrestigePoints();
                brain.AddGameRevenue(attendance);
                brain.UpdatePlayerMorale();
            }
            brain.Shutdown();
        }
        {
            CGMBrain brain;
            if (brain.Init(away)) {
                brain.UpdatePrestigePoints();
                brain.UpdatePlayerMorale();
            }
            brain.Shutdown();
        }
        CGMAccomplishmentData data;
        data.won = homeScore > awayScore;
        data.sellOut = attendance >= 1.0f;
        AddPoints(home, 0, data);
        data.won = awayScore > homeScore;
        data.sellOut = 0;
        AddPoints(away, 0, data);
    }
    float AttendanceFraction(std::int32_t home, std::int32_t away) override {
        // In single precision 100 * 0.01f rounds to exactly 1.0f, so a full house meets the
        // sell-out test of AfterGame.
        return float(CAttendanceModel(home, away).GetAttendancePercent()) * 0.01f;
    }
};

FranchiseLogic g_logic;

} // namespace

// The result is matched against the first column of the playoff tuning rows. Any status outside
// 7..14 also gives 0 and so shares a row with 7 and 11.
int FRANCHISE_PlayoffResult(std::int32_t status) {
    switch (status) {
    case 7:
    case 11:
        return 0;
    case 8:
    case 12:
        return 1;
    case 9:
    case 13:
        return 2;
    case 14:
        return 3;
    case 10:
        return 4;
    default:
        return 0;
    }
}

// GMBRAIN_PlayoffBonus turns the result into prestige: status 9 gives 3 and thus 50 points, status
// 10 gives 5 and thus 60.
std::int32_t FRANCHISE_PlayoffRun(std::int32_t status) {
    if (status >= 7 && status <= 9)
        return status - 6;
    if (status == 10)
        return 5;
    if (status >= 11 && status <= 14)
        return status - 10;
    return 0;
}

// The league gets a pointer to an object of static lifetime, so nobody has to free it.
void FRANCHISE_InstallLogic() {
    LEAGUE_SetFranchiseLogic(&g_logic);
}
