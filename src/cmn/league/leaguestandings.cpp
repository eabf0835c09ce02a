/*
 * Reads a team's standings line from the league's tables and works out points, percentages and
 * streaks from it. ReadStandings picks one of four queries by kind and year and fills the fields
 * directly. The points then depend on one shared set of point values, which a season must set
 * before they are asked for. Streaks are updated in memory only; nothing here writes a line back.
 */
#include "cmn/league/leaguestandings.h"

#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "lib/tdb/query_language.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A standings line doesn't store these values, so a change alters the points of lines already
// read.
LeaguePointValues g_points;

// The columns are matched by position with the pointers in ReadStandings, so one added or moved
// here must be added or moved there too.
constexpr const char kSeason[] =
    "select 'SSTL'.'___W' into %d4 and 'SSTL'.'___L' into %d4 and 'SSTL'.'___T' into %d4 and "
    "'SSTL'.'_WTO' into %d4 and 'SSTL'.'_LTO' into %d4 and 'SSTL'.'__FG' into %d4 and "
    "'SSTL'.'__AG' into %d4 and 'SSTL'.'_TPP' into %d4 and 'SSTL'.'FGPP' into %d4 and "
    "'SSTL'.'AGHS' into %d4 and 'SSTL'.'_HST' into %d4 and 'SSTL'.'AGPP' into %d4 and "
    "'SSTL'.'FGHS' into %d4 and 'SSTL'.'NIWH' into %d4 and 'SSTL'.'SOLH' into %d4 and "
    "'SSTL'.'EITH' into %d4 and 'SSTL'.'NIWA' into %d4 and 'SSTL'.'SOLA' into %d4 and "
    "'SSTL'.'EITA' into %d4 and 'SSTL'.'__0G' into %d4 and 'SSTL'.'__1G' into %d4 and "
    "'SSTL'.'__2G' into %d4 and 'SSTL'.'__3G' into %d4 and 'SSTL'.'__4G' into %d4 and "
    "'SSTL'.'__5G' into %d4 and 'SSTL'.'__6G' into %d4 and 'SSTL'.'__7G' into %d4 and "
    "'SSTL'.'__8G' into %d4 and 'SSTL'.'__9G' into %d4 and 'SSTL'.'RTSW' into %d4 and "
    "'SSTL'.'RTSL' into %d4 and 'SSTL'.'TSTL' into %d4 and 'SSTL'.'TSTW' into %d4 and "
    "'SSTL'.'TSWL' into %d4 and 'SSTL'.'TSLL' into %d4 and 'SSTL'.'STLL' into %d4 and "
    "'SSTL'.'STWL' into %d4 from 'SSTL' where 'SSTL'.'XDNI' = %d4 and 'SSTL'.'RAEY' = %d4\n";
// Only the table tag differs, so a change to the season's columns reaches the playoff query as
// well.
constexpr auto kPlayoffs = LEAGUE_Retag(kSeason, "'SSTL'", "'SPTL'");

// The order isn't that of kSeason: AGPP comes before _HST, and AGHS comes last. The two argument
// lists can't be exchanged.
constexpr const char kStockSeason[] =
    "select 'TS3S'.'___W' into %d4 and 'TS3S'.'___L' into %d4 and 'TS3S'.'___T' into %d4 and "
    "'TS3S'.'_LTO' into %d4 and 'TS3S'.'__FG' into %d4 and 'TS3S'.'__AG' into %d4 and "
    "'TS3S'.'_TPP' into %d4 and 'TS3S'.'FGPP' into %d4 and 'TS3S'.'AGPP' into %d4 and "
    "'TS3S'.'_HST' into %d4 and 'TS3S'.'FGHS' into %d4 and 'TS3S'.'AGHS' into %d4 from 'TS3S' "
    "where 'TS3S'.'XDNI' = %d4\n";
constexpr auto kStockPlayoffs = LEAGUE_Retag(kStockSeason, "'TS3S'", "'TP3S'");

} // namespace

void LEAGUE_SetPointValues(int win, int overtimeLoss, int overtimeWin, int tie) {
    g_points = LeaguePointValues{win, overtimeLoss, overtimeWin, tie};
}

LeaguePointValues LEAGUE_GetPointValues() {
    return g_points;
}

void CLeagueStandings::Clear() {
    const std::int32_t keep0 = counters[0], keep1 = counters[1], keepLead = lead[1];
    // Wiping the whole object works only while it holds plain data; a member that owns memory or a
    // virtual method would break it.
    std::memset(this, 0, sizeof *this);
    counters[0] = keep0;
    counters[1] = keep1;
    lead[1] = keepLead;
    // Kind 2 is neither of the two kinds ReadStandings queries, so a cleared line can't pass for
    // one it has read.
    team = -1;
    kind = 2;
}

// Overtime wins are added on top of W, so W must not include them. With values 2, 1, 2, 1, a line
// of 30 wins, 5 overtime losses, 4 overtime wins and 3 ties gives 60 + 5 + 8 + 3 = 76.
int CLeagueStandings::GetPoints() const {
    return W * g_points.win + OTL * g_points.overtimeLoss + OTW * g_points.overtimeWin +
           T * g_points.tie;
}

