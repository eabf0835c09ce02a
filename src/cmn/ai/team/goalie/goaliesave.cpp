/*
 * Picks, times and starts the goalie's saves. A table keyed by his state and the shot's zone
 * offers candidate animations, and a coverage table loaded from a file tells which cells of a grid
 * in front of him each animation covers at each step. GOALIE_ChooseSave tests candidates against
 * the puck's flight and stores the first that fits in the goalie's AI record. GOALIE_UpdateSave
 * then runs per tick: a deke reaction, a quick reaction or a smother takes the tick if one
 * applies, otherwise the stored save is counted down and started. Coverage has to be loaded first,
 * since an empty table lets no candidate fit.
 */
#include "cmn/ai/team/goalie/goaliesave.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/soundcue.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/goalie/goalieshot.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>

namespace {
using C = GoalieSaveCandidate;
// One table entry: up to three candidates, of which the first n are valid. Each triple is the
// animation, the state he ends in and the coverage record, so {201, 5, 10} plays 201, ends in
// state 5 and is tested against record 10. Coverage indexes here run up to 60 and must match the
// order of the records in the coverage file.
struct Cell {
    C c[3];
    int n;
};
// [state][zone]
const Cell kTable[7][9] = {
    {{{{213, 0, 8}}, 1},
     {{{211, 0, 5}, {204, 0, 6}}, 2},
     {{{204, 0, 6}, {215, 0, 1}}, 2},
     {{{215, 0, 1}, {201, 5, 10}}, 2},
     {{{130, 0, 7}, {100, 3, 20}, {198, 3, 21}}, 3},
     {{{216, 0, 4}, {195, 4, 9}}, 2},
     {{{120, 4, 3}, {216, 0, 4}}, 2},
     {{{121, 0, 0}, {120, 4, 3}}, 2},
     {{{212, 0, 2}}, 1}},
    {{{{182, 1, 45}}, 1},
     {{{183, 1, 44}}, 1},
     {{{180, 1, 48}}, 1},
     {{{179, 2, 47}}, 1},
     {{{186, 1, 46}}, 1},
     {{{186, 1, 46}}, 1},
     {{{186, 1, 46}}, 1},
     {{{181, 1, 43}}, 1},
     {{{186, 1, 46}}, 1}},
    {{{{190, 2, 51}}, 1},
     {{{191, 2, 50}}, 1},
     {{{194, 2, 53}}, 1},
     {{{194, 2, 53}}, 1},
     {{{194, 2, 53}}, 1},
     {{{187, 1, 52}}, 1},
     {{{188, 2, 54}}, 1},
     {{{189, 2, 49}}, 1},
     {{{194, 2, 53}}, 1}},
    {{{{129, 3, 19}}, 1},
     {{{124, 3, 11}, {127, 3, 12}}, 2},
     {{{127, 3, 12}, {135, 5, 13}}, 2},
     {{{135, 5, 13}, {127, 3, 12}}, 2},
     {{{139, 3, 17}}, 1},
     {{{133, 4, 16}, {126, 3, 15}}, 2},
     {{{126, 3, 15}, {133, 4, 16}}, 2},
     {{{125, 3, 14}, {126, 3, 15}}, 2},
     {{{128, 3, 18}}, 1}},
    {{{{148, 3, 39}}, 1},
     {{{150, 5, 42}}, 1},
     {{{145, 5, 41}}, 1},
     {{{143, 5, 40}}, 1},
     {{{141, 3, 37}}, 1},
     {{{140, 4, 34}}, 1},
     {{{144, 4, 36}}, 1},
     {{{147, 4, 35}}, 1},
     {{{153, 4, 38}}, 1}},
    {{{{162, 3, 30}}, 1},
     {{{164, 5, 26}}, 1},
     {{{159, 5, 27}}, 1},
     {{{157, 5, 25}}, 1},
     {{{155, 3, 28}}, 1},
     {{{154, 4, 31}}, 1},
     {{{158, 4, 32}}, 1},
     {{{161, 4, 33}}, 1},
     {{{167, 5, 29}}, 1}},
    {{{{174, 6, 57}}, 1},
     {{{175, 6, 56}}, 1},
     {{{170, 6, 59}}, 1},
     {{{170, 6, 59}}, 1},
     {{{178, 6, 60}}, 1},
     {{{169, 6, 58}}, 1},
     {{{169, 6, 58}}, 1},
     {{{173, 6, 55}}, 1},
     {{{178, 6, 60}}, 1}},
};

// Towards zero by the game's +-0.499999 rule.
std::int32_t truncate(float x) {
    return MATH_roundtoint(x);
}
} // namespace

// Hands out a pointer straight into the constant table, so the caller neither frees nor changes
// it. A state above 6 or a zone outside 0..8 gives a count of 0 and a null list, which callers
// take as having no save for that state.
int GOALIE_SaveCandidates(std::int32_t state, std::int32_t zone, const GoalieSaveCandidate** out) {
    if (state < 0 || state > 6 || zone < 0 || zone > 8) {
        if (out)
            *out = nullptr;
        return 0;
    }
    if (out)
        *out = kTable[state][zone].c;
    return kTable[state][zone].n;
}

