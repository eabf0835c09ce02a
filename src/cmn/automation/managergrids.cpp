// The managers' statistics grids: the team and player statistics of the
// statistics brain for the league's year (2002 without a season), their row
// numbers, and the save of a grid to a numbered file in the user's folder.
#include "cmn/automation/comutil.h"
#include "cmn/automation/gridsort.h"
#include "cmn/automation/managerbase.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/text/wordapi.h"
#include "sys/directory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

namespace {

// FindGrid turns a script's member name into one of these values plus kGridsFirst, and InvokeGrid
// subtracts kGridsFirst again before its switch. A page's usual path is an Init member for the
// columns, a Fill member for the rows, then Refresh or Save on the same grid. The column numbers
// in Init and Fill are written out separately, so a column moved in one must be moved in the
// other.
enum GridMember {
    kInitTeamStatsGrid,
    kFillTeamStatsGrid,
    kRefreshTeamStatsGrid,
    kInitPlayerStatsGrid,
    kFillPlayerStatsGrid,
    kRefreshPlayerStatsGrid,
    kSaveViewRosterStatsGrid,
    kSavePlayerStatsGrid,
    kSaveTeamStatsGrid,
    kInitPlayerProfileStatsGrid,
    kFillPlayerProfileStatsGrid,
};
constexpr sys::DispatchMember kGridMembers[] = {
    {"InitTeamStatsGrid", kInitTeamStatsGrid},
    {"FillTeamStatsGrid", kFillTeamStatsGrid},
    {"RefreshTeamStatsGrid", kRefreshTeamStatsGrid},
    {"InitPlayerStatsGrid", kInitPlayerStatsGrid},
    {"FillPlayerStatsGrid", kFillPlayerStatsGrid},
    {"RefreshPlayerStatsGrid", kRefreshPlayerStatsGrid},
    {"SaveViewRosterStatsGrid", kSaveViewRosterStatsGrid},
    {"SavePlayerStatsGrid", kSavePlayerStatsGrid},
    {"SaveTeamStatsGrid", kSaveTeamStatsGrid},
    {"InitPlayerProfileStatsGrid", kInitPlayerProfileStatsGrid},
    {"FillPlayerProfileStatsGrid", kFillPlayerProfileStatsGrid},
};

constexpr std::int32_t kNoSeasonYear = 2002;
// Phases below this one count as before the playoffs in statsMode.
constexpr std::int32_t kPlayoffPhase = 3;

// A missing word becomes an empty string, so callers can append the result to a std::string or
// hand it to a grid without testing for null.
const char* word(int id) {
    const char* text = WORDAPI_getstring(0, id);
    return text ? text : "";
}

// Null both without a holder and with a holder that has no season; callers treat the two alike.
CLeagueSeason* season() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

// Without a league the type is 0, which matches none of the types statsMode singles out, so the
// ordinary phase rule applies.
std::int32_t leagueType() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    return league ? league->GetLeagueType() : 0;
}

// The statistics mode of the page's mode 1-3; false when the grid stays
// empty (regular-season figures of a playoffs league, playoff figures
// before the playoffs).
bool statsMode(std::int32_t argument, std::int32_t* mode) {
    *mode = std::max(0, std::min(argument - 1, 2));
    // The argument is already clamped here: 1, 2 and 3 give modes 0, 1 and 2, while 0 gives 0 and
    // 7 gives 2. Without a season there is no phase to test, so the clamped mode stands.
    const CLeagueSeason* s = season();
    if (s == nullptr)
        return true;
    const std::int32_t type = leagueType();
    // Types 2, 11 and 12 have playoff figures only: mode 0 is refused and mode 2 is folded into 1.
    // Types 5, 13 and 14 go the other way, with every request answered by mode 0 and none refused.
    if (type == 2 || type == 11 || type == 12) {
        if (*mode == 0)
            return false;
        *mode = 1;
    } else if (type == 5 || type == 13 || type == 14) {
        *mode = 0;
    } else if (s->Phase() < kPlayoffPhase && *mode == 1) {
        // Only mode 1 is refused before the playoffs; mode 2 passes through unchanged in any
        // phase.
        return false;
    }
    return true;
}

// Formats by the cell's own type, so callers need not know which table columns hold whole numbers:
// an integer 12 gives "12", a float 0.9134 gives "0.913". A type not handled here gives an empty
// string.
std::string cellText(const CStatsBrain& table, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    char text[64] = "";
    if (cell.type == STATSCELL_INT)
        std::snprintf(text, sizeof text, "%d", cell.i);
    else if (cell.type == STATSCELL_FLOAT)
        std::snprintf(text, sizeof text, "%0.3f", double(cell.f));
    else if (cell.type == STATSCELL_TEXT)
        return std::string(cell.text, strnlen(cell.text, sizeof cell.text));
    return text;
}

