/*
 * Fills the page grids of free agents, rookies, contracts, manager rankings and roster progress.
 * Each grid has an Init function that lays out columns, sorting and images, and a Fill function
 * that clears the rows and writes them again from the league data. The two agree only through
 * column numbers, so a column moved in one must move in the other, and both must be asked for the
 * same kind of player where goalies and skaters have different columns. Cells can hold a visible
 * text and a hidden one; the hidden ones carry ids and flags. Most ratings are stored 50 below the
 * number shown.
 */
#include "cmn/automation/gmgrids.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/negotiationstatsbrain.h"
#include "cmn/leaguelogic/playermodifiers.h"
#include "cmn/leaguelogic/rookiedraft.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

namespace {

// Headers of the columns from 4 on.
constexpr int kGoalieHeaders[] = {417,  1095, 1096, 1098, 1106, 1102, 2065,
                                  1109, 1714, 1715, 1716, 1717, 1724, 2959};
// The first header belongs to column 4; the other 17 line up one for one with kSkaterRatings and
// kSkaterDraft, which start at column 5. The goalie lists pair up the same way with 13 entries, so
// an entry added to or moved in one list needs the same change in its partners.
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

// Lays out the columns shared by the free-agent and rookie grids: four fixed ones, then 14 for
// goalies or 18 for skaters. Position, name and height get comparators of their own, because their
// shown text does not sort in a useful order as plain text.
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
    // The id shares column 0 with the position text: the hidden and the visible value of a cell
    // are set separately, so neither call replaces the other.
    grid->SetCell(row, 0, text, PAGEGRID_HIDDEN);
    TEXT_FormatHeight(text, sizeof text, p.height, true);
    grid->SetCell(row, 2, text, PAGEGRID_VISIBLE);
    TEXT_FormatWeight(text, sizeof text, p.weight);
    grid->SetCell(row, 3, text, PAGEGRID_VISIBLE);
}

// Filter 0 takes all skaters, 1 the positions up to 2, 2 position 3 alone and 3 the goalies. Any
// other filter lets everybody through.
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

// Position is the same filter number that Passes reads, where 3 stands for the goalies.
void GMGRID_InitFreeAgents(IPageGrid* grid, std::int32_t position) {
    Columns(grid, position == 3);
}

// Writes one grid row for each pool entry whose player can be read and passes the position filter.
// Two counters run side by side: i is the place in the pool, row the place in the grid. If entry 0
// is filtered out and entry 1 passes, entry 1 lands in grid row 0, but its ratings must still be
// asked for with 1.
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
        // The list follows the player's own position, not the filter.
        const std::span<const int> ratings =
            goalie ? std::span<const int>(kGoalieRatings) : std::span<const int>(kSkaterRatings);
        for (std::size_t k = 0; k < ratings.size(); ++k) {
            // Ratings are shown 50 above the pool's value: 35 appears as 85.
            std::snprintf(text, sizeof text, "%d", pool.GetRating(i, ratings[k]) + 50);
            grid->SetCell(row, std::int32_t(5 + k), text, PAGEGRID_VISIBLE);
        }
        ++row;
    }
}

// Here 1 selects the goalie columns, unlike the free-agent grid, where 3 does. GMGRID_FillRookies
// takes a skaters flag instead, so a caller must pass false there to match a position of 1 here.
void GMGRID_InitRookies(IPageGrid* grid, std::int32_t position) {
    Columns(grid, position == 1);
}

// Lists the draft class's skaters or goalies with the ratings as the given team's scouting sees
// them. The rows are cleared before the draft is checked, so without an active draft the grid ends
// up empty rather than showing old rows.
void GMGRID_FillRookies(IPageGrid* grid, std::int32_t team, bool skaters) {
    grid->ClearRows();
    if (!ROOKIEDRAFT_IsActive())
        return;
    CRookieDraftBrain* brain = ROOKIEDRAFT_GetBrain();
    // What the team's scouting shows of the class.
    brain->teamOnClock = team;
    // Must come after teamOnClock is set and before the values are read below.
    brain->ApplyScouting();
    const int list = skaters ? ROOKIEDRAFT_SKATERS : ROOKIEDRAFT_GOALIES;
    const std::span<const int> columns =
        skaters ? std::span<const int>(kSkaterDraft) : std::span<const int>(kGoalieDraft);
    const auto& rows = brain->Class().DraftRows(list);
    std::int32_t row = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Entries without a player are skipped, so r and row can drift apart: the brain is asked
        // by r, the grid is written by row.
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
            // A value that is not an integer leaves the cell blank. From 51 on the cell shows a
            // question mark; below that 50 is added, so a stored 20 reads 70 and a stored 50 reads
            // 100.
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
    // The values are image numbers in the grid and must keep the order of kContractIcons, since
    // GMGRID_InitContracts registers each file name under its place in that list. A new image has
    // to go in at the same place in both.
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

// Gives the image for a roster injury type, or -1 for type 0, which the caller takes as no image.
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
    // Carries the salary as a plain number, next to the formatted money in column 5.
    grid->SetColumn(6, "Should not show this", 1);
    COMGRID_UseCommonImages(grid);
    for (int i = 0; i < int(std::size(kContractIcons)); ++i)
        grid->SetImage(i, kContractIcons[i]);
}

