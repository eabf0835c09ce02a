// Arena lookups: an arena index to its source table and id through the arena
// map (LARE while a season is open, AREN otherwise).
#pragma once

#include "cmn/db_/dbsession.h"

#include <cstdint>

struct CLeagueArenaRecord;

struct LeagueArenaSource {
    std::int32_t sourceTable = -1; // 0 stock, 1 custom (or its league copy); -1 no row
    std::int32_t sourceId = -1;
};

class CLeagueArenaReader : public dbQueryGuard {
public:
    LeagueArenaSource GetArenaId(std::int32_t arenaIndex);
    // The arena record of an index; false (record unchanged) when it cannot
    // be read.
    bool ReadArena(std::int32_t arenaIndex, CLeagueArenaRecord* out);
    // Through the global map (AREN) even while a season is open: a new
    // league reads the arenas of the teams it is made from this way.
    bool ReadStockOrCustomArena(std::int32_t arenaIndex, CLeagueArenaRecord* out);
    // The map row of the league (LARE) or the global map (AREN).
    LeagueArenaSource GetArenaIdAs(bool season, std::int32_t arenaIndex);

private:
    bool ReadArenaAs(bool season, std::int32_t arenaIndex, CLeagueArenaRecord* out);
};

class CLeagueArenaWriter : public dbQueryGuard {
public:
    // While a season is open: a custom arena is copied into LCAT and mapped
    // (LARE) under the index, a stock arena only mapped. Otherwise a new
    // custom arena (CARE) mapped in AREN. False, with nothing mapped, when
    // the arena row cannot be written or the index is taken.
    bool AddArena(std::int32_t arenaIndex, const CLeagueArenaRecord& arena);
    // The custom arena (CARE row) the global map gives the index; the
    // statement's status, VRDB_ENOROWS when the index maps no custom arena.
    std::uint32_t UpdateCustomArena(std::int32_t arenaIndex, const CLeagueArenaRecord& arena);
    // The CARE row of the index's custom arena; its map row stays. False
    // when the index maps no custom arena.
    bool DeleteCustomArena(std::int32_t arenaIndex);
};
