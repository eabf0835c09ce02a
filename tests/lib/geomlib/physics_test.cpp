// The rigid-body integrator and the physics world's tick, lists and pair cache.
#include "fixture.h"
#include "lib/geomlib/bodytests.h"
#include "lib/geomlib/physics.h"
#include "lib/geomlib/rigidbody.h"

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace geomtest {
namespace {

using RigidBodyTest = GeomHeap;

// The first step is 1/180 s and doubles after the sub-step, even one of no length. Advance writes
// its result to the next record and leaves the current one alone, so the second call starts from x
// = 0 again and gives 60 x 1e-6.
TEST_F(RigidBodyTest, AZeroAdvanceStillTakesOneSubStep) {
    CDynamicBody body;
    body.SetVelocity({60, 0, 0});
    body.Advance(0.0f);
    EXPECT_EQ(body.current, 0);
    EXPECT_EQ(body.next, 1);
    EXPECT_EQ(body.saved, 2);
    EXPECT_FLOAT_EQ(body.Current().position.x, 0.0f);
    EXPECT_FLOAT_EQ(body.Next().position.x, 0.0f);
    EXPECT_FLOAT_EQ(body.adaptiveStep, 2.0f / 180.0f);
    body.Advance(1e-6f);
    EXPECT_NEAR(body.Next().position.x, 60e-6f, 1e-9f);
    EXPECT_FLOAT_EQ(body.Current().position.x, 0.0f); // the caller commits
    body.SwapNext();
    EXPECT_NEAR(body.Current().position.x, 60e-6f, 1e-9f);
}

// The first call is used up by steps of 1/180 and 2/180, together 1/60 s: 30 / 60 = 0.5 and -15 /
// 60 = -0.25. The step is then 4/180; another doubling would give 8/180, more than the limit of
// 6/180 = 1/30. The second call adds 30 x 0.5 = 15 to the 0.5 already covered.
TEST_F(RigidBodyTest, WithoutSpinTheStepDoublesPerSubStepUpToAThirtieth) {
    CDynamicBody body;
    body.SetVelocity({30, 0, -15});
    body.Advance(1.0f / 180.0f + 1.0f / 90.0f); // two sub-steps
    EXPECT_FLOAT_EQ(body.adaptiveStep, 4.0f / 180.0f);
    EXPECT_NEAR(body.Next().position.x, 0.5f, 1e-5f);
    EXPECT_NEAR(body.Next().position.z, -0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(body.Next().speed, body.Current().speed);
    body.SwapNext();
    body.Advance(0.5f);
    EXPECT_FLOAT_EQ(body.adaptiveStep, 1.0f / 30.0f);
    EXPECT_NEAR(body.Next().position.x, 15.5f, 1e-4f);
}

TEST_F(RigidBodyTest, AFrozenBodyKeepsItsRecords) {
    CDynamicBody body;
    body.SetVelocity({5, 5, 5});
    body.frozen = 1;
    DynamicState before[3];
    // Copied after the velocity is set, so the comparison covers just what Advance does. It takes
    // in all three records byte by byte.
    std::memcpy(static_cast<void*>(before), body.records, sizeof before);
    body.Advance(0.1f);
    EXPECT_EQ(std::memcmp(static_cast<void*>(before), body.records, sizeof before), 0);
    EXPECT_EQ(body.current, 0);
}

// Pushes of the same sign do not add up: 2 then 5 leaves 5, not 7, whichever comes first. Opposite
// signs do: 5 then -3 leaves 2. Applying moves the current position by the pending amount, 1 + 2 =
// 3, and clears it so that it cannot act twice.
TEST_F(RigidBodyTest, CorrectionsKeepTheLargestPushAndAddOpposites) {
    struct Case {
        float first, second, pending;
    } cases[] = {{2, 5, 5}, {5, 2, 5}, {5, -3, 2}, {-2, -5, -5}, {-5, 3, -2}, {0, -1, -1}};
    for (const Case& c : cases) {
        CDynamicBody body;
        body.SetPosition({1, 1, 1});
        body.AddCorrection({1, 0, 0}, c.first);
        body.AddCorrection({1, 0, 0}, c.second);
        EXPECT_FLOAT_EQ(body.correction.x, c.pending) << c.first << " " << c.second;
        body.ApplyCorrection();
        EXPECT_FLOAT_EQ(body.Current().position.x, 1 + c.pending);
        EXPECT_FLOAT_EQ(body.correction.x, 0.0f);
    }
}

TEST_F(RigidBodyTest, SpinTurnsTheOrientationAndKeepsItUnit) {
    CDynamicBody body;
    body.Current().orientation = {0, 0, 0, 1};
    body.Current().angularMomentum = {0, 2, 0, 0};
    // The momentum was written straight into the record, so the angular velocity has to be derived
    // from it before the step reads it.
    body.UpdateDerived(body.current);
    EXPECT_FLOAT_EQ(body.Current().angularVelocity.y, 2.0f); // identity inertia
    body.Advance(0.1f);
    const CFQuaternion& q = body.Next().orientation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // 2 rad/s for 0.1 s is a turn of 0.2 rad, and the sine of half of it is about 0.1. The bound
    // of 0.05 only asks that the body clearly turned.
    EXPECT_GT(std::abs(q.x) + std::abs(q.y) + std::abs(q.z), 0.05f);
}

// Arena blocks whose addresses key the pair cache.
class PairCacheTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        PHYSICS_Init();
    }
    // Physics shuts down first, since cached pairs hold the addresses of these blocks; the heap
    // they came from goes last.
    void TearDown() override {
        PHYSICS_Shutdown();
        for (void* p : blocks)
            MEM_delete(p);
        GeomTest::TearDown();
    }
    // Returns the arena address of a small block, which the cache accepts as a box; its contents
    // are not used. This hides the fixture's Box that makes a shape.
    Addr32 Box() {
        void* p = MEM_alloc("pair test box", 16, 0);
        blocks.push_back(p);
        return ARENA_toaddr(p);
    }
    // Boxes keyed by their own addresses, as far as the test cares.
    tPhysicsPair* Stamped(Addr32 a, Addr32 b) { return Stamped(a, a, b, b); }
    // Fetches or creates the pair and marks it as used in the current tick, as its age is counted
    // from the stamp. Null is passed on when the cache refuses the pair.
    tPhysicsPair* Stamped(std::uint32_t keyA, Addr32 a, std::uint32_t keyB, Addr32 b) {
        tPhysicsPair* p = PHYSICS_GetPair(keyA, a, keyB, b);
        if (p)
            p->stamp = PHYSICS_GetTick();
        return p;
    }
    std::vector<void*> blocks;
};

TEST_F(PairCacheTest, BothOrdersFindOneRecordThatStartsClear) {
    const Addr32 a = Box(), b = Box();
    tPhysicsPair* p = Stamped(a, b);
    ASSERT_NE(p, nullptr);
    // Asking with the sides exchanged finds the same record and does not exchange its boxes: boxA
    // is still a.
    EXPECT_EQ(PHYSICS_GetPair(b, b, a, a), p);
    EXPECT_EQ(PHYSICS_FindPair(b, a), p);
    EXPECT_EQ(p->pair.boxA, a);
    EXPECT_EQ(p->pair.boxB, b);
    EXPECT_EQ(p->pair.axis, -1);
    EXPECT_EQ(p->pair.kind, 4);
    EXPECT_EQ(PHYSICS_GetPairCount(), 1);
    // Used, dropped, and handed out again: nothing of the last pair stays.
    p->pair.distance = 7.0f;
    p->pair.rotation[1][2] = 0.5f;
    p->pair.kind = 2;
    p->pair.axis = 9;
    // A record outlives its stamp by two ticks at most, so three updates drop it whatever the tick
    // was.
    for (int i = 0; i < 3; ++i)
        PHYSICS_Update(0, 0.1f, 0.066f);
    EXPECT_EQ(PHYSICS_FindPair(a, b), nullptr);
    const Addr32 c = Box();
    tPhysicsPair* q = PHYSICS_GetPair(a, a, c, c);
    ASSERT_EQ(q, p); // the head of the free list
    EXPECT_EQ(q->pair.distance, 0.0f);
    EXPECT_EQ(q->pair.rotation[1][2], 0.0f);
    EXPECT_EQ(q->pair.kind, 4);
    EXPECT_EQ(q->pair.axis, -1);
}

// Each row spoils one argument: a zero key on either side, a null box, or an address outside the
// arena. The count of 0 afterwards shows that a refused request uses up no record.
TEST_F(PairCacheTest, NullOrForeignKeysGetNoRecord) {
    const Addr32 a = Box(), b = Box();
    const Addr32 foreign = Addr32(0xFFFFFFF0u);
    for (auto [keyA, boxA, keyB, boxB] :
         {std::tuple{0u, a, 2u, b}, std::tuple{1u, a, 0u, b}, std::tuple{1u, Addr32(0), 2u, b},
          std::tuple{1u, a, 2u, foreign}}) {
        EXPECT_EQ(PHYSICS_GetPair(keyA, boxA, keyB, boxB), nullptr) << keyA << " " << keyB;
        EXPECT_EQ(PHYSICS_AppendPair(keyA, boxA, keyB, boxB), nullptr) << keyA << " " << keyB;
    }
    EXPECT_EQ(PHYSICS_GetPairCount(), 0);
}

// Pairs among 30 players, every one of them used this tick, in one order of
// asking: the keys the cache lists them by, in its order, and the pair a
// full cache gives up for one more.
struct CacheOrder {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
    // Stays at zero when nothing was given up; real keys start at 1.
    std::pair<std::uint32_t, std::uint32_t> givenUp{};
};

// The cache's order is the keys' alone: the same players with their boxes
// elsewhere in memory list the same records in the same order and give up
// the same one when full.
TEST_F(PairCacheTest, TheOrderFollowsTheKeysNotWhereTheBoxesLie) {
    // One full run: fill the cache, note its order, then ask for one pair more and see which is
    // gone. 30 players make 30 x 29 / 2 = 435 pairs, and the loops stop as soon as the cache is
    // full.
    auto play = [&] {
        PHYSICS_ClearPairs();
        // The same tick for both runs gives equal stamps, so age cannot decide which pair goes. At
        // 10 it is also clear of the wrap at ticks 0 and 1.
        PHYSICS_SetTick(10);
        std::vector<Addr32> boxes;
        for (int i = 0; i < 30; ++i)
            boxes.push_back(Box());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
        for (std::uint32_t i = 0; i < 30 && asked.size() < std::size_t(kPhysicsPairs); ++i)
            for (std::uint32_t j = i + 1; j < 30 && asked.size() < std::size_t(kPhysicsPairs);
                 ++j) {
                EXPECT_NE(Stamped(i + 1, boxes[i], j + 1, boxes[j]), nullptr);
                asked.emplace_back(i + 1, j + 1);
            }
        CacheOrder order;
        const tPhysicsPair* listed[kPhysicsPairs];
        const int n = PHYSICS_ListPairs(listed, kPhysicsPairs);
        for (int i = 0; i < n; ++i)
            order.listed.emplace_back(listed[i]->keyA, listed[i]->keyB);
        // Players 29 and 30 would come last in the loops, so this pair is new and has to displace
        // another.
        EXPECT_NE(Stamped(29, boxes[28], 30, boxes[29]), nullptr);
        for (const auto& [a, b] : asked)
            if (!PHYSICS_FindPair(a, b))
                order.givenUp = {a, b};
        return order;
    };
    const CacheOrder first = play();
    // The first run's boxes are kept until TearDown, so the second run gets other addresses in any
    // case.
    Box(); // the next boxes lie further on
    const CacheOrder second = play();
    ASSERT_EQ(first.listed.size(), std::size_t(kPhysicsPairs));
    EXPECT_EQ(first.listed, second.listed);
    // Guards the next comparison, which would also hold if neither run had given up a pair.
    EXPECT_NE(first.givenUp.first, 0u);
    EXPECT_EQ(first.givenUp, second.givenUp);
}

// A cleared cache refilled in the listed order holds the same buckets: the
// whole state's load of the cache.
TEST_F(PairCacheTest, ARefillInTheListedOrderListsTheSame) {
    const Addr32 a = Box(), b = Box();
    // Three pairs in one bucket (their keys' sums are 101) and one elsewhere.
    for (auto [x, y] :
         {std::pair{1u, 100u}, std::pair{2u, 99u}, std::pair{3u, 98u}, std::pair{4u, 5u}})
        ASSERT_NE(Stamped(x, a, y, b), nullptr);
    auto list = [] {
        const tPhysicsPair* listed[kPhysicsPairs];
        const int n = PHYSICS_ListPairs(listed, kPhysicsPairs);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
        for (int i = 0; i < n; ++i)
            keys.emplace_back(listed[i]->keyA, listed[i]->keyB);
        return keys;
    };
    const auto before = list();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[0], std::pair(3u, 98u)); // the newest at its bucket's head
    PHYSICS_ClearPairs();
    // New pairs go to the head of their bucket, so filling with GetPair would turn the three
    // around. AppendPair adds at the end, which keeps the listed order 3, 2, 1.
    for (const auto& [x, y] : before)
        ASSERT_NE(PHYSICS_AppendPair(x, a, y, b), nullptr);
    EXPECT_EQ(list(), before);
    // The same pair with its sides exchanged counts as cached, so it is refused and the count
    // stays at 4.
    EXPECT_EQ(PHYSICS_AppendPair(98, b, 3, a), nullptr) << "cached already";
    EXPECT_EQ(PHYSICS_GetPairCount(), 4);
}