// The grid is 40 columns by 20 rows of 12-unit cells, centred on the goalie sideways and standing
// on height 0. Column 0 lies at +234 along the side normal and column 39 at -234; row 0 is the top
// at height 234 and row 19 the bottom at 6. The planes must have been built for his present
// position and facing, or the cell lands elsewhere.
CFVector3 GOALIE_CellToWorld(const tGoalie* goalie, std::int32_t row, std::int32_t column,
                             std::int32_t depth) {
    const CFVector3 p = AIOBJ_GetPosition(goalie);
    // Without an AI record there are no plane normals, so the goalie's own position stands in for
    // the cell.
    if (!goalie || !goalie->goalieAI)
        return p;
    const CFVector3& side = goalie->goalieAI->sidePlane.n;
    const CFVector3& front = goalie->goalieAI->frontPlane.n;
    // The 6 moves from the cell's edge to its centre: column 10 gives 240 - 120 - 6 = 114.
    const float across = 240.0f - 12.0f * float(column) - 6.0f;
    // Depth counts in units of 4 behind the front plane; a negative depth puts the point in front
    // of it.
    const float back = 4.0f * float(depth);
    return CFVector3(p.x + across * side.x - back * front.x, 240.0f - 12.0f * float(row) - 6.0f,
                     p.z + across * side.z - back * front.z);
}

// The inverse of GOALIE_CellToWorld for row and column; depth is lost. Nothing is clamped, so a
// point 300 along the side normal gives column -5, and callers must limit the result themselves.
// Either output may be null when only the other is wanted.
void GOALIE_WorldToCell(const tGoalie* goalie, const CFVector3& point, std::int32_t* row,
                        std::int32_t* column) {
    float side = 0;
    if (goalie && goalie->goalieAI)
        side = goalie->goalieAI->sidePlane.SignedDistance(point);
    // The centre of column 10 has side distance 114, so 10.5 goes into truncate and the half cell
    // is dropped.
    if (column)
        *column = truncate((240.0f - side) / 12.0f);
    if (row)
        *row = 19 - truncate(point.y / 12.0f);
}

// Compares the puck's height at the goal line with the shot class: class 3 needs more than 216,
// class 6 the band above 192 up to and including 216, the other known classes less than 192.
// Exactly 192 fits none of them, and neither does an unknown class.
bool GOALIE_HeightFitsClass(float h, std::int32_t cls) {
    switch (cls) {
    case 3:
        return h > 216.0f;
    case 6:
        return h > 192.0f && h <= 216.0f;
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
        return h < 192.0f;
    default:
        return false;
    }
}

// Counts a stored save down and starts its animation so that the contact frame falls on the tick
// the puck arrives. It relies on being called once per tick, because saveTicks is its only clock.
void GOALIE_RunScheduledSave(tGoalie* goalie) {
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    if (!ai)
        return;
    // The pose flag is dropped on each tick and raised again below only while the save is still
    // waiting, so it cannot outlive a save that was cancelled or has started.
    SAIControl* control = AI_GetControlRecord(goalie->handle);
    if (control)
        control->flags &= ~std::uint32_t(AICTL_SAVE_POSE);
    if (ai->saveAnim == 0)
        return;
    ai->saveTicks = std::int16_t(ai->saveTicks + 1);
    // The tick to start on. With the puck 20 frames away and contact at frame 6 the animation
    // starts at tick 14. With 4 frames and contact at 6 the result is -2, so the save starts on
    // the first tick, already part way in.
    const std::int32_t start = ai->framesToContact - ai->contactFrame;
    AnimFrame current{};
    const bool playing = goalie->GetCurrentAnim(&current) && current.anim == ai->saveAnim;
    // An animation that is still playing is left to finish even after the contact time; only a
    // save that is not on screen by then is dropped.
    if (ai->framesToContact < ai->saveTicks && !playing) {
        GOALIE_CancelSave(goalie); // the puck has passed
        return;
    }
    // Once started, the animation belongs to its end handler; going on would restart it on each
    // tick.
    if (goalie->goalieFlags & GOALIE_SAVE_RUNNING)
        return;
    if (control)
        control->flags |= AICTL_SAVE_POSE;
    if (ai->saveTicks < start)
        return;
    goalie->goalieFlags &= ~GOALIE_SAVE_SCHEDULED;
    goalie->goalieFlags |= GOALIE_SAVE_RUNNING;
    goalie->reboundControl = goalie->saveSucceeds ? 1 : 0;
    if (control)
        control->flags &= ~std::uint32_t(AICTL_BUSY);
    // A puck due within two frames of the choice leaves no time for a blend, so the pose is taken
    // at once.
    const float blend = ai->framesToContact <= 2 ? 0.0f : 2.0f;
    // Frames already missed are skipped by starting later in the animation: at tick 1 with a start
    // of -2 it begins at frame 3, and so still reaches frame 6 at tick 4.
    goalie->PlayAnim(ai->saveAnim, 1, ai->saveRate, float(ai->saveTicks - start), blend,
                     GOALIE_OnAnimEndCallback, nullptr);
    if (control)
        control->flags |= AICTL_BUSY;
}

// Coverage

