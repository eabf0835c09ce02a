/*
 * Turns pairs of shapes into contacts that carry rigid-body data. Compound shapes loop over their
 * parts and pass each one on with the compound's body, and the mirrored variants exchange shapes
 * and bodies together so that each shape stays with its own body. The ray and swept-sphere tests
 * run through Gathered, which collects into a private list, fills in the body data and then merges
 * into the caller's list. Sphere against sphere builds its contact directly.
 */
#include "lib/geomlib/bodytests.h"

#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/pairtests.h"
#include "lib/geomlib/rigidbody.h"
#include "lib/geomlib/shapes.h"
#include "lib/geomlib/vecmath.h"

namespace GEOMLIB {

namespace {

// Dereferences the body at once, so callers test it for null first.
const DynamicState& StateOf(void* body) {
    return static_cast<CDynamicBody*>(body)->Current();
}

CFVector3 Minus(const CFVector3& a, const CFVector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const CFVector3& a, const CFVector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Runs a pair test into a list of its own; fills and merges what it found.
template <CContact* (*Test)(CGeomShape*, CGeomShape*, CContactList*)>
CContact* Gathered(CGeomShape* a, CGeomShape* b, CContactList* list, void* fillA, void* fillB,
                   bool fill) {
    // A private list keeps the new contacts apart from those the caller already has, so the fill
    // below touches only what this test found.
    CContactList found;
    Test(a, b, &found);
    if (!found.head) {
        found.Release();
        return nullptr;
    }
    CContact* first = found.head;
    // The fill must come before the merge: FillBodyData follows next to the end of the chain, and
    // after merging that chain would run on into the caller's older contacts.
    if (fill)
        FillBodyData(first, fillA, fillB);
    // Merge moves the contacts themselves and leaves found empty, so first stays valid and now
    // belongs to list.
    list->Merge(&found);
    return first;
}

// Compares the count taken before the parts were tested with the count now; null means that none
// of them added a contact.
CContact* Added(CContactList* list, int before) {
    return list->count != before ? list->head : nullptr;
}

} // namespace

void FillBodyData(CContact* first, void* bodyA, void* bodyB) {
    for (CContact* c = first; c; c = c->next) {
        c->bodyA = bodyA;
        c->bodyB = bodyB;
        // Depth is the negated distance of pointA from the contact plane, so it is positive behind
        // the plane: with normal (0,1,0), d = 0 and pointA at y = -0.25 it is 0.25. It has to be
        // computed while pointA is still in world space, before the subtraction below.
        c->depth = -(c->plane.n.x * c->pointA.x + c->plane.n.y * c->pointA.y +
                     c->plane.n.z * c->pointA.z + c->plane.d);
        CFVector4 rel{0, 0, 0, 0};
        if (bodyA) {
            const DynamicState& a = StateOf(bodyA);
            // Only the position is subtracted, not the rotation: the point becomes an offset from
            // the body along world axes.
            c->pointA = Minus(c->pointA, a.position);
            rel = {a.velocity.x, a.velocity.y, a.velocity.z, 0.0f};
            if (bodyB) {
                const DynamicState& b = StateOf(bodyB);
                c->pointB = Minus(c->pointB, b.position);
                // With two bodies this is A's velocity minus B's, so equal velocities give zero.
                rel = {rel.x - b.velocity.x, rel.y - b.velocity.y, rel.z - b.velocity.z, 0.0f};
            }
        } else if (bodyB) {
            const DynamicState& b = StateOf(bodyB);
            c->pointB = Minus(c->pointB, b.position);
            rel = {b.velocity.x, b.velocity.y, b.velocity.z, 0.0f};
        }
        c->relVelocity = rel;
        // The part of the relative velocity along the normal: normal (0,1,0) and velocity (3,-4,0)
        // give -4, negative because the motion runs against the normal.
        c->normalSpeed = Dot(c->plane.n, rel);
    }
}

CContact* BodyNoContact(CGeomShape*, CGeomShape*, CContactList*, void*, void*) {
    return nullptr;
}

CContact* BodyGroupAny(CGeomShape* group, CGeomShape* other, CContactList* list, void* bodyA,
                       void* bodyB) {
    CGeomGroup& g = *static_cast<CGeomGroup*>(group);
    const int before = list->count;
    // Empty child slots are skipped. Each child adds straight to the caller's list, under the
    // group's body.
    for (int i = g.count - 1; i >= 0; --i)
        if (g.children[i])
            g.children[i]->CollideBodies(other, list, bodyA, bodyB);
    return Added(list, before);
}

CContact* BodyAnyGroup(CGeomShape* other, CGeomShape* group, CContactList* list, void* bodyA,
                       void* bodyB) {
    // Shapes and bodies are exchanged together; exchanging only one pair would tie each contact to
    // the wrong body.
    return BodyGroupAny(group, other, list, bodyB, bodyA);
}

CContact* BodySkeletonAny(CGeomShape* skeleton, CGeomShape* other, CContactList* list, void* bodyA,
                          void* bodyB) {
    CGeomSkeleton& k = *static_cast<CGeomSkeleton*>(skeleton);
    const int before = list->count;
    for (int i = k.count - 1; i >= 0; --i)
        if (k.bones[i].shape && k.bones[i].bone >= 0)
            k.bones[i].shape->CollideBodies(other, list, bodyA, bodyB);
    return Added(list, before);
}

CContact* BodyAnySkeleton(CGeomShape* other, CGeomShape* skeleton, CContactList* list, void* bodyA,
                          void* bodyB) {
    return BodySkeletonAny(skeleton, other, list, bodyB, bodyA);
}

CContact* BodySphereGroupAny(CGeomShape* group, CGeomShape* other, CContactList* list, void* bodyA,
                             void* bodyB) {
    CGeomSphereGroup& g = *static_cast<CGeomSphereGroup*>(group);
    const int before = list->count;
    // The null test on spheres sits in the loop condition, so a group without its array ends at
    // once, whatever its count says.
    for (int i = 0; i < g.count && g.spheres; ++i)
        g.spheres[i].CollideBodies(other, list, bodyA, bodyB);
    return Added(list, before);
}

CContact* BodyAnySphereGroup(CGeomShape* other, CGeomShape* group, CContactList* list, void* bodyA,
                             void* bodyB) {
    return BodySphereGroupAny(group, other, list, bodyB, bodyA);
}

CContact* BodySphereGroups(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                           void* bodyB) {
    CGeomSphereGroup& ga = *static_cast<CGeomSphereGroup*>(a);
    CGeomSphereGroup& gb = *static_cast<CGeomSphereGroup*>(b);
    const int before = list->count;
    // Tests every sphere of one group against every sphere of the other, so 3 against 4 makes 12
    // calls. A pair adds one contact at most.
    if (ga.spheres && gb.spheres)
        for (int j = 0; j < gb.count; ++j)
            for (int i = 0; i < ga.count; ++i)
                BodySphereSphere(&ga.spheres[i], &gb.spheres[j], list, bodyA, bodyB);
    return Added(list, before);
}

CContact* BodySphereMeshes(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                           void* bodyB) {
    CGeomSphereMesh& ma = *static_cast<CGeomSphereMesh*>(a);
    CGeomSphereMesh& mb = *static_cast<CGeomSphereMesh*>(b);
    if (!ma.spheres || !mb.mesh)
        return nullptr;
    // Runs one way only: the spheres of a against the mesh of b. The spheres of b and the mesh of
    // a are not tested here.
    return BodySphereGroupAny(ma.spheres, mb.mesh, list, bodyA, bodyB);
}

CContact* BodySphereMeshMesh(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                             void* bodyB) {
    CGeomSphereMesh& ma = *static_cast<CGeomSphereMesh*>(a);
    return ma.spheres ? BodySphereGroupAny(ma.spheres, b, list, bodyA, bodyB) : nullptr;
}

CContact* BodyMeshSphereMesh(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                             void* bodyB) {
    CGeomSphereMesh& mb = *static_cast<CGeomSphereMesh*>(b);
    // The spheres have to be the first shape, so the bodies are exchanged to match.
    return mb.spheres ? BodySphereGroupAny(mb.spheres, a, list, bodyB, bodyA) : nullptr;
}

CContact* BodySphereMeshGroup(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                              void* bodyB) {
    CGeomSphereMesh& ma = *static_cast<CGeomSphereMesh*>(a);
    // Here the sphere mesh is represented by its mesh, and the spheres come from the group b,
    // which is why b and its body go first.
    return ma.mesh ? BodySphereGroupAny(b, ma.mesh, list, bodyB, bodyA) : nullptr;
}

CContact* BodyGroupSphereMesh(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                              void* bodyB) {
    CGeomSphereMesh& mb = *static_cast<CGeomSphereMesh*>(b);
    return mb.mesh ? BodySphereGroupAny(a, mb.mesh, list, bodyA, bodyB) : nullptr;
}

CContact* BodySphereBox(CGeomShape* sphere, CGeomShape* box, CContactList* list, void* bodyA,
                        void* bodyB) {
    // The box hands the test over to its inner shape; without one there are no contacts.
    CGeomShape* inner = static_cast<CGeomOBB*>(box)->inner;
    return inner ? sphere->CollideBodies(inner, list, bodyA, bodyB) : nullptr;
}

CContact* BodyBoxSphere(CGeomShape* box, CGeomShape* sphere, CContactList* list, void* bodyA,
                        void* bodyB) {
    CGeomShape* inner = static_cast<CGeomOBB*>(box)->inner;
    return inner ? sphere->CollideBodies(inner, list, bodyB, bodyA) : nullptr;
}

CContact* BodySphereCone(CGeomShape* sphere, CGeomShape* cone, CContactList* list, void* bodyA,
                         void* bodyB) {
    CGeomSphere& s = *static_cast<CGeomSphere*>(sphere);
    // Rebuilds the sphere's sweep from its previous centre and its motion, so the cone is tested
    // against the whole path and not just the end position.
    s.sweep.Set(s.prevWorldCentre, s.motion, s.radius, s.motionLength);
    // The start point is already in world space, hence the identity matrix.
    s.sweep.Transform(&g_IdentityMatrix, 1);
    return Gathered<RayCone>(&s.sweep, cone, list, bodyA, bodyB, true);
}

CContact* BodySphereMesh(CGeomShape* sphere, CGeomShape* mesh, CContactList* list, void*, void*) {
    // These contacts stay without body data: their consumer reads the shapes.
    return Gathered<RayMesh>(&static_cast<CGeomSphere*>(sphere)->sweep, mesh, list, nullptr,
                             nullptr, false);
}

CContact* BodyMeshSphere(CGeomShape* mesh, CGeomShape* sphere, CContactList* list, void* bodyA,
                         void* bodyB) {
    // Uses the sweep as it stands, unlike BodySphereCone, so it must already describe the sphere's
    // motion. The sphere goes first and takes the A side, so its body bodyB is filled in as A.
    return Gathered<RayMesh>(&static_cast<CGeomSphere*>(sphere)->sweep, mesh, list, bodyB, bodyA,
                             true);
}

CContact* BodyRayBox(CGeomShape* ray, CGeomShape* box, CContactList* list, void* bodyA,
                     void* bodyB) {
    return Gathered<RayBox>(ray, box, list, bodyA, bodyB, true);
}

CContact* BodyRayCone(CGeomShape* ray, CGeomShape* cone, CContactList* list, void* bodyA,
                      void* bodyB) {
    return Gathered<RayCone>(ray, cone, list, bodyA, bodyB, true);
}

CContact* BodyRayMesh(CGeomShape* ray, CGeomShape* mesh, CContactList* list, void* bodyA,
                      void* bodyB) {
    return Gathered<RayMesh>(ray, mesh, list, bodyA, bodyB, true);
}

CContact* BodySphereSphere(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                           void* bodyB) {
    // The velocity of bodyA is read below without another test, so a pair without it yields no
    // contact.
    if (!bodyA)
        return nullptr;
    CGeomSphere& sa = *static_cast<CGeomSphere*>(a);
    CGeomSphere& sb = *static_cast<CGeomSphere*>(b);
    const CFVector4 d = vm::Sub(sa.worldCentre, sb.worldCentre);
    const float q = vm::Len2(d);
    const float reach = sa.radius + sb.radius;
    // Compares squares, so the root is taken only for a hit. Radii 1 and 2 at distance 2.5 give
    // 6.25 < 9 and later a depth of 0.5; spheres that just touch do not count.
    if (!(q < reach * reach))
        return nullptr;
    CGeomLib* lib = GeomLibIfAny();
    CContact* c = lib ? lib->AllocContact() : nullptr;
    // Without a library, or when it has no contact to give, the overlap goes unreported.
    if (!c)
        return nullptr;
    const float dist = MATH_sqrt(q);
    // Concentric spheres have no direction between them: push along y.
    const CFVector4 n = dist > 0.0f ? vm::Mul(d, 1.0f / dist) : CFVector4{0, 1, 0, 0};
    // The normal points from b to a, so this is the point on b's surface nearest to a's centre.
    const CFVector4 touch = vm::Add(sb.worldCentre, vm::Mul(n, sb.radius));
    // Key 0 sorts this contact ahead of those with positive keys.
    c->key = 0.0f;
    c->shapeA = a;
    c->shapeB = b;
    c->plane = vm::PlaneAt(touch, n);
    c->point = vm::V3(touch);
    c->depth = reach - dist;
    c->materialA = sa.material;
    c->materialB = sb.material;
    // The point of a that lies deepest in b, built from relCentre instead of the world centre.
    c->pointA = vm::V3(vm::Sub(sa.relCentre, vm::Mul(n, sa.radius)));
    const DynamicState& stA = StateOf(bodyA);
    CFVector4 rel{stA.velocity.x, stA.velocity.y, stA.velocity.z, 0.0f};
    if (bodyB) {
        c->pointB = vm::V3(vm::Add(sb.relCentre, vm::Mul(n, sb.radius)));
        const DynamicState& stB = StateOf(bodyB);
        rel = {rel.x - stB.velocity.x, rel.y - stB.velocity.y, rel.z - stB.velocity.z, 0.0f};
    }
    c->bodyA = bodyA;
    c->bodyB = bodyB;
    c->relVelocity = rel;
    c->normalSpeed = Dot(c->plane.n, rel);
    // Insert places the contact by its key, so the key has to be set before this call.
    list->Insert(c);
    return c;
}

} // namespace GEOMLIB
