/*
 * Writes one team's season figures into a page object, property by property. Each fill method
 * opens its own statistics table or reader, picks the rows of the team and passes cells through
 * the small helpers that turn them into variants, so the methods share nothing but the team, the
 * page and the mode and can run in any order. The year comes from the league holder's season;
 * without a season most fills leave the page as it was. Player conditions take another path: they
 * are read as a list, narrowed to the team's roster and turned into lines of text.
 */
#include "cmn/automation/teamperformance.h"

#include "cmn/automation/comutil.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Column numbers of the statistics tables: the first belongs to the team table, the next three to
// the player table.
constexpr int kTeamColumn = 9;
constexpr int kShortNameColumn = 2;
constexpr int kStarsColumn = 51;
constexpr int kPointsColumn = 49;
constexpr int kLeaders = 4;
// The year the recent form asks for when there is no season.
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

// Writes an integer or text cell as a property of that name. A cell of another type, a float
// included, writes nothing, so the property keeps what it had.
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

// Takes float cells and writes them as text with one decimal. The value is not scaled, so the
// table must hold percents already: 18.26 becomes "18.3%".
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

// A missing text becomes an empty one, because the callers hand the result to "%s" and to
// std::string, and neither may get a null pointer.
const char* Text(std::int32_t id) {
    const char* text = WORDAPI_getstring(0, id);
    return text ? text : "";
}

// A text of the word table used as a format with one text: its first "%s"
// takes the name; nothing else in it is run as a conversion.
std::string FormatName(std::int32_t id, const std::string& name) {
    std::string out = Text(id);
    if (const std::size_t at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

// The injury descriptions of conditions 7-23: first text id, how many.
constexpr std::int32_t kFirstInjury = 7;
// Indexed by condition minus 7. Each row starts where the one before it ends: condition 7 owns
// texts 1168 to 1173, condition 8 texts 1174 to 1177. A row added at the end also raises
// kLastInjury.
constexpr std::int32_t kInjuryTexts[][2] = {{1168, 6}, {1174, 4}, {1178, 12}, {1190, 11}, {1201, 3},
                                            {1204, 6}, {1210, 5}, {1215, 5},  {1220, 9},  {1229, 7},
                                            {1236, 6}, {1242, 4}, {1246, 6},  {1252, 16}, {1268, 6},
                                            {1274, 7}, {1281, 4}};
// With 17 rows this is 7 + 17 - 1 = 23.
constexpr std::int32_t kLastInjury = kFirstInjury + std::int32_t(std::size(kInjuryTexts)) - 1;

// The lines of one of the page's status arrays.
struct StatusLines {
    const char* array;
    // Both the index of the next free element and, at the end, the number written to the page.
    std::int32_t count = 0;
    void Add(sys::IDispatch* page, const std::string& line) {
        sys::Variant v;
        COMVARIANT_SetText(&v, line.c_str());
        COMDISP_SetArrayElement(page, array, count++, v);
        sys::variant_clear(&v);
    }
};

} // namespace

// The mode is used by the recent form alone; the other tables take theirs from SeasonMode.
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
    // These league types give mode 0 whatever the phase of the season is.
    if (type == 5 || type == 13 || type == 14)
        return 0;
    const CLeagueSeason* season = Season();
    // A missing season counts as phase 0, which falls through to mode 2.
    const std::int32_t period = season ? season->Phase() : 0;
    return period == 1 || period == 2 ? 0 : period == 3 ? 1 : 2;
}

void CZRVTeamPerformance::FillBasic() {
    FillRecord();
    FillStars();
    FillTopScorers();
}

void CZRVTeamPerformance::FillExtended() {
    // FillRecentForm would run without a season, on the fallback year; this test keeps it from
    // doing so here.
    if (!Season())
        return;
    FillRecentForm();
    FillPlayerStatus();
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
    // The columns are character codes used as numbers: 'V' is 86 and ']' is 93, so the eight
    // values fill columns 86 to 93, though not in the order listed.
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
    // Again character codes: wins are column 121, ties 122 and losses 123, so the losses come last
    // in the table but second here.
    PutCell(m_page, "RecentWins", table, row, 'y');
    PutCell(m_page, "RecentLosses", table, row, '{');
    PutCell(m_page, "RecentTies", table, row, 'z');
}