float CLeagueStandings::GetPointsPercentage() const {
    const int games = Games();
    // A win value of 0 would divide by zero: such a league has no percentage.
    if (games <= 0 || g_points.win == 0)
        return 0.0f;
    // Measured against winning every game: 60 points from 40 games at 2 a win is 6000 / 80 = 75.
    return float(GetPoints()) * 100.0f / float(games * g_points.win);
}

float CLeagueStandings::GetPowerPlayPercentage() const {
    return PPT <= 0 ? 0.0f : float(PPGF) * 100.0f / float(PPT);
}

// 10 goals against in 50 times short-handed gives 80. A team never short-handed gets 0, not 100.
float CLeagueStandings::GetPenaltyKillPercentage() const {
    return TSH <= 0 ? 0.0f : float(TSH - PPGA) * 100.0f / float(TSH);
}

// ReadStandings sets counters[0] to 0 when it runs a query, so this stays 0 until the counter is
// filled afterwards.
float CLeagueStandings::GetShootingPercentage() const {
    return counters[0] <= 0 ? 0.0f : float(GF) * 100.0f / float(counters[0]);
}

float CLeagueStandings::GetShortHandedScoringPercentage() const {
    // Games played without a time short-handed would divide by zero.
    if (Games() <= 0 || TSH <= 0)
        return 0.0f;
    return float(SHGF) * 100.0f / float(TSH);
}

// WTST counts games without a loss and LTST games without a win, so a tie extends both but ends
// WSTR and LSTR. Win, tie, win leaves WSTR at 1, WTST at 3 and LTST at 0. The longest runs are
// raised after each step and never lowered.
void CLeagueStandings::AddResultToStreaks(int result) {
    switch (result) {
    case LRES_WIN:
        ++WSTR;
        ++WTST;
        LSTR = 0;
        LTST = 0;
        LWST = std::max(LWST, WSTR);
        LWTS = std::max(LWTS, WTST);
        break;
    case LRES_TIE:
        ++LTST;
        ++WTST;
        WSTR = 0;
        LSTR = 0;
        LLTS = std::max(LLTS, LTST);
        LWTS = std::max(LWTS, WTST);
        break;
    case LRES_LOSS:
    case LRES_OTLOSS:
        ++LSTR;
        ++LTST;
        WSTR = 0;
        WTST = 0;
        LLST = std::max(LLST, LSTR);
        LLTS = std::max(LLTS, LTST);
        break;
    default:
        break;
    }
}

int CLeagueStandings::CountInLastResults(int result) const {
    return int(std::count(std::begin(last), std::end(last), result));
}

bool CLeagueStandingsReader::ReadStandings(std::int32_t team, std::int32_t year, std::int32_t kind,
                                           CLeagueStandings* s) {
    if (!s)
        return false;
    bool found = false;
    if (kind == 0 || kind == 1) {
        VRDB_QueryResult r{};
        // Years from the base on are the league's own and are stored as offsets, so base + 2 is
        // looked up as 2. Earlier years use the stock summary.
        if (year >= LEAGUE_LEAGUEYEARBASE) {
            VRDB_query(&r, kind == 0 ? kSeason : kPlayoffs.text, &s->W, &s->L, &s->T, &s->OTW,
                       &s->OTL, &s->GF, &s->GA, &s->PPT, &s->PPGF, &s->SHGA, &s->TSH, &s->PPGA,
                       &s->SHGF, &s->HWIN, &s->HLOS, &s->HTIE, &s->AWIN, &s->ALOS, &s->ATIE,
                       &s->last[0], &s->last[1], &s->last[2], &s->last[3], &s->last[4], &s->last[5],
                       &s->last[6], &s->last[7], &s->last[8], &s->last[9], &s->WSTR, &s->LSTR,
                       &s->LTST, &s->WTST, &s->LWST, &s->LLST, &s->LLTS, &s->LWTS, team,
                       year - LEAGUE_LEAGUEYEARBASE, VRDB_ENDMARK);
            std::fill(std::begin(s->counters), std::end(s->counters), 0);
            found = LEAGUE_Found(r);
        } else {
            const LeagueTeamSource source = LEAGUE_GetTeamSource(team);
            // A team with any other source table runs no query: the result is false and the
            // figures in s keep their old values.
            if (source.sourceTable == 0) {
                VRDB_query(&r, kind == 0 ? kStockSeason : kStockPlayoffs.text, &s->W, &s->L, &s->T,
                           &s->OTL, &s->GF, &s->GA, &s->PPT, &s->PPGF, &s->PPGA, &s->TSH, &s->SHGF,
                           &s->SHGA, source.sourceId, VRDB_ENDMARK);
                found = LEAGUE_Found(r);
                // The summary keeps no overtime wins, splits, streaks or last games.
                s->OTW = 0;
                std::fill(std::begin(s->counters), std::end(s->counters), 0);
                s->HWIN = s->HLOS = s->HTIE = s->AWIN = s->ALOS = s->ATIE = 0;
                s->WSTR = s->LSTR = s->LTST = s->WTST = 0;
                s->LWST = s->LLST = s->LLTS = s->LWTS = 0;
                std::fill(std::begin(s->last), std::end(s->last), 0);
            }
        }
    }
    // The line is labelled even when nothing was found, so only the return value tells whether the
    // figures were read.
    s->year = year;
    s->kind = kind;
    s->team = team;
    return found;
}