// A float is cut toward zero, so 2.9 gives 2, and a text cell gives 0. Callers use the result as a
// team, a position or a measure, which makes 0 the fallback for all of these.
std::int32_t cellInt(const CStatsBrain& table, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    return cell.type == STATSCELL_INT     ? cell.i
           : cell.type == STATSCELL_FLOAT ? std::int32_t(cell.f)
                                          : 0;
}

float cellFloat(const CStatsBrain& table, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    return cell.type == STATSCELL_FLOAT ? cell.f : cell.type == STATSCELL_INT ? float(cell.i) : 0;
}

// The value is passed on as it is; a caller holding a fraction must multiply by 100 first, as the
// shooting percentages do.
std::string percent(float value) {
    char text[32];
    TEXT_FormatPercent(text, sizeof text, value, 1);
    return text;
}

std::string abbreviation(std::int32_t team) {
    CLeagueTeamInfoReader reader;
    char text[32] = "";
    COMTEXT_TeamAbbreviation(team, text, sizeof text, reader);
    return text;
}

// Height and weight sit at the tail of the layout, and its start depends on the kind: the headers
// run from column 6, so these two land in 19 and 20 for goalies but in 23 and 24 for skaters. Init
// and Refresh share this function so that both use the same columns.
void playerStatsSorts(IPageGrid* grid, bool goalies) {
    COMGRID_SortBy(grid, goalies ? 19 : 23, CZRVGridSortComparator::Height);
    COMGRID_SortBy(grid, goalies ? 20 : 24, CZRVGridSortComparator::LeadingNumber);
}

// Fills a format from the word table with the values in order: only "%s"
// and "%d" (with a width) are filled, each once, and "%%" is a percent
// sign; anything else stays as written, so no text can steer the format.
std::string fillFormat(const char* format, std::initializer_list<std::string> texts, int number) {
    std::string out;
    auto text = texts.begin();
    bool numbered = false;
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // q looks ahead while p stays on the percent sign. p moves only once a whole placeholder
        // is recognised; otherwise just the sign is copied and the loop takes the following
        // characters as plain text, so "%5x" comes out as "%5x".
        const char* q = p + 1;
        if (*q == '%') {
            out += '%';
            p = q;
            continue;
        }
        // The zero is only noted here; the width loop still reads it as a digit, which leaves the
        // width unchanged. "%03d" with 7 thus gives "007", and "%3d" gives two spaces and the 7.
        const bool zero = *q == '0';
        int width = 0;
        // The loop stops once the width reaches 10 or more, so it can't exceed 99. With "%123d" it
        // stops at 12, the next character is then no "d", and the text stays as written.
        while (std::isdigit(static_cast<unsigned char>(*q)) && width < 10)
            width = width * 10 + (*q++ - '0');
        // A "%s" with a width, or one beyond the last given text, is left as written. Inserted
        // text is appended to the output and not scanned again, so a percent sign in a folder name
        // is not read as a placeholder.
        if (*q == 's' && width == 0 && text != texts.end()) {
            out += *text++;
            p = q;
        } else if (*q == 'd' && !numbered) {
            // snprintf cuts the number at 23 characters, whatever width the format asks for.
            char digits[24];
            std::snprintf(digits, sizeof digits, zero ? "%0*d" : "%*d", width, number);
            out += digits;
            numbered = true;
            // p is left on the conversion letter, and the loop's own increment steps past it.
            p = q;
        } else {
            out += '%';
        }
    }
    return out;
}

