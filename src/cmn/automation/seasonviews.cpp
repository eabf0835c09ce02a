// Season central's views of the league: team lists, conferences and
// divisions, the standings and scoring-leader grids, the calendar, the
// results of a day, box scores, the ticker, the news and a team's
// performance. They only read the current league.
#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/newslist.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/automation/schedmanager.h"
#include "cmn/automation/schedmembers.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/automation/teamperformance.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueawards.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/newsticker.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// As with the trade members, a value is both a case label of InvokeViews and an offset, here from
// kSchedViewsFirst. The highest, kDoesNothing, is 26 and gives id 3226, short of the 3400 where
// the next part begins.
enum ViewMember {
    kGetConfDivList,
    kGetLeagueViewList,
    kGetCalendarMonthList,
    kGetAwardList,
    kGetTeamConf,
    kGetTeamDiv,
    kIsTeamInPlayoff,
    kInitScoringLeadersGrid,
    kFillScoringLeadersGrid,
    kInitCentralTeamStandingsGrid,
    kFillCentralTeamStandingsGrid,
    kInitTeamStandingsGrid,
    kFillTeamStandingsGrid,
    kRefreshTeamStandingsGrid,
    kInitSimTeamGrid,
    kGetCalendarEntries,
    kGetDayGameResults,
    kGetMiniGameBoxScore,
    kGetGameBoxScore,
    kGetPlayoffSlotInfo,
    kGetWinners,
    kGetTeamAwardInfo,
    kGetPlayerAwardInfo,
    kGetTicker,
    kGetNews,
    kGetTeamPerformance,
    kDoesNothing,
};

// The last three names share kDoesNothing: a page may call them, gets S_OK and finds its result
// untouched.
constexpr sys::DispatchMember kViewMembers[] = {
    {"GetConfDivList", kGetConfDivList},
    {"GetLeagueViewList", kGetLeagueViewList},
    {"GetCalendarMonthList", kGetCalendarMonthList},
    {"GetAwardList", kGetAwardList},
    {"GetTeamConf", kGetTeamConf},
    {"GetTeamDiv", kGetTeamDiv},
    {"IsTeamInPlayoff", kIsTeamInPlayoff},
    {"InitScoringLeadersGrid", kInitScoringLeadersGrid},
    {"FillScoringLeadersGrid", kFillScoringLeadersGrid},
    {"InitCentralTeamStandingsGrid", kInitCentralTeamStandingsGrid},
    {"FillCentralTeamStandingsGrid", kFillCentralTeamStandingsGrid},
    {"InitTeamStandingsGrid", kInitTeamStandingsGrid},
    {"FillTeamStandingsGrid", kFillTeamStandingsGrid},
    {"RefreshTeamStandingsGrid", kRefreshTeamStandingsGrid},
    {"InitSimTeamGrid", kInitSimTeamGrid},
    {"GetCalendarEntries", kGetCalendarEntries},
    {"GetDayGameResults", kGetDayGameResults},
    {"GetMiniGameBoxScore", kGetMiniGameBoxScore},
    {"GetGameBoxScore", kGetGameBoxScore},
    {"GetPlayoffSlotInfo", kGetPlayoffSlotInfo},
    {"GetWinners", kGetWinners},
    {"GetTeamAwardInfo", kGetTeamAwardInfo},
    {"GetPlayerAwardInfo", kGetPlayerAwardInfo},
    {"GetTicker", kGetTicker},
    {"GetNews", kGetNews},
    {"GetTeamPerformance", kGetTeamPerformance},
    {"FillSimTeamGrid", kDoesNothing},
    {"GetTeamRecord", kDoesNothing},
    {"GetGameLineScore", kDoesNothing},
};

// Upper limit of rows in the scoring-leader grid; a shorter table gives fewer.
constexpr int kLeaders = 25;
// Phases are compared by order as well as by equality: a phase above this one means the playoffs
// are over, which the winners, the past awards and the playoff slots rely on.
constexpr std::int32_t kPlayoffPhase = 3;

// These kinds keep their statistics in the ordinary table even in the playoff phase, so the
// callers use this test to stay off the playoff table.
bool isTournament(std::int32_t type) {
    return type == 5 || type == 13 || type == 14;
}

// A statistics cell as the grids show it.
std::string cellText(const CStatsBrain& table, std::int32_t row, std::int32_t column) {
    // The cell's type decides the format: an integer 12 becomes "12" and a float 0.9156 becomes
    // "0.916". A cell of another type gives an empty string, which the grids show as a blank.
    StatsCell cell;
    table.GetRow(row, column, &cell);
    char text[64];
    switch (cell.type) {
    case STATSCELL_INT:
        std::snprintf(text, sizeof text, "%d", cell.i);
        return text;
    case STATSCELL_FLOAT:
        std::snprintf(text, sizeof text, "%.3f", double(cell.f));
        return text;
    case STATSCELL_TEXT:
        // The length is bounded by the array, because a text that fills the cell need not end in a
        // zero byte.
        return std::string(cell.text, strnlen(cell.text, sizeof cell.text));
    default:
        return {};
    }
}

// Numeric reading of a cell: floats are cut towards zero, so 2.9 gives 2, and a text or empty cell
// gives -1. Used for team numbers, marks and the parts of win records.
std::int32_t cellInt(const CStatsBrain& table, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    return cell.type == STATSCELL_INT     ? cell.i
           : cell.type == STATSCELL_FLOAT ? std::int32_t(cell.f)
                                          : -1;
}

// True when the node's subtree lists the team (league team indexes).
bool holds(const CLeagueTeamStructure* node, std::int32_t team) {
    // A null node counts as holding nobody, which lets callers pass the result of Child or
    // GetStructureNode without testing it first.
    if (node == nullptr)
        return false;
    for (int i = 0; i < node->CountTeams(); ++i)
        if (node->GetTeam(i) == team)
            return true;
    return false;
}

// Node 0 is the regular season's tree, with conferences as children and divisions below them.
// Nodes 1 to 4 are the playoff rounds, as the playoff-slot code uses them.
CLeagueTeamStructure* regularTree() {
    CLeagueSeason* season = SCHED_Season();
    return season ? season->GetStructureNode(0) : nullptr;
}

// A team is in the playoffs when the node of round 1 lists it; without a league the answer is
// false.
bool inPlayoffTree(std::int32_t team) {
    CLeagueSeason* season = SCHED_Season();
    return season != nullptr && holds(season->GetStructureNode(1), team);
}

