#include "cmn/league/leaguelogicapi.h"

#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguefranchiselogic.h"
#include "cmn/league/leagueteamstructure.h"

namespace {
class NoLogic : public ILeagueLogic {
public:
    bool SeedFromStandings(std::int32_t, std::int32_t, const CLeagueTeamStructure&,
                           CLeagueTeamStructure* dest, int) override {
        // Freed before failing, so an earlier seeding is not left there as if it were the answer.
        if (dest)
            dest->Free();
        LEAGUE_SetError("SCHEDULE_SeedFromStandings - no league logic is installed");
        return false;
    }
    void ScheduleGroup(std::uint16_t, int, const std::int32_t*, const CLeagueTeamStructure&, int,
                       const CLeagueTeamStructure*) override {
        // With no return value, the league error is the only sign that no games were made.
        LEAGUE_SetError("SCHEDULE_ScheduleGroup - no league logic is installed");
    }
    bool UpdatePlayoffSeries(std::int32_t, std::int32_t, int, int, std::int32_t*,
                             std::int32_t*) override {
        // Winner and loser stay unwritten; they mean something only after true.
        return false;
    }
    int AdvanceRound(const CLeagueTeamStructure&, CLeagueTeamStructure*, int, int,
                     CLeagueTeamStructure*) override {
        // 0 reads as a series still open, so the round is not taken as decided.
        return 0;
    }
    void SortBySeed(const CLeagueTeamStructure&, CLeagueTeamStructure*) override {}
    bool BuildGameContext(CGameExecutor*, std::int32_t, std::int32_t, bool) override {
        LEAGUE_SetError("CLeague::BuildGameContext - no league logic is installed");
        return false;
    }
    void GiveSeasonAwards(std::int32_t) override {}
    void GivePlayoffAwards(std::int32_t) override {}
    void TryCpuTrade() override {}
    void CreateTradeManager() override {}
    void DestroyTradeManager() override {}
    bool TakeFantasyDraft(const std::int32_t*, int, LeagueFantasyDraft*) override {
        LEAGUE_SetError("CLeagueSeason::FillFromFantasyDraft - no league logic is installed");
        return false;
    }
    void ReleaseFantasyDraft() override {}
    int FantasyDraftPool(std::int32_t*, int) override { return 0; }
};
NoLogic g_none;
ILeagueLogic* g_logic = &g_none;
} // namespace

void LEAGUE_SetLogic(ILeagueLogic* logic) {
    g_logic = logic ? logic : &g_none;
    // Uninstalling the league logic takes the franchise's with it.
    if (!logic)
        LEAGUE_SetFranchiseLogic(nullptr);
}

ILeagueLogic& LEAGUE_Logic() {
    return *g_logic;
}