// kind 1 a player grid, 0 a team grid.
sys::HRESULT saveGrid(sys::IDispatch* object, int kind, sys::Variant* message) {
    // From here on the grid holds a reference, so each way out below has to release it once.
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    // The message is optional; the return code alone tells a caller without a result whether the
    // save worked.
    auto say = [&](const std::string& text) {
        if (message != nullptr)
            COMVARIANT_SetText(message, text.c_str());
    };
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    folder += word(486);
    std::string name;
    if (!folder.empty() && sys::make_directory(folder.c_str())) {
        // Takes the first number whose file does not exist yet: with 1 and 2 present, 3 is used.
        // When all 99 are taken, or the folder can't be made, the name stays empty and the check
        // below reports failure.
        for (int n = 1; n <= 99 && name.empty(); ++n) {
            // Word 487 is the pattern for a team grid and 488 the one for a player grid. The
            // pattern comes from the word table, so it goes through fillFormat rather than printf.
            const std::string path = fillFormat(word(487 + kind), {folder}, n);
            if (!FILELOC_exists(path.c_str()))
                name = path.rfind(folder, 0) == 0 ? path.substr(folder.size()) : path;
        }
        // Removing the folder can leave the separator at the front. It has to go before the check
        // below, which rejects a name containing any separator.
        while (!name.empty() && (name[0] == '\\' || name[0] == '/'))
            name.erase(0, 1);
    }
    // A name that would leave the folder is none.
    if (name.empty() || name.find("..") != std::string::npos ||
        name.find_first_of("\\/") != std::string::npos) {
        grid->Release();
        say(word(kind == 1 ? 489 : 490));
        return sys::S_FALSE;
    }
    // The path is built again from the checked name, so the file that is written lies directly in
    // the folder whatever the word's pattern looked like.
    const std::string path = folder + "\\" + name;
    const bool saved = sys::succeeded(grid->SaveToFile(path.c_str()));
    // Released before the outcome is examined, so success and failure share this one release.
    grid->Release();
    if (!saved) {
        say(word(491));
        return sys::S_FALSE;
    }
    // The texts are used in order: if word 492 has one "%s" it takes the name and the appended one
    // takes the full path; if it has none, the appended one takes the name. The 0 matters only to
    // a "%d" in the word.
    say(fillFormat((std::string(word(492)) + "  %s").c_str(), {name, path}, 0));
    return sys::S_OK;
}

// The profile's headers: goalies' and skaters'.
constexpr int kGoalieProfile[] = {429, 306, 307, 308, 309, 328, 311, 329,
                                  330, 331, 325, 327, 319, 320, 321};
// The position in these arrays is the grid column, and profileRow writes by the same numbers: 0 to
// 14 for goalies, 0 to 12 for skaters. A header inserted or moved here needs the same change
// there.
constexpr int kSkaterProfile[] = {429, 306, 319, 320, 321, 322, 323, 324, 412, 413, 327, 325, 433};

// One season's row of a player's profile: the year, then the record's
// values in the order of the headers, with the derived cells.
void profileRow(IPageGrid* grid, std::int32_t row, std::int32_t year, bool goalie,
                const CLeaguePlayerStats& s) {
    char text[32];
    // The value goes straight to snprintf, so its type must fit the format: an int for "%d", a
    // double for the decimal ones.
    auto put = [&](int column, const char* format, auto value) {
        std::snprintf(text, sizeof text, format, value);
        grid->SetCell(row, column, text, PAGEGRID_VISIBLE);
    };
    put(0, "%d", year);
    if (goalie) {
        // Entry c - 1 belongs to column c. The two zeros hold the places of columns 7 and 8, whose
        // averages are not integers and are written after the loop.
        const std::int32_t values[] = {
            s.games, s.wins,     s.losses,       s.ties,           s.goalieTime, s.goalsAgainst, 0,
            0,       s.shutouts, s.shotsAgainst, s.penaltyMinutes, s.goals,      s.assists};
        for (int c = 1; c <= 13; ++c)
            put(c, "%d", values[c - 1]);
        // Replaces the raw time the loop has just written, so it must stay after it: 3725 becomes
        // 62.
        put(5, "%d", s.goalieTime / 60);
        put(7, "%1.2f", double(s.GetGoalsAgainstAverage()));
        put(8, "%0.3f", double(s.GetSavePercentage()));
        put(14, "%d", s.goals + s.assists);
        return;
    }
    // The 0 keeps column 4 free for goals plus assists, written after the loop: 20 and 30 give 50.
    const std::int32_t values[] = {s.games,     s.goals,          s.assists, 0,
                                   s.plusMinus, s.penaltyMinutes, s.f017,    s.ppGoals,
                                   s.shGoals,   s.shots,          s.gwGoals};
    for (int c = 1; c <= 11; ++c)
        put(c, "%d", values[c - 1]);
    put(4, "%d", s.goals + s.assists);
    grid->SetCell(row, 12, percent(s.GetShootingPercentage() * 100.0f).c_str(), PAGEGRID_VISIBLE);
}

} // namespace