namespace {
// Shared by all goalies and indexed by the candidate's coverage number, then by animation step. A
// step that was never filled has no present row and therefore fits nothing.
GoalieCoverageStep s_coverage[GOALIE_COVERAGE_RECORDS][GOALIE_COVERAGE_STEPS];

// One step's bytes into its rows; false (step left empty) on any bad offset,
// span or depth index.
bool parseStep(const std::uint8_t* b, std::size_t length, std::size_t depthIndex,
               std::size_t depthList, GoalieCoverageStep* out) {
    // Built in a local copy, so a step rejected half way leaves the table entry empty rather than
    // partly filled.
    GoalieCoverageStep step;
    // The body opens with 20 one-byte row offsets; another 20 bytes at depthIndex select entries
    // of the list at depthList. Comparing depthIndex with length first keeps the unsigned
    // subtraction from wrapping.
    if (length < 20 || depthIndex > length || length - depthIndex < 20 || depthList > length)
        return false;
    for (int r = 0; r < 20; ++r) {
        const std::size_t off = b[r];
        if (off == 0)
            continue;
        // A row takes 5 bytes: a flag for the second span, then first and last column of both
        // spans. An offset below 20 would point back into the offset bytes themselves.
        if (off < 20 || off > length || length - off < 5)
            return false;
        GoalieCoverageRow& row = step.rows[r];
        row.present = 1;
        row.two = b[off] != 0;
        for (int k = 0; k < 2; ++k) {
            row.first[k] = b[off + 1 + 2 * k];
            row.last[k] = b[off + 2 + 2 * k];
        }
        // The first span may be absent (255); a present span lies in 0..39.
        if (row.first[0] != 255 && (row.first[0] > row.last[0] || row.last[0] > 39))
            return false;
        // Unlike the first span, the second may not be 255 once its flag is set. Its depth is
        // found in two hops, row to index to list, and is read as a signed byte, so 0xFE means -2,
        // or 8 units in front of the plane.
        if (row.two) {
            if (row.first[1] > row.last[1] || row.last[1] > 39)
                return false;
            const std::size_t at = depthList + b[depthIndex + r];
            if (at >= length)
                return false;
            row.depth = static_cast<std::int8_t>(b[at]);
        }
    }
    *out = step;
    return true;
}
} // namespace

void GOALIE_ClearCoverage() {
    for (auto& record : s_coverage)
        for (GoalieCoverageStep& step : record)
            step = GoalieCoverageStep();
}

// Reads a little-endian count, then for each record its fixed number of steps, each a 6-byte
// header and a body. Returns how many records had every step valid, and reports in used the bytes
// up to the end of the last step read. The old table is cleared before any check, so a refused
// buffer leaves it empty.
int GOALIE_LoadCoverage(const std::uint8_t* bytes, std::size_t size, std::size_t* used) {
    GOALIE_ClearCoverage();
    if (used)
        *used = 0;
    if (!bytes || size < 4)
        return 0;
    const std::uint32_t count = LE_load32(bytes);
    if (count == 0 || count > std::uint32_t(GOALIE_COVERAGE_RECORDS))
        return 0;
    std::size_t at = 4;
    int whole = 0;
    for (std::uint32_t rec = 0; rec < count; ++rec) {
        bool good = true;
        for (int s = 0; s < GOALIE_COVERAGE_STEPS; ++s) {
            // at never passes size, because each advance is checked first, so this subtraction
            // cannot wrap.
            if (size - at < 6)
                return whole; // truncated: the rest stays empty
            const std::size_t length = LE_load16(bytes + at);
            const std::size_t depthIndex = LE_load16(bytes + at + 2);
            const std::size_t depthList = LE_load16(bytes + at + 4);
            at += 6;
            if (size - at < length)
                return whole;
            // A bad body does not stop the reading: its length is known, so the next step can
            // still be found. The record just no longer counts as whole.
            if (!parseStep(bytes + at, length, depthIndex, depthList, &s_coverage[rec][s]))
                good = false;
            at += length;
            if (used)
                *used = at;
        }
        if (good)
            ++whole;
    }
    return whole;
}

// The lookup accepts any numbers, including the -1 that stands for no coverage, and answers null
// for those out of range.
const GoalieCoverageStep* GOALIE_GetCoverageStep(std::int32_t record, std::int32_t step) {
    if (record < 0 || record >= GOALIE_COVERAGE_RECORDS || step < 0 ||
        step >= GOALIE_COVERAGE_STEPS)
        return nullptr;
    return &s_coverage[record][step];
}

// Fitting a row

void GOALIE_ShotWindow(std::int32_t cls, std::int32_t zone, float* x1, float* x2) {
    // The window is the stretch of goal line, in rink x, that the shot may be heading for, given
    // for a goalie who does not attack the positive end; the caller flips it for the other. These
    // starting values serve class 0 in zones 1 to 3 and any unknown class.
    float a = -132.0f, b = -48.0f;
    switch (cls) {
    case 0:
        if (zone >= 5 && zone <= 7) {
            a = 48.0f;
            b = 132.0f;
        } else if (zone == 0 || zone == 4 || zone == 8) {
            a = -48.0f;
            b = 48.0f;
        }
        break;
    case 1:
        a = 156.0f, b = 240.0f;
        break;
    case 2:
        a = -240.0f, b = -156.0f;
        break;
    case 3:
    case 6:
        a = -132.0f, b = 132.0f;
        break;
    case 4:
        // Both ends are equal here, so the window shrinks to a single line from the puck.
        a = b = 152.0f;
        break;
    case 5:
        a = b = -152.0f;
        break;
    default:
        break;
    }
    *x1 = a;
    *x2 = b;
}

