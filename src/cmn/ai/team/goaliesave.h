// The goalie's saves: the save table, the coverage grid conversions and the
// timing of a scheduled save.
#pragma once

#include <cstdint>

#include "lib/platform/math/vector.h"

class tGoalie;

// One candidate of the save table.
struct GoalieSaveCandidate {
    std::int32_t anim;
    std::int32_t stateAfter;
    std::int32_t coverage; // 0..60
};

constexpr int GOALIE_COVERAGE_RECORDS = 61;

// The candidates of a stance state 0..6 and zone 0..8; count 0 for states 7
// to 9 and for anything outside the table.
int GOALIE_SaveCandidates(std::int32_t state, std::int32_t zone, const GoalieSaveCandidate** out);

// Grid cells in the goalie's own frame: 20 rows of 12 down from 240, 40
// columns of 12 across from +240 along the side normal, depth in steps of 4
// against the front normal.
CFVector3 GOALIE_CellToWorld(const tGoalie* goalie, std::int32_t row, std::int32_t column,
                             std::int32_t depth);
void GOALIE_WorldToCell(const tGoalie* goalie, const CFVector3& point, std::int32_t* row,
                        std::int32_t* column);
// Whether a shot crossing the goal line at height h suits the shot class.
bool GOALIE_HeightFitsClass(float h, std::int32_t cls);

// Steps 4..7 of the per-tick save: counts the ticks of a scheduled save,
// cancels it once the puck has passed and starts its animation on the tick
// that puts the covering frame on the puck's arrival.
void GOALIE_RunScheduledSave(tGoalie* goalie);