TEST_F(PairCacheTest, ARecordLivesTwoTicksPastItsStamp) {
    // These two updates move the tick away from the wrap; a record stamped at tick 0 would already
    // be dropped at tick 1.
    PHYSICS_Update(0, 0.1f, 0.066f);
    PHYSICS_Update(0, 0.1f, 0.066f);
    const Addr32 a = Box(), b = Box();
    const std::uint32_t t = PHYSICS_GetTick();
    ASSERT_NE(Stamped(a, b), nullptr);
    PHYSICS_Update(0, 0.1f, 0.066f);
    EXPECT_NE(PHYSICS_FindPair(a, b), nullptr) << "T + 1";
    PHYSICS_Update(0, 0.1f, 0.066f);
    EXPECT_NE(PHYSICS_FindPair(a, b), nullptr) << "T + 2";
    // The limit is the tick less 2 and a stamp equal to it survives. At T + 2 the limit is T, so
    // the record stays; at T + 3 it is T + 1 and the record goes.
    PHYSICS_Update(0, 0.1f, 0.066f);
    EXPECT_EQ(PHYSICS_GetTick(), t + 3);
    EXPECT_EQ(PHYSICS_FindPair(a, b), nullptr) << "T + 3";
}

TEST_F(PairCacheTest, AtTicksZeroAndOneTheLimitWraps) {
    const Addr32 a = Box(), b = Box();
    struct Case {
        // Counter - 2 wraps: at tick 1 even this tick's stamp is below it.
        std::uint32_t tick; // of the update that culls
        std::uint32_t stamp;
        bool survives;
    } cases[] = {
        {0, 0xFFFFFFFEu, true}, {0, 5, false}, {1, 0, false}, {1, 1, false},
        {1, 0xFFFFFFFFu, true}, {3, 1, true},  {3, 0, false},
    };
    for (const Case& c : cases) {
        // Update raises the tick before it culls, so the counter starts one lower. For tick 0 that
        // is 0xFFFFFFFF, which wraps to 0, and the limit is then 0xFFFFFFFE: that stamp survives
        // and 5 does not.
        PHYSICS_SetTick(c.tick - 1);
        tPhysicsPair* p = PHYSICS_GetPair(a, a, b, b);
        ASSERT_NE(p, nullptr);
        p->stamp = c.stamp;
        PHYSICS_Update(0, 0.1f, 0.066f);
        EXPECT_EQ(PHYSICS_GetTick(), c.tick);
        EXPECT_EQ(PHYSICS_FindPair(a, b) != nullptr, c.survives) << c.tick << " " << c.stamp;
        PHYSICS_ClearPairs();
    }
}

