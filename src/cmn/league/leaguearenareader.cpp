/*
 * Turns an arena index into the table and row that hold the arena, and writes custom arenas
 * together with their map rows. Adding first asks the map whether the index is taken, then writes
 * the arena row if one is needed, then the map row. Updates and deletes find their row through the
 * global map, whether or not a season is open. The table and column tags in the statements are
 * spelled backwards, so 'ERAC' is CARE and 'TACL' is LCAT.
 */
#include "cmn/league/leaguearenareader.h"

#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <cstring>
#include <string>

namespace {

// AddArena and UpdateCustomArena pass their values in exactly this column order, so a new column
// must be added in all three places. 'XDNI' has to stay last, because UpdateCustomArena turns that
// final term into its where clause.
constexpr const char kInsertCustomArena[] =
    "insert into 'ERAC' set 'ERAC'.'EMAN' = %s and 'ERAC'.'YTIC' = %s and 'ERAC'.'AXAM' = %d2 and "
    "'ERAC'.'AGVA' = %u1 and 'ERAC'.'KCUP' = %u1 and 'ERAC'.'MIRT' = %u1 and 'ERAC'.'DDAB' = %u1 "
    "and 'ERAC'.'ENIL' = %u1 and 'ERAC'.'OGOL' = %u1 and 'ERAC'.'ROOD' = %u1 and 'ERAC'.'_1DA' = "
    "%u1 and 'ERAC'.'_2DA' = %u1 and 'ERAC'.'_3DA' = %u1 and 'ERAC'.'_WOL' = %u1 and "
    "'ERAC'.'_DEM' = %u1 and 'ERAC'.'HGIH' = %u1 and 'ERAC'.'PETS' = %u1 and 'ERAC'.'FOOR' = %u1 "
    "and 'ERAC'.'NORT' = %u1 and 'ERAC'.'EPYT' = %u1 and 'ERAC'.'LLAW' = %u1 and 'ERAC'.'LIAR' = "
    "%u1 and 'ERAC'.'ROHP' = %u1 and 'ERAC'.'ROHG' = %u1 and 'ERAC'.'DICA' = %u1 and "
    "'ERAC'.'DIAA' = %u1 and 'ERAC'.'DIAC' = %u1 and 'ERAC'.'XDNI' = %d4\n";
// Keeps the columns and their order, so AddArena can use one argument list for either table.
constexpr auto kInsertLeagueArena = LEAGUE_Retag(kInsertCustomArena, "'ERAC'", "'TACL'");
// 'XDNI' is the arena index, '__DI' the row id in the source table, and 'ELBT' the table, 0 or 1
// as in LeagueArenaSource.
constexpr const char kInsertArenaMap[] =
    "insert into 'NERA' set 'NERA'.'XDNI' = %d4 and 'NERA'.'__DI' = %d4 and 'NERA'.'ELBT' = %d4\n";
constexpr auto kInsertLeagueArenaMap = LEAGUE_Retag(kInsertArenaMap, "'NERA'", "'ERAL'");

} // namespace

LeagueArenaSource CLeagueArenaReader::GetArenaId(std::int32_t arenaIndex) {
    return GetArenaIdAs(LEAGUE_IsSeasonActive(), arenaIndex);
}

// The caller names the map, so AddArena can use one reading of the season state for its check and
// its inserts.
LeagueArenaSource CLeagueArenaReader::GetArenaIdAs(bool season, std::int32_t arenaIndex) {
    LeagueArenaSource source;
    VRDB_QueryResult r{};
    if (season)
        VRDB_query(&r,
                   "select 'ERAL'.'__DI' into %d4 and 'ERAL'.'ELBT' into %d4 from 'ERAL' where "
                   "'ERAL'.'XDNI' = %d4\n",
                   &source.sourceId, &source.sourceTable, arenaIndex, VRDB_ENDMARK);
    else
        VRDB_query(&r,
                   "select 'NERA'.'__DI' into %d4 and 'NERA'.'ELBT' into %d4 from 'NERA' where "
                   "'NERA'.'XDNI' = %d4\n",
                   &source.sourceId, &source.sourceTable, arenaIndex, VRDB_ENDMARK);
    // The query writes straight into source, so a failed or empty read resets both fields to -1.
    if (r.status != 0 || r.rows == 0)
        source = LeagueArenaSource{};
    return source;
}

