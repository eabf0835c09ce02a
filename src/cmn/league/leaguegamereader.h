// Schedule reads (LSCH).
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CLeagueGameReader : public dbQueryGuard {
public:
    // One schedule row; false (record untouched) when the game has no row.
    bool ReadGame(std::int32_t game, CLeagueGameRecord* out);
};
