#include "cmn/automation/gmgrids.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/negotiationstatsbrain.h"
#include "cmn/leaguelogic/rookiedraft.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>
#include <iterator>
#include <span>
#include <string>

namespace {

// Headers of the columns from 4 on.
constexpr int kGoalieHeaders[] = {417,  1095, 1096, 1098, 1106, 1102, 2065,
                                  1109, 1714, 1715, 1716, 1717, 1724, 2959};
constexpr int kSkaterHeaders[] = {115,  1095, 1096, 1098, 1106, 2295, 1102, 2065, 1097,
                                  1099, 1100, 1101, 1712, 4511, 1103, 1105, 1107, 2066};
// The rating purposes of the free-agent columns from 5 on.
constexpr int kGoalieRatings[] = {0, 1, 2, 15, 12, 3, 10, 5, 6, 8, 9, 11, 20};
constexpr int kSkaterRatings[] = {0, 1, 3, 16, 21, 8, 20, 2, 4, 5, 6, 9, 18, 10, 15, 17, 11};
// The draft class's statistics columns of the rookie columns from 5 on.
constexpr int kGoalieDraft[] = {10, 11, 12, 13, 27, 14, 33, 34, 35, 36, 37, 38, 39};
constexpr int kSkaterDraft[] = {10, 11, 12, 13, 15, 27, 14, 19, 20, 21, 22, 23, 24, 25, 29, 30, 32};
// A stored rookie rating from here on is one scouting has not revealed.
constexpr std::int32_t kHiddenRating = 51;

void Columns(IPageGrid* grid, bool goalies) {
    grid->ResetColumns();
    grid->SetColumn(0, WORDAPI_getstring(0, 106), 1);
    grid->SetColumn(1, WORDAPI_getstring(0, 2521), 0);
    grid->SetColumn(2, WORDAPI_getstring(0, 113), 1);
    grid->SetColumn(3, WORDAPI_getstring(0, 114), 1);
    const std::span<const int> headers =
        goalies ? std::span<const int>(kGoalieHeaders) : std::span<const int>(kSkaterHeaders);
    for (std::size_t i = 0; i < headers.size(); ++i)
        grid->SetColumn(std::int32_t(4 + i), WORDAPI_getstring(0, headers[i]), 1);
    COMGRID_SortBy(grid, 1, CZRVGridSortComparator::LastName);
    COMGRID_SortBy(grid, 0, CZRVGridSortComparator::Position);
    COMGRID_SortBy(grid, 2, CZRVGridSortComparator::Height);
    COMGRID_UseCommonImages(grid);
    COMGRID_SetPlayerBadges(grid);
}

// Position text with the player id hidden, then height and weight.
void Bio(IPageGrid* grid, std::int32_t row, const CLeaguePlayerRecord& p) {
    char text[64];
    grid->SetCell(row, 0, WORDAPI_getstring(0, COMTEXT_PositionTextId(p.position)),
                  PAGEGRID_VISIBLE);
    std::snprintf(text, sizeof text, "%d", int(p.playerIndex));
    grid->SetCell(row, 0, text, PAGEGRID_HIDDEN);
    TEXT_FormatHeight(text, sizeof text, p.height, true);
    grid->SetCell(row, 2, text, PAGEGRID_VISIBLE);
    TEXT_FormatWeight(text, sizeof text, p.weight);
    grid->SetCell(row, 3, text, PAGEGRID_VISIBLE);
}

bool Passes(std::int32_t filter, int position) {
    switch (filter) {
    case 0:
        return position != LEAGUE_GOALIEPOSITION;
    case 1:
        return position <= 2;
    case 2:
        return position == 3;
    case 3:
        return position == LEAGUE_GOALIEPOSITION;
    default:
        return true;
    }
}

} // namespace

void GMGRID_InitFreeAgents(IPageGrid* grid, std::int32_t position) {
    Columns(grid, position == 3);
}

