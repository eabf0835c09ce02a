// Pooled contact records and the caller-owned lists that hold them sorted by
// key. Contacts live at most one simulation tick.
#pragma once

#include "lib/platform/math/plane.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

namespace GEOMLIB {

class CGeomShape;

// A surface material: name (at most 15 characters), friction, restitution.
struct CMaterial {
    char name[16];
    float friction;
    float restitution;
};
static_assert(sizeof(CMaterial) == 24);

// What a shape built without a material points at: all zero.
extern const CMaterial g_DefaultMaterial;

// Depth of a contact no test has measured.
inline constexpr float kNoDepth = -123456792.0f;

class CContact {
public:
    CContact() = default;
    virtual ~CContact() = default;
    virtual int IsContact() const { return 1; }
    virtual void Respond(void*, void*) {}
    virtual void Separate(void*, void*) {}

    // relVelocity = a - b; normalSpeed = plane normal . (a - b).
    void SetRelativeVelocity(const CFVector3& a, const CFVector3& b);
    // The velocity after the impact: the normal part reflected with the
    // materials' restitution, the tangential part reduced by their friction.
    CFVector3 Bounce(int useBlend, float blend) const;

    CContact* next = nullptr;
    CContact* prev = nullptr;
    float key = 0.0f; // 0..1 fraction of the sweep at first touch; 0 for overlaps
    CGeomShape* shapeA = nullptr;
    CGeomShape* shapeB = nullptr;
    void* bodyA = nullptr; // rigid bodies, null unless a body generator fills them
    void* bodyB = nullptr;
    const CMaterial* materialA = nullptr;
    const CMaterial* materialB = nullptr;
    CFVector3 point{0, 0, 0};  // world contact point
    CFVector3 pointA{0, 0, 0}; // world point on A
    CFVector3 pointB{0, 0, 0}; // world point on B
    CFVector4 relVelocity{0, 0, 0, 1};
    CFPlane plane{{0, 0, 0}, 0}; // unit normal from B towards A
    float depth = kNoDepth;      // positive when overlapping
    float normalSpeed = 0.0f;
};

// A list of pool contacts, ascending by key; equal keys in insertion order.
// Never owns memory.
class CContactList {
public:
    CContact* head = nullptr;
    CContact* tail = nullptr;
    std::int32_t count = 0;

    void Insert(CContact* contact);
    // Unlinks the contact and returns it to the pool's free list.
    void Remove(CContact* contact);
    // Returns every contact to the free list in one splice.
    void Release();
    // Moves other's contacts in by key; other ends empty.
    void Merge(CContactList* other);
    // Removes every contact whose normal does not face against v.
    void CullFacing(const CFVector3& v);
    static void ReleaseThunk(CContactList* list) { list->Release(); }
};

} // namespace GEOMLIB