TEST_F(PairCacheTest, AFullPoolRecyclesTheOldestRecord) {
    PHYSICS_SetTick(10);
    const Addr32 hub = Box();
    std::vector<Addr32> keys;
    std::vector<tPhysicsPair*> records;
    for (int i = 0; i < kPhysicsPairs; ++i) {
        keys.push_back(Box());
        records.push_back(Stamped(hub, keys.back()));
        ASSERT_NE(records.back(), nullptr) << i;
    }
    // All other stamps are 10, so these two are the oldest. Record 57 is taken first and stamped
    // 10 again, which leaves 140 as the next to go.
    records[57]->stamp = 8;
    records[140]->stamp = 9;
    const Addr32 extra = Box();
    tPhysicsPair* p = Stamped(hub, extra);
    EXPECT_EQ(p, records[57]);
    EXPECT_EQ(PHYSICS_FindPair(hub, keys[57]), nullptr);
    EXPECT_EQ(PHYSICS_FindPair(hub, extra), p);
    EXPECT_EQ(p->pair.kind, 4);
    EXPECT_EQ(Stamped(hub, Box()), records[140]);
    // Recycling reuses records in place, so the count does not grow past the pool.
    EXPECT_EQ(PHYSICS_GetPairCount(), kPhysicsPairs);
}

