/*
 * Works out distances, angles, octants, line and circle crossings, player choice and a computer
 * coach's pressure for the AI. Most of it is stateless and runs on the ice plane, x and z, with
 * height ignored. Actor queries first turn an actor into a position and a facing through
 * AIOBJ_GetPosition and AIOBJ_GetFacing, then hand plain numbers to the point versions, so a
 * change in those two reaches nearly every actor query. Angles become octants through a few
 * separate routines whose edges are not all alike. The one state kept here is the sweep code per
 * actor handle; the pressure is read from and written to the team's game data.
 */
#include "cmn/ai/core/aiutil.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/trig.h"

#include <cmath>
#include <cstdint>

namespace {
// One code from 0 to 3 per actor handle, written by AIOBJ_SetSweepDirection. AIUTIL_SweepState
// hands out this whole array as a block, so its size and layout are part of the carried state.
std::int32_t s_sweep[AI_HANDLES] = {};

float Abs(float v) {
    return v < 0 ? -v : v;
}
std::int32_t AbsI(std::int32_t v) {
    return v < 0 ? -v : v;
}
// atan2(dx, dz) wrapped into [0, 2pi) only when it falls outside.
CAngle Direction(float dx, float dz) {
    return CAngle(MATH_atan2(dx, dz));
}
// A missing actor or one without a skater record counts as not left-handed, so its octants stay
// unmirrored.
bool LeftHanded(const CAIObject* actor) {
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    return s && s->hand == 1;
}
} // namespace

// The trajectory wins over the match records whenever there is one. An actor found nowhere reads
// as the origin, which is also a real place, so the result alone does not show that the lookup
// failed.
CFVector3 AIOBJ_GetPosition(const CAIObject* actor) {
    if (!actor)
        return {0, 0, 0};
    if (actor->trajectory)
        return actor->trajectory->position;
    const float* p = nullptr;
    if (const Skater* s = SKATER_Get(actor->handle))
        p = s->position;
    else if (actor->handle == AI_HANDLE_PUCK && PUCK_Get())
        p = PUCK_Get()->position;
    else if (const tNet* n = NET_Get(actor->handle))
        p = n->position;
    return p ? CFVector3(p[0], p[1], p[2]) : CFVector3(0, 0, 0);
}

CAngle AIOBJ_GetFacing(const CAIObject* actor) {
    if (!actor)
        return CAngle(0.0f);
    return actor->trajectory ? actor->trajectory->facing : CAngle(actor->facing);
}

// A missing actor gives 0, the same as two actors on one spot; a search for the smallest distance
// has to rule out null first.
float AIUTIL_DistSq(const CAIObject* a, const CAIObject* b) {
    if (!a || !b || a == b)
        return 0;
    return AIUTIL_DistSqVec(AIOBJ_GetPosition(a), AIOBJ_GetPosition(b));
}
float AIUTIL_DistSqToPoint(const CAIObject* actor, float x, float z) {
    const CFVector3 p = AIOBJ_GetPosition(actor);
    return AIUTIL_DistSq2D(p.x, p.z, x, z);
}
float AIUTIL_DistSqToVec(const CAIObject* actor, const CFVector3& v) {
    return AIUTIL_DistSqVec(AIOBJ_GetPosition(actor), v);
}
float AIUTIL_DistSqVec(const CFVector3& a, const CFVector3& b) {
    return AIUTIL_DistSq2D(a.x, a.z, b.x, b.z);
}
float AIUTIL_DistSq2D(float x1, float z1, float x2, float z2) {
    const float dx = x2 - x1, dz = z2 - z1;
    return dx * dx + dz * dz;
}
// Avoids the square root at the price of reading long. It is never below the true distance and at
// most about 12% above it: offsets of 3 and 4 give 4 + 1.5 = 5.5 where the true distance is 5.
float AIUTIL_ApproxDist(float x1, float z1, float x2, float z2) {
    const float dx = Abs(x2 - x1), dz = Abs(z2 - z1);
    return dx > dz ? dx + 0.5f * dz : dz + 0.5f * dx;
}
// Takes the larger of the two overshoots, not the straight distance to the corner: a point 3 past
// the right side and 4 past the top gives 4, not 5.
float AIUTIL_DistOutsideRect(float x, float z, const AIRect& r) {
    const float ex = x > r.right ? x - r.right : x < r.left ? r.left - x : 0.0f;
    const float ez = z > r.top ? z - r.top : z < r.bottom ? r.bottom - z : 0.0f;
    return ex > ez ? ex : ez;
}
// With a carrier the distance goes to him, so it is 0 when the actor is the carrier himself. With
// a loose puck a skating actor answers from its own GetPuckDistance, and other actors measure to
// the puck record, or give 0 if there is none.
float AIOBJ_DistanceToPuckOrCarrier(const CAIObject* actor) {
    const tPuckActor* puck = AI_GetPuck();
    if (puck && puck->ownerHandle >= 0)
        return MATH_sqrt(AIUTIL_DistSq(actor, AIOBJ_Get(puck->ownerHandle)));
    if (const auto* skating = CLASS_cast<const tCanSkate*>(actor))
        return skating->GetPuckDistance();
    const tPuck* p = PUCK_Get();
    return p ? MATH_sqrt(AIUTIL_DistSqToPoint(actor, p->position[0], p->position[2])) : 0.0f;
}

