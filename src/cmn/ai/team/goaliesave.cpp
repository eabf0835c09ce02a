/*
 * Looks up the save animations that suit a stance and a zone, converts between rink space and a
 * grid centred on the goalie, holds the cells that saves cover, and starts a scheduled save on the
 * right tick. The grid functions read the planes in the goalie's SGoalieAI, so those must first be
 * built for his current place and facing. A candidate's coverage number picks a record of the
 * static table that GOALIE_LoadCoverage fills. GOALIE_FitCoverageRow tests one span, given by its
 * caller, against the shot's window and returns the point to save at.
 */
#include "cmn/ai/team/goaliesave.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/team/goaliepose.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/numeric.h"

namespace {
using C = GoalieSaveCandidate;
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

// The pointer leads into a fixed array of three whose unused slots are zero, so loop to the
// returned count. State 3, zone 5 gives 2, with animations 133 and 126 in that order.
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

CFVector3 GOALIE_CellToWorld(const tGoalie* goalie, std::int32_t row, std::int32_t column,
                             std::int32_t depth) {
    const CFVector3 p = AIOBJ_GetPosition(goalie);
    if (!goalie || !goalie->goalieAI)
        return p;
    const CFVector3& side = goalie->goalieAI->sidePlane.n;
    const CFVector3& front = goalie->goalieAI->frontPlane.n;
    // The 6 is half a cell, so the result is the cell's centre: column 0 lies at +234 and column
    // 39 at -234. The height works the same way but ignores the goalie's own y: row 0 is 234, row
    // 19 is 6.
    const float across = 240.0f - 12.0f * float(column) - 6.0f;
    const float back = 4.0f * float(depth);
    return CFVector3(p.x + across * side.x - back * front.x, 240.0f - 12.0f * float(row) - 6.0f,
                     p.z + across * side.z - back * front.z);
}

// Inverse of GOALIE_CellToWorld without the depth. A height of 100 gives 8.33, cut to 8, and so
// row 11. Nothing is clamped: a point off the grid gives numbers outside it, which the caller must
// handle.
void GOALIE_WorldToCell(const tGoalie* goalie, const CFVector3& point, std::int32_t* row,
                        std::int32_t* column) {
    float side = 0;
    if (goalie && goalie->goalieAI)
        side = goalie->goalieAI->sidePlane.SignedDistance(point);
    if (column)
        *column = truncate((240.0f - side) / 12.0f);
    if (row)
        *row = 19 - truncate(point.y / 12.0f);
}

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

void GOALIE_RunScheduledSave(tGoalie* goalie) {
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    if (!ai)
        return;
    SAIControl* control = AI_GetControlRecord(goalie->handle);
    // Lowered on each call and raised again below while the save still waits, so a cancelled save
    // does not leave it set.
    if (control)
        control->flags &= ~std::uint32_t(AICTL_SAVE_POSE);
    if (ai->saveAnim == 0)
        return;
    ai->saveTicks = std::int16_t(ai->saveTicks + 1);
    // The tick on which the animation must begin for contactFrame to fall on the puck's arrival:
    // 20 frames to contact and contact frame 8 give tick 12. It is negative when the puck comes
    // sooner than the animation can reach contact.
    const std::int32_t start = ai->framesToContact - ai->contactFrame;
    AnimFrame current{};
    const bool playing = goalie->GetCurrentAnim(&current) && current.anim == ai->saveAnim;
    // An animation already playing may run past the arrival; a save that has not begun by then is
    // dropped.
    if (ai->framesToContact < ai->saveTicks && !playing) {
        GOALIE_CancelSave(goalie); // the puck has passed
        return;
    }
    if (goalie->goalieFlags & GOALIE_SAVE_RUNNING)
        return;
    if (control)
        control->flags |= AICTL_SAVE_POSE;
    if (ai->saveTicks < start)
        return;
    goalie->goalieFlags &= ~GOALIE_SAVE_SCHEDULED;
    goalie->goalieFlags |= GOALIE_SAVE_RUNNING;
    if (control)
        control->flags &= ~std::uint32_t(AICTL_BUSY);
    const float blend = ai->framesToContact <= 2 ? 0.0f : 2.0f;
    // The start frame makes up for lost time. On the planned tick it is 0; with 5 frames to
    // contact and contact frame 8, start is -3, so tick 1 begins at frame 4.
    goalie->PlayAnim(ai->saveAnim, 1, ai->saveRate, float(ai->saveTicks - start), blend,
                     GOALIE_OnAnimEndCallback, nullptr);
    if (control)
        control->flags |= AICTL_BUSY;
}

// Coverage

namespace {
GoalieCoverageStep s_coverage[GOALIE_COVERAGE_RECORDS][GOALIE_COVERAGE_STEPS];

// One step's bytes into its rows; false (step left empty) on any bad offset,
// span or depth index.
bool parseStep(const std::uint8_t* b, std::size_t length, std::size_t depthIndex,
               std::size_t depthList, GoalieCoverageStep* out) {
    GoalieCoverageStep step;
    // The sizes are unsigned, so depthIndex > length has to be tested before the subtraction,
    // which would otherwise wrap to a huge number.
    if (length < 20 || depthIndex > length || length - depthIndex < 20 || depthList > length)
        return false;
    for (int r = 0; r < 20; ++r) {
        const std::size_t off = b[r];
        if (off == 0)
            continue;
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
        // Without the flag the second pair is stored unchecked and the depth keeps its default, so
        // readers must look at two first.
        if (row.two) {
            if (row.first[1] > row.last[1] || row.last[1] > 39)
                return false;
            // The depth takes two hops: the row's byte at depthIndex is an offset into the list at
            // depthList. With depthIndex 20, depthList 60 and byte 23 holding 4, row 3 takes byte
            // 64, read as signed.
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

// Reads a 32-bit count, then GOALIE_COVERAGE_STEPS blocks per record, each a 6-byte header and
// length bytes. The old table is dropped even when the new data turns out bad. The result counts
// the records without a bad step.
int GOALIE_LoadCoverage(const std::uint8_t* bytes, std::size_t size) {
    GOALIE_ClearCoverage();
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
            if (size - at < 6)
                return whole; // truncated: the rest stays empty
            const std::size_t length = LE_load16(bytes + at);
            const std::size_t depthIndex = LE_load16(bytes + at + 2);
            const std::size_t depthList = LE_load16(bytes + at + 4);
            at += 6;
            if (size - at < length)
                return whole;
            // A bad step costs its record the count but not the reading: at still moves by length,
            // so the next header is found.
            if (!parseStep(bytes + at, length, depthIndex, depthList, &s_coverage[rec][s]))
                good = false;
            at += length;
        }
        if (good)
            ++whole;
    }
    return whole;
}

const GoalieCoverageStep* GOALIE_GetCoverageStep(std::int32_t record, std::int32_t step) {
    if (record < 0 || record >= GOALIE_COVERAGE_RECORDS || step < 0 ||
        step >= GOALIE_COVERAGE_STEPS)
        return nullptr;
    return &s_coverage[record][step];
}

// Fitting a row

void GOALIE_ShotWindow(std::int32_t cls, std::int32_t zone, float* x1, float* x2) {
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

// Lines from the puck to both ends of the shot window on the goal line are cut with the save
// plane, and the columns they hit are compared with the span. On success point gets the centre of
// the middle common column.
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
    float lineZ = 4176.0f;
    // For a team attacking positive z the frame is turned half round: 48 to 132 at z 4176 becomes
    // -48 to -132 at z -4176.
    if (goalie->attacksPositive) {
        ends[0] = -ends[0];
        ends[1] = -ends[1];
        lineZ = -lineZ;
    }
    const CFVector3 from(puck->position[0], puck->position[1], puck->position[2]);
    std::int32_t cols[2];
    for (int i = 0; i < 2; ++i) {
        const CFVector3 dir(ends[i] - from.x, -from.y, lineZ - from.z);
        CFVector3 hit;
        if (!save.IntersectLine(from, dir, &hit, nullptr))
            return false;
        GOALIE_WorldToCell(goalie, hit, nullptr, &cols[i]);
    }
    // The side normal runs against rink x for both ends: order the window.
    std::int32_t c1 = cols[0] < cols[1] ? cols[0] : cols[1];
    std::int32_t c2 = cols[0] < cols[1] ? cols[1] : cols[0];
    // Tested before the clamping, so a window wholly off the grid is not pulled onto its edge
    // column.
    if (first > c2 || last < c1)
        return false;
    if (c1 < 0)
        c1 = 0;
    if (c2 > 39)
        c2 = 39;
    const std::int32_t lo = first > c1 ? first : c1;
    const std::int32_t hi = last < c2 ? last : c2;
    // Halves round down: window 10 to 17 and span 14 to 20 share 14 to 17, so the middle is 15.
    const std::int32_t middle = lo == hi ? lo : (lo + hi) / 2;
    if (middle == -1)
        return false;
    if (point)
        *point = GOALIE_CellToWorld(goalie, row, middle, depth);
    return true;
}
