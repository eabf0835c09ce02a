/*
 * Reads and writes the results of recorded games: a box score, the list of final scores, and one
 * player's line in a game. The writer's Insert creates the row that ReadGameStats and
 * ReadAllScores later find, and Delete removes it, after which the game reads as not played.
 * ReadAllScores fills a list that GetScore then serves from memory, so later inserts or deletes
 * show up only after another ReadAllScores. The statements spell table and index names backwards:
 * LGST appears as 'TSGL' and INDX as 'XDNI'.
 */
#include "cmn/league/leaguegamestatreader.h"

#include "cmn/league/leagueerror.h"

#include "lib/tdb/query_language.h"

namespace {

// Targets are matched by position, away before home in each pair. A change of the column order
// here must be repeated in the argument list of ReadGameStats.
constexpr const char kGameStats[] =
    "select 'TSGL'.'CPPA' into %d4 and 'TSGL'.'CPPH' into %d4 and 'TSGL'.'GHSA' into %d4 and "
    "'TSGL'.'GHSH' into %d4 and 'TSGL'.'GNEA' into %d4 and 'TSGL'.'GNEH' into %d4 and "
    "'TSGL'.'GPPA' into %d4 and 'TSGL'.'GPPH' into %d4 and 'TSGL'.'MIPA' into %d4 and "
    "'TSGL'.'MIPH' into %d4 and 'TSGL'.'NEPA' into %d4 and 'TSGL'.'NEPH' into %d4 and "
    "'TSGL'.'OCSA' into %d4 and 'TSGL'.'OCSH' into %d4 and 'TSGL'.'THSA' into %d4 and "
    "'TSGL'.'THSH' into %d4 and 'TSGL'.'TUOS' into %d1 and 'TSGL'.'__TO' into %d1 from 'TSGL' "
    "where 'TSGL'.'XDNI' = %d4\n";
constexpr const char kCountGames[] = "declare %c cursor for select * from 'TSGL'\n";
constexpr const char kScore[] = "select 'TSGL'.'OCSA' into %d4 and 'TSGL'.'OCSH' into %d4 from "
                                "'TSGL' where 'TSGL'.'XDNI' = %d4\n";
// Both kinds of player share these four columns; their meaning depends on the kind passed to
// ReadPlayerGameStats.
constexpr const char kPlayerLine[] =
    "select 'SPGL'.'__1S' into %d4 and 'SPGL'.'__2S' into %d4 and 'SPGL'.'__3S' into %d4 and "
    "'SPGL'.'__4S' into %d4 from 'SPGL' where 'SPGL'.'DI_P' = %d4 and 'SPGL'.'DI_G' = %d4\n";

} // namespace

bool CLeagueGameStatReader::ReadGameStats(std::int32_t game, CLeagueBoxScore* box) {
    if (!box)
        return false;
    CLeagueBoxScore b{};
    // The two flags are one-byte columns (%d1), so they are read into one-byte locals and reduced
    // to 0 or 1 below.
    std::int8_t shootout = 0, overtime = 0;
    VRDB_QueryResult r{};
    VRDB_query(&r, kGameStats, &b.away.ppChances, &b.home.ppChances, &b.away.shGoals,
               &b.home.shGoals, &b.away.emptyNet, &b.home.emptyNet, &b.away.ppGoals,
               &b.home.ppGoals, &b.away.penaltyMinutes, &b.home.penaltyMinutes, &b.away.penalties,
               &b.home.penalties, &b.away.score, &b.home.score, &b.away.shots, &b.home.shots,
               &shootout, &overtime, game, VRDB_ENDMARK);
    // The values were read into a local box, so nothing half read can reach the caller.
    if (!LEAGUE_Found(r)) {
        *box = CLeagueBoxScore{};
        return false;
    }
    b.game = game;
    b.overtime = overtime != 0 ? 1 : 0;
    b.shootout = shootout != 0 ? 1 : 0;
    *box = b;
    return true;
}