// Edges count as inside. A negative margin shrinks the rectangle.
bool AIUTIL_PointInRect(float x, float z, const AIRect& r, float margin) {
    return r.left - margin <= x && x <= r.right + margin && r.bottom - margin <= z &&
           z <= r.top + margin;
}
void AIUTIL_ClampPoint(AIPoint* out, float x, float z, float minx, float maxx, float minz,
                       float maxz) {
    out->x = x < minx ? minx : x > maxx ? maxx : x;
    out->z = z < minz ? minz : z > maxz ? maxz : z;
}

CAngle AIUTIL_AngleBetween(const CAIObject* a, const CAIObject* b) {
    if (!a || !b || a == b)
        return CAngle(0.0f);
    return AIUTIL_AngleToPoint(AIOBJ_GetPosition(a), AIOBJ_GetPosition(b));
}
// The arguments are not interchangeable, since only b's facing counts. With b facing 0, an a
// offset by (1, 2) lies at about 27 degrees and passes; one offset by (2, 1) lies at about 63 and
// fails.
bool DEFENCE_IsInFacing(const CAIObject* a, const CAIObject* b) {
    if (!a || !b)
        return false;
    const CAngle toA = AIUTIL_AngleBetween(b, a);
    return CAngle::Magnitude(toA - AIOBJ_GetFacing(b)) <= kAnglePi / 4;
}
CAngle AIUTIL_AngleToPoint(const CFVector3& from, const CFVector3& to) {
    return Direction(to.x - from.x, to.z - from.z);
}
CAngle AIUTIL_AngleBetweenPoints(float x1, float z1, float x2, float z2) {
    return Direction(x2 - x1, z2 - z1);
}

// Sine goes with x and cosine with z because angles start at +z and grow towards +x. At a quarter
// turn a distance of 10 therefore moves x by 10 and leaves z. This undoes AIUTIL_AngleToPoint, so
// both must keep the same convention.
void AIUTIL_PointAlongAngle(float x, float z, float d, CAngle angle, AIPoint* out) {
    out->x = x + d * MATH_sin(angle.value);
    out->z = z + d * MATH_cos(angle.value);
}
void AIUTIL_PointAlongAngleFromActor(const CAIObject* actor, float d, CAngle angle,
                                     CFVector3* out) {
    const CFVector3 p = AIOBJ_GetPosition(actor);
    AIPoint q;
    AIUTIL_PointAlongAngle(p.x, p.z, d, angle, &q);
    out->x = q.x;
    out->z = q.z;
}
void AIUTIL_PointAlongAngleXZ(const CAIObject* actor, float d, CAngle angle, AIPoint* out) {
    const CFVector3 p = AIOBJ_GetPosition(actor);
    AIUTIL_PointAlongAngle(p.x, p.z, d, angle, out);
}
void AIUTIL_PointAlongAngleVec(const CFVector3& start, CAngle angle, float d, CFVector3* out) {
    AIPoint q;
    AIUTIL_PointAlongAngle(start.x, start.z, d, angle, &q);
    *out = CFVector3(q.x, 0, q.z);
}

