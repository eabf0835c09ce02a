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
};
