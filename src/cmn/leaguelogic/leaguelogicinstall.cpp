/*
 * Connects the league's season code to the schedule, standings, award, trade and fantasy draft
 * code through one object that implements ILeagueLogic. LEAGUELOGIC_Install registers that object
 * and then installs the franchise logic. Several overrides only forward their arguments. Others do
 * some work first: seeding builds a temporary standings table, the game context runs a creator
 * step by step, and the draft is played to its end and copied into a plain result.
 */
#include "cmn/leaguelogic/leaguelogicinstall.h"

#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueteamstructure.h"
#include "cmn/leaguelogic/awardgiving.h"
#include "cmn/leaguelogic/fantasydraft.h"
#include "cmn/leaguelogic/franchiselogic.h"
#include "cmn/leaguelogic/leaguecontextcreator.h"
#include "cmn/leaguelogic/schedulebrain.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "cmn/leaguelogic/trademanager.h"

#include <algorithm>

namespace {

// TakeFantasyDraft checks its count against the brain's limit only, yet fills the result by the
// same team and round indexes, so both types must agree on both limits.
static_assert(LeagueFantasyDraft::kMaxTeams == CFantasyDraftBrain::kMaxTeams &&
              LeagueFantasyDraft::kMaxRounds == CFantasyDraftBrain::kMaxRounds);

// Has no data members, so one shared instance can serve every call.
class LeagueLogic : public ILeagueLogic {
public:
    bool SeedFromStandings(std::int32_t year, std::int32_t playoffs,
                           const CLeagueTeamStructure& source, CLeagueTeamStructure* dest,
                           int n) override {
        // The table lives for this call only and must be initialised for the year before seeding
        // reads it.
        CStatsBrain standings;
        SCHEDULE_InitStandingsTable(&standings, year, playoffs);
        SCHEDULE_SeedFromStandings(&standings, source, dest, n);
        return true;
    }
    void ScheduleGroup(std::uint16_t day, int games, const std::int32_t* pattern,
                       const CLeagueTeamStructure& node, int round,
                       const CLeagueTeamStructure* extra) override {
        SCHEDULE_ScheduleGroup(day, games, pattern, node, round, extra);
    }
    bool UpdatePlayoffSeries(std::int32_t a, std::int32_t b, int round, int games,
                             std::int32_t* winner, std::int32_t* loser) override {
        return SCHEDULE_UpdatePlayoffSeries(a, b, round, games, winner, loser);
    }
    int AdvanceRound(const CLeagueTeamStructure& node, CLeagueTeamStructure* winners, int games,
                     int round, CLeagueTeamStructure* losers) override {
        return SCHEDULE_AdvanceRound(node, winners, games, round, losers);
    }
    void SortBySeed(const CLeagueTeamStructure& reference, CLeagueTeamStructure* target) override {
        SCHEDULE_SortBySeed(reference, target);
    }
    bool BuildGameContext(CGameExecutor* executor, std::int32_t year, std::int32_t playoffFlag,
                          bool previousSeason) override {
        if (!executor)
            return false;
        // One flag fills both choices: 1 selects the playoff standings table as well as playoff
        // statistics.
        CLeagueContextCreator creator(executor, year, playoffFlag, playoffFlag);
        creator.WriteTeamContext();
        if (previousSeason)
            creator.WritePreviousSeasonContext();
        creator.WritePlayerStatsContext();
        creator.WriteCareerStatsContext();
        return true;
    }
    void GiveSeasonAwards(std::int32_t year) override { LEAGUE_GiveSeasonAwards(year); }
    void GivePlayoffAwards(std::int32_t year) override { LEAGUE_GivePlayoffAwards(year); }
    void TryCpuTrade() override {
        // Without a holder the trade code is given a null season.
        CLeagueHolder* holder = LEAGUE_GetHolder();
        TRADE_TryCpuTrade(holder ? holder->GetSeason() : nullptr);
    }
    void CreateTradeManager() override { TRADE_GetManager(); }
    void DestroyTradeManager() override { TRADE_DestroyManager(); }
    // On a bad argument the result is left untouched. The draft is not released here; that is the
    // separate ReleaseFantasyDraft call.
    bool TakeFantasyDraft(const std::int32_t* teams, int count, LeagueFantasyDraft* out) override {
        if (!teams || !out || count <= 0 || count > CFantasyDraftBrain::kMaxTeams) {
            LEAGUE_SetError("CLeagueSeason::FillFromFantasyDraft - %d teams", count);
            return false;
        }
        CFantasyDraftBrain* draft = CFantasyDraftBrain::Create(teams, count);
        // The pages may have left picks to make, or not run the draft at all.
        while (!draft->Finished()) {
            draft->ChooseCpuPick();
            draft->MakePick();
        }
        *out = LeagueFantasyDraft{};
        out->teamCount = draft->TeamCount();
        // A negative round count becomes 0, which leaves the pick loop empty.
        out->rounds = std::max(draft->Rounds(), 0);
        for (int s = 0; s < out->teamCount; ++s) {
            out->teams[s] = draft->TeamIndex(s);
            for (int r = 0; r < out->rounds; ++r) {
                // Slot and round give a pool row, and the row gives the player record; a null
                // record is stored as -1.
                const CLeaguePlayerRecord* p = draft->GetPoolPlayer(draft->GetSlotPick(s, r));
                out->picks[s][r] = p ? p->playerIndex : -1;
            }
        }
        return true;
    }
    void ReleaseFantasyDraft() override { FANTASYDRAFT_Release(); }
    // Returns how many indexes were written, at most max, and 0 without a draft or an output.
    int FantasyDraftPool(std::int32_t* out, int max) override {
        const CFantasyDraftBrain* draft = CFantasyDraftBrain::Get();
        int n = 0;
        for (int row = 0; draft && out && row < draft->PoolSize() && n < max; ++row)
            out[n++] = draft->GetPoolPlayerIndex(row);
        return n;
    }
};

// Static storage keeps the registered pointer valid after LEAGUELOGIC_Install returns.
LeagueLogic g_logic;

} // namespace

void LEAGUELOGIC_Install() {
    LEAGUE_SetLogic(&g_logic);
    FRANCHISE_InstallLogic();
}
