// The body-contact generators of the body table: the pair tests again, with
// every contact tied to the rigid bodies that carry its two shapes (points
// relative to the bodies, relative velocity, normal speed, depth). Either body
// may be null, not both. Each returns the first contact added, or null.
#pragma once

#include "lib/geomlib/contact.h"

namespace GEOMLIB {

class CGeomShape;

// Fills every contact from first to the end of its chain.
void FillBodyData(CContact* first, void* bodyA, void* bodyB);

CContact* BodyNoContact(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA, void* bodyB);
CContact* BodyGroupAny(CGeomShape* group, CGeomShape* other, CContactList* list, void* bodyA,
                       void* bodyB);
CContact* BodyAnyGroup(CGeomShape* other, CGeomShape* group, CContactList* list, void* bodyA,
                       void* bodyB);
CContact* BodySkeletonAny(CGeomShape* skeleton, CGeomShape* other, CContactList* list, void* bodyA,
                          void* bodyB);
CContact* BodyAnySkeleton(CGeomShape* other, CGeomShape* skeleton, CContactList* list, void* bodyA,
                          void* bodyB);
CContact* BodySphereGroupAny(CGeomShape* group, CGeomShape* other, CContactList* list, void* bodyA,
                             void* bodyB);
CContact* BodyAnySphereGroup(CGeomShape* other, CGeomShape* group, CContactList* list, void* bodyA,
                             void* bodyB);
CContact* BodySphereGroups(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                           void* bodyB);
CContact* BodySphereMeshes(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                           void* bodyB);
CContact* BodySphereMeshMesh(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                             void* bodyB);
CContact* BodyMeshSphereMesh(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                             void* bodyB);
CContact* BodySphereMeshGroup(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                              void* bodyB);
CContact* BodyGroupSphereMesh(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                              void* bodyB);
CContact* BodySphereBox(CGeomShape* sphere, CGeomShape* box, CContactList* list, void* bodyA,
                        void* bodyB);
CContact* BodyBoxSphere(CGeomShape* box, CGeomShape* sphere, CContactList* list, void* bodyA,
                        void* bodyB);
CContact* BodySphereCone(CGeomShape* sphere, CGeomShape* cone, CContactList* list, void* bodyA,
                         void* bodyB);
CContact* BodySphereMesh(CGeomShape* sphere, CGeomShape* mesh, CContactList* list, void* bodyA,
                         void* bodyB);
CContact* BodyMeshSphere(CGeomShape* mesh, CGeomShape* sphere, CContactList* list, void* bodyA,
                         void* bodyB);
CContact* BodyRayBox(CGeomShape* ray, CGeomShape* box, CContactList* list, void* bodyA,
                     void* bodyB);
CContact* BodyRayCone(CGeomShape* ray, CGeomShape* cone, CContactList* list, void* bodyA,
                      void* bodyB);
CContact* BodyRayMesh(CGeomShape* ray, CGeomShape* mesh, CContactList* list, void* bodyA,
                      void* bodyB);
CContact* BodySphereSphere(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                           void* bodyB);

// The same generator with the two shapes and the two bodies exchanged.
template <CContact* (*Gen)(CGeomShape*, CGeomShape*, CContactList*, void*, void*)>
CContact* BodySwapped(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA, void* bodyB) {
    return Gen(b, a, list, bodyB, bodyA);
}

} // namespace GEOMLIB
