/*
 * Fills the team's contract rows once, at construction, using the base year and phase 0 when no
 * season is open, then leaves the skater filter set for the first view.
 */
#include "cmn/leaguelogic/negotiationstatsbrain.h"

#include "cmn/league/holder.h"
#include "cmn/league/leagueseason.h"

namespace {

constexpr std::int32_t kSigningPhase = 6;
constexpr std::int32_t kSkaters = 0;

} // namespace

CNegotiationStatsBrain::CNegotiationStatsBrain(std::int32_t team) : CStatsBrain(team) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    const CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    const std::int32_t year = season ? season->Year() : LEAGUE_LEAGUEYEARBASE;
    const std::int32_t phase = season ? season->Phase() : 0;
    SetPositionFilter(-1);
    FillRosterAndPicks(year, phase == kSigningPhase);
    SetPositionFilter(kSkaters);
}