// Tests whether the columns first..last of a row block the shot. Lines from the puck to both ends
// of the shot window are cut with the goalie's front plane, moved back by depth, and the two cuts
// become a range of columns. If that range overlaps the span, the middle of the overlap is the
// save point.
bool GOALIE_FitCoverageRow(const tGoalie* goalie, std::int32_t cls, std::int32_t zone,
                           std::int32_t row, std::int32_t first, std::int32_t last,
                           std::int32_t depth, CFVector3* point) {
    const tPuck* puck = PUCK_Get();
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    if (!puck || !ai)
        return false;
    const CFVector3 g = AIOBJ_GetPosition(goalie);
    const CFVector3& n = ai->frontPlane.n;
    const CFVector3 q(g.x - 4.0f * float(depth) * n.x, g.y - 4.0f * float(depth) * n.y,
                      g.z - 4.0f * float(depth) * n.z);
    CFPlane save;
    save.SetFromPointNormal(q, n);
    float ends[2];
    GOALIE_ShotWindow(cls, zone, &ends[0], &ends[1]);
    float lineZ = RINK_GOALLINE;
    // This goalie defends the goal line at negative z, so the window is mirrored in x along with
    // it.
    if (goalie->attacksPositive) {
        ends[0] = -ends[0];
        ends[1] = -ends[1];
        lineZ = -lineZ;
    }
    const CFVector3 from(puck->position[0], puck->position[1], puck->position[2]);
    std::int32_t cols[2];
    for (int i = 0; i < 2; ++i) {
        // The lines are aimed at height 0 on the goal line, since only the column of each cut is
        // used; the row comes from the caller.
        const CFVector3 dir(ends[i] - from.x, -from.y, lineZ - from.z);
        CFVector3 hit;
        if (!save.IntersectLine(from, dir, &hit, nullptr))
            return false;
        GOALIE_WorldToCell(goalie, hit, nullptr, &cols[i]);
    }
    // The side normal runs against rink x for both ends: order the window.
    std::int32_t c1 = cols[0] < cols[1] ? cols[0] : cols[1];
    std::int32_t c2 = cols[0] < cols[1] ? cols[1] : cols[0];
    // Tested before the clamping below, so that a window wholly off the grid, such as columns -5
    // to -2, is refused instead of being pulled onto the edge. It also guarantees that lo is not
    // above hi afterwards.
    if (first > c2 || last < c1)
        return false;
    if (c1 < 0)
        c1 = 0;
    if (c2 > 39)
        c2 = 39;
    const std::int32_t lo = first > c1 ? first : c1;
    const std::int32_t hi = last < c2 ? last : c2;
    // A span of 10..20 against a window of 15..30 overlaps in 15..20, and the middle is column 17.
    const std::int32_t middle = lo == hi ? lo : (lo + hi) / 2;
    if (middle == -1)
        return false;
    if (point)
        *point = GOALIE_CellToWorld(goalie, row, middle, depth);
    return true;
}

namespace {
const CPuckTrajectory* puckTrajectory() {
    tPuckActor* actor = AI_GetPuck();
    return actor ? CLASS_cast<const CPuckTrajectory*>(actor->trajectory) : nullptr;
}

// One step of a candidate; -1 frames when the whole candidate is abandoned.
enum class Fit { None, Found, Abandon };

// Tries the rows of one animation step until one meets the puck. Pass 0 uses each row's first span
// at depth 0 and demands that the height suits the shot class; the other pass uses the second span
// at its own depth and skips the height test. None lets the caller try another step, while Abandon
// ends the candidate.
Fit fitStep(std::int32_t pass, const GoalieSaveRequest& rq, const GoalieSaveCandidate& cand,
            std::int32_t k, const CPuckTrajectory& traj, const CFPlane& line, const CFVector3& from,
            std::int32_t* frames, CFVector3* point) {
    const GoalieCoverageStep* step = GOALIE_GetCoverageStep(cand.coverage, k);
    if (!step)
        return Fit::None;
    std::int32_t firstRow = -1, lastRow = -1;
    for (std::int32_t r = 0; r < 20; ++r)
        if (step->rows[r].present) {
            if (firstRow < 0)
                firstRow = r;
            lastRow = r;
        }
    if (firstRow < 0)
        return Fit::None;
    // The search begins one row below the top covered row and wraps, leaving the top row for last:
    // rows 4 to 8 are tried as 5, 6, 7, 8, 4. A lone row is tried once.
    const std::int32_t start = firstRow == lastRow ? firstRow : firstRow + 1;
    const bool mirrored = GOALIE_IsMirrored(rq.goalie);
    std::int32_t r = start;
    do {
        const GoalieCoverageRow& row = step->rows[r];
        std::int32_t first = 255, last = 0, depth = 0;
        if (row.present) {
            if (pass == 0) {
                first = row.first[0];
                last = row.last[0];
            } else if (row.two) {
                first = row.first[1];
                last = row.last[1];
                depth = row.depth;
            }
        }
        if (first != 255) {
            // Coverage is stored for the unmirrored goalie. Mirroring turns column c into 39 - c
            // and swaps the ends, so 5..12 becomes 27..34.
            if (mirrored) {
                const std::int32_t f = 39 - last;
                last = 39 - first;
                first = f;
            }
            // The centre of the span is only a trial target: it yields the launch velocity from
            // which the height at the goal line is worked out. The final save point comes from
            // GOALIE_FitCoverageRow.
            const CFVector3 p = GOALIE_CellToWorld(rq.goalie, r, (first + last) / 2, depth);
            CFVector3 v;
            if (PUCK_BallisticVelocity(traj, from, p, rq.speed, AI_GetTuning().LobMaxRise, &v)) {
                // Flattened and brought to length 1, so that t is a distance along the ice and t /
                // rq.speed a flight time.
                CFVector3 dir(p.x - from.x, 0.0f, p.z - from.z);
                const float flat = MATH_sqrt(dir.x * dir.x + dir.z * dir.z);
                dir = CFVector3(dir.x / flat, 0.0f, dir.z / flat);
                float t = 0;
                CFVector3 hit;
                if (!line.IntersectRay(from, dir, &hit, &t))
                    return Fit::Abandon;
                const float h = PUCK_HeightAfter(traj, from.y, v.y, t / rq.speed);
                CFVector3 save;
                if ((pass != 0 || GOALIE_HeightFitsClass(h, rq.cls)) &&
                    GOALIE_FitCoverageRow(rq.goalie, rq.cls, rq.zone, r, first, last, depth,
                                          &save)) {
                    // Timing uses the current shot's own speed and the distance along the ice to
                    // the save point, not the requested speed used for the flight above.
                    const float word = float(SHOT_GetCurrent().speed);
                    const float dx = save.x - from.x, dz = save.z - from.z;
                    *frames =
                        word > 0 ? MATH_roundtoint(MATH_sqrt(dx * dx + dz * dz) / word + 0.5f) : -1;
                    if (*frames < 0)
                        return Fit::Abandon; // no speed word: no timing
                    *point = save;
                    return Fit::Found;
                }
            }
        }
        r = r == lastRow ? firstRow : r + 1;
    } while (r != start);
    return Fit::None;
}
} // namespace

