/*
 * Loads one team's GM row, arena, standings and next home game in the constructor, then derives
 * revenue and expense figures from a projected attendance. Changing a price alters only the copy
 * of the GM row held here and reruns the projection; SavePrices is the step that writes prices
 * out. The schedule and score lists are shared between live objects through a user count, raised
 * in the constructor and lowered in the destructor. The yearly figures add amounts already in the
 * GM row to an estimate for the games left.
 */
#include "cmn/leaguelogic/teamfinancials.h"

#include "cmn/league/holder.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/leaguelogic/attendancemodel.h"
#include "cmn/leaguelogic/gmupgrades.h"

#include <algorithm>
#include <memory>

namespace {

// The schedule and the recorded scores every finance page shares while any
// is open.
struct SharedLists {
    CLeagueGameReader games;
    CLeagueGameStatReader scores;
};
std::unique_ptr<SharedLists> g_lists;
int g_users = 0;

// The first user reads both lists and later users get the same copy, so scores recorded meanwhile
// stay unseen until the last user has dropped them.
SharedLists* Acquire() {
    if (g_users++ == 0) {
        g_lists = std::make_unique<SharedLists>();
        g_lists->games.ReadAllGames();
        g_lists->scores.ReadAllScores();
    }
    return g_lists.get();
}

void Drop() {
    if (g_users > 0 && --g_users == 0)
        g_lists.reset();
}

// Both ends of the range are included, and a level outside 0..UPGRADE_MAXLEVEL is priced as the
// nearest end.
std::int32_t UpgradeCosts(const CLeagueGMRecord& gm, int first, int last) {
    std::int32_t sum = 0;
    for (int u = first; u <= last; ++u)
        sum += UPGRADE_GetCost(std::clamp(gm.upgrades[u], 0, UPGRADE_MAXLEVEL));
    return sum;
}

} // namespace

CTeamFinancials::CTeamFinancials(std::int32_t team, bool playoff)
    : m_team(team), m_playoff(playoff) {
    SharedLists* lists = Acquire();
    CLeagueGMInfoReader().ReadGM(team, &m_gm);
    CLeagueArenaRecord arena{};
    if (CLeagueArenaReader().ReadArena(team, &arena))
        capacity = arena.capacity;

    const std::int32_t year = CLeagueSettingsReader().GetSeasonYear();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    const std::int32_t round = season ? season->PlayoffRound() : 0;
    CLeagueStandings s{};
    CLeagueStandingsReader reader;
    // In rounds 1 to 4 no season games are left, so the yearly estimates shrink to what the GM row
    // already holds.
    if (round >= 1 && round <= 4) {
        reader.ReadStandings(team, year, 1, &s);
        remainingGames = remainingHomeGames = 0;
    } else {
        reader.ReadStandings(team, year, round == 0 ? 0 : 2, &s);
        // With 30 games played 52 remain; a home record of 10-5-1 leaves 25 of the 41 home games.
        remainingGames = 82 - s.Games();
        remainingHomeGames = 41 - (s.HWIN + s.HLOS + s.HTIE);
    }

    // A game is played exactly when its box score exists; scores are kept
    // for games 0 .. count - 1.
    const std::int32_t recorded = lists->scores.CountScores();
    for (int g = 0; g < lists->games.Count(); ++g) {
        CLeagueGameRecord game{};
        // The first unplayed home game in list order wins, so the schedule's order decides which
        // game is next.
        if (lists->games.GetGame(g, &game) && game.home == team && game.game >= recorded) {
            nextGame = game;
            hasNextGame = true;
            break;
        }
    }
    // Runs last because it needs the prices, the capacity and the next game set above.
    Project();
}

CTeamFinancials::~CTeamFinancials() {
    Drop();
}

void CTeamFinancials::Project() {
    m_projected = 0;
    if (hasNextGame) {
        CAttendanceModel model(nextGame.home, nextGame.away);
        model.SetBasePrice(m_playoff ? m_gm.tppl : m_gm.tpse);
        model.SetPlayoff(m_playoff);
        // Whole numbers: a float 0.01 would cut 20 % of 15000 seats to 2999.
        m_projected = std::int32_t(std::int64_t(model.GetAttendancePercent()) * capacity / 100);
    }
    // A nonzero atte takes precedence for the fill rate only; the revenue getters keep using
    // m_projected, which follows the price.
    const std::int32_t seats = m_gm.atte != 0 ? m_gm.atte : m_projected;
    fillRate = capacity > 0 ? float(seats) / float(capacity) : 0.0f;
}

void CTeamFinancials::SetSeasonPrice(std::int32_t price) {
    m_gm.tpse = price;
    Project();
}

void CTeamFinancials::SetPlayoffPrice(std::int32_t price) {
    m_gm.tppl = price;
    Project();
}

// Rereads the row and replaces just the two prices, so other fields changed since construction are
// not overwritten with old values.
bool CTeamFinancials::SavePrices() {
    CLeagueGMRecord gm{};
    {
        CLeagueGMInfoReader reader;
        if (reader.ReadGM(m_team, &gm) != 0)
            return false;
    }
    gm.tpse = m_gm.tpse;
    gm.tppl = m_gm.tppl;
    CLeagueGMInfoWriter writer;
    return writer.WriteGM(gm);
}

std::int32_t CTeamFinancials::GetAverageAttendance() const {
    return std::int32_t(float(capacity) * fillRate);
}

std::int64_t CTeamFinancials::GetConcessionRevenue() const {
    return std::int64_t(m_projected) * remainingHomeGames * m_gm.conp + m_gm.conr;
}

std::int32_t CTeamFinancials::GetFacilitiesExpense() const {
    return UpgradeCosts(m_gm, 5, 9);
}

std::int32_t CTeamFinancials::GetStaffExpense() const {
    return UpgradeCosts(m_gm, 0, 4);
}

std::int64_t CTeamFinancials::GetGameDayRevenue() const {
    return std::int64_t(m_projected) * (m_gm.conp + (m_playoff ? m_gm.tppl : m_gm.tpse));
}

// The salary total is prorated by games left: with 41 of 82 remaining, half of sala is added to
// expe.
std::int64_t CTeamFinancials::GetPlayerSalariesExpense() const {
    return std::int64_t(remainingGames) * m_gm.sala / 82 + m_gm.expe;
}

std::int64_t CTeamFinancials::GetPlayoffTicketRevenue() const {
    return std::int64_t(m_projected) * m_gm.tppl;
}

std::int64_t CTeamFinancials::GetTVContractRevenue() const {
    return m_gm.tvsi ? std::int64_t(m_gm.tvam) * 1000000 : 0;
}

// Concessions and TV money are taken out of reve here because they have getters of their own.
std::int64_t CTeamFinancials::GetSeasonRevenue() const {
    return std::int64_t(m_projected) * remainingHomeGames * m_gm.tpse + m_gm.reve - m_gm.conr -
           GetTVContractRevenue();
}

std::int64_t CTeamFinancials::GetYearlyExpense() const {
    return std::int64_t(GetOperationCost()) + GetFacilitiesExpense() + GetStaffExpense() +
           GetPlayerSalariesExpense();
}

// Equals GetSeasonRevenue plus GetConcessionRevenue plus GetTVContractRevenue; a change to one of
// them must keep that sum.
std::int64_t CTeamFinancials::GetYearlyRevenue() const {
    return m_gm.reve + std::int64_t(m_projected) * remainingHomeGames * (m_gm.conp + m_gm.tpse);
}

std::int64_t CTeamFinancials::GetProjectedProfit() const {
    return GetYearlyRevenue() - GetYearlyExpense();
}