void GMGRID_FillFreeAgents(IPageGrid* grid, std::int32_t position) {
    grid->ClearRows();
    CFreeAgentPool pool;
    pool.Load();
    CLeaguePlayerInfoReader players;
    std::int32_t row = 0;
    for (int i = 0; i < pool.Count(); ++i) {
        std::int32_t index = -1;
        pool.GetValue(i, FREEAGENT_PLAYER, &index);
        CLeaguePlayerRecord p{};
        if (!players.ReadPlayer(index, &p) || !Passes(position, p.position))
            continue;
        Bio(grid, row, p);
        char text[128];
        std::snprintf(text, sizeof text, "%.32s %.32s", p.firstName, p.lastName);
        grid->SetCell(row, 1, text, PAGEGRID_VISIBLE);
        grid->SetCell(row, 4, WORDAPI_getstring(0, p.hand ? 1085 : 1084), PAGEGRID_VISIBLE);
        const bool goalie = p.position == LEAGUE_GOALIEPOSITION;
        const std::span<const int> ratings =
            goalie ? std::span<const int>(kGoalieRatings) : std::span<const int>(kSkaterRatings);
        for (std::size_t k = 0; k < ratings.size(); ++k) {
            std::snprintf(text, sizeof text, "%d", pool.GetRating(i, ratings[k]) + 50);
            grid->SetCell(row, std::int32_t(5 + k), text, PAGEGRID_VISIBLE);
        }
        ++row;
    }
}

void GMGRID_InitRookies(IPageGrid* grid, std::int32_t position) {
    Columns(grid, position == 1);
}

void GMGRID_FillRookies(IPageGrid* grid, std::int32_t team, bool skaters) {
    grid->ClearRows();
    if (!ROOKIEDRAFT_IsActive())
        return;
    CRookieDraftBrain* brain = ROOKIEDRAFT_GetBrain();
    // What the team's scouting shows of the class.
    brain->teamOnClock = team;
    brain->ApplyScouting();
    const int list = skaters ? ROOKIEDRAFT_SKATERS : ROOKIEDRAFT_GOALIES;
    const std::span<const int> columns =
        skaters ? std::span<const int>(kSkaterDraft) : std::span<const int>(kGoalieDraft);
    const auto& rows = brain->Class().DraftRows(list);
    std::int32_t row = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].player)
            continue;
        const CLeaguePlayerRecord& p = *rows[r].player;
        Bio(grid, row, p);
        char text[96];
        std::snprintf(text, sizeof text, "%c. %.32s", p.firstName[0], p.lastName);
        grid->SetCell(row, 1, text, PAGEGRID_VISIBLE);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            StatsCell cell;
            brain->GetGridValue(std::int32_t(r), list, columns[k], &cell, 1);
            if (cell.type != STATSCELL_INT)
                text[0] = 0;
            else if (cell.i >= kHiddenRating)
                std::snprintf(text, sizeof text, "?");
            else
                std::snprintf(text, sizeof text, "%d", int(cell.i + 50));
            grid->SetCell(row, std::int32_t(5 + k), text, PAGEGRID_VISIBLE);
        }
        ++row;
    }
}

namespace {

// The contract grid's images.
enum ContractIcon : std::int32_t {
    kHero,
    kShooter,
    kSniper,
    kHitter,
    kSpeedster,
    kInjured,
    kSick,
    kSuspended,
    kHot,
    kCold,
    kTired,
};
constexpr const char* kContractIcons[] = {
    "icon_hero.gif",      "icon_shooter.gif", "icon_sniper.gif", "icon_hitter.gif",
    "icon_speedster.gif", "icon_injured.gif", "icon_sick.gif",   "icon_suspended.gif",
    "icon_hot.gif",       "icon_cold.gif",    "icon_tired.gif"};
// An unsigned draft pick's contract state.
constexpr std::int32_t kUnsignedPick = 3;

std::int32_t StatusIcon(int status) {
    switch (status) {
    case 0:
        return -1;
    case 1:
        return kSick;
    case 2:
        return kHot;
    case 3:
        return kCold;
    case 4:
        return kTired;
    case 6:
        return kSuspended;
    default:
        return kInjured; // 5 and from 7 on
    }
}

} // namespace