// The shift by half an octant centres octant 0 on straight ahead. 350 degrees becomes 372.5, wraps
// to 12.5 and gives 0; 100 degrees becomes 122.5 and gives 2.
std::int32_t AIUTIL_AngleToOctant(CAngle a) {
    const CAngle shifted = a + g_AnglePiOver8;
    // A damaged angle (not a number) reads as straight ahead.
    if (!(shifted.value >= 0 && shifted.value < kAngleTwoPi))
        return 0;
    // Just under a full turn the float division can round up to 8; the modulo brings that back to
    // 0.
    return static_cast<std::int32_t>(shifted.value / g_AnglePiOver4.value) % 8;
}
// Scales half a turn to 65536 units, so an octant is 16384 units and a shift by 14 replaces the
// division. 90 degrees shifted to 112.5 is 40960 units, which gives octant 2.
std::int32_t AIUTIL_AngleToOctantFast(CAngle a) {
    const CAngle shifted = a + g_AnglePiOver8;
    const auto units = static_cast<std::int32_t>(shifted.value * (65536.0f / kAnglePi));
    return (units >> 14) & 7;
}
// The shift by an eighth of a turn centres the quadrants on the axes: 0 is +z, 1 is +x, 2 is -z
// and 3 is -x. 100 degrees becomes 145 and gives 1.
std::int32_t AIUTIL_AngleToQuadrant(CAngle a) {
    const CAngle shifted = a + g_AnglePiOver4;
    return static_cast<std::int32_t>(shifted.value * (2.0f / kAnglePi)) & 3;
}
// Works in integers with a slope of 2 to 1 as the edge, about 26.6 degrees from an axis instead of
// 22.5. Near an edge it can thus differ from AIUTIL_AngleToOctant: (9, 20) lies at about 24
// degrees and gives 0 here but 1 there.
std::int32_t AIUTIL_OctantOfDelta(std::int32_t dx, std::int32_t dz) {
    const std::int32_t ax = AbsI(dx), az = AbsI(dz);
    if (az > ax) {
        if (az > 2 * ax)
            return dz >= 0 ? 0 : 4;
    } else if (ax > 2 * az) {
        return dx >= 0 ? 2 : 6;
    }
    // Neither part is more than twice the other here, so both are nonzero and the signs pick the
    // diagonal. The exception is a zero delta, which ends as 5.
    if (dx > 0)
        return dz > 0 ? 1 : 3;
    return dz > 0 ? 7 : 5;
}
// Coordinates are cut to whole numbers before the subtraction, so points closer than a unit can
// fall together and read as a zero delta.
std::int32_t AIUTIL_OctantBetweenPoints(float x1, float z1, float x2, float z2) {
    const auto ix1 = static_cast<std::int32_t>(x1), iz1 = static_cast<std::int32_t>(z1);
    const auto ix2 = static_cast<std::int32_t>(x2), iz2 = static_cast<std::int32_t>(z2);
    return AIUTIL_OctantOfDelta(ix2 - ix1, iz2 - iz1);
}
// An exact diagonal goes to the z axis: (3, 3) gives 0 while (4, 3) gives 1. Equal points give 2.
std::int32_t AIUTIL_QuadrantBetweenPoints(float x1, float z1, float x2, float z2) {
    const std::int32_t dx = static_cast<std::int32_t>(x2) - static_cast<std::int32_t>(x1);
    const std::int32_t dz = static_cast<std::int32_t>(z2) - static_cast<std::int32_t>(z1);
    if (dz > 0)
        return dx > dz ? 1 : dx < -dz ? 3 : 0;
    return dx > -dz ? 1 : dx < dz ? 3 : 2;
}
// Swaps the two sides: 1 with 7, 2 with 6, 3 with 5. 0 and 4 stay, the modulo turning 8 back into
// 0. Expects 0 to 8.
std::int32_t AIUTIL_MirrorOctant(std::int32_t d) {
    return (8 - d) % 8;
}

