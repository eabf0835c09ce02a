/*
 * Lists, counts and changes the games of the schedule table 'HCSL'. The listing methods pack their
 * values in the order of their query's placeholders and pass them to List, which replaces the
 * contents of m_games; callers then walk these with Count and GetGame. Single games are read and
 * written directly by their index, 'XDNI'. LEAGUE_FindLastGameOfTeam builds on the listings and
 * the recorded box scores, and leaves the reader holding the last month it looked at.
 */
#include "cmn/league/leaguegamereader.h"

#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "lib/platform/core/calendar.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

namespace {

// The order of the fields must match the order of the pointers List passes.
constexpr const char kFetchGame[] =
    "fetch from %c 'HCSL'.'XDNI' into %d4 and 'HCSL'.'_NOM' into %d4 and 'HCSL'.'_YAD' into %d4 "
    "and 'HCSL'.'EMOH' into %d4 and 'HCSL'.'YAWA' into %d4 and 'HCSL'.'TATS' into %d4 and "
    "'HCSL'.'NUOR' into %d4\n";
constexpr const char kAllGames[] = "declare %c cursor for select * from 'HCSL'\n";
constexpr const char kGamesOfDay[] = "declare %c cursor for select 'HCSL'.'XDNI' from 'HCSL' where "
                                     "'HCSL'.'_YAD' = %d4 and 'HCSL'.'_NOM' = %d4\n";
constexpr const char kUnplayedGamesOfDay[] =
    "declare %c cursor for select 'HCSL'.'XDNI' from 'HCSL' where 'HCSL'.'_YAD' = %d4 and "
    "'HCSL'.'_NOM' = %d4 and 'HCSL'.'TATS' = %d4\n";
constexpr const char kTeamGamesOfMonth[] =
    "declare %c cursor for select 'HCSL'.'XDNI' from 'HCSL' where 'HCSL'.'_NOM' = %d4 and "
    "'HCSL'.'TATS' < %d4 and 'HCSL'.'YAWA' = %d4 or 'HCSL'.'EMOH' = %d4\n";
constexpr const char kTeamGamesBetween[] =
    "declare %c cursor for select 'HCSL'.'XDNI' from 'HCSL' where 'HCSL'.'_NOM' = %d4 and "
    "'HCSL'.'_YAD' >= %d4 and 'HCSL'.'_YAD' <= %d4 and 'HCSL'.'TATS' < %d4 and 'HCSL'.'YAWA' = %d4 "
    "or 'HCSL'.'EMOH' = %d4 order by 'HCSL'.'_YAD' asc\n";
constexpr const char kTeamGamesOfRound[] =
    "declare %c cursor for select 'HCSL'.'XDNI' from 'HCSL' where 'HCSL'.'NUOR' = %d4 and "
    "'HCSL'.'YAWA' = %d4 or 'HCSL'.'EMOH' = %d4\n";
constexpr const char kPractice[] = "select 'ARPL'.'CARP' into %s from 'ARPL'\n";
constexpr const char kInsertGame[] =
    "insert into 'HCSL' set 'HCSL'.'_NOM' = %d4 and 'HCSL'.'_YAD' = %d4 and 'HCSL'.'EMOH' = %d4 "
    "and 'HCSL'.'YAWA' = %d4 and 'HCSL'.'TATS' = %d4 and 'HCSL'.'NUOR' = %d4 and 'HCSL'.'XDNI' = "
    "%d4\n";
constexpr const char kUpdateGame[] =
    "update 'HCSL' set 'HCSL'.'_NOM' = %d4 and 'HCSL'.'_YAD' = %d4 and 'HCSL'.'EMOH' = %d4 and "
    "'HCSL'.'YAWA' = %d4 and 'HCSL'.'TATS' = %d4 and 'HCSL'.'NUOR' = %d4 where 'HCSL'.'XDNI' = "
    "%d4\n";
constexpr const char kDeleteGame[] = "delete from 'HCSL' where 'HCSL'.'XDNI' = %d4\n";
// The calendar's zero days are part of it: it is written whole, as bytes.
constexpr const char kSetPractice[] = "update 'ARPL' set 'ARPL'.'CARP' = %b\n";

// The queries compare with "less than", so this bound keeps statuses below 2 and the next one lets
// status 2 in as well.
constexpr std::int32_t kNeededBound = 2; // leaves out status 2
constexpr std::int32_t kEveryBound = 3;

} // namespace

