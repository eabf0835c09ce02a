#include "cmn/automation/teamperformance.h"

#include "cmn/automation/comutil.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/statsbrain.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTeamColumn = 9;
constexpr int kShortNameColumn = 2;
constexpr int kStarsColumn = 51;
constexpr int kPointsColumn = 49;
constexpr int kLeaders = 4;
constexpr std::int32_t kNoSeasonYear = 2002;

CLeagueSeason* Season() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

// The team's row of a team table, whatever node of the structure holds it;
// -1 when it has none.
std::int32_t TeamRow(CStatsBrain& table, std::int32_t team) {
    table.SetFilter(STATSFILTER_STRUCTURE, -1);
    for (std::int32_t r = 0; r < table.GetRowCount(); ++r) {
        StatsCell cell;
        table.GetRow(r, kTeamColumn, &cell);
        if (cell.type == STATSCELL_INT && cell.i == team)
            return r;
    }
    return -1;
}

void PutCell(sys::IDispatch* object, const char* name, const CStatsBrain& table, std::int32_t row,
             std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    sys::Variant v;
    if (cell.type == STATSCELL_INT)
        COMVARIANT_SetInt(&v, cell.i);
    else if (cell.type == STATSCELL_TEXT)
        COMVARIANT_SetText(&v, cell.text);
    else
        return;
    COMDISP_PutPropertyByName(object, name, v);
    sys::variant_clear(&v);
}

void PutPercent(sys::IDispatch* object, const char* name, const CStatsBrain& table,
                std::int32_t row, std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    if (cell.type != STATSCELL_FLOAT)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", double(cell.f));
    sys::Variant v;
    COMVARIANT_SetText(&v, text);
    COMDISP_PutPropertyByName(object, name, v);
    sys::variant_clear(&v);
}

} // namespace

CZRVTeamPerformance::CZRVTeamPerformance(std::int32_t team, sys::IDispatch* page, std::int32_t mode)
    : m_team(team), m_page(page), m_mode(mode) {
    if (m_page)
        m_page->AddRef();
}

CZRVTeamPerformance::~CZRVTeamPerformance() {
    if (m_page)
        m_page->Release();
}

std::int32_t CZRVTeamPerformance::SeasonMode() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    const int type = league ? league->GetLeagueType() : 0;
    if (type == 5 || type == 13 || type == 14)
        return 0;
    const CLeagueSeason* season = Season();
    const std::int32_t period = season ? season->Phase() : 0;
    return period == 1 || period == 2 ? 0 : period == 3 ? 1 : 2;
}

void CZRVTeamPerformance::FillBasic() {
    FillRecord();
    FillStars();
    FillTopScorers();
}

void CZRVTeamPerformance::FillExtended() {
    if (Season())
        FillRecentForm();
}

void CZRVTeamPerformance::FillRecord() {
    const CLeagueSeason* season = Season();
    if (!season || !m_page)
        return;
    CStatsBrain table;
    table.Init(STATS_TEAMS, season->Year(), SeasonMode());
    const std::int32_t row = TeamRow(table, m_team);
    if (row < 0)
        return;
    static const struct {
        const char* name;
        std::int32_t column;
    } kValues[] = {{"Games", 'V'},    {"Wins", 'X'},    {"Losses", 'Y'}, {"Ties", '['},
                   {"OTLosses", 'Z'}, {"Points", '\\'}, {"GF", 'W'},     {"GA", ']'}};
    for (const auto& v : kValues)
        PutCell(m_page, v.name, table, row, v.column);
    PutPercent(m_page, "PP", table, row, 'm');
    PutPercent(m_page, "PK", table, row, 'n');
}

void CZRVTeamPerformance::FillRecentForm() {
    if (!m_page)
        return;
    const CLeagueSeason* season = Season();
    CStatsBrain table;
    table.Init(STATS_TEAMS, season ? season->Year() : kNoSeasonYear, m_mode);
    const std::int32_t row = TeamRow(table, m_team);
    if (row < 0)
        return;
    PutCell(m_page, "RecentWins", table, row, 'y');
    PutCell(m_page, "RecentLosses", table, row, '{');
    PutCell(m_page, "RecentTies", table, row, 'z');
}

void CZRVTeamPerformance::FillLeaders(std::int32_t sortColumn, const char* array,
                                      const std::int32_t* columns, const char* const* names,
                                      int count) {
    const CLeagueSeason* season = Season();
    if (!season || !m_page)
        return;
    CStatsBrain players;
    players.InitForTeam(STATS_PLAYERS, season->Year(), SeasonMode(), m_team);
    players.Sort(sortColumn, 0, 0);
    const std::int32_t n = std::min(players.GetRowCount(), kLeaders);
    for (std::int32_t i = 0; i < n; ++i) {
        sys::IDispatch* element = nullptr;
        if (!sys::succeeded(COMDISP_GetArrayElementObject(m_page, array, i, &element)) || !element)
            continue;
        for (int c = 0; c < count; ++c)
            PutCell(element, names[c], players, i, columns[c]);
    }
}

void CZRVTeamPerformance::FillStars() {
    static const std::int32_t kColumns[] = {kShortNameColumn, kStarsColumn};
    static const char* const kNames[] = {"PlayerID", "Stars"};
    FillLeaders(kStarsColumn, "Stars", kColumns, kNames, 2);
}

void CZRVTeamPerformance::FillTopScorers() {
    static const std::int32_t kColumns[] = {kShortNameColumn, 46, 47, 48, kPointsColumn};
    static const char* const kNames[] = {"PlayerID", "Games", "Goals", "Assists", "Points"};
    FillLeaders(kPointsColumn, "TopScorers", kColumns, kNames, 5);
}

bool CZRVTeamPerformance::IsOnRoster(std::int32_t player) const {
    CLeagueRosterRecord roster{};
    roster.state = 2;
    CLeagueRosterInfoReader reader;
    if (!reader.ReadTeamRoster(m_team, &roster))
        return false;
    const int n = std::clamp<int>(roster.playerCount, 0, LEAGUE_ROSTERPLAYERS);
    return std::find(roster.players, roster.players + n, player) != roster.players + n;
}
