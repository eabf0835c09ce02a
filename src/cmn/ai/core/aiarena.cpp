/*
 * Answers where a point or actor stands on the rink, relative to its zones, boards, corners,
 * benches and nets. The tests read the current arena's dimensions and mostly use the rink's
 * symmetry, folding a coordinate by its sign or by the side attacked. The net is handled in two
 * ways: as stored rectangles rebuilt from the goal line, and as an open polyline, to which a
 * goalie can be added, that segments are tested against.
 */
#include "cmn/ai/core/aiarena.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/rink.h"
#include "lib/platform/math/trig.h"

namespace {
AIRect s_netrects[2] = {{-288, 4464, 288, 4272}, {-288, -4272, 288, -4464}};

float Abs(float v) {
    return v < 0 ? -v : v;
}
// The coordinate's sign, 0 counting as negative.
float Sign(float v) {
    return v > 0 ? 1.0f : -1.0f;
}
float HalfWidth() {
    return AIARENA_Get().halfwidth;
}
float HalfLength() {
    return AIARENA_Get().halflength;
}
} // namespace

// Turns z so that positive is always the direction of attack. For a side other than 1, z = -5000
// becomes 5000 and lies in the attacking zone when the blue line is nearer than that.
std::int32_t AIARENA_GetZone(const CFVector3& p, std::int32_t side) {
    const float v = side == 1 ? p.z : -p.z;
    const float b = AIARENA_Get().blueline;
    return v < -b ? 1 : v > b ? 3 : 2;
}

// The centre line itself counts as the attacking half for either side.
std::int32_t AIARENA_GetHalf(const CFVector3& p, std::int32_t side) {
    const float v = side == 1 ? p.z : -p.z;
    return v >= 0 ? 4 : 5;
}

// True inside the square that reaches 960 units from both the side and the end board.
bool AIARENA_InCorner(const CFVector3& p) {
    return Abs(p.x) > HalfWidth() - AIARENA_CORNER_RADIUS &&
           Abs(p.z) > HalfLength() - AIARENA_CORNER_RADIUS;
}

bool AIARENA_IsDeepInCorner(const CFVector3& p, float r) {
    if (!AIARENA_InCorner(p))
        return false;
    // Measured to the sharp corner where the straight board lines would meet, not to the rounded
    // boards, and with the point's height included.
    const float dx = Sign(p.x) * HalfWidth() - p.x;
    const float dz = Sign(p.z) * HalfLength() - p.z;
    return MATH_sqrt(dx * dx + p.y * p.y + dz * dz) < r;
}

void AIARENA_NearestStraightBoardPoint(CFVector3* out, const CFVector3& p) {
    const float cx = Sign(p.x) * HalfWidth(), cz = Sign(p.z) * HalfLength();
    // Drops the point straight onto the closer of the side and end lines; a tie goes to the end.
    // At x = 0 the negative side is the one considered.
    if (Abs(p.x - cx) < Abs(p.z - cz))
        *out = CFVector3(cx, 0, p.z);
    else
        *out = CFVector3(p.x, 0, cz);
}

void AIARENA_NearestCornerBoardPoint(CFVector3* out, const CFVector3& p) {
    const float inner = HalfWidth() - AIARENA_CORNER_RADIUS;
    const float cx = Sign(p.x) * inner;
    const float cz = Sign(p.z) * (HalfLength() - AIARENA_CORNER_RADIUS);
    const float dx = p.x - cx, dz = p.z - cz;
    const float len = MATH_sqrt(dx * dx + dz * dz);
    // A point exactly on the corner's centre has no direction, so the centre itself is returned
    // instead of dividing by zero.
    if (len == 0) {
        *out = CFVector3(cx, 0, cz);
        return;
    }
    *out = CFVector3(cx + dx / len * inner, 0, cz + dz / len * inner);
}

void AIARENA_NearestBoardPoint(CFVector3* out, const CFVector3& p) {
    if (AIARENA_InCorner(p))
        AIARENA_NearestCornerBoardPoint(out, p);
    else
        AIARENA_NearestStraightBoardPoint(out, p);
}

bool AIOBJ_IsNearBoardsWithin(const CAIObject* actor, float r) {
    const CFVector3 p = AIOBJ_GetPosition(actor);
    CFVector3 b;
    AIARENA_NearestBoardPoint(&b, p);
    return MATH_sqrt(AIUTIL_DistSqVec(p, b)) < r;
}

bool AIOBJ_FacesBoards(const CAIObject* actor) {
    const CFVector3 p = AIOBJ_GetPosition(actor);
    CFVector3 b;
    AIARENA_NearestBoardPoint(&b, p);
    const std::int32_t o = AIOBJ_OctantFromTo(actor, p, b);
    // Octant 0 and its two neighbours, 7 being the one before 0.
    return o == 0 || o == 1 || o == 7;
}

