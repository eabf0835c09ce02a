// Overlap tests of boxes, spheres and cones (no sweep), the box-as-capsule
// test and the compound walks down to leaf shapes.
#include "lib/geomlib/pairtests.h"
#include "lib/geomlib/shapes.h"
#include "lib/geomlib/vecmath.h"

namespace GEOMLIB {

using namespace vm;

namespace {

// Answers null when there is no library or AllocContact gives none. The tests call it only once an
// overlap is certain, so a miss takes no contact, and an overlap that gets none is reported like a
// miss.
CContact* NewContact() {
    CGeomLib* lib = GeomLibIfAny();
    return lib ? lib->AllocContact() : nullptr;
}

float Abs(float x) {
    return x < 0.0f ? -x : x;
}

float Clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

} // namespace

// Separating-axis test in A's frame: the boxes are apart if their projections leave a gap on one
// of 15 axes, the three face normals of each box and the nine cross products of their edges. The
// first gap ends the test. Rows 0 to 2 of each worldFrame must be unit length, or the half sizes
// do not match the projections.
CContact* BoxBox(CGeomShape* sa, CGeomShape* sb, CContactList* list) {
    CGeomOBB& A = *static_cast<CGeomOBB*>(sa);
    CGeomOBB& B = *static_cast<CGeomOBB*>(sb);
    const float a[3] = {A.half.x, A.half.y, A.half.z};
    const float b[3] = {B.half.x, B.half.y, B.half.z};
    CFVector4 ax[3], bx[3];
    for (int i = 0; i < 3; ++i) {
        ax[i] = Row(A.worldFrame, i);
        bx[i] = Row(B.worldFrame, i);
    }
    float R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Dot(ax[i], bx[j]);
            AR[i][j] = Abs(R[i][j]);
        }
    const CFVector4 d = Sub(Row(B.worldFrame, 3), Row(A.worldFrame, 3));
    const float T[3] = {Dot(d, ax[0]), Dot(d, ax[1]), Dot(d, ax[2])};
    // A's face normals. With all half sizes 1 and B turned 45 degrees about a shared z axis, B
    // reaches 0.707 + 0.707 = 1.414 along A's x, so centres up to 2.414 apart on x still meet. The
    // strict comparison counts touching boxes as overlapping.
    for (int i = 0; i < 3; ++i)
        if (a[i] + b[0] * AR[i][0] + b[1] * AR[i][1] + b[2] * AR[i][2] < Abs(T[i]))
            return nullptr;
    for (int j = 0; j < 3; ++j)
        if (a[0] * AR[0][j] + a[1] * AR[1][j] + a[2] * AR[2][j] + b[j] <
            Abs(T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j]))
            return nullptr;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The cross product axis is not normalised, as both sides of the comparison scale with
            // its length. For exactly parallel edges it is zero and the test reads 0 < 0, which
            // rules nothing out.
            const float ra = a[i1] * AR[i2][j] + a[i2] * AR[i1][j];
            const float rb = b[j1] * AR[i][j2] + b[j2] * AR[i][j1];
            if (ra + rb < Abs(T[i2] * R[i1][j] - T[i1] * R[i2][j]))
                return nullptr;
        }
    }
    CContact* c = NewContact();
    if (!c)
        return nullptr;
    const CFVector4 ca = Row(A.worldFrame, 3), cb = Row(B.worldFrame, 3);
    c->key = 0.0f;
    c->shapeA = &A;
    c->shapeB = &B;
    c->materialA = A.material;
    c->materialB = B.material;
    c->pointA = V3(ca);
    c->pointB = V3(cb);
    c->point = V3(Mul(Add(ca, cb), 0.5f));
    list->Insert(c);
    return c;
}