// Runs a cursor query and copies its games into m_games. The cursor takes the first of the eight
// argument slots, which leaves seven for values; the longest query here uses six.
void CLeagueGameReader::List(const char* text, const std::int32_t* values, std::uint32_t count) {
    VRDB_Arg args[8];
    std::uint32_t n = 0;
    args[n++] = vrdb_detail::arg(Cursor());
    for (std::uint32_t i = 0; i < count && n < 8; ++i)
        args[n++] = vrdb_detail::arg(values[i]);
    VRDB_QueryResult r{};
    if (VRDB_queryargs(&r, text, args, n) == 0 && r.rows > 0 &&
        m_games.Reset(r.rows, MEM_filelinetag(__FILE__, __LINE__))) {
        const std::int32_t rows = m_games.Room();
        std::int32_t i = 0;
        // Ends at the first fetch that fails or finds nothing, so the count set below covers only
        // the records really filled.
        for (; i < rows; ++i) {
            CLeagueGameRecord* g = m_games.Slot(i);
            if (VRDB_query(&r, kFetchGame, Cursor(), &g->game, &g->month, &g->day, &g->home,
                           &g->away, &g->status, &g->round, VRDB_ENDMARK) != 0 ||
                r.rows == 0)
                break;
        }
        m_games.SetCount(i);
    } else {
        m_games.SetCount(0); // an empty listing lists nothing, never the last one's games
    }
    // Released on both paths, because the next listing declares the same cursor again.
    VRDB_freecursor(Cursor());
}

void CLeagueGameReader::ReadAllGames() {
    List(kAllGames, nullptr, 0);
}

void CLeagueGameReader::ReadGamesOfDay(std::int32_t day, std::int32_t month) {
    const std::int32_t v[] = {day, month};
    List(kGamesOfDay, v, 2);
}

void CLeagueGameReader::ReadUnplayedGamesOfDay(std::int32_t day, std::int32_t month) {
    const std::int32_t v[] = {day, month, LGAME_TOPLAY};
    List(kUnplayedGamesOfDay, v, 3);
}

void CLeagueGameReader::ReadTeamGamesOfMonth(std::int32_t team, std::int32_t month,
                                             bool neededOnly) {
    const std::int32_t v[] = {month, neededOnly ? kNeededBound : kEveryBound, team, team};
    // The team goes in twice, once to match the away side and once the home side.
    List(kTeamGamesOfMonth, v, 4);
}

// Both days are included and lie in the same month; the games come back in order of day. A span
// over two months takes two calls.
void CLeagueGameReader::ReadTeamGamesBetween(std::int32_t team, std::int32_t month,
                                             std::int32_t firstDay, std::int32_t lastDay,
                                             bool neededOnly) {
    const std::int32_t v[] = {month, firstDay, lastDay, neededOnly ? kNeededBound : kEveryBound,
                              team,  team};
    List(kTeamGamesBetween, v, 6);
}

void CLeagueGameReader::ReadTeamGamesOfRound(std::int32_t team, std::int32_t round) {
    const std::int32_t v[] = {round, team, team};
    List(kTeamGamesOfRound, v, 3);
}

bool CLeagueGameReader::GetGame(std::int32_t i, CLeagueGameRecord* out) const {
    const CLeagueGameRecord* g = m_games.At(i);
    if (!out || !g)
        return false;
    *out = *g;
    return true;
}

// Declares the cursor just for its row count; the games listed before stay in m_games. A failed
// query counts as 0.
std::int32_t CLeagueGameReader::CountGames() {
    VRDB_QueryResult r{};
    const std::uint32_t status = VRDB_query(&r, kAllGames, Cursor(), VRDB_ENDMARK);
    VRDB_freecursor(Cursor());
    return status == 0 ? r.rows : 0;
}