// Tries the steps of one candidate and reports the frames until contact, the save point and the
// step that fits. On failure frames and step are set to -1 and point is left untouched.
bool GOALIE_FitSaveCandidate(std::int32_t pass, const GoalieSaveRequest& rq,
                             const GoalieSaveCandidate& candidate, std::int32_t* frames,
                             CFVector3* point, std::int32_t* step) {
    std::int32_t f = -1, k = -1;
    CFVector3 p;
    const tPuck* puck = PUCK_Get();
    const CPuckTrajectory* traj = puckTrajectory();
    SGoalieAI* ai = rq.goalie ? rq.goalie->goalieAI : nullptr;
    bool found = false;
    if (puck && traj && ai && rq.speed > 0) {
        const CFVector3 from(puck->position[0], puck->position[1], puck->position[2]);
        // A negative distance means the puck is already behind the goalie's front plane, where no
        // scheduled save can meet it.
        const float d = ai->frontPlane.SignedDistance(from);
        if (d >= 0) {
            // An estimate of the ticks until the puck reaches the front plane, held within 0..9,
            // which bounds the steps worth testing.
            std::int32_t b = MATH_roundtoint(d / rq.speed + 0.5f);
            b = b < 0 ? 0 : (b > 9 ? 9 : b);
            CFPlane line;
            if (rq.goalie->attacksPositive)
                line.SetFromPointNormal(CFVector3(0, 0, -RINK_GOALLINE), CFVector3(0, 0, 1));
            else
                line.SetFromPointNormal(CFVector3(0, 0, RINK_GOALLINE), CFVector3(0, 0, -1));
            // Pass 0 climbs from step 1 to b, the other pass comes down from b + 1 to 1. With b =
            // 4 that is 1, 2, 3, 4 against 5, 4, 3, 2, 1. With b = 0 pass 0 tries nothing.
            const std::int32_t from0 = pass == 0 ? 1 : (b == 9 ? 9 : b + 1);
            const std::int32_t to = pass == 0 ? b : 1;
            const std::int32_t dk = pass == 0 ? 1 : -1;
            for (std::int32_t s = from0; pass == 0 ? s <= to : s >= to; s += dk) {
                const Fit fit = fitStep(pass, rq, candidate, s, *traj, line, from, &f, &p);
                if (fit == Fit::Abandon)
                    break;
                if (fit == Fit::Found) {
                    k = s;
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found)
        f = k = -1;
    if (frames)
        *frames = f;
    if (step)
        *step = k;
    if (found && point)
        *point = p;
    return found;
}

// Stores the first fitting candidate in the AI record, where GOALIE_RunScheduledSave picks it up
// through saveAnim. The record is written only after a fit, so a failed call leaves an earlier
// choice alone. Only the table lookup uses the mirrored zone; the fit itself works with the zone
// in the request.
bool GOALIE_ChooseSave(std::int32_t pass, const GoalieSaveRequest& rq, std::int32_t goalieState,
                       CFVector3* point) {
    tGoalie* goalie = rq.goalie;
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    if (!ai)
        return false;
    const GoalieSaveCandidate* list = nullptr;
    const int count = GOALIE_SaveCandidates(
        goalieState, GOALIE_IsMirrored(goalie) ? GOALIESHOT_MirrorZone(rq.tableZone) : rq.tableZone,
        &list);
    if (count <= 0)
        return false;
    std::int32_t start = -1;
    if (const CAIObject* shooter = SHOT_GetShooter()) {
        const CFVector3 a = AIOBJ_GetPosition(goalie), b = AIOBJ_GetPosition(shooter);
        const float dx = a.x - b.x, dz = a.z - b.z;
        // Within 960 of the shooter (921600 is 960 squared) the search starts at the first
        // candidate ending in state 3 to 5. In state 0, zone 3, that is the second entry, 201,
        // ahead of 215.
        if (dx * dx + dz * dz <= 921600.0f)
            for (int i = 0; i < count && start < 0; ++i)
                if (list[i].stateAfter >= 3 && list[i].stateAfter <= 5)
                    start = i;
    }
    // With no such preference the start is random, so that the same shot does not always bring the
    // same save.
    if (start < 0)
        start = AIUTIL_Random(count);
    // Going round from the start tries each candidate exactly once, so the preference sets the
    // order but rules nothing out.
    for (int n = 0; n < count; ++n) {
        const GoalieSaveCandidate& c = list[(start + n) % count];
        std::int32_t frames = -1, step = -1;
        CFVector3 p;
        if (!GOALIE_FitSaveCandidate(pass, rq, c, &frames, &p, &step))
            continue;
        ai->savePoint[0] = p.x;
        ai->savePoint[1] = p.y;
        ai->savePoint[2] = p.z;
        ai->framesToContact = frames;
        // The fitting coverage step doubles as the animation frame that must meet the puck.
        ai->contactFrame = step;
        ai->saveAnim = c.anim;
        ai->saveTicks = 0;
        ai->saveCoverage = c.coverage;
        ai->saveRate = 1.0f;
        ai->saveChosen = 1;
        goalie->stateAfterSave = c.stateAfter;
        if (point)
            *point = p;
        return true;
    }
    return false;
}

// Loads all records or none: the table is left empty if the file is missing or damaged. The alert
// for a missing file is printed once per run, however often the load is repeated.
int GOALIE_LoadCoverageFile(const char* name) {
    static bool s_reported = false;
    GOALIE_ClearCoverage();
    std::uint32_t size = 0;
    // Before the file layer starts nothing can be read: the file counts as
    // missing. A missing file asks for the disc like every content file.
    void* block = name && FILELOC_isready() ? FILELOC_load(name, MP_SYSTEM, &size) : nullptr;
    if (!block) {
        if (!s_reported)
            PRINT(PRINT_ALERT,
                  "GOALIE_LoadCoverageFile - cannot load \"%s\"; the goalies schedule no "
                  "saves\n",
                  name ? name : "");
        s_reported = true;
        return 0;
    }
    std::size_t used = 0;
    const int whole = GOALIE_LoadCoverage(static_cast<const std::uint8_t*>(block), size, &used);
    // The spans have been copied into s_coverage by now, so the file's block is no longer needed.
    HEAP_free(block);
    // Every record whole and nothing after them, or the file is damaged: the
    // goalies then schedule no saves (a headless run ends).
    if (whole < GOALIE_COVERAGE_RECORDS || used != size) {
        char what[96];
        std::snprintf(what, sizeof what, "%d of %d records whole, %zu of %u bytes read", whole,
                      GOALIE_COVERAGE_RECORDS, used, size);
        FILELOC_damaged(name, what);
        GOALIE_ClearCoverage();
        return 0;
    }
    return whole;
}

// The per-tick save step: quick reactions, the smother and the desperation move

namespace {
// Null for a loose puck, whose owner is negative. The result may be the goalie himself, which
// callers cover by comparing teams.
CAIObject* carrierActor() {
    const tPuck* puck = PUCK_Get();
    return puck && puck->owner >= 0 ? AIOBJ_Get(puck->owner) : nullptr;
}

void setBusy(const tGoalie* g, bool on) {
    if (SAIControl* c = AI_GetControlRecord(g->handle)) {
        if (on)
            c->flags |= AICTL_BUSY;
        else
            c->flags &= ~std::uint32_t(AICTL_BUSY);
    }
}

// Every save-like animation: the save flag, the state it ends in and the
// control record's busy flag around the play.
void playSave(tGoalie* g, std::int32_t anim, float rate, float blend, std::int32_t stateAfter,
              void (*move)(CAIObject*)) {
    g->goalieFlags &= ~GOALIE_SAVE_SCHEDULED;
    g->goalieFlags |= GOALIE_SAVE_RUNNING;
    g->stateAfterSave = stateAfter;
    // Busy is lowered before the play and raised after it, the same order as in
    // GOALIE_RunScheduledSave; keep the two alike.
    setBusy(g, false);
    g->PlayAnim(anim, 1, rate, 0.0f, blend, GOALIE_OnAnimEndCallback, move);
    setBusy(g, true);
}

float absf(float v) {
    return v < 0 ? -v : v;
}

// Measured along the ice only. The 0 for a missing puck looks like contact, so callers check for
// the puck first.
float puckDistance(const tGoalie* g) {
    const tPuck* puck = PUCK_Get();
    if (!puck)
        return 0;
    const CFVector3 a = AIOBJ_GetPosition(g);
    return MATH_sqrt(AIUTIL_DistSq2D(a.x, a.z, puck->position[0], puck->position[2]));
}

// The zone a puck crossing at side distance l and height g goes to.
std::int32_t zoneOf(float l, float h, float half) {
    // Height picks the row, up to 60, up to 120 or above, and side distance picks centre, plus or
    // minus. With half = 80, a side distance of 100 at height 50 gives zone 5, and -100 at height
    // 130 gives zone 1.
    const std::int32_t row = h <= 60.0f ? 0 : h <= 120.0f ? 1 : 2;
    static const std::int32_t kCentre[3] = {4, 8, 0}, kPlus[3] = {5, 6, 7}, kMinus[3] = {3, 2, 1};
    if (absf(l) < half)
        return kCentre[row];
    return l >= half ? kPlus[row] : kMinus[row];
}
} // namespace

// An immediate save without coverage or countdown: the puck's line is cut with the front plane,
// the cut is turned into a zone and the first table candidate for it is played from its start.
// Returns false, with nothing played, if the puck is not moving, misses the plane or has no table
// entry.
bool GOALIE_QuickSave(tGoalie* goalie) {
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    const tPuck* puck = PUCK_Get();
    const CPuckTrajectory* traj = puckTrajectory();
    if (!ai || !puck || !traj || !(puck->speed > 0))
        return false;
    // The planes must follow his present facing before they are used for the cut and the side
    // distance.
    GOALIE_BuildPlanes(goalie);
    const CFVector3 from(puck->position[0], puck->position[1], puck->position[2]);
    CFVector3 v(puck->velocity[0], puck->velocity[1], puck->velocity[2]);
    const float len = MATH_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0))
        return false;
    v = CFVector3(v.x / len, v.y / len, v.z / len);
    CFVector3 hit;
    float t = 0;
    if (!ai->frontPlane.IntersectRay(from, v, &hit, &t))
        return false;
    // The straight cut gives only the side position and the distance; the height is taken from the
    // trajectory after that flight time.
    const float h = PUCK_HeightAfter(*traj, from.y, puck->velocity[1], t / puck->speed);
    std::int32_t zone = zoneOf(ai->sidePlane.SignedDistance(hit), h, 80.0f);
    if (GOALIE_IsMirrored(goalie))
        zone = GOALIESHOT_MirrorZone(zone);
    const GoalieSaveCandidate* list = nullptr;
    if (GOALIE_SaveCandidates(goalie->goalieState, zone, &list) <= 0)
        return false;
    // Integer mean of two ratings, with strict limits: 85 and 86 average to 85 and give 0.8, while
    // a mean of exactly 90 also stays at 0.8.
    const int mean = (CAIObject::GetRating(goalie, 2, 0) + CAIObject::GetRating(goalie, 0, 0)) / 2;
    const float rate = mean > 90 ? 0.7f : mean > 80 ? 0.8f : mean > 70 ? 0.9f : 1.0f;
    playSave(goalie, list[0].anim, rate, 3.0f, list[0].stateAfter, GOALIE_StepToTarget);
    return true;
}

// Handles a loose puck heading for the goal when no save is stored, scheduled or running. During
// an active shot it hands over to GOALIE_QuickSave; otherwise a goalie in state 0 plays a fixed
// save.
bool GOALIE_TryQuickReaction(tGoalie* goalie) {
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    const tPuck* puck = PUCK_Get();
    if (!ai || !puck || puck->owner >= 0 || ai->saveAnim != 0 ||
        (goalie->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED)))
        return false;
    CFVector3 h;
    if (!GOALIE_PuckPathCrossesGoalLine(goalie, &h) || !(puck->speed > 0))
        return false;
    // Ticks until the puck is on him, at its present speed: 300 away at speed 30 is 10, just
    // within the first limit below.
    const float tf = puckDistance(goalie) / puck->speed;
    const float* frame = AI_GetAttackFrame();
    if (SHOT_IsActive() && frame && frame[1] > RINK_BLUELINE && tf <= 10.0f) {
        GOALIE_QuickSave(goalie);
        return true;
    }
    if (goalie->goalieState != 0)
        return false;
    const CFVector3 p(puck->position[0], puck->position[1], puck->position[2]);
    CFPlane plane;
    // The third point lies straight above the crossing point, which makes the plane upright along
    // the puck's path, so the goalie's distance from it is measured sideways.
    plane.SetFromPoints(p, h, CFVector3(h.x, h.y + 10.0f, h.z));
    if (plane.SignedDistance(AIOBJ_GetPosition(goalie)) <= 40.0f && tf <= 12.0f) {
        playSave(goalie, 130, 1.0f, 3.0f, 0, GOALIE_StepToTarget);
        return true;
    }
    return false;
}

