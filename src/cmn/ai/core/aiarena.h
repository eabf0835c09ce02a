// Rink-relative tests of the AI (zones, corners, boards, net rectangles) and
// the arena constants of the benches and doors.
#pragma once

#include "cmn/ai/core/aiutil.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;

constexpr float AIARENA_CORNER_RADIUS = 960.0f;
constexpr float AIARENA_DOOR_Z = 648.0f;     // the bench door, negated for team 1
constexpr float AIARENA_DOOR2_Z = 1225.008f; // the second door, negated for team 1

// Zones 1 defending, 2 neutral (both lines in it), 3 attacking; halves 4
// attacking, 5 defending. Side 1 attacks towards +z, any other towards -z.
std::int32_t AIARENA_GetZone(const CFVector3& p, std::int32_t side);
std::int32_t AIARENA_GetHalf(const CFVector3& p, std::int32_t side);
bool AIARENA_InCorner(const CFVector3& p);
bool AIARENA_IsDeepInCorner(const CFVector3& p, float r);
void AIARENA_NearestBoardPoint(CFVector3* out, const CFVector3& p);
void AIARENA_NearestCornerBoardPoint(CFVector3* out, const CFVector3& p);
void AIARENA_NearestStraightBoardPoint(CFVector3* out, const CFVector3& p);
bool AIOBJ_IsNearBoardsWithin(const CAIObject* actor, float r);
bool AIOBJ_FacesBoards(const CAIObject* actor);
// A negative distance takes the tuning record's default (5 feet side, 4 end).
bool AIUTIL_IsNearBoards(const CAIObject* actor, float sidefeet, float endfeet);

// The bench line's x (2234, 2594 on the wide rink); the penalty boxes sit at
// the mirrored x. The headings of seated players on the bench and in the box.
float AIARENA_GetBenchOffset();
CAngle AIARENA_GetBenchAngle();
CAngle AIARENA_GetPenaltyBoxAngle();
float AIARENA_GetDoorZ(int team);
float AIARENA_GetDoor2Z(int team);
void AIARENA_GetDoorPoint(int team, float* x, float* z);
void AIARENA_GetDoorPoint2(CFVector3* out, int team);

// The two net rectangles (left, top, right, bottom).
void AIARENA_InitNetRects();
const AIRect& AIARENA_GetNetRect(int index); // 0 the positive end, 1 the negative

// A net outline: a polyline of eight points (x, z) of which points
// first..last are tested; points 1..6 are the net's, 0 and 7 spare places
// for the goalie.
struct AINetOutline {
    float x[8] = {};
    float z[8] = {};
    std::int32_t first = 1;
    std::int32_t last = 6;
};
// The outline of the end with the sign of end (positive: the +z net).
AINetOutline AIARENA_NetOutline(int end);
// A goalie standing in his net joins the outline beside the actor: as
// point 7 when his x is below the actor's, else as point 0.
void AIARENA_AddGoalieToOutline(AINetOutline* outline, float goalieX, float goalieZ, float actorX);
// Whether the segment crosses the outline: the given set-up, or the end's
// plain outline when none is given (a goalie is added only for skaters).
bool AIARENA_SegmentHitsNet(const CFVector3& from, const CFVector3& to, int end, bool isSkater,
                            const AINetOutline* setup);
