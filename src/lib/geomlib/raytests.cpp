// Swept-sphere tests: a sphere of radius r moved from S along the unit
// direction D for a length L (ending at E) against spheres, boxes, cones and
// meshes. Each adds at most one contact (meshes: one per face).
#include "lib/geomlib/pairtests.h"
#include "lib/geomlib/shapes.h"
#include "lib/geomlib/vecmath.h"

namespace GEOMLIB {

using namespace vm;

namespace {

constexpr float kParallel = 0.0000000001f;
constexpr float kPlaneTolerance = 0.0001f;
constexpr float kDegenerate = 0.00001f;
constexpr float kFar = 10000000.0f;

// Null when there is no library or AllocContact yields nothing; the tests then return null, just
// as for a miss, so a caller cannot tell the two apart.
CContact* NewContact() {
    CGeomLib* lib = GeomLibIfAny();
    return lib ? lib->AllocContact() : nullptr;
}

// The contact has to be on the list already, since it is released through the list's Remove.
void GiveBack(CContactList* list, CContact* c) {
    list->Remove(c);
}

// Turns a distance into a fraction of the sweep: t 2 over length 8 gives 0.25. A zero or negative
// length and a negative t give 0; there is no upper clamp, so callers reject t beyond their limit
// first.
float KeyOf(float t, float length) {
    if (!(length > 0.0f))
        return 0.0f;
    const float k = t / length;
    return k > 0.0f ? k : 0.0f;
}

// The fields every sweep contact shares: the plane through point with
// normal n, point on A at the end of the sweep, depth past the plane.
void Fill(CContact* c, const CGeomRay& ray, CGeomShape* b, const CMaterial* matB,
          const CFVector4& point, const CFVector4& n, float key) {
    c->key = key;
    c->shapeA = const_cast<CGeomRay*>(&ray);
    c->shapeB = b;
    c->materialA = ray.material;
    c->materialB = matB;
    c->point = V3(point);
    c->plane = PlaneAt(point, n);
    // The sphere's deepest point against the plane once the sweep has run its full length, not at
    // the moment of touching.
    const CFVector4 onA = Sub(ray.worldEnd, Mul(n, ray.radius));
    c->pointA = V3(onA);
    c->pointB = V3(point);
    // Positive when the sweep ends past the plane: with a floor at height 0, an end height of -1
    // and radius 0.5, onA lies at -1.5 and the depth is 1.5. Several callers overwrite this with a
    // depth of their own.
    c->depth = -PlaneValue(c->plane, onA);
}

// Some unit vector perpendicular to a.
CFVector4 AnyPerpendicular(const CFVector4& a) {
    // Picks a helper axis that cannot be close to parallel with the unit vector a. If a.x squared
    // is at least 0.5, a.y squared is at most 0.5, so the remainder passed to Unit never shrinks
    // towards zero.
    const CFVector4 t = (a.x * a.x < 0.5f) ? CFVector4{1, 0, 0, 0} : CFVector4{0, 1, 0, 0};
    return Unit(Sub(t, Mul(a, Dot(t, a))));
}

// Shrinks the moving sphere to a point and grows the target to m, the sum of both radii, then
// solves for the first root along D. It also serves the cone caps, so b and matB name the shape to
// report, which need not be a sphere.
CContact* SweepSphere(CGeomRay& ray, const CFVector4& centre, float radius, CGeomShape* b,
                      const CMaterial* matB, CContactList* list) {
    const CFVector4& S = ray.worldStart;
    const CFVector4& D = ray.worldDirection;
    const float r = ray.radius;
    const float m = radius + r;
    const CFVector4 w = Sub(centre, S);
    const float ww = Len2(w);
    // Already overlapping at the start: the contact gets key 0 and a normal from the centre
    // towards S.
    if (ww < m * m) {
        CContact* c = NewContact();
        if (!c)
            return nullptr;
        const float lw = MATH_sqrt(ww);
        // Coinciding centres give no direction, so the normal falls back to facing against the
        // travel and the division by zero is avoided.
        const CFVector4 n = lw > 0.0f ? Mul(w, -1.0f / lw) : Neg(D);
        Fill(c, ray, b, matB, Add(centre, Mul(n, radius)), n, 0.0f);
        // Replaces the depth from Fill, measured at the end of the sweep, with the overlap at its
        // start.
        c->depth = m - lw;
        list->Insert(c);
        return c;
    }
    const float bb = Dot(w, D);
    if (bb < 0.0f)
        return nullptr;
    // Squared distance from the centre to the sweep's line; beyond m the line misses the grown
    // sphere altogether.
    const float f = ww - bb * bb;
    if (f > m * m)
        return nullptr;
    // The nearer root. A centre 10 ahead on the line with m 2 gives 10 - 2 = 8. S is outside and
    // the centre is not behind it here, so t is not negative.
    const float t = bb - MATH_sqrt(m * m - f);
    if (t > ray.length)
        return nullptr;
    CContact* c = NewContact();
    if (!c)
        return nullptr;
    const CFVector4 P = Add(S, Mul(D, t));
    const CFVector4 n = Unit(Sub(P, centre));
    Fill(c, ray, b, matB, Sub(P, Mul(n, r)), n, KeyOf(t, ray.length));
    list->Insert(c);
    return c;
}

} // namespace

CContact* RaySphere(CGeomShape* rayShape, CGeomShape* sphereShape, CContactList* list) {
    CGeomRay& ray = *static_cast<CGeomRay*>(rayShape);
    CGeomSphere& s = *static_cast<CGeomSphere*>(sphereShape);
    return SweepSphere(ray, s.worldCentre, s.radius, &s, s.material, list);
}

// Slab test of the point S against the box with each half extent grown by r. The grown box keeps
// square corners, so near edges and corners it reaches further than a true rounded sweep would.
CContact* RayBox(CGeomShape* rayShape, CGeomShape* boxShape, CContactList* list) {
    CGeomRay& ray = *static_cast<CGeomRay*>(rayShape);
    CGeomOBB& box = *static_cast<CGeomOBB*>(boxShape);
    const CFVector4& S = ray.worldStart;
    const CFVector4& D = ray.worldDirection;
    const float r = ray.radius;
    const float L = ray.length;
    const CFVector4 w = Sub(Row(box.worldFrame, 3), S);
    const float h[3] = {box.half.x, box.half.y, box.half.z};
    float tin = -kFar, tout = kFar;
    CFVector4 nin{0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const CFVector4 a = Row(box.worldFrame, k);
        const float g = Dot(a, D);
        // u is the centre's distance from S along this axis. With u 10, half extent 1, r 0.5 and g
        // 1, the slab is entered at 8.5 and left at 11.5.
        const float u = Dot(a, w);
        const float v = h[k] + r;
        if (g * g > kParallel) {
            float t0 = (u - v) / g, t1 = (u + v) / g;
            if (t0 > t1) {
                const float x = t0;
                t0 = t1;
                t1 = x;
            }
            if (t0 > tin) {
                tin = t0;
                // The latest entry over the three axes is the face actually hit, so its normal is
                // kept along with tin.
                nin = g > 0.0f ? Neg(a) : a; // against the travel
                nin.w = 0.0f;
            }
            if (t1 < tout)
                tout = t1;
            // The slab intervals no longer share a stretch, or the box lies wholly behind S.
            if (tin > tout || tout < 0.0f)
                return nullptr;
        } else if ((u < 0 ? -u : u) > v) {
            return nullptr;
        }
    }
    if (tin >= -r) {
        if (tin < 0.0f || tin > L + r)
            return nullptr;
        CContact* c = NewContact();
        if (!c)
            return nullptr;
        const CFVector4 P = Add(S, Mul(D, tin));
        // The key is taken over L + r, the same limit tin was tested against, which keeps it at or
        // below 1.
        Fill(c, ray, &box, box.material, Sub(P, Mul(nin, r)), nin, KeyOf(tin, L + r));
        list->Insert(c);
        return c;
    }
    // tout still at kFar means no axis had any travel along it, so nin was never set and there is
    // no normal to report.
    if (!(tout >= 0.0f && tout < kFar))
        return nullptr;
    CContact* c = NewContact();
    if (!c)
        return nullptr;
    const CFVector4 n = Neg(nin);
    Fill(c, ray, &box, box.material, Sub(S, Mul(n, r)), n, 0.0f);
    c->depth = kNoDepth; // not measured from deep inside
    list->Insert(c);
    return c;
}

// ---- cone

namespace {

// A flat end: plane value g of S (positive outside), travel along the
// plane normal k (negative when moving in), end centre and radius.
CContact* FlatEnd(CGeomRay& ray, CGeomCone& cone, const CFPlane& plane, const CFVector4& centre,
                  float rEnd, float g, CContactList* list) {
    const CFVector4& S = ray.worldStart;
    const CFVector4& D = ray.worldDirection;
    const float r = ray.radius;
    // The sign is flipped here, so k is positive when the sphere moves in through the end; a
    // parallel or outward sweep stops at once.
    const float k = -Dot(plane.n, D);
    if (!(k > 0.0f))
        return nullptr;
    // Distance until the sphere touches the plane: g 5, r 1 and k 0.5 give t 8.
    const float t = (g - r) / k;
    if (t > ray.length)
        return nullptr;
    const CFVector4 P = Add(S, Mul(D, t));
    const CFVector4 off = Sub(P, centre);
    const CFVector4 n = V4(plane.n, 0.0f);
    // The centre at touching time is close enough to the end's middle to count as a hit on the
    // flat face. The contact then takes the end plane itself, and its depth is measured from S,
    // not from the end of the sweep.
    if (Len2(off) <= rEnd * rEnd) {
        CContact* c = NewContact();
        if (!c)
            return nullptr;
        Fill(c, ray, &cone, cone.material, P, n, KeyOf(t, ray.length));
        c->plane = plane;
        c->depth = r - PlaneValue(plane, S);
        list->Insert(c);
        return c;
    }
    // Past the disc, the sweep is tried against one point Q, rEnd away from the centre towards P,
    // by solving for the moment the centre comes within r of it.
    const CFVector4 Q = Add(centre, Mul(Unit(off), rEnd));
    const CFVector4 q = Sub(S, Q);
    const float qq = Len2(q);
    // A start already within r of Q gives no contact here; RayCone goes on to the side test.
    if (qq <= r * r)
        return nullptr;
    const float b = Dot(q, Neg(D));
    if (b < 0.0f)
        return nullptr;
    const float f = qq - b * b;
    if (f > r * r)
        return nullptr;
    const float t2 = b - MATH_sqrt(r * r - f);
    if (t2 > ray.length)
        return nullptr;
    CContact* c = NewContact();
    if (!c)
        return nullptr;
    const CFVector4 at = Add(S, Mul(D, t2));
    const CFVector4 nn = Unit(Sub(at, Q));
    c->key = KeyOf(t2, ray.length);
    c->shapeA = &ray;
    c->shapeB = &cone;
    c->materialA = ray.material;
    c->materialB = cone.material;
    c->plane = PlaneAt(Q, nn);
    c->point = V3(at);
    c->pointB = V3(Q);
    c->pointA = V3(Add(ray.worldEnd, Sub(at, Q)));
    c->depth = r - PlaneValue(c->plane, S);
    list->Insert(c);
    return c;
}

// A cap sphere reported as the cone; kept only when its point lies beyond
// the end plane.
CContact* Cap(CGeomRay& ray, CGeomCone& cone, const CGeomSphere& cap, const CFPlane& plane,
              bool checkSide, CContactList* list) {
    // SweepSphere has already put the contact on the list, so one rejected by the side check must
    // be taken off again.
    CContact* c = SweepSphere(ray, cap.worldCentre, cap.radius, &cone, cone.material, list);
    if (c && checkSide && !(Dot(plane.n, V4(c->point)) + plane.d > 0.0f)) {
        GiveBack(list, c);
        return nullptr;
    }
    return c;
}

CContact* CylinderSide(CGeomRay& ray, CGeomCone& cone, CContactList* list) {
    const CFVector4& S = ray.worldStart;
    const CFVector4& D = ray.worldDirection;
    const float r = ray.radius;
    const CFVector4& a = cone.worldAxis;
    const float R = cone.baseRadius + r;
    const CFVector4 delta = Sub(S, cone.worldBase);
    // Removing the axial part of the travel and of the offset reduces the test to a point moving
    // against a circle of radius R in the plane across the axis.
    const CFVector4 dp = Sub(D, Mul(a, Dot(D, a)));
    const CFVector4 wp = Sub(delta, Mul(a, Dot(delta, a)));
    const float A = Len2(dp), B = Dot(wp, dp), C = Len2(wp) - R * R;
    float t;
    bool inside = false;
    // S starts within the grown, endless cylinder, so contact is immediate at t 0, provided the
    // axial check below passes.
    if (C <= 0.0f) {
        t = 0.0f;
        inside = true;
    } else {
        // Outside and moving along the axis: the distance to it never changes, and A would be too
        // small to divide by.
        if (A < kParallel)
            return nullptr;
        const float disc = B * B - A * C;
        if (disc < 0.0f)
            return nullptr;
        // First root of A t² + 2B t + C. Starting 5 from the axis and heading straight at it with
        // R 2: A 1, B -5, C 21, discriminant 4, t 3.
        t = (-B - MATH_sqrt(disc)) / A;
        if (t < 0.0f || t > ray.length)
            return nullptr;
    }
    const CFVector4 P = Add(S, Mul(D, t));
    const float axial = Dot(Sub(P, cone.worldBase), a);
    if (axial < 0.0f || axial > cone.length)
        return nullptr; // the caps and ends answer beyond the end planes
    const CFVector4 K = Add(cone.worldBase, Mul(a, axial));
    const CFVector4 radial = Sub(P, K);
    CFVector4 n = Len2(radial) > 0.0f ? Unit(radial) : AnyPerpendicular(a);
    n.w = 0.0f;
    CContact* c = NewContact();
    if (!c)
        return nullptr;
    // From inside, the point is put on the unswollen surface beside S; otherwise it is the
    // sphere's touching point.
    const CFVector4 point = inside ? Add(K, Mul(n, cone.baseRadius)) : Sub(P, Mul(n, r));
    Fill(c, ray, &cone, cone.material, point, n, KeyOf(t, ray.length));
    if (inside)
        c->depth = R - Len(radial);
    list->Insert(c);
    return c;
}

CContact* ConeSide(CGeomRay& ray, CGeomCone& cone, CContactList* list) {
    const CFVector4& S = ray.worldStart;
    const CFVector4& D = ray.worldDirection;
    const float r = ray.radius;
    const float L = ray.length;
    const CFVector4& a = cone.sideAxis;
    // The cone is grown by r by sliding its apex back along the axis: a side moved out by r shifts
    // the apex by r / sine. Base radius 3, slope 0.75, r 0.6 and sine 0.6 give 4 + 1 = 5. Slope
    // and sine must not be zero, which is why cylinders go to CylinderSide.
    const CFVector4 apex =
        Sub(cone.sideBase, Mul(a, cone.sideBaseRadius / cone.slope + r / cone.sine));
    const CFVector4 delta = Sub(S, apex);
    const float da = Dot(D, a), wa = Dot(delta, a);
    const float cos2 = cone.cosineSq;
    // Coefficients of c2 t² + 2 c1 t + c0 = 0, from squaring the cone's angle condition. Squaring
    // also admits the mirror cone behind the apex, so roots must pass forward() before they count.
    const float c2 = da * da - cos2 * Len2(D);
    const float c1 = da * wa - cos2 * Dot(delta, D);
    const float c0 = wa * wa - cos2 * Len2(delta);
    enum { kInside, kTwoRoots, kOneRoot, kAlong } mode;
    float t = 0.0f;
    auto forward = [&](float root) { return wa + root * da >= 0.0f; };
    // Behind the apex and not advancing along the axis, the sweep can never reach the real half of
    // the cone.
    if (wa < 0.0f && da <= 0.0f)
        return nullptr;
    // c0 is not negative when S is within the cone's angle; with wa positive that is the real
    // half, so the sphere is touching from the start.
    if (wa > 0.0f && c0 >= 0.0f) {
        mode = kInside;
    } else if ((c2 < 0 ? -c2 : c2) >= kDegenerate) {
        const float disc = c1 * c1 - c2 * c0;
        if (disc < 0.0f)
            return nullptr;
        if (disc == 0.0f) {
            mode = kOneRoot;
            t = -c1 / c2;
            if (!forward(t))
                return nullptr;
        } else {
            mode = kTwoRoots;
            const float sq = MATH_sqrt(disc);
            // A negative c2 swaps the order of the roots: c1 5, sq 2 and c2 -1 give lo 7 and hi 3,
            // so hi is the nearer one and is taken below.
            const float lo = (-c1 - sq) / c2, hi = (-c1 + sq) / c2;
            float other;
            if (lo <= hi) {
                t = lo;
                other = hi;
            } else if (hi >= 0.0f) {
                t = hi;
                other = lo;
            } else {
                return nullptr;
            }
            // The nearer root lies on the mirror cone. The other can be on the real half only if
            // the sweep advances along the axis.
            if (!forward(t)) {
                if (da < 0.0f || !forward(other))
                    return nullptr;
                t = other;
            }
        }
        if (t > L)
            return nullptr;
    } else if ((c1 < 0 ? -c1 : c1) >= kDegenerate) {
        // With c2 near zero the travel is parallel to a side line and the equation becomes linear,
        // leaving a single root. Dividing by c2 would blow up.
        mode = kOneRoot;
        t = -c0 / (2.0f * c1);
        if (!forward(t) || t > L)
            return nullptr;
    } else {
        if (!((c0 < 0 ? -c0 : c0) < kDegenerate))
            return nullptr;
        // All three coefficients are near zero: the sweep runs along the grown surface itself, so
        // there is no root to solve for and the contact gets key 0.
        mode = kAlong;
    }
    CContact* c = NewContact();
    if (!c)
        return nullptr;
    if (mode == kAlong) {
        const CFVector4 n = Neg(a);
        Fill(c, ray, &cone, cone.material, Add(S, Mul(a, r)), n, 0.0f);
        c->pointA = V3(Add(ray.worldEnd, Mul(a, r)));
        c->depth = r - PlaneValue(c->plane, S);
        list->Insert(c);
        return c;
    }
    const CFVector4 P = mode == kInside ? S : Add(S, Mul(D, t));
    const float h = Dot(Sub(P, apex), a);
    const CFVector4 K = Add(apex, Mul(a, h));
    const CFVector4 radial = Sub(P, K);
    CFVector4 u = Len2(radial) > 0.0f ? Unit(radial) : AnyPerpendicular(a);
    // Perpendicular to the slanted side: the outward direction u is tilted back towards the apex
    // by the cone's half angle.
    CFVector4 n = Unit(Sub(Mul(u, cone.cosine), Mul(a, cone.sine)));
    n.w = 0.0f;
    const CFVector4 point =
        mode == kInside ? Add(K, Mul(u, cone.slope * h - r)) : Sub(P, Mul(n, r));
    Fill(c, ray, &cone, cone.material, point, n, mode == kInside ? 0.0f : KeyOf(t, L));
    c->depth = (mode == kInside || mode == kTwoRoots) ? r : r - PlaneValue(c->plane, S);
    // The quadratic knows nothing of the cone's ends, so the point's height against the base plane
    // is checked here, with r of slack at both ends.
    const float v = PlaneValue(cone.basePlane, point);
    if (v > r || v < -(r + cone.length)) {
        // Inserted only so that GiveBack can release it through the list.
        list->Insert(c);
        GiveBack(list, c);
        return nullptr;
    }
    list->Insert(c);
    return c;
}

} // namespace

// Sorts the start against the two end planes, then tries base, far end and side in that order; the
// first contact found is returned, so at most one is added. The shapes must really be a ray and a
// cone, as the casts are unchecked.
CContact* RayCone(CGeomShape* rayShape, CGeomShape* coneShape, CContactList* list) {
    CGeomRay& ray = *static_cast<CGeomRay*>(rayShape);
    CGeomCone& cone = *static_cast<CGeomCone*>(coneShape);
    const CFVector4& S = ray.worldStart;
    const float r = ray.radius;
    const float Lc = cone.length;
    const float k = Dot(ray.worldDirection, cone.worldAxis);
    const float g = PlaneValue(cone.basePlane, S);
    // Height of S beyond the far end: with Lc 4 and g -7, e is 3.
    const float e = -g - Lc;
    bool throughBase = false, throughEnd = false;
    if (g >= r) {
        // Wholly beyond the base and not moving towards it, so only a spherical cap (kind 2)
        // bulging past the plane can still be hit. The far end mirrors this below.
        if (k <= 0.0f) {
            if (cone.baseCapKind == 2 && g <= r + cone.baseRadius)
                return Cap(ray, cone, cone.baseCap, cone.basePlane, false, list);
            return nullptr;
        }
        throughBase = true;
    } else if (g <= -(r + Lc)) {
        if (k >= 0.0f) {
            if (cone.endCapKind == 2 && e <= r + cone.endRadius)
                return Cap(ray, cone, cone.endCap, cone.endPlane, false, list);
            return nullptr;
        }
        throughEnd = true;
    }
    // A cap is tried whatever side the sweep starts on, with its contact kept only past the end
    // plane; a flat end is tried only when the sweep comes in from beyond it.
    if (cone.baseCapKind == 2) {
        if (CContact* c = Cap(ray, cone, cone.baseCap, cone.basePlane, true, list))
            return c;
    } else if (throughBase) {
        if (CContact* c =
                FlatEnd(ray, cone, cone.basePlane, cone.worldBase, cone.baseRadius, g, list))
            return c;
    }
    if (cone.endCapKind == 2) {
        if (CContact* c = Cap(ray, cone, cone.endCap, cone.endPlane, true, list))
            return c;
    } else if (throughEnd) {
        if (CContact* c = FlatEnd(ray, cone, cone.endPlane, cone.worldEnd, cone.endRadius, e, list))
            return c;
    }
    return cone.IsCylinder() ? CylinderSide(ray, cone, list) : ConeSide(ray, cone, list);
}

// ---- mesh

CFVector4 ClosestOnSegment(const CFVector4& p, const CFVector4& a, const CFVector4& b) {
    // h is left unnormalised and compared with the squared length, so the division happens only
    // strictly inside the segment and a zero-length one returns a.
    const CFVector4 ab = Sub(b, a);
    const float h = Dot(Sub(p, a), ab);
    if (h <= 0.0f)
        return a;
    const float ll = Len2(ab);
    if (h >= ll)
        return b;
    return Add(a, Mul(ab, h / ll));
}

CFVector4 ClosestOnCorner(const CFVector4& p, const CFVector4& a, const CFVector4& b,
                          const CFVector4& c) {
    const CFVector4 pa = Sub(p, a);
    const CFVector4 ab = Sub(b, a), ac = Sub(c, a);
    const float h = Dot(pa, ab), o = Dot(pa, ac);
    if (h > 0.0f || o > 0.0f) {
        // a is the vertex both edges share. Edge ab is used unless p projects behind a on it; ac
        // is the second choice, and a itself is returned when neither projection is positive.
        const CFVector4& e = h >= 0.0f ? ab : ac;
        const CFVector4& end = h >= 0.0f ? b : c;
        const float x = h >= 0.0f ? h : o;
        const float ll = Len2(e);
        if (x >= ll)
            return end;
        return Add(a, Mul(e, x / ll));
    }
    return a;
}

// Hits a sphere of squared radius rr about s with a ray from q along u. Returns 0 for a miss, 1
// when q is outside and 2 when it is inside, where the search direction is reversed.
int RayPoint(const CFVector4& q, const CFVector4& u, const CFVector4& s, float rr, CFVector4* out,
             float* distance) {
    const CFVector4 w = Sub(s, q);
    const float f = Len2(w);
    const bool outside = f >= rr;
    const CFVector4 dir = outside ? u : Neg(u);
    const float b = Dot(w, dir);
    if ((b < 0.0f && f > rr) || f - b * b > rr)
        return 0;
    // With s 10 ahead of q and radius 2, b is 10 and h 2, so the distance is 8.
    const float h = MATH_sqrt(rr - (f - b * b));
    float dist = outside ? b - h : b + h;
    const float other = outside ? b + h : b - h;
    if ((other < 0 ? -other : other) < (dist < 0 ? -dist : dist))
        dist = other;
    *out = Add(q, Mul(dir, dist));
    *distance = dist;
    return outside ? 1 : 2;
}

// Works in the mesh's own space: finds where the sphere meets the face's plane, then checks that
// footprint against the edges. The contact is given the world ray, because local is a temporary of
// RayMesh and must not be pointed to after it returns.
CContact* RayMeshFace(const CGeomRay& local, CGeomRay* world, CGeomMesh* mesh, const MeshFace& face,
                      const CFPlane* planes, const CFVector3* vertices, CContactList* list) {
    const CFVector4& S = local.worldStart;
    const CFVector4& D = local.worldDirection;
    const CFVector4& E = local.worldEnd;
    const float rho = local.radius;
    const float L = local.length;
    const CFPlane& fp = planes[face.plane];
    const CFVector4 n = V4(fp.n, 0.0f);
    const float c = PlaneValue(fp, S);
    // A sphere starting wholly behind the face is ignored, so faces are one-sided.
    if (!(c > -rho))
        return nullptr;
    const float e = PlaneValue(fp, E) - rho;
    if (e > kPlaneTolerance)
        return nullptr;
    // Fraction of the sweep at which the sphere touches the plane. Start value 5, end value -1 and
    // rho 1 give e -2, den 6 and t 4/6. Den is zero for travel parallel to the plane, and then t
    // is 0.
    const float den = (c - rho) - e;
    float t = den != 0.0f ? (c - rho) / den : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const CFVector4 P = Add(S, Mul(D, t * L));
    const CFVector4 H = Sub(P, Mul(n, rho));
    const int count = face.edgeCount;
    auto vertex = [&](int i) {
        // Wraps the index around the face, so vertex(i + 2) on the last edges comes back to the
        // first vertices.
        return V4(vertices[face.vertexIndex[((i % count) + count) % count]]);
    };
    for (int i = 0; i < count; ++i) {
        // Edge planes are positive outside the face. The first edge the footprint lies beyond
        // settles the outcome, since every path below returns.
        const float m = PlaneValue(planes[face.edgePlane[i]], H);
        if (!(m > kPlaneTolerance))
            continue;
        // Also being beyond the next edge means the footprint is off their shared corner, so both
        // edges are weighed. The last edge has no such check: edge 0 has already been passed as
        // inside.
        const float mNext = i + 1 < count ? PlaneValue(planes[face.edgePlane[i + 1]], H) : -kFar;
        const CFVector4 Q = mNext < kPlaneTolerance
                                ? ClosestOnSegment(H, vertex(i), vertex(i + 1))
                                : ClosestOnCorner(H, vertex(i + 1), vertex(i), vertex(i + 2));
        CFVector4 hit;
        float tq;
        // The sweep reversed: a ray from Q back along the travel hits the sphere at its start
        // after the same distance the sphere needs to reach Q.
        const int where = RayPoint(Q, Neg(D), S, rho * rho, &hit, &tq);
        if (where == 0 || (where == 1 && tq >= L))
            return nullptr;
        CContact* ct = NewContact();
        if (!ct)
            return nullptr;
        const CFVector4 at = Add(S, Mul(D, tq));
        CFVector4 nn = Unit(Sub(at, Q));
        nn.w = 0.0f;
        ct->key = KeyOf(tq, L);
        ct->shapeA = world;
        ct->shapeB = mesh;
        ct->materialA = world->material;
        ct->materialB = face.material;
        ct->point = V3(Q);
        ct->pointB = V3(Q);
        ct->plane = PlaneAt(Q, nn);
        ct->pointA = V3(Sub(Q, Mul(D, tq)));
        ct->depth = -PlaneValue(ct->plane, Q);
        list->Insert(ct);
        return ct;
    }
    CContact* ct = NewContact();
    if (!ct)
        return nullptr;
    ct->key = t;
    ct->shapeA = world;
    ct->shapeB = mesh;
    ct->materialA = world->material;
    ct->materialB = face.material;
    ct->plane = fp;
    ct->point = V3(H);
    ct->pointB = V3(H);
    ct->pointA = V3(Sub(E, Mul(n, rho)));
    // How far the sphere has gone through the plane at the end of the sweep; an e of -2 gives
    // depth 2.
    ct->depth = -e;
    list->Insert(ct);
    return ct;
}

// Takes the ray into the mesh's space, tests every face whose bounds overlap the sweep's box, and
// converts each contact back to world space. A mesh without a block gives no contact.
CContact* RayMesh(CGeomShape* rayShape, CGeomShape* meshShape, CContactList* list) {
    CGeomRay& ray = *static_cast<CGeomRay*>(rayShape);
    CGeomMesh& mesh = *static_cast<CGeomMesh*>(meshShape);
    if (!mesh.block)
        return nullptr;
    const bool scaled = mesh.uniform && !mesh.ownsArrays && mesh.scale.x != 0.0f;
    // Radius and length are divided by s to match the unscaled arrays: at scale 2, a radius of 1
    // becomes 0.5. Contact points and depths are multiplied by s on the way back.
    const float s = scaled ? mesh.scale.x : 1.0f;
    CGeomRay local;
    local.Set(ray.worldStart, ray.worldDirection, ray.radius / s, ray.length / s);
    local.material = ray.material;
    local.Transform(&mesh.inverseWorld, 1);
    const MeshBlock& block = *mesh.block;
    CContact* first = nullptr;
    for (int f = 0; f < block.faceCount; ++f) {
        const MeshFace& face = block.faces[f];
        float bounds[6];
        for (int k = 0; k < 6; ++k)
            bounds[k] = face.bounds[k];
        if (mesh.ownsArrays) {
            // The face bounds come from the block and must be brought to this mesh's scale. A
            // negative scale swaps the ends, so they are sorted again: 1 to 3 at scale -2 becomes
            // -6 to -2.
            const float sc[3] = {mesh.scale.x, mesh.scale.y, mesh.scale.z};
            for (int k = 0; k < 3; ++k) {
                float lo = bounds[k] * sc[k], hi = bounds[k + 3] * sc[k];
                bounds[k] = lo < hi ? lo : hi;
                bounds[k + 3] = lo < hi ? hi : lo;
            }
        }
        if (!BoxOverlap(bounds, local.worldBox))
            continue;
        CContact* c = RayMeshFace(local, &ray, &mesh, face, mesh.planes, mesh.vertices, list);
        if (!c)
            continue;
        // Back to world: scale (uniform meshes), then the mesh's matrix.
        const CFVector4 nWorld = Unit(Rotate(V4(c->plane.n, 0.0f), mesh.world));
        const CFVector4 point = Point(Mul(V4(c->point), s), mesh.world);
        c->point = V3(point);
        c->pointB = V3(Point(Mul(V4(c->pointB), s), mesh.world));
        c->pointA = V3(Point(Mul(V4(c->pointA), s), mesh.world));
        c->plane.n = V3(nWorld);
        // Rebuilt from the world point, since the local d is void once the normal and the point
        // have moved. The key needs no change, being a fraction of the sweep.
        c->plane.d = -Dot(nWorld, point);
        c->depth *= s;
        if (!first)
            first = c;
    }
    // first only tells whether a face was hit; what is returned is the list's head, which may be a
    // different contact.
    return first ? list->head : nullptr;
}

} // namespace GEOMLIB