bool CLeagueArenaWriter::AddArena(std::int32_t arenaIndex, const CLeagueArenaRecord& a) {
    const bool season = LEAGUE_IsSeasonActive();
    {
        // A map row of either kind, 0 or 1, counts as taken. The block ends the reader before the
        // inserts begin.
        CLeagueArenaReader reader;
        if (reader.GetArenaIdAs(season, arenaIndex).sourceTable >= 0) {
            LEAGUE_SetError("CLeagueArenaWriter::AddArena - arena %d is mapped already",
                            arenaIndex);
            return false;
        }
    }
    // These values stand for a stock arena in a season: with sourceId 12 the map row becomes
    // (arenaIndex, 12, 0) and no arena row is written. Without a season a new row is made even if
    // custom is not set.
    std::int32_t id = a.sourceId;
    std::int32_t table = 0;
    VRDB_QueryResult r{};
    if (!season || a.custom) {
        // The highest index plus one: a count could name a row still in use
        // after a deletion. A league copy is numbered after the league's
        // arena map, which gains one row with each copy.
        id = LEAGUE_NextRowIndex(season ? LNUM_LARE : LNUM_CARE);
        table = 1;
        if (id < 0) {
            LEAGUE_SetError("CLeagueArenaWriter::AddArena - the arena table cannot be read");
            return false;
        }
        VRDB_query(&r, season ? kInsertLeagueArena.text : kInsertCustomArena, a.name, a.city,
                   std::int32_t(a.capacity), a.avga, a.puck, a.trim, a.badd, a.line, a.logo, a.door,
                   a.ad1, a.ad2, a.ad3, a.low, a.med, a.high, a.step, a.roof, a.tron, a.type,
                   a.wall, a.rail, a.periodHorn, a.goalHorn, a.acid, a.aaid, a.caid, id,
                   VRDB_ENDMARK);
        if (!LEAGUE_Found(r)) {
            LEAGUE_SetError("CLeagueArenaWriter::AddArena - arena insert failed (%u)", r.status);
            return false;
        }
    }
    // Mapped last, so a failed arena insert leaves the index free.
    VRDB_query(&r, season ? kInsertLeagueArenaMap.text : kInsertArenaMap, arenaIndex, id, table,
               VRDB_ENDMARK);
    if (!LEAGUE_Found(r)) {
        LEAGUE_SetError("CLeagueArenaWriter::AddArena - map insert failed (%u)", r.status);
        return false;
    }
    return true;
}

namespace {

// A custom arena's CARE id through the global map, where CARE rows are
// mapped (a season's map names its league copies); -1 for any other arena.
std::int32_t CustomArenaId(std::int32_t arenaIndex) {
    CLeagueArenaReader reader;
    const LeagueArenaSource source = reader.GetArenaIdAs(false, arenaIndex);
    return source.sourceTable == 1 ? source.sourceId : -1;
}

} // namespace

// Returns 0 only when a row was changed.
std::uint32_t CLeagueArenaWriter::UpdateCustomArena(std::int32_t arenaIndex,
                                                    const CLeagueArenaRecord& a) {
    const std::int32_t id = CustomArenaId(arenaIndex);
    if (id < 0) {
        LEAGUE_SetError("CLeagueArenaWriter::UpdateCustomArena - arena %d is not custom",
                        arenaIndex);
        return VRDB_ENOROWS;
    }
    // The insert's columns, as an update of the row.
    std::string text = kInsertCustomArena;
    // "insert into 'ERAC' set ..." becomes "update 'ERAC' set ...", and the last " and
    // 'ERAC'.'XDNI' = %d4" becomes " where 'ERAC'.'XDNI' = %d4". The id, passed last, then picks
    // the row instead of being stored.
    text.replace(0, std::strlen("insert into 'ERAC' set "), "update 'ERAC' set ");
    text.replace(text.rfind(" and 'ERAC'.'XDNI'"), std::strlen(" and"), " where");
    VRDB_QueryResult r{};
    VRDB_query(&r, text.c_str(), a.name, a.city, std::int32_t(a.capacity), a.avga, a.puck, a.trim,
               a.badd, a.line, a.logo, a.door, a.ad1, a.ad2, a.ad3, a.low, a.med, a.high, a.step,
               a.roof, a.tron, a.type, a.wall, a.rail, a.periodHorn, a.goalHorn, a.acid, a.aaid,
               a.caid, id, VRDB_ENDMARK);
    // A statement that succeeds but matches no row is reported as VRDB_ENOROWS.
    return r.status == 0 && r.rows == 0 ? std::uint32_t(VRDB_ENOROWS) : r.status;
}

// Since the map row stays, AddArena outside a season still refuses this index afterwards.
bool CLeagueArenaWriter::DeleteCustomArena(std::int32_t arenaIndex) {
    const std::int32_t id = CustomArenaId(arenaIndex);
    if (id < 0) {
        LEAGUE_SetError("CLeagueArenaWriter::DeleteCustomArena - arena %d is not custom",
                        arenaIndex);
        return false;
    }
    VRDB_QueryResult r{};
    VRDB_query(&r, "delete from 'ERAC' where 'ERAC'.'XDNI' = %d4\n", id, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}
