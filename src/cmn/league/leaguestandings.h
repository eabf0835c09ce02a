// A team's record for one season or playoff year and its arithmetic, the
// reader that fills it, and the process-wide point values (what a win, an
// overtime loss, an overtime win and a tie are worth; 2, 1, 2, 1 until a
// season type sets its own).
#pragma once

#include "cmn/db_/dbsession.h"

#include <cstdint>

struct LeaguePointValues {
    int win = 2;
    int overtimeLoss = 1;
    int overtimeWin = 2;
    int tie = 1;
};

void LEAGUE_SetPointValues(int win, int overtimeLoss, int overtimeWin, int tie);
LeaguePointValues LEAGUE_GetPointValues();

// Results as the streaks and the last ten games count them.
enum LeagueResult : int {
    LRES_WIN = 1,
    LRES_TIE = 2,
    LRES_LOSS = 3,
    LRES_OTLOSS = 4,
};

struct CLeagueStandings {
    std::int32_t lead[2]; // not used by the standings; Clear zeroes the first word
    std::int32_t W, L, T, OTW, OTL;
    std::int32_t GF, GA;
    std::int32_t PPT, PPGF, PPGA; // PPGA: goals allowed while short-handed
    std::int32_t TSH, SHGF, SHGA;
    std::int32_t team;                   // -1 when cleared
    std::int32_t counters[7];            // [0] shots for; nothing in the league fills them
    std::int32_t last[10];               // G0..G9, LeagueResult values
    std::int32_t WSTR, LSTR, LTST, WTST; // current win, loss, winless, unbeaten streaks
    std::int32_t LWST, LLST, LLTS, LWTS; // the longest of each
    std::int32_t HWIN, HLOS, HTIE, AWIN, ALOS, ATIE;
    std::int32_t year;
    std::int32_t kind; // 0 regular season, 1 playoffs, 2 cleared

    // Leaves counters[0] and counters[1] and lead[1] as they are.
    void Clear();
    int Games() const { return W + L + T + OTW + OTL; }
    int GetPoints() const;
    float GetPointsPercentage() const;
    float GetPowerPlayPercentage() const;
    float GetPenaltyKillPercentage() const;
    float GetShootingPercentage() const;
    float GetShortHandedScoringPercentage() const;
    // 1 win, 2 tie, 3 or 4 loss; any other value changes nothing.
    void AddResultToStreaks(int result);
    int CountInLastResults(int result) const;
};
static_assert(sizeof(CLeagueStandings) == 49 * 4);

class CLeagueStandingsReader : public dbQueryGuard {
public:
    // Kind 0 regular season, 1 playoffs. From 2003 the league tables (LTSS,
    // LTPS); before, the stock team's one summary row (S3ST, S3PT), whatever
    // the year. The record's year, kind and team are set whatever the outcome;
    // false when there is no row (a custom team before 2003, an unknown kind).
    bool ReadStandings(std::int32_t team, std::int32_t year, std::int32_t kind,
                       CLeagueStandings* record);
};
