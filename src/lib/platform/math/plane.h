// A plane n . p + d = 0. The normal is unit length only where the builder says so.
#pragma once

#include "lib/platform/math/vector.h"

struct CFPlane {
    CFVector3 n;
    float d;

    // Normal (nx, ny, nz) normalised, through (px, py, pz).
    void Set(float px, float py, float pz, float nx, float ny, float nz);
    void SetFromPointNormal(const CFVector3& p, const CFVector3& normal); // normal kept as given
    // Normal = normalised (p2 - p1) x (p0 - p1).
    void SetFromPoints(const CFVector3& p0, const CFVector3& p1, const CFVector3& p2);

    // One-sided: a hit only for a ray that starts on or in front of the plane
    // and runs against the normal. Returns 1 and writes point and t on a hit,
    // else 0 and writes nothing. t may be null.
    int IntersectRay(const CFVector3& origin, const CFVector3& dir, CFVector3* point,
                     float* t) const;
    // Two-sided; 0 when the line is parallel (|n . dir| < 0.00001). t may be null.
    int IntersectLine(const CFVector3& point, const CFVector3& dir, CFVector3* hit, float* t) const;
    // The ray test for the segment a-b (dir = b - a): also 0 when the plane
    // lies beyond b.
    bool IntersectSegment(const CFVector3& a, const CFVector3& b, CFVector3* hit) const;
    int RayDistance(const CFVector3& origin, const CFVector3& dir, float* t) const;
    // n . p + d: 0 on the plane, positive on the side the normal points to.
    float SignedDistance(const CFVector3& p) const { return n.x * p.x + n.y * p.y + n.z * p.z + d; }
};
static_assert(sizeof(CFPlane) == 16);