std::int32_t AIUTIL_OctantOfDirection(float dx, float dz, CAngle facing) {
    // The float chain (atan2, two wraps, the eighth-turn shift and the
    // division) strays from the true angle by a few millionths of a radian and
    // the polynomial below by at most 1e-5: a direction further than kClear
    // from every edge has the same octant either way. Nearer, and for zero,
    // infinite or damaged inputs, the chain itself answers.
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kClear = 2e-4;
    const double ax = dx < 0 ? -double(dx) : double(dx);
    const double az = dz < 0 ? -double(dz) : double(dz);
    const double big = ax > az ? ax : az;
    // A value that is not a number fails the comparison with itself, and the upper limit keeps
    // infinities out. Whatever fails here takes the atan2 path at the end.
    if (dx == dx && dz == dz && big > 0 && big <= 3.4e38 && facing.value >= 0 &&
        facing.value < kAngleTwoPi) {
        // atan of the smaller over the larger, |error| < 1e-5 on [0, 1].
        const double r = (ax > az ? az : ax) / big, r2 = r * r;
        double t = r * (0.9998660 +
                        r2 * (-0.3302995 + r2 * (0.1801410 + r2 * (-0.0851330 + r2 * 0.0208351))));
        // The polynomial only gives the angle from the nearer axis; these three steps unfold it to
        // the full circle. For (1, -1) it starts at 45 degrees, dz < 0 makes it 135, and with
        // facing 0 the shifted 157.5 gives q = 3.5 and octant 3.
        if (ax > az)
            t = kPi / 2 - t;
        if (dz < 0)
            t = kPi - t;
        if (dx < 0)
            t = -t;
        // t lies in [-pi, pi] and the facing in [0, 2pi): s starts above
        // -3pi and at most two turns bring it into [0, 2pi]. Adding turns and
        // multiplying by the eighth-turn's reciprocal move q by far less than
        // kClear, so the octant is the division's wherever it is taken here.
        double s = t - double(facing.value) + kPi / 8;
        while (s < 0)
            s += 2 * kPi;
        const double q = s * (4 / kPi);
        const int k = static_cast<int>(q); // q >= 0: truncation is the floor
        // The distance in radians to the nearer edge of octant k, so that it can be held against
        // kClear.
        const double edge = (q - k < k + 1 - q ? q - k : k + 1 - q) * (kPi / 4);
        if (edge > kClear)
            return k & 7;
    }
    return AIUTIL_AngleToOctant(Direction(dx, dz) - facing);
}

// The octant is counted from the actor's facing, not from the direction between the points alone.
// A quarter turn towards +x is 2 for most actors and 6 for a left-handed one.
std::int32_t AIOBJ_OctantFromTo(const CAIObject* actor, const CFVector3& from,
                                const CFVector3& to) {
    const std::int32_t o =
        AIUTIL_OctantOfDirection(to.x - from.x, to.z - from.z, AIOBJ_GetFacing(actor));
    return LeftHanded(actor) ? AIUTIL_MirrorOctant(o) : o;
}
std::int32_t CAIObject::GetOctantTo(const CAIObject* actor, const float point[3]) {
    // Without an actor nothing is ahead of him.
    if (!actor || !point)
        return 4;
    return AIOBJ_OctantFromTo(actor, AIOBJ_GetPosition(actor),
                              CFVector3(point[0], point[1], point[2]));
}
float CAIObject::DistanceTo(const CFVector3& point) const {
    return MATH_sqrt(AIUTIL_DistSqToVec(this, point));
}
// Runs in a straight line at the present velocity, with no gravity or braking. Without a
// trajectory the actor stays put, and a height below the ice is raised to 0.
CFVector3 CAIObject::PredictPosition(float t) const {
    const CFVector3 p = AIOBJ_GetPosition(this);
    const CFVector3 v = trajectory ? trajectory->velocity : CFVector3(0, 0, 0);
    CFVector3 out(p.x + t * v.x, p.y + t * v.y, p.z + t * v.z);
    if (out.y < 0)
        out.y = 0;
    return out;
}
// With a at z = 0 moving at +5 and b at z = 10 moving at -3, the result is (5 + 3) * 10 / 10 = 8.
// Actors on one spot have no line between them, so 0 is returned before the division.
float AIUTIL_ClosingSpeed(const CAIObject* a, const CAIObject* b) {
    const CFVector3 pa = AIOBJ_GetPosition(a), pb = AIOBJ_GetPosition(b);
    const float dx = pb.x - pa.x, dz = pb.z - pa.z;
    const float d = MATH_sqrt(dx * dx + dz * dz);
    if (d <= 0)
        return 0;
    const CFVector3 va = TWOPLAYER_Velocity(a), vb = TWOPLAYER_Velocity(b);
    return ((va.x - vb.x) * dx + (va.z - vb.z) * dz) / d;
}
// Mirrors whatever the actor's hand, unlike AIOBJ_OctantFromTo, which does so only for a left
// hand.
std::int32_t AIOBJ_MirroredOctantTo(const CAIObject* actor, const CFVector3& point) {
    const CFVector3 p = AIOBJ_GetPosition(actor);
    return AIUTIL_MirrorOctant(
        AIUTIL_AngleToOctant(AIUTIL_AngleToPoint(p, point) - AIOBJ_GetFacing(actor)));
}
// Takes the angle made from n as a fixed direction on the ice and measures it against the facing.
// AIOBJ_FacingOctantTurned instead adds it to the facing and ignores the hand.
std::int32_t AIOBJ_OctantOfTurn(const CAIObject* actor, std::int32_t n) {
    const std::int32_t o = AIUTIL_AngleToOctant(CAngle::Scale(n) - AIOBJ_GetFacing(actor));
    return LeftHanded(actor) ? AIUTIL_MirrorOctant(o) : o;
}
std::int32_t AIOBJ_FacingOctantTurned(const CAIObject* actor, std::int32_t n) {
    return AIUTIL_AngleToOctantFast(AIOBJ_GetFacing(actor) + CAngle::Scale(n));
}