// Writes a row for each player of the team's negotiation table, then adds up to four images for
// his condition and skills. The contract figures come from the negotiation table, the injury type
// and skill ratings from the roster, and the player's id joins the two. Unsigned picks and players
// not found on the roster keep their row but get no images.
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
        // Keeps the player's row in the negotiation table, which can differ from the grid row
        // because entries without a player are skipped.
        std::snprintf(text, sizeof text, "%d", int(r));
        grid->SetCell(i, 2, text, PAGEGRID_HIDDEN);
        grid->SetCell(i, 4, goalie ? "1" : "", PAGEGRID_HIDDEN);
        grid->SetCell(i, 0, p.firstName, PAGEGRID_VISIBLE);
        grid->SetCell(i, 1, p.lastName, PAGEGRID_VISIBLE);
        grid->SetCell(i, 2, WORDAPI_getstring(0, COMTEXT_PositionTextId(p.position)),
                      PAGEGRID_VISIBLE);
        // An unsigned pick shows 0 years and 0 salary, whatever the table's row holds.
        const std::int32_t years = pick ? 0 : row->contractYears;
        const std::int32_t salary = pick ? 0 : row->salary;
        std::snprintf(text, sizeof text, "%d", int(years));
        grid->SetCell(i, 4, text, PAGEGRID_VISIBLE);
        TEXT_FormatMoney(text, sizeof text, salary, true);
        grid->SetCell(i, 5, text, PAGEGRID_VISIBLE);
        std::snprintf(text, sizeof text, "%d", int(salary));
        grid->SetCell(i, 6, text, PAGEGRID_VISIBLE);
        grid->SetCell(i, 3, "", PAGEGRID_VISIBLE);
        // Images are added one by one further down, so the cell starts out with none.
        grid->ClearCellImages(i, 3);
        // The grid row is counted here, ahead of the early exits below; each of them leaves a
        // finished row behind, and the next player must not overwrite it.
        const std::int32_t cell = i++;
        if (pick) {
            grid->SetCell(cell, 3, WORDAPI_getstring(0, 1571), PAGEGRID_VISIBLE);
            continue;
        }
        const int at = roster.FindPlayer(p.playerIndex);
        if (at < 0)
            continue;
        int icons = 0;
        // The condition comes first, so it takes one of the four places before the skills do.
        if (const std::int32_t status = StatusIcon(roster.GetInjuryType(at)); status >= 0) {
            grid->SetCellImage(cell, 3, status);
            ++icons;
        }
        if (goalie)
            continue;
        // Each skill needs a rating strictly above its limit: 39 for purpose 15 gives no hitter
        // image, 40 does. The order is also the priority. A hurt player who passes all four limits
        // shows the injury, hitter, speedster and sniper images, and the shooter image is dropped.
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

