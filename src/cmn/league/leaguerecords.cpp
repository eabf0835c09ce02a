/*
 * Clears and sums player statistics and derives their rates, each of which tests its divisor first
 * and returns a fixed value when there is nothing to divide by.
 */
#include "cmn/league/leaguerecords.h"

#include <cstring>
#include <iterator>

void CLeaguePlayerStats::Clear() {
    std::memset(this, 0, sizeof *this);
    // Zero would mean a season.
    kind = 2;
}

void CLeaguePlayerStats::Add(const CLeaguePlayerStats& o) {
    using S = CLeaguePlayerStats;
    // All 27 fields except kind, player and year; a new counter must be added here too.
    static constexpr std::int32_t S::*kCounters[] = {
        &S::games,     &S::goals,   &S::assists,    &S::penaltyMinutes, &S::f017,
        &S::timeOnIce, &S::f008,    &S::plusMinus,  &S::shots,          &S::ppGoals,
        &S::shGoals,   &S::gwGoals, &S::gtGoals,    &S::f002,           &S::f003,
        &S::f009,      &S::f010,    &S::goalieTime, &S::goalsAgainst,   &S::shotsAgainst,
        &S::wins,      &S::losses,  &S::ties,       &S::shutouts};
    static_assert(std::size(kCounters) == 24);
    for (auto counter : kCounters)
        this->*counter += o.*counter;
}

float CLeaguePlayerStats::GetShootingPercentage() const {
    if (shots > 0)
        return float(goals) / float(shots);
    return goals > 0 ? 1.0f : 0.0f;
}

float CLeaguePlayerStats::GetF003PerF002() const {
    return f002 > 0 ? float(f003) / float(f002) : 0.0f;
}

float CLeaguePlayerStats::GetGoalsAgainstAverage() const {
    // The factor is 1/3600, seconds to hours: 5 goals in 7200 seconds give 2.5.
    return goalieTime > 0 ? float(goalsAgainst) / (float(goalieTime) * 0.00027777778f) : 0.0f;
}

float CLeaguePlayerStats::GetSavePercentage() const {
    if (shotsAgainst > 0) {
        const float x = float(goalsAgainst) / float(shotsAgainst);
        // More goals than shots would go negative, so it reads 0.
        return x <= 1.0f ? 1.0f - x : 0.0f;
    }
    return goalsAgainst <= 0 ? 1.0f : 0.0f;
}
