/*
 * Tests whether moving bodies meet during a tick, with swept spheres for the blade, body and bone
 * probes and with separating axes for boxes. The sphere tests build capsules from last tick's and
 * this tick's positions and reduce them to one relative movement. The box tests store the axis,
 * kind and distance in the pair, which the normal functions read afterwards and the next test uses
 * as its first guess. A box test returns false when the boxes are apart.
 */
#include "cmn/ai/core/proximity.h"

#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/platform/math/trig.h"

#include <initializer_list>

namespace {

struct V3 {
    float x, y, z;
};

V3 Of(const CFVector4& v) {
    return {v.x, v.y, v.z};
}
V3 Of(const float v[3]) {
    return {v[0], v[1], v[2]};
}
V3 Of(const CFVector3& v) {
    return {v.x, v.y, v.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(V3 a) {
    return MATH_sqrt(Dot(a, a));
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Abs(float v) {
    return v < 0.0f ? -v : v;
}
CFVector4 Point(V3 v) {
    return {v.x, v.y, v.z, 1.0f};
}

const BODYCOLL_Box* BoxAt(Addr32 a) {
    // An empty address, no arena or memory that is not committed all give null, which the box
    // tests treat as no contact.
    if (a == 0 || !ARENA_base() || !ARENA_committed(ARENA_toptr(a), sizeof(BODYCOLL_Box)))
        return nullptr;
    return static_cast<const BODYCOLL_Box*>(ARENA_toptr(a));
}

// Where the bone probe was drawn last tick, else where the pose has it now.
CFVector4 CachedOrCurrent(const CSkelTrajectory* actor, int probe, const CFVector4& current) {
    CFVector4 v;
    if (FEACTOR_GetBonePosition(&v, probe, actor->handle, actor->side))
        return {v.x, v.y, v.z, 1.0f};
    return current;
}

// The test axis k in A's frame: A's axes, B's axes (columns of the relative
// rotation), then A axis i x B axis j.
V3 AxisInA(const BODYCOLL_BoxPair* pair, int k) {
    // For k = 10 the edge pair is 4 / 3 = 1 and 4 % 3 = 1, so A's axis 1 x B's axis 1. These
    // products are not unit length, so distances along them are scaled.
    const auto& r = pair->rotation;
    if (k < 3) {
        V3 e{0, 0, 0};
        (k == 0 ? e.x : k == 1 ? e.y : e.z) = 1.0f;
        return e;
    }
    if (k < 6)
        return {r[0][k - 3], r[1][k - 3], r[2][k - 3]};
    return Cross(AxisInA(pair, (k - 6) / 3), AxisInA(pair, 3 + (k - 6) % 3));
}

} // namespace

void BODYCOLL_MakeCapsule(BODYCOLL_Capsule* out, float radius, const CSkelTrajectory* actor,
                          const CFVector4* endB, const CFVector4* endA) {
    out->radius = radius;
    // endB must be set before endA, which may fall back to it; the capsule then has no length.
    if (endB) {
        out->endB = *endB;
    } else {
        actor->GetBonePosition(kProbeBlade, &out->endB, actor->side);
    }
    out->endA = endA ? *endA : CachedOrCurrent(actor, kProbeBlade, out->endB);
}

bool BODYCOLL_MovingSpheresTouch(const BODYCOLL_Capsule* p, const BODYCOLL_Capsule* q) {
    const V3 p0 = Of(p->endA), q0 = Of(q->endA);
    // Taking q's movement from p's lets q stand still at its start.
    const V3 m = (Of(p->endB) - p0) - (Of(q->endB) - q0);
    const float l = Length(m);
    V3 c = p0;
    if (l > 0.0f) {
        const V3 u = m * (1.0f / l);
        float s = Dot(u, q0 - p0);
        // Clamping keeps the nearest point within the tick's movement. If p goes from 0 to 10
        // along x and q stands at (4, 3, 0), s is 4 and the gap 3, so radii 2 and 1 just touch.
        s = s < 0.0f ? 0.0f : (s > l ? l : s);
        c = p0 + u * s;
    }
    return Length(c - q0) - p->radius - q->radius <= 0.0f;
}

bool BODYCOLL_CapsuleContact(const CSkelTrajectory* actor, const CSkelTrajectory* other,
                             float radius, const CFVector4* endB, const CFVector4* endA) {
    BODYCOLL_Capsule mine, theirs;
    BODYCOLL_MakeCapsule(&mine, radius, actor, endB, endA);
    // The other actor is one sphere that goes from its previous to its current position.
    theirs.endA = Point(Of(other->previousPosition));
    theirs.endB = Point(Of(other->position));
    theirs.radius = other->bodyRadius;
    return BODYCOLL_MovingSpheresTouch(&mine, &theirs);
}

bool BODYCOLL_HandsContact(const CSkelTrajectory* actor, const CSkelTrajectory* other, float radius,
                           const CFVector4* endB, const CFVector4* endA) {
    BODYCOLL_Capsule mine;
    BODYCOLL_MakeCapsule(&mine, radius, actor, endB, endA);
    for (int probe : {kProbeFoot, kProbeOtherFoot}) {
        BODYCOLL_Capsule part;
        // The probes are plain points, so only the actor's radius gives the contact its reach.
        part.radius = 0.0f;
        other->GetBonePosition(probe, &part.endB, other->side);
        part.endA = CachedOrCurrent(other, probe, part.endB);
        if (BODYCOLL_MovingSpheresTouch(&part, &mine))
            return true;
    }
    return false;
}

bool BODYCOLL_BoxSweepSeparation(const CFVector4& motion, BODYCOLL_BoxPair* pair, bool onlyCached) {
    const BODYCOLL_Box* a = pair ? BoxAt(pair->boxA) : nullptr;
    const BODYCOLL_Box* b = pair ? BoxAt(pair->boxB) : nullptr;
    if (!a || !b)
        return false;
    // With onlyCached the rotation from an earlier full call is used again, so one must have
    // filled it.
    if (!onlyCached)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                pair->rotation[i][j] = Dot(Of(a->rotation[i]), Of(b->rotation[j]));
    const V3 offsetWorld = Of(b->centre) - Of(a->centre);
    V3 offset, move;
    for (int i = 0; i < 3; ++i) {
        (&offset.x)[i] = Dot(offsetWorld, Of(a->rotation[i]));
        (&move.x)[i] = Dot(Of(motion), Of(a->rotation[i]));
    }
    const V3 ha = Of(a->half), hb = Of(b->half);
    // The axis that last separated the boxes is tried first, since it will often do so again and
    // end the test early.
    const int cached = pair->kind == 4 || pair->axis < 0 || pair->axis > 14 ? 0 : pair->axis;
    for (int step = 0; step < 16; ++step) {
        // Step 0 takes the cached axis and steps 1 to 15 take axes 0 to 14, skipping the cached
        // one.
        const int k = step == 0 ? cached : step - 1;
        if (step > 0 && (onlyCached || k == cached))
            continue;
        const V3 l = AxisInA(pair, k);
        const float ra = ha.x * Abs(l.x) + ha.y * Abs(l.y) + ha.z * Abs(l.z);
        const float rb = hb.x * Abs(Dot(l, AxisInA(pair, 3))) +
                         hb.y * Abs(Dot(l, AxisInA(pair, 4))) +
                         hb.z * Abs(Dot(l, AxisInA(pair, 5)));
        const float r = ra + rb;
        // Parallel edges give a zero axis, which would otherwise pass as separating.
        if (r <= 0.0f)
            continue; // a degenerate cross product
        const float v = Dot(l, offset);
        const float s = v + Dot(l, move);
        // Opposite signs mean the centres passed each other on this axis, so it does not separate
        // them even if they end far apart. With v = 5, s = -4 and r = 3 the distance is -7.
        if (s * v < 0.0f) {
            if (k == cached) {
                pair->kind = 1;
                pair->distance = -(Abs(s) + r);
            }
        } else if (Abs(s) >= r) {
            // One separating axis is enough. It is kept for the next call.
            pair->axis = k;
            pair->distance = 0.0f;
            pair->kind = 3;
            return false;
        } else if (k == cached) {
            // The distance is negative by the overlap at the end of the move: s = 2 and r = 3 give
            // -1.
            pair->kind = 2;
            pair->distance = Abs(s) - r;
        }
    }
    return true;
}

void BODYCOLL_BoxSeparationNormal(CFVector4* normal, float* distance,
                                  const BODYCOLL_BoxPair* pair) {
    const BODYCOLL_Box* a = BoxAt(pair->boxA);
    const BODYCOLL_Box* b = BoxAt(pair->boxB);
    float d = pair->distance;
    const int k = pair->axis;
    if (a && b && k >= 0 && k <= 14) {
        V3 n;
        if (k < 3) {
            n = Of(a->rotation[k]);
        } else if (k < 6) {
            n = Of(b->rotation[k - 3]);
        } else {
            // The indices must match those of AxisInA, or the normal would belong to another axis.
            n = Cross(Of(a->rotation[(k - 6) / 3]), Of(b->rotation[(k - 6) % 3]));
            const float len = Length(n);
            if (len > 0.0f) {
                n = n * (1.0f / len);
                // The distance was measured along the unscaled product, so it shrinks or grows
                // with it: -1 at length 0.5 is really -2.
                d /= len;
            }
        }
        // Turns the normal so that it points from A to B.
        if (Dot(n, Of(b->centre) - Of(a->centre)) < 0.0f)
            n = n * -1.0f;
        *normal = {n.x, n.y, n.z, 0.0f};
    }
    *distance = d;
}

float BODYCOLL_BoxReach(const BODYCOLL_Box* box, const CFVector4& d) {
    const auto& r = box->rotation;
    return Abs((r[0][0] + r[0][1] + r[0][2]) * box->half[0] * d.x) +
           Abs((r[1][0] + r[1][1] + r[1][2]) * box->half[1] * d.y) +
           Abs((r[2][0] + r[2][1] + r[2][2]) * box->half[2] * d.z);
}

bool BODYCOLL_AABoxSweepSeparation(const CFVector4& motion, BODYCOLL_BoxPair* pair,
                                   bool onlyCached) {
    const BODYCOLL_Box* a = pair ? BoxAt(pair->boxA) : nullptr;
    const BODYCOLL_Box* b = pair ? BoxAt(pair->boxB) : nullptr;
    if (!a || !b)
        return false;
    // The boxes' rotations are not read; the world axes serve for both, which leaves three axes to
    // test.
    const float m[3] = {motion.x, motion.y, motion.z};
    const int cached = pair->kind == 4 || pair->axis < 0 || pair->axis > 2 ? 0 : pair->axis;
    for (int step = 0; step < 4; ++step) {
        const int k = step == 0 ? cached : step - 1;
        if (step > 0 && (onlyCached || k == cached))
            continue;
        const float g = b->centre[k] - a->centre[k];
        const float d = g + m[k];
        const float r = a->half[k] + b->half[k];
        if (d * g < 0.0f) {
            if (k == cached) {
                pair->kind = 1;
                pair->distance = 0.0f;
            }
        } else if (r <= Abs(g)) {
            // To separate, the boxes must be apart at the start and at the end, on the same side.
            if (r <= Abs(d)) {
                pair->axis = k;
                pair->distance = 0.0f;
                pair->kind = 3;
                return false;
            }
            // Apart at the start but overlapping at the end: g = 10, a move of -8 and r = 5 give d
            // = 2 and a distance of -3.
            if (k == cached) {
                pair->kind = 2;
                pair->distance = Abs(d) - r;
            }
        } else if (k == cached) {
            // Already overlapping at the start, so the distance comes from the start and the
            // movement plays no part.
            pair->kind = 0;
            pair->distance = Abs(g) - r;
        }
    }
    return true;
}

void BODYCOLL_AABoxSeparationNormal(CFVector4* normal, float* distance,
                                    const BODYCOLL_BoxPair* pair) {
    const BODYCOLL_Box* a = BoxAt(pair->boxA);
    const BODYCOLL_Box* b = BoxAt(pair->boxB);
    const int k = pair->axis;
    if (a && b && k >= 0 && k <= 2) {
        float n[3] = {0, 0, 0};
        // Points from A to B; equal centres give the positive direction. The axis has unit length,
        // so the distance needs no scaling.
        n[k] = b->centre[k] < a->centre[k] ? -1.0f : 1.0f;
        *normal = {n[0], n[1], n[2], 0.0f};
    }
    *distance = pair->distance;
}