CContact* BoxSphere(CGeomShape* boxShape, CGeomShape* sphereShape, CContactList* list) {
    CGeomOBB& box = *static_cast<CGeomOBB*>(boxShape);
    CGeomSphere& sphere = *static_cast<CGeomSphere*>(sphereShape);
    const CFVector4 rel = Sub(sphere.worldCentre, Row(box.worldFrame, 3));
    const float h[3] = {box.half.x, box.half.y, box.half.z};
    // Squared distance from the sphere's centre to the box; an axis on which the centre lies
    // within the half size adds nothing. With half sizes 1 and a centre at (3, 0, 2) in the box's
    // frame it is 4 + 0 + 1 = 5, which radius 2 misses and radius 2.5 meets.
    float dist = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float c = Dot(rel, Row(box.worldFrame, k));
        if (c > h[k])
            dist += (c - h[k]) * (c - h[k]);
        else if (c < -h[k])
            dist += (c + h[k]) * (c + h[k]);
    }
    // Touching is not a contact here, unlike in BoxBox.
    if (!(dist < sphere.radiusSq))
        return nullptr;
    CContact* c = NewContact();
    if (!c)
        return nullptr;
    c->key = 0.0f;
    c->shapeA = &box;
    c->shapeB = &sphere;
    c->materialA = box.material;
    c->materialB = sphere.material;
    c->point = c->pointA = c->pointB = V3(sphere.worldCentre);
    list->Insert(c);
    return c;
}

// The box is approximated by a capsule along its x axis, as long as the box, with the mean of the
// other two half sizes as radius: half sizes (4, 1, 2) give length 8 and radius 1.5, too thick in
// y and too thin in z.
CContact* BoxCone(CGeomShape* boxShape, CGeomShape* other, CContactList* list) {
    CGeomOBB& box = *static_cast<CGeomOBB*>(boxShape);
    const CFVector4 axis = Row(box.worldFrame, 0);
    CGeomRay capsule;
    capsule.Set(Sub(Row(box.worldFrame, 3), Mul(axis, box.half.x)), axis,
                (box.half.y + box.half.z) * 0.5f, 2.0f * box.half.x);
    capsule.material = box.material;
    capsule.Transform(&g_IdentityMatrix, 1);
    CContact* c = capsule.Collide(other, list);
    // The temporary capsule does not outlive the call: every contact that
    // names it names the box instead.
    for (CContact* at = list->head; c && at; at = at->next) {
        if (at->shapeA == &capsule)
            at->shapeA = &box;
        if (at->shapeB == &capsule)
            at->shapeB = &box;
    }
    return c;
}

CContact* SphereCone(CGeomShape*, CGeomShape*, CContactList*) {
    return nullptr;
}

// Finds the closest points of two segments and returns their squared distance; s and t are the
// fractions along each. The lengths must match the end points, because their squares stand in for
// Dot(d1, d1) and Dot(d2, d2).
float SegmentSegment(const CFVector4& p0, const CFVector4& p1, float length1, const CFVector4& q0,
                     const CFVector4& q1, float length2, CFVector4* point1, CFVector4* point2,
                     float* sOut, float* tOut) {
    const CFVector4 d1 = Sub(p1, p0), d2 = Sub(q1, q0), r = Sub(p0, q0);
    const float a = length1 * length1, e = length2 * length2;
    const float f = Dot(d2, r);
    float s = 0.0f, t = 0.0f;
    if (a <= 0.00001f && e <= 0.00001f) {
        s = t = 0.0f;
    } else if (a <= 0.00001f) {
        t = Clamp01(f / e);
    } else {
        const float c = Dot(d1, r);
        if (e <= 0.00001f) {
            s = Clamp01(-c / a);
        } else {
            const float b = Dot(d1, d2);
            const float det = Abs(a * e - b * b);
            // Parallel segments: an end of segment 1 against its projection.
            s = det >= 0.00001f ? Clamp01((b * f - c * e) / (a * e - b * b)) : 0.0f;
            // A t outside the segment is held at that end and s is solved again for it. For
            // (0,0,0)-(2,0,0) against (1,1,0)-(1,3,0), s is 8 / 16 = 0.5 and t is -2 / 4 = -0.5,
            // so t becomes 0, s is again 0.5 and the result is 1.
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = Clamp01(-c / a);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = Clamp01((b - c) / a);
            }
        }
    }
    *point1 = Add(p0, Mul(d1, s));
    point1->w = p0.w;
    *point2 = Add(q0, Mul(d2, t));
    point2->w = q0.w;
    *sOut = s;
    *tOut = t;
    return Abs(Len2(Sub(*point1, *point2)));
}