// Lets a goalie in states 3 to 6 fall on a low puck in front of the goal line. It is refused
// during a shot, while his own team has the puck, when he touched it last, or while another save
// or stance animation runs.
bool GOALIE_TrySmother(tGoalie* goalie) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck)
        return false;
    const CAIObject* carrier = carrierActor();
    if ((carrier && carrier->team == goalie->team) ||
        (goalie->goalieFlags &
         (GOALIE_SAVE_RUNNING | GOALIE_STANCE_RUNNING | GOALIE_SAVE_SCHEDULED)) ||
        GAME_GetLastTouchHandle() == goalie->handle || absf(puck->position[2]) > RINK_GOALLINE ||
        puck->position[1] > 24.0f || SHOT_IsActive() || goalie->goalieState < 3 ||
        goalie->goalieState > 6)
        return false;
    const float d = puckDistance(goalie);
    if (d < 96.0f || d > GOALIE_SMOTHER_REACH)
        return false;
    // The direction test uses a position from the puck's path instead of its current one, and only
    // octant 0 is accepted.
    const CFVector3 ahead = CPuckPath::GetPosition(3, false);
    const float at[3] = {ahead.x, ahead.y, ahead.z};
    if (CAIObject::GetOctantTo(goalie, at) != 0)
        return false;
    // Indexed by state minus 3, which is why the state check above must keep to 3..6.
    static const std::int32_t kAnim[4] = {137, 146, 160, 169};
    const std::int32_t s = goalie->goalieState;
    goalie->goalieFlags |= GOALIE_SAVE_RUNNING;
    goalie->stateAfterSave = s;
    setBusy(goalie, false);
    // Started here rather than through playSave because a smother needs the poke end handler, and
    // state 6 takes no movement step.
    goalie->PlayAnim(kAnim[s - 3], 1, 1.0f, 0.0f, 3.0f, GOALIE_OnPokeAnimEndCallback,
                     s == 6 ? nullptr : GOALIE_StepShuffle);
    setBusy(goalie, true);
    EVREACT_PlayPuckSound77();
    return true;
}

