// Standings point values, process-wide: what a win, an overtime loss, an
// overtime win and a tie are worth. The program starts with 2, 1, 2, 1.
#pragma once

struct LeaguePointValues {
    int win = 2;
    int overtimeLoss = 1;
    int overtimeWin = 2;
    int tie = 1;
};

void LEAGUE_SetPointValues(int win, int overtimeLoss, int overtimeWin, int tie);
LeaguePointValues LEAGUE_GetPointValues();