CContact* ConeCone(CGeomShape* sa, CGeomShape* sb, CContactList* list) {
    CGeomCone& A = *static_cast<CGeomCone*>(sa);
    CGeomCone& B = *static_cast<CGeomCone*>(sb);
    CFVector4 pa, pb;
    float s, t;
    const float q = SegmentSegment(A.worldBase, A.worldEnd, A.length, B.worldBase, B.worldEnd,
                                   B.length, &pa, &pb, &s, &t);
    // The sum of both radii, each interpolated at its closest point on the axis: a cone from 1 to
    // 3 has radius 2 at s = 0.5.
    const float c = (A.baseRadius + (A.endRadius - A.baseRadius) * s) +
                    (B.baseRadius + (B.endRadius - B.baseRadius) * t);
    if (q > c * c)
        return nullptr;
    CContact* ct = NewContact();
    if (!ct)
        return nullptr;
    // Zero when the surfaces just meet and larger the deeper they overlap: summed radii 3 and
    // squared distance 4 give 5.
    ct->key = c * c - q;
    ct->shapeA = &A;
    ct->shapeB = &B;
    ct->materialA = A.material;
    ct->materialB = B.material;
    ct->pointA = V3(pa);
    ct->pointB = V3(pb);
    ct->point = V3(Mul(Add(pa, pb), 0.5f));
    list->Insert(ct);
    return ct;
}

// ---- compound walks: children from the last to the first

CContact* GroupAny(CGeomShape* groupShape, CGeomShape* other, CContactList* list) {
    CGeomGroup& g = *static_cast<CGeomGroup*>(groupShape);
    // The children's own results are dropped, so only a changed count shows a hit. The head
    // returned is that of the whole list, which may have held contacts before the walk.
    const int before = list->count;
    for (int i = g.count - 1; i >= 0; --i)
        if (g.children[i])
            g.children[i]->Collide(other, list);
    return list->count != before ? list->head : nullptr;
}

CContact* AnyGroup(CGeomShape* other, CGeomShape* groupShape, CContactList* list) {
    CGeomGroup& g = *static_cast<CGeomGroup*>(groupShape);
    const int before = list->count;
    for (int i = g.count - 1; i >= 0; --i)
        if (CGeomShape* child = g.children[i]) {
            child->Collide(other, list);
            other->Collide(child, list);
        }
    return list->count != before ? list->head : nullptr;
}

// Works like GroupAny, but passes over entries that have no shape or a negative bone number.
CContact* SkeletonAny(CGeomShape* skelShape, CGeomShape* other, CContactList* list) {
    CGeomSkeleton& k = *static_cast<CGeomSkeleton*>(skelShape);
    const int before = list->count;
    for (int i = k.count - 1; i >= 0; --i)
        if (k.bones[i].shape && k.bones[i].bone >= 0)
            k.bones[i].shape->Collide(other, list);
    return list->count != before ? list->head : nullptr;
}

CContact* AnySkeleton(CGeomShape* other, CGeomShape* skelShape, CContactList* list) {
    CGeomSkeleton& k = *static_cast<CGeomSkeleton*>(skelShape);
    const int before = list->count;
    for (int i = k.count - 1; i >= 0; --i)
        if (k.bones[i].shape && k.bones[i].bone >= 0)
            other->Collide(k.bones[i].shape, list);
    return list->count != before ? list->head : nullptr;
}

} // namespace GEOMLIB