namespace {

// The amounts are 64-bit but the formatter is given 32 bits, so larger ones are held at the limit
// instead of wrapping around: 3,000,000,000 is formatted as 2,147,483,647.
std::string Money(std::int64_t amount) {
    char text[64] = {};
    TEXT_FormatMoney(text, sizeof text,
                     std::int32_t(std::clamp<std::int64_t>(amount, INT32_MIN, INT32_MAX)), true);
    return text;
}

// Copies a fixed-size record field up to its terminator, or all N characters when the field is
// full and has none.
template <std::size_t N> std::string Field(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

} // namespace

void GMGRID_InitRankings(IPageGrid* grid) {
    grid->ResetColumns();
    // Each header names its own column, so the order of this list has no effect on the grid.
    static constexpr struct {
        std::int32_t column;
        int text;
    } kHeaders[] = {{0, 398},  {1, 4281}, {4, 3908}, {5, 1667}, {2, 4283}, {6, 3899},
                    {7, 4390}, {10, 464}, {9, 4665}, {3, 4664}, {8, 4666}};
    for (const auto& h : kHeaders)
        grid->SetColumn(h.column, WORDAPI_getstring(0, h.text), 1);
    grid->SetColumn(11, "Raw Profit - Do not display", 1);
    grid->SetColumn(12, "Raw Revenue - Do not display", 1);
    grid->SetColumn(13, "Raw Salary - Do not display", 1);
    COMGRID_SortBy(grid, 1, CZRVGridSortComparator::LastName);
}

// Writes one row per manager, in the order the reader holds them; any ranking is left to the
// sorting of the grid. The manager's own index is used to look up his team.
void GMGRID_FillRankings(IPageGrid* grid) {
    grid->ClearRows();
    CLeagueGMInfoReader managers;
    managers.ReadAllGMs(0);
    CLeagueTeamInfoReader teams;
    for (std::int32_t i = 0; i < managers.Count(); ++i) {
        CLeagueGMRecord gm{};
        managers.GetGM(i, &gm);
        CLeagueTeamRecord team{};
        teams.ReadTeam(gm.index, &team);
        grid->SetCell(i, 0, Field(team.shortName).c_str(), PAGEGRID_VISIBLE);
        grid->SetCell(i, 1, (Field(gm.firstName) + " " + Field(gm.lastName)).c_str(),
                      PAGEGRID_VISIBLE);
        // The counters the managers are ranked by besides money and office.
        const struct {
            std::int32_t column, value;
        } counters[] = {{2, gm.epts}, {3, gm.ypts}, {5, gm.atte}, {8, gm.win}, {9, gm.cups}};
        for (const auto& c : counters)
            grid->SetCell(i, c.column, std::to_string(c.value).c_str(), PAGEGRID_VISIBLE);
        // Each amount is written twice: formatted and held to 32 bits in the shown column, and as
        // the full number in the raw column. Two profits beyond the 32-bit limit look alike in
        // column 4 but still differ in column 11.
        const struct {
            std::int32_t shown, raw;
            std::int64_t value;
        } money[] = {{4, 11, gm.prof}, {6, 12, gm.reve}, {7, 13, gm.sala}};
        for (const auto& m : money) {
            grid->SetCell(i, m.shown, Money(m.value).c_str(), PAGEGRID_VISIBLE);
            grid->SetCell(i, m.raw, std::to_string(m.value).c_str(), PAGEGRID_VISIBLE);
        }
        // Column 10 is the sum of all the manager's upgrade levels, staff and facilities together.
        std::int64_t levels = 0;
        for (std::int32_t level : gm.upgrades)
            levels += level;
        grid->SetCell(i, 10, std::to_string(levels).c_str(), PAGEGRID_VISIBLE);
    }
}

namespace {

// The rating columns start at 7: 15 goalie and 19 skater ratings, by
// purpose; height and weight follow them.
constexpr std::int32_t kFirstRatingColumn = 7;
constexpr int kGoalieRatingCount = 15, kSkaterRatingCount = 19;
// The potential: the office adds nothing to it.
constexpr int kPotential = 6;

int RatingCount(bool goalies) {
    return goalies ? kGoalieRatingCount : kSkaterRatingCount;
}

// Height comes right after the last rating and weight one column further: 7 + 15 puts them at 22
// and 23 for goalies, 7 + 19 at 26 and 27 for skaters.
std::int32_t HeightColumn(bool goalies) {
    return kFirstRatingColumn + RatingCount(goalies);
}

// What the office adds to a rating of the team's players in a game at home
// or away.
int LineValue(CRoster& roster, bool goalie, int purpose, bool home) {
    return roster.GetUpgradeBonus(purpose, goalie ? PLAYER_GOALIE : 0, true, home);
}

} // namespace

// Lays out the progress grid and writes the office's bonus into the rating headers. The headers
// therefore hold for one team and one choice of home or away; GMGRID_FillProgress adds the bonus
// for the values it is given, so both need the same team, side and position or the headers will
// not match the cells.
void GMGRID_InitProgress(IPageGrid* grid, std::int32_t team, bool home, std::int32_t position) {
    const bool goalies = position == 3;
    grid->ResetColumns();
    grid->SetColumn(0, "", 1);
    static constexpr struct {
        std::int32_t column;
        int text, flag;
    } kFixed[] = {{1, 35, 0}, {2, 3432, 1}, {3, 103, 0}, {4, 105, 1}, {5, 3994, 1}};
    for (const auto& f : kFixed)
        grid->SetColumn(f.column, WORDAPI_getstring(0, f.text), f.flag);
    CRoster roster(team);
    for (int k = 0; k < RatingCount(goalies); ++k) {
        const char* name = WORDAPI_getstring(0, COMTEXT_AttributeTextId(goalies, k));
        char header[300];
        // The potential gets its bare name; the others always show a sign, so a bonus of 3 reads
        // "+3" after the name and none reads "+0".
        if (k == kPotential)
            std::snprintf(header, sizeof header, "%s", name);
        else
            std::snprintf(header, sizeof header, "%s %+d", name,
                          LineValue(roster, goalies, k, home));
        grid->SetColumn(kFirstRatingColumn + k, header, 1);
    }
    grid->SetColumn(HeightColumn(goalies), WORDAPI_getstring(0, 113), 1);
    grid->SetColumn(HeightColumn(goalies) + 1, WORDAPI_getstring(0, 114), 1);
    grid->SetColumn(6, WORDAPI_getstring(0, goalies ? 417 : 115), 1);
    grid->SetColumnOption(0, 1);
    GMGRID_SortProgress(grid, position);
}

// Shows the team's players with their ratings as they stand in a home or an away game. The season
// table supplies names, ages of data and base ratings, and the roster supplies the bonus that is
// added on top.
void GMGRID_FillProgress(IPageGrid* grid, std::int32_t team, bool home, std::int32_t position,
                         bool playoffs) {
    const bool goalies = position == 3;
    grid->ClearRows();
    if (team < 0)
        return; // nobody runs a team
    CStatsBrain table;
    table.InitForTeam(STATS_ADJUSTEDROSTER, CLeagueSettingsReader().GetSeasonYear(), playoffs,
                      team);
    // Must be set before the rows are counted; it keeps the rows to the kind of player the rating
    // columns were laid out for.
    table.SetFilter(STATSFILTER_POSITION, position);
    CRoster roster(team);
    char text[PAGEGRID_TEXT];
    auto cell = [&](std::int32_t r, std::int32_t column) {
        StatsCell c;
        table.GetRow(r, column, &c);
        return c;
    };
    // Reads a table cell as a number, with 0 for a cell that holds no integer.
    auto number = [&](std::int32_t r, std::int32_t column) {
        const StatsCell c = cell(r, column);
        return c.type == STATSCELL_INT ? c.i : 0;
    };
    std::int32_t row = 0;
    for (std::int32_t r = 0; r < table.GetRowCount(); ++r) {
        const StatsPlayerRow* player = table.VisiblePlayer(r);
        if (!player || !player->player)
            continue;
        const CLeaguePlayerRecord& p = *player->player;
        const bool goalie = p.position == PLAYER_GOALIE;
        const StatsCell name = cell(r, 2);
        grid->SetCell(row, 1, name.type == STATSCELL_TEXT ? name.text : "", PAGEGRID_VISIBLE);
        // Hidden behind the visible name in the same cell.
        grid->SetCell(row, 1, std::to_string(number(r, 43)).c_str(), PAGEGRID_HIDDEN);
        const StatsCell abbreviation = cell(r, 85);
        grid->SetCell(row, 2, abbreviation.type == STATSCELL_TEXT ? abbreviation.text : "",
                      PAGEGRID_VISIBLE);
        grid->SetCell(row, 3, std::to_string(number(r, 3)).c_str(), PAGEGRID_VISIBLE);
        grid->SetCell(row, 4, WORDAPI_getstring(0, COMTEXT_PositionTextId(p.position)),
                      PAGEGRID_VISIBLE);
        grid->SetCell(row, 5, std::to_string(number(r, 42)).c_str(), PAGEGRID_VISIBLE);
        for (int k = 0; k < RatingCount(goalies); ++k) {
            // The table takes the office's bonus off the effective rating,
            // which can take a low rating below 0: the byte is signed here.
            const int value = std::int8_t(p.ratings[PLAYER_GetRatingElement(goalie, k)]);
            const int line = k == kPotential ? 0 : LineValue(roster, goalie, k, home);
            // The sum is held between 50 and 99. A stored 38 with a bonus of 4 shows 92; 47 with 5
            // would make 102 and shows 99; -3 with 1 would make 48 and shows 50.
            std::snprintf(text, sizeof text, "%d", std::clamp(value + line + 50, 50, 99));
            grid->SetCell(row, kFirstRatingColumn + k, text, PAGEGRID_VISIBLE);
        }
        TEXT_FormatHeight(text, sizeof text, number(r, 6), true);
        grid->SetCell(row, HeightColumn(goalies), text, PAGEGRID_VISIBLE);
        TEXT_FormatWeight(text, sizeof text, number(r, 7));
        grid->SetCell(row, HeightColumn(goalies) + 1, text, PAGEGRID_VISIBLE);
        grid->SetCell(row, 6, WORDAPI_getstring(0, COMTEXT_BoolTextId(number(r, 8))),
                      PAGEGRID_VISIBLE);
        ++row;
    }
}

// Sets the comparators for height, name and position. The height column moves with the number of
// ratings, 22 for goalies and 26 otherwise, so position must be the one the columns were laid out
// with.
void GMGRID_SortProgress(IPageGrid* grid, std::int32_t position) {
    COMGRID_SortBy(grid, HeightColumn(position == 3), CZRVGridSortComparator::Height);
    COMGRID_SortBy(grid, 1, CZRVGridSortComparator::LastName);
    COMGRID_SortBy(grid, 4, CZRVGridSortComparator::Position);
}