sys::HRESULT textOut(const std::string& text, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    COMVARIANT_SetText(result, text.c_str());
    return sys::S_OK;
}

// The sign of the text id carries the flag, which keeps the column tables short: {1, -2521} sets
// column 1 with text 2521 and flag 0, {3, 306} sets column 3 with flag 1, and an id of 0 gives an
// empty header with flag 1.
void setColumns(IPageGrid* grid, std::initializer_list<SchedItem> columns) {
    // value: the column; text: its header id and, negated, the flag 0.
    for (const SchedItem& c : columns)
        grid->SetColumn(c.value, c.text == 0 ? "" : SCHED_Word(c.text < 0 ? -c.text : c.text),
                        c.text < 0 ? 0 : 1);
}

std::string teamShortName(std::int32_t team) {
    CLeagueTeamInfoReader reader;
    char text[96] = "";
    COMTEXT_TeamName(team, text, sizeof text, reader, false);
    return text;
}

// The side's mini box score: its team and, when played, goals and shots.
void miniBoxScore(const CLeagueGameRecord& game, bool home, const CLeagueBoxScore* box,
                  sys::IDispatch* page, bool shots) {
    // Callers pass on page arguments and properties unchecked, so a missing page is simply
    // skipped.
    if (page == nullptr)
        return;
    // Written before the test for a box score, so a game not yet played still shows who meets
    // whom.
    SCHED_PutInt(page, "nTeamID", home ? game.home : game.away);
    if (box == nullptr)
        return;
    const CLeagueBoxScore::Side& side = home ? box->home : box->away;
    // Fetched only to learn whether the page has the array; the elements are then set through the
    // page itself.
    sys::IDispatch* goals = nullptr;
    if (sys::succeeded(COMDISP_GetObjectProperty(page, "aGoals", &goals)) && goals != nullptr) {
        for (int p = 0; p < 4; ++p)
            COMDISP_SetArrayElement(page, "aGoals", p, sys::Variant::Int(side.unstored1[p]));
        // The total comes from the stored score and is not added up from the elements before it.
        COMDISP_SetArrayElement(page, "aGoals", 4, sys::Variant::Int(side.score));
    }
    if (shots) {
        // Shots have three parts where goals have four, but the total goes to element 4 in both
        // arrays, so a page finds it in the same place.
        for (int p = 0; p < 3; ++p)
            COMDISP_SetArrayElement(page, "aShots", p, sys::Variant::Int(side.unstored2[p]));
        COMDISP_SetArrayElement(page, "aShots", 4, sys::Variant::Int(side.shots));
    }
}

// False means the game has no stored statistics. The callers treat that as not played yet.
bool readBox(std::int32_t game, CLeagueBoxScore* box) {
    return CLeagueGameStatReader().ReadGameStats(game, box);
}

// Round r's wins of the team: its games of the round with a box score in
// which it scored more.
std::int32_t roundWins(std::int32_t team, std::int32_t round) {
    // Wins are counted anew from the stored games on each call. Four games of a round with results
    // 3-2, 1-4, 5-0 and one without a box score give 2.
    CLeagueGameReader games;
    games.ReadTeamGamesOfRound(team, round);
    std::int32_t wins = 0;
    CLeagueGameRecord g{};
    for (std::int32_t i = 0; games.GetGame(i, &g); ++i) {
        CLeagueBoxScore box{};
        if (!readBox(g.game, &box))
            continue;
        // The team may be either side, so its score is picked by comparing it with the home team;
        // a level score adds no win.
        const std::int32_t own = g.home == team ? box.home.score : box.away.score;
        const std::int32_t other = g.home == team ? box.away.score : box.home.score;
        wins += own > other ? 1 : 0;
    }
    return wins;
}

// Kinds whose playoff rounds are one bracket over the whole league, not one per conference. It
// decides which pairing table a slot uses and how seeds are counted.
bool singleTree(std::int32_t type) {
    return (type >= 6 && type <= 8) || (type >= 15 && type <= 20);
}

// Kinds without a first round. They include every single-tree kind and also 5, 13 and 14, which
// skip the first round but still have two halves.
bool startsInRoundTwo(std::int32_t type) {
    return (type >= 5 && type <= 8) || (type >= 13 && type <= 20);
}

// A dressed player's line of a box score into the next element of its array.
void playerLines(const CLeagueGameRecord& game, bool home, sys::IDispatch* page) {
    if (page == nullptr)
        return;
    // The game record supplies only the team and the game number; who gets a line is decided by
    // the roster's dressed flag.
    CRoster roster(home ? game.home : game.away);
    CLeaguePlayerGameStatReader reader;
    std::int32_t skaters = 0, goalies = 0;
    for (int i = 0; i < roster.GetPlayerCount(); ++i) {
        if (!roster.IsDressed(i))
            continue;
        const std::int32_t player = roster.GetPlayerIndex(i);
        CLeaguePlayerGameStats stats{};
        sys::IDispatch* element = nullptr;
        // Goalies and skaters go to separate arrays with separate counters, and the last argument
        // of the reader changes with them: 0 for a goalie, 1 for a skater.
        if (roster.GetPosition(i) == 4) {
            reader.ReadPlayerGameStats(player, game.game, &stats, 0);
            if (stats.decision < 1 || stats.decision > 3)
                continue; // a goalie without a decision is left out
            if (sys::succeeded(
                    COMDISP_GetArrayElementObject(page, "aGoalieStats", goalies, &element)) &&
                element != nullptr) {
                SCHED_PutInt(element, "nPlayerID", player);
                // Decisions 1 to 3 select texts 307 to 309, which is why the range is checked
                // above; the standings grids use the same three texts as column headers.
                SCHED_PutText(element, "sWinLoss", SCHED_Word(306 + stats.decision));
                SCHED_PutInt(element, "nShotsAgainst", stats.shotsAgainst);
                SCHED_PutInt(element, "nGoalsAgainst", stats.goalsAgainst);
                SCHED_PutInt(element, "nMinutes", stats.minutes);
            }
            // Counts the goalie even when the page gave no element, so the next one does not slide
            // into his place.
            ++goalies;
            continue;
        }
        reader.ReadPlayerGameStats(player, game.game, &stats, 1);
        if (sys::succeeded(
                COMDISP_GetArrayElementObject(page, "aPlayerStats", skaters, &element)) &&
            element != nullptr) {
            SCHED_PutInt(element, "nPlayerID", player);
            SCHED_PutInt(element, "nGoals", stats.goals);
            SCHED_PutInt(element, "nAssists", stats.assists);
            // Only the low byte is kept and read as a signed number, so a stored 0xFE is shown as
            // -2 and not as 254.
            SCHED_PutInt(element, "nPlusMinus", std::int8_t(stats.plusMinus & 0xFF));
            SCHED_PutInt(element, "nShots", stats.shots);
        }
        ++skaters;
    }
    // The counts tell the page how many elements belong to this game; elements beyond them are not
    // cleared here.
    SCHED_PutInt(page, "nNumPlayers", skaters);
    SCHED_PutInt(page, "nNumGoalies", goalies);
}

} // namespace