// Puts p0 + t * (p1 - p0) into the circle's equation and solves the quadratic for t. From (-10, 0)
// to (10, 0) with r = 5: a = 400, b = -400, c = 75, root = 200, so t is 0.25 and 0.75 and the hits
// lie at x = -5 and 5.
std::int32_t AIUTIL_SegmentCircle(const CFVector3& p0, const CFVector3& p1, float r,
                                  AICircleHit* out1, AICircleHit* out2) {
    const float dx = p1.x - p0.x, dz = p1.z - p0.z;
    const float a = dx * dx + dz * dz;
    const float b = 2.0f * (dx * p0.x + dz * p0.z);
    const float c = p0.x * p0.x + p0.z * p0.z - r * r;
    const float disc = b * b - 4.0f * a * c;
    // A segment without length would divide by zero below. A discriminant of exactly 0, a touching
    // line, goes on and counts as two equal hits.
    if (a == 0 || disc < 0)
        return 0;
    const float root = MATH_sqrt(disc);
    const float t[2] = {(-b - root) / (2.0f * a), (-b + root) / (2.0f * a)};
    AICircleHit* outs[2] = {out1, out2};
    std::int32_t hits = 0;
    for (float ti : t) {
        if (ti < 0 || ti > 1)
            continue;
        // Outputs fill in the order of the hits found, so a segment that starts inside and leaves
        // has its one hit in out1. valid is only ever set, not cleared; the returned count tells
        // which outputs are fresh. A null output is still counted.
        if (AICircleHit* o = outs[hits]) {
            o->valid = 1;
            o->point.x = p0.x + ti * dx;
            o->point.z = p0.z + ti * dz;
            o->t = ti;
        }
        ++hits;
    }
    return hits;
}

// The signs of the gap and of dir.z must agree, which keeps the crossing from lying behind the
// start. Height follows the straight ray. On false, out keeps its old x and y.
bool AIUTIL_RayToPlaneZ(const CFVector3& start, const CFVector3& dir, CFVector3* out) {
    const float e = out->z - start.z;
    if ((e > 0) != (dir.z > 0) || dir.z == 0)
        return false;
    const float t = e / dir.z;
    out->x = start.x + t * dir.x;
    out->y = start.y + t * dir.y;
    return true;
}

namespace {
// The crossing along one axis. A line without extent on the given axis has
// none; a crossing beyond the integer range is not written either.
float LineAt(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1, std::int32_t given,
             std::int32_t* out) {
    if (b1 == b0)
        return 0;
    // The ratio is not held to 0..1, so points beyond the ends are extrapolated. From (0, 0) to
    // (10, 20) with z = 5 it is 0.25, and the step of 2.5 is cut to x = 2.
    const float r = static_cast<float>(given - b0) / static_cast<float>(b1 - b0);
    const float step = static_cast<float>(a1 - a0) * r;
    // Converting a float outside the integer range is undefined, so the range is checked first.
    // The sum is then made in 64 bits, because adding a0 can overflow again.
    if (!(step > -2147483648.0f && step < 2147483648.0f))
        return r;
    const std::int64_t v = std::int64_t(a0) + static_cast<std::int32_t>(step);
    if (v >= INT32_MIN && v <= INT32_MAX)
        *out = static_cast<std::int32_t>(v);
    return r;
}
} // namespace

