// A team's five sub-ratings (scoring, defence, checking, power play,
// goaltending) and their average, 0..100, from its roster and lines.
#pragma once

#include "cmn/leaguelogic/roster.h"

#include <cstdint>

class CTeamRatings {
public:
    CTeamRatings() = default;
    ~CTeamRatings() { Release(); }
    CTeamRatings(const CTeamRatings&) = delete;
    CTeamRatings& operator=(const CTeamRatings&) = delete;

    void Init(std::int32_t team);
    void Compute();
    void Release();
    void LoadLines();

    std::int32_t lines[ROSTER_LINEKINDS][ROSTER_MAXSLOTS] = {}; // roster index or -1
    std::int32_t scoring = 0;
    std::int32_t defence = 0;
    std::int32_t checking = 0;
    std::int32_t powerPlay = 0;
    std::int32_t goaltending = 0;
    std::int32_t overall = 0;
    std::int32_t team = 0;
    std::int32_t level = 0; // 1 in a franchise
    CRoster* roster = nullptr;

private:
    std::int16_t Rating(int i, int purpose) const;
    std::int16_t ScoringValue(int i) const;
    std::int16_t CheckingValue(int i) const;
    std::int16_t SpecialTeamsValue(int i) const;
    // The average of the filled slots of kinds first..last as a + 55, 0..100.
    template <class F> std::int32_t OverSlots(int first, int last, F value) const;
};