// Clearing must both forget the pairs and make their records usable again, as the last request
// shows.
TEST_F(PairCacheTest, ClearingReturnsEveryRecord) {
    const Addr32 a = Box(), b = Box(), c = Box();
    Stamped(a, b);
    Stamped(b, c);
    PHYSICS_ResetPairs();
    EXPECT_EQ(PHYSICS_GetPairCount(), 0);
    EXPECT_EQ(PHYSICS_FindPair(a, b), nullptr);
    EXPECT_NE(Stamped(a, c), nullptr);
}

// The hooks capture nothing and reach the log through this pointer. Destructors write to it too,
// so it must stay set until the last CountedBody is gone.
std::vector<std::string>* g_calls = nullptr;

// Logs its step hooks and its deletion by name. The hooks receive the base type and cast back,
// which holds because each is installed on a CountedBody.
class CountedBody : public CDynamicBody {
public:
    explicit CountedBody(std::string n) : name(std::move(n)) {
        preStep = [](CRigidBody* b, float dt) {
            // The step is logged as a whole number, 1/15 x 1500 = 100; adding 0.5 before the cut
            // keeps a float just under 100 from becoming 99.
            g_calls->push_back("pre " + static_cast<CountedBody*>(b)->name + " " +
                               std::to_string(int(dt * 1500.0f + 0.5f)));
        };
        postStep = [](CRigidBody* b) {
            g_calls->push_back("post " + static_cast<CountedBody*>(b)->name);
        };
    }
    ~CountedBody() override { g_calls->push_back("deleted " + name); }
    std::string name;
};

