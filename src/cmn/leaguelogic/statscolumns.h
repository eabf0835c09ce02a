// The player-table columns of a statistics table as the cell reader and the
// sorter both see them: rating elements, biography values and statistics.
#pragma once

#include "cmn/leaguelogic/statsbrain.h"

#include <cstdint>

// A rating column's element for skaters and goalies; -1 when the column has
// no value for that group.
struct StatsRatingColumn {
    std::int32_t column;
    int skater;
    int goalie;
};
// Null for a column that is not a rating.
const StatsRatingColumn* STATSCOL_FindRating(std::int32_t column);
// Seconds played: goalie time for goalies, time on ice for skaters.
std::int32_t STATSCOL_SecondsPlayed(const CLeaguePlayerRecord& p, const CLeaguePlayerStats& s);
// Statistics columns 46..75 with an integer value; false for the others.
bool STATSCOL_StatValue(std::int32_t column, const CLeaguePlayerRecord& p,
                        const CLeaguePlayerStats& s, std::int32_t* out);
// Biography and row columns (jersey, position, height, weight, hand, team,
// salary, contract, status, morale, index, art, slot, source); not the age.
bool STATSCOL_BioValue(std::int32_t column, const StatsPlayerRow& row, std::int32_t* out);
