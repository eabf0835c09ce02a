/*
 * Checks the key-sorted contact list, the fixed pool its records come from, and the starting and
 * stopping of the library that owns the pool. A record leaves the pool through AllocContact,
 * belongs to one list after Insert, and returns through Release, Remove or CullFacing. The tests
 * compare record addresses, because the order in which freed records are handed out again is part
 * of what they pin down. RotZ is defined here for the test files that include the fixture.
 */
#include "fixture.h"
#include "lib/geomlib/allocator.h"

#include <cmath>
#include <vector>

namespace geomtest {

// With row vectors the first row is the image of +x: a quarter turn gives (0, 1, 0), so a positive
// angle turns +x towards +y.
CFMatrix4 RotZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

namespace {

// Follows the forward links only; back links, tail and count need checks of their own.
std::vector<float> Keys(const CContactList& l) {
    std::vector<float> k;
    for (CContact* c = l.head; c; c = c->next)
        k.push_back(c->key);
    return k;
}

// The pool must still have a free record, as the result is written to unchecked.
CContact* Keyed(float key) {
    CContact* c = GeomLib()->AllocContact();
    c->key = key;
    return c;
}

using ContactList = GeomTest;

// The list grows as a; b a; b a c; d b a c. An equal key goes behind those already there.
TEST_F(ContactList, EqualKeysKeepInsertionOrder) {
    CContact* a = Keyed(0.5f);
    CContact* b = Keyed(0.2f);
    CContact* c = Keyed(0.5f);
    CContact* d = Keyed(0.1f);
    for (CContact* x : {a, b, c, d})
        list.Insert(x);
    EXPECT_EQ(Keys(list), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.5f}));
    EXPECT_EQ(list.head, d);
    EXPECT_EQ(list.tail, c);
    EXPECT_EQ(c->prev, a);
    EXPECT_EQ(list.count, 4);
    // Back links agree with forward ones.
    EXPECT_EQ(a->prev, b);
    EXPECT_EQ(b->prev, d);
}

TEST_F(ContactList, ReleaseSplicesWholeListsInOrder) {
    CContactList empty;
    empty.Release();
    EXPECT_EQ(GeomLib()->Used(), 0);

    CContactList first, second;
    CContact* a = Keyed(0);
    CContact* b = Keyed(0);
    CContact* c = Keyed(0);
    first.Insert(a);
    first.Insert(b);
    second.Insert(c);
    EXPECT_EQ(GeomLib()->Used(), 3);
    // Each release appends its whole chain to the free list, so a and b come out before c. Only
    // when that list is empty does the pool's fourth record get used.
    first.Release();
    second.Release();
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(first.head, nullptr);
    EXPECT_EQ(GeomLib()->Used(), 0);
    // The free list hands them out in the order they were released.
    EXPECT_EQ(GeomLib()->AllocContact(), a);
    EXPECT_EQ(GeomLib()->AllocContact(), b);
    EXPECT_EQ(GeomLib()->AllocContact(), c);
    EXPECT_EQ(GeomLib()->AllocContact(), GeomLib()->Pool() + 3);
}

TEST_F(ContactList, RemovePushesAtTheFreeHead) {
    CContact* a = Keyed(0.1f);
    CContact* b = Keyed(0.2f);
    CContact* c = Keyed(0.3f);
    list.Insert(a);
    list.Insert(b);
    list.Insert(c);
    // Unlike Release, Remove puts the record at the front of the free list: c, removed last, is
    // handed out first.
    list.Remove(b);
    EXPECT_EQ(Keys(list), (std::vector<float>{0.1f, 0.3f}));
    list.Remove(c);
    EXPECT_EQ(list.tail, a);
    EXPECT_EQ(GeomLib()->Used(), 1);
    EXPECT_EQ(GeomLib()->AllocContact(), c);
    EXPECT_EQ(GeomLib()->AllocContact(), b);
}

TEST_F(ContactList, MergeInsertsByKeyAndEmptiesTheOther) {
    CContactList other;
    list.Insert(Keyed(0.3f));
    list.Insert(Keyed(0.6f));
    CContact* same = Keyed(0.3f);
    other.Insert(Keyed(0.1f));
    other.Insert(same);
    other.Insert(Keyed(0.9f));
    // Merging a list with itself must leave it as it is.
    list.Merge(&list);
    EXPECT_EQ(list.count, 2);
    list.Merge(&other);
    EXPECT_EQ(Keys(list), (std::vector<float>{0.1f, 0.3f, 0.3f, 0.6f, 0.9f}));
    EXPECT_EQ(list.head->next->next, same); // after the equal key already there
    EXPECT_EQ(other.count, 0);
    EXPECT_EQ(other.head, nullptr);
    // Records move between the lists and none is copied, so the pool's count stays at 2 + 3.
    EXPECT_EQ(GeomLib()->Used(), 5);
}