TEST_F(PairCacheTest, AnUpdateCallsTheBodiesInListOrderAndStepsThem) {
    std::vector<std::string> calls;
    g_calls = &calls;
    auto* dyn = new CountedBody("dynamic");
    auto* solo = new CountedBody("solo");
    auto* fixed = new CountedBody("static");
    // Added in the reverse of the expected order, so the log shows that the kind of list decides
    // who comes first. All pre-step hooks run before the first post-step hook.
    ASSERT_TRUE(PHYSICS_AddBody(PHYS_STATIC, fixed));
    ASSERT_TRUE(PHYSICS_AddBody(PHYS_SOLO, solo));
    ASSERT_TRUE(PHYSICS_AddBody(PHYS_DYNAMIC, dyn));
    dyn->SetVelocity({15, 0, 0});
    solo->SetVelocity({0, 0, -30});
    PHYSICS_Update(0, 0.1f, 1.0f); // stepped as 1/15 s
    EXPECT_FLOAT_EQ(PHYSICS_GetNominalStep(), 1.0f / 15.0f);
    const std::vector<std::string> want = {"pre dynamic 100", "pre solo 100", "pre static 100",
                                           "post dynamic",    "post solo",    "post static"};
    EXPECT_EQ(calls, want);
    // Positions follow the shortened step: 15 / 15 = 1 and -30 / 15 = -2.
    EXPECT_NEAR(dyn->Current().position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(solo->Current().position.z, -2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(fixed->Current().position.x, 0.0f); // statics never move
    calls.clear();
    // The world owns the bodies added to it, so shutting down deletes them and logs three entries.
    // TearDown calls Shutdown again, which then finds nothing to delete.
    PHYSICS_Shutdown();
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(PHYSICS_GetBodyCount(PHYS_DYNAMIC), 0);
    g_calls = nullptr;
}

// Islands are numbered in list order: near1 opens 0, far opens 1, and near2 joins near1 although
// it comes last and lies 40 away in z. Once far moves to y = 1 it joins island 0 and its old
// number is kept in previousIsland.
TEST_F(PairCacheTest, BodiesWhoseBoundsTouchShareAnIsland) {
    CDynamicBody* near1 = new CDynamicBody;
    CDynamicBody* near2 = new CDynamicBody;
    CDynamicBody* far = new CDynamicBody;
    near1->SetPosition({0, 0, 0});
    near2->SetPosition({1.5f, 0, 40}); // the bounds ignore z
    far->SetPosition({0, 5, 0});
    for (CDynamicBody* b : {near1, far, near2})
        ASSERT_TRUE(PHYSICS_AddBody(PHYS_DYNAMIC, b));
    PHYSICS_Update(0, 0.1f, 0.066f);
    EXPECT_EQ(near1->island, 0);
    EXPECT_EQ(far->island, 1);
    EXPECT_EQ(near2->island, 0);
    far->SetPosition({0, 1, 0});
    PHYSICS_Update(0, 0.1f, 0.066f);
    EXPECT_EQ(far->island, 0);
    EXPECT_EQ(far->previousIsland, 1);
}

// The table is read by the type of A, then of B. Some reversed pairs have a generator of their
// own, as 6, 4 does; others wrap the one for the opposite order in BodySwapped, as 5, 4 does. At
// 11, 11, where row and column cross, the column's entry stands.
TEST_F(PairCacheTest, TheBodyTableHoldsTheRegisteredGenerators) {
    struct Entry {
        int a, b;
        BodyTest want;
    } entries[] = {
        {4, 6, BodySphereMesh},
        {6, 4, BodyMeshSphere},
        {8, 8, BodySphereMeshes},
        {3, 3, BodyNoContact},
        {7, 4, BodyNoContact},
        {4, 7, BodyNoContact},
        {5, 4, BodySwapped<BodySphereCone>},
        {3, 1, BodySwapped<BodyRayBox>},
        {7, 7, BodyAnySphereGroup}, // the column replaced the row's entry
        {7, 3, BodySphereGroupAny},
        {7, 8, BodyGroupSphereMesh},
        {8, 7, BodySphereMeshGroup},
        {10, 7, BodyGroupAny},
        {7, 10, BodyAnyGroup},
        {10, 11, BodyAnySkeleton},
        {11, 10, BodySkeletonAny},
        {11, 11, BodyAnySkeleton},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(CGeomLib::BodyTestAt(e.a, e.b), e.want) << e.a << ", " << e.b;
    // Left as the library gives it.
    EXPECT_EQ(CGeomLib::BodyTestAt(4, 4)(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

} // namespace
} // namespace geomtest