float AIUTIL_LineXAtZ(const AIIntPoint& p0, const AIIntPoint& p1, AIIntPoint* io) {
    return LineAt(p0.x, p1.x, p0.z, p1.z, io->z, &io->x);
}
float AIUTIL_LineZAtX(const AIIntPoint& p0, const AIIntPoint& p1, AIIntPoint* io) {
    const float r = LineAt(p0.z, p1.z, p0.x, p1.x, io->x, &io->z);
    return r < 0 ? -r : r;
}

// Distance is measured from the point, but the angle from the actor. The whole list is walked, so
// its order matters only for ties, where the first one found stays. Returns null if nobody passes.
CAIObject* AIUTIL_FindNearestPlayer(const CAIObject* actor, const CFVector3& point, int team,
                                    float maxd2, float maxangle, CAngle direction, bool useangle,
                                    float mind2) {
    if (team != 0 && team != 1)
        return nullptr;
    CAIObject* best = nullptr;
    float bestd2 = 0;
    for (const Skater* s = TEAMLIST_First(team, TEAMLIST_PUCK); s;
         s = TEAMLIST_Next(s, TEAMLIST_PUCK)) {
        CAIObject* p = AIOBJ_Get(s->handle);
        if (!p || p == actor || p->kind == 1 || SKATER_IsGoalie(p->handle))
            continue;
        const float d2 = AIUTIL_DistSqToVec(p, point);
        // Both limits are squared distances and exclusive. Written as a negation, the test also
        // drops a distance that is not a number.
        if (!(d2 > mind2 && d2 < maxd2))
            continue;
        if (useangle && CAngle::Magnitude(direction - AIUTIL_AngleBetween(actor, p)) > maxangle)
            continue;
        if (!best || d2 < bestd2) {
            best = p;
            bestd2 = d2;
        }
    }
    return best;
}

// A player without a control record is not held back by the flag test; the other conditions still
// apply.
bool AIOBJ_IsAvailablePlayer(const CAIObject* actor) {
    if (!actor || (actor->kind != 0 && actor->kind != 1) || !actor->shown)
        return false;
    const Skater* s = SKATER_Get(actor->handle);
    if (!s || s->outOfGame != 0 || s->status != 2)
        return false;
    const SAIControl* c = AI_GetControl(actor->handle);
    return !c || (c->flags & 0x102) == 0;
}

// Adds two neighbouring 10-bit fields of the setup word, so the result lies between 0 and 2046;
// without an actor it is 0.
float AIUTIL_BodySize(const CAIObject* actor) {
    const std::uint32_t w = actor ? SKATER_SetupWord0(actor->handle) : 0;
    return static_cast<float>((w & 0x3FF) + ((w >> 10) & 0x3FF));
}

// Only a player of the team in possession can be offside. The line itself counts as not crossed:
// with a line at 30, say, a player at 31 is offside while the puck is at 30, and no longer once it
// is past 30.
bool AIOBJ_IsOffside(const CAIObject* actor) {
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    const tPuck* puck = PUCK_Get();
    const Coach* attacking = AI_GetPossessionCoach();
    if (!s || !puck || !attacking || s->team != attacking->team)
        return false;
    const float b = AIARENA_Get().blueline;
    const float z = AIOBJ_GetPosition(actor).z, pz = puck->position[2];
    if (SKATER_AttackDirection(s))
        return z > b && pz <= b;
    return z < -b && pz >= -b;
}

// An octant outside -1 to 8 leaves the stored code alone. Code 0 stands for octants 4 to 6 but is
// also the starting value and the getter's answer for a missing actor.
void AIOBJ_SetSweepDirection(CAIObject* actor, std::int32_t octant) {
    if (!actor || actor->handle >= AI_HANDLES)
        return;
    std::int32_t& c = s_sweep[actor->handle];
    if (octant == -1 || octant == 8)
        c = 3;
    else if (octant == 0 || octant == 7)
        c = 2;
    else if (octant >= 1 && octant <= 3)
        c = 1;
    else if (octant >= 4 && octant <= 6)
        c = 0;
}
std::int32_t AIOBJ_GetSweepDirection(const CAIObject* actor) {
    return actor && actor->handle < AI_HANDLES ? s_sweep[actor->handle] : 0;
}