// Any failed lookup is reported as an unknown name, and the offset is added only on success. For
// example, FillTeamStatsGrid is 1 in the enum and leaves here as 1501.
sys::HRESULT CZRVManagerBase::FindGrid(const char* name, std::int32_t* id) {
    if (!sys::succeeded(sys::dispatch_find(kGridMembers, int(std::size(kGridMembers)), name, id)))
        return sys::DISP_E_UNKNOWNNAME;
    *id += kGridsFirst;
    return sys::S_OK;
}

// Members that take numbers check them before taking the grid, so the early returns for bad
// arguments hold no reference. An object that yields no grid gives S_FALSE, not an error. Only the
// save members write to the result.
sys::HRESULT CZRVManagerBase::InvokeGrid(std::int32_t id, const sys::Variant* args, int count,
                                         sys::Variant* result) {
    // False for an argument that is absent as well as for one that can't be converted; both end as
    // DISP_E_BADPARAMCOUNT.
    auto arg = [&](int i, std::int32_t* v) {
        return args != nullptr && i < count && COMVARIANT_ToInt(args[i], v);
    };
    // Hands out the argument's own pointer without adding a reference, so callers must not release
    // it.
    auto object = [&](int i) -> sys::IDispatch* {
        return args != nullptr && i < count && args[i].type == sys::Variant::Dispatch
                   ? args[i].object
                   : nullptr;
    };
    const CLeagueSeason* current = season();
    const std::int32_t year = current ? current->Year() : kNoSeasonYear;
    switch (id - kGridsFirst) {
    case kInitTeamStatsGrid: {
        IPageGrid* grid = COMGRID_Take(object(0));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        // The index is the grid column, and header 0 stands for an empty heading.
        // FillTeamStatsGrid writes columns 1 to 18 and leaves column 0 alone.
        static constexpr struct {
            int header, flag;
        } kColumns[] = {{0, 1},   {3432, 0}, {306, 1}, {307, 1}, {308, 0}, {309, 1}, {4708, 1},
                        {321, 1}, {477, 1},  {310, 1}, {311, 0}, {312, 1}, {424, 1}, {314, 1},
                        {316, 0}, {313, 0},  {317, 0}, {318, 1}, {315, 1}};
        for (int c = 0; c < int(std::size(kColumns)); ++c)
            grid->SetColumn(c, kColumns[c].header != 0 ? word(kColumns[c].header) : "",
                            kColumns[c].flag);
        grid->SetColumnOption(0, 1);
        grid->Release();
        return sys::S_OK;
    }
    case kFillTeamStatsGrid: {
        std::int32_t view = 0, mode = 1;
        // Argument 1 is not read; the grid is argument 3.
        if (!arg(0, &view) || !arg(2, &mode))
            return sys::DISP_E_BADPARAMCOUNT;
        sys::IDispatch* target = object(3);
        IPageGrid* grid = COMGRID_Take(target);
        if (grid == nullptr)
            return sys::S_FALSE;
        // Cleared before the mode is tested, so a refused mode leaves an empty grid and still
        // returns S_OK.
        grid->ClearRows();
        std::int32_t stats = 0;
        if (statsMode(mode, &stats)) {
            CStatsBrain table;
            table.Init(STATS_TEAMS, year, stats);
            table.SetFilter(STATSFILTER_STRUCTURE, view);
            // Each pair is a grid column and the statistics table's column. Columns 8, 13 and 17
            // are missing here because they are percentages and come from the second list.
            static constexpr int kCounts[][2] = {{2, 86},  {3, 88},  {4, 89},  {5, 91},  {6, 90},
                                                 {7, 92},  {9, 87},  {10, 93}, {11, 95}, {12, 94},
                                                 {14, 99}, {15, 96}, {16, 97}, {18, 98}};
            static constexpr int kPercents[][2] = {{8, 108}, {13, 109}, {17, 110}};
            for (std::int32_t r = 0; r < table.GetRowCount(); ++r) {
                grid->SetCell(r, 1, abbreviation(cellInt(table, r, 9)).c_str(), PAGEGRID_VISIBLE);
                for (const auto& c : kCounts)
                    grid->SetCell(r, c[0], cellText(table, r, c[1]).c_str(), PAGEGRID_VISIBLE);
                for (const auto& c : kPercents)
                    grid->SetCell(r, c[0], percent(cellFloat(table, r, c[1])).c_str(),
                                  PAGEGRID_VISIBLE);
            }
        }
        grid->Release();
        // Works on the page's object, not on the grid pointer, which has already been released.
        COMGRID_NumberRows(target, 0);
        return sys::S_OK;
    }
    case kRefreshTeamStatsGrid: {
        // Taken only to check that the argument is a grid; the numbering itself goes through the
        // object.
        IPageGrid* grid = COMGRID_Take(object(0));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->Release();
        COMGRID_NumberRows(object(0), 0);
        return sys::S_OK;
    }
    case kInitPlayerStatsGrid: {
        std::int32_t filter = 0;
        if (!arg(0, &filter))
            return sys::DISP_E_BADPARAMCOUNT;
        IPageGrid* grid = COMGRID_Take(object(1));
        if (grid == nullptr)
            return sys::S_FALSE;
        // Filter 3 selects the goalies' layout here, in the fill and in the refresh. A page must
        // pass the same filter to all three, or values and sorts land under the wrong headings.
        const bool goalies = filter == 3;
        grid->ResetColumns();
        grid->SetColumn(0, "", 1);
        grid->SetColumn(1, word(2521), 0);
        grid->SetColumn(2, word(3432), 0);
        grid->SetColumn(3, word(103), 0);
        grid->SetColumn(4, word(105), 1);
        grid->SetColumn(5, word(406), 1);
        static constexpr int kSkater[] = {407, 408, 409, 327,  322,  419, 411, 412, 413, 1570,
                                          433, 438, 437, 1726, 1727, 328, 440, 113, 114, 115};
        static constexpr int kGoalie[] = {329, 307, 308, 309, 311, 330, 326, 331,
                                          328, 327, 319, 320, 321, 113, 114, 417};
        // The first six columns are common to both layouts. The 16 goalie headers then fill
        // columns 6 to 21 and the 20 skater headers 6 to 25.
        int column = 6;
        if (goalies)
            for (int header : kGoalie)
                grid->SetColumn(column++, word(header), 1);
        else
            for (int header : kSkater)
                grid->SetColumn(column++, word(header), 1);
        grid->SetColumnOption(0, 1);
        // Column 10 is numeric in both layouts, though its heading differs: word 311 for goalies,
        // 322 for skaters.
        COMGRID_SortBy(grid, 10, CZRVGridSortComparator::Numeric);
        COMGRID_SortBy(grid, 1, CZRVGridSortComparator::LastName);
        COMGRID_SortBy(grid, 4, CZRVGridSortComparator::Position);
        playerStatsSorts(grid, goalies);
        grid->Release();
        return sys::S_OK;
    }
    case kFillPlayerStatsGrid: {
        std::int32_t team = -1, filter = 0, mode = 1;
        // Argument 2 is not read; the grid is argument 4.
        if (!arg(0, &team) || !arg(1, &filter) || !arg(3, &mode))
            return sys::DISP_E_BADPARAMCOUNT;
        sys::IDispatch* target = object(4);
        IPageGrid* grid = COMGRID_Take(target);
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ClearRows();
        std::int32_t stats = 0;
        if (statsMode(mode, &stats)) {
            const bool goalies = filter == 3;
            CStatsBrain table;
            table.InitForTeam(STATS_PLAYERS, year, stats, team);
            table.SetFilter(STATSFILTER_POSITION, filter);
            const bool seasonal = current != nullptr;
            char text[64];
            for (std::int32_t r = 0; r < table.GetRowCount(); ++r) {
                auto put = [&](int column, const std::string& value) {
                    grid->SetCell(r, column, value.c_str(), PAGEGRID_VISIBLE);
                };
                put(1, cellText(table, r, 2));
                put(2, abbreviation(cellInt(table, r, 9)));
                put(4, word(COMTEXT_PositionTextId(cellInt(table, r, 5))));
                // One buffer serves height, weight, time and the decimals, so each text must be
                // put into the grid before the next is formatted.
                TEXT_FormatHeight(text, sizeof text, cellInt(table, r, 6), true);
                put(goalies ? 19 : 23, text);
                TEXT_FormatWeight(text, sizeof text, cellInt(table, r, 7));
                put(goalies ? 20 : 24, text);
                put(goalies ? 21 : 25, word(COMTEXT_BoolTextId(cellInt(table, r, 8))));
                // Formatted ahead of the branch because both layouts show it, in column 14 for
                // goalies and 21 for skaters: 4500 gives 75. The goalie branch must put it first,
                // since its decimal columns overwrite the buffer.
                std::snprintf(text, sizeof text, "%d", cellInt(table, r, 52) / 60);
                if (goalies) {
                    put(14, text);
                    static constexpr int kCounts[][2] = {{5, 46},  {3, 3},   {7, 72},  {8, 73},
                                                         {9, 74},  {10, 70}, {12, 71}, {13, 75},
                                                         {15, 50}, {16, 47}, {17, 48}, {18, 49}};
                    for (const auto& c : kCounts)
                        put(c[0], cellText(table, r, c[1]));
                    for (const auto& c : {std::pair{6, 76}, std::pair{11, 78}}) {
                        std::snprintf(text, sizeof text, "%0.3f",
                                      double(cellFloat(table, r, c.second)));
                        put(c.first, text);
                    }
                } else {
                    put(21, seasonal ? text : "-");
                    static constexpr int kCounts[][2] = {
                        {5, 46},  {3, 3},   {6, 47},  {7, 48},  {8, 49},  {9, 50},
                        {10, 54}, {11, 56}, {12, 59}, {13, 62}, {14, 63}, {15, 55},
                        {17, 65}, {18, 64}, {19, 66}, {20, 67}, {22, 53}};
                    for (const auto& c : kCounts) {
                        // Columns 17 to 20 and 22 show "-" without a season, as column 21 does
                        // above, so that missing figures don't read as zeros.
                        const bool seasonOnly = (c[0] >= 17 && c[0] <= 20) || c[0] == 22;
                        put(c[0], seasonOnly && !seasonal ? "-" : cellText(table, r, c[1]));
                    }
                    put(16, percent(cellFloat(table, r, 68) * 100.0f));
                }
            }
        }
        grid->Release();
        COMGRID_NumberRows(target, 0);
        return sys::S_OK;
    }
    case kRefreshPlayerStatsGrid: {
        std::int32_t filter = 0;
        if (!arg(0, &filter))
            return sys::DISP_E_BADPARAMCOUNT;
        IPageGrid* grid = COMGRID_Take(object(1));
        if (grid == nullptr)
            return sys::S_FALSE;
        // Applied before the rows are numbered, with the filter choosing the same height and
        // weight columns as in InitPlayerStatsGrid.
        playerStatsSorts(grid, filter == 3);
        grid->Release();
        COMGRID_NumberRows(object(1), 0);
        return sys::S_OK;
    }
    case kInitPlayerProfileStatsGrid: {
        std::int32_t filter = 0;
        if (!arg(0, &filter))
            return sys::DISP_E_BADPARAMCOUNT;
        IPageGrid* grid = COMGRID_Take(object(1));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        int column = 0;
        // The caller's filter picks the headers, whereas FillPlayerProfileStatsGrid goes by the
        // position in the player's record. The two must agree for values to stand under their own
        // headings.
        if (filter == 3)
            for (int header : kGoalieProfile)
                grid->SetColumn(column++, word(header), 1);
        else
            for (int header : kSkaterProfile)
                grid->SetColumn(column++, word(header), 1);
        grid->Release();
        return sys::S_OK;
    }
    case kFillPlayerProfileStatsGrid: {
        std::int32_t player = -1, mode = 0;
        if (!arg(0, &player) || !arg(1, &mode))
            return sys::DISP_E_BADPARAMCOUNT;
        IPageGrid* grid = COMGRID_Take(object(2));
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ClearRows();
        CLeaguePlayerRecord p{};
        // A player who can't be read counts as a skater; the position is looked at only after a
        // successful read.
        const bool goalie =
            CLeaguePlayerInfoReader().ReadPlayer(player, &p) && p.position == LEAGUE_GOALIEPOSITION;
        CLeagueStatsReader reader;
        // Advances only when a season has figures, so skipped years leave no gaps between rows.
        std::int32_t row = 0;
        // This season and the 39 before it, newest first; a season without
        // figures gives no row.
        for (std::int32_t y = year; y > year - 40; --y) {
            CLeaguePlayerStats stats{};
            stats.Clear();
            // The mode is used directly here, without statsMode: 1 asks for one set of figures and
            // any other value for the other, whatever the league's type or phase. The year range
            // still follows the league, so without a season it runs from 2002 down to 1963.
            if (reader.ReadPlayerStats(player, y, &stats, goalie ? 0 : 1, mode == 1 ? 1 : 0))
                profileRow(grid, row++, y, goalie, stats);
        }
        grid->Release();
        return sys::S_OK;
    }
    case kSaveViewRosterStatsGrid:
    case kSavePlayerStatsGrid:
    case kSaveTeamStatsGrid:
        // The roster and player saves both count as player grids; the kind changes only the file
        // name pattern and the failure message.
        return saveGrid(object(0), id - kGridsFirst == kSaveTeamStatsGrid ? 0 : 1, result);
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