// Decides whether the goalie has been drawn out of position. Upright planes run from the puck to
// points 144 either side of his net, and even the nearer one must be far enough from him. On
// success side tells which one that was, as seen from his own end.
bool GOALIE_FindDekeThreat(tGoalie* goalie, std::int32_t* side) {
    const tPuck* puck = PUCK_Get();
    const CAIObject* net = goalie ? goalie->GetDefendNet() : nullptr;
    const Skater* me = goalie ? SKATER_Get(goalie->handle) : nullptr;
    if (!puck || !net || !me)
        return false;
    const CAIObject* carrier = carrierActor();
    if (carrier && carrier->team == goalie->team)
        return false;
    if (absf(puck->position[2]) > 4152.0f || !GOALIE_IsInNetBox(goalie, 0, 0))
        return false;
    const CFVector3 n = AIOBJ_GetPosition(net);
    const CFVector3 p(puck->position[0], puck->position[1], puck->position[2]);
    const float dn = MATH_sqrt(AIUTIL_DistSq2D(n.x, n.z, p.x, p.z));
    if (dn > 1440.0f)
        return false;
    const int other = goalie->team == 0 ? 1 : 0;
    Skater* nearest = TEAMLIST_First(other, TEAMLIST_PUCK);
    if (!nearest || !(TEAMLIST_Distance(nearest, TEAMLIST_PUCK) <= 480.0f))
        return false;
    CFVector3 p1(n.x + 144.0f, 0, n.z), p2(n.x - 144.0f, 0, n.z);
    // Swapping the points at the other end makes an equal distance resolve to p1 on the same side
    // from his own view.
    if (goalie->attacksPositive) {
        const CFVector3 t = p1;
        p1 = p2;
        p2 = t;
    }
    const CFVector3 at = AIOBJ_GetPosition(goalie);
    CFPlane a, b;
    a.SetFromPoints(p, p1, CFVector3(p1.x, p1.y + 10.0f, p1.z));
    b.SetFromPoints(p, p2, CFVector3(p2.x, p2.y + 10.0f, p2.z));
    const float d1 = absf(a.SignedDistance(at)), d2 = absf(b.SignedDistance(at));
    const float r = d1 <= d2 ? d1 : d2;
    const float s = d1 <= d2 ? p1.x : p2.x;
    const std::int32_t st = goalie->goalieState;
    const float k = (st == 1 || st == 2 || st == 6) ? 0.03125f : 0.05f;
    // The margin needed grows with the puck's distance from the net: at 640 it takes off 32, or 20
    // in states 1, 2 and 6. A nearer plane 200 away then leaves 168, which passes the limit of
    // 160.
    float v = r - dn * k;
    if (carrier) {
        const int cr = (CAIObject::GetRating(carrier, 7, 0) + CAIObject::GetRating(carrier, 5, 0));
        const int gr = (CAIObject::GetRating(goalie, 2, 0) + CAIObject::GetRating(goalie, 0, 0));
        // A carrier who averages 90 against a goalie's 70 adds 20 * 0.1 * 4 = 8, so a better
        // carrier makes the threat easier to reach.
        v += (float(cr / 2) - float(gr / 2)) * 0.1f * 4.0f;
    }
    if (!(v >= 4.0f * GOALIE_DEKE_MARGIN))
        return false;
    if (side)
        *side = ((s > 0) == (goalie->attacksPositive != 0)) ? 1 : 0;
    return true;
}

