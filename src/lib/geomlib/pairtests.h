// The pair tests of the collision table: swept-sphere tests (the ray as A),
// volume overlap tests and the compound walks. Each returns the contact it
// added (or the list's head) or null.
#pragma once

#include "lib/geomlib/contact.h"
#include "lib/platform/math/vector.h"

namespace GEOMLIB {

class CGeomShape;
class CGeomRay;
class CGeomMesh;
struct MeshFace;

CContact* RaySphere(CGeomShape* ray, CGeomShape* sphere, CContactList* list);
CContact* RayBox(CGeomShape* ray, CGeomShape* box, CContactList* list);
CContact* RayCone(CGeomShape* ray, CGeomShape* cone, CContactList* list);
CContact* RayMesh(CGeomShape* ray, CGeomShape* mesh, CContactList* list);
CContact* RayMeshFace(const CGeomRay& local, CGeomRay* world, CGeomMesh* mesh, const MeshFace& face,
                      const CFPlane* planes, const CFVector3* vertices, CContactList* list);

CFVector4 ClosestOnSegment(const CFVector4& point, const CFVector4& a, const CFVector4& b);
CFVector4 ClosestOnCorner(const CFVector4& point, const CFVector4& a, const CFVector4& b,
                          const CFVector4& c);
// Casts from q along u against the sphere of radius^2 rr around s: 0 no hit,
// 1 q outside the sphere, 2 q inside.
int RayPoint(const CFVector4& q, const CFVector4& u, const CFVector4& s, float rr, CFVector4* out,
             float* distance);

CContact* BoxBox(CGeomShape* a, CGeomShape* b, CContactList* list);
CContact* BoxSphere(CGeomShape* box, CGeomShape* sphere, CContactList* list);
CContact* BoxCone(CGeomShape* box, CGeomShape* other, CContactList* list);
CContact* ConeCone(CGeomShape* a, CGeomShape* b, CContactList* list);
CContact* SphereCone(CGeomShape* sphere, CGeomShape* cone, CContactList* list);
// Closest points of p0-p1 and q0-q1; returns the squared distance.
float SegmentSegment(const CFVector4& p0, const CFVector4& p1, float length1, const CFVector4& q0,
                     const CFVector4& q1, float length2, CFVector4* point1, CFVector4* point2,
                     float* s, float* t);

CContact* GroupAny(CGeomShape* group, CGeomShape* other, CContactList* list);
CContact* AnyGroup(CGeomShape* other, CGeomShape* group, CContactList* list);
CContact* SkeletonAny(CGeomShape* skeleton, CGeomShape* other, CContactList* list);
CContact* AnySkeleton(CGeomShape* other, CGeomShape* skeleton, CContactList* list);

} // namespace GEOMLIB
