// Storing a finished season's and playoff run's award winners in the
// league's award table (LAWA). The season types that give awards call these
// at the end of their playoffs.
#pragma once

#include <cstdint>

// Awards 1, 4..8 and 10..17. The coach award is stored under 14 and the
// brain's awards 14..16 under 15..17. An award without a winner is not stored.
void LEAGUE_GiveSeasonAwards(std::int32_t year);
// Awards 0, 2, 3 and 9.
void LEAGUE_GivePlayoffAwards(std::int32_t year);
