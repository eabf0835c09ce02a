/*
 * Translates player and team indexes into the source table and id behind them, and back, and finds
 * the number for a new row. The lookups not tied to one map ask LEAGUE_IsSeasonActive first and
 * then read the league copies or the global map. Global player lookups answer from g_cache once
 * LEAGUE_BuildPlayerIdCache has filled it, so after a change to PLAY the cache must be rebuilt or
 * freed, or they return old answers. Inside the statements, table and column names are spelled
 * backwards: 'AETL' is LTEA and 'XDNI' is INDX.
 */
#include "cmn/league/leaguereaderwritermixin.h"

#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <cstring>

namespace {

// The pointer and the row count belong together: lookups use the cache only when the pointer is
// set and the count is above zero, and query PLAY otherwise. LEAGUE_FreePlayerIdCache releases the
// block and resets both.
LeaguePlayerIdEntry* g_cache = nullptr;
std::int32_t g_cacheRows = 0;

// A statement can succeed and still match nothing, so both tests must hold before the variables
// named after "into" are used.
bool found(const VRDB_QueryResult& r) {
    return r.status == 0 && r.rows > 0;
}

} // namespace

// With no holder or no league the answer is false, which sends callers to the global tables.
bool LEAGUE_IsSeasonActive() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    return league && league->IsSeason();
}

LeagueTeamSource LEAGUE_ReadTeamMap(std::int32_t teamIndex) {
    dbQueryGuard guard;
    LeagueTeamSource source;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'MAET'.'__DI' into %d4 and 'MAET'.'ELBT' into %d4 from 'MAET' where "
               "'MAET'.'XDNI' = %d4\n",
               &source.sourceId, &source.sourceTable, teamIndex, VRDB_ENDMARK);
    // A miss returns a fresh record, so table and id are -1 whatever the statement left in source.
    return found(r) ? source : LeagueTeamSource{};
}

LeagueTeamSource LEAGUE_ReadLeagueTeamMap(std::int32_t teamIndex) {
    dbQueryGuard guard;
    LeagueTeamSource source;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'AETL'.'__DI' into %d4 and 'AETL'.'ELBT' into %d4 and 'AETL'.'TNOC' "
               "into %d4 from 'AETL' where 'AETL'.'XDNI' = %d4\n",
               &source.sourceId, &source.sourceTable, &source.playoffStatus, teamIndex,
               VRDB_ENDMARK);
    return found(r) ? source : LeagueTeamSource{};
}

LeagueTeamSource LEAGUE_GetTeamSource(std::int32_t teamIndex) {
    return LEAGUE_IsSeasonActive() ? LEAGUE_ReadLeagueTeamMap(teamIndex)
                                   : LEAGUE_ReadTeamMap(teamIndex);
}

// The reverse of LEAGUE_GetTeamSource, with the same season test, so that both directions use the
// same map.
std::int32_t LEAGUE_FindTeamIndexById(std::int32_t sourceId) {
    dbQueryGuard guard;
    std::int32_t index = -1;
    VRDB_QueryResult r{};
    if (LEAGUE_IsSeasonActive())
        VRDB_query(&r, "select 'AETL'.'XDNI' into %d4 from 'AETL' where 'AETL'.'__DI' = %d4\n",
                   &index, sourceId, VRDB_ENDMARK);
    else
        VRDB_query(&r, "select 'MAET'.'XDNI' into %d4 from 'MAET' where 'MAET'.'__DI' = %d4\n",
                   &index, sourceId, VRDB_ENDMARK);
    return found(r) ? index : -1;
}

