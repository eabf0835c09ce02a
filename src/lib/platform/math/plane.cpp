/*
 * Builds planes as a normal n and offset d, with n . p + d = 0 on the plane, and intersects them
 * with rays, lines and segments. Rays and segments share RayDistance and hit only from the side n
 * points to; lines hit from either side.
 */
#include "lib/platform/math/plane.h"

namespace {
float dot(const CFVector3& a, const CFVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

void CFPlane::Set(float px, float py, float pz, float nx, float ny, float nz) {
    n = {nx, ny, nz};
    n.Normalize();
    d = -dot(n, {px, py, pz});
}

void CFPlane::SetFromPointNormal(const CFVector3& p, const CFVector3& normal) {
    n = normal;
    // The normal is stored unscaled, so d is a true distance only if the caller passes a unit
    // vector.
    d = -dot(n, p);
}

void CFPlane::SetFromPoints(const CFVector3& p0, const CFVector3& p1, const CFVector3& p2) {
    const CFVector3 a{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const CFVector3 b{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    // The normal faces the side from which p0, p1, p2 run counter-clockwise in right-handed axes;
    // collinear points define none.
    n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    n.Normalize();
    d = -dot(n, p0);
}

int CFPlane::RayDistance(const CFVector3& origin, const CFVector3& dir, float* t) const {
    const float den = dot(n, dir);
    if (den >= 0) {
        return 0;
    }
    const float num = dot(n, origin) + d;
    if (num < 0) {
        return 0;
    }
    *t = -num / den;
    return 1;
}

int CFPlane::IntersectRay(const CFVector3& origin, const CFVector3& dir, CFVector3* point,
                          float* t) const {
    float u;
    if (!RayDistance(origin, dir, &u)) {
        return 0;
    }
    *point = {origin.x + u * dir.x, origin.y + u * dir.y, origin.z + u * dir.z};
    if (t) {
        *t = u;
    }
    return 1;
}

int CFPlane::IntersectLine(const CFVector3& point, const CFVector3& dir, CFVector3* hit,
                           float* t) const {
    const float den = dot(n, dir);
    if (den > -0.00001f && den < 0.00001f) {
        return 0;
    }
    // u may be negative, as the line extends both ways from point.
    const float u = -(dot(n, point) + d) / den;
    *hit = {point.x + u * dir.x, point.y + u * dir.y, point.z + u * dir.z};
    if (t) {
        *t = u;
    }
    return 1;
}

bool CFPlane::IntersectSegment(const CFVector3& a, const CFVector3& b, CFVector3* hit) const {
    const CFVector3 dir{b.x - a.x, b.y - a.y, b.z - a.z};
    float u;
    // dir spans the whole segment, so u is a fraction: z from 5 to 1 against the plane z = 2 gives
    // 3 / 4. Reversing the ends misses.
    if (!RayDistance(a, dir, &u) || u > 1) {
        return false;
    }
    *hit = {a.x + u * dir.x, a.y + u * dir.y, a.z + u * dir.z};
    return true;
}
