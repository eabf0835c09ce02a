/*
 * Writes a team's yearly standings, a player's yearly totals and a player's line of one game into
 * the database. Standings and totals take one path: the method checks year and kind, picks the
 * season or playoff texts and hands the values to UpdateOrInsert. A value meets its column by its
 * place in the statement text, so texts and argument lists must change together. Game lines skip
 * the update and go straight to an insert. The three writers add no fields of their own to
 * dbQueryGuard.
 */
#include "cmn/league/leagueresultwriters.h"

#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguestandings.h"
#include "lib/tdb/query_language.h"

namespace {

// Tags stand back to front here: 'SSTL' is the table the header calls LTSS. The text sets 37
// values, then takes the team and the year that pick the row.
constexpr const char kUpdateStandings[] =
    "update 'SSTL' set 'SSTL'.'___W' = %d4 and 'SSTL'.'___L' = %d4 and 'SSTL'.'___T' = %d4 and "
    "'SSTL'.'_WTO' = %d4 and 'SSTL'.'_LTO' = %d4 and 'SSTL'.'__FG' = %d4 and 'SSTL'.'__AG' = %d4 "
    "and 'SSTL'.'_TPP' = %d4 and 'SSTL'.'FGPP' = %d4 and 'SSTL'.'AGHS' = %d4 and 'SSTL'.'_HST' = "
    "%d4 and 'SSTL'.'AGPP' = %d4 and 'SSTL'.'FGHS' = %d4 and 'SSTL'.'NIWH' = %d4 and "
    "'SSTL'.'SOLH' = %d4 and 'SSTL'.'EITH' = %d4 and 'SSTL'.'NIWA' = %d4 and 'SSTL'.'SOLA' = %d4 "
    "and 'SSTL'.'EITA' = %d4 and 'SSTL'.'__0G' = %d4 and 'SSTL'.'__1G' = %d4 and 'SSTL'.'__2G' = "
    "%d4 and 'SSTL'.'__3G' = %d4 and 'SSTL'.'__4G' = %d4 and 'SSTL'.'__5G' = %d4 and "
    "'SSTL'.'__6G' = %d4 and 'SSTL'.'__7G' = %d4 and 'SSTL'.'__8G' = %d4 and 'SSTL'.'__9G' = %d4 "
    "and 'SSTL'.'RTSW' = %d4 and 'SSTL'.'RTSL' = %d4 and 'SSTL'.'TSTL' = %d4 and 'SSTL'.'TSTW' = "
    "%d4 and 'SSTL'.'TSWL' = %d4 and 'SSTL'.'TSLL' = %d4 and 'SSTL'.'STLL' = %d4 and "
    "'SSTL'.'STWL' = %d4 where 'SSTL'.'XDNI' = %d4 and 'SSTL'.'RAEY' = %d4\n";
// The same 37 columns in the same order, with the key columns 'XDNI' and 'RAEY' moved from the
// where clause to the end of the set list. The keys thus stay last in both texts, and one argument
// list serves both.
constexpr const char kInsertStandings[] =
    "insert into 'SSTL' set 'SSTL'.'___W' = %d4 and 'SSTL'.'___L' = %d4 and 'SSTL'.'___T' = %d4 "
    "and 'SSTL'.'_WTO' = %d4 and 'SSTL'.'_LTO' = %d4 and 'SSTL'.'__FG' = %d4 and 'SSTL'.'__AG' = "
    "%d4 and 'SSTL'.'_TPP' = %d4 and 'SSTL'.'FGPP' = %d4 and 'SSTL'.'AGHS' = %d4 and "
    "'SSTL'.'_HST' = %d4 and 'SSTL'.'AGPP' = %d4 and 'SSTL'.'FGHS' = %d4 and 'SSTL'.'NIWH' = %d4 "
    "and 'SSTL'.'SOLH' = %d4 and 'SSTL'.'EITH' = %d4 and 'SSTL'.'NIWA' = %d4 and 'SSTL'.'SOLA' = "
    "%d4 and 'SSTL'.'EITA' = %d4 and 'SSTL'.'__0G' = %d4 and 'SSTL'.'__1G' = %d4 and "
    "'SSTL'.'__2G' = %d4 and 'SSTL'.'__3G' = %d4 and 'SSTL'.'__4G' = %d4 and 'SSTL'.'__5G' = %d4 "
    "and 'SSTL'.'__6G' = %d4 and 'SSTL'.'__7G' = %d4 and 'SSTL'.'__8G' = %d4 and 'SSTL'.'__9G' = "
    "%d4 and 'SSTL'.'RTSW' = %d4 and 'SSTL'.'RTSL' = %d4 and 'SSTL'.'TSTL' = %d4 and "
    "'SSTL'.'TSTW' = %d4 and 'SSTL'.'TSWL' = %d4 and 'SSTL'.'TSLL' = %d4 and 'SSTL'.'STLL' = %d4 "
    "and 'SSTL'.'STWL' = %d4 and 'SSTL'.'XDNI' = %d4 and 'SSTL'.'RAEY' = %d4\n";
// The playoff texts come from the season texts by swapping the quoted table tag, so a column added
// above reaches both. The two tables therefore need the same columns.
constexpr auto kUpdatePlayoffStandings = LEAGUE_Retag(kUpdateStandings, "'SSTL'", "'SPTL'");
constexpr auto kInsertPlayoffStandings = LEAGUE_Retag(kInsertStandings, "'SSTL'", "'SPTL'");

// The columns do not run in numeric order: '410F' stands fifth and '400F' ninth, which is where
// p.games and p.shots stand in the call.
constexpr const char kUpdateSkater[] =
    "update 'SSPL' set 'SSPL'.'100F' = %d4 and 'SSPL'.'200F' = %d4 and 'SSPL'.'300F' = %d4 and "
    "'SSPL'.'500F' = %d4 and 'SSPL'.'410F' = %d4 and 'SSPL'.'600F' = %d4 and 'SSPL'.'700F' = %d4 "
    "and 'SSPL'.'800F' = %d4 and 'SSPL'.'400F' = %d4 and 'SSPL'.'900F' = %d4 and 'SSPL'.'010F' = "
    "%d4 and 'SSPL'.'210F' = %d4 and 'SSPL'.'310F' = %d4 and 'SSPL'.'510F' = %d4 and "
    "'SSPL'.'610F' = %d4 and 'SSPL'.'110F' = %d4 and 'SSPL'.'710F' = %d4 where 'SSPL'.'XDNI' = "
    "%d4 and 'SSPL'.'RAEY' = %d4\n";
constexpr const char kInsertSkater[] =
    "insert into 'SSPL' set 'SSPL'.'100F' = %d4 and 'SSPL'.'200F' = %d4 and 'SSPL'.'300F' = %d4 "
    "and 'SSPL'.'500F' = %d4 and 'SSPL'.'410F' = %d4 and 'SSPL'.'600F' = %d4 and 'SSPL'.'700F' = "
    "%d4 and 'SSPL'.'800F' = %d4 and 'SSPL'.'400F' = %d4 and 'SSPL'.'900F' = %d4 and "
    "'SSPL'.'010F' = %d4 and 'SSPL'.'210F' = %d4 and 'SSPL'.'310F' = %d4 and 'SSPL'.'510F' = %d4 "
    "and 'SSPL'.'610F' = %d4 and 'SSPL'.'110F' = %d4 and 'SSPL'.'710F' = %d4 and 'SSPL'.'XDNI' = "
    "%d4 and 'SSPL'.'RAEY' = %d4\n";
// Goalies share the table with skaters but give its columns other meanings: '410F' holds a
// goalie's losses but a skater's games, and '210F' a goalie's games but a skater's ppGoals.
// Whoever reads a row must know the group. The goalie texts do not set '400F', '800F', '900F',
// '010F' and '110F'.
constexpr const char kUpdateGoalie[] =
    "update 'SSPL' set 'SSPL'.'100F' = %d4 and 'SSPL'.'300F' = %d4 and 'SSPL'.'200F' = %d4 and "
    "'SSPL'.'500F' = %d4 and 'SSPL'.'210F' = %d4 and 'SSPL'.'600F' = %d4 and 'SSPL'.'700F' = %d4 "
    "and 'SSPL'.'310F' = %d4 and 'SSPL'.'410F' = %d4 and 'SSPL'.'510F' = %d4 and 'SSPL'.'710F' = "
    "%d4 and 'SSPL'.'610F' = %d4 where 'SSPL'.'XDNI' = %d4 and 'SSPL'.'RAEY' = %d4\n";
constexpr const char kInsertGoalie[] =
    "insert into 'SSPL' set 'SSPL'.'100F' = %d4 and 'SSPL'.'300F' = %d4 and 'SSPL'.'200F' = %d4 "
    "and 'SSPL'.'500F' = %d4 and 'SSPL'.'210F' = %d4 and 'SSPL'.'600F' = %d4 and 'SSPL'.'700F' = "
    "%d4 and 'SSPL'.'310F' = %d4 and 'SSPL'.'410F' = %d4 and 'SSPL'.'510F' = %d4 and "
    "'SSPL'.'710F' = %d4 and 'SSPL'.'610F' = %d4 and 'SSPL'.'XDNI' = %d4 and 'SSPL'.'RAEY' = "
    "%d4\n";
constexpr auto kUpdatePlayoffSkater = LEAGUE_Retag(kUpdateSkater, "'SSPL'", "'SPPL'");
constexpr auto kInsertPlayoffSkater = LEAGUE_Retag(kInsertSkater, "'SSPL'", "'SPPL'");
constexpr auto kUpdatePlayoffGoalie = LEAGUE_Retag(kUpdateGoalie, "'SSPL'", "'SPPL'");
constexpr auto kInsertPlayoffGoalie = LEAGUE_Retag(kInsertGoalie, "'SSPL'", "'SPPL'");

// The four value columns mean different things by group; Insert decides what goes into them.
constexpr const char kInsertGameLine[] =
    "insert into 'SPGL' set 'SPGL'.'__1S' = %d4 and 'SPGL'.'__2S' = %d4 and 'SPGL'.'__3S' = %d4 "
    "and 'SPGL'.'__4S' = %d4 and 'SPGL'.'DI_P' = %d4 and 'SPGL'.'DI_G' = %d4\n";

// Runs the update, then the insert when the update changed no row.
template <class... A> bool UpdateOrInsert(const char* update, const char* insert, A... args) {
    VRDB_QueryResult r{};
    // The pack is used again for the insert, so it is passed as plain copies; moving from it here
    // could spoil the second call.
    VRDB_query(&r, update, args..., VRDB_ENDMARK);
    if (LEAGUE_Found(r))
        return true;
    // r is overwritten, so from here the answer rests on the insert alone.
    VRDB_query(&r, insert, args..., VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

} // namespace

bool CLeagueStandingsWriter::WriteStandings(const CLeagueStandings& s) {
    // Refused input returns false before any statement runs and sets no error. The year check also
    // keeps the stored offset from going below zero.
    if (s.year < LEAGUE_LEAGUEYEARBASE || (s.kind != 0 && s.kind != 1))
        return false;
    const bool playoffs = s.kind == 1;
    // The year is stored as an offset from the base: with the header's 2003, the year 2005 is
    // stored as 2. last[0] to last[9] fill '__0G' to '__9G', and the team and offset come last, as
    // both texts expect.
    const bool ok = UpdateOrInsert(
        playoffs ? kUpdatePlayoffStandings.text : kUpdateStandings,
        playoffs ? kInsertPlayoffStandings.text : kInsertStandings, s.W, s.L, s.T, s.OTW, s.OTL,
        s.GF, s.GA, s.PPT, s.PPGF, s.SHGA, s.TSH, s.PPGA, s.SHGF, s.HWIN, s.HLOS, s.HTIE, s.AWIN,
        s.ALOS, s.ATIE, s.last[0], s.last[1], s.last[2], s.last[3], s.last[4], s.last[5], s.last[6],
        s.last[7], s.last[8], s.last[9], s.WSTR, s.LSTR, s.LTST, s.WTST, s.LWST, s.LLST, s.LLTS,
        s.LWTS, s.team, s.year - LEAGUE_LEAGUEYEARBASE);
    if (!ok)
        LEAGUE_SetError("CLeagueStandingsWriter::WriteStandings - team %d cannot be written",
                        s.team);
    return ok;
}

// kind picks the table and group picks the column layout, so the two choices together select one
// of four update and insert pairs.
bool CLeagueStatsWriter::WritePlayerStats(const CLeaguePlayerStats& p, std::int32_t group) {
    if (p.year < LEAGUE_LEAGUEYEARBASE || (p.kind != 0 && p.kind != 1) ||
        (group != 0 && group != 1))
        return false;
    const bool playoffs = p.kind == 1;
    const std::int32_t year = p.year - LEAGUE_LEAGUEYEARBASE;
    bool ok;
    // Times are divided by 60 before storing, so an integer time of 3659 is stored as 60 and its
    // remainder is dropped.
    if (group == 1)
        ok = UpdateOrInsert(playoffs ? kUpdatePlayoffSkater.text : kUpdateSkater,
                            playoffs ? kInsertPlayoffSkater.text : kInsertSkater, p.timeOnIce / 60,
                            p.f002, p.f003, p.penaltyMinutes, p.games, p.goals, p.assists, p.f008,
                            p.shots, p.f009, p.f010, p.ppGoals, p.shGoals, p.gwGoals, p.gtGoals,
                            p.plusMinus, p.f017, p.player, year);
    else
        ok =
            UpdateOrInsert(playoffs ? kUpdatePlayoffGoalie.text : kUpdateGoalie,
                           playoffs ? kInsertPlayoffGoalie.text : kInsertGoalie, p.goalieTime / 60,
                           p.goalsAgainst, p.shotsAgainst, p.penaltyMinutes, p.games, p.goals,
                           p.assists, p.wins, p.losses, p.ties, p.f017, p.shutouts, p.player, year);
    if (!ok)
        LEAGUE_SetError("CLeagueStatsWriter::WritePlayerStats - player %d cannot be written",
                        p.player);
    return ok;
}

bool CLeagueStatsWriter::DeletePlayerStats(std::int32_t player) {
    // Two results are kept so that the second delete does not overwrite the outcome of the first.
    // Neither text names a year, so the player's rows for all years go, and one table with a match
    // is enough for true.
    VRDB_QueryResult r{}, q{};
    VRDB_query(&r, "delete from 'SSPL' where 'SSPL'.'XDNI' = %d4\n", player, VRDB_ENDMARK);
    VRDB_query(&q, "delete from 'SPPL' where 'SPPL'.'XDNI' = %d4\n", player, VRDB_ENDMARK);
    return LEAGUE_Found(r) || LEAGUE_Found(q);
}

bool CLeaguePlayerGameStatWriter::Insert(const CLeaguePlayerGameStats& s, std::int32_t group) {
    VRDB_QueryResult r{};
    // Columns '__1S' to '__4S' take goals against, shots against, decision and minutes for a
    // goalie, but goals, assists, shots and plus-minus for a skater.
    if (group == 0)
        VRDB_query(&r, kInsertGameLine, s.goalsAgainst, s.shotsAgainst, s.decision, s.minutes,
                   s.player, s.game, VRDB_ENDMARK);
    else if (group == 1)
        VRDB_query(&r, kInsertGameLine, s.goals, s.assists, s.shots, s.plusMinus, s.player, s.game,
                   VRDB_ENDMARK);
    else
        return false;
    return LEAGUE_Found(r);
}