// The distances are in feet, at 48 units a foot, so a default of 5 feet gives a strip 240 units
// wide. Zero is a real distance and does not select the default. Corners get no special treatment.
bool AIUTIL_IsNearBoards(const CAIObject* actor, float sidefeet, float endfeet) {
    const AITuning& t = AI_GetTuning();
    const float side = sidefeet < 0 ? t.sideBoardFeet : sidefeet;
    const float end = endfeet < 0 ? t.endBoardFeet : endfeet;
    const CFVector3 p = AIOBJ_GetPosition(actor);
    return Abs(p.x) >= HalfWidth() - 48.0f * side || Abs(p.z) >= HalfLength() - 48.0f * end;
}

float AIARENA_GetBenchOffset() {
    return AIARENA_IsWideRink() ? 2594.0f : 2234.0f;
}
// The bench sits at positive x: a seated player faces the ice (-x); the
// penalty box faces +x.
CAngle AIARENA_GetBenchAngle() {
    return g_Angle3PiOver2;
}
CAngle AIARENA_GetPenaltyBoxAngle() {
    return g_AnglePiOver2;
}
float AIARENA_GetDoorZ(int team) {
    return team == 1 ? -AIARENA_DOOR_Z : AIARENA_DOOR_Z;
}
float AIARENA_GetDoor2Z(int team) {
    return team == 1 ? -AIARENA_DOOR2_Z : AIARENA_DOOR2_Z;
}
// The point lies 105 units on the ice side of the bench line, at x = 2129 on the normal rink,
// whereas the second door's point lies on the line itself.
void AIARENA_GetDoorPoint(int team, float* x, float* z) {
    *x = AIARENA_GetBenchOffset() - 105.0f;
    *z = AIARENA_GetDoorZ(team);
}
void AIARENA_GetDoorPoint2(CFVector3* out, int team) {
    *out = CFVector3(AIARENA_GetBenchOffset(), 0, AIARENA_GetDoor2Z(team));
}

// Must run again whenever the goal line changes, since the rectangles are stored. Each reaches 192
// units behind the line: a goal line at 4272 gives 4272 to 4464. Top is the larger z at both ends,
// so the negative net starts at its goal line.
void AIARENA_InitNetRects() {
    const float g = AIARENA_Get().goalline;
    s_netrects[0] = {-288, g + 192, 288, g};
    s_netrects[1] = {-288, -g, 288, -g - 192};
}
// An index other than 1 gives the positive end.
const AIRect& AIARENA_GetNetRect(int index) {
    return s_netrects[index == 1 ? 1 : 0];
}

// Runs from the post at x = 208 round the back to the one at -208. No edge joins the two posts, so
// the side facing centre ice stays open.
AINetOutline AIARENA_NetOutline(int end) {
    static constexpr float kX[6] = {208, 208, 75, -75, -208, -208};
    static constexpr float kZ[6] = {4040, 4210, 4247, 4247, 4210, 4040};
    const float s = end < 0 ? -1.0f : 1.0f;
    AINetOutline o;
    for (int i = 0; i < 6; ++i) {
        o.x[i + 1] = kX[i];
        o.z[i + 1] = s * kZ[i];
    }
    return o;
}

// The goalie adds one edge, to the post at -208 as point 7 or to the post at 208 as point 0. With
// the goalie at x = -50 and the actor at 100, points 1 to 7 are tested. Both limits are set each
// time, so a later call replaces the earlier choice.
void AIARENA_AddGoalieToOutline(AINetOutline* o, float gx, float gz, float actorX) {
    if (!o)
        return;
    if (gx < actorX) {
        o->x[7] = gx;
        o->z[7] = gz;
        o->first = 1;
        o->last = 7;
    } else {
        o->x[0] = gx;
        o->z[0] = gz;
        o->first = 0;
        o->last = 6;
    }
}

bool AIARENA_SegmentHitsNet(const CFVector3& from, const CFVector3& to, int end, bool isSkater,
                            const AINetOutline* setup) {
    const AINetOutline plain = AIARENA_NetOutline(end);
    // Only a skater's set-up carries the goalie; the caller builds it.
    (void)isSkater;
    // A given set-up replaces the plain outline completely, so end then has no effect.
    const AINetOutline& o = setup ? *setup : plain;
    // The limits are clamped because each pass also reads point i + 1, which must stay within the
    // eight. The plain limits of 1 and 6 give five edges.
    const int first = o.first < 0 ? 0 : o.first;
    const int last = o.last > 7 ? 7 : o.last;
    for (int i = first; i < last; ++i) {
        const CFVector3 a(o.x[i], 0, o.z[i]), b(o.x[i + 1], 0, o.z[i + 1]);
        if (AIUTIL_SegmentsCross(from, to, a, b))
            return true;
    }
    return false;
}