bool CLeagueGameReader::ReadPractice(char* text, std::size_t size) {
    if (!text || size == 0)
        return false;
    VRDB_QueryResult r{};
    VRDB_query(&r, kPractice, VRDB_Text{text, size}, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

bool CLeagueGameReader::ReadGame(std::int32_t game, CLeagueGameRecord* out) {
    if (!out)
        return false;
    // Works on a copy, so the caller's record changes only when the game was found.
    CLeagueGameRecord g = *out;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'HCSL'.'_NOM' into %d4 and 'HCSL'.'_YAD' into %d4 and 'HCSL'.'EMOH' into "
               "%d4 and 'HCSL'.'YAWA' into %d4 and 'HCSL'.'TATS' into %d4 and 'HCSL'.'NUOR' into "
               "%d4 from 'HCSL' where 'HCSL'.'XDNI' = %d4\n",
               &g.month, &g.day, &g.home, &g.away, &g.status, &g.round, game, VRDB_ENDMARK);
    if (r.status != 0 || r.rows == 0)
        return false;
    // The query does not select the index, so it is filled in from the argument.
    g.game = game;
    *out = g;
    return true;
}

// Uses only the year of the given day: March and November of one year both lead to the same day in
// October of the next, as month 9 counts from 0.
std::uint16_t LEAGUE_GetNextYearStartDate(std::uint16_t day) {
    int year = 0;
    DATE_toymd(day, &year, nullptr, nullptr, nullptr);
    std::uint16_t start = 0;
    DATE_fromymd(&start, year + 1, 9, 5);
    return start;
}

// Walks back month by month from today until a month holds a recorded game of the team, and
// returns the highest game index recorded there. If no month does, the result is a game of today,
// played or not, or -1.
std::int32_t LEAGUE_FindLastGameOfTeam(CLeagueGameReader* reader, std::int32_t team) {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    if (!reader || !season)
        return -1;
    int month = 0, today = 0;
    DATE_toymd(season->CurrentDay(), nullptr, &month, &today, nullptr);
    // If the first game's date cannot be read, only the current month is searched.
    int stopMonth = month;
    std::uint16_t first = 0;
    if (CLeagueSettingsReader().GetFirstGameDate(&first))
        DATE_toymd(first, nullptr, &stopMonth, nullptr, nullptr);

    std::int32_t result = -1;
    bool found = false;
    CLeagueGameStatReader stats;
    // Twelve months at most: a stop month that is never reached ends the walk too.
    for (int visited = 0; visited < 12; ++visited) {
        reader->ReadTeamGamesOfMonth(team, month, false);
        bool foundHere = false;
        for (std::int32_t i = 0; i < reader->Count(); ++i) {
            CLeagueGameRecord game;
            reader->GetGame(i, &game);
            CLeagueBoxScore box;
            if (stats.ReadGameStats(game.game, &box)) {
                // The first recorded game replaces today's unplayed one even when its index is
                // lower; after that only a higher index wins.
                if (!found || game.game >= result)
                    result = game.game;
                found = foundHere = true;
            } else if (visited == 0 && game.day == today && !foundHere) {
                result = game.game;
            }
        }
        if (foundHere || month == stopMonth)
            break;
        // From January the walk goes on in December: with today in month 0 and the first game in
        // month 9 it visits 0, 11, 10, 9.
        month = month == 0 ? 11 : month - 1;
    }
    return result;
}

bool CLeagueScheduleWriter::InsertGame(const CLeagueGameRecord& game) {
    // The highest index plus one: after a deletion the row count can name a
    // game still present.
    const std::int32_t index = LEAGUE_NextRowIndex(LNUM_LSCH);
    if (index < 0) {
        LEAGUE_SetError("CLeagueScheduleWriter::InsertGame - the schedule cannot be read");
        return false;
    }
    VRDB_QueryResult r{};
    VRDB_query(&r, kInsertGame, game.month, game.day, game.home, game.away, game.status, game.round,
               index, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueScheduleWriter::InsertGame - insert failed (%u)", r.status);
        return false;
    }
    return true;
}

// Writes all fields of the row, so the record should come complete, for instance from ReadGame,
// with just the wanted fields changed.
bool CLeagueScheduleWriter::UpdateGame(const CLeagueGameRecord& game) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kUpdateGame, game.month, game.day, game.home, game.away, game.status, game.round,
               game.game, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueScheduleWriter::UpdateGame - no game %d", game.game);
        return false;
    }
    return true;
}

// Only the index of the record is used; its other fields need not match the row.
bool CLeagueScheduleWriter::DeleteGame(const CLeagueGameRecord& game) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kDeleteGame, game.game, VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueScheduleWriter::DeleteGame - no game %d", game.game);
        return false;
    }
    return true;
}

bool CLeagueScheduleWriter::SetPractice(const char* text) {
    if (!text)
        return false;
    VRDB_QueryResult r{};
    // Passes LEAGUE_PRACTICEDAYS bytes whatever they hold, so the text must be at least that long;
    // a zero byte does not end it.
    VRDB_query(&r, kSetPractice, VRDB_Bytes{const_cast<char*>(text), LEAGUE_PRACTICEDAYS},
               VRDB_ENDMARK);
    return r.status == 0;
}
