#include "cmn/league/leaguerecords.h"

#include <cstring>

void CLeaguePlayerStats::Clear() {
    std::memset(this, 0, sizeof *this);
    kind = 2;
}
