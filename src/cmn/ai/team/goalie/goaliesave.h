// The goalie's saves: the save table, the coverage grid conversions and the
// timing of a scheduled save.
#pragma once

#include <cstddef>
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

// Coverage: per record and step, per row the spans the goalie covers k
// frames into the save animation.
struct GoalieCoverageRow {
    std::uint8_t present = 0; // the row has a span record
    std::uint8_t two = 0;     // the second span exists
    std::uint8_t first[2] = {255, 255};
    std::uint8_t last[2] = {0, 0};
    std::int8_t depth = 0; // the second span's depth, steps of 4
};
struct GoalieCoverageStep {
    GoalieCoverageRow rows[20];
};
constexpr int GOALIE_COVERAGE_STEPS = 10;

// Reads the coverage bank: a count word, then per record and step a header
// (16-bit length, depth-index offset, depth-list offset) and the step's
// bytes. Damaged steps are left empty; a bad count or a missing bank leaves
// every record empty. Returns the records read whole.
// used: the bytes up to the end of the last step read.
int GOALIE_LoadCoverage(const std::uint8_t* bytes, std::size_t size, std::size_t* used = nullptr);
void GOALIE_ClearCoverage();
// Null outside 0..60 and 0..9.
const GoalieCoverageStep* GOALIE_GetCoverageStep(std::int32_t record, std::int32_t step);

// The shot window of a class and zone on the goal line (x from, x to), for a
// goalie defending the positive end; negated by the caller for the other.
void GOALIE_ShotWindow(std::int32_t cls, std::int32_t zone, float* x1, float* x2);
// Fits one row's span (columns first..last at depth) against the shot
// window seen from the puck; the save point on success.
bool GOALIE_FitCoverageRow(const tGoalie* goalie, std::int32_t cls, std::int32_t zone,
                           std::int32_t row, std::int32_t first, std::int32_t last,
                           std::int32_t depth, CFVector3* point);

// What the shot decision asks of the save code.
struct GoalieSaveRequest {
    tGoalie* goalie = nullptr;
    float speed = 0;            // quarter inches per tick
    std::int32_t cls = 0;       // shot class 0..6
    std::int32_t zone = 0;      // as computed
    std::int32_t tableZone = 0; // as used for the table, mirrored inside
};

// Fits one candidate: pass 0 the first spans at depth 0 over steps 1..b,
// pass 1 the second spans over steps b+1..1. Frames and step are -1 when
// nothing fits.
bool GOALIE_FitSaveCandidate(std::int32_t pass, const GoalieSaveRequest& request,
                             const GoalieSaveCandidate& candidate, std::int32_t* frames,
                             CFVector3* point, std::int32_t* step);
// Chooses and schedules a save for the goalie in the given stance state;
// the save point is written to point on success.
bool GOALIE_ChooseSave(std::int32_t pass, const GoalieSaveRequest& request,
                       std::int32_t goalieState, CFVector3* point);

// Reads the coverage bank from the named file at gameplay start. A missing
// file (logged once) or a damaged one (a record not whole, bytes after the
// last; reported through FILELOC_damaged) leaves the coverage empty: quick
// reactions still work, scheduled saves never fit. Returns the records read.
int GOALIE_LoadCoverageFile(const char* name);

// The per-tick save step: the desperation move, the quick reactions, the
// smother, then the scheduled save. Each of the parts answers whether it
// started an animation.
void GOALIE_UpdateSave(tGoalie* goalie);
bool GOALIE_TryQuickReaction(tGoalie* goalie);
bool GOALIE_QuickSave(tGoalie* goalie);
bool GOALIE_TrySmother(tGoalie* goalie);
// A threat when an opponent with the puck gets the goalie out of position
// near the net; side 0 or 1.
bool GOALIE_FindDekeThreat(tGoalie* goalie, std::int32_t* side);
bool GOALIE_ReactToDeke(tGoalie* goalie, std::int32_t side);