// Fills the first elements of a page array from the team's players after sorting them by one
// column. The arrays columns and names run in parallel and must both hold count entries. Row i
// goes to element i, and an element the page cannot supply is passed over without moving the later
// rows up.
void CZRVTeamPerformance::FillLeaders(std::int32_t sortColumn, const char* array,
                                      const std::int32_t* columns, const char* const* names,
                                      int count) {
    const CLeagueSeason* season = Season();
    if (!season || !m_page)
        return;
    CStatsBrain players;
    players.InitForTeam(STATS_PLAYERS, season->Year(), SeasonMode(), m_team);
    players.Sort(sortColumn, 0, 0);
    // A team with fewer than four player rows fills fewer elements; the rest stay as the page had
    // them.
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

// Reads the roster anew on each call, and a roster that cannot be read counts as not holding the
// player.
bool CZRVTeamPerformance::IsOnRoster(std::int32_t player) const {
    CLeagueRosterRecord roster{};
    roster.state = 2;
    CLeagueRosterInfoReader reader;
    if (!reader.ReadTeamRoster(m_team, &roster))
        return false;
    // The stored count is held to the size of the array, so the search cannot run past its end.
    const int n = std::clamp<int>(roster.playerCount, 0, LEAGUE_ROSTERPLAYERS);
    return std::find(roster.players, roster.players + n, player) != roster.players + n;
}

// Walks the list of conditions, keeps the players of this team and sorts them by status into three
// arrays. The list stays in one reader while single player records are read through the other.
void CZRVTeamPerformance::FillPlayerStatus() {
    const CLeagueSeason* season = Season();
    if (!season || !m_page)
        return;
    StatusLines injured{"InjuredPlayers"}, streaks{"StreakPlayers"}, suspended{"SuspendedPlayers"};
    CLeaguePlayerInfoReader conditions;
    conditions.ReadInjuredPlayers(false);
    CLeaguePlayerInfoReader players;
    for (std::int32_t i = 0; i < conditions.InjuredCount(); ++i) {
        std::int32_t player = 0, status = 0, value = 0;
        // The roster test stands last because it costs a read; entries with status 0 are dropped
        // before it.
        if (!conditions.GetInjury(i, &player, &status, &value) || status == 0 ||
            !IsOnRoster(player))
            continue;
        CLeaguePlayerRecord record{};
        if (!players.ReadPlayer(player, &record))
            continue;
        // A player without a first name is shown by his last name alone.
        char name[300];
        if (record.firstName[0] != '\0')
            std::snprintf(name, sizeof name, "%c. %s", record.firstName[0], record.lastName);
        else
            std::snprintf(name, sizeof name, "%s", record.lastName);
        char line[600];
        // Status 1, 4, 5 and the injuries go to the injured lines, 2 and 3 to the streaks, 6 to
        // the suspensions. An unknown status adds no line.
        switch (status) {
        case 1:
            std::snprintf(line, sizeof line, "%s %s %s", name, Text(954), Text(1285));
            injured.Add(m_page, line);
            break;
        case 2:
        case 3:
            streaks.Add(m_page, FormatName(status == 2 ? 646 : 647, name));
            break;
        case 4:
        case 5:
            std::snprintf(line, sizeof line, "%s %s", name, Text(status == 4 ? 1288 : 959));
            injured.Add(m_page, line);
            break;
        case 6: // the value is the games left to sit out
            std::snprintf(line, sizeof line, "%s %s %d %s", name, Text(960), int(value), Text(334));
            suspended.Add(m_page, line);
            break;
        default: {
            if (status < kFirstInjury || status > kLastInjury)
                break;
            // The value is the day he returns.
            const std::int32_t days = value - std::int32_t(season->CurrentDay());
            // Whole weeks plus one. A value of 40 on day 30 leaves 10 days, and 10 / 7 + 1 = 2
            // selects the weeks line; 6 days give 1 and are shown as days.
            const std::int32_t weeks = days / 7 + 1;
            if (weeks > 1)
                std::snprintf(line, sizeof line, "%s (%d %s)", name, int(weeks), Text(952));
            else
                std::snprintf(line, sizeof line, "%s (%d %s)", name, int(days), Text(334));
            injured.Add(m_page, line);
            const std::int32_t* kind = kInjuryTexts[status - kFirstInjury];
            // The player number picks the text, so a player keeps the same description each time
            // the page is filled. Player 10 with condition 8 gets 1174 + 10 % 4 = 1176. Adding the
            // count before the second remainder keeps a negative number inside the row.
            const std::int32_t description = kind[0] + (player % kind[1] + kind[1]) % kind[1];
            std::snprintf(line, sizeof line, "&nbsp &nbsp %s %s", Text(954), Text(description));
            injured.Add(m_page, line);
            break;
        }
        }
    }
    // The counts are written even when they are 0. They count lines, not players: an injury of
    // conditions 7 to 23 adds two.
    COMDISP_PutPropertyByName(m_page, "StreakPlayersNum", sys::Variant::Int(streaks.count));
    COMDISP_PutPropertyByName(m_page, "InjuredPlayersNum", sys::Variant::Int(injured.count));
    COMDISP_PutPropertyByName(m_page, "SuspendedPlayersNum", sys::Variant::Int(suspended.count));
}
