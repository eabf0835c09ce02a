// The small shared services of the AI: the call counter of its random
// sequence, ice-plane distances, directions and octants, geometric solvers,
// player selection and the automatic pressure of a computer-coached team.
// The random sequence is in cmn/ai/gamerandom.h, the two-record distance in
// cmn/ai/airecords.h.
#pragma once

#include "cmn/ai/airecords.h"
#include "cmn/ai/gamerandom.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;

// An ice-plane point.
struct AIPoint {
    float x, z;
};
// Left x, top z, right x, bottom z; top is the larger z.
struct AIRect {
    float left, top, right, bottom;
};
struct AIIntPoint {
    std::int32_t x, z;
};

// An actor's position and facing: its trajectory's when it has one, else
// the records the match flow keeps (player, puck, net), else 0.
CFVector3 AIOBJ_GetPosition(const CAIObject* actor);
CAngle AIOBJ_GetFacing(const CAIObject* actor);

// Distances: squared unless stated.
float AIUTIL_DistSq(const CAIObject* a, const CAIObject* b); // 0 for the same actor
float AIUTIL_DistSqToPoint(const CAIObject* actor, float x, float z);
float AIUTIL_DistSqToVec(const CAIObject* actor, const CFVector3& v);
float AIUTIL_DistSqVec(const CFVector3& a, const CFVector3& b);
float AIUTIL_DistSq2D(float x1, float z1, float x2, float z2);
float AIUTIL_ApproxDist(float x1, float z1, float x2, float z2); // max + min / 2
float AIUTIL_DistOutsideRect(float x, float z, const AIRect& r); // 0 inside or on the edge
float AIOBJ_DistanceToPuckOrCarrier(const CAIObject* actor);
// How fast a closes on b along the line between them (positive while they
// approach): their velocities' difference projected on that line.
float AIUTIL_ClosingSpeed(const CAIObject* a, const CAIObject* b);

bool AIUTIL_PointInRect(float x, float z, const AIRect& r, float margin);
void AIUTIL_ClampPoint(AIPoint* out, float x, float z, float minx, float maxx, float minz,
                       float maxz);

// Directions: atan2(dx, dz), 0 along +z growing towards +x.
CAngle AIUTIL_AngleBetween(const CAIObject* a, const CAIObject* b); // 0 for the same actor
CAngle AIUTIL_AngleToPoint(const CFVector3& from, const CFVector3& to);
CAngle AIUTIL_AngleBetweenPoints(float x1, float z1, float x2, float z2);
// Both actors present and the direction from b to a within 45 degrees of b's
// facing (the defence's test, which the glide asks too).
bool DEFENCE_IsInFacing(const CAIObject* a, const CAIObject* b);

void AIUTIL_PointAlongAngleFromActor(const CAIObject* actor, float d, CAngle angle,
                                     CFVector3* out); // y left as it was
void AIUTIL_PointAlongAngleXZ(const CAIObject* actor, float d, CAngle angle, AIPoint* out);
void AIUTIL_PointAlongAngle(float x, float z, float d, CAngle angle, AIPoint* out);
void AIUTIL_PointAlongAngleVec(const CFVector3& start, CAngle angle, float d,
                               CFVector3* out); // y = 0

// Octants 0..7 (0 straight ahead, growing towards +x) and quadrants 0..3.
std::int32_t AIUTIL_AngleToOctant(CAngle a);
std::int32_t AIUTIL_AngleToOctantFast(CAngle a);
std::int32_t AIUTIL_AngleToQuadrant(CAngle a);
std::int32_t AIUTIL_OctantOfDelta(std::int32_t dx, std::int32_t dz);
std::int32_t AIUTIL_OctantBetweenPoints(float x1, float z1, float x2, float z2);
std::int32_t AIUTIL_QuadrantBetweenPoints(float x1, float z1, float x2, float z2);
std::int32_t AIUTIL_MirrorOctant(std::int32_t d);
// The octant of the direction (dx, dz) relative to facing: exactly
// AIUTIL_AngleToOctant(CAngle(MATH_atan2(dx, dz)) - facing) for every input,
// without the atan2 where the direction lies clear of the octant edges.
std::int32_t AIUTIL_OctantOfDirection(float dx, float dz, CAngle facing);

// Octants relative to an actor's facing; "by hand" mirrors for a left hand.
std::int32_t AIOBJ_OctantFromTo(const CAIObject* actor, const CFVector3& from, const CFVector3& to);
std::int32_t AIOBJ_MirroredOctantTo(const CAIObject* actor, const CFVector3& point);
std::int32_t AIOBJ_OctantOfTurn(const CAIObject* actor, std::int32_t n);
std::int32_t AIOBJ_FacingOctantTurned(const CAIObject* actor, std::int32_t n);

// A hit of a segment with a circle.
struct AICircleHit {
    std::int32_t valid;
    CFVector3 point; // x and z written
    float t;
};
// Circle of radius r at the origin; the number of hits 0..2, the smaller t
// first.
std::int32_t AIUTIL_SegmentCircle(const CFVector3& p0, const CFVector3& p1, float r,
                                  AICircleHit* out1, AICircleHit* out2);
// out->z is the target; false when the ray runs away from it.
bool AIUTIL_RayToPlaneZ(const CFVector3& start, const CFVector3& dir, CFVector3* out);
// The out point's x from its z on the line p0 -> p1 (and the axes
// exchanged); the ratio r, |r| for the second. A line parallel to the given
// axis has no crossing: the point is left and 0 returned.
float AIUTIL_LineXAtZ(const AIIntPoint& p0, const AIIntPoint& p1, AIIntPoint* io);
float AIUTIL_LineZAtX(const AIIntPoint& p0, const AIIntPoint& p1, AIIntPoint* io);

// Players and teams.
CAIObject* AIUTIL_FindNearestPlayer(const CAIObject* actor, const CFVector3& point, int team,
                                    float maxd2, float maxangle, CAngle direction, bool useangle,
                                    float mind2);
bool AIOBJ_IsAvailablePlayer(const CAIObject* actor);
float AIUTIL_BodySize(const CAIObject* actor);
bool AIOBJ_IsOffside(const CAIObject* actor);
void AIOBJ_SetSweepDirection(CAIObject* actor, std::int32_t octant);
std::int32_t AIOBJ_GetSweepDirection(const CAIObject* actor);

// The strategy word's pressures: offensive bits 27-29, defensive 24-26.
struct AIPressure {
    std::int32_t offence, defence;
};
// The inputs of the automatic pressure of one team.
struct AutoPressureInput {
    std::uint32_t previousword; // the word before the strategy word
    std::int32_t goalsfor, goalsagainst;
    std::int32_t period;      // the clock's period count, 2 the third
    std::int32_t secondsleft; // in the period
    std::int32_t allowed, otherallowed;
    bool goalieinnet;
    std::int32_t gamemode; // option word bits 0-1
};
AIPressure COACH_ComputeAutoPressure(const AutoPressureInput& in);
// The new strategy word with the pressures written into bits 27-29, 24-26.
std::uint32_t COACH_WritePressure(std::uint32_t strategy, const AIPressure& p);
// For a team that no controller plays, from its coach's and the match's state.
void COACH_AutoPressure(Coach* coach);

// The file's state carried from tick to tick (the sweep counters), one block for the
// whole-state walk.
struct StateBlock;
StateBlock AIUTIL_SweepState(int index);