// Works like SCHEDTRADES_Find with this part's own table and base: "GetTicker" is member 23 and
// gets id 3223. An unknown name returns before the base is added.
sys::HRESULT SCHEDVIEWS_Find(const char* name, std::int32_t* id) {
    if (!sys::succeeded(sys::dispatch_find(kViewMembers, int(std::size(kViewMembers)), name, id)))
        return sys::DISP_E_UNKNOWNNAME;
    *id += kSchedViewsFirst;
    return sys::S_OK;
}

// The conference is the index of a child of the regular tree, the same number that GetTeamConf
// returns and ConfDivList pairs with each name. Without a league no team is in any conference.
bool CZRVSchedManager::InConference(std::int32_t conference, std::int32_t team) const {
    const CLeagueTeamStructure* tree = regularTree();
    return tree != nullptr && holds(tree->Child(conference), team);
}

sys::HRESULT CZRVSchedManager::LeagueViewList(sys::Variant* result) {
    // Falls back on the shared member of the same name. It is looked up each time, so nothing here
    // depends on how the shared members are numbered.
    std::int32_t id = 0;
    FindShared("GetLeagueViewList", &id);
    return InvokeShared(id, sys::InvokeKind::Method, nullptr, 0, result);
}

sys::HRESULT CZRVSchedManager::ConfDivList(std::int32_t, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    // Stays null when there is no league, and the answer is then an empty list. Otherwise
    // COMLIST_AddItem extends it once per conference, with the child index as the value.
    sys::Bstr list = nullptr;
    if (const CLeagueTeamStructure* tree = regularTree())
        for (int c = 0; c < tree->ChildCount(); ++c) {
            // The stored name is a key, not display text: its upper-case hash finds the translated
            // word. A conference without a name or without a translation is listed with an empty
            // text, so the indexes of the others do not shift.
            const char* name = tree->Child(c)->Name();
            const char* text = name ? WORDAPI_getstringbyid(0, FEHashUpper(name)) : nullptr;
            const sys::HRESULT hr = COMLIST_AddItem(text ? text : "", c, &list, true);
            if (!sys::succeeded(hr)) {
                // On failure the partly built list is freed here; on success it is handed to the
                // result and must not be freed.
                sys::bstr_free(list);
                return hr;
            }
        }
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

sys::HRESULT CZRVTournamentManager::LeagueViewList(sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    // Builds "0,<159>,1,<425> A,1,<425> B," where the numbers in brackets are text ids. Both pools
    // carry view 1, the only view for which this kind's ConfDivList has entries. This list ends in
    // a comma, unlike those from SCHED_ListOut.
    const std::string pool = std::string(SCHED_Word(425)) + " ";
    const std::string list =
        std::string("0,") + SCHED_Word(159) + ",1," + pool + "A,1," + pool + "B,";
    return textOut(list, result);
}

sys::HRESULT CZRVTournamentManager::ConfDivList(std::int32_t view, sys::Variant* result) {
    // Views other than 1 have no subdivisions, so the answer is an empty list and still a success.
    if (view != 1) {
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Text(nullptr);
        return sys::S_OK;
    }
    static constexpr SchedItem kItems[] = {{0, 81}, {1, 82}};
    return SCHED_ListOut(kItems, 2, result);
}

sys::HRESULT CZRVOtherLeagueManager::LeagueViewList(sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Text(nullptr);
    return sys::S_OK;
}

// Both lists are empty for these kinds, so one method serves for the other.
sys::HRESULT CZRVOtherLeagueManager::ConfDivList(std::int32_t, sys::Variant* result) {
    return LeagueViewList(result);
}

// Builds "number,name" pairs joined by commas, such as "3,A,7,B" for teams 3 and 7, and leaves out
// teams according to the list asked for.
sys::HRESULT CZRVSchedManager::TeamList(TeamListKind which, std::int32_t originator,
                                        sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    // Answered before the league is looked at, as this fixed list is the same with or without one.
    if (which == kStatsModes) {
        static constexpr SchedItem kItems[] = {{1, 403}, {2, 404}};
        return SCHED_ListOut(kItems, 2, result);
    }
    CLeagueSeason* season = SCHED_Season();
    const LeagueTeamList* teams = season ? &season->Teams() : nullptr;
    // The stored count is held to 0 to 30, so a bad count cannot drive the loop past 30 teams.
    const int n = teams ? std::clamp(teams->count, 0, 30) : 0;
    std::string text;
    CLeagueTeamInfoReader reader;
    // A joined league's manageable teams are those this machine plays.
    const CLeagueOnlineClientData* client =
        which == kManageableTeams ? SCHED_JoinedClient(season) : nullptr;
    for (int i = 0; i < n; ++i) {
        const std::int32_t team = teams->teams[i];
        // In a joined league the client's mask decides, as only teams this machine controls may be
        // managed. Elsewhere, and for the trade creators, a team counts as human unless its cpu
        // flag is 1.
        const bool human =
            client != nullptr ? SCHED_ControlledHere(*client, team) : teams->cpu[i] != 1;
        if (((which == kManageableTeams || which == kTradeCreators) && !human) ||
            (which == kTradePartners && team == originator))
            continue;
        // The comma goes before each item except the first one kept, so skipped teams leave no
        // stray commas.
        if (!text.empty())
            text += ',';
        char name[96] = "";
        if (which == kTradePartners) {
            // The stored short name, as the trade page lists partners.
            CLeagueTeamRecord record{};
            reader.ReadTeam(team, &record);
            // The precision stops at the end of the field, because a short name that fills it need
            // not be terminated.
            std::snprintf(name, sizeof name, "%.*s", int(sizeof record.shortName),
                          record.shortName);
        } else {
            COMTEXT_TeamName(team, name, sizeof name, reader, false);
        }
        text += std::to_string(team) + ',' + name;
    }
    // Outside a franchise the free-agent pool is a trade partner too.
    if (which == kTradePartners && SCHED_LeagueType() != 4) {
        if (!text.empty())
            text += ',';
        // The number must match kFreeAgentPool in the trade members, where a proposal with this
        // side passes the league check. League type 4, the franchise, does not get the entry.
        text += std::string("10000,") + SCHED_Word(48);
    }
    if (text.empty()) {
        *result = sys::Variant::Text(nullptr);
        return sys::S_OK;
    }
    return textOut(text, result);
}

// The member comes without the 3200 base. Season, phase, year and type are read once up front;
// without a league phase and year are 0, and the cases that need the season test it themselves.
sys::HRESULT CZRVSchedManager::InvokeViews(int member, const sys::Variant* args, int count,
                                           sys::Variant* result) {
    CLeagueSeason* season = SCHED_Season();
    auto arg = [&](int i, std::int32_t* v) { return SCHED_Arg(args, count, i, v); };
    const std::int32_t phase = season ? season->Phase() : 0;
    const std::int32_t year = season ? season->Year() : 0;
    const std::int32_t type = SCHED_LeagueType();
    switch (member) {
    case kGetConfDivList: {
        // Optional: a page that passes no view gets view 0.
        std::int32_t view = 0;
        arg(0, &view);
        return ConfDivList(view, result);
    }
    case kGetLeagueViewList:
        return LeagueViewList(result);
    case kGetCalendarMonthList: {
        // Month values run from 0 to 11 with text ids 61 to 72. GetCalendarEntries and
        // GetDayGameResults count months from 1, so a page has to add one to a value from this
        // list.
        SchedItem items[12];
        for (int m = 0; m < 12; ++m)
            items[m] = {m, 61 + m};
        return SCHED_ListOut(items, 12, result);
    }
    case kGetAwardList:
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Text(nullptr);
        return sys::S_OK;
    case kGetTeamConf:
    case kGetTeamDiv: {
        std::int32_t team = -1;
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        const CLeagueTeamStructure* tree = regularTree();
        // Divisions are numbered through the whole league and the count carries over from one
        // conference to the next: with three divisions in each, the second division of the second
        // conference is 3 + 1 = 4.
        std::int32_t division = 0;
        for (int c = 0; tree != nullptr && c < tree->ChildCount(); ++c) {
            const CLeagueTeamStructure* conference = tree->Child(c);
            if (member == kGetTeamConf) {
                if (holds(conference, team))
                    return SCHED_IntOut(c, result);
                continue;
            }
            for (int d = 0; d < conference->ChildCount(); ++d, ++division)
                if (holds(conference->Child(d), team))
                    return SCHED_IntOut(division, result);
        }
        // No league, or a team the regular tree does not list; the result is left unwritten.
        return sys::S_FALSE;
    }
    case kIsTeamInPlayoff: {
        std::int32_t team = -1;
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        return SCHED_IntOut(inPlayoffTree(team) ? 1 : 0, result);
    }
    case kInitScoringLeadersGrid:
    case kInitCentralTeamStandingsGrid:
    case kInitTeamStandingsGrid:
    case kInitSimTeamGrid: {
        // The four grids share the frame around them: take the grid, drop its old columns, set the
        // new ones, release it. No rows are written until the matching fill member runs.
        IPageGrid* grid = COMGRID_Take(SCHED_Object(args, count, 0));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        if (member == kInitScoringLeadersGrid) {
            // Column 0 is kept for the row number, which COMGRID_NumberRows writes after a fill;
            // the other columns match the cells set by kFillScoringLeadersGrid.
            setColumns(grid,
                       {{0, 107}, {1, -2521}, {2, -2627}, {3, 306}, {4, 319}, {5, 320}, {6, 321}});
            grid->SetColumnOption(0, 1);
            COMGRID_SortBy(grid, 1, CZRVGridSortComparator::LastName);
        } else if (member == kInitCentralTeamStandingsGrid) {
            // Columns 2 to 7 take their cells in the order of kColumns in
            // kFillCentralTeamStandingsGrid, so a column moved here has to move there too.
            setColumns(grid, {{0, 107},
                              {1, -3432},
                              {2, 306},
                              {3, 307},
                              {4, -308},
                              {5, 309},
                              {6, 1699},
                              {7, 321}});
            grid->SetColumnOption(0, 1);
        } else if (member == kInitTeamStandingsGrid) {
            // The column numbers are the ones kFillTeamStandingsGrid writes to: 2 for the playoff
            // mark, 3 for the team, 4 to 11 for the counts, and 12, 13 and 15 for the three-part
            // records. Change both places together.
            setColumns(grid, {{0, 0},
                              {1, 0},
                              {2, 0},
                              {3, -3432},
                              {4, 306},
                              {5, 307},
                              {6, -308},
                              {7, 309},
                              {8, 1699},
                              {9, 321},
                              {10, 310},
                              {11, -311},
                              {12, 1565},
                              {13, 536},
                              {14, 454},
                              {15, 453},
                              {16, -475}});
            grid->SetColumnOption(0, 1);
            COMGRID_SortBy(grid, 16, CZRVGridSortComparator::BlankLast);
        } else {
            setColumns(grid, {{0, 43}, {1, 133}, {2, 306}, {3, 431}, {4, 338}});
        }
        grid->Release();
        return sys::S_OK;
    }
    case kFillScoringLeadersGrid: {
        // Kept beside the grid pointer because the rows are numbered through the page object after
        // the grid reference has been released.
        sys::IDispatch* object = SCHED_Object(args, count, 0);
        IPageGrid* grid = COMGRID_Take(object);
        if (grid == nullptr)
            return sys::S_FALSE;
        // Done even without a league, so the rows of an earlier fill do not stay on the page.
        grid->ClearRows();
        if (season != nullptr) {
            // Playoff statistics in the playoffs-only league and during the
            // playoffs; a tournament's are its own.
            const bool playoffs = !isTournament(type) &&
                                  (type == 2 || type == 11 || type == 12 || phase == kPlayoffPhase);
            CStatsBrain table;
            table.Init(STATS_PLAYERS, year, playoffs ? 1 : 0);
            // Has to come before the rows are cut to kLeaders, or the grid would show the first 25
            // players of the table and not the best. Column 49 is the one shown last, in grid
            // column 6.
            table.Sort(49, 1, 2);
            const std::int32_t rows = std::min(table.GetRowCount(), kLeaders);
            for (std::int32_t r = 0; r < rows; ++r) {
                grid->SetCell(r, 1, cellText(table, r, 2).c_str(), PAGEGRID_VISIBLE);
                char abbreviation[32] = "";
                // The table holds the stored abbreviation, which is translated before it is shown.
                COMTEXT_LocalizeTeamAbbreviation(cellText(table, r, 85).c_str(), abbreviation,
                                                 sizeof abbreviation);
                grid->SetCell(r, 2, abbreviation, PAGEGRID_VISIBLE);
                // Table columns 46 to 49 go to grid columns 3 to 6, so c = 3 copies column 49 to
                // 6.
                for (int c = 0; c < 4; ++c)
                    grid->SetCell(r, 3 + c, cellText(table, r, 46 + c).c_str(), PAGEGRID_VISIBLE);
            }
        }
        grid->Release();
        COMGRID_NumberRows(object, 0);
        return sys::S_OK;
    }
    case kFillCentralTeamStandingsGrid: {
        // Required here, unlike the view of GetConfDivList: without it the call fails before the
        // grid is touched.
        std::int32_t conference = 0;
        if (!arg(0, &conference))
            return sys::DISP_E_BADPARAMCOUNT;
        sys::IDispatch* object = SCHED_Object(args, count, 1);
        IPageGrid* grid = COMGRID_Take(object);
        if (grid == nullptr)
            return sys::S_FALSE;
        if (season != nullptr) {
            CStatsBrain table;
            table.Init(STATS_TEAMS, year, phase == kPlayoffPhase ? 1 : 0);
            // The table covers the whole league and the conference is tested row by row with
            // InConference. That lets the variants decide: the European kinds accept every team
            // for every conference.
            table.ClearFilter(STATSFILTER_STRUCTURE);
            table.Sort(81, 0, 2);
            static constexpr int kColumns[] = {86, 88, 89, 91, 90, 92};
            char text[16];
            // r walks the sorted table and row the grid, so teams of the other conference leave no
            // gaps. Teams at table rows 0, 3 and 4 fill grid rows 0, 1 and 2.
            for (std::int32_t r = 0, row = 0; r < table.GetRowCount(); ++r) {
                const std::int32_t team = cellInt(table, r, 9);
                if (!InConference(conference, team))
                    continue;
                grid->SetCell(row, 1, teamShortName(team).c_str(), PAGEGRID_VISIBLE);
                // The hidden value of the team cell keeps the place in the league-wide table, so
                // the grid rows of the example above carry 0, 3 and 4.
                std::snprintf(text, sizeof text, "%d", r);
                grid->SetCell(row, 1, text, PAGEGRID_HIDDEN);
                for (int c = 0; c < int(std::size(kColumns)); ++c)
                    grid->SetCell(row, 2 + c, cellText(table, r, kColumns[c]).c_str(),
                                  PAGEGRID_VISIBLE);
                ++row;
            }
        }
        grid->Release();
        COMGRID_NumberRows(object, 0);
        return sys::S_OK;
    }
    case kFillTeamStandingsGrid: {
        std::int32_t view = 0;
        if (!arg(0, &view))
            return sys::DISP_E_BADPARAMCOUNT;
        sys::IDispatch* object = SCHED_Object(args, count, 1);
        IPageGrid* grid = COMGRID_Take(object);
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ClearRows();
        if (season != nullptr) {
            CStatsBrain table;
            table.Init(STATS_TEAMS, year, 0);
            // The filter limits the table to the chosen view, and the marks are computed after it
            // is set. The loop below reads each team's mark from column 82.
            table.SetFilter(STATSFILTER_STRUCTURE, view);
            table.ComputeStandingsMarks();
            // View 0 is ordered by column 92, which is also shown in grid column 9; the other
            // views use the order of column 81, as the central standings do.
            if (view == 0)
                table.Sort(92, 1, 2);
            else
                table.Sort(81, 0, 2);
            // Entry c goes to grid column 4 + c, so the last one, table column 93, lands in column
            // 11.
            static constexpr int kColumns[] = {86, 88, 89, 91, 90, 92, 87, 93};
            char text[64];
            for (std::int32_t r = 0; r < table.GetRowCount(); ++r) {
                grid->SetCell(r, 3, cellText(table, r, 84).c_str(), PAGEGRID_VISIBLE);
                std::snprintf(text, sizeof text, "%d", r);
                grid->SetCell(r, 3, text, PAGEGRID_HIDDEN);
                for (int c = 0; c < int(std::size(kColumns)); ++c)
                    grid->SetCell(r, 4 + c, cellText(table, r, kColumns[c]).c_str(),
                                  PAGEGRID_VISIBLE);
                const std::int32_t mark = cellInt(table, r, 82);
                // The computed marks 1, 2 and 3 show as y, x and z, and any other value as a
                // blank.
                const char* flag = mark == 1 ? "y" : mark == 2 ? "x" : mark == 3 ? "z" : "";
                // Once the playoffs have begun the computed marks no longer matter: the field is
                // known, so a team in the playoff tree gets x and every other team z.
                if (phase >= kPlayoffPhase)
                    flag = inPlayoffTree(cellInt(table, r, 9)) ? "x" : "z";
                grid->SetCell(r, 2, flag, PAGEGRID_VISIBLE);
                const struct {
                    // Each entry names the grid column and then the three table columns in the
                    // order they are printed, which is not ascending: with 112, 113 and 114
                    // holding 10, 4 and 2, column 12 shows "10/2/4".
                    int column, a, b, c;
                } kRecords[] = {{12, 112, 114, 113}, {13, 115, 117, 116}, {15, 121, 123, 122}};
                for (const auto& rec : kRecords) {
                    std::snprintf(text, sizeof text, "%d/%d/%d", cellInt(table, r, rec.a),
                                  cellInt(table, r, rec.b), cellInt(table, r, rec.c));
                    grid->SetCell(r, rec.column, text, PAGEGRID_VISIBLE);
                }
            }
        }
        grid->Release();
        COMGRID_NumberRows(object, 0);
        return sys::S_OK;
    }
    case kRefreshTeamStandingsGrid: {
        sys::IDispatch* object = SCHED_Object(args, count, 0);
        IPageGrid* grid = COMGRID_Take(object);
        if (grid == nullptr)
            return sys::S_FALSE;
        // The grid was taken only to find out whether the argument is one; the refresh renumbers
        // the rows as they stand and reads no league data.
        grid->Release();
        COMGRID_NumberRows(object, 0);
        return sys::S_OK;
    }
    // Fills one calendar page for a team. The month counts from 1 and must fall in the season: for
    // a season year of 2002, month 10 of 2002 to month 9 of 2003 pass, while month 9 of 2002 and
    // month 10 of 2003 return S_FALSE.
    case kGetCalendarEntries: {
        std::int32_t team = -1, y = 0, month = 0;
        sys::IDispatch* page = SCHED_Object(args, count, 3);
        if (!arg(0, &team) || !arg(1, &y) || !arg(2, &month))
            return sys::DISP_E_BADPARAMCOUNT;
        // Between October of the season's first year and September of its second.
        if (season == nullptr || month < 1 || month > 12 || y > year + 1 ||
            (y > year && month >= 10) || y < year || (y == year && month < 10))
            return sys::S_FALSE;
        if (page == nullptr)
            return sys::E_INVALIDARG;
        // The date helpers and game readers count months and days from 0, the page from 1.
        const int m = month - 1;
        sys::Variant v;
        // Both are optional page properties that narrow the window. Without nDay it starts on the
        // first day, and a negative nLength, also the default, asks for the whole month.
        std::int32_t nDay = 0, length = -1;
        if (sys::succeeded(COMDISP_GetPropertyByName(page, "nDay", &v)))
            COMVARIANT_ToInt(v, &nDay);
        sys::variant_clear(&v);
        const std::int32_t d = nDay > 0 ? nDay - 1 : 0;
        std::uint16_t first = 0;
        // The weekday written is that of day d, the day the window starts on, raised by one so
        // that the page counts from 1. It is the first of the month only when nDay is absent or at
        // most 1.
        DATE_fromymd(&first, y, m, d);
        SCHED_PutInt(page, "nWeekdayOfFirstOfMonth", DATE_weekday(first) + 1);
        const std::int32_t days = COMDATE_DaysInMonth(y, m);
        SCHED_PutInt(page, "nDaysInMonth", days);
        if (sys::succeeded(COMDISP_GetPropertyByName(page, "nLength", &v)))
            COMVARIANT_ToInt(v, &length);
        sys::variant_clear(&v);
        std::vector<CLeagueGameRecord> games;
        // Appends to one list, so a window that runs into the next month can be read in two parts
        // and handled by the single loop below.
        auto take = [&](CLeagueGameReader& reader) {
            CLeagueGameRecord g{};
            for (std::int32_t i = 0; reader.GetGame(i, &g); ++i)
                games.push_back(g);
        };
        if (length < 0) {
            CLeagueGameReader reader;
            reader.ReadTeamGamesOfMonth(team, m, false);
            take(reader);
        } else if (d + length <= days) {
            CLeagueGameReader reader;
            // The last day is inclusive: d = 9 and a length of 7 read days 9 to 15.
            reader.ReadTeamGamesBetween(team, m, d, d + length - 1, false);
            take(reader);
        } else {
            CLeagueGameReader reader;
            reader.ReadTeamGamesBetween(team, m, d, days - 1, false);
            take(reader);
            CLeagueGameReader next;
            // The month argument counts from 1, so its value is already the index of the following
            // month; the remainder turns December's 12 into January's 0.
            next.ReadTeamGamesBetween(team, month % 12, 0, d + length - days, false);
            take(next);
        }
        for (const CLeagueGameRecord& g : games) {
            // Records with status 2 get no entry here and none in the day's results.
            if (g.status == 2)
                continue;
            sys::IDispatch* entry = nullptr;
            // The entry is chosen by the day of the game and not by its place in the list, so days
            // without a game keep what the page had.
            if (!sys::succeeded(
                    COMDISP_GetArrayElementObject(page, "aCalendarEntry", g.day, &entry)) ||
                entry == nullptr)
                continue;
            const bool home = g.home == team;
            SCHED_PutInt(entry, "nGameID", g.game);
            // Automation writes true as -1, and the page reads this field as such a boolean.
            SCHED_PutInt(entry, "bIsHomeGame", home ? -1 : 0);
            SCHED_PutInt(entry, "nTeamID", team);
            SCHED_PutInt(entry, "nOpponentTeamID", home ? g.away : g.home);
            CLeagueBoxScore box{};
            // Stays 4 for a game without a box score; the scores are then not written either.
            std::int32_t outcome = 4;
            if (readBox(g.game, &box)) {
                SCHED_PutInt(entry, "nAwayScore", box.away.score);
                SCHED_PutInt(entry, "nHomeScore", box.home.score);
                const std::int32_t own = home ? box.home.score : box.away.score;
                const std::int32_t other = home ? box.away.score : box.home.score;
                // 0 is a win, 1 a loss, 2 a tie and 3 a loss in overtime. A home team that loses
                // 2-3 in overtime gets 3, while its opponent gets a plain 0, since overtime
                // matters only to the loser.
                outcome = own == other ? 2 : own > other ? 0 : box.overtime ? 3 : 1;
            }
            SCHED_PutInt(entry, "nOutcome", outcome);
        }
        return sys::S_OK;
    }
    case kGetDayGameResults: {
        std::int32_t y = 0, month = 0, day = 0;
        sys::IDispatch* page = SCHED_Object(args, count, 3);
        if (!arg(0, &y) || !arg(1, &month) || !arg(2, &day))
            return sys::DISP_E_BADPARAMCOUNT;
        if (page == nullptr)
            return sys::E_INVALIDARG;
        CLeagueGameReader reader;
        // Day and month alone select the games, both turned from counting from 1 to counting from
        // 0. The year has to be passed but takes no part in the lookup.
        reader.ReadGamesOfDay(day - 1, month - 1);
        // Counts the games shown, apart from the reader's index i, so records left out for their
        // status make no gap in "aGames".
        std::int32_t k = 0;
        CLeagueGameRecord g{};
        for (std::int32_t i = 0; reader.GetGame(i, &g); ++i) {
            if (g.status == 2)
                continue;
            sys::IDispatch* element = nullptr;
            if (sys::succeeded(COMDISP_GetArrayElementObject(page, "aGames", k, &element)) &&
                element != nullptr) {
                SCHED_PutInt(element, "nGameID", g.game);
                CLeagueBoxScore box{};
                // A game without a box score still gets its element with both teams; passing null
                // for the box leaves out the goals.
                const bool played = readBox(g.game, &box);
                sys::IDispatch* side = nullptr;
                if (sys::succeeded(COMDISP_GetObjectProperty(element, "oTeamA", &side)))
                    miniBoxScore(g, true, played ? &box : nullptr, side, false);
                // Cleared so that the home side's object cannot be left standing in for the away
                // side's.
                side = nullptr;
                if (sys::succeeded(COMDISP_GetObjectProperty(element, "oTeamB", &side)))
                    miniBoxScore(g, false, played ? &box : nullptr, side, false);
            }
            ++k;
        }
        SCHED_PutInt(page, "nNumGames", k);
        return sys::S_OK;
    }
    case kGetMiniGameBoxScore:
    case kGetGameBoxScore: {
        std::int32_t game = -1;
        if (!arg(0, &game))
            return sys::DISP_E_BADPARAMCOUNT;
        CLeagueGameRecord g{};
        if (!CLeagueGameReader().ReadGame(game, &g))
            return sys::S_FALSE; // no such game
        CLeagueBoxScore box{};
        const bool played = readBox(game, &box);
        // The home side goes to the second argument and the away side to the third. Either may be
        // missing, as both helpers skip a null page.
        for (int side = 0; side < 2; ++side) {
            sys::IDispatch* page = SCHED_Object(args, count, 1 + side);
            miniBoxScore(g, side == 0, played ? &box : nullptr, page, true);
            // Player lines are what sets the full box score apart from the mini one, and they
            // exist only for a game that has been played.
            if (played && member == kGetGameBoxScore)
                playerLines(g, side == 0, page);
        }
        return sys::S_OK;
    }
    case kGetPlayoffSlotInfo: {
        std::int32_t slot = -1;
        if (!arg(0, &slot))
            return sys::DISP_E_BADPARAMCOUNT;
        if (season == nullptr || slot < 0 || slot > 14)
            return sys::S_FALSE;
        const bool single = singleTree(type);
        // The 15 slots run through the bracket: 0 to 7 are the first round, 8 to 11 the second, 12
        // and 13 the third and 14 the final. In each round before the final the second half of the
        // slots belongs to conference 1, so slot 10 is round 2, conference 1.
        const std::int32_t round = slot < 8 ? 1 : slot < 12 ? 2 : slot < 14 ? 3 : 4;
        const std::int32_t conference =
            single                                                              ? 0
            : (slot >= 4 && slot < 8) || slot == 10 || slot == 11 || slot == 13 ? 1
                                                                                : 0;
        // Refuses rounds the league kind does not play and, up to the end of the playoffs, rounds
        // not reached yet. Once the phase is past the playoffs the current round no longer limits
        // the answer.
        if (round < (startsInRoundTwo(type) ? 2 : 1) ||
            (phase <= kPlayoffPhase && season->PlayoffRound() < round))
            return sys::S_FALSE;
        // Places of the two opponents within their conference, best against worst: slot 1 pairs 1
        // with 6, and a round of four pairs 0 with 3. The final's {0, 0} means the first team of
        // each conference.
        static constexpr std::int32_t kTwo[15][2] = {{0, 7}, {1, 6}, {2, 5}, {3, 4}, {0, 7},
                                                     {1, 6}, {2, 5}, {3, 4}, {0, 3}, {1, 2},
                                                     {0, 3}, {1, 2}, {0, 1}, {0, 1}, {0, 0}};
        // The same for one bracket over the whole league, where the places of a round of 16 add up
        // to 15: slot 5 pairs 5 with 10.
        static constexpr std::int32_t kSingle[15][2] = {{0, 15}, {1, 14}, {2, 13}, {3, 12}, {4, 11},
                                                        {5, 10}, {6, 9},  {7, 8},  {0, 7},  {1, 6},
                                                        {2, 5},  {3, 4},  {0, 3},  {1, 2},  {0, 1}};
        const CLeagueTeamStructure* node = season->GetStructureNode(round);
        if (node == nullptr)
            return sys::S_FALSE;
        const CLeagueTeamStructure* sides[2] = {node, node};
        std::int32_t at[2] = {single ? kSingle[slot][0] : kTwo[slot][0],
                              single ? kSingle[slot][1] : kTwo[slot][1]};
        // Each conference is a child of the round's node, so the places of kTwo count inside that
        // child and not in the whole list.
        if (!single && node->ChildCount() > 0) {
            // The final takes one team of each conference.
            sides[0] = node->Child(round == 4 ? 0 : conference);
            sides[1] = node->Child(round == 4 ? 1 : conference);
        } else if (!single && round == 4) {
            // Here the final's node lists its two teams directly, without children. The table's
            // {0, 0} would show the same team twice, so the second side takes place 1.
            at[1] = 1;
        }
        // Seeds are read from the first round the kind plays, so a team keeps its seed through all
        // later rounds.
        const CLeagueTeamStructure* seeding =
            season->GetStructureNode(startsInRoundTwo(type) ? 2 : 1);
        for (int k = 0; k < 2; ++k) {
            sys::IDispatch* page = SCHED_Object(args, count, 1 + k);
            // A side whose team is not known yet, or for which the page passed no object, is left
            // alone while the other is still filled.
            if (page == nullptr || sides[k] == nullptr || at[k] >= sides[k]->CountTeams())
                continue;
            const std::int32_t team = sides[k]->GetTeam(at[k]);
            SCHED_PutInt(page, "nTeamID", team);
            SCHED_PutInt(page, "nWins", roundWins(team, round));
            std::int32_t seed = 0;
            if (seeding != nullptr) {
                const int teams = seeding->CountTeams();
                // With two conferences the list holds one after the other, so the seed starts
                // again at the half: of 16 teams the one at index 9 is seed 9 % 8 + 1 = 2, in a
                // single tree seed 10. The minimum of 1 keeps the remainder from dividing by zero
                // for a list of one team.
                const int span = std::max(1, single ? teams : teams / 2);
                for (int i = 0; i < teams; ++i)
                    if (seeding->GetTeam(i) == team)
                        seed = i % span + 1;
            }
            // Stays 0 for a team that the first round does not list.
            SCHED_PutInt(page, "nRanking", seed);
        }
        return sys::S_OK;
    }
    case kGetWinners: {
        sys::IDispatch* page = SCHED_Object(args, count, 0);
        // The final is decided only when the phase has moved past the playoffs; before that there
        // is no answer.
        if (season == nullptr || phase <= kPlayoffPhase)
            return sys::S_FALSE;
        const CLeagueTeamStructure* final = season->GetStructureNode(4);
        const CLeagueTeamStructure* semis = season->GetStructureNode(3);
        if (page == nullptr || final == nullptr || final->CountTeams() < 2)
            return sys::S_FALSE;
        const std::int32_t a = final->GetTeam(0), b = final->GetTeam(1);
        // The final is judged by games won in round 4. The second team is named when the first
        // does not have more wins.
        const bool firstWins = roundWins(a, 4) > roundWins(b, 4);
        // Order on the page: the champion, the beaten finalist, then the two teams that lost in
        // round 3. Those two follow the order of the semi-final node, so semi-finalists 3, 8, 5, 2
        // with a final of 3 against 5 add 8 and 2. Places that cannot be filled stay -1.
        std::int32_t winners[4] = {firstWins ? a : b, firstWins ? b : a, -1, -1};
        for (int i = 0, n = 2; semis != nullptr && i < semis->CountTeams() && n < 4; ++i) {
            const std::int32_t t = semis->GetTeam(i);
            if (t != a && t != b)
                winners[n++] = t;
        }
        for (int i = 0; i < 4; ++i)
            COMDISP_SetArrayElement(page, "aWinner", i, sys::Variant::Int(winners[i]));
        return sys::S_OK;
    }
    case kGetTeamAwardInfo:
    case kGetPlayerAwardInfo: {
        std::int32_t award = -1;
        sys::IDispatch* page = SCHED_Object(args, count, 1);
        if (!arg(0, &award))
            return sys::DISP_E_BADPARAMCOUNT;
        const bool players = member == kGetPlayerAwardInfo;
        if (season == nullptr || page == nullptr || (players && (award < 0 || award > 12)))
            return sys::S_FALSE;
        // The page numbers the player awards 0 to 12 without a gap, the records do not: 0 to 8
        // become 4 to 12, and 9 to 12 become 14 to 17, passing over 13. Team awards are used as
        // given.
        if (players)
            award = award <= 8 ? 4 + award : 14 + (award - 9);
        // The current season joins the past ones when its playoffs are over. For a season year of
        // 2002 the ten seasons start in 1993 to 2002 then, and in 1992 to 2001 before; the oldest
        // comes first.
        const std::int32_t end = year + (phase > kPlayoffPhase ? 1 : 0);
        CLeagueAwardReader reader(true);
        std::int32_t k = 0;
        for (std::int32_t first = end - 10; first < end; ++first) {
            CLeagueAwardRecord record;
            const bool found = players ? reader.ReadPlayerAwards(award, first, &record)
                                       : reader.ReadTeamAwards(award, first, &record);
            if (players && !found)
                continue; // no gap for a season without a winner
            // Reached for a team award even when no record was found, so that list has ten places
            // and an empty season shows team -1 and no name.
            sys::IDispatch* element = nullptr;
            if (sys::succeeded(COMDISP_GetArrayElementObject(page, "aPastWinners", k, &element)) &&
                element != nullptr) {
                char text[32];
                // The width of two is only a minimum, so full years are printed whole, as in
                // "2001/2002".
                std::snprintf(text, sizeof text, "%02d/%02d", first, first + 1);
                SCHED_PutText(element, "sSeason", text);
                SCHED_PutInt(element, "nTeamID", found ? record.team : -1);
                if (players) {
                    SCHED_PutText(element, "sName", record.GetPlayerName());
                    // Award 14, the page's number 9, never gives a player index, though the
                    // recorded name and art id are still passed on.
                    SCHED_PutInt(element, "nPlayerID", award == 14 ? -1 : record.GetPlayerIndex());
                    SCHED_PutInt(element, "nPlayerArtID", record.artId);
                } else {
                    SCHED_PutText(element, "sTeamName", found ? record.teamName : "");
                    SCHED_PutInt(element, "nHistory", first <= 2002 ? 1 : 0);
                }
            }
            ++k;
        }
        return sys::S_OK;
    }
    case kGetTicker: {
        sys::IDispatch* page = SCHED_Object(args, count, 0);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        CNewsTicker ticker;
        // Has to run before the length and the item texts are asked for.
        ticker.Build();
        sys::Variant v;
        // NumItems works both ways: the page sets it to the number of items it has room for and
        // reads back how many were filled. Room for 8 and a ticker of 12 give 8; a missing or
        // negative value gives 0.
        std::int32_t capacity = 0;
        if (sys::succeeded(COMDISP_GetPropertyByName(page, "NumItems", &v)))
            COMVARIANT_ToInt(v, &capacity);
        sys::variant_clear(&v);
        const int n = std::max(0, std::min(ticker.SequenceLength(), capacity));
        // One buffer serves all items. Passing it as a C string stops at the end of the current
        // text, so the rest of a longer earlier item is not shown.
        std::string text(CNewsTicker::kTextSize, '\0');
        for (int i = 0; i < n; ++i) {
            sys::IDispatch* element = nullptr;
            if (sys::succeeded(COMDISP_GetArrayElementObject(page, "aItem", i, &element)) &&
                element != nullptr) {
                ticker.GetItemText(i, text.data(), text.size());
                SCHED_PutText(element, "Text", text.c_str());
            }
        }
        SCHED_PutInt(page, "NumItems", n);
        // The greeting waits for the ticker because the page is then up and filled. Each flag is
        // cleared before its event is fired, so a handler that asks for the ticker again does not
        // greet twice.
        if (g_JustCreatedLeague) {
            g_JustCreatedLeague = false;
            FEHOST_FireEvent("JustCreate");
        }
        if (g_JustLoadedLeague) {
            g_JustLoadedLeague = false;
            FEHOST_FireEvent("JustLoad");
        }
        return sys::S_OK;
    }
    case kGetNews: {
        sys::IDispatch* page = SCHED_Object(args, count, 0);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        // The builder gets a null news list when there is no league. CurrentTeam is virtual, so in
        // a franchise the news is built for the team of the league's first person.
        CZRVNewsListBuilder(season ? season->News() : nullptr, CurrentTeam()).Build(page);
        return sys::S_OK;
    }
    case kGetTeamPerformance: {
        std::int32_t team = -1;
        sys::IDispatch* page = SCHED_Object(args, count, 1);
        if (!arg(0, &team))
            return sys::DISP_E_BADPARAMCOUNT;
        if (page == nullptr)
            return sys::E_INVALIDARG;
        // Mode 1 is used during the playoffs except in a tournament. Unlike the scoring leaders,
        // the league types 2, 11 and 12 get no special treatment here.
        const std::int32_t mode = phase == kPlayoffPhase && !isTournament(type) ? 1 : 0;
        CZRVTeamPerformance performance(team, page, mode);
        performance.FillBasic();
        performance.FillExtended();
        return sys::S_OK;
    }
    case kDoesNothing:
        return sys::S_OK;
    default:
        // Reached by ids of this part's range beyond its last member, from 3227 up.
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
