// The writers a recorded game drives: a team's standings for the year,
// a player's season or playoff totals, and a player's line of the game. Each
// updates the row it keys and inserts it when there is none.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

struct CLeagueStandings;

class CLeagueStandingsWriter : public dbQueryGuard {
public:
    // LTSS for kind 0, LTPS for kind 1; nothing (false) for another kind or a
    // year before 2003.
    bool WriteStandings(const CLeagueStandings& record);
};

class CLeagueStatsWriter : public dbQueryGuard {
public:
    // Group 0 goalie, 1 skater; LPSS for kind 0, LPPS for kind 1. Nothing
    // (false) for another group or kind or a year before 2003.
    bool WritePlayerStats(const CLeaguePlayerStats& stats, std::int32_t group);
    bool DeletePlayerStats(std::int32_t player);
};

class CLeaguePlayerGameStatWriter : public dbQueryGuard {
public:
    // Group 0 the goalie values, 1 the skater values; nothing for another.
    bool Insert(const CLeaguePlayerGameStats& stats, std::int32_t group);
};