void GMGRID_InitContracts(IPageGrid* grid) {
    grid->ResetColumns();
    static constexpr int kHeaders[] = {100, 99, 106, 2960, 429, 3904};
    for (int c = 0; c < int(std::size(kHeaders)); ++c)
        grid->SetColumn(c, WORDAPI_getstring(0, kHeaders[c]), 1);
    grid->SetColumn(6, "Should not show this", 1);
    COMGRID_UseCommonImages(grid);
    for (int i = 0; i < int(std::size(kContractIcons)); ++i)
        grid->SetImage(i, kContractIcons[i]);
}

void GMGRID_FillContracts(IPageGrid* grid, std::int32_t team) {
    grid->ClearRows();
    CNegotiationStatsBrain table(team);
    table.ShowAll();
    CRoster roster(team);
    std::int32_t i = 0; // the grid's row
    for (std::int32_t r = 0; r < table.GetRowCount(); ++r) {
        const StatsPlayerRow* row = table.VisiblePlayer(r);
        if (!row || !row->player)
            continue;
        const CLeaguePlayerRecord& p = *row->player;
        const bool goalie = p.position == LEAGUE_GOALIEPOSITION;
        const bool pick = row->status == kUnsignedPick;
        char text[64];
        std::snprintf(text, sizeof text, "%d", int(p.playerIndex));
        grid->SetCell(i, 0, text, PAGEGRID_HIDDEN);
        grid->SetCell(i, 1, row->status != 2 ? "1" : "", PAGEGRID_HIDDEN);
        std::snprintf(text, sizeof text, "%d", int(r));
        grid->SetCell(i, 2, text, PAGEGRID_HIDDEN);
        grid->SetCell(i, 4, goalie ? "1" : "", PAGEGRID_HIDDEN);
        grid->SetCell(i, 0, p.firstName, PAGEGRID_VISIBLE);
        grid->SetCell(i, 1, p.lastName, PAGEGRID_VISIBLE);
        grid->SetCell(i, 2, WORDAPI_getstring(0, COMTEXT_PositionTextId(p.position)),
                      PAGEGRID_VISIBLE);
        const std::int32_t years = pick ? 0 : row->contractYears;
        const std::int32_t salary = pick ? 0 : row->salary;
        std::snprintf(text, sizeof text, "%d", int(years));
        grid->SetCell(i, 4, text, PAGEGRID_VISIBLE);
        TEXT_FormatMoney(text, sizeof text, salary, true);
        grid->SetCell(i, 5, text, PAGEGRID_VISIBLE);
        std::snprintf(text, sizeof text, "%d", int(salary));
        grid->SetCell(i, 6, text, PAGEGRID_VISIBLE);
        grid->SetCell(i, 3, "", PAGEGRID_VISIBLE);
        grid->ClearCellImages(i, 3);
        const std::int32_t cell = i++;
        if (pick) {
            grid->SetCell(cell, 3, WORDAPI_getstring(0, 1571), PAGEGRID_VISIBLE);
            continue;
        }
        const int at = roster.FindPlayer(p.playerIndex);
        if (at < 0)
            continue;
        int icons = 0;
        if (const std::int32_t status = StatusIcon(roster.GetInjuryType(at)); status >= 0) {
            grid->SetCellImage(cell, 3, status);
            ++icons;
        }
        if (goalie)
            continue;
        const struct {
            int purpose, above;
            std::int32_t icon;
        } kSkills[] = {
            {15, 39, kHitter}, {1, 41, kSpeedster}, {11, 39, kSniper}, {10, 39, kShooter}};
        for (const auto& s : kSkills)
            if (icons < 4 && roster.GetRating(at, s.purpose, 0, 0) > s.above) {
                grid->SetCellImage(cell, 3, s.icon);
                ++icons;
            }
    }
}