bool CLeagueGameStatReader::ReadAllScores() {
    VRDB_QueryResult r{};
    // The cursor is declared just for its row count and is released before the status check, so
    // the early return leaves none open.
    const std::uint32_t status = VRDB_query(&r, kCountGames, Cursor(), VRDB_ENDMARK);
    VRDB_freecursor(Cursor());
    if (status != 0 || r.rows == 0)
        return false;
    const std::int32_t count = r.rows;
    if (!m_scores.Reset(count, MEM_filelinetag(__FILE__, __LINE__)))
        return false;
    // The loop counter is used as the game index. With three rows for games 0, 1 and 2 all scores
    // are found; with rows for 0, 1 and 3 the loop asks for 0, 1 and 2 and never reaches game 3.
    for (std::int32_t g = 0; g < count; ++g) {
        CLeagueGameScore* s = m_scores.Slot(g);
        VRDB_query(&r, kScore, &s->away, &s->home, g, VRDB_ENDMARK);
    }
    m_scores.SetCount(count);
    return true;
}

bool CLeagueGameStatReader::GetScore(std::int32_t i, CLeagueGameScore* out) const {
    const CLeagueGameScore* s = m_scores.At(i);
    if (!out || !s)
        return false;
    *out = *s;
    return true;
}

void CLeaguePlayerGameStatReader::ReadPlayerGameStats(std::int32_t player, std::int32_t game,
                                                      CLeaguePlayerGameStats* stats,
                                                      std::int32_t kind) {
    if (!stats)
        return;
    VRDB_QueryResult r{};
    // The same columns in order: goals against, shots against, decision and minutes for a goalie;
    // goals, assists, shots and plus-minus for a skater. A wrong kind would put the numbers into
    // the wrong fields without an error.
    if (kind == LSTAT_GOALIE)
        VRDB_query(&r, kPlayerLine, &stats->goalsAgainst, &stats->shotsAgainst, &stats->decision,
                   &stats->minutes, player, game, VRDB_ENDMARK);
    else if (kind == LSTAT_SKATER)
        VRDB_query(&r, kPlayerLine, &stats->goals, &stats->assists, &stats->shots,
                   &stats->plusMinus, player, game, VRDB_ENDMARK);
    stats->player = player;
    stats->game = game;
}

bool CLeagueGameStatWriter::Insert(const CLeagueBoxScore& b) {
    VRDB_QueryResult r{};
    // The values follow the order of the columns in the text, away before home, with the game
    // index last.
    VRDB_query(&r,
               "insert into 'TSGL' set 'TSGL'.'CPPA' = %d4 and 'TSGL'.'CPPH' = %d4 and "
               "'TSGL'.'GHSA' = %d4 and 'TSGL'.'GHSH' = %d4 and 'TSGL'.'GNEA' = %d4 and "
               "'TSGL'.'GNEH' = %d4 and 'TSGL'.'GPPA' = %d4 and 'TSGL'.'GPPH' = %d4 and "
               "'TSGL'.'MIPA' = %d4 and 'TSGL'.'MIPH' = %d4 and 'TSGL'.'NEPA' = %d4 and "
               "'TSGL'.'NEPH' = %d4 and 'TSGL'.'OCSA' = %d4 and 'TSGL'.'OCSH' = %d4 and "
               "'TSGL'.'THSA' = %d4 and 'TSGL'.'THSH' = %d4 and 'TSGL'.'TUOS' = %d1 and "
               "'TSGL'.'__TO' = %d1 and 'TSGL'.'XDNI' = %d4\n",
               b.away.ppChances, b.home.ppChances, b.away.shGoals, b.home.shGoals, b.away.emptyNet,
               b.home.emptyNet, b.away.ppGoals, b.home.ppGoals, b.away.penaltyMinutes,
               b.home.penaltyMinutes, b.away.penalties, b.home.penalties, b.away.score,
               b.home.score, b.away.shots, b.home.shots, std::int32_t(b.shootout),
               std::int32_t(b.overtime), b.game, VRDB_ENDMARK);
    // A row that did not go in leaves an error text with the game and the statement's status.
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueGameStatWriter::Insert - game %d cannot be written (%u)", b.game,
                        r.status);
        return false;
    }
    return true;
}

bool CLeagueGameStatWriter::Delete(std::int32_t game) {
    VRDB_QueryResult r{};
    VRDB_query(&r, "delete from 'TSGL' where 'TSGL'.'XDNI' = %d4\n", game, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}