// Plays a desperation move chosen by state and side, and sets the state that follows from it.
// States outside 0 to 6 play nothing and return false.
bool GOALIE_ReactToDeke(tGoalie* goalie, std::int32_t side) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck)
        return false;
    // The animations are listed for the unmirrored goalie, so the side is flipped for the other
    // hand.
    if (GOALIE_IsMirrored(goalie))
        side = side ? 0 : 1;
    const std::int32_t r = AIUTIL_Random(1000);
    const std::int32_t kind = SHOT_GetCurrent().kind;
    const bool shotDeke = SHOT_IsActive() && (kind == 0 || kind == 1 || kind == 7);
    std::int32_t anim = 0, next = 0;
    switch (goalie->goalieState) {
    case 0:
        if (shotDeke) {
            anim = side ? 208 : 207;
            next = 6;
        } else {
            const CFVector3 a = AIOBJ_GetPosition(goalie);
            const float dsq = AIUTIL_DistSq2D(a.x, a.z, puck->position[0], puck->position[2]);
            // Within 480 of the puck (230400 is 480 squared) the limit rises from 300 to 800 out
            // of 1000, so he goes down far more often. Going down ends in state 1 or 2, otherwise
            // in state 6.
            const bool down = r <= (dsq >= 230400.0f ? 300 : 800);
            anim = side ? (down ? 203 : 202) : (down ? 197 : 196);
            next = down ? (side ? 2 : 1) : 6;
        }
        break;
    case 1:
        anim = 179, next = 2;
        break;
    case 2:
        anim = 187, next = 1;
        break;
    case 3:
        anim = side ? 136 : 134, next = side ? 2 : 1;
        break;
    case 4:
        if (side)
            anim = r > 499 ? 142 : 149, next = 1;
        else
            anim = r < 200 ? 168 : 209, next = r < 200 ? 2 : 3;
        break;
    case 5:
        if (side)
            anim = 164, next = 3;
        else
            anim = r > 499 ? 156 : 163, next = 2;
        break;
    case 6:
        anim = side ? 172 : 171, next = side ? 1 : 2;
        break;
    default:
        return false; // posts and the hold: nothing
    }
    playSave(goalie, anim, 1.0f, 3.0f, next, GOALIE_StepDesperation);
    return true;
}

// The first move that applies takes the tick, so the stored save is counted only on ticks when the
// others decline. While GOALIE_CanActAlone is false nothing here runs, and the countdown stands
// still too.
void GOALIE_UpdateSave(tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI || !GOALIE_CanActAlone(goalie))
        return;
    std::int32_t side = 0;
    if (GOALIE_FindDekeThreat(goalie, &side)) {
        GOALIE_ReactToDeke(goalie, side);
        return;
    }
    if (GOALIE_TryQuickReaction(goalie) || GOALIE_TrySmother(goalie))
        return;
    GOALIE_RunScheduledSave(goalie);
}