CLeaguePlayerState CLeaguePlayerInfoReader::ReadPlayerState(std::int32_t playerIndex) {
    CLeaguePlayerState s;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'ALPL'.'__DI' into %d4 and 'ALPL'.'ELBT' into %d4 and 'ALPL'.'1DOM' into "
               "%d4 and 'ALPL'.'2DOM' into %d4 and 'ALPL'.'3DOM' into %d4 and 'ALPL'.'4DOM' into "
               "%d4 and 'ALPL'.'AROM' into %d4 and 'ALPL'.'PYTI' into %d4 and 'ALPL'.'NELI' into "
               "%d4 and 'ALPL'.'ENOM' into %d4 and 'ALPL'.'KOOR' into %d4 and 'ALPL'.'RAEY' into "
               "%d4 from 'ALPL' where 'ALPL'.'XDNI' = %d4\n",
               &s.sourceId, &s.sourceTable, &s.mod[0], &s.mod[1], &s.mod[2], &s.mod[3], &s.morale,
               &s.injuryType, &s.injuryLength, &s.salary, &s.rookie, &s.contractYears, playerIndex,
               VRDB_ENDMARK);
    if (!found(r))
        return CLeaguePlayerState{};
    // Callers get morale with its sign turned and salary in whole units: a stored MORA of -3 reads
    // 3 and a MONE of 75 reads 750. Both steps follow the miss test, so a missing row returns the
    // plain defaults.
    s.morale = -s.morale;
    s.salary *= 10;
    // ILEN is a day number stored through a 16-bit value: read it unsigned.
    s.injuryLength &= 0xFFFF;
    return s;
}

CLeaguePlayerState LEAGUE_GetPlayerSource(std::int32_t playerIndex) {
    if (LEAGUE_IsSeasonActive()) {
        CLeaguePlayerInfoReader reader;
        return reader.ReadPlayerState(playerIndex);
    }
    return LEAGUE_GetGlobalPlayerSource(playerIndex);
}

CLeaguePlayerState LEAGUE_GetGlobalPlayerSource(std::int32_t playerIndex) {
    CLeaguePlayerState s;
    // Cache entries without a PLAY row hold -1 in both fields, so a miss here looks the same to
    // the caller as a miss in the query below.
    if (g_cache && g_cacheRows > 0) {
        if (playerIndex >= 0 && playerIndex < LEAGUE_PLAYERIDCACHESIZE) {
            s.sourceId = g_cache[playerIndex].sourceId;
            s.sourceTable = g_cache[playerIndex].sourceTable;
        }
        return s;
    }
    dbQueryGuard guard;
    VRDB_QueryResult r{};
    VRDB_query(&r,
               "select 'YALP'.'__DI' into %d4 and 'YALP'.'ELBT' into %d4 from 'YALP' where "
               "'YALP'.'XDNI' = %d4\n",
               &s.sourceId, &s.sourceTable, playerIndex, VRDB_ENDMARK);
    if (!found(r))
        return CLeaguePlayerState{};
    return s;
}

std::int32_t LEAGUE_FindPlayerIndexById(std::int32_t sourceId) {
    if (!LEAGUE_IsSeasonActive())
        return LEAGUE_FindGlobalPlayerIndexById(sourceId);
    dbQueryGuard guard;
    std::int32_t index = -1;
    VRDB_QueryResult r{};
    VRDB_query(&r, "select 'ALPL'.'XDNI' into %d4 from 'ALPL' where 'ALPL'.'__DI' = %d4\n", &index,
               sourceId, VRDB_ENDMARK);
    return found(r) ? index : -1;
}

std::int32_t LEAGUE_FindGlobalPlayerIndexById(std::int32_t sourceId) {
    if (g_cache && g_cacheRows > 0) {
        // The cache is ordered by player index, not by id, so finding an id takes a scan. Unfilled
        // entries have source table -1 and fail the second test, even when the id asked for is -1.
        for (std::int32_t i = 0; i < LEAGUE_PLAYERIDCACHESIZE; ++i)
            if (g_cache[i].sourceId == sourceId && g_cache[i].sourceTable == 0)
                return i;
        return -1;
    }
    dbQueryGuard guard;
    std::int32_t index = -1;
    VRDB_QueryResult r{};
    VRDB_query(&r, "select 'YALP'.'XDNI' into %d4 from 'YALP' where 'YALP'.'__DI' = %d4\n", &index,
               sourceId, VRDB_ENDMARK);
    return found(r) ? index : -1;
}

