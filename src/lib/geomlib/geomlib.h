// The collision library's singleton: the contact pool with its free list and
// the two 12 x 12 tables of pair tests indexed by shape type numbers.
#pragma once

#include "lib/geomlib/allocator.h"
#include "lib/geomlib/contact.h"

#include <cstdint>

namespace GEOMLIB {

class CGeomShape;

// Shape type numbers.
enum ShapeType : std::uint8_t {
    GEOM_RAY = 1,
    GEOM_OBB = 3,
    GEOM_SPHERE = 4,
    GEOM_CONE = 5,
    GEOM_MESH = 6,
    GEOM_SPHEREGROUP = 7,
    GEOM_SPHEREMESH = 8,
    GEOM_GROUP = 10,
    GEOM_SKELETON = 11,
};
inline constexpr int kTypeCount = 12;

using CollisionTest = CContact* (*)(CGeomShape* a, CGeomShape* b, CContactList* list);
using BodyTest = CContact* (*)(CGeomShape* a, CGeomShape* b, CContactList* list, void* bodyA,
                               void* bodyB);

// (kind, name, out number, out material) -> success. Kind 0 bone name to
// bone index, 1 material name to record, 2 part name to part id.
using NameResolver = bool (*)(int kind, const char* name, int* number, const CMaterial** material);

class CGeomLib {
public:
    // Contacts the game's start gives the pool.
    static constexpr int kGameContacts = 200;

    void Init(IAllocator* allocator, int contactCount);
    // Destroys the pool and the singleton; nothing when there is none.
    static void Shutdown();
    void ResetContacts();
    // One contact from the free list or the fresh part of the pool, its
    // bodies and materials null and depth unset; null when the pool is used
    // up this tick (counted, reported at the next reset).
    CContact* AllocContact();
    void ReturnContact(CContact* contact);

    static void ClearPairTables();
    static void RegisterCollisionTest(int typeA, int typeB, CollisionTest test);
    static void RegisterBodyTest(int typeA, int typeB, BodyTest test);
    static void InitPairTests();
    static CollisionTest CollisionTestAt(int typeA, int typeB);
    static BodyTest BodyTestAt(int typeA, int typeB);

    // The shape tree of a shape-file image, or null (with a report) when the
    // image is malformed. The image is only read; the shapes keep pointers
    // to its name texts, so it must outlive them.
    CGeomShape* LoadShapes(const void* image, std::uint32_t size, int share, NameResolver resolver);
    // The shape of the chunk at a byte position of such an image and its
    // children, named through the library's resolver; null when malformed.
    CGeomShape* BuildShape(const void* image, std::uint32_t size, std::uint32_t chunk, int share);

    int PoolSize() const { return poolSize_; }
    int Used() const { return used_; }
    int Overflow() const { return overflow_; }
    const CContact* Pool() const { return pool_; }
    NameResolver Resolver() const { return resolver_; }
    void SetResolver(NameResolver resolver) { resolver_ = resolver; }

    // Splices a chain onto the free list (the lists' release).
    void ReturnChain(CContact* head, CContact* tail, int count);

private:
    friend CGeomLib* GeomLib();
    CGeomLib() = default;

    CContact* pool_ = nullptr;
    int poolSize_ = 0;
    CContact* nextFresh_ = nullptr;
    int used_ = 0;
    CContact* freeHead_ = nullptr;
    CContact* freeTail_ = nullptr;
    NameResolver resolver_ = nullptr;
    int overflow_ = 0;
    void* block_ = nullptr; // the pool's allocation
};

// The singleton, created on first use; null when that allocation fails.
CGeomLib* GeomLib();
// The singleton when it exists, without creating it.
CGeomLib* GeomLibIfAny();

} // namespace GEOMLIB
