// The frame every league reader and writer stands on: the query scope (a
// dbQueryGuard that keeps the session open and owns a cursor variable), the
// test that chooses between the global tables and their league copies, the
// lookups of a player, team or arena index into its source table and id,
// and a process-wide cache of the global player map for bulk work.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

// Keeps the query session open around a batch of reads and writes.
class CLeagueQueryScope : public dbQueryGuard {
public:
    ~CLeagueQueryScope() override = default;
};

// True while the current league is a season: readers and writers then use
// the league copies (LPLA, LTEA, LARE, LROS, LCPT, LCTT, LCAT, LTST, LPAI,
// LGAI, LRUL, LTWK). Asked at the moment of each statement.
bool LEAGUE_IsSeasonActive();

struct LeagueTeamSource {
    std::int32_t sourceTable = -1; // 0 stock, 1 custom; -1 when the map has no row
    std::int32_t sourceId = -1;
    std::int32_t playoffStatus = 0; // LTEA CONT in a season, else 0
};

// A team index's map row: the global map (TEAM) or the league copy (LTEA,
// with the playoff status); the league copy in a season, else the global map.
LeagueTeamSource LEAGUE_ReadTeamMap(std::int32_t teamIndex);
LeagueTeamSource LEAGUE_ReadLeagueTeamMap(std::int32_t teamIndex);
LeagueTeamSource LEAGUE_GetTeamSource(std::int32_t teamIndex);
// The team index whose map row has the id (any source table); -1 when none.
std::int32_t LEAGUE_FindTeamIndexById(std::int32_t sourceId);

// In a season the league state of LPLA, else the global map's source.
CLeaguePlayerState LEAGUE_GetPlayerSource(std::int32_t playerIndex);
// Only the source is set; from the cache when it holds rows, else from PLAY.
CLeaguePlayerState LEAGUE_GetGlobalPlayerSource(std::int32_t playerIndex);
std::int32_t LEAGUE_FindPlayerIndexById(std::int32_t sourceId);
// With the cache: the lowest index of a stock player (source table 0) with
// the id. Without it: the first PLAY row with the id, whatever its table.
std::int32_t LEAGUE_FindGlobalPlayerIndexById(std::int32_t sourceId);

// The global player map cache: player indexes 0..4095.
constexpr std::int32_t LEAGUE_PLAYERIDCACHESIZE = 4096;
struct LeaguePlayerIdEntry {
    std::int32_t sourceId;    // -1 when the index has no row
    std::int32_t sourceTable; // -1 when the index has no row
};
static_assert(sizeof(LeaguePlayerIdEntry) == 8);

// Does nothing during a season unless forced.
void LEAGUE_BuildPlayerIdCache(bool force);
void LEAGUE_FreePlayerIdCache();
// PLAY rows the cache was built from; 0 when there is no cache.
std::int32_t LEAGUE_PlayerIdCacheRows();

// Tables whose writers number new rows themselves.
enum LeagueNumberedTable : int {
    LNUM_LPLA,
    LNUM_LRBT,
    LNUM_CTEA,
    LNUM_CARE,
    LNUM_LARE,
    LNUM_LTEA,
    LNUM_LSCH,
};
// The index a new row takes: one above the highest INDX in use (0 for an
// empty table). The row count would collide with a kept row once an
// earlier row was deleted.
std::int32_t LEAGUE_NextRowIndex(LeagueNumberedTable table);