TEST_F(ContactList, CullFacingKeepsOnlyContactsFacingAgainst) {
    const float ny[] = {1.0f, -1.0f, 0.0f, -0.5f};
    for (float y : ny) {
        CContact* c = Keyed(0);
        c->plane.n = {0, y, 0};
        list.Insert(c);
    }
    // Kept are normals whose dot product with the direction is below zero. The perpendicular one,
    // at exactly 0, goes back to the pool with the one at 1.
    list.CullFacing({0, 1, 0});
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.head->plane.n.y, -1.0f);
    EXPECT_EQ(list.tail->plane.n.y, -0.5f);
    EXPECT_EQ(GeomLib()->Used(), 2);
}

using ContactPool = GeomTest;

TEST_F(ContactPool, ResetStartsAgainAtTheFirstRecord) {
    CContact* c = GeomLib()->AllocContact();
    EXPECT_EQ(c, GeomLib()->Pool());
    EXPECT_EQ(c->depth, kNoDepth);
    EXPECT_EQ(c->bodyA, nullptr);
    GeomLib()->AllocContact();
    list.Insert(GeomLib()->AllocContact());
    GeomLib()->ResetContacts();
    // The reset does not touch lists, so this one still points at a record now counted as free. It
    // is overwritten, not released, which leaves TearDown nothing to give back twice.
    list = CContactList{};
    EXPECT_EQ(GeomLib()->Used(), 0);
    EXPECT_EQ(GeomLib()->AllocContact(), GeomLib()->Pool());
}

TEST_F(ContactPool, TheContactBeyondThePoolIsRefused) {
    EXPECT_EQ(GeomLib()->PoolSize(), 200);
    for (int i = 0; i < 200; ++i)
        list.Insert(Keyed(float(i)));
    EXPECT_EQ(GeomLib()->AllocContact(), nullptr);
    EXPECT_EQ(GeomLib()->Overflow(), 1);
    // A test with no contact left adds nothing.
    CGeomSphere* s = Sphere({0, 0, 0, 1}, 1);
    CGeomRay* r = Ray({-5, 0, 0, 1}, {1, 0, 0, 0}, 1, 10);
    // The ray would hit the sphere, but with no record to be had the test reports a miss and
    // leaves the list alone.
    EXPECT_EQ(r->Collide(s, &list), nullptr);
    EXPECT_EQ(list.count, 200);
    EXPECT_EQ(list.tail->key, 199.0f);
    list.Release();
    EXPECT_NE(GeomLib()->AllocContact(), nullptr);
    GeomLib()->ResetContacts();
    EXPECT_EQ(GeomLib()->Overflow(), 0);
}

// An allocator that counts what is live.
class CountingAllocator final : public IAllocator {
public:
    void* Alloc(std::size_t size, const char* tag) noexcept override {
        ++live;
        lastTag = tag;
        return GamePoolAllocator().Alloc(size, tag);
    }
    void Free(void* p) override {
        if (p)
            --live;
        GamePoolAllocator().Free(p);
    }
    int live = 0;
    const char* lastTag = nullptr;
};

// Built on GeomHeap, so the library is not started yet and each test calls Init and Shutdown
// itself.
class Lifecycle : public GeomHeap {};

TEST_F(Lifecycle, ShutdownReturnsThePoolAndTheSingleton) {
    // Has to outlive Shutdown, which frees the pool through it.
    CountingAllocator counting;
    GeomLib()->Init(&counting, 200);
    EXPECT_EQ(counting.live, 1);
    EXPECT_STREQ(counting.lastTag, "GEOMLIB::CContact new[]");
    EXPECT_EQ(&Allocator(), &counting);
    CGeomLib::Shutdown();
    EXPECT_EQ(counting.live, 0);
    EXPECT_EQ(GeomLibIfAny(), nullptr);
    EXPECT_EQ(&Allocator(), &GamePoolAllocator());
    CGeomLib::Shutdown(); // twice is harmless
}

TEST_F(Lifecycle, AnEmptyPoolRefusesEveryContact) {
    GeomLib()->Init(&GamePoolAllocator(), 0);
    EXPECT_EQ(GeomLib()->AllocContact(), nullptr);
    CGeomLib::Shutdown();
}

TEST_F(Lifecycle, ADisabledShapeNeverCollides) {
    GeomLib()->Init(&GamePoolAllocator(), 8);
    CGeomSphere* s = new ("s") CGeomSphere();
    s->SetRadius(1);
    s->Transform(&g_IdentityMatrix, 1);
    CGeomRay* r = new ("r") CGeomRay();
    r->Set({-5, 0, 0, 1}, {1, 0, 0, 0}, 1, 10);
    r->Transform(&g_IdentityMatrix, 1);
    CContactList l;
    // Pass 0 disables the ray and pass 1 the sphere, each tried as caller and as argument. The hit
    // after the loop shows that the flag alone caused the misses.
    for (int which = 0; which < 2; ++which) {
        (which ? static_cast<CGeomShape*>(s) : r)->enabled = 0;
        EXPECT_EQ(r->Collide(s, &l), nullptr);
        EXPECT_EQ(s->Collide(r, &l), nullptr);
        r->enabled = s->enabled = 1;
    }
    EXPECT_NE(r->Collide(s, &l), nullptr);
    l.Release();
    delete s;
    delete r;
    CGeomLib::Shutdown();
}

} // namespace
} // namespace geomtest
