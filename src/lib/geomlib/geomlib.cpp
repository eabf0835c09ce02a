/*
 * Hands out contact records from a fixed pool and finds the test that fits two shapes.
 * CGeomLib::Init allocates the pool, clears both dispatch tables and fills the collision one; body
 * tests come in through RegisterBodyTest. CGeomShape::Collide and CollideBodies turn away disabled
 * or separated shapes, update stale ones, then call through the table cell for the two types.
 * Contacts leave through AllocContact and come back singly, as a chain, or all together in
 * ResetContacts. The tables are file-level state, so they outlive the singleton that Shutdown
 * destroys.
 */
#include "lib/geomlib/geomlib.h"

#include "lib/geomlib/pairtests.h"
#include "lib/geomlib/shapes.h"
#include "lib/geomlib/vecmath.h"
#include "lib/platform/core/print.h"
#include "lib/platform/memory/mem.h"

#include <new>

namespace GEOMLIB {

namespace {

CGeomLib* g_lib = nullptr;
CollisionTest g_collide[kTypeCount * kTypeCount];
BodyTest g_body[kTypeCount * kTypeCount];
// Until ClearPairTables has run the cells are null pointers, so the lookups test this flag before
// calling through one. Clearing also wipes earlier registrations, so tests must be registered
// after it.
std::uint8_t g_tablesReady = 0;

CContact* NoTest(CGeomShape*, CGeomShape*, CContactList*) {
    return nullptr;
}
CContact* NoBodyTest(CGeomShape*, CGeomShape*, CContactList*, void*, void*) {
    return nullptr;
}

// Only the low byte of a type counts, so 259 is read as 3. Types 3 and 4 give cell 3 * 12 + 4 =
// 40. InTable must be checked first, since a low byte of 12 or more falls outside its row.
int Index(int a, int b) {
    return (a & 0xFF) * kTypeCount + (b & 0xFF);
}
bool InTable(int a, int b) {
    return (a & 0xFF) < kTypeCount && (b & 0xFF) < kTypeCount;
}

// The pool array: a header word with the count, padded to keep the contacts
// aligned, then the contacts.
constexpr std::size_t kPoolHeader = alignof(std::max_align_t);

} // namespace

CGeomLib* GeomLib() {
    if (!g_lib) {
        void* p = MEM_new(sizeof(CGeomLib));
        if (!p)
            return nullptr;
        g_lib = new (p) CGeomLib();
        SetAllocator(nullptr);
    }
    return g_lib;
}

CGeomLib* GeomLibIfAny() {
    return g_lib;
}

void CGeomLib::Init(IAllocator* allocator, int contactCount) {
    SetAllocator(allocator);
    // This empties the body table too, while InitPairTests below refills only the collision table,
    // so body tests have to be registered after Init.
    ClearPairTables();
    if (contactCount < 0)
        contactCount = 0;
    // Where the alignment is 16, 200 contacts take 16 + 200 * sizeof(CContact) bytes and pool_
    // starts 16 bytes into the block.
    const std::size_t bytes = kPoolHeader + std::size_t(contactCount) * sizeof(CContact);
    void* block = Allocator().Alloc(bytes, "GEOMLIB::CContact new[]");
    if (block) {
        *static_cast<std::int32_t*>(block) = contactCount;
        block_ = block;
        pool_ = reinterpret_cast<CContact*>(static_cast<std::uint8_t*>(block) + kPoolHeader);
        for (int i = 0; i < contactCount; ++i)
            new (pool_ + i) CContact();
        poolSize_ = contactCount;
    } else {
        // The library still works without a pool: the pair tests are registered as usual, and
        // AllocContact returns null and counts each refusal.
        PRINT(PRINT_GENERAL, "GEOMLIB::CGeomLib::Init - no memory for %d contacts\n", contactCount);
        block_ = nullptr;
        pool_ = nullptr;
        poolSize_ = 0;
    }
    InitPairTests();
    ResetContacts();
}

void CGeomLib::Shutdown() {
    CGeomLib* lib = g_lib;
    if (!lib)
        return;
    // The block is freed through the current allocator, so this must come before
    // SetAllocator(nullptr) at the end.
    if (lib->block_) {
        for (int i = 0; i < lib->poolSize_; ++i)
            lib->pool_[i].~CContact();
        Allocator().Free(lib->block_);
    }
    lib->block_ = nullptr;
    lib->pool_ = nullptr;
    lib->poolSize_ = 0;
    lib->~CGeomLib();
    MEM_delete(lib);
    g_lib = nullptr;
    SetAllocator(nullptr);
}

// Takes the whole pool back without visiting a contact. A list that still holds contacts from
// before must not be walked or released afterwards.
void CGeomLib::ResetContacts() {
    if (overflow_ > 0)
        PRINT(
            PRINT_GENERAL,
            "GEOMLIB::CGeomLib::ResetContacts - %d contacts refused: the pool of %d was used up\n",
            overflow_, poolSize_);
    overflow_ = 0;
    used_ = 0;
    nextFresh_ = pool_;
    freeHead_ = freeTail_ = nullptr;
}

// Reuses returned contacts before fresh ones. Key, shapes, points, plane and velocities keep what
// the last user left, so the caller must set those it needs. With all 200 contacts of a pool of
// 200 in use, the next call returns null and raises overflow_ to 1.
CContact* CGeomLib::AllocContact() {
    CContact* c;
    if (freeHead_) {
        c = freeHead_;
        freeHead_ = c->next;
        if (freeHead_)
            freeHead_->prev = nullptr;
        else
            freeTail_ = nullptr;
    } else if (pool_ && nextFresh_ < pool_ + poolSize_) {
        c = nextFresh_++;
    } else {
        ++overflow_;
        return nullptr;
    }
    ++used_;
    c->next = c->prev = nullptr;
    c->bodyA = c->bodyB = nullptr;
    c->materialA = c->materialB = nullptr;
    c->depth = kNoDepth;
    return c;
}

// Overwrites both links, so the contact must already be out of its list. It goes to the front and
// is the next one handed out.
void CGeomLib::ReturnContact(CContact* contact) {
    contact->prev = nullptr;
    contact->next = freeHead_;
    if (freeHead_)
        freeHead_->prev = contact;
    else
        freeTail_ = contact;
    freeHead_ = contact;
    --used_;
}

// Takes constant time however long the chain is. head and tail must be the non-null ends of one
// linked chain and count its length, or used_ drifts.
void CGeomLib::ReturnChain(CContact* head, CContact* tail, int count) {
    if (freeTail_) {
        freeTail_->next = head;
        head->prev = freeTail_;
    } else {
        freeHead_ = head;
        head->prev = nullptr;
    }
    freeTail_ = tail;
    tail->next = nullptr;
    used_ -= count;
}

void CGeomLib::ClearPairTables() {
    for (int i = 0; i < kTypeCount * kTypeCount; ++i) {
        g_collide[i] = NoTest;
        g_body[i] = NoBodyTest;
    }
    g_tablesReady = 1;
}

// A null test puts NoTest back, which keeps the cell callable.
void CGeomLib::RegisterCollisionTest(int typeA, int typeB, CollisionTest test) {
    if (InTable(typeA, typeB))
        g_collide[Index(typeA, typeB)] = test ? test : NoTest;
}

void CGeomLib::RegisterBodyTest(int typeA, int typeB, BodyTest test) {
    if (InTable(typeA, typeB))
        g_body[Index(typeA, typeB)] = test ? test : NoBodyTest;
}

CollisionTest CGeomLib::CollisionTestAt(int typeA, int typeB) {
    if (!g_tablesReady)
        ClearPairTables();
    return InTable(typeA, typeB) ? g_collide[Index(typeA, typeB)] : NoTest;
}

BodyTest CGeomLib::BodyTestAt(int typeA, int typeB) {
    if (!g_tablesReady)
        ClearPairTables();
    return InTable(typeA, typeB) ? g_body[Index(typeA, typeB)] : NoBodyTest;
}

namespace {

// Lets one test serve both orders of a pair: the cell for (sphere, ray) calls RaySphere with the
// ray first, as it expects.
template <CContact* (*Test)(CGeomShape*, CGeomShape*, CContactList*)>
CContact* Swapped(CGeomShape* a, CGeomShape* b, CContactList* list) {
    return Test(b, a, list);
}

} // namespace

void CGeomLib::InitPairTests() {
    if (!g_tablesReady)
        ClearPairTables();
    for (int t = 0; t < kTypeCount; ++t) {
        if (t != GEOM_GROUP && t != GEOM_SKELETON) {
            RegisterCollisionTest(t, GEOM_GROUP, AnyGroup);
            RegisterCollisionTest(t, GEOM_SKELETON, AnySkeleton);
        }
        RegisterCollisionTest(GEOM_GROUP, t, GroupAny);
        if (t != GEOM_GROUP)
            RegisterCollisionTest(GEOM_SKELETON, t, SkeletonAny);
    }
    // The loop skips this cell, so a skeleton against a group is walked from the group side, as is
    // the reverse order through GroupAny.
    RegisterCollisionTest(GEOM_SKELETON, GEOM_GROUP, AnyGroup);

    RegisterCollisionTest(GEOM_RAY, GEOM_OBB, RayBox);
    RegisterCollisionTest(GEOM_RAY, GEOM_SPHERE, RaySphere);
    RegisterCollisionTest(GEOM_RAY, GEOM_CONE, RayCone);
    RegisterCollisionTest(GEOM_RAY, GEOM_MESH, RayMesh);
    RegisterCollisionTest(GEOM_OBB, GEOM_RAY, Swapped<RayBox>);
    RegisterCollisionTest(GEOM_SPHERE, GEOM_RAY, Swapped<RaySphere>);
    RegisterCollisionTest(GEOM_CONE, GEOM_RAY, Swapped<RayCone>);
    RegisterCollisionTest(GEOM_MESH, GEOM_RAY, Swapped<RayMesh>);

    RegisterCollisionTest(GEOM_OBB, GEOM_OBB, BoxBox);
    RegisterCollisionTest(GEOM_OBB, GEOM_SPHERE, BoxSphere);
    RegisterCollisionTest(GEOM_SPHERE, GEOM_OBB, Swapped<BoxSphere>);
    RegisterCollisionTest(GEOM_OBB, GEOM_CONE, BoxCone);
    RegisterCollisionTest(GEOM_CONE, GEOM_OBB, Swapped<BoxCone>);
    RegisterCollisionTest(GEOM_SPHERE, GEOM_CONE, SphereCone);
    RegisterCollisionTest(GEOM_CONE, GEOM_SPHERE, Swapped<SphereCone>);
    RegisterCollisionTest(GEOM_CONE, GEOM_CONE, ConeCone);
}

CContact* CGeomShape::Collide(CGeomShape* other, CContactList* list) {
    if (!enabled || !other->enabled)
        return nullptr;
    if (!vm::BoxOverlap(worldBox, other->worldBox))
        return nullptr;
    // The box check above runs first, so the cost of Update is spent only on overlapping pairs;
    // worldBox must therefore be usable before Update.
    if (!upToDate)
        Update();
    if (!other->upToDate)
        other->Update();
    return CGeomLib::CollisionTestAt(type, other->type)(this, other, list);
}

CContact* CGeomShape::CollideBodies(CGeomShape* other, CContactList* list, void* bodyA,
                                    void* bodyB) {
    if (!enabled || !other->enabled)
        return nullptr;
    if (!vm::BoxOverlap(worldBox, other->worldBox))
        return nullptr;
    if (!upToDate)
        Update();
    if (!other->upToDate)
        other->Update();
    if (!g_tablesReady)
        CGeomLib::ClearPairTables();
    if (!InTable(type, other->type))
        return nullptr;
    return g_body[Index(type, other->type)](this, other, list, bodyA, bodyB);
}

} // namespace GEOMLIB
