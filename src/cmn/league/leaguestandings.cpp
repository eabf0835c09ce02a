#include "cmn/league/leaguestandings.h"

namespace {
LeaguePointValues g_points;
}

void LEAGUE_SetPointValues(int win, int overtimeLoss, int overtimeWin, int tie) {
    g_points = LeaguePointValues{win, overtimeLoss, overtimeWin, tie};
}

LeaguePointValues LEAGUE_GetPointValues() {
    return g_points;
}