void LEAGUE_BuildPlayerIdCache(bool force) {
    // An unforced call in a season returns before the free below, so a cache that already exists
    // stays in use.
    if (!force && LEAGUE_IsSeasonActive())
        return;
    // Freeing first keeps a rebuild from leaking the old block, and a failed query then leaves no
    // cache instead of an outdated one.
    LEAGUE_FreePlayerIdCache();
    dbQueryGuard guard;
    std::int32_t index = 0, id = 0, table = 0;
    VRDB_QueryResult r{};
    if (VRDB_query(&r,
                   "declare %c fastcursor for select 'YALP'.'XDNI' into %d4 and 'YALP'.'__DI' into "
                   "%d4 and 'YALP'.'ELBT' into %d4 from 'YALP' order by 'YALP'.'XDNI' asc\n",
                   guard.Cursor(), &index, &id, &table, VRDB_ENDMARK) != 0)
        return;
    // Kept aside because the fetches below reuse r.
    const std::int32_t rows = r.rows;
    if (rows > 0) {
        g_cache = static_cast<LeaguePlayerIdEntry*>(
            MEM_alloc(MEM_filelinetag(__FILE__, __LINE__),
                      sizeof(LeaguePlayerIdEntry) * LEAGUE_PLAYERIDCACHESIZE, 0));
        if (g_cache) {
            // Bytes of 0xFF make both 32-bit fields -1, the mark of an index without a row. Gaps
            // in the INDX numbering keep that value.
            std::memset(g_cache, 0xFF, sizeof(LeaguePlayerIdEntry) * LEAGUE_PLAYERIDCACHESIZE);
            g_cacheRows = rows;
            for (std::int32_t i = 0; i < rows; ++i) {
                // Each fetch writes the next row into index, id and table, the variables bound
                // when the cursor was declared, so they must outlive the loop.
                if (VRDB_query(&r, "fetch from %c\n", guard.Cursor(), VRDB_ENDMARK) != 0 ||
                    r.rows == 0)
                    break;
                // Indexes past the cache are left to the statements.
                if (index >= 0 && index < LEAGUE_PLAYERIDCACHESIZE)
                    g_cache[index] = LeaguePlayerIdEntry{id, table};
            }
        }
    }
    VRDB_freecursor(guard.Cursor());
}

void LEAGUE_FreePlayerIdCache() {
    if (!g_cache)
        return;
    MEM_freebuffer(g_cache);
    g_cache = nullptr;
    g_cacheRows = 0;
}

std::int32_t LEAGUE_PlayerIdCacheRows() {
    return g_cacheRows;
}

std::int32_t LEAGUE_NextRowIndex(LeagueNumberedTable table) {
    // The enum value is the subscript, so the statements must stay in the order of
    // LeagueNumberedTable, and a new table needs an entry in both places.
    static const char* const kHighest[] = {
        "declare %c fastcursor for select 'ALPL'.'XDNI' into %d4 from 'ALPL' order by "
        "'ALPL'.'XDNI' desc\n",
        "declare %c fastcursor for select 'TBRL'.'XDNI' into %d4 from 'TBRL' order by "
        "'TBRL'.'XDNI' desc\n",
        "declare %c fastcursor for select 'AETC'.'XDNI' into %d4 from 'AETC' order by "
        "'AETC'.'XDNI' desc\n",
        "declare %c fastcursor for select 'ERAC'.'XDNI' into %d4 from 'ERAC' order by "
        "'ERAC'.'XDNI' desc\n",
        "declare %c fastcursor for select 'ERAL'.'XDNI' into %d4 from 'ERAL' order by "
        "'ERAL'.'XDNI' desc\n",
        "declare %c fastcursor for select 'AETL'.'XDNI' into %d4 from 'AETL' order by "
        "'AETL'.'XDNI' desc\n",
        "declare %c fastcursor for select 'HCSL'.'XDNI' into %d4 from 'HCSL' order by "
        "'HCSL'.'XDNI' desc\n",
    };
    if (table < LNUM_LPLA || table > LNUM_LSCH)
        return -1;
    dbQueryGuard guard;
    std::int32_t highest = -1;
    VRDB_QueryResult r{};
    const std::uint32_t status =
        VRDB_query(&r, kHighest[table], guard.Cursor(), &highest, VRDB_ENDMARK);
    // An empty table can report its own status instead of a row count; its first row gets index 0.
    if (status == VRDB_ENOROWS)
        return 0;
    if (status != 0)
        return -1;
    std::int32_t next = 0;
    // The order is descending, so one fetch yields the highest index: rows 0, 1 and 5 give 6,
    // where counting rows would give 3.
    if (r.rows > 0 && VRDB_query(&r, "fetch from %c\n", guard.Cursor(), VRDB_ENDMARK) == 0 &&
        r.rows > 0)
        next = highest + 1;
    VRDB_freecursor(guard.Cursor());
    return next;
}
