#include "cmn/leaguelogic/rookiedraft.h"

#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/playermodifiers.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/math/random.h"

#include <algorithm>

namespace {

constexpr int kRounds = 5;
constexpr std::int32_t kOpenPick = 255;
constexpr int kTeamColumn = 9;

} // namespace

bool CRookieDraftBrain::Reset() {
    m_order.clear();
    m_picks.clear();
    picksMade = 0;
    {
        CLeagueRosterInfoReader reader;
        reader.ReadDraftPicks();
        for (std::int32_t i = 0; i < reader.DraftPickCount(); ++i) {
            CLeagueDraftPick p{};
            reader.GetDraftPick(i, &p);
            m_picks.push_back(p);
        }
    }
    const bool open = std::any_of(m_picks.begin(), m_picks.end(),
                                  [](const CLeagueDraftPick& p) { return p.player == kOpenPick; });
    CStatsBrain standings;
    standings.Init(STATS_TEAMS, CLeagueSettingsReader().GetSeasonYear(), 0);
    standings.Sort(STATSCOL_POINTS, 0, 0);
    const std::int32_t rows = standings.GetRowCount();
    for (std::int32_t i = 0; i < rows; ++i) {
        StatsCell cell;
        standings.GetRow(rows - 1 - i, kTeamColumn, &cell);
        m_order.push_back(cell.type == STATSCELL_INT ? cell.i : 0);
    }
    for (int g = 0; g < 2; ++g) {
        m_lists[g].clear();
        CLeagueRookieInfoReader reader;
        reader.ReadByPositionGroup(g == 0 ? 1 : 0);
        for (std::int32_t i = 0; i < reader.Count(); ++i) {
            CLeaguePlayerRecord p{};
            reader.GetPlayer(i, &p);
            if (p.draftPosition == 0)
                m_lists[g].push_back(p);
        }
    }
    return open && !m_order.empty() && !(m_lists[0].empty() && m_lists[1].empty());
}

bool CRookieDraftBrain::IsOver() const {
    const std::int32_t teams = std::int32_t(m_order.size());
    return teams == 0 || picksMade >= kRounds * teams || (m_lists[0].empty() && m_lists[1].empty());
}

bool CRookieDraftBrain::AutoDraft() {
    if (IsOver())
        return false;
    const std::int32_t teams = std::int32_t(m_order.size());
    const std::int32_t team = m_order[std::size_t(picksMade % teams)];
    auto pick = std::find_if(m_picks.begin(), m_picks.end(), [team](const CLeagueDraftPick& p) {
        return p.owner == team && p.player == kOpenPick;
    });
    ++picksMade;
    // A team that traded its picks away lets its turn pass.
    if (pick == m_picks.end())
        return true;
    int g = RAND_Next() % 5 == 0 ? 1 : 0;
    if (m_lists[g].empty())
        g = 1 - g;
    std::vector<CLeaguePlayerRecord>& list = m_lists[g];
    const int potential = PLAYER_GetRatingElement(g == 1, 6);
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        return a.ratings[potential] > b.ratings[potential];
    });
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.ratings[LRAT_OVERALL] > b.ratings[LRAT_OVERALL];
    });
    const int n = int(list.size());
    const int row = g == 0 ? (n >= 6 ? RAND_Next() % 5 : 0) : (n >= 3 ? RAND_Next() % 2 : 0);
    const std::int32_t rookie = list[std::size_t(row)].playerIndex;
    list.erase(list.begin() + row);
    pick->player = rookie;
    CLeagueRookieWriter().SetPosition(rookie, picksMade);
    return true;
}

void CRookieDraftBrain::ExitDraft() {
    {
        CLeagueRosterWriter writer;
        for (const CLeagueDraftPick& p : m_picks)
            writer.UpdateDraftPick(p);
    }
    ROSTER_ReloadFranchiseData();
}

int ROOKIEDRAFT_AutoComplete() {
    CRookieDraftBrain brain;
    if (!brain.Reset())
        return 0;
    while (brain.AutoDraft()) {
    }
    brain.ExitDraft();
    return brain.picksMade;
}