// The steps must keep their order: score, then manpower, then the clamp to 0..4, then the empty
// net, then the game mode's cap. Previous 2 and 1, two goals down with 400 seconds left in period
// 2, give 4 and 3; one skater more adds 2, the clamp makes both 4, and game mode 0 or 1 cuts them
// to 1.
AIPressure COACH_ComputeAutoPressure(const AutoPressureInput& in) {
    std::int32_t o = static_cast<std::int32_t>((in.previousword >> 27) & 7);
    std::int32_t p = static_cast<std::int32_t>((in.previousword >> 24) & 7);
    const std::int32_t d = in.goalsfor - in.goalsagainst;
    const std::int32_t s = in.secondsleft;
    bool ordinary = true;
    if (in.period == 2 && d < 0 && s <= 600) {
        ordinary = false;
        if (s <= 180 || d <= -3) {
            o = p = 4;
        } else {
            o -= d; // d = -1 or -2 adds 1 or 2
            p -= d;
        }
    }
    if (ordinary) {
        // Between one goal down and two up, offence keeps its previous value. Defence eases off
        // sooner, by 1 at a lead of two and by 2 at three. Three or more down sets both to 4.
        o = d > 3 ? 0 : d == 3 ? o - 1 : d >= -1 ? o : d == -2 ? o + 1 : 4;
        p = d > 3 ? 0 : d == 3 ? p - 2 : d == 2 ? p - 1 : d >= -1 ? p : d == -2 ? p + 1 : 4;
    }
    const std::int32_t a = in.allowed, b = in.otherallowed;
    // The tests add up: one skater more gives 2, two or more give 3, and the same with a minus
    // sign when short.
    std::int32_t m = 0;
    if (a > b + 1)
        m += 1;
    if (a > b)
        m += 2;
    if (b > a + 1)
        m -= 1;
    if (b > a)
        m -= 2;
    o += m;
    p += m;
    o = o < 0 ? 0 : o > 4 ? 4 : o;
    p = p < 0 ? 0 : p > 4 ? 4 : p;
    if (!in.goalieinnet)
        o = p = 4;
    if (in.gamemode == 0 || in.gamemode == 1) {
        o = o > 1 ? 1 : o;
        p = p > 1 ? 1 : p;
    }
    return {o, p};
}

// Both fields are cleared before the new values go in, and the masks keep a value from spilling
// into neighbouring bits.
std::uint32_t COACH_WritePressure(std::uint32_t strategy, const AIPressure& p) {
    strategy &= ~((7u << 27) | (7u << 24));
    return strategy | (static_cast<std::uint32_t>(p.offence) & 7u) << 27 |
           (static_cast<std::uint32_t>(p.defence) & 7u) << 24;
}

// Starts from wordC but writes to wordD, so repeated calls in the same situation give the same
// result instead of climbing step by step. It does not check whether a controller plays the team;
// that is left to the caller.
void COACH_AutoPressure(Coach* coach) {
    if (!coach || coach->team > 1)
        return;
    const int t = coach->team;
    const Coach* other = COACH_Get(1 - t);
    GameTeamRecord& team = g_GameData.team[t];
    AutoPressureInput in{};
    in.previousword = team.wordC;
    in.goalsfor = coach->score;
    in.goalsagainst = other ? other->score : 0;
    in.period = MATCH().period;
    in.secondsleft = MATCH().secondsleft;
    in.allowed = coach->skatersAllowed;
    // Without an opposing coach both counts are equal, so manpower changes nothing.
    in.otherallowed = other ? other->skatersAllowed : coach->skatersAllowed;
    in.goalieinnet = coach->goalieInNet != nullptr;
    in.gamemode = static_cast<std::int32_t>(GAMEOPT_GetWord() & 3);
    team.wordD = COACH_WritePressure(team.wordD, COACH_ComputeAutoPressure(in));
}

// The block points at the live array, not at a copy, so writing through it changes the codes
// directly. Other indices give an empty block.
StateBlock AIUTIL_SweepState(int index) {
    return index == 0 ? StateBlock{&s_sweep, sizeof s_sweep} : StateBlock{};
}
